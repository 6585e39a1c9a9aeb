// Journeys of files handed over for import that are not plain: zips that cannot be
// imported and what they leave in the home, a GPX file with a bad point, a large one and
// one nested too deeply, a CSV of more pins than a home should hold, CSVs in other
// encodings or with a stray quote, and a run told to end while an import is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/Import/ZipFixtures.h"
#include "tests/journeys/JourneyRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EightBitCsvs.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/LongWalkGpx.h"
#include "tests/support/Patience.h"
#include "tests/support/PinRows.h"

namespace {

namespace fs = std::filesystem;
using journeys::FolderHolds;
using journeys::Journey;

// A home that has launched once, its first launch's questions answered.
void FirstLaunch(const testsupport::TempDir& dir, const std::string& home) {
  const std::string script = dir.file("first-launch.commands");
  testsupport::WriteFile(script, testsupport::kFirstLaunchAnswers + "quit\n");
  const journeys::Run run = journeys::RunScript(dir, home, script);
  ASSERT_EQ(run.status, 0) << run.err;
}

std::string ZipFolder(const std::string& home) { return home + "/tmp/zip"; }

bool EmptyOrGone(const std::string& folder) {
  std::error_code error;
  return !fs::exists(folder, error) || fs::is_empty(folder, error);
}

// A CSV of pins named "Row 000001" and on, spread over the Alps.
std::string PinsCsv(const testsupport::TempDir& dir, const std::string& name, int rows) {
  const std::string path = dir.file(name);
  std::ofstream(path) << "name,lat,lon\n" << testsupport::PinRows(1, rows);
  return path;
}

// Zips that cannot be imported and a file that is not there, handed over: each refusal
// is an error that says why, and nothing the zips unpacked stays in the home; what a run
// that ended in the middle of a zip's import left behind goes at the next launch.
TEST_F(Journey, ZipsThatCannotBeImportedAreRefusedAsErrorsAndLeaveNothingUnpacked) {
  FirstLaunch(dir, home());
  const std::string notes = dir.file("Notes.zip");
  testfixtures::WriteZip(notes, {{"notes.txt", "Bring water.\n"}});
  // An entry of 8 MiB of spaces packs to some 8 KiB.
  const std::string inflated = dir.file("Inflated.zip");
  testfixtures::WriteZip(inflated, {{"walk.gpx", std::string(8 << 20, ' ')}});
  for (const auto& [file, script] :
       {std::pair{notes, "18-import-refused-nothing.commands"},
        std::pair{inflated, "18-import-refused-inflated.commands"},
        // A file URL that another program handed over, of a file gone since.
        std::pair{"file://" + dir.file("Gone.gpx"), "18-import-refused-missing.commands"}}) {
    SCOPED_TRACE(script);
    const journeys::Run run = journeys::RunScript(dir, home(), script, {"--open", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EmptyOrGone(ZipFolder(home())));
  }

  fs::create_directories(ZipFolder(home()) + "/trip");
  std::ofstream(ZipFolder(home()) + "/trip/left.gpx") << std::string(1 << 20, ' ');
  const journeys::Run run = journeys::RunScript(dir, home(), "18-import-relaunch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EmptyOrGone(ZipFolder(home())));
}

// A GPX track of three points, the middle one without a readable latitude: the screen
// says one point was left out, and that alone (the other two's times, laid out on lines
// of their own or with a blank after them, read), and the track is imported with them.
TEST_F(Journey, AGpxFileWithABadPointImportsTheRestAndSaysWhatWasLeftOut) {
  FirstLaunch(dir, home());
  const std::string gpx = dir.file("Ridge.gpx");
  std::ofstream(gpx) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"a logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                        "<trk><name>Ridge Walk</name><trkseg>"
                        "<trkpt lat=\"43.7384\" lon=\"7.4246\">\n  <ele>12</ele>\n  <time>\n    "
                        "2024-01-01T00:00:00Z\n  </time>\n</trkpt>"
                        "<trkpt lat=\"NaN\" lon=\"7.4250\"><ele>1e308</ele></trkpt>"
                        "<trkpt lat=\"43.7390\" lon=\"7.4260\"><ele>15</ele><time>2024-01-01T00:00:30Z </time></trkpt>"
                        "</trkseg></trk></gpx>\n";
  const journeys::Run run = journeys::RunScript(dir, home(), "18-import-gpx-bad-point.commands", {"--open", gpx});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FolderHolds(home() + "/Library/Private Documents/UDB2", "Ridge Walk"));
}

// A CSV of 100,005 pins: the application says how many objects it holds and asks first;
// declined, nothing of it is stored. Its 2.6 MB of text were read a piece at a time,
// never more than half a megabyte of it held at once.
TEST_F(Journey, AFileOfMoreThanAHundredThousandObjectsIsImportedOnlyWhenTheUserSaysSo) {
  FirstLaunch(dir, home());
  const std::string csv = PinsCsv(dir, "Survey.csv", 100005);
  const journeys::Run run =
      journeys::RunScript(dir, home(), "18-import-many-pins.commands", {"--open", csv, "--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(FolderHolds(home() + "/Library/Private Documents/UDB2", "Row 100005"));
  const std::string said = "text read a piece at a time, at most ";
  const size_t at = run.err.find(said);
  ASSERT_NE(at, std::string::npos) << run.err;
  const unsigned long long held = std::strtoull(run.err.c_str() + at + said.size(), nullptr, 10);
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, 512u * 1024) << "of " << fs::file_size(csv) << " bytes";
}

// CSV files that another program wrote, in encodings other than plain UTF-8, handed over:
// UTF-16 without a byte-order mark in either byte order, and UTF-8 with one damaged byte
// near the end of a file many pieces long (its letters beyond ASCII hold bytes that code
// page 1252 leaves undefined) are read whole, the damaged byte replaced and said; a file
// whose bytes no encoding reads is refused, saying so.
TEST_F(Journey, CsvFilesInOtherEncodingsAreReadAndOneNoEncodingReadsIsRefusedSayingSo) {
  FirstLaunch(dir, home());
  // 20,000 pins, the first named in Hungarian.
  const std::string rows = testsupport::PinRows(2, 20000);
  const std::string text = "name,lat,lon\n\u0150rs\u00e9g Kapu,46.87,16.30\n" + rows;
  auto utf16 = [&rows](bool bigEndian) {
    std::u16string units = u"name,lat,lon\n\u0150rs\u00e9g Kapu,46.87,16.30\n";
    units.append(rows.begin(), rows.end());
    std::string bytes;
    for (char16_t unit : units) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? high : low;
      bytes += bigEndian ? low : high;
    }
    return bytes;
  };
  // A row near the end added by a program that wrote "é" in code page 1252.
  std::string damaged = text;
  damaged.replace(damaged.rfind("Row 019990"), 10, "Caf\xE9 19990");
  // A picture's bytes under a CSV's name: zero bytes and bytes that are no UTF-8 throughout.
  std::string picture = "\x89PNG\r\n\x1A\n";
  for (uint32_t x = 12345; picture.size() < 8192;) {
    x = x * 1103515245u + 12345u;
    picture += static_cast<char>(x >> 23);
  }
  const struct {
    const char* name;
    std::string bytes;
    const char* script;
    const char* stored;  // a name the store holds after the import, in UTF-8
  } cases[] = {
      {"UTF-16LE.csv", utf16(false), "18-import-csv-read.commands", "\u0150rs\u00e9g Kapu"},
      {"UTF-16BE.csv", utf16(true), "18-import-csv-read.commands", "\u0150rs\u00e9g Kapu"},
      {"Damaged.csv", damaged, "18-import-csv-replaced.commands", "Caf\uFFFD 19990"},
      {"Picture.csv", picture, "18-import-csv-unrecognised.commands", nullptr},
  };
  const std::string store = home() + "/Library/Private Documents/UDB2";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    const journeys::Run run = journeys::RunScript(dir, home(), c.script, {"--open", path});
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.stored) {
      EXPECT_TRUE(FolderHolds(store, c.stored));
      EXPECT_TRUE(FolderHolds(store, "Row 020000"));
    }
  }
}

