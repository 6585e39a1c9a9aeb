/*
 * Keeps a device's copy of an account's key-value pairs and reconciles it with the account's
 * shared values. Setters change the copy, mark the key as unsent and rewrite the file;
 * synchronize() pushes the marked keys to the backing store, and propagate() pulls in the
 * differing keys that are not marked. Devices over one backing store share it by pointer, so a
 * change reaches another device only after the first synchronizes and the second propagates.
 * Notifications go out after the copy has changed and the file write has been tried.
 */
#include "platform/ns/UbiquitousKeyValueStore.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Sandbox.h"

namespace ns {
namespace {

struct DefaultStore {
  std::shared_ptr<UbiquitousKeyValueStore> store;
  std::string home;        // the home it was made for
  bool installed = false;  // by a test: kept whatever the home
};

DefaultStore& Default() {
  static DefaultStore state;
  return state;
}

// The second pass makes the result symmetric by adding the keys only b has. For a = {x:1, y:2} and
// b = {y:3, z:4} the result is x, y and z.
std::set<std::string> DifferingKeys(const std::map<std::string, Value>& a, const std::map<std::string, Value>& b) {
  std::set<std::string> keys;
  for (const auto& [key, value] : a) {
    auto other = b.find(key);
    if (other == b.end() || !(other->second == value)) keys.insert(key);
  }
  for (const auto& [key, value] : b)
    if (!a.count(key)) keys.insert(key);
  return keys;
}

}  // namespace

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::defaultStore() {
  DefaultStore& state = Default();
  const std::string home = Sandbox::home();
  // An installed store is answered under any home; a cached one only while the home is still the
  // one it was made for. Callers holding the earlier pointer keep using the earlier store.
  if (state.store && (state.installed || state.home == home)) return state.store;
  state.home = home;
  state.installed = false;
  state.store = home.empty() ? deviceWithBackingStore(std::make_shared<UbiquitousBackingStore>())
                             : deviceKeptInFile(defaultStorePath());
  return state.store;
}

void UbiquitousKeyValueStore::setDefaultStoreForTesting(std::shared_ptr<UbiquitousKeyValueStore> store) {
  DefaultStore& state = Default();
  // Null clears the mark as well, so the next defaultStore() call builds a store for the current
  // home.
  state.installed = store != nullptr;
  state.store = std::move(store);
}

std::string UbiquitousKeyValueStore::defaultStorePath() {
  return Sandbox::preferencesDirectory() + "/CloudKeyValueStore.plist";
}

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::deviceKeptInFile(const std::string& path) {
  auto backing = std::make_shared<UbiquitousBackingStore>();
  // lstat examines the path itself, not a link's target, so a dangling symbolic link does not
  // count as a missing file and goes through the reading branch below.
  struct stat st;
  // Only a file that is not there makes a device new to the account; anything else that
  // cannot be used is kept aside, and said.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    std::shared_ptr<UbiquitousKeyValueStore> store = deviceWithBackingStore(std::move(backing));
    // Recording the path writes nothing; the file first appears when a change calls persist().
    store->path_ = path;
    return store;
  }
  std::string error;
  std::optional<std::string> bytes = FileManager::contentsOfPrivateFileAtPath(path, kMaximumFileLength, &error);
  std::optional<Value> stored = bytes ? Value::fromPropertyList(*bytes, &error) : std::nullopt;
  if (stored && stored->asDictionary()) {
    // The loaded values go into the backing store, and the constructor copies them from there, so
    // the store starts with both sides equal and nothing unsent.
    backing->values = *stored->asDictionary();
  } else {
    if (stored) error = "the property list is not a dictionary";
    // Started empty: the identity comes back from the keychain and the registration, which
    // still agree, and the sync goes on from where it stood (see the account manager).
    std::string moveError;
    if (std::optional<std::string> aside =
            FileManager::moveAsideAtPath(path, ".corrupt", &moveError, kKeptDamagedCopies))
      log("Cloud store: %s cannot be read (%s); moved it to %s and started empty", path, error, *aside);
    else
      log("Cloud store: %s cannot be read (%s) nor moved aside (%s); started empty", path, error, moveError);
  }
  std::shared_ptr<UbiquitousKeyValueStore> store = deviceWithBackingStore(std::move(backing));
  store->path_ = path;
  return store;
}

