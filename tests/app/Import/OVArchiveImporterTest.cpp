/*
 * Writes real stores to disk, packs them with UDBArchiver and imports the result, comparing what
 * arrives with the objects first written. Further archives are built directly with libarchive, so
 * that they can hold entries the importer has to refuse. The fixture gives each test its own home
 * and working folder. Successful and refused imports alike must leave the temporary folder empty,
 * and a refused one must also leave the target group without children.
 */
#include "app/Import/OVArchiveImporter.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Export/UDBArchiver.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"
#include "tests/app/Export/PathFixtures.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using testfixtures::MakeRoute;
using testfixtures::MakeTrack;
using testfixtures::World;

// Keeps the objects as they were written, so that a test can look up their imported counterparts
// by uuid and compare contents. The references also outlive the local store that WriteStore opens.
struct Store {
  RefPtr<UserPin> pin;
  RefPtr<UserTrack> track;
  RefPtr<UserRoute> route;
  RefPtr<UserGroup> inner;
  RefPtr<UserTrack> nestedTrack;
  RefPtr<UserRoute> nestedRoute;
};

// A version-1 store under folder: Favorites holding a pin, a track, a route and a group
// with a track of its own; a pin beside Favorites that is not imported.
Store WriteStore(const std::string& folder) {
  Store s;
  fs::create_directories(folder);
  auto store = UDBV1::userdbWithPath(folder);
  // The group is found or made by its fixed UUID; the import takes its objects from here, so
  // anything meant to arrive has to be added below it.
  UserGroup* favorites = FindOrCreateChildGroup(store->root().get(), UDBHelper::kFavoritesUUID, "Favorites");
  // The accent, comma and quotes in the name check that text survives the round trip unchanged.
  s.pin = CreateUserPin(UserPin::kNewPin, World(11.5761, 48.1374), "Café, \"Bar\"");
  s.track = MakeTrack("Walk", 50);
  s.route = MakeRoute("Tour");
  s.inner = new UserGroup();
  s.inner->name = "Inner";
  s.inner->InitIdentity(true);
  s.nestedTrack = MakeTrack("Nested", 5);
  s.nestedRoute = MakeRoute("Nested tour");
  s.inner->AddChild(s.nestedTrack.get());
  s.inner->AddChild(s.nestedRoute.get());
  for (UserObject* o : std::initializer_list<UserObject*>{s.pin.get(), s.track.get(), s.route.get(), s.inner.get()}) {
    favorites->AddChild(o);
  }
  // Added to the root instead of Favorites. The round trip test expects four children, which would
  // be five if this pin came along.
  RefPtr<UserPin> outside = CreateUserPin(UserPin::kNewPin, World(0, 0), "Outside");
  store->root()->AddChild(outside.get());
  // save() is not enough for tracks and routes: the bulk data of each goes to a separate file
  // named after its uuid with the ending .auxdb, written by saveAux. This holds for the nested
  // ones as well.
  EXPECT_TRUE(store->save());
  EXPECT_TRUE(store->saveAux(s.track.get()));
  EXPECT_TRUE(store->saveAux(s.route.get()));
  EXPECT_TRUE(store->saveAux(s.nestedTrack.get()));
  EXPECT_TRUE(store->saveAux(s.nestedRoute.get()));
  return s;
}

// The same points and samples, segment by segment.
void ExpectSameTrack(const UserTrack* got, const UserTrack* want) {
  // A fatal assertion returns from this helper only, so it protects the lines below from a null
  // pointer while the calling test carries on.
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->name, want->name);
  ASSERT_TRUE(got->IsAuxLoaded());
  ASSERT_EQ(got->segments().size(), want->segments().size());
  for (size_t s = 0; s < got->segments().size(); ++s) {
    auto* segment = static_cast<const UserTrackSegment*>(got->segments()[s].get());
    auto* original = static_cast<const UserTrackSegment*>(want->segments()[s].get());
    // Without this check, two empty segments would compare equal and the loop below would prove
    // nothing.
    ASSERT_FALSE(original->points.empty());
    ASSERT_EQ(segment->points.size(), original->points.size());
    ASSERT_EQ(segment->samples.size(), original->samples.size());
    for (size_t i = 0; i < segment->points.size(); ++i) {
      EXPECT_EQ(segment->points[i], original->points[i]) << i;
      EXPECT_EQ(segment->samples[i].time, original->samples[i].time) << i;
      // Altitudes are floating point and may differ by a few units in the last place; points and
      // times must match exactly.
      EXPECT_FLOAT_EQ(segment->samples[i].altitude, original->samples[i].altitude) << i;
    }
  }
}

