// The disk space a folder tree takes.
//
// Thread safety: touches no shared state; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ns/URL.h"

// The sum of the allocated sizes of the regular files below the folder (links are not
// followed). True with `size` written; false with `error` (when given) written and `size`
// untouched when the tree cannot be read.
bool getAllocatedSizeOfDirectoryAtPath(uint64_t* size, const std::string& path, std::string* error = nullptr);
bool getAllocatedSizeOfDirectoryAtURL(uint64_t* size, const ns::URL& url, std::string* error = nullptr);
