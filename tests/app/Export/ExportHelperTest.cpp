/*
 * Checks exports by reading them back: the tests fill a small tree of pins, routes, tracks and
 * groups, export it as CSV, GPX or an archive, and then import the file or extract it and open the
 * store inside. The fixture installs a UDBHelper over a temporary store as the shared helper, and
 * the exports take their objects from there. Reopening that helper drops the loaded points, so an
 * export has to fetch them from disk. Besides the contents, the tests look at what an export
 * leaves behind, such as scratch folders, half-made archives, added parents and bulk data still
 * loaded.
 */
#include "app/Export/ExportHelper.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Import/CSVImporter.h"
#include "app/Import/FileType.h"
#include "app/Import/GPXImporter.h"
#include "app/Import/OVArchiveImporter.h"
#include "app/UDB/Migrator.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "base/Archive.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"
#include "tests/app/Export/PathFixtures.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using testfixtures::MakeRoute;
using testfixtures::MakeTrack;
using testfixtures::World;

// While held, writes past `bytes` into a regular file fail (EFBIG), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead and the code under test gets to handle the
    // error.
    ignored_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays as saved, so the destructor can raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler; the other way round, a write between the two
    // calls could still end the process.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, ignored_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*ignored_)(int) = SIG_DFL;
};

// The archives in a folder, by name.
std::vector<std::string> Archives(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".orvanta_archive") found.push_back(entry.path().filename().string());
  }
  return found;
}

// The shared helper, the user defaults, the sandbox home and the time zone are process-wide, so
// SetUp establishes them anew before each test instead of relying on what an earlier one left.
class ExportHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Export names carry a time stamp; a fixed zone makes the expected names the same on every
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(ns::Sandbox::setHome(home_.path().string()));
    ns::UserDefaults::resetStandardUserDefaults();
    Reopen();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the facade goes first, while the sandbox and the
    // defaults it was opened under are still in place.
    UDBHelper::setSharedHelperForTesting(nullptr);
    ns::UserDefaults::resetStandardUserDefaults();
    ns::Sandbox::reset();
  }

  // A fresh facade over the same store: every route and track with its bulk data unloaded.
  UDBHelper& Reopen() {
    // The old facade is let go before the new one is made. The new one is constructed as an
    // argument of the next call, so without this line both would have the same store open at once.
    UDBHelper::setSharedHelperForTesting(nullptr);
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    return UDBHelper::sharedHelper();
  }

  // Favourites: a pin, a route, a track, and a group holding a track and a group that
  // holds a route and a pin.
  void Populate() {
    // The tests count on this shape: four direct children of the favourites (pin, "Tour", "Walk",
    // "Trips"), and four paths in all, with "Ridge" two levels down and "Deep" three. Of the two
    // pins only the first lies directly in the favourites.
    UDBHelper& helper = UDBHelper::sharedHelper();
    // The comma, the quotes, the accented letter and the line break in the notes are what a CSV
    // field has to quote or carry through unchanged.
    RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, World(11.5761, 48.1374), "Café, \"Bar\"");
    pin->color = "#ff8800";
    pin->icon = "cup";
    pin->address = "Marienplatz 1, München";
    pin->notes = "line one\nline two";
    EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.favorites()));
    EXPECT_TRUE(helper.addObjectToGroup(MakeRoute("Tour").get(), helper.favorites()));
    EXPECT_TRUE(helper.addObjectToGroup(MakeTrack("Walk", 40, 7.1).get(), helper.favorites()));
    RefPtr<UserGroup> outer = new UserGroup();
    outer->name = "Trips";
    outer->InitIdentity(true);
    EXPECT_TRUE(helper.addObjectToGroup(outer.get(), helper.favorites()));
    EXPECT_TRUE(helper.addObjectToGroup(MakeTrack("Ridge", 25, 8.3).get(), outer.get()));
    RefPtr<UserGroup> inner = new UserGroup();
    inner->name = "Day 2";
    inner->InitIdentity(true);
    EXPECT_TRUE(helper.addObjectToGroup(inner.get(), outer.get()));
    EXPECT_TRUE(helper.addObjectToGroup(MakeRoute("Deep").get(), inner.get()));
    RefPtr<UserPin> nestedPin = CreateUserPin(UserPin::kNewPin, World(9, 45), "Nested pin");
    EXPECT_TRUE(helper.addObjectToGroup(nestedPin.get(), inner.get()));
  }

  // Every route and track at or below the object in the facade's tree, by uuid text.
  static std::vector<UserObject*> Paths(UserObject* root) {
    std::vector<UserObject*> paths;
    // Answering true for groups and pins as well keeps the walk going, so paths inside nested
    // groups are found too. The pointers collected are borrowed from the tree and last only as
    // long as it does.
    VisitUserObjects(root, [&](UserObject* o) {
      if (IsPathKind(o->kind)) paths.push_back(o);
      return true;
    });
    return paths;
  }

  // Folders an export made for itself are gone; a stale "tmpUDB" is not its own.
  void ExpectNoScratchFolders() {
    // Only folders count: a finished export may rightly lie here as a plain file.
    for (const auto& entry : fs::directory_iterator(ns::Sandbox::temporaryDirectory())) {
      EXPECT_FALSE(entry.is_directory() && entry.path().filename() != "tmpUDB") << entry.path();
    }
  }

  // home_ is the sandbox home; dir_ holds the store under "udb" and also serves as the target for
  // exports and extracted archives.
  testsupport::TempDir home_, dir_;
};

