/*
 * Converts text between UTF-8 and ICU's UTF-16 strings through the ns conversion functions.
 */
#include "app/base/String+ICU.h"

#include <algorithm>

#include "platform/ns/String.h"

std::string stringWithUCharString(const UChar* text) {
  if (!text) return "";
  return ns::toUTF8(std::u16string_view(text));
}

std::string stringWithUnicodeString(const icu::UnicodeString& text) {
  if (text.isBogus()) return "";
  return ns::toUTF8(std::u16string_view(text.getBuffer(), static_cast<size_t>(text.length())));
}

icu::UnicodeString UnicodeString(std::string_view text) {
  const auto length = static_cast<int32_t>(ns::utf16Length(text));
  icu::UnicodeString result;
  // getBuffer opens the string for direct writing until releaseBuffer sets its length. The copy
  // does not check the buffer's size, so the length counted above must match the units it writes.
  UChar* buffer = result.getBuffer(length);
  if (!buffer) return result;
  CopyNSStringToUChars(buffer, text);
  result.releaseBuffer(length);
  return result;
}

void CopyNSStringToUChars(UChar* buffer, std::string_view text) {
  const std::u16string units = ns::toUTF16(text);
  std::copy(units.begin(), units.end(), buffer);
}
