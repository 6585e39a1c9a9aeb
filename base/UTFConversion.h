// UTF-8 decoding and UTF-16 encoding. Invalid input is never an error: it decodes as
// invalid code points, which the converter replaces by U+FFFD. Reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/StringPiece.h"

namespace base {

// Decodes the code point that starts at *index and leaves *index on its last byte. Returns
// true when the value is a valid code point (below U+D800, or U+E000 to U+10FFFF). An
// invalid sequence (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a sequence cut short) ends at the last byte that could still have begun a valid
// one, so that decoding goes on at the next byte; the first byte is always consumed.
bool ReadUtf8CodePoint(const char* text, size_t length, size_t* index, uint32_t* codePoint);

// Appends one unit below U+10000, otherwise a surrogate pair; returns the units written.
size_t AppendUtf16CodePoint(uint32_t codePoint, std::u16string* out);

// UTF-8 to UTF-16, each invalid sequence becoming U+FFFD.
std::u16string Utf8ToUtf16(StringPiece utf8);

}  // namespace base
