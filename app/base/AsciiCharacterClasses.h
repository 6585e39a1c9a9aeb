// Character classes of the coordinate readers, which ignore the process's locale: a
// notation's letters and digits are ASCII whatever language the user types in, and
// <cctype>'s tests would follow the locale (and take no plain char).
#pragma once

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The blanks of the C locale's isspace: space, tab, newline, vertical tab, form feed and
// carriage return.
inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
