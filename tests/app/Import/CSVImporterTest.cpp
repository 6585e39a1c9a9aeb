#include "app/Import/CSVImporter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <strings.h>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"
#include "base/CSV.h"
#include "base/Logging.h"
#include "base/RefCounted.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/String.h"
#include "platform/ns/TextFile.h"
#include "tests/support/EightBitCsvs.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string>* g_logLines = nullptr;
void CaptureLog(const logging::LogEntry& entry) {
  if (g_logLines) g_logLines->push_back(entry.text());
}

class CSVImporterTest : public ::testing::Test {
 protected:
  CSVImporterTest() : group_(new UserGroup) {
    g_logLines = &logLines_;
    logging::SetLogHandler(CaptureLog);
  }
  ~CSVImporterTest() override {
    logging::SetLogHandler(nullptr);
    g_logLines = nullptr;
  }

  bool Import(const std::string& bytes) {
    std::string path = dir_.file("pins.csv");
    testsupport::WriteFile(path, bytes);
    return CSVImporter::doImport(path, group_.get());
  }
  const UserPin* Pin(size_t i) const { return static_cast<const UserPin*>(group_->children().at(i).get()); }
  size_t Count() const { return group_->children().size(); }
  bool Logged(const std::string& text) const {
    for (const std::string& line : logLines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  static void ExpectAt(const UserPin* pin, double lon, double lat) {
    Vec2Ci expected = LonLatToWorldCi(lon, lat);
    EXPECT_EQ(pin->location.x, expected.x);
    EXPECT_EQ(pin->location.y, expected.y);
    EXPECT_FALSE(pin->needsGeocode);
  }

  testsupport::TempDir dir_;
  RefPtr<UserGroup> group_;
  std::vector<std::string> logLines_;
};

TEST_F(CSVImporterTest, OwnLayoutFindsColumnsByHeaderInAnyCaseAndOrder) {
  ASSERT_TRUE(
      Import(" NAME ,LATITUDE,Longitude,name,Color,Icon,Notes,Address\r\n"
             "Home, 52.5, 13.4,ignored,red,house, a note ,\r\n"
             "\n\n"
             "\"Bar, \"\"The\"\" Pub\",48.1,11.5\n"
             "Extra,1,2,x,#ff0000,i,n,a,more,fields\n"
             ",,,,,,,Some Street 1\n"
             "Both,10,20,,,,,Main Street\n"));
  ASSERT_EQ(Count(), 5u);
  EXPECT_EQ(Pin(0)->name, "Home");
  ExpectAt(Pin(0), 13.4, 52.5);
  EXPECT_EQ(Pin(0)->color, "red");
  EXPECT_EQ(Pin(0)->icon, "house");
  EXPECT_EQ(Pin(0)->notes, "a note");
  EXPECT_EQ(Pin(0)->pinType, 0);
  EXPECT_EQ(Pin(1)->name, "Bar, \"The\" Pub");
  ExpectAt(Pin(1), 11.5, 48.1);
  EXPECT_EQ(Pin(1)->notes, "");
  EXPECT_EQ(Pin(2)->address, "a");
  EXPECT_EQ(Pin(3)->address, "Some Street 1");
  EXPECT_TRUE(Pin(3)->needsGeocode);
  EXPECT_EQ(Pin(4)->address, "Main Street");
  ExpectAt(Pin(4), 20, 10);
  for (size_t i = 0; i < Count(); ++i) {
    EXPECT_EQ(Pin(i)->created, group_->modified);
    EXPECT_EQ(Pin(i)->modified, group_->modified);
    EXPECT_FALSE(Pin(i)->uuid.IsNull());
  }
  EXPECT_TRUE(Logged("CSV: Format=OV, OK=5, Errors=0"));
}

// Each row here must be refused: no fallback from a bad position to another column, and
// never a pin clamped onto the edge of the world.
TEST_F(CSVImporterTest, BadPositionsAreRowErrors) {
  ASSERT_TRUE(
      Import("name,lon,lat,location,address\n"
             "emptyLon,,52,52N 13E,Street\n"
             "junk,abc,52,,Street\n"
             "lonRange,180.5,10,,\n"
             "latRange,10,-90.01,,\n"
             "nan,nan,10,,\n"
             "inf,10,inf,,\n"
             "overflow,1e999,10,,\n"
             "badLocation,,,not a place,\n"
             "nothing,,,,\n"
             "edge,180,-90,,\n"
             "location,,,48.5 11.25,\n"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Pin(0)->name, "edge");
  EXPECT_EQ(Pin(1)->name, "location");
  ExpectAt(Pin(1), 11.25, 48.5);
  EXPECT_TRUE(Logged("CSV: Format=OV, OK=2, Errors=9"));
}

TEST_F(CSVImporterTest, GarminLayout) {
  ASSERT_TRUE(
      Import("-122.42, 37.77, Pier ,Visitor centre , Open daily \n"
             "1,2\n"
             "1,2,OnlyName\n"
             "3,4,Blank, ,Second\n"
             "200,2,FarEast\n"
             "x,2,Bad\n"));
  ASSERT_EQ(Count(), 4u);
  EXPECT_EQ(Pin(0)->name, "Pier");
  EXPECT_EQ(Pin(0)->notes, "Visitor centre\nOpen daily");
  ExpectAt(Pin(0), -122.42, 37.77);
  EXPECT_EQ(Pin(1)->name, "");
  ExpectAt(Pin(1), 1, 2);
  EXPECT_EQ(Pin(2)->name, "OnlyName");
  EXPECT_EQ(Pin(2)->notes, "");
  // A blank comment still takes its line.
  EXPECT_EQ(Pin(3)->notes, "\nSecond");
  EXPECT_TRUE(Logged("CSV: Format=Garmin, OK=4, Errors=2"));
}

TEST_F(CSVImporterTest, HeaderWithoutPositionColumnsIsReadAsGarminData) {
  ASSERT_TRUE(Import("Name,Notes\n5,6,Six\n"));
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(Pin(0)->name, "Six");
  EXPECT_TRUE(Logged("CSV: Format=Garmin, OK=1, Errors=1"));
}

TEST_F(CSVImporterTest, TrackExportOfAnotherProgram) {
  std::string path = std::string(ORVANTA_TEST_DATA_DIR) + "/data/opentracks_csv_export.csv";
  ASSERT_TRUE(CSVImporter::doImport(path, group_.get()));
  // Only the rows with latitude and longitude; the marker rows without them are errors.
  ASSERT_EQ(Count(), 5u);
  ExpectAt(Pin(0), 14.001456, 3.123456);
  ExpectAt(Pin(3), 16, 3.123456);
  EXPECT_TRUE(Logged("CSV: Format=OV, OK=5, Errors=7"));
}

TEST_F(CSVImporterTest, EncodingsAreDetected) {
  // Windows-1252 without a mark: é is 0xE9, € is 0x80, ü 0xFC.
  ASSERT_TRUE(
      Import("name,lat,lon,notes\n"
             "Caf\xE9 de la Gare,48.85,2.35,Cr\xE8me br\xFBl\xE9"
             "e et caf\xE9 cr\xE8me \xE0 3 \x80\n"
             "M\xFCller B\xE4"
             "ckerei,52.5,13.4,Br\xF6tchen f\xFCr Fr\xFChaufsteher\n"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Pin(0)->name, "Caf\u00e9 de la Gare");
  EXPECT_EQ(Pin(0)->notes, "Cr\u00e8me br\u00fbl\u00e9e et caf\u00e9 cr\u00e8me \u00e0 3 \u20ac");
  EXPECT_EQ(Pin(1)->name, "M\u00fcller B\u00e4ckerei");

  // UTF-16 little-endian with its mark.
  std::u16string text = u"name,lat,lon\r\nStra\u00dfe \u65e5\u672c,1,2\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  group_ = new UserGroup;
  ASSERT_TRUE(Import(bytes));
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(Pin(0)->name, "Stra\u00dfe \u65e5\u672c");

  // UTF-8 with its mark: the mark is not part of the first header cell.
  group_ = new UserGroup;
  ASSERT_TRUE(Import("\xEF\xBB\xBFname,lat,lon\nZ\xC3\xBCrich,47.37,8.54\n"));
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(Pin(0)->name, "Z\u00fcrich");
}

// Names written in 8-bit code pages come out as written, every row of them, and the file
// is said to be read in the code page that reads them so.
TEST_F(CSVImporterTest, NamesInEightBitCodePagesComeOutAsWritten) {
  for (const testsupport::EightBitCsv& csv : testsupport::EightBitCsvs()) {
    SCOPED_TRACE(csv.file);
    group_ = new UserGroup;
    const std::string path = dir_.file(csv.file);
    testsupport::WriteFile(path, csv.bytes);
    const CSVImportReport report = CSVImporter::readFile(path, group_.get());
    ASSERT_TRUE(report.read);
    ASSERT_EQ(Count(), csv.names.size());
    size_t wrong = 0;
    for (size_t i = 0; i < csv.names.size(); ++i) wrong += Pin(i)->name != csv.names[i];
    EXPECT_EQ(wrong, 0u) << "first: " << Pin(0)->name;
    EXPECT_EQ(report.replacedCharacters, 0u);
    EXPECT_EQ(strcasecmp(report.encoding.c_str(), csv.readAs), 0) << report.encoding;
  }
}

// A file many pieces long is read a piece at a time, in each encoding: the text held at
// once stays within two pieces of a file eight or more pieces long, and rows whose quoted fields hold
// line breaks, commas and quotes come out whole wherever a piece ends in them.
TEST_F(CSVImporterTest, LargeFilesAreReadAPieceAtATime) {
  constexpr size_t kBound = 2 * ns::TextFilePieces::kPieceBytes;
  constexpr int kRows = 60000;
  std::string text = "name,lat,lon,notes\n";
  for (int i = 0; i < kRows; ++i) {
    text += "\"Caf\u00e9 \"\"" + std::to_string(i) + "\"\"\",44.5,6.25,\"cr\u00e8me br\u00fbl\u00e9e\r\nline " +
            std::to_string(i) + ", and more\"\n";
  }
  std::string windows1252;
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC3) {
      windows1252 += char(static_cast<unsigned char>(text[++i]) + 0x40);
    } else {
      windows1252 += text[i];
    }
  }
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : ns::toUTF16(text)) {
    utf16 += char(unit & 0xFF);
    utf16 += char(unit >> 8);
  }
  const struct {
    const char* encoding;
    const std::string& bytes;
  } kCases[] = {{"UTF-8", text}, {"Windows-1252", windows1252}, {"UTF-16LE", utf16}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.encoding);
    ASSERT_GT(c.bytes.size(), 4 * kBound);
    group_ = new UserGroup;
    const std::string path = dir_.file("large.csv");
    testsupport::WriteFile(path, c.bytes);
    size_t held = 0;
    ASSERT_TRUE(CSVImporter::doImport(path, group_.get(), &held));
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, kBound);
    ASSERT_EQ(Count(), static_cast<size_t>(kRows));
    for (int i = 0; i < kRows; i += 997) {
      EXPECT_EQ(Pin(i)->name, "Caf\u00e9 \"" + std::to_string(i) + "\"");
      EXPECT_EQ(Pin(i)->notes, "cr\u00e8me br\u00fbl\u00e9e\r\nline " + std::to_string(i) + ", and more");
      ExpectAt(Pin(i), 6.25, 44.5);
    }
    EXPECT_EQ(Pin(kRows - 1)->name, "Caf\u00e9 \"" + std::to_string(kRows - 1) + "\"");
  }
}

