// Reading a text file whose encoding is not known, the way the platform's strings do:
// the text comes back as UTF-8.
//
// Thread safety: pure functions, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ns {

// Detects the encoding and converts: a byte-order mark (UTF-8, UTF-16 or UTF-32, either
// order) decides first, then bytes that are valid UTF-8 are taken as such, then the
// statistical detector's guess. Nothing when the file cannot be read or no encoding
// converts it without error. *usedEncoding (when given) receives the encoding's name.
std::optional<std::string> stringWithContentsOfFileUsedEncoding(const std::string& path, std::string* usedEncoding);
// The same for bytes already in memory.
std::optional<std::string> stringWithBytesDetectingEncoding(std::string_view bytes, std::string* usedEncoding);

// Converts the file's bytes from the named encoding (an ICU converter name such as
// "windows-1252"); nothing when it cannot be read or a byte has no mapping.
std::optional<std::string> stringWithContentsOfFileEncoding(const std::string& path, const char* encoding);
std::optional<std::string> stringWithBytesEncoding(std::string_view bytes, const char* encoding);

}  // namespace ns
