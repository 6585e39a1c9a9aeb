/*
 * Implements lookups in the string table that keep a missing text apart from an empty one, and
 * in-place edits of the caller's buffers.
 */
#include "app/objects/TextBuffer.h"

#include <algorithm>

#include "app/base/Localization.h"

std::optional<std::string> LocalizedUTF8(const std::string& key) { return LocalizedStringOrNil(key); }

void AppendLocalizedUTF8(TextBuffer& out, const std::string& key) {
  if (const std::optional<std::string> text = LocalizedUTF8(key)) Append(out, *text);
}

TextBuffer StringOrDash(const std::optional<std::string>& text) {
  TextBuffer out;
  // Only a missing text becomes "--"; an empty one stays empty.
  Append(out, text ? std::string_view(*text) : std::string_view("--"));
  return out;
}

void KeepFirstLine(llvm::SmallVectorImpl<char>& buffer) {
  const auto newline = std::find(buffer.begin(), buffer.end(), '\n');
  if (newline != buffer.end()) buffer.truncate(static_cast<size_t>(newline - buffer.begin()));
}

void RemoveFirstLine(llvm::SmallVectorImpl<char>& buffer) {
  const auto newline = std::find(buffer.begin(), buffer.end(), '\n');
  if (newline == buffer.end()) {
    buffer.clear();
    return;
  }
  // The erased range ends one past the newline, so "a\nb" leaves "b".
  buffer.erase(buffer.begin(), newline + 1);
}

void TrimLeadingBlanks(llvm::SmallVectorImpl<char>& buffer) {
  const auto first = std::find_if(buffer.begin(), buffer.end(), [](char c) { return c != ' ' && c != '\n'; });
  // A buffer of only blanks and newlines is emptied, as the search then yields its end.
  buffer.erase(buffer.begin(), first);
}