void ExpectSameRoute(const UserRoute* got, const UserRoute* want) {
  ASSERT_NE(got, nullptr);
  ASSERT_TRUE(got->IsAuxLoaded());
  ASSERT_EQ(got->segments().size(), want->segments().size());
  for (size_t s = 0; s < got->segments().size(); ++s) {
    ASSERT_FALSE(want->segmentAt(s)->points.empty());
    EXPECT_EQ(got->segmentAt(s)->points, want->segmentAt(s)->points) << s;
  }
}

// Looks at direct children only, so nested objects need a second call on the inner group. The
// pointer still belongs to the group. An object that was not imported gives null, which stays null
// through the callers' static_cast and is caught by the null checks in the ExpectSame helpers.
UserObject* Member(UserGroup* group, const UUID& uuid) {
  for (const auto& child : group->children()) {
    if (child->uuid == uuid) return child.get();
  }
  return nullptr;
}

// Points the sandbox home at a fresh folder for each test. The user defaults are reset before and
// after, so that a size limit set in one test does not carry over to the next.
class OVArchiveImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ns::Sandbox::setHome(home_.path().string()));
    ns::UserDefaults::resetStandardUserDefaults();
  }
  void TearDown() override {
    ns::UserDefaults::resetStandardUserDefaults();
    ns::Sandbox::reset();
  }

  // Returns a value, so it can't use the ASSERT macros, which need a void function. A failed
  // export is recorded and the path is returned anyway.
  std::string Archive(const std::string& folder, const std::string& name) {
    const std::string path = dir_.file(name);
    UDBArchiver archiver;
    archiver.setCompressionLevel(2);
    EXPECT_TRUE(archiver.exportUDB(folder, path));
    return path;
  }

  // The temporary folder holds nothing after an import, whatever its outcome.
  void ExpectTemporaryFolderEmpty() {
    const fs::path temp = ns::Sandbox::temporaryDirectory();
    // A temporary folder that was never made counts as empty.
    if (!fs::exists(temp)) return;
    // The streamed message is evaluated only on failure, when there is a first entry to name. On
    // an empty folder the iterator would be at its end and could not be dereferenced.
    EXPECT_TRUE(fs::is_empty(temp)) << fs::directory_iterator(temp)->path();
  }

  // Two separate folders: stores and archives made in dir_ can't be mistaken for something the
  // import left under the home.
  testsupport::TempDir home_, dir_;
};

TEST_F(OVArchiveImporterTest, RoundTripKeepsIdentitiesGeometryAndSamples) {
  const std::string folder = dir_.file("store");
  Store s = WriteStore(folder);
  const std::string archive = Archive(folder, "data.orvanta_archive");

  // Importing the same archive twice into fresh groups shows that the first pass leaves nothing
  // behind that changes the second.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    RefPtr<UserGroup> group = new UserGroup();
    ASSERT_TRUE(OVArchiveImporter::doImport(archive, group.get()));
    EXPECT_GT(group->modified, 0);
    ASSERT_EQ(group->children().size(), 4u);
    auto* pin = Member(group.get(), s.pin->uuid);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->name, "Café, \"Bar\"");
    EXPECT_EQ(pin->location, s.pin->location);

    ExpectSameTrack(static_cast<UserTrack*>(Member(group.get(), s.track->uuid)), s.track.get());
    ExpectSameRoute(static_cast<UserRoute*>(Member(group.get(), s.route->uuid)), s.route.get());

    // Routes and tracks inside groups arrive with their points too.
    auto* inner = static_cast<UserGroup*>(Member(group.get(), s.inner->uuid));
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->children().size(), 2u);
    ExpectSameTrack(static_cast<UserTrack*>(Member(inner, s.nestedTrack->uuid)), s.nestedTrack.get());
    ExpectSameRoute(static_cast<UserRoute*>(Member(inner, s.nestedRoute->uuid)), s.nestedRoute.get());
    EXPECT_EQ(Member(group.get(), s.pin->uuid)->kind, UK_PIN);
    ExpectTemporaryFolderEmpty();
  }
}

