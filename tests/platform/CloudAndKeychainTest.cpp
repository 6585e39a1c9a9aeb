// The cloud key-value store between simulated devices, the keychain's files and the
// reachability monitor's notifications.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/keychain/Keychain.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UbiquitousKeyValueStore.h"
#include "platform/reach/Reachability.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/Rights.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

struct Change {
  int reason = -1;
  std::vector<std::string> keys;
};

// Records the change notifications of one device.
class Listener {
 public:
  explicit Listener(const std::shared_ptr<ns::UbiquitousKeyValueStore>& store) {
    token_ = ns::NotificationCenter::defaultCenter().addObserver(
        ns::UbiquitousKeyValueStoreDidChangeExternallyNotification, store, [this](const ns::Notification& n) {
          Change change;
          change.reason = int(n.userInfo[ns::UbiquitousKeyValueStoreChangeReasonKey].integerValue());
          for (size_t i = 0; i < n.userInfo[ns::UbiquitousKeyValueStoreChangedKeysKey].size(); ++i)
            change.keys.push_back(*n.userInfo[ns::UbiquitousKeyValueStoreChangedKeysKey][i].asString());
          changes.push_back(change);
        });
  }
  ~Listener() { ns::NotificationCenter::defaultCenter().removeObserver(token_); }
  std::vector<Change> changes;

 private:
  ns::NotificationCenter::Token token_;
};

TEST(UbiquitousKeyValueStoreTest, DevicesOfOneAccountMeetThroughTheBackingStore) {
  auto account = std::make_shared<ns::UbiquitousBackingStore>();
  auto a = ns::UbiquitousKeyValueStore::deviceWithBackingStore(account);
  auto b = ns::UbiquitousKeyValueStore::deviceWithBackingStore(account);
  Listener heardA(a), heardB(b);
  a->setStringForKey("U1", "UserId");
  a->setLongLongForKey(int64_t(1) << 40, "SyncRevision");
  EXPECT_TRUE(b->propagate().empty());  // nothing sent yet
  a->synchronize();
  EXPECT_EQ(b->propagate(), (std::set<std::string>{"SyncRevision", "UserId"}));
  EXPECT_EQ(b->stringForKey("UserId"), "U1");
  EXPECT_EQ(b->longLongForKey("SyncRevision"), int64_t(1) << 40);
  ASSERT_EQ(heardB.changes.size(), 1u);
  EXPECT_EQ(heardB.changes[0].reason, ns::UbiquitousKeyValueStoreServerChange);
  EXPECT_TRUE(heardA.changes.empty());
  EXPECT_TRUE(b->propagate().empty());  // nothing new: no notification
  EXPECT_EQ(heardB.changes.size(), 1u);

  // A local change not yet sent is not overwritten by an older value from the account.
  b->setStringForKey("U2", "UserId");
  EXPECT_TRUE(b->propagate().empty());
  EXPECT_EQ(b->stringForKey("UserId"), "U2");

  // Another account: its values, and the account-change reason.
  auto other = std::make_shared<ns::UbiquitousBackingStore>();
  other->values["Other"] = ns::Value("x");
  a->switchAccount(other);
  ASSERT_EQ(heardA.changes.size(), 1u);
  EXPECT_EQ(heardA.changes[0].reason, ns::UbiquitousKeyValueStoreAccountChange);
  EXPECT_EQ(heardA.changes[0].keys, (std::vector<std::string>{"Other", "SyncRevision", "UserId"}));
  EXPECT_FALSE(a->stringForKey("UserId"));
  EXPECT_EQ(a->longLongForKey("SyncRevision"), 0);
}

