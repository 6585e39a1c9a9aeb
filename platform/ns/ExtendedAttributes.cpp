/*
 * Sets and reads extended attributes through the Linux calls, which follow a symbolic link to its
 * target, after giving each name a namespace.
 */
#include "platform/ns/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace ns {

namespace {

// "com.apple.MobileBackup" becomes "user.com.apple.MobileBackup"; "trusted.x" stays as it is.
std::string SystemName(const std::string& name) {
  for (const char* prefix : {"user.", "trusted.", "security.", "system."}) {
    if (name.rfind(prefix, 0) == 0) return name;
  }
  return "user." + name;
}

}  // namespace

bool setExtendedAttribute(const std::string& path, const std::string& name, std::string_view value,
                          std::string* error) {
  if (::setxattr(path.c_str(), SystemName(name).c_str(), value.data(), value.size(), 0) == 0) return true;
  if (error) *error = path + ": " + std::strerror(errno);
  return false;
}

std::optional<std::string> extendedAttribute(const std::string& path, const std::string& name) {
  std::string system = SystemName(name);
  // A zero size asks for the value's length alone.
  ssize_t size = ::getxattr(path.c_str(), system.c_str(), nullptr, 0);
  if (size < 0) return std::nullopt;
  std::string value(size_t(size), '\0');
  // The value may change between the calls: a shorter one is trimmed below.
  size = ::getxattr(path.c_str(), system.c_str(), value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(size_t(size));
  return value;
}

}  // namespace ns