// Files another program wrote in encodings the platform's detection does not find: UTF-16
// without a mark is told by its zero bytes, UTF-8 with a damaged byte far into the file
// is read as UTF-8 with the byte replaced and counted, and bytes no encoding reads are
// said to be so, not taken for a file without pins.
TEST_F(CSVImporterTest, TextWithoutAMarkOrWithADamagedByteIsReadAndUnreadableTextIsSaid) {
  // Far more than a piece of text, so that the damage lies beyond what any start decides on.
  std::string rows;
  for (int i = 0; i < 15000; ++i) rows += "Row " + std::to_string(i) + ",44.5,6.25\n";
  const std::string text = "name,lat,lon\n\u0150rs\u00e9g,46.87,16.3\n" + rows;
  auto utf16 = [&](bool bigEndian) {
    std::string bytes;
    for (char16_t unit : ns::toUTF16(text)) {
      const char high = char(unit >> 8), low = char(unit & 0xFF);
      bytes += bigEndian ? high : low;
      bytes += bigEndian ? low : high;
    }
    return bytes;
  };
  std::string damaged = text;
  damaged.replace(damaged.rfind("Row 14990"), 9, "Caf\xE9 14990");
  std::string binary = "\x89PNG\r\n\x1A\n";
  for (uint32_t x = 1; binary.size() < 4096;) {
    x = x * 1103515245u + 12345u;
    binary += char(x >> 23);
  }
  const struct {
    const char* name;
    std::string bytes;
    uint64_t pins, replaced;
    const char* first;  // the first pin's name
    const char* damagedName;
  } kCases[] = {
      {"UTF-16LE without a mark", utf16(false), 15001, 0, "\u0150rs\u00e9g", "Row 14990"},
      {"UTF-16BE without a mark", utf16(true), 15001, 0, "\u0150rs\u00e9g", "Row 14990"},
      {"UTF-8 with a damaged byte", damaged, 15001, 1, "\u0150rs\u00e9g", "Caf\uFFFD 14990"},
      // A row split in the middle of a character by a program that cut it at a byte count.
      {"UTF-8 cut inside a character", "name,lat,lon\nZ\xC3,1,2\n\xC3\xBC,3,4\n", 2, 1, "Z\uFFFD", nullptr},
      {"no text", binary, 0, 0, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    group_ = new UserGroup;
    const std::string path = dir_.file("pins.csv");
    testsupport::WriteFile(path, c.bytes);
    const CSVImportReport report = CSVImporter::readFile(path, group_.get());
    EXPECT_EQ(report.read, c.first != nullptr);
    EXPECT_EQ(report.encodingUnrecognised, c.first == nullptr);
    EXPECT_EQ(report.pins, c.pins);
    EXPECT_EQ(report.replacedCharacters, c.replaced);
    ASSERT_EQ(Count(), c.pins);
    if (!c.first) continue;
    EXPECT_EQ(Pin(0)->name, c.first);
    if (c.damagedName) {
      EXPECT_EQ(Pin(14991)->name, c.damagedName);
    }
    EXPECT_LE(report.largestTextHeld, 2 * ns::TextFilePieces::kPieceBytes);
  }
}

// A quote opened by mistake makes the rest of the file one row by the rules of quoting: the
// row is left out up to its first line break once it runs on past a row's bound, or
// reaches the end of the file, and the rows after it are read. A line longer than the
// bound is left out likewise. The text held at once stays within the bound and a piece.
TEST_F(CSVImporterTest, ARowThatNeverEndsIsLeftOutAndTheRowsAfterItAreRead) {
  auto pinRows = [](int from, int to) {
    std::string rows;
    for (int i = from; i < to; ++i) rows += "Row " + std::to_string(i) + ",44.5,6.25\r\n";
    return rows;
  };
  const std::string header = "name,lat,lon\r\n";
  const struct {
    const char* name;
    std::string bytes;
    uint64_t pins, unended, withoutPosition;
  } kCases[] = {
      {"a stray quote on the second row", header + "\"Stray,44.5,6.25\r\n" + pinRows(0, 20000), 20000, 1, 0},
      {"a stray quote near the end", header + pinRows(0, 1000) + "Tail,\"44.5,6.25\n" + pinRows(1000, 1200), 1200, 1,
       0},
      {"a line longer than a row's bound", header + "Long," + std::string(200000, 'x') + "\n" + pinRows(0, 10), 10, 1,
       0},
      {"a quoted field of many lines within the bound",
       header + "\"Long\nname\",44.5,6.25,\"" + std::string(1000, '\n') + "\"\n" + pinRows(0, 10), 11, 0, 0},
      {"two stray quotes", header + "\"A,1,2\n" + pinRows(0, 10000) + "\"B,1,2\n" + pinRows(10000, 10010), 10010, 2, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    group_ = new UserGroup;
    const std::string path = dir_.file("pins.csv");
    testsupport::WriteFile(path, c.bytes);
    const CSVImportReport report = CSVImporter::readFile(path, group_.get());
    ASSERT_TRUE(report.read);
    EXPECT_EQ(report.pins, c.pins);
    EXPECT_EQ(report.unendedRows, c.unended);
    EXPECT_EQ(report.rowsWithoutPosition, c.withoutPosition);
    EXPECT_EQ(Count(), c.pins);
    EXPECT_LE(report.largestTextHeld, CSVImporter::kLongestRow + ns::TextFilePieces::kPieceBytes);
  }
  EXPECT_EQ(Pin(Count() - 1)->name, "Row 10009");
}

// Without a group the rows are counted as the import would take them, and nothing is made.
TEST_F(CSVImporterTest, WithoutAGroupTheRowsAreOnlyCounted) {
  const std::string path = dir_.file("pins.csv");
  testsupport::WriteFile(path, "name,lat,lon,address\nA,1,2,\nB,x,2,\nC,,,Main Street 1\n\"D,1,2\n");
  const CSVImportReport counted = CSVImporter::readFile(path, nullptr);
  const CSVImportReport made = CSVImporter::readFile(path, group_.get());
  EXPECT_TRUE(counted.read);
  EXPECT_EQ(counted.pins, 2u);
  EXPECT_EQ(counted.rowsWithoutPosition, 1u);
  EXPECT_EQ(counted.unendedRows, 1u);
  EXPECT_EQ(made.pins, counted.pins);
  EXPECT_EQ(Count(), 2u);
}

TEST_F(CSVImporterTest, UnreadableFilesReturnFalse) {
  EXPECT_FALSE(CSVImporter::doImport(dir_.file("missing.csv"), group_.get()));
  EXPECT_FALSE(CSVImporter::readFile(dir_.file("missing.csv"), group_.get()).encodingUnrecognised);
  // Bytes that are neither UTF-8 nor Windows-1252.
  EXPECT_FALSE(Import("\x81\x8D\x8F\x90\x9D"));
  EXPECT_TRUE(CSVImporter::readFile(dir_.file("pins.csv"), group_.get()).encodingUnrecognised);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(group_->modified, 0);
  EXPECT_TRUE(logLines_.empty());
}

}  // namespace
