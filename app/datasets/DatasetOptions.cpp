#include "app/datasets/DatasetOptions.h"

#include "app/datasets/DataManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"

namespace datasets {

namespace {

// The stored dictionary, taking over one that only the user defaults hold.
std::optional<ns::Value::Dictionary> StoredDictionary(const std::string& storeKey, bool takeOver) {
  if (std::optional<ns::Value> stored = DataManager::nonSyncingSettingForKey(storeKey)) {
    if (const ns::Value::Dictionary* dictionary = stored->asDictionary()) return *dictionary;
  }
  std::optional<ns::Value::Dictionary> old = ns::UserDefaults::standardUserDefaults()->dictionaryForKey(storeKey);
  if (old && takeOver) DataManager::setObjectForNonSyncingSettingKey(ns::Value(*old), storeKey);
  return old;
}

}  // namespace

std::optional<ns::Value> OptionForKey(const std::string& storeKey, const std::string& key) {
  std::optional<ns::Value::Dictionary> options = StoredDictionary(storeKey, true);
  if (!options) return std::nullopt;
  auto found = options->find(key);
  if (found == options->end()) return std::nullopt;
  return found->second;
}

void SetOptionForKey(const std::string& storeKey, std::optional<ns::Value> value, const std::string& key) {
  std::optional<ns::Value::Dictionary> options = StoredDictionary(storeKey, false);
  if (!value) {
    if (!options) return;
    options->erase(key);
  } else {
    if (!options) options.emplace();
    (*options)[key] = std::move(*value);
  }
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(std::move(*options)), storeKey);
}

bool IsSafePathComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

void Warn(std::string_view text) { ns::Log::write(text); }

}  // namespace datasets
