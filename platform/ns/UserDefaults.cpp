/*
 * Serves preferences from two layers: values that were set, mirrored to a property list file, and
 * registered defaults, held only in memory. Reads look in the first layer, then the second, and
 * the typed getters convert what they find. Setting and removing go through update(), which
 * changes the map under one mutex and writes the file under another, so readers do not wait for
 * the disk. A failed write leaves the store dirty, and the next update or synchronize() tries
 * again.
 */
#include "platform/ns/UserDefaults.h"

#include <filesystem>

#include "platform/ns/Bundle.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/Sandbox.h"

namespace ns {
namespace {

// Guards only the shared pointer below; each store has mutexes of its own for its contents.
std::mutex g_standardMutex;
std::shared_ptr<UserDefaults> g_standard;

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
  std::lock_guard lock(g_standardMutex);
  if (!g_standard) {
    std::string path;
    // Without a home there is nowhere to keep preferences: the store lives in memory.
    if (!Sandbox::home().empty())
      path = (std::filesystem::path(Sandbox::preferencesDirectory()) /
              (Bundle::mainBundle()->bundleIdentifier() + ".plist"))
                 .string();
    // The path is fixed here, so a later change of home has no effect until
    // resetStandardUserDefaults() is called and the store is made anew.
    g_standard = std::make_shared<UserDefaults>(path);
  }
  return g_standard;
}

void UserDefaults::resetStandardUserDefaults() {
  std::lock_guard lock(g_standardMutex);
  // Drops only this reference: callers that still hold the old store can go on using it.
  g_standard.reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

// Runs from the constructor, before another thread can have the object, and so takes no lock. A
// missing file is the ordinary first start and leaves the written values empty.
void UserDefaults::load() {
  if (path_.empty() || !FileManager::fileExistsAtPath(path_)) return;
  std::string reason;
  std::optional<Value> stored;
  if (auto bytes = FileManager::contentsOfPrivateFileAtPath(path_, kMaximumFileLength, &reason)) {
    stored = Value::fromPropertyList(*bytes, &reason);
    if (stored && !stored->isDictionary()) {
      stored.reset();
      reason = "the property list is not a dictionary";
    }
  }
  if (stored) {
    written_ = std::move(*stored->asDictionary());
    return;
  }
  // The next successful write replaces whatever lies at path_, so the unreadable file is moved
  // away first to preserve its contents.
  std::string moveError;
  if (std::optional<std::string> aside = FileManager::moveAsideAtPath(path_, ".corrupt", &moveError)) {
    Log::write("UserDefaults: " + path_ + " cannot be read (" + reason + "); moved it to " + *aside +
               " and started from the registered defaults");
  } else {
    Log::write("UserDefaults: " + path_ + " cannot be read (" + reason + ") nor moved aside (" + moveError +
               "); started from the registered defaults");
  }
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults)
    if (value.isPropertyList()) registered_[key] = value;
}

// Returns a copy, which stays valid once the lock is released. Removing a written value uncovers
// the registered one for the same key.
Value UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto it = written_.find(key); it != written_.end()) return it->second;
  if (auto it = registered_.find(key); it != registered_.end()) return it->second;
  return Value();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  Value value = objectForKey(key);
  if (const std::string* text = value.asString()) return *text;
  if (value.isNumber()) return value.description();
  return std::nullopt;
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
  Value value = objectForKey(key);
  // The value is this call's own copy, so moving the array out leaves the store untouched.
  if (Value::Array* array = value.asArray()) return std::move(*array);
  return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
  Value value = objectForKey(key);
  const Value::Array* array = value.asArray();
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const Value& element : *array) {
    // One element of another kind rejects the whole array: ["a", 1] gives nothing, not ["a"].
    if (!element.isString()) return std::nullopt;
    strings.push_back(*element.asString());
  }
  return strings;
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
  Value value = objectForKey(key);
  if (Value::Dictionary* dictionary = value.asDictionary()) return std::move(*dictionary);
  return std::nullopt;
}

std::optional<Value::Data> UserDefaults::dataForKey(const std::string& key) const {
  Value value = objectForKey(key);
  if (const Value::Data* data = value.asData()) return *data;
  return std::nullopt;
}

int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).integerValue(); }
float UserDefaults::floatForKey(const std::string& key) const {
  return static_cast<float>(objectForKey(key).doubleValue());
}
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }

// The change callback edits the written values and tells whether it altered them. writeMutex_ is
// taken before mutex_ and held through the file write, so snapshots reach the disk in the order
// they were made. The callback runs with both held and must not call back into the store.
template <class Change>
void UserDefaults::update(Change change) {
  std::lock_guard writeLock(writeMutex_);
  Value snapshot;
  {
    std::lock_guard lock(mutex_);
    // The change comes first in the condition so that it runs in every case. Without an alteration
    // the file is still written if an earlier write failed.
    if (!change(written_) && !dirty_) return;
    // A store in memory never becomes dirty, so synchronize() reports success for it.
    if (path_.empty()) return;
    dirty_ = true;
    // Copied so that mutex_ can be released before the slow file write.
    snapshot = Value(written_);
  }
  // Later changes wait on writeMutex_, so a successful write is the newest state.
  if (writeFile(snapshot)) {
    std::lock_guard lock(mutex_);
    dirty_ = false;
  }
}

bool UserDefaults::writeFile(const Value& snapshot) {
  std::string error;
  auto bytes = snapshot.toPropertyList(Value::PlistFormat::Binary, &error);
  std::string folder = std::filesystem::path(path_).parent_path().string();
  // A bare file name has no parent folder to create. The steps stop at the first failure, so the
  // logged error belongs to that step.
  if (bytes && (folder.empty() || FileManager::createDirectoryAtPath(folder, true, &error)) &&
      // Settings hold the sync user identifier and such: for the user's eyes only.
      FileManager::writeFileAtomically(path_, *bytes, &error, 0600))
    return true;
  Log::write("UserDefaults: cannot write " + path_ + ": " + error);
  return false;
}

// True means the value was accepted, not that it reached the disk; synchronize() tells that.
bool UserDefaults::setObjectForKey(const Value& value, const std::string& key) {
  if (value.isNull()) {
    removeObjectForKey(key);
    return true;
  }
  if (!value.isPropertyList()) return false;
  update([&](Value::Dictionary& written) {
    auto it = written.find(key);
    // An equal value causes no new write. Only written values are compared, so setting a value
    // equal to the registered default still stores it.
    if (it != written.end() && it->second == value) return false;
    written[key] = value;
    return true;
  });
  return true;
}

void UserDefaults::setIntegerForKey(int64_t value, const std::string& key) { setObjectForKey(Value(value), key); }
void UserDefaults::setFloatForKey(float value, const std::string& key) { setObjectForKey(Value(value), key); }
void UserDefaults::setDoubleForKey(double value, const std::string& key) { setObjectForKey(Value(value), key); }
void UserDefaults::setBoolForKey(bool value, const std::string& key) { setObjectForKey(Value(value), key); }

void UserDefaults::removeObjectForKey(const std::string& key) {
  update([&](Value::Dictionary& written) { return written.erase(key) > 0; });
}

bool UserDefaults::synchronize() {
  // A change that alters nothing makes update() write only when an earlier write is still owed.
  update([](Value::Dictionary&) { return false; });
  std::lock_guard lock(mutex_);
  return !dirty_;
}

}  // namespace ns