TEST_F(ExportHelperTest, FileNames) {
  // Colon and slashes become hyphens, and white space is trimmed at both ends but kept inside.
  EXPECT_EQ(ExportHelper::sanitizeFilename("  trip: 1/2 \n"), "trip- 1-2");
  EXPECT_EQ(ExportHelper::sanitizeFilename("a\\b"), "a-b");
  EXPECT_EQ(ExportHelper::sanitizeFilename(" \n"), "");
  const time_t stamp = 1556699400;  // 2019-05-01 08:30:00 UTC
  // The two leading spaces survive here, unlike above: behind the stamp they are no longer at an
  // edge. The trailing space and line break still go, before the extension is added.
  EXPECT_EQ(ExportHelper::pathForExportWithName("  trip: 1/2 \n", "gpx", stamp, "/x"),
            "/x/[2019-05-01 08h30m00s]  trip- 1-2.gpx");
  EXPECT_EQ(ExportHelper::pathForExportWithName("Export", "orvanta_archive", stamp, "/x"),
            "/x/[2019-05-01 08h30m00s]Export.orvanta_archive");
  // The level steps up at 480 and at 960 MiB, and each step is tested one below and exactly at its
  // edge. The shift by 20 below turns MiB into bytes; 2048 MiB is 2^31, which needs the 64-bit
  // field.
  const struct {
    uint64_t mebibytes;
    int64_t level;
  } levels[] = {{0, 2}, {479, 2}, {480, 4}, {512, 4}, {959, 4}, {960, 6}, {2048, 6}};
  for (const auto& c : levels)
    EXPECT_EQ(ExportHelper::compressionLevelForMemory(c.mebibytes << 20), c.level) << c.mebibytes;
}

TEST_F(ExportHelperTest, CSVRoundTripKeepsDirectPinsOnly) {
  // No pins: the header row alone.
  std::optional<std::string> empty = ExportHelper::exportCSV(dir_.path().string());
  ASSERT_TRUE(empty);
  EXPECT_EQ(testsupport::ReadFile(*empty), "Location,Name,Notes,Icon,Color,Address\n");
  // Names carry the time only to the second, so the next export may get this very name. With the
  // file removed, what is read below can only come from the second export.
  fs::remove(*empty);

  Populate();
  std::optional<std::string> path = ExportHelper::exportCSV(dir_.path().string());
  ASSERT_TRUE(path);
  EXPECT_NE(path->find("]Pins Export.csv"), std::string::npos);
  RefPtr<UserGroup> group = new UserGroup();
  ASSERT_TRUE(CSVImporter::doImport(*path, group.get()));
  // One pin, not two: "Nested pin" sits in a subgroup and is not exported.
  ASSERT_EQ(group->children().size(), 1u);
  auto* pin = static_cast<UserPin*>(group->children()[0].get());
  EXPECT_EQ(pin->name, "Café, \"Bar\"");
  EXPECT_EQ(pin->notes, "line one\nline two");
  EXPECT_EQ(pin->icon, "cup");
  EXPECT_EQ(pin->color, "#ff8800");
  EXPECT_EQ(pin->address, "Marienplatz 1, München");
  // The position has been through text and world units, so it is compared within 1e-5 degrees,
  // about one metre on the ground, rather than exactly.
  Vec2Cd got{static_cast<double>(pin->location.x), static_cast<double>(pin->location.y)};
  WorldToLonLatInPlace(&got);
  EXPECT_NEAR(got.x, 11.5761, 1e-5);
  EXPECT_NEAR(got.y, 48.1374, 1e-5);
}

