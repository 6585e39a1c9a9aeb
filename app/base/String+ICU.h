// Bridging between the platform's strings (UTF-8 std::string here) and ICU's UTF-16
// strings. Invalid UTF-8 becomes U+FFFD per bad sequence, as ns/String.h reads it.
//
// Thread safety: pure functions.
#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

// The text of a NUL-terminated UTF-16 buffer; empty for null.
std::string stringWithUCharString(const UChar* text);
// The text of an ICU string; empty for a bogus one.
std::string stringWithUnicodeString(const icu::UnicodeString& text);
// An ICU string with the text's UTF-16 units.
icu::UnicodeString UnicodeString(std::string_view text);

// Copies every UTF-16 unit of the text (ns::utf16Length(text) of them) into the buffer,
// without a terminator.
void CopyNSStringToUChars(UChar* buffer, std::string_view text);
