// The load of the home at launch: the read of the store on a queue of its own while the
// main thread goes on, the check of the list of saved objects by its summary, and the
// sync journal read beside the main thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "RecordTestSupport.h"
#include "app/UDB/SavedObjectsList.h"
#include "app/UDB/SyncJournal.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using udbtest::CountingUUID;

RefPtr<UserPin> HomePin(const std::string& name, uint8_t id) {
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(id);
  pin->name = name;
  pin->pinType = UserPin::kNewPin;
  pin->location = {1000u + id, 2000u};
  return pin;
}

// A gate a queue's block waits at until the test opens it.
class HeldRead {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void waitReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, open_ = false;
};

class HomeLoadTest : public testing::Test {
 protected:
  HomeLoadTest() {
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled");
    UDBHelper::services() = {};
    std::filesystem::create_directories(data);
    sync = SyncManager::create(data);
  }
  ~HomeLoadTest() override {
    UDBHelper::setSharedHelperForTesting(nullptr);
    SyncManager::SetJournalReadHookForTesting(nullptr);
  }

  // A home with a group of pins and two pins of its own, closed again.
  void MakeHome(const std::string& folder) {
    UDBHelper helper(folder, sync);
    RefPtr<UserGroup> trip(new UserGroup);
    trip->uuid = CountingUUID(50);
    trip->name = "trip";
    ASSERT_TRUE(helper.addObjectToGroup(trip.get(), helper.favorites()));
    for (uint8_t i = 1; i <= 20; ++i) ASSERT_TRUE(helper.addObjectToGroup(HomePin("pin", i).get(), trip.get()));
    ASSERT_TRUE(helper.saveObject(HomePin("cafe", 60).get()));
    ASSERT_TRUE(helper.saveObject(HomePin("bakery", 61).get()));
    testsupport::runUntilIdle();
    ASSERT_TRUE(helper.flushPendingWrites());
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  std::string folder = dir.file("UDB2"), data = dir.file("Data");
  std::shared_ptr<SyncManager> sync;
};

TEST_F(HomeLoadTest, ALaunchComparesTheListBySummariesAndGathersItOnlyWhenTheyDiffer) {
  const struct {
    const char* what;
    // Done to the closed home before it is opened.
    std::function<void()> change;
    bool checkedWhole;
    size_t unread;
  } cases[] = {
      {"nothing changed since the last run", [] {}, false, 0},
      {"the list's files gone",
       [&] {
         std::filesystem::remove(folder + "/SavedObjects");
         std::filesystem::remove(folder + "/SavedObjects.journal");
       },
       true, 0},
      {"the list names a pin the store never took",
       [&] {
         SavedObjectsList list(folder);
         ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
         list.Put(CountingUUID(99), 1000.0);
         std::string error;
         ASSERT_TRUE(list.Commit(&error)) << error;
       },
       true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    MakeHome(folder);
    c.change();
    {
      UDBHelper helper(folder, sync);
      EXPECT_EQ(helper.listCheckedWhole(), c.checkedWhole);
      EXPECT_EQ(helper.unreadSavedObjects(), c.unread);
      EXPECT_FALSE(helper.unreadSavedObjectsUncounted());
      EXPECT_EQ(helper.favorites()->children().size(), 3u);
    }
    // Whatever the first open found, it left the list and the summary in step.
    UDBHelper again(folder, sync);
    EXPECT_FALSE(again.listCheckedWhole());
    EXPECT_EQ(again.unreadSavedObjects(), 0u);
    SavedObjectsList list(folder);
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_EQ(list.entries().size(), 23u);
  }
}

TEST_F(HomeLoadTest, TheSharedHomeIsReadOnAQueueAndWhatNeedsItWaitsForIt) {
  const std::string home = DataManager::udbFolder();
  // The data manager makes it at launch.
  std::filesystem::create_directories(home);
  MakeHome(home);
  SyncManager::setSharedManagerForTesting(sync);
  for (const bool askedEarly : {false, true}) {
    SCOPED_TRACE(askedEarly ? "asked for while it is read" : "left to its queue");
    UDBHelper::setSharedHelperForTesting(nullptr);
    int reloads = 0, done = 0;
    auto observer = ns::NotificationCenter::defaultCenter().addObserver(
        kFavoritesReloadedNotification, {}, [&](const ns::Notification&) { ++reloads; });
    UDBHelper::loadSharedInBackground([&] { ++done; });
    // A second start while the first reads waits for the same read.
    UDBHelper::loadSharedInBackground([&] { ++done; });
    EXPECT_TRUE(UDBHelper::isSharedHelperLoading());
    EXPECT_FALSE(UDBHelper::isSharedHelperLoaded());
    if (askedEarly) {
      // Never an empty home: the caller waits for the read.
      EXPECT_EQ(UDBHelper::sharedHelper().favorites()->children().size(), 3u);
      EXPECT_TRUE(UDBHelper::isSharedHelperLoaded());
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return done == 2; }));
    testsupport::runUntilIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(UDBHelper::isSharedHelperLoading());
    ASSERT_TRUE(UDBHelper::isSharedHelperLoaded());
    UDBHelper& helper = UDBHelper::sharedHelper();
    EXPECT_FALSE(helper.isReadOnly());
    EXPECT_EQ(helper.favorites()->children().size(), 3u);
    // Once in place, a start runs its block with no second read.
    UDBHelper::loadSharedInBackground([&] { ++done; });
    testsupport::runUntilIdle();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(&UDBHelper::sharedHelper(), &helper);
    ns::NotificationCenter::defaultCenter().removeObserver(observer);
  }
  UDBHelper::setSharedHelperForTesting(nullptr);
  SyncManager::setSharedManagerForTesting(nullptr);
}

