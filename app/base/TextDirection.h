// The writing direction of a text, for placing labels of right-to-left scripts.
//
// The platform answers from the language its tokenizer finds most likely for the text.
// Here the most likely language is that of the script with the most letters in the text
// (ICU's script of each code point; common and inherited characters such as digits,
// punctuation and combining marks do not count; ties go to the script met first), taken
// as ICU's likely language for that script ("und-Arab" gives Arabic), and the direction
// is ICU's character orientation of that language.
//
// Thread safety: pure functions.
#pragma once

#include <string_view>

// 0 unknown (no letters), 1 left to right, 2 right to left, 3 top to bottom,
// 4 bottom to top.
int TextDirectionOfString(std::string_view text);
// False for null; otherwise whether TextDirectionOfString of the UTF-8 text is 2.
bool IsRightToLeftText(const char* utf8);