TEST_F(ExportHelperTest, WholeTreeArchiveRoundTrip) {
  Populate();
  // The routes and tracks start out unloaded, so the export has to fetch their points from the
  // store itself.
  UDBHelper& helper = Reopen();
  std::optional<std::string> path = ExportHelper::exportOVArchive(dir_.path().string());
  ASSERT_TRUE(path);
  EXPECT_NE(path->find("]Export.orvanta_archive"), std::string::npos);
  ExpectNoScratchFolders();

  RefPtr<UserGroup> group = new UserGroup();
  ASSERT_TRUE(OVArchiveImporter::doImport(*path, group.get()));
  const auto& live = helper.favorites()->children();
  ASSERT_EQ(group->children().size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(group->children()[i]->uuid, live[i]->uuid);
    EXPECT_EQ(group->children()[i]->name, live[i]->name);
  }
  // The imported tree holds the bulk data of every route and track, nested ones included:
  // the extracted folder it came from is gone.
  std::vector<UserObject*> paths = Paths(helper.favorites());
  ASSERT_EQ(paths.size(), 4u);
  for (UserObject* original : paths) {
    UserObject* read = FindUserObject(group.get(), original->uuid);
    ASSERT_NE(read, nullptr) << original->name;
    // The imported object must come with its data already loaded, whereas the live one is loaded
    // here only for the comparison.
    ASSERT_TRUE(read->IsAuxLoaded()) << original->name;
    ASSERT_TRUE(helper.loadObject(original));
    auto* a = static_cast<UserPath*>(original);
    auto* b = static_cast<UserPath*>(read);
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // test first.
    ASSERT_EQ(a->segments().size(), b->segments().size());
    for (size_t s = 0; s < a->segments().size(); ++s) {
      // Two empty lists would compare equal, so points missing on both sides would otherwise pass
      // unnoticed.
      ASSERT_FALSE(static_cast<UserPathSegment*>(a->segments()[s].get())->points.empty()) << original->name;
      EXPECT_EQ(static_cast<UserPathSegment*>(a->segments()[s].get())->points,
                static_cast<UserPathSegment*>(b->segments()[s].get())->points)
          << original->name;
      // Only a track's segments carry samples; the casts below would be invalid on the segments of
      // a route.
      if (original->kind != UK_TRACK) continue;
      auto* sa = static_cast<UserTrackSegment*>(a->segments()[s].get());
      auto* sb = static_cast<UserTrackSegment*>(b->segments()[s].get());
      ASSERT_EQ(sa->samples.size(), sb->samples.size());
      for (size_t k = 0; k < sa->samples.size(); ++k) {
        EXPECT_EQ(sa->samples[k].time, sb->samples[k].time);
        EXPECT_FLOAT_EQ(sa->samples[k].altitude, sb->samples[k].altitude);
      }
    }
    // Balances loadObject above, so that the live tree is left unloaded as it was found.
    helper.unloadObject(original);
  }
}

