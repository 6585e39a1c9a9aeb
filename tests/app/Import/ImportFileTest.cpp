#include "app/Import/ImportFile.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Import/ImportCollection.h"
#include "app/Import/ImportShaping.h"
#include "app/Import/ZipImport.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "tests/app/Import/ZipFixtures.h"
#include "tests/support/PinRows.h"
#include "tests/support/ProcessReads.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testfixtures::WriteZip;

std::string Track(const char* name, int points) {
  std::string body = "<trk><name>" + std::string(name) + "</name><trkseg>";
  for (int i = 0; i < points; ++i) {
    body += "<trkpt lat=\"46." + std::to_string(i) + "\" lon=\"7." + std::to_string(i) + "\"/>";
  }
  return body + "</trkseg></trk>";
}

std::string Gpx(const std::string& body) {
  return "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         body + "</gpx>";
}

std::string UTF16LE(const std::u16string& units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

class ImportFileTest : public ::testing::Test {
 protected:
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::TempDir dir_;
};

// Two GPX files in a zip, one with two tracks: each becomes one single track, and the
// zip's group collects both.
TEST_F(ImportFileTest, AZipOfTwoGpxFilesGivesOneSingleTrackEach) {
  const std::string zip = dir_.file("Alps.zip");
  WriteZip(zip, {{"one.gpx", Gpx(Track("Up", 4) + Track("Down", 3))},
                 {"two.gpx", Gpx(Track("Ridge", 5))},
                 {"readme.txt", "hello"}});
  const auto unpacked = UnzipForImport(zip);
  ASSERT_TRUE(unpacked);
  const std::vector<std::string> files = FilterFilesSupportingImport(*unpacked);
  ASSERT_EQ(files.size(), 2u);

  RefPtr<UserGroup> zipGroup = CreateImportGroup(zip);
  EXPECT_EQ(zipGroup->name, "Alps");
  std::vector<size_t> segments;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    RefPtr<UserGroup> group = CreateImportGroup(file);
    bool singleTrack = false;
    ASSERT_TRUE(ImportFileIntoGroup(file, kFileTypeGPX, group.get(), &singleTrack));
    EXPECT_TRUE(singleTrack);
    ImportShapeOptions options;
    options.type = kFileTypeGPX;
    options.singleTrack = singleTrack;
    EXPECT_EQ(ShapeImportGroup(group.get(), options), 5);
    ASSERT_EQ(group->children().size(), 1u);
    segments.push_back(static_cast<const UserTrack*>(group->children()[0].get())->segments().size());
    CollectImportedObjects(zipGroup.get(), nullptr, group.get());
  }
  EXPECT_EQ(segments, (std::vector<size_t>{2, 1}));
  ASSERT_EQ(zipGroup->children().size(), 2u);
  EXPECT_EQ(zipGroup->children()[0]->name, "one");  // two parts: the file's name
  EXPECT_EQ(zipGroup->children()[1]->name, "Ridge");
}

