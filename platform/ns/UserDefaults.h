// The user defaults: a persistent per-user key-value store of property-list values with
// a volatile layer of registered defaults beneath it. A key reads its written value,
// else its registered default, else nothing; a written value shadows the default until
// it is removed. Registered defaults live in memory only.
//
// Written values are kept as a binary property list, one dictionary, in
// Library/Preferences/<bundle identifier>.plist of the sandbox. Every change is written
// through before the setter returns, atomically (a reader of the file sees the old or
// the new dictionary); a failed write is logged and retried by the next change or by
// synchronize(). A preferences file that cannot be read is not fatal: the store starts
// from the registered defaults, the file is moved aside to "<name>.corrupt" (or
// "<name>.corrupt-2" and so on, earlier copies kept) and one line goes to the platform
// log. So is one that is no regular file, is larger than kMaximumFileLength or belongs
// to another user: it is not read. A file read is kept its user's alone.
//
// Typed getters convert as the platform does: numbers between each other (a bool reads
// as 0 or 1, any non-zero number reads as true), numeric strings to numbers
// ("12" reads as 12), numbers to their text for stringForKey.
//
// Thread safety: every operation may run on any thread; reads never see a half-made
// change and are not held up by the file writes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Value.h"

namespace ns {

class UserDefaults {
 public:
  // Far above what the settings hold, far below what would hurt the launch.
  static constexpr uint64_t kMaximumFileLength = 16 << 20;

  // The store of the current sandbox, made on first use.
  static std::shared_ptr<UserDefaults> standardUserDefaults();
  // Test hook: forgets the shared store, so the next standardUserDefaults() reads the
  // preferences of the sandbox's current home afresh (after ns::Sandbox::setHome).
  static void resetStandardUserDefaults();

  // A store kept in the file at path (created on the first write); an empty path keeps
  // the store in memory only.
  explicit UserDefaults(std::string path);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& path() const { return path_; }

  // Adds the dictionary's entries to the registered defaults, replacing earlier ones
  // with the same keys. Entries that are no property-list values are ignored.
  void registerDefaults(const Value::Dictionary& defaults);

  // The written value, else the registered default, else null.
  Value objectForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  std::optional<Value::Array> arrayForKey(const std::string& key) const;
  // Only when the array holds nothing but strings.
  std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
  std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
  std::optional<Value::Data> dataForKey(const std::string& key) const;
  // 0, 0.0 and false for a missing key or a value that is no number or numeric string.
  int64_t integerForKey(const std::string& key) const;
  float floatForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;

  // Writes value under key; a null value removes the key. A value that is not a
  // property list (a null inside a collection) is refused: false, nothing changes.
  bool setObjectForKey(const Value& value, const std::string& key);
  void setIntegerForKey(int64_t value, const std::string& key);
  void setFloatForKey(float value, const std::string& key);
  void setDoubleForKey(double value, const std::string& key);
  void setBoolForKey(bool value, const std::string& key);
  void removeObjectForKey(const std::string& key);

  // Makes sure every change is in the file; false when it cannot be written.
  bool synchronize();

 private:
  void load();
  // Applies change to the written values, then writes the file when they changed.
  template <class Change>
  void update(Change change);
  bool writeFile(const Value& snapshot);

  const std::string path_;
  mutable std::mutex mutex_;  // guards the two layers and dirty_
  std::mutex writeMutex_;     // orders the file writes; taken before mutex_
  Value::Dictionary registered_;
  Value::Dictionary written_;
  bool dirty_ = false;
};

}  // namespace ns
