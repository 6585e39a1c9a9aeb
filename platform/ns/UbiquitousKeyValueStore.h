// The cloud key-value store: a small dictionary of strings and 64-bit integers that the
// platform keeps in step across the devices of one cloud account.
//
// Here a device's store is a local copy over a backing store (one per cloud account).
// Writes change the local copy; synchronize() sends the local changes to the backing
// store. A device learns of other devices' changes when propagate() brings the backing
// store's values in (the real platform does this whenever it likes); each changed key
// then reaches observers of "NSUbiquitousKeyValueStoreDidChangeExternallyNotification"
// (object: the device's store) with the reason and the changed keys in userInfo.
// switchAccount() moves the device to another account's backing store and posts the
// account-change reason. Tests make several devices over one backing store.
//
// The default store has a backing store of its own (no account shared with anything),
// and what it holds lasts across starts: it is kept in the sandbox's home, in
// Library/Preferences/CloudKeyValueStore.plist (a binary property list, mode 0600),
// written through on every change. A sync identity and a sync revision kept there are
// therefore the ones the last start reached. Only a missing file starts the store empty as
// on a device new to the account. A file that cannot be used (damaged, no regular file,
// larger than kMaximumFileLength, another user's) is moved aside to "<name>.corrupt" (or
// "<name>.corrupt-N", N one above the newest copy's), said in the log, and the store
// starts empty; the newest kKeptDamagedCopies copies are kept, older ones removed. The file is kept its user's alone (0600), also when it was found readable
// by others. The default store follows the home: after the home changed, the next
// defaultStore() is the new home's. Without a home it is kept in memory only.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/ns/Value.h"

namespace ns {

inline constexpr char UbiquitousKeyValueStoreDidChangeExternallyNotification[] =
    "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
inline constexpr char UbiquitousKeyValueStoreChangeReasonKey[] = "NSUbiquitousKeyValueStoreChangeReasonKey";
inline constexpr char UbiquitousKeyValueStoreChangedKeysKey[] = "NSUbiquitousKeyValueStoreChangedKeysKey";

enum UbiquitousKeyValueStoreChangeReason : int {
  UbiquitousKeyValueStoreServerChange = 0,
  UbiquitousKeyValueStoreInitialSyncChange = 1,
  UbiquitousKeyValueStoreQuotaViolationChange = 2,
  UbiquitousKeyValueStoreAccountChange = 3,
};

// The values one cloud account holds.
struct UbiquitousBackingStore {
  std::map<std::string, Value> values;
};

class UbiquitousKeyValueStore : public std::enable_shared_from_this<UbiquitousKeyValueStore> {
 public:
  // The platform holds an application's cloud store to 1 MB; a longer file is no store.
  static constexpr uint64_t kMaximumFileLength = 1 << 20;
  // Damaged files kept aside: enough to tell what happened, not one more a launch.
  static constexpr size_t kKeptDamagedCopies = 3;

  static std::shared_ptr<UbiquitousKeyValueStore> defaultStore();
  // Test hook: installs the store defaultStore() answers (null: made anew on next use).
  static void setDefaultStoreForTesting(std::shared_ptr<UbiquitousKeyValueStore> store);

  // A device over the account's backing store, holding its values at once.
  static std::shared_ptr<UbiquitousKeyValueStore> deviceWithBackingStore(
      std::shared_ptr<UbiquitousBackingStore> backing);
  // A device over a backing store of its own kept in the file at path: the file's values
  // at once, every change written through.
  static std::shared_ptr<UbiquitousKeyValueStore> deviceKeptInFile(const std::string& path);
  // The file the default store of the sandbox's current home is kept in.
  static std::string defaultStorePath();
  // Where this store is kept; empty in memory only.
  const std::string& path() const { return path_; }

  // Empty optional when absent or not a string.
  std::optional<std::string> stringForKey(const std::string& key) const;
  void setStringForKey(const std::string& value, const std::string& key);
  // 0 when absent.
  int64_t longLongForKey(const std::string& key) const;
  void setLongLongForKey(int64_t value, const std::string& key);
  void removeObjectForKey(const std::string& key);

  // Sends the local changes to the backing store. True.
  bool synchronize();

  // Takes the backing store's values in; posts one change notification (server change)
  // for the keys whose value differs, when any. Returns the changed keys.
  std::set<std::string> propagate();
  // Another account: the local copy becomes that account's values, unsent changes are
  // lost, and one notification with the account-change reason names every key that
  // differs.
  void switchAccount(std::shared_ptr<UbiquitousBackingStore> backing);

 private:
  explicit UbiquitousKeyValueStore(std::shared_ptr<UbiquitousBackingStore> backing);
  void postChange(int reason, const std::set<std::string>& keys);
  // Writes the local copy to the file, when the store is kept in one.
  void persist();

  std::shared_ptr<UbiquitousBackingStore> backing_;
  std::map<std::string, Value> local_;
  std::set<std::string> unsent_;
  std::string path_;
  bool saidWriteFailed_ = false;
};

}  // namespace ns