TEST_F(ImportFileTest, AddressOnlyRowsWaitForTheGeocoderAndMakeALineRoute) {
  const std::string csv = dir_.file("stops.csv");
  testsupport::WriteFile(csv,
                         "Name,Latitude,Longitude,Address\n"
                         "A,,,Main Street 1\n"
                         "B,,,Nowhere\n"
                         "C,,,Side Street 2\n");
  RefPtr<UserGroup> group = CreateImportGroup(csv);
  ASSERT_TRUE(ImportFileIntoGroup(csv, kFileTypeCSV, group.get(), nullptr));
  std::vector<UserPin*> waiting = PinsNeedingGeocode(group.get());
  ASSERT_EQ(waiting.size(), 3u);

  const std::map<std::string, Vec2Ci> answers = {{"Main Street 1", LonLatToWorldCi(7.0, 46.0)},
                                                 {"Side Street 2", LonLatToWorldCi(7.1, 46.1)}};
  SettleGeocodedPins(group.get(), waiting, [&](const std::string& address) -> std::optional<Vec2Ci> {
    auto found = answers.find(address);
    if (found == answers.end()) return std::nullopt;
    return found->second;
  });
  EXPECT_TRUE(waiting.empty());
  ASSERT_EQ(group->children().size(), 2u);
  EXPECT_TRUE(PinsNeedingGeocode(group.get()).empty());
  EXPECT_EQ(group->children()[1]->location, LonLatToWorldCi(7.1, 46.1));

  const ImportCounts counts = CountImportedObjects(group.get(), kFileTypeCSV, false);
  ImportShapeOptions options;
  options.type = kFileTypeCSV;
  options.canLineRoute = CanLineRoute(counts, kFileTypeCSV, false);
  options.lineRoute = true;
  EXPECT_TRUE(options.canLineRoute);
  EXPECT_EQ(ShapeImportGroup(group.get(), options), 0);
  ASSERT_EQ(group->children().size(), 1u);
  const auto* route = static_cast<const UserRoute*>(group->children()[0].get());
  EXPECT_EQ(route->options.mode, 3);
  ASSERT_EQ(route->controlPoints().size(), 2u);
  for (const auto& pin : route->controlPoints()) EXPECT_EQ(pin->pinType, UserPin::kRouteControlPoint);
}

TEST_F(ImportFileTest, DecliningTheGeocoderLeavesNoData) {
  const std::string csv = dir_.file("stops.csv");
  testsupport::WriteFile(csv, "Name,Latitude,Longitude,Address\nA,,,Main Street 1\n");
  RefPtr<UserGroup> group = CreateImportGroup(csv);
  ASSERT_TRUE(ImportFileIntoGroup(csv, kFileTypeCSV, group.get(), nullptr));
  std::vector<UserPin*> waiting = PinsNeedingGeocode(group.get());
  SettleGeocodedPins(group.get(), waiting, nullptr);
  EXPECT_TRUE(group->children().empty());
  EXPECT_TRUE(ImportInfoLines(CountImportedObjects(group.get(), kFileTypeCSV, false), false, false).empty());
}

TEST_F(ImportFileTest, UnknownKindsAndBrokenFilesFail) {
  const std::string text = dir_.file("notes.txt");
  testsupport::WriteFile(text, "hello");
  RefPtr<UserGroup> group = CreateImportGroup(text);
  EXPECT_FALSE(ImportFileIntoGroup(text, kFileTypeUnknown, group.get(), nullptr));
  bool singleTrack = false;
  // The failure is the caller's to tell (an alert): the parser's complaints stay out of
  // the log.
  EXPECT_EQ(
      testsupport::StderrOf([&] { EXPECT_FALSE(ImportFileIntoGroup(text, kFileTypeGPX, group.get(), &singleTrack)); }),
      "");
  EXPECT_FALSE(singleTrack);
}

