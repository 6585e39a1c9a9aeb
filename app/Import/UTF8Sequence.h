// How many bytes a well-formed UTF-8 character of two to four bytes takes: the readers of
// imported text replace what is not one and must not split one across the pieces they read.
#pragma once

namespace importtext {

// The length of the character whose lead byte (0x80 or above) is at p, within [p, end): 0
// when the bytes are no such character (overlong forms and surrogates included), -1 when
// they may be the start of one that goes on past end.
inline int MultibyteLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  int length;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (p + i >= end) return -1;
    if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace importtext
