/*
 * Turns the UTF-8 text into an ICU string, walks it one grapheme cluster at a time and hands a
 * callback the verdict on each cluster. The public functions share this walk and differ in what
 * their callback keeps and when it ends the walk by returning false. If ICU cannot make the break
 * iterator, no cluster is visited and the answers are false, false and 0.
 */
#include "platform/ns/EmojiDetector.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace ns {

namespace {

constexpr UChar32 kVariationSelector16 = 0xFE0F;
constexpr UChar32 kKeycap = 0x20E3;

// The first code point settles most clusters; the rest matter for text-style emoji alone. The
// digit "1" by itself fails, while "1" U+FE0F U+20E3 passes at U+FE0F.
bool IsEmojiCluster(const icu::UnicodeString& cluster) {
  if (cluster.isEmpty()) return false;
  const UChar32 first = cluster.char32At(0);
  if (u_hasBinaryProperty(first, UCHAR_REGIONAL_INDICATOR)) return true;
  if (!u_hasBinaryProperty(first, UCHAR_EMOJI)) return false;
  if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION)) return true;
  // A text-style emoji (a heart, a digit) is one only when asked for as emoji.
  for (int32_t i = cluster.moveIndex32(0, 1); i < cluster.length(); i = cluster.moveIndex32(i, 1)) {
    const UChar32 c = cluster.char32At(i);
    if (c == kVariationSelector16 || c == kKeycap || u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) return true;
  }
  return false;
}

// Calls visit for each grapheme cluster with whether it is an emoji.
template <typename Visit>
void ForEachCluster(std::string_view text, Visit visit) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) return;
  breaks->setText(unicode);
  int32_t start = breaks->first();
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
    // The offsets count UTF-16 units, and the constructor's third argument is a length, not an
    // end.
    if (!visit(IsEmojiCluster(icu::UnicodeString(unicode, start, end - start)))) return;
  }
}

}  // namespace

bool containsEmoji(std::string_view text) {
  bool found = false;
  ForEachCluster(text, [&](bool emoji) {
    found = found || emoji;
    return !found;
  });
  return found;
}

bool consistsOfEmojiOnly(std::string_view text) {
  bool any = false, only = true;
  ForEachCluster(text, [&](bool emoji) {
    any = true;
    only = only && emoji;
    return only;
  });
  // Without any, an empty text would pass, as only starts out true.
  return any && only;
}

size_t emojiCount(std::string_view text) {
  size_t count = 0;
  ForEachCluster(text, [&](bool emoji) {
    count += emoji ? 1 : 0;
    return true;
  });
  return count;
}

}  // namespace ns