// What the default store holds lasts from one start to the next: a sync identity and a
// revision kept there are the ones the last start reached. It is the home's alone, and
// a file that cannot be read leaves the store empty, the file moved aside.
TEST(UbiquitousKeyValueStoreTest, TheDefaultStoreKeepsItsValuesInTheHomeAcrossStarts) {
  testsupport::TemporarySandbox sandbox;
  ns::UbiquitousKeyValueStore::setDefaultStoreForTesting(nullptr);
  auto first = ns::UbiquitousKeyValueStore::defaultStore();
  first->setStringForKey("U1", "UserId");
  first->setLongLongForKey(42, "SyncRevision");
  first->setStringForKey("gone", "Other");
  first->removeObjectForKey("Other");
  first->synchronize();

  ns::UbiquitousKeyValueStore::setDefaultStoreForTesting(nullptr);  // the next start
  auto again = ns::UbiquitousKeyValueStore::defaultStore();
  ASSERT_NE(again, first);
  EXPECT_EQ(again->stringForKey("UserId"), "U1");
  EXPECT_EQ(again->longLongForKey("SyncRevision"), 42);
  EXPECT_FALSE(again->stringForKey("Other"));
  const std::string path = ns::UbiquitousKeyValueStore::defaultStorePath();
  EXPECT_EQ(again->path(), path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another home has a store of its own.
  {
    testsupport::TemporarySandbox other;
    EXPECT_FALSE(ns::UbiquitousKeyValueStore::defaultStore()->stringForKey("UserId"));
  }
  EXPECT_EQ(ns::UbiquitousKeyValueStore::defaultStore()->stringForKey("UserId"), "U1");

  // A damaged file is kept aside under a name of its own: an earlier copy stays, up to
  // the newest few; a launch after them removes the oldest.
  for (const char* aside : {".corrupt", ".corrupt-2", ".corrupt-3", ".corrupt-4", ".corrupt-5"}) {
    ASSERT_TRUE(ns::FileManager::writeFileAtomically(path, "not a property list"));
    ns::UbiquitousKeyValueStore::setDefaultStoreForTesting(nullptr);
    EXPECT_FALSE(ns::UbiquitousKeyValueStore::defaultStore()->stringForKey("UserId"));
    EXPECT_TRUE(std::filesystem::exists(path + aside)) << aside;
  }
  for (const char* removed : {".corrupt", ".corrupt-2"}) EXPECT_FALSE(std::filesystem::exists(path + removed));
  for (const char* kept : {".corrupt-3", ".corrupt-4"}) EXPECT_TRUE(std::filesystem::exists(path + kept));
  ns::UbiquitousKeyValueStore::setDefaultStoreForTesting(nullptr);
}

// Only a missing file starts the store empty without a word; what is there and cannot be
// used is not read (a pipe would hold the launch, a device fill the memory, another
// user's file pass for this home's), said, and kept aside. A store others could read
// becomes the user's alone.
TEST(UbiquitousKeyValueStoreTest, AFileThatCannotBeUsedIsSaidAndKeptAside) {
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  const std::string path = dir.file("store.plist");
  const std::string good =
      *ns::Value(ns::Value::Dictionary{{"UserId", "U1"}}).toPropertyList(ns::Value::PlistFormat::Binary);
  const std::string other = dir.file("another-users.plist");
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(other, good));
  const bool othersFile = ::chown(other.c_str(), 65534, 65534) == 0;
  const int chownError = errno;
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }},
      {"a folder", [&] { fs::create_directory(path); }},
      {"larger than a store", [&] { testsupport::WriteFile(path, std::string(2 << 20, 'x')); }},
      // Without the right to give a file away the case is not made, and the test says so.
      {"another user's file", [&] { fs::create_symlink(other, path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's file" && !othersFile) continue;
    c.make();
    ns::LogCapture log;
    auto store = ns::UbiquitousKeyValueStore::deviceKeptInFile(path);
    EXPECT_FALSE(store->stringForKey("UserId"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("cannot be read"), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".corrupt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    fs::remove_all(path + ".corrupt");
  }
  {
    ns::LogCapture log;
    EXPECT_FALSE(ns::UbiquitousKeyValueStore::deviceKeptInFile(path)->stringForKey("UserId"));
    EXPECT_TRUE(log.lines().empty());
  }
  testsupport::WriteFile(path, good);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(ns::UbiquitousKeyValueStore::deviceKeptInFile(path)->stringForKey("UserId"), "U1");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (!othersFile)
    TEST_LACKS_A_RIGHT("another user's file needs chown (as root), which was refused: " << std::strerror(chownError));
}

TEST(KeychainTest, OneFileOfModeSixHundredPerService) {
  testsupport::TemporarySandbox sandbox;
  keychain::Store store("Quenvale", "group.shared");
  EXPECT_FALSE(store.stringForKey("UserId"));
  ASSERT_TRUE(store.setStringForKey("ID-1", "UserId"));
  ASSERT_TRUE(store.setStringForKey("t", "Other"));
  EXPECT_EQ(store.path(), ns::Sandbox::libraryDirectory() + "/Keychains/Quenvale.keychain");
  struct stat info {};
  ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((ns::Sandbox::libraryDirectory() + "/Keychains").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
  keychain::Store again("Quenvale", "group.shared");
  EXPECT_EQ(again.stringForKey("UserId"), "ID-1");
  EXPECT_EQ(again.stringForKey("Other"), "t");
  // A service name never leaves the folder.
  keychain::Store bad("../escape", "g");
  EXPECT_FALSE(bad.setStringForKey("x", "k"));
}

TEST(ReachabilityTest, StartingPostsOnceAndChangesPostAgain) {
  auto monitor = reach::Reachability::reachabilityForInternetConnection();
  int posts = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(reach::kReachabilityChangedNotification, monitor,
                                                                   [&](const ns::Notification&) { ++posts; });
  monitor->setStatusForTesting(reach::ReachableViaWiFi);
  EXPECT_EQ(posts, 0);  // not started
  EXPECT_TRUE(monitor->startNotifier());
  EXPECT_EQ(posts, 0);  // on the main queue, after the call
  testsupport::runUntilIdle();
  EXPECT_EQ(posts, 1);
  monitor->setStatusForTesting(reach::ReachableViaWiFi);
  EXPECT_EQ(posts, 1);
  monitor->setStatusForTesting(reach::NotReachable);
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(monitor->currentReachabilityStatus(), reach::NotReachable);
  monitor->stopNotifier();
  monitor->setStatusForTesting(reach::ReachableViaWWAN);
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(monitor->isLocalWiFi());
  EXPECT_TRUE(reach::Reachability::reachabilityForLocalWiFi()->isLocalWiFi());
  ns::NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
