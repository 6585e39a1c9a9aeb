// Small helpers shared by datasets and packages: the option dictionaries they keep in the
// non-syncing settings, and the check that a name taken from a manifest is safe to use as
// one component of a path in the data folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Value.h"

namespace datasets {

// The value under `key` in the dictionary stored under `storeKey` ("Dataset.x",
// "DataPackage.x"). A dictionary found only in the standard user defaults (where older
// versions kept it) is copied into the non-syncing settings on the way; the user-defaults
// entry stays.
std::optional<ns::Value> OptionForKey(const std::string& storeKey, const std::string& key);

// Sets (or, with no value, removes) one option and stores the whole dictionary again.
// Removing from a dictionary that exists nowhere writes nothing.
void SetOptionForKey(const std::string& storeKey, std::optional<ns::Value> value, const std::string& key);

// A name from a manifest that becomes a folder or file name: not empty, not "." or "..",
// no "/" or "\", no NUL and no other control character.
bool IsSafePathComponent(std::string_view name);

// Where a manifest names something unusable: one line in the platform log.
void Warn(std::string_view text);

}  // namespace datasets
