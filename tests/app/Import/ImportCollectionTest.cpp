#include "app/Import/ImportCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "base/UUID.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

RefPtr<UserPin> Pin(const std::string& name, const UUID& uuid) {
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = uuid;
  pin->name = name;
  return pin;
}

RefPtr<UserGroup> Group(const std::string& name) {
  RefPtr<UserGroup> group(new UserGroup);
  group->InitIdentity(true);
  group->name = name;
  return group;
}

// After an archive import in a merge mode, Favorites holds its own object where an
// incoming copy had the same uuid; the group of the zip must take that one.
TEST(ImportCollectionTest, TheZipGroupTakesTheObjectsTheDatabaseKept) {
  const UUID known = UUID::Generate(), fresh = UUID::Generate();
  RefPtr<UserGroup> favorites = Group("Favorites");
  RefPtr<UserPin> stored = Pin("stored", known);
  favorites->AddChild(stored.get());

  RefPtr<UserGroup> imported = Group("archive");
  RefPtr<UserPin> copy = Pin("incoming copy", known);
  RefPtr<UserPin> added = Pin("new", fresh);
  imported->AddChild(copy.get());
  imported->AddChild(added.get());
  favorites->AddChild(added.get());  // what the database added

  RefPtr<UserGroup> zip = Group("Trip");
  CollectImportedObjects(zip.get(), favorites.get(), imported.get());
  ASSERT_EQ(zip->children().size(), 2u);
  EXPECT_EQ(zip->children()[0].get(), stored.get());
  EXPECT_EQ(zip->children()[1].get(), added.get());
}

TEST(ImportCollectionTest, WithoutFavoritesTheIncomingMembersAreTaken) {
  RefPtr<UserGroup> imported = Group("file");
  RefPtr<UserPin> pin = Pin("a", UUID::Generate());
  imported->AddChild(pin.get());
  const auto kept = ImportedObjectsKept(nullptr, imported.get());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].get(), pin.get());
  EXPECT_TRUE(ImportedObjectsKept(nullptr, nullptr).empty());
  CollectImportedObjects(nullptr, nullptr, imported.get());  // no collecting group: nothing to do
}

// The same through the database: an archive's copy of a stored pin is skipped, and the
// group of the zip holds the stored pin, so one uuid stays one object.
TEST(ImportCollectionTest, AfterAMergeImportTheZipGroupHoldsNoSecondCopy) {
  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  UDBHelper::services() = {};
  std::filesystem::create_directories(dir.path() / "Data");
  auto helper =
      std::make_unique<UDBHelper>((dir.path() / "UDB2").string(), SyncManager::create((dir.path() / "Data").string()));
  const UUID known = UUID::Generate();
  RefPtr<UserPin> stored = Pin("stored", known);
  stored->pinType = UserPin::kNewPin;
  stored->modified = 100;
  EXPECT_TRUE(helper->addObjectToGroupModifyTime(stored.get(), helper->favorites(), 100));

  RefPtr<UserGroup> imported = Group("archive");
  RefPtr<UserPin> copy = Pin("incoming copy", known);
  copy->pinType = UserPin::kNewPin;
  copy->modified = 50;
  RefPtr<UserPin> fresh = Pin("new", UUID::Generate());
  fresh->pinType = UserPin::kNewPin;
  imported->AddChild(copy.get());
  imported->AddChild(fresh.get());
  ASSERT_TRUE(helper->importGroup(imported.get(), UDBHelper::kMergeSkip));

  RefPtr<UserGroup> zip = Group("Trip");
  CollectImportedObjects(zip.get(), helper->favorites(), imported.get());
  ASSERT_EQ(zip->children().size(), 2u);
  EXPECT_EQ(zip->children()[0].get(), stored.get());
  EXPECT_EQ(stored->name, "stored");
  EXPECT_EQ(zip->children()[1]->uuid, fresh->uuid);
  helper.reset();
  testsupport::runUntilIdle();
}

}  // namespace