// A reload of the shared home (the data migrations' after their copy) reads it on the
// home's queue: meanwhile no facade is in place and what needs it waits, the tree replaced
// staying whole, and it answers as a reload on the main thread does, for a store with
// changes still waiting to be written and for one that no longer reads.
TEST_F(HomeLoadTest, AReloadOfTheSharedHomeReadsItOnTheQueueAndAnswersAsAReloadDoes) {
  const struct {
    const char* what;
    // Done on the home's queue before the read, the store closed.
    std::function<void(const std::string& folder)> beforeRead;
    bool read;
    size_t favorites;
  } cases[] = {
      {"a pin saved just before", [](const std::string&) {}, true, 4},
      {"the store's folder gone for a file",
       [](const std::string& home) {
         std::filesystem::remove_all(home);
         std::ofstream(home) << "not a folder";
       },
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct Answer {
      bool read = false, readOnly = false;
      size_t favorites = 0;
    };
    // The reload on the main thread, on a home of its own.
    Answer onMain;
    {
      const std::string home = dir.file("main-" + std::to_string(&c - cases));
      MakeHome(home);
      UDBHelper helper(home, sync);
      ASSERT_TRUE(helper.saveObject(HomePin("harbour", 70).get()));
      // What a reload writes first, before the store is closed and read again.
      ASSERT_TRUE(helper.flushPendingWrites());
      c.beforeRead(home);
      onMain.read = helper.reload();
      onMain.readOnly = helper.isReadOnly();
      onMain.favorites = helper.favorites()->children().size();
    }
    EXPECT_EQ(onMain.read, c.read);
    EXPECT_EQ(onMain.favorites, c.favorites);

    const std::string home = dir.file("queue-" + std::to_string(&c - cases));
    MakeHome(home);
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(home, sync));
    UDBHelper& before = UDBHelper::sharedHelper();
    ASSERT_TRUE(before.saveObject(HomePin("harbour", 70).get()));
    RefPtr<UserGroup> shown(before.favorites());
    HeldRead held;
    UDBHelper::SetHomeReadHookForTesting([&] {
      held.wait();
      c.beforeRead(home);
    });
    int reloads = 0, waited = 0;
    auto observer = ns::NotificationCenter::defaultCenter().addObserver(
        kFavoritesReloadedNotification, {}, [&](const ns::Notification&) { ++reloads; });
    std::optional<Answer> onQueue;
    UDBHelper::reloadSharedInBackground([&](bool read) {
      UDBHelper& helper = UDBHelper::sharedHelper();
      onQueue = Answer{read, helper.isReadOnly(), helper.favorites()->children().size()};
    });
    held.waitReached();
    EXPECT_TRUE(UDBHelper::isSharedHelperLoading());
    EXPECT_FALSE(UDBHelper::isSharedHelperLoaded());
    UDBHelper::loadSharedInBackground([&] { ++waited; });
    testsupport::runUntilIdle();
    // The screens' tree stays as it was while the new one is read.
    EXPECT_FALSE(onQueue.has_value());
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(shown->children().size(), 4u);
    held.open();
    ASSERT_TRUE(testsupport::waitFor([&] { return onQueue.has_value() && waited == 1; }));
    UDBHelper::SetHomeReadHookForTesting(nullptr);
    ns::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(onQueue->read, onMain.read);
    EXPECT_EQ(onQueue->readOnly, onMain.readOnly);
    EXPECT_EQ(onQueue->favorites, onMain.favorites);
    EXPECT_TRUE(UDBHelper::isSharedHelperLoaded());
    UDBHelper::setSharedHelperForTesting(nullptr);
  }
}

TEST_F(HomeLoadTest, ALaunchReadsTheSyncJournalBesideTheMainThread) {
  constexpr int kEvents = 5000;
  std::string journal(syncjournal::kHeader, syncjournal::kHeaderSize);
  for (int i = 0; i < kEvents; ++i)
    syncjournal::AppendEvent(journal, SyncEvent(SyncEvent::UpdateObject, "object-" + std::to_string(i), std::nullopt,
                                                1000.0 + i));
  syncjournal::AppendRevision(journal, 42);
  const std::string folder = dir.file("Journal");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(folder + "/syncTracking3", journal));

  auto gate = std::make_shared<HeldRead>();
  SyncManager::SetJournalReadHookForTesting([gate] { gate->wait(); });
  // Returns while the read is held: nothing of the journal is read on this thread.
  std::shared_ptr<SyncManager> manager = SyncManager::create(folder);
  gate->waitReached();
  EXPECT_FALSE(manager->pendingEventsLoaded());
  gate->open();
  // The first question waits for the read and has its answer.
  EXPECT_EQ(manager->pendingEvents().size(), size_t(kEvents));
  EXPECT_TRUE(manager->pendingEventsLoaded());
  EXPECT_EQ(manager->syncRevision(), 42);
  EXPECT_EQ(manager->pendingEvents().back().uuid(), "object-" + std::to_string(kEvents - 1));
  SyncManager::SetJournalReadHookForTesting(nullptr);

  // An event logged before anything asked is added to what the journal held, and stays.
  std::shared_ptr<SyncManager> second = SyncManager::create(folder);
  second->logEvent(SyncEvent(SyncEvent::UpdateObject, "later", std::nullopt, 9000.0));
  EXPECT_EQ(second->pendingEvents().size(), size_t(kEvents + 1));
  second->savePendingEvents();
  second->waitForWrites();
  std::shared_ptr<SyncManager> third = SyncManager::create(folder);
  EXPECT_EQ(third->pendingEvents().size(), size_t(kEvents + 1));
  EXPECT_EQ(third->pendingEvents().back().uuid(), "later");
  testsupport::runUntilIdle();
}

}  // namespace