// The store's records fit under the limit and a long track's points do not: an archive
// made then would hold the track without its points, so neither export makes one.
TEST_F(ExportHelperTest, AnArchiveWhoseTrackPointsCannotBeWrittenIsNotMade) {
  UDBHelper& writer = UDBHelper::sharedHelper();
  ASSERT_TRUE(writer.addObjectToGroup(MakeTrack("Long", 20000).get(), writer.favorites()));
  // Reopened so that the track's points are on disk only and each export has to load them first.
  UDBHelper& helper = Reopen();
  ASSERT_EQ(helper.favorites()->children().size(), 1u);
  UserObject* track = helper.favorites()->children()[0].get();
  {
    // 64 KiB shared among 20000 points leaves about three bytes for each, too few to hold them.
    // The limit applies to the whole process, so the scope ends it before the checks and the
    // second pair of exports.
    FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(ExportHelper::exportOVArchive(dir_.path().string()));
    EXPECT_FALSE(ExportHelper::exportObject(track, kFileTypeOVArchive));
  }
  // The first export was given a folder and the second was not, so both places are searched for a
  // partial archive.
  EXPECT_TRUE(Archives(dir_.path().string()).empty());
  EXPECT_TRUE(Archives(DataManager::tempFolder()).empty());
  // A failed export has to give back the bulk data it loaded, just like one that succeeds.
  EXPECT_FALSE(track->IsAuxLoaded());
  ExpectNoScratchFolders();

  // With room, both are made.
  EXPECT_TRUE(ExportHelper::exportOVArchive(dir_.path().string()));
  EXPECT_TRUE(ExportHelper::exportObject(track, kFileTypeOVArchive));
}

TEST_F(ExportHelperTest, MigrationWritesItsRecoveryArchiveThroughTheInstalledWriter) {
  Populate();
  // The migrator does not call the exporter directly but goes through a function in its services,
  // which this call fills in.
  ExportHelper::installMigrationArchiveWriter();
  Migrator migrator;
  Migrator::Context context;
  EXPECT_TRUE(migrator.runMigration(28, context));
  // The services outlive this test, so the writer is taken out again. The check before it is an
  // EXPECT, which lets this line run even when the migration fails.
  Migrator::services().exportArchive = nullptr;
  const std::string path = DataManager::userDocumentsFolder() + "/RecoveryV3.orvanta_archive";
  RefPtr<UserGroup> group = new UserGroup();
  ASSERT_TRUE(OVArchiveImporter::doImport(path, group.get()));
  EXPECT_EQ(group->children().size(), UDBHelper::sharedHelper().favorites()->children().size());
}

TEST_F(ExportHelperTest, GroupArchiveTakesTheWholeSubtreeAndNoStaleStore) {
  Populate();
  UDBHelper& helper = Reopen();
  // What an interrupted export once left behind must not end up in a new archive.
  const std::string stale = ns::Sandbox::temporaryDirectory() + "/tmpUDB";
  {
    // A complete store whose favourites hold a pin named "Stale": an export that reused the folder
    // would carry that pin into its archive. The scope lets go of the store before the export
    // starts.
    fs::create_directories(stale);
    auto store = UDBV1::userdbWithPath(stale);
    UserGroup* favorites = FindOrCreateChildGroup(store->root().get(), UDBHelper::kFavoritesUUID, "Favorites");
    RefPtr<UserPin> foreign = CreateUserPin(UserPin::kNewPin, World(1, 1), "Stale");
    favorites->AddChild(foreign.get());
    ASSERT_TRUE(store->save());
  }
  UserObject* outer = nullptr;
  for (const auto& child : helper.favorites()->children()) {
    if (child->name == "Trips") outer = child.get();
  }
  ASSERT_NE(outer, nullptr);
  // An export that hangs the live group into a second tree gives it another parent for that time;
  // the count shows whether the link was taken off again.
  const size_t parentsBefore = outer->parents().size();

  // Format 3 is the archive, as the extension checked below shows.
  std::optional<std::string> path = ExportHelper::exportObject(outer, 3);
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::path(*path).filename().string().find("]Trips.orvanta_archive") != std::string::npos, true) << *path;
  EXPECT_EQ(outer->parents().size(), parentsBefore);
  for (UserObject* p : Paths(outer)) EXPECT_FALSE(p->IsAuxLoaded()) << p->name;

  const std::string out = dir_.file("group");
  fs::create_directory(out);
  ASSERT_TRUE(base::ExtractArchive(path->c_str(), out.c_str()));
  auto copy = UDBV1::userdbWithPath(out);
  // Were the favourites missing from the archive, this would create an empty group and the count
  // below would fail. The three entries expected are "Trips" itself, then its children "Ridge" and
  // "Day 2".
  UserGroup* favorites = FindOrCreateChildGroup(copy->root().get(), UDBHelper::kFavoritesUUID, "Favorites");
  // The group, then its direct children once more.
  ASSERT_EQ(favorites->children().size(), 3u);
  EXPECT_EQ(favorites->children()[0]->uuid, outer->uuid);
  for (const auto& child : favorites->children()) EXPECT_NE(child->name, "Stale");
  // Finding the object shows that the tree was copied; loading its bulk data from the extracted
  // folder shows that the points went along with it.
  for (UserObject* original : Paths(outer)) {
    UserObject* read = FindUserObject(copy->root().get(), original->uuid);
    ASSERT_NE(read, nullptr) << original->name;
    EXPECT_TRUE(copy->loadAux(read)) << original->name;  // "Deep" sits two groups down
  }
  ExpectNoScratchFolders();
}

