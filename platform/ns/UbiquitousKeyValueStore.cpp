#include "platform/ns/UbiquitousKeyValueStore.h"

#include "platform/ns/NotificationCenter.h"

namespace ns {
namespace {

std::shared_ptr<UbiquitousKeyValueStore>& Default() {
  static std::shared_ptr<UbiquitousKeyValueStore> store;
  return store;
}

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
  if (!Default()) Default() = deviceWithBackingStore(std::make_shared<UbiquitousBackingStore>());
  return Default();
}

void UbiquitousKeyValueStore::setDefaultStoreForTesting(std::shared_ptr<UbiquitousKeyValueStore> store) {
  Default() = std::move(store);
}

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::deviceWithBackingStore(
    std::shared_ptr<UbiquitousBackingStore> backing) {
  if (!backing) backing = std::make_shared<UbiquitousBackingStore>();
  return std::shared_ptr<UbiquitousKeyValueStore>(new UbiquitousKeyValueStore(std::move(backing)));
}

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
}

int64_t UbiquitousKeyValueStore::longLongForKey(const std::string& key) const {
  auto found = local_.find(key);
  return found == local_.end() ? 0 : found->second.integerValue();
}

void UbiquitousKeyValueStore::setLongLongForKey(int64_t value, const std::string& key) {
  local_[key] = Value(value);
  unsent_.insert(key);
}

void UbiquitousKeyValueStore::removeObjectForKey(const std::string& key) {
  local_.erase(key);
  unsent_.insert(key);
}

bool UbiquitousKeyValueStore::synchronize() {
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
  if (!changed.empty()) postChange(UbiquitousKeyValueStoreServerChange, changed);
  return changed;
}

void UbiquitousKeyValueStore::switchAccount(std::shared_ptr<UbiquitousBackingStore> backing) {
  if (!backing) backing = std::make_shared<UbiquitousBackingStore>();
  std::set<std::string> changed = DifferingKeys(local_, backing->values);
  backing_ = std::move(backing);
  local_ = backing_->values;
  unsent_.clear();
  postChange(UbiquitousKeyValueStoreAccountChange, changed);
}

void UbiquitousKeyValueStore::postChange(int reason, const std::set<std::string>& keys) {
  Value::Array names(keys.begin(), keys.end());
  Value::Dictionary info{{UbiquitousKeyValueStoreChangeReasonKey, reason},
                         {UbiquitousKeyValueStoreChangedKeysKey, std::move(names)}};
  NotificationCenter::defaultCenter().post(UbiquitousKeyValueStoreDidChangeExternallyNotification, shared_from_this(),
                                           Value(std::move(info)));
}

}  // namespace ns