TEST_F(OVArchiveImporterTest, MissingBulkDataOrFavoritesLeavesObjectsOut) {
  const std::string folder = dir_.file("store");
  Store s = WriteStore(folder);
  // Takes the bulk files away before packing, once for a direct child of Favorites and once for a
  // nested route. Each object is then left out by itself: four children become three, and the
  // inner group's two become one.
  fs::remove(folder + "/" + s.track->uuid.ToString() + ".auxdb");
  fs::remove(folder + "/" + s.nestedRoute->uuid.ToString() + ".auxdb");
  RefPtr<UserGroup> group = new UserGroup();
  ASSERT_TRUE(OVArchiveImporter::doImport(Archive(folder, "a.orvanta_archive"), group.get()));
  EXPECT_EQ(group->children().size(), 3u);
  EXPECT_EQ(Member(group.get(), s.track->uuid), nullptr);
  EXPECT_NE(Member(group.get(), s.pin->uuid), nullptr);
  auto* inner = static_cast<UserGroup*>(Member(group.get(), s.inner->uuid));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->children().size(), 1u);
  ExpectSameTrack(static_cast<UserTrack*>(Member(inner, s.nestedTrack->uuid)), s.nestedTrack.get());

  // No Favorites group, and no database at all: extracted, nothing added.
  const std::string bare = dir_.file("bare");
  {
    // The inner scope ends the local store handle before the folder is archived further down.
    fs::create_directory(bare);
    auto store = UDBV1::userdbWithPath(bare);
    RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, World(1, 1), "Loose");
    store->root()->AddChild(pin.get());
    ASSERT_TRUE(store->save());
  }
  const std::string empty = dir_.file("empty");
  fs::create_directory(empty);
  for (const std::string& source : {bare, empty}) {
    RefPtr<UserGroup> none = new UserGroup();
    // True therefore says only that the archive was extracted. Whether anything came in has to be
    // read from the group's children.
    EXPECT_TRUE(OVArchiveImporter::doImport(Archive(source, "b.orvanta_archive"), none.get())) << source;
    EXPECT_TRUE(none->children().empty()) << source;
  }
  ExpectTemporaryFolderEmpty();
}

// One entry of a handmade archive. Which fields matter depends on the type: a link uses data as
// its target, and a declared size of 0 or more takes precedence over data.
struct HostileEntry {
  std::string path;
  mode_t type = AE_IFREG;
  std::string data;       // contents, or a link's target
  int64_t declared = -1;  // a declared size with only a small sparse part stored
};

// Goes straight to libarchive because path, type and size must be free to choose. It writes a pax
// tar compressed with xz, so a refusal is due to the entries and not to the container.
void WriteHostile(const std::string& path, const std::vector<HostileEntry>& entries) {
  struct archive* writer = archive_write_new();
  ASSERT_EQ(archive_write_add_filter_xz(writer), ARCHIVE_OK);
  ASSERT_EQ(archive_write_set_format_pax(writer), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const HostileEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, e.data.c_str());
    } else if (e.declared >= 0) {
      archive_entry_set_size(entry, e.declared);
      // Marks only the last 4096 bytes of the declared size as data. For 10 GiB, or 10737418240
      // bytes, that region starts at 10737414144, so the header claims the full size while the
      // archive stays small. A declared size below 4096 would make the offset negative.
      archive_entry_sparse_add_entry(entry, e.declared - 4096, 4096);
    } else {
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.path;
    if (e.declared >= 0) {
      std::string block(4096, 'z');
      ASSERT_EQ(archive_write_data(writer, block.data(), block.size()), 4096);
    } else if (e.type == AE_IFREG && !e.data.empty()) {
      ASSERT_EQ(archive_write_data(writer, e.data.data(), e.data.size()), static_cast<la_ssize_t>(e.data.size()));
    }
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
}

// A path of that many folders, one inside the other.
std::string DeepPath(int64_t depth) {
  // A depth of 3 gives d/d/d. The path starts with one folder, so a depth of 1 or less still gives
  // d.
  std::string path = "d";
  for (int64_t i = 1; i < depth; ++i) path += "/d";
  return path;
}