TEST_F(ExportHelperTest, SingleObjectGPXAndUnsupportedFormats) {
  Populate();
  UDBHelper& helper = Reopen();
  UserObject* track = nullptr;
  for (const auto& child : helper.favorites()->children()) {
    if (child->name == "Walk") track = child.get();
  }
  ASSERT_NE(track, nullptr);
  // Format 2 is GPX. The track is unloaded at this point, so track points in the file prove that
  // the export loaded them, and the check after it that they were released.
  std::optional<std::string> gpx = ExportHelper::exportObject(track, 2);
  ASSERT_TRUE(gpx);
  EXPECT_NE(testsupport::ReadFile(*gpx).find("<trkpt"), std::string::npos);
  EXPECT_FALSE(track->IsAuxLoaded());
  for (int format : {0, 1, 4}) {
    EXPECT_FALSE(ExportHelper::exportObject(track, format)) << format;
    EXPECT_FALSE(track->IsAuxLoaded());
    // The count is checked as well as the flag, since an unload without a matching load could
    // leave the object looking unloaded with a wrong count.
    EXPECT_EQ(track->auxLoadCount, 0);
  }
  // The same format numbers apply here: 0 is refused and 2 gives a file, placed directly in the
  // temporary folder.
  EXPECT_FALSE(ExportHelper::exportData(0));
  std::optional<std::string> all = ExportHelper::exportData(2);
  ASSERT_TRUE(all);
  EXPECT_EQ(fs::path(*all).parent_path(), fs::path(ns::Sandbox::temporaryDirectory()));
}

TEST_F(ExportHelperTest, ANameWithControlCharactersExportsAFileOurImporterReads) {
  UDBHelper& helper = UDBHelper::sharedHelper();
  // XML 1.0 does not allow the bytes 0x01 and 0x1b even as character references, so the export has
  // to drop them while keeping the two bytes of the accented letter. The space after \x1b also
  // ends the escape, which would otherwise swallow the hex digits "ba" of "bar".
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, World(11.5, 48.1), "Caf\x01\xc3\xa9\x1b bar");
  EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.favorites()));
  std::optional<std::string> gpx = ExportHelper::exportObject(pin.get(), kFileTypeGPX);
  ASSERT_TRUE(gpx);
  RefPtr<UserGroup> group = new UserGroup();
  GPXImporter importer(group.get(), gpx->c_str());
  ASSERT_TRUE(importer.Import());
  ASSERT_EQ(group->children().size(), 1u);
  EXPECT_EQ(group->children()[0]->name, "Caf\xc3\xa9 bar");
}

TEST_F(ExportHelperTest, ALongNameIsShortenedToFitTheFileNameLimitAtACharacterBoundary) {
  const time_t stamp = 1556699400;
  // Two-byte characters from the stamp's even length on: both limits fall inside one.
  std::string name;
  // 400 bytes in all, more than a file name can hold with either extension.
  for (int i = 0; i < 200; ++i) name += "\xc3\xa9";
  for (const char* extension : {"gpx", "orvanta_archive"}) {
    std::optional<std::string> path = ExportHelper::pathForExportWithName(name, extension, stamp, "/x");
    ASSERT_TRUE(path);
    std::string file = fs::path(*path).filename().string();
    // With a limit of 255 bytes and a stamp of 22, ".gpx" leaves 229 bytes for the name. That is
    // 114 whole characters, or 228 bytes, and 22 + 228 + 4 = 254. For the archive 217 bytes are
    // left, so 108 characters, and 22 + 216 + 16 = 254 again.
    EXPECT_EQ(file.size(), 254u) << extension;
    const std::string suffix = std::string(".") + extension;
    ASSERT_EQ(file.substr(file.size() - suffix.size()), suffix);
    std::string kept = file.substr(0, file.size() - suffix.size());
    // What is kept must be an unchanged beginning of stamp and name, so shortening may only cut at
    // the end.
    EXPECT_EQ(kept, ("[2019-05-01 08h30m00s]" + name).substr(0, kept.size())) << extension;
    EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xc3) << extension;  // no half character
  }

  // The export of an object with such a name succeeds in both formats.
  UDBHelper& helper = UDBHelper::sharedHelper();
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, World(11.5, 48.1), name.c_str());
  EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.favorites()));
  for (int format : {kFileTypeGPX, kFileTypeOVArchive}) {
    std::optional<std::string> exported = ExportHelper::exportObject(pin.get(), format);
    ASSERT_TRUE(exported) << format;
    // Asks the real file system, which would refuse a name that is too long, whereas the paths
    // above were only computed.
    EXPECT_TRUE(fs::exists(*exported)) << format;
  }
}

