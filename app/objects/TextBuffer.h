// The growable UTF-8 buffers into which the place information texts are written, and the
// few edits on them that those texts share. Buffers are owned by the caller, hold no
// terminating NUL, and are appended to; clearing one sets its length to 0.
//
// Thread safety: pure functions on the caller's buffers; LocalizedUTF8 reads the string
// table, meant for the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <llvm/ADT/SmallString.h>

// Labels and values.
using TextBuffer = llvm::SmallString<128>;
// Lookup texts of the metadata strings.
using LookupTextBuffer = llvm::SmallString<64>;

// The localised text of a string-table key; nothing when the table has none.
std::optional<std::string> LocalizedUTF8(const std::string& key);
// Appends the localised text of the key; nothing when it has none.
void AppendLocalizedUTF8(TextBuffer& out, const std::string& key);

// The text's bytes, or "--" without a text.
TextBuffer StringOrDash(const std::optional<std::string>& text);

// Cuts the buffer at its first "\n"; unchanged without one.
void KeepFirstLine(llvm::SmallVectorImpl<char>& buffer);
// Removes everything up to and including the first "\n"; without one the buffer empties.
void RemoveFirstLine(llvm::SmallVectorImpl<char>& buffer);
// Removes leading blanks and newlines (tabs stay).
void TrimLeadingBlanks(llvm::SmallVectorImpl<char>& buffer);

inline void Append(llvm::SmallVectorImpl<char>& buffer, std::string_view text) {
  buffer.append(text.begin(), text.end());
}
inline std::string_view View(const llvm::SmallVectorImpl<char>& buffer) {
  return std::string_view(buffer.data(), buffer.size());
}