// That many folders side by side, each implied by the file in it.
std::vector<HostileEntry> ManyFolders(int64_t count) {
  // A count of 2 gives f0/x and f1/x, with no entries for the folders themselves.
  std::vector<HostileEntry> entries;
  for (int64_t i = 0; i < count; ++i) entries.push_back({"f" + std::to_string(i) + "/x", AE_IFREG, "x"});
  return entries;
}

TEST_F(OVArchiveImporterTest, HostileArchivesAreRefused) {
  const fs::path outside = dir_.path() / "outside";
  fs::create_directory(outside);
  const std::string folder = dir_.file("store");
  WriteStore(folder);
  // Read into memory so that a truncated copy can be made from an archive that is otherwise valid.
  const std::string good = testsupport::ReadFile(Archive(folder, "good.orvanta_archive"));

  struct Case {
    const char* label;
    std::vector<HostileEntry> entries;
    const char* error;  // part of the extractor's message
  };
  // The limits are passed narrowly where possible: kMaximumDepth folders with a file in the
  // innermost one, and one folder more than kMaximumFolders. The sparse entry declares 10 GiB
  // against a default limit of 1 GiB.
  const std::vector<Case> cases = {
      {"absolute", {{(outside / "abs.txt").string(), AE_IFREG, "x"}}, "absolute"},
      {"dotdot", {{"../../../outside/up.txt", AE_IFREG, "x"}}, ".."},
      {"link then file through it",
       {{"dir", AE_IFLNK, outside.string()}, {"dir/through.txt", AE_IFREG, "x"}},
       "outside"},
      {"sparse 10 GiB", {{"udb.udb", AE_IFREG, "", int64_t{10} << 30}}, "size limit"},
      {"deep", {{DeepPath(OVArchiveImporter::kMaximumDepth) + "/udb.udb", AE_IFREG, "x"}}, "depth limit"},
      {"folders", ManyFolders(OVArchiveImporter::kMaximumFolders + 1), "folder limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteHostile(dir_.file("hostile.orvanta_archive"), c.entries);
    RefPtr<UserGroup> group = new UserGroup();
    // The import returns just false, and the reason goes to stderr. Matching part of that text
    // shows that each archive is refused for its own reason and not for some other one.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OVArchiveImporter::doImport(dir_.file("hostile.orvanta_archive"), group.get()));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    EXPECT_TRUE(group->children().empty());
    // Catches a file written through the absolute path, the parent steps or the link, which all
    // aim at this folder.
    EXPECT_TRUE(fs::is_empty(outside));
    ExpectTemporaryFolderEmpty();
  }

  // A cut-short archive, a file that is no xz tar at all and a missing file.
  testsupport::WriteFile(dir_.file("cut.orvanta_archive"), good.substr(0, good.size() * 2 / 3));
  testsupport::WriteFile(dir_.file("plain.orvanta_archive"), "Location,Name\n1,2\n");
  // The last name is never created, so it stands for a path that can't be opened.
  for (const char* name : {"cut.orvanta_archive", "plain.orvanta_archive", "missing.orvanta_archive"}) {
    SCOPED_TRACE(name);
    RefPtr<UserGroup> group = new UserGroup();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OVArchiveImporter::doImport(dir_.file(name), group.get()));
    // The archive's refusal is said.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("ERROR: "), std::string::npos) << said;
    EXPECT_TRUE(group->children().empty());
    ExpectTemporaryFolderEmpty();
  }
}

TEST_F(OVArchiveImporterTest, SizeLimitIsASetting) {
  // The default is 1073741824 bytes, or 1 GiB.
  EXPECT_EQ(OVArchiveImporter::sizeLimit(), int64_t{1} << 30);
  const std::string folder = dir_.file("store");
  WriteStore(folder);
  const std::string archive = Archive(folder, "data.orvanta_archive");
  // The new value counts at once, without a restart. A store like the one the round trip test
  // imports is now refused, as it unpacks to more than 100 bytes.
  ns::UserDefaults::standardUserDefaults()->setIntegerForKey(100, "ArchiveImportSizeLimit");
  EXPECT_EQ(OVArchiveImporter::sizeLimit(), 100);
  RefPtr<UserGroup> group = new UserGroup();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OVArchiveImporter::doImport(archive, group.get()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("size limit"), std::string::npos);
  EXPECT_TRUE(group->children().empty());
  ExpectTemporaryFolderEmpty();
}

}  // namespace
