// The keychain: small secrets kept per service, readable only by this user. Each
// service is one property-list file "<service>.keychain" in the sandbox's
// Library/Keychains/ folder, created with mode 0600 (the folder 0700) and replaced
// atomically on every write. The access group names who may share the item on the phone;
// here it is kept for the caller's sake and has no effect.
//
// Errors are reported by the results (empty optional, false); nothing is logged, so no
// secret reaches a log. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace keychain {

class Store {
 public:
  Store(std::string service, std::string accessGroup);
  // A store whose file lives in the folder instead (tests, two devices in one process).
  Store(std::string service, std::string accessGroup, std::string folder);

  const std::string& service() const { return service_; }
  const std::string& accessGroup() const { return accessGroup_; }
  std::string path() const;

  // Empty optional when absent or unreadable.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // False when the file could not be written.
  bool setStringForKey(const std::string& value, const std::string& key);

 private:
  std::string service_;
  std::string accessGroup_;
  std::string folder_;
};

}  // namespace keychain
