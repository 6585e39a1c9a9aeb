// Emoji in a text, by ICU's emoji properties and grapheme clusters: one emoji is one
// user-perceived character whose first code point is an emoji presentation character, or
// an emoji followed by the emoji variation selector, a keycap, a flag (a pair of regional
// indicators) or a tag sequence; joined sequences (family, profession) count once.
// Digits, "#" and "*" alone are no emoji though they carry the property.
//
// Thread safety: safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace ns {

// UTF-8 text.
bool containsEmoji(std::string_view text);
// True for a non-empty text made of emoji only.
bool consistsOfEmojiOnly(std::string_view text);
size_t emojiCount(std::string_view text);

}  // namespace ns
