/*
 * Keeps the saved areas as one settings dictionary and changes it by loading a copy, editing that
 * and writing the whole back. One lock is held across that sequence, so two changes made here
 * cannot overwrite each other. Readers treat stored data of an unexpected type as absent. Only
 * SetStatusForKey announces its change, after giving up the lock.
 */
#include "app/datasets/MapCache.h"

#include <mutex>
#include <optional>

#include "app/datasets/DataManager.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Value.h"

namespace mapcache {
namespace {

constexpr const char* kSettingKey = "MapCache";
constexpr const char* kRecordedKey = "MapCacheBundledAreasRecorded";

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Callers already hold Lock(); the mutex is not recursive, so taking it again here would deadlock.
// A missing setting or one of another type reads as empty, and the next change then replaces it.
ns::Value::Dictionary Load() {
  std::optional<ns::Value> value = DataManager::nonSyncingSettingForKey(kSettingKey);
  if (!value || !value->asDictionary()) return {};
  return *value->asDictionary();
}

}  // namespace

std::vector<std::string> Keys() {
  std::lock_guard<std::mutex> hold(Lock());
  std::vector<std::string> keys;
  for (const auto& [key, entry] : Load()) keys.push_back(key);
  return keys;
}

std::vector<std::string> OptionsForKey(const std::string& key) {
  std::lock_guard<std::mutex> hold(Lock());
  const ns::Value::Dictionary cache = Load();
  std::vector<std::string> options;
  auto found = cache.find(key);
  if (found == cache.end()) return options;
  if (const ns::Value::Array* names = found->second["options"].asArray()) {
    // Elements that are not strings are skipped, so a list of "a", 5, "b" gives "a" and "b".
    for (const ns::Value& name : *names)
      if (const std::string* text = name.asString()) options.push_back(*text);
  }
  return options;
}

int32_t StatusForKey(const std::string& key) {
  std::lock_guard<std::mutex> hold(Lock());
  const ns::Value::Dictionary cache = Load();
  auto found = cache.find(key);
  if (found == cache.end()) return kNone;
  const ns::Value& status = found->second["status"];
  if (!status.isNumber()) return kNone;
  const int64_t value = status.integerValue();
  // A stored 7 reads as 0, the same as an area without an entry.
  return value == kPending || value == kComplete ? static_cast<int32_t>(value) : kNone;
}

void SetStatusForKey(int32_t status, const std::string& key) {
  {
    std::lock_guard<std::mutex> hold(Lock());
    ns::Value::Dictionary cache = Load();
    if (status == kNone) {
      cache.erase(key);
    } else {
      // The index operator creates a missing entry, which is then made a dictionary; an existing
      // dictionary keeps its options and only its status changes.
      ns::Value& entry = cache[key];
      if (!entry.asDictionary()) entry = ns::Value(ns::Value::Dictionary{});
      (*entry.asDictionary())["status"] = ns::Value(status);
    }
    DataManager::setObjectForNonSyncingSettingKey(ns::Value(std::move(cache)), kSettingKey);
  }
  // Posted outside the locked scope so that an observer can call back into these functions without
  // deadlock.
  ns::NotificationCenter::defaultCenter().post(kMapCacheStatusChangedNotification, ns::NotificationObject(key));
}

namespace {

ns::Value Entry(const std::vector<std::string>& options, int32_t status) {
  ns::Value::Array names(options.begin(), options.end());
  return ns::Value(ns::Value::Dictionary{{"options", ns::Value(std::move(names))}, {"status", ns::Value(status)}});
}

}  // namespace

void SetOptionsForKey(const std::vector<std::string>& options, const std::string& key) {
  std::lock_guard<std::mutex> hold(Lock());
  ns::Value::Dictionary cache = Load();
  // Replaces the whole entry, so a complete area goes back to pending.
  cache[key] = Entry(options, kPending);
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(std::move(cache)), kSettingKey);
}

void AddInstalledAreas(const std::vector<std::pair<std::string, std::vector<std::string>>>& areas, int32_t status) {
  std::lock_guard<std::mutex> hold(Lock());
  ns::Value::Dictionary cache = Load();
  // Any status other than pending is stored as complete, kNone included.
  const int32_t stored = status == kPending ? kPending : kComplete;
  for (const auto& [key, options] : areas) cache.try_emplace(key, Entry(options, stored));
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(std::move(cache)), kSettingKey);
  // Noted after the areas: a run that ends between the two records them again, keeping
  // what is there.
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(true), kRecordedKey);
}

bool InstalledAreasRecorded() {
  std::optional<ns::Value> recorded = DataManager::nonSyncingSettingForKey(kRecordedKey);
  return recorded && recorded->boolValue();
}

}  // namespace mapcache