// A CSV large enough to be counted before it is imported, as the import screen does, is
// read once to count its pins and once to make them: the count's pass also decides how
// the text reads, and the import takes that from it. The pins and what was left out are
// those of an import that decides alone. A file written anew between the count and the
// import is read as what it now is.
TEST_F(ImportFileTest, ALargeCsvCountedBeforeItsImportIsReadTwiceInAll) {
  const std::string rows = testsupport::PinRows(2, 15000);
  const std::string header = "name,lat,lon\n";
  std::u16string utf16 = u"name,lat,lon\n\u0150rs\u00e9g,46.87,16.30\n";
  utf16.append(rows.begin(), rows.end());
  std::string damaged = header + "\u0150rs\u00e9g,46.87,16.30\n" + rows;
  damaged.replace(damaged.rfind("Row 014990"), 10, "Caf\xE9 14990");
  const struct {
    const char* name;
    std::string bytes;
    const char* first;  // the first pin's name
    uint64_t replaced;
    double reads;  // the most bytes read per byte of the file
  } kCases[] = {
      {"UTF-8", header + "\u0150rs\u00e9g,46.87,16.30\n" + rows, "\u0150rs\u00e9g", 0, 2.1},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + header + "Z\u00fcrich,47.37,8.54\n" + rows, "Z\u00fcrich", 0, 2.1},
      {"UTF-16LE without a mark", UTF16LE(utf16), "\u0150rs\u00e9g", 0, 2.1},
      {"UTF-16LE with a mark", "\xFF\xFE" + UTF16LE(utf16), "\u0150rs\u00e9g", 0, 2.1},
      {"UTF-8 with a damaged byte", damaged, "\u0150rs\u00e9g", 1, 2.1},
      // Read as UTF-8 while judged, then detected by the platform (its check for UTF-8
      // reads the first piece, where the first byte that is none lies, then its guess the
      // whole file) and read so; the import reads it in the encoding the count found.
      {"Windows-1252", header + "Caf\xE9 de la Gare,48.85,2.35\n" + rows, "Caf\u00e9 de la Gare", 0, 4.8},
  };
  const std::string path = dir_.file("Survey.csv");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(path, c.bytes);
    RefPtr<UserGroup> alone = CreateImportGroup(path);
    GPXImportSkips skipsAlone;
    ASSERT_TRUE(ImportFileIntoGroup(path, kFileTypeCSV, alone.get(), nullptr, &skipsAlone));

    const long long before = testsupport::BytesReadBy();
    ASSERT_GE(before, 0);
    std::optional<CSVReadings> readings;
    EXPECT_EQ(CountObjectsBeforeImport(path, kFileTypeCSV, 1000, &readings), std::optional<uint64_t>(15000));
    ASSERT_TRUE(readings);
    RefPtr<UserGroup> group = CreateImportGroup(path);
    GPXImportSkips skips;
    ASSERT_TRUE(ImportFileIntoGroup(path, kFileTypeCSV, group.get(), nullptr, &skips, nullptr, &*readings));
    const double perByte =
        static_cast<double>(testsupport::BytesReadBy() - before) / static_cast<double>(c.bytes.size());
    RecordProperty(std::string("read_per_byte ") + c.name, std::to_string(perByte));
    EXPECT_LT(perByte, c.reads);

    ASSERT_EQ(group->children().size(), 15000u);
    ASSERT_EQ(alone->children().size(), 15000u);
    EXPECT_EQ(skips.bytes, c.replaced);
    EXPECT_EQ(skipsAlone.bytes, c.replaced);
    EXPECT_EQ(skips.rows, skipsAlone.rows);
    for (size_t i = 0; i < group->children().size(); i += 1999) {
      const auto* pin = static_cast<const UserPin*>(group->children()[i].get());
      const auto* pinAlone = static_cast<const UserPin*>(alone->children()[i].get());
      EXPECT_EQ(pin->name, pinAlone->name);
      EXPECT_EQ(pin->location.x, pinAlone->location.x);
      EXPECT_EQ(pin->location.y, pinAlone->location.y);
    }
    EXPECT_EQ(static_cast<const UserPin*>(group->children()[0].get())->name, c.first);
  }

  // Counted as UTF-8, then written anew as UTF-16 without a mark before the import.
  testsupport::WriteFile(path, kCases[0].bytes);
  std::optional<CSVReadings> readings;
  EXPECT_EQ(CountObjectsBeforeImport(path, kFileTypeCSV, 1000, &readings), std::optional<uint64_t>(15000));
  ASSERT_TRUE(readings);
  testsupport::WriteFile(path, kCases[2].bytes);
  RefPtr<UserGroup> group = CreateImportGroup(path);
  ASSERT_TRUE(ImportFileIntoGroup(path, kFileTypeCSV, group.get(), nullptr, nullptr, nullptr, &*readings));
  ASSERT_EQ(group->children().size(), 15000u);
  EXPECT_EQ(static_cast<const UserPin*>(group->children()[0].get())->name, "\u0150rs\u00e9g");
}

}  // namespace