TEST_F(ExportHelperTest, RecoveryArchiveIsAConsistentCopyOfTheLiveStore) {
  Populate();
  UDBHelper& helper = UDBHelper::sharedHelper();
  std::optional<std::string> path = ExportHelper::exportUDBRecovery();
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::path(*path).filename(), "Recovery.udb");
  // The live store keeps working after the copy.
  RefPtr<UserPin> later = CreateUserPin(UserPin::kNewPin, World(3, 3), "Later");
  // Added after the export, this pin shows that the store still accepts changes, and it must be
  // absent from the copy read back below.
  EXPECT_TRUE(helper.addObjectToGroup(later.get(), helper.favorites()));
  ExpectNoScratchFolders();

  const std::string out = dir_.file("recovered");
  fs::create_directory(out);
  ASSERT_TRUE(base::ExtractArchive(path->c_str(), out.c_str()));
  udb::UDBV2 store;
  // Opened from the extracted folder, so what is read is the archive's content and not the live
  // store.
  ASSERT_TRUE(store.Open(out));
  RefPtr<UserGroup> root;
  ASSERT_TRUE(store.ReadAll(&root));
  EXPECT_NE(FindUserObject(root.get(), helper.favorites()->children()[0]->uuid), nullptr);
  EXPECT_EQ(FindUserObject(root.get(), later->uuid), nullptr);
  // A second run replaces the file.
  EXPECT_TRUE(ExportHelper::exportUDBRecovery());
}

// Compressed off the main thread: the archive is the store of the moment of the call,
// whatever the main thread does meanwhile, and it is put in place whole.
TEST_F(ExportHelperTest, TheRecoveryArchiveIsCompressedBesideTheMainThread) {
  Populate();
  UDBHelper& helper = UDBHelper::sharedHelper();
  // The outer optional is empty until the callback has run; the inner one is empty if the export
  // failed.
  std::optional<std::optional<std::string>> result;
  ExportHelper::exportUDBRecoveryInBackground([&](std::optional<std::string> path) { result = path; });
  // Changed straight after the call, while the compression may still be running: the pin has to
  // reach the live store but not the archive.
  RefPtr<UserPin> later = CreateUserPin(UserPin::kNewPin, World(3, 3), "Later");
  EXPECT_TRUE(helper.addObjectToGroup(later.get(), helper.favorites()));
  // The test itself occupies the main thread, so it has to run the queued work here for the
  // callback to arrive.
  ASSERT_TRUE(testsupport::waitFor([&] {
    testsupport::runUntilIdle();
    return result.has_value();
  }));
  ASSERT_TRUE(*result);
  EXPECT_EQ(fs::path(**result).filename(), "Recovery.udb");
  // The name used while the archive is being written must be gone once the finished file stands in
  // its place.
  EXPECT_FALSE(fs::exists(**result + ".part"));
  ExpectNoScratchFolders();

  const std::string out = dir_.file("recovered");
  fs::create_directory(out);
  ASSERT_TRUE(base::ExtractArchive((*result)->c_str(), out.c_str()));
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(out));
  RefPtr<UserGroup> root;
  ASSERT_TRUE(store.ReadAll(&root));
  EXPECT_NE(FindUserObject(root.get(), helper.favorites()->children()[0]->uuid), nullptr);
  EXPECT_EQ(FindUserObject(root.get(), later->uuid), nullptr);
}

}  // namespace
