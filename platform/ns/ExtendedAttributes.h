// Extended attributes of files and folders, named as the phone platform names them
// ("com.apple.MobileBackup"). Linux keeps attributes of unprivileged programs in the
// "user." namespace, so a name without a namespace of its own goes there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ns {

// Sets the attribute; false when the file system refuses (or has no extended
// attributes), with the reason in *error when asked.
bool setExtendedAttribute(const std::string& path, const std::string& name, std::string_view value,
                          std::string* error = nullptr);
// The attribute's value; empty optional when it is not set or cannot be read.
std::optional<std::string> extendedAttribute(const std::string& path, const std::string& name);

}  // namespace ns