// Writes the whole local copy, unsent changes included. The set of unsent keys is not saved, and
// need not be: deviceKeptInFile() loads the file into the backing store too, so after a restart
// those changes count as sent.
void UbiquitousKeyValueStore::persist() {
  if (path_.empty()) return;
  std::string error;
  std::optional<std::string> bytes = Value(local_).toPropertyList(Value::PlistFormat::Binary, &error);
  if (bytes && FileManager::writeFileAtomically(path_, *bytes, &error)) {
    saidWriteFailed_ = false;
    return;
  }
  // Once until a write succeeds again: every change retries.
  if (!saidWriteFailed_) log("Cloud store: cannot write %s (%s)", path_, error);
  saidWriteFailed_ = true;
}

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::deviceWithBackingStore(
    std::shared_ptr<UbiquitousBackingStore> backing) {
  if (!backing) backing = std::make_shared<UbiquitousBackingStore>();
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<UbiquitousKeyValueStore>(new UbiquitousKeyValueStore(std::move(backing)));
}

// local_ must read backing_, since the parameter has been moved from by then. This relies on
// backing_ being declared before local_ in the class.
UbiquitousKeyValueStore::UbiquitousKeyValueStore(std::shared_ptr<UbiquitousBackingStore> backing)
    : backing_(std::move(backing)), local_(backing_->values) {}

std::optional<std::string> UbiquitousKeyValueStore::stringForKey(const std::string& key) const {
  auto found = local_.find(key);
  if (found == local_.end() || !found->second.asString()) return std::nullopt;
  return *found->second.asString();
}

void UbiquitousKeyValueStore::setStringForKey(const std::string& value, const std::string& key) {
  local_[key] = Value(value);
  unsent_.insert(key);
  persist();
}

int64_t UbiquitousKeyValueStore::longLongForKey(const std::string& key) const {
  auto found = local_.find(key);
  return found == local_.end() ? 0 : found->second.integerValue();
}

void UbiquitousKeyValueStore::setLongLongForKey(int64_t value, const std::string& key) {
  local_[key] = Value(value);
  unsent_.insert(key);
  persist();
}

void UbiquitousKeyValueStore::removeObjectForKey(const std::string& key) {
  local_.erase(key);
  // Marked even when the local copy has no such key, because the backing store may still hold one.
  // synchronize() takes a marked key without a local value as a deletion.
  unsent_.insert(key);
  persist();
}

bool UbiquitousKeyValueStore::synchronize() {
  // Only marked keys are pushed, so other devices' values under other keys stay as they are. When
  // two devices change the same key, the last to synchronize wins.
  for (const std::string& key : unsent_) {
    auto found = local_.find(key);
    if (found == local_.end()) {
      backing_->values.erase(key);
    } else {
      backing_->values[key] = found->second;
    }
  }
  unsent_.clear();
  return true;
}

std::set<std::string> UbiquitousKeyValueStore::propagate() {
  std::set<std::string> changed;
  // The differing keys are a separate set, so local_ can be changed inside the loop. With local
  // {a:1, b:2}, b unsent, and backing {a:5, c:7}, a becomes 5, c is added, b stays, and a and c
  // are returned.
  for (const std::string& key : DifferingKeys(local_, backing_->values)) {
    if (unsent_.count(key)) continue;  // the local change is newer; it goes out at the next synchronize
    auto found = backing_->values.find(key);
    if (found == backing_->values.end()) {
      local_.erase(key);
    } else {
      local_[key] = found->second;
    }
    changed.insert(key);
  }
  if (!changed.empty()) {
    persist();
    postChange(UbiquitousKeyValueStoreServerChange, changed);
  }
  return changed;
}

void UbiquitousKeyValueStore::switchAccount(std::shared_ptr<UbiquitousBackingStore> backing) {
  if (!backing) backing = std::make_shared<UbiquitousBackingStore>();
  // Compared before local_ is replaced; afterwards the two sides would be equal and no key would
  // be named.
  std::set<std::string> changed = DifferingKeys(local_, backing->values);
  backing_ = std::move(backing);
  local_ = backing_->values;
  unsent_.clear();
  persist();
  // Posted even when no key differs, unlike in propagate(): the change of account is itself the
  // news.
  postChange(UbiquitousKeyValueStoreAccountChange, changed);
}

void UbiquitousKeyValueStore::postChange(int reason, const std::set<std::string>& keys) {
  Value::Array names(keys.begin(), keys.end());
  Value::Dictionary info{{UbiquitousKeyValueStoreChangeReasonKey, reason},
                         {UbiquitousKeyValueStoreChangedKeysKey, std::move(names)}};
  // shared_from_this() needs an owning shared_ptr, which deviceWithBackingStore() provides for
  // each store it makes.
  NotificationCenter::defaultCenter().post(UbiquitousKeyValueStoreDidChangeExternallyNotification, shared_from_this(),
                                           Value(std::move(info)));
}

}  // namespace ns
