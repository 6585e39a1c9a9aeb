// What the import screens show of a file: its extension, and its size with the display
// name of its kind.
#pragma once

#include <string>

// The extension without its dot; empty without one.
std::string ImportFileExtension(const std::string& path);
// The file's size, then " - " and the display name of its kind ("2 KB - GPX").
std::string ImportFileDetail(const std::string& path);