// CSV files whose names another program wrote in 8-bit code pages, handed over: the import
// screen counts their pins and names the code page it read them in, and the names are
// stored as they were written.
TEST_F(Journey, CsvNamesInEightBitCodePagesAreImportedAsWrittenAndTheEncodingIsNamed) {
  FirstLaunch(dir, home());
  for (const testsupport::EightBitCsv& csv : testsupport::EightBitCsvs()) {
    SCOPED_TRACE(csv.file);
    const std::string path = dir.file(csv.file);
    std::ofstream(path, std::ios::binary) << csv.bytes;
    const std::string pins = csv.names.size() == 5000 ? "5,000 pins" : "3,000 pins";
    const std::string script = dir.file(std::string(csv.file) + ".commands");
    testsupport::WriteFile(script, "wait-text " + pins + "\nwait-text Text Encoding\nwait-text " + csv.readAs +
                                       "\nwait-idle\ntap-text Import\ntap-text Close\nwait-idle\nquit\n");
    const journeys::Run run = journeys::RunScript(dir, home(), script, {"--open", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string store = home() + "/Library/Private Documents/UDB2";
    EXPECT_TRUE(FolderHolds(store, csv.names.front()));
    EXPECT_TRUE(FolderHolds(store, csv.names.back()));
  }
}

// A CSV of 200,000 rows whose second row opens a quote that is never closed: the rows
// after it are read as pins, the one row left out is said, and the question whether to
// import so many costs little memory, as they are counted before any is made: asking
// raises the program's peak over a launch that imports nothing by less than half of
// what making them does. The text held at once stays within a row's bound and a piece.
// Asking reads the file once (the count decides how its text reads on the way), and
// making the pins after the question once more: the runs read little more than one and
// two times the file beyond what the launch reads.
TEST_F(Journey, AStrayQuoteLeavesOutOneRowAndAskingAboutManyRowsCostsLittleMemory) {
  FirstLaunch(dir, home());
  const std::string csv = dir.file("Survey.csv");
  std::ofstream(csv) << "name,lat,lon\n\"" << testsupport::PinRows(1, 200000);
  const journeys::Run launch = journeys::RunScript(dir, home(), "18-import-relaunch.commands");
  ASSERT_EQ(launch.status, 0) << launch.err;
  const journeys::Run asked =
      journeys::RunScript(dir, home(), "18-import-stray-quote-asked.commands", {"--open", csv, "--verbose"});
  ASSERT_EQ(asked.status, 0) << asked.err;
  const journeys::Run made = journeys::RunScript(dir, home(), "18-import-stray-quote-anyway.commands", {"--open", csv});
  ASSERT_EQ(made.status, 0) << made.err;
  RecordProperty("peak_kib_launch", std::to_string(launch.peakKilobytes));
  RecordProperty("peak_kib_asked", std::to_string(asked.peakKilobytes));
  RecordProperty("peak_kib_made", std::to_string(made.peakKilobytes));
  ASSERT_GT(launch.peakKilobytes, 0);
  const long askingCost = asked.peakKilobytes - launch.peakKilobytes;
  const long makingCost = made.peakKilobytes - launch.peakKilobytes;
  EXPECT_LT(askingCost * 2, makingCost) << "peaks (KiB): launch " << launch.peakKilobytes << ", asked "
                                        << asked.peakKilobytes << ", made " << made.peakKilobytes;
  ASSERT_GE(launch.readBytes, 0);
  const double size = static_cast<double>(fs::file_size(csv));
  const double askingReads = static_cast<double>(asked.readBytes - launch.readBytes) / size;
  const double makingReads = static_cast<double>(made.readBytes - launch.readBytes) / size;
  RecordProperty("csv_reads_asked", std::to_string(askingReads));
  RecordProperty("csv_reads_made", std::to_string(makingReads));
  EXPECT_LT(askingReads, 1.2) << "bytes read: launch " << launch.readBytes << ", asked " << asked.readBytes;
  EXPECT_LT(makingReads, 2.2) << "bytes read: launch " << launch.readBytes << ", made " << made.readBytes;
  const std::string said = "text read a piece at a time, at most ";
  const size_t at = asked.err.find(said);
  ASSERT_NE(at, std::string::npos) << asked.err;
  const unsigned long long held = std::strtoull(asked.err.c_str() + at + said.size(), nullptr, 10);
  EXPECT_LE(held, 512u * 1024) << "of " << fs::file_size(csv) << " bytes";
}

// A run a test did not end (it failed before) does not outlive it: the scripts of the
// signal journeys wait an hour. SIGKILL ends a stopped run too.
struct EndUnlessEnded {
  testsupport::ChildProcess& app;
  ~EndUnlessEnded() {
    if (app.pid() > 0) app.signal(SIGKILL);
  }
};

// A run told to end while an import of 60,000 pins is written: the line that it ends comes
// while the import is still being written (however long that takes) and says the import
// is stored first; the store then holds all of it. The run stops itself once the writing
// has begun and is told to end while stopped, so that the import is still being written
// when the signal comes, however fast the machine writes.
TEST_F(Journey, ASignalWhileAnImportIsWrittenIsAnsweredAtOnceAndTheImportIsStoredWhole) {
  if (journeys::InWindow()) GTEST_SKIP() << "a headless run is enough to send a signal to";
  FirstLaunch(dir, home());
  const std::string csv = PinsCsv(dir, "Survey.csv", 60000);
  std::vector<std::string> environment = testsupport::LaunchEnvironment();
  environment.push_back("ORVANTA_HOLD_AT_WORK=1");
  testsupport::ChildProcess app(
      {ORVANTA_EXECUTABLE, "--home", home(), "--resources", ORVANTA_BUNDLE_DIR, "--screen", "390x844@3", "--verbose",
       "--commands", std::string(ORVANTA_TEST_DATA_DIR) + "/scripts/18-import-signal.commands", "--open", csv},
      environment, dir.path().string(), "signal");
  EndUnlessEnded endUnlessEnded{app};
  ASSERT_TRUE(testsupport::eventually([&] { return testsupport::Stopped(app.pid()); })) << app.err();
  // Stopped where the import's writing begins: its end is not logged yet (the log is
  // written unbuffered).
  ASSERT_EQ(app.err().find("Import: Completed"), std::string::npos) << app.err();
  app.signal(SIGTERM);
  app.signal(SIGCONT);
  ASSERT_TRUE(testsupport::eventually([&] { return app.err().find("saving and ending") != std::string::npos; }))
      << app.err();
  const std::string err = app.err();
  const size_t line = err.find("SIGTERM: saving and ending");
  ASSERT_NE(line, std::string::npos) << err;
  const std::string said = err.substr(line, err.find('\n', line) - line);
  RecordProperty("said", said);
  EXPECT_EQ(said, "SIGTERM: saving and ending; the import in progress is stored first");
  ASSERT_TRUE(app.waitFor(testsupport::kPatience)) << app.err();
  EXPECT_EQ(app.wait(), 128 + SIGTERM) << app.err();
  // Said before the import's end was logged, which it was before the program ended.
  const std::string all = app.err();
  const size_t completed = all.find("Import: Completed");
  ASSERT_NE(completed, std::string::npos) << all;
  EXPECT_LT(line, completed) << all;
  const std::string store = home() + "/Library/Private Documents/UDB2";
  EXPECT_TRUE(FolderHolds(store, "Row 000001"));
  EXPECT_TRUE(FolderHolds(store, "Row 060000"));
}

// An import's commit runs beside the main thread: while its writing is held, the screen
// shows how far it has come, offers no way out, answers a tap and draws; released, the
// import is stored whole and said to be complete.
TEST_F(Journey, AnImportBeingStoredLeavesTheScreenAnsweringAndIsStoredWhole) {
  FirstLaunch(dir, home());
  const std::string csv = PinsCsv(dir, "Survey.csv", 3000);
  const journeys::Run run = journeys::RunScript(dir, home(), "18-import-commit-answers.commands", {"--open", csv},
                                                {"ORVANTA_HOLD_IMPORT_COMMIT=release-commit"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir.file("commit-under-way.png")));
  const std::string store = home() + "/Library/Private Documents/UDB2";
  EXPECT_TRUE(FolderHolds(store, "Row 000001"));
  EXPECT_TRUE(FolderHolds(store, "Row 003000"));
}

// A run told to end before an import's records are written (their writing held): the line
// that it ends says the import is not stored, the run ends at once, and the store holds
// nothing of it.
TEST_F(Journey, ASignalBeforeAnImportIsWrittenEndsTheRunAndStoresNothingOfIt) {
  if (journeys::InWindow()) GTEST_SKIP() << "a headless run is enough to send a signal to";
  FirstLaunch(dir, home());
  const std::string csv = PinsCsv(dir, "Survey.csv", 3000);
  std::vector<std::string> environment = testsupport::LaunchEnvironment();
  environment.push_back("ORVANTA_HOLD_IMPORT_COMMIT=never-made");
  testsupport::ChildProcess app(
      {ORVANTA_EXECUTABLE, "--home", home(), "--resources", ORVANTA_BUNDLE_DIR, "--screen", "390x844@3", "--verbose",
       "--commands", std::string(ORVANTA_TEST_DATA_DIR) + "/scripts/18-import-commit-signal.commands", "--open", csv},
      environment, dir.path().string(), "signal");
  EndUnlessEnded endUnlessEnded{app};
  ASSERT_TRUE(testsupport::eventually(
      [&] { return app.err().find("Import: the commit waits for") != std::string::npos; }, testsupport::kPatience))
      << app.err();
  app.signal(SIGTERM);
  ASSERT_TRUE(app.waitFor(testsupport::kPatience)) << app.err();
  EXPECT_EQ(app.wait(), 128 + SIGTERM) << app.err();
  const std::string err = app.err();
  const size_t line = err.find("SIGTERM: saving and ending");
  ASSERT_NE(line, std::string::npos) << err;
  EXPECT_EQ(err.substr(line, err.find('\n', line) - line),
            "SIGTERM: saving and ending; the import in progress is not stored");
  EXPECT_EQ(err.find("Import: Completed"), std::string::npos) << err;
  const std::string store = home() + "/Library/Private Documents/UDB2";
  EXPECT_FALSE(FolderHolds(store, "Row 000001"));
  EXPECT_FALSE(FolderHolds(store, "Row 003000"));
}

// A recorded track of 50,000 points (some 4.7 MB), then a waypoint whose name holds a
// byte that is no UTF-8: the screen says the character was replaced, so the file was read
// to its end, and its text was read a piece at a time, never more than a quarter of a
// megabyte of it held at once.
TEST_F(Journey, ALargeGpxFileIsReadAPieceAtATimeAndABadByteNearItsEndIsSaid) {
  FirstLaunch(dir, home());
  const std::string gpx = dir.file("Long Walk.gpx");
  testsupport::WriteLongWalkGpx(gpx, 50000, 1e-5, "<wpt lat=\"44.5\" lon=\"6.9\"><name>Caf\xE9 du Col</name></wpt>\n");
  ASSERT_GT(fs::file_size(gpx), 4u << 20);
  const journeys::Run run =
      journeys::RunScript(dir, home(), "18-import-gpx-large.commands", {"--open", gpx, "--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string said = "GPX: text read a piece at a time, at most ";
  const size_t at = run.err.find(said);
  ASSERT_NE(at, std::string::npos) << run.err;
  const unsigned long long held = std::strtoull(run.err.c_str() + at + said.size(), nullptr, 10);
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, 256u * 1024) << "of " << fs::file_size(gpx) << " bytes";
}

// A GPX whose elements nest 100,000 deep: the error says that is why it is not imported.
TEST_F(Journey, AGpxFileNestedTooDeeplyIsRefusedSayingWhy) {
  FirstLaunch(dir, home());
  const std::string gpx = dir.file("Nested.gpx");
  {
    std::ofstream out(gpx);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"a logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
    for (int i = 0; i < 100000; ++i) out << "<extensions>";
    for (int i = 0; i < 100000; ++i) out << "</extensions>";
    out << "</gpx>\n";
  }
  const journeys::Run run = journeys::RunScript(dir, home(), "18-import-gpx-nested.commands", {"--open", gpx});
  ASSERT_EQ(run.status, 0) << run.err;
}

}  // namespace
