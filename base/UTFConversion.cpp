/*
 * Decodes UTF-8 one code point at a time and re-encodes it as UTF-16. Utf8ToUtf16 first scans for
 * a byte with the high bit set; text without one is widened byte by byte. Otherwise it loops over
 * ReadUtf8CodePoint and AppendUtf16CodePoint, which share no state beyond the index passed in.
 */
#include "base/UTFConversion.h"

namespace base {

namespace {

bool IsValidCodePoint(uint32_t c) { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

}  // namespace

bool ReadUtf8CodePoint(const char* text, size_t length, size_t* index, uint32_t* codePoint) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = *index;
  unsigned char lead = s[i];
  if (lead < 0x80) {
    *codePoint = lead;
    return true;
  }
  // The lead byte fixes the sequence length and the range of its second byte, which is
  // what rules out overlong forms, surrogates and values above U+10FFFF.
  size_t trail;
  unsigned char low = 0x80, high = 0xBF;
  uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *codePoint = 0xFFFD;
    return false;
  }
  for (size_t k = 0; k < trail; ++k) {
    // The bound is tested before the byte is read. On failure the index stays on the last accepted
    // byte, so the offending one is decoded afresh: E2 82 41 gives one U+FFFD, then "A".
    if (i + 1 >= length || s[i + 1] < low || s[i + 1] > high) {
      *index = i;
      *codePoint = 0xFFFD;
      return false;
    }
    ++i;
    value = (value << 6) | (s[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *index = i;
  *codePoint = value;
  return IsValidCodePoint(value);
}

size_t AppendUtf16CodePoint(uint32_t codePoint, std::u16string* out) {
  if (codePoint < 0x10000) {
    out->push_back(static_cast<char16_t>(codePoint));
    return 1;
  }
  // 0xD7C0 is 0xD800 less 0x10000 >> 10, which folds the surrogate offset into one addition:
  // U+1F600 gives 0x7D + 0xD7C0 = 0xD83D, then 0xDE00.
  out->push_back(static_cast<char16_t>((codePoint >> 10) + 0xD7C0));
  out->push_back(static_cast<char16_t>((codePoint & 0x3FF) | 0xDC00));
  return 2;
}

std::u16string Utf8ToUtf16(StringPiece utf8) {
  std::u16string out;
  const char* text = utf8.data();
  size_t length = utf8.length();
  size_t i = 0;
  while (i < length && !(static_cast<unsigned char>(text[i]) & 0x80)) ++i;
  if (i == length) {
    out.assign(text, text + length);
    return out;
  }
  // Only a guess from the first byte; the string still grows if it is too small.
  out.reserve(static_cast<unsigned char>(text[0]) & 0x80 ? length / 2 : length);
  for (i = 0; i < length; ++i) {
    uint32_t codePoint;
    if (!ReadUtf8CodePoint(text, length, &i, &codePoint)) codePoint = 0xFFFD;
    AppendUtf16CodePoint(codePoint, &out);
  }
  return out;
}

}  // namespace base
