/*
 * Walks the UTF-8 text once and counts letters per script, then hands the winning script to ICU as
 * a language of unknown name and turns that language's orientation into a number. An ICU failure
 * along the way ends in 0.
 */
#include "app/base/TextDirection.h"

#include <unicode/uloc.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

int TextDirectionOfString(std::string_view text) {
  struct Count {
    UScriptCode script;
    int letters;
  };
  std::vector<Count> counts;  // in order of first appearance
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT moves i past ill-formed bytes and gives a negative value, so broken text is skipped
    // and the loop still ends.
    if (c < 0) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN) {
      continue;
    }
    bool found = false;
    for (Count& count : counts) {
      if (count.script == script) {
        ++count.letters;
        found = true;
        break;
      }
    }
    if (!found) counts.push_back({script, 1});
  }
  if (counts.empty()) return 0;
  const Count* best = &counts[0];
  for (const Count& count : counts) {
    // The strict comparison keeps the earlier script on a tie: two Latin letters followed by two
    // Arabic ones give Latin, so 1.
    if (count.letters > best->letters) best = &count;
  }

  // For Arabic this is "und_Arab"; the likely subtags fill in the language "ar", whose
  // right-to-left layout becomes 2.
  const std::string undetermined = std::string("und_") + uscript_getShortName(best->script);
  char language[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(undetermined.c_str(), language, sizeof language, &status);
  if (U_FAILURE(status)) return 0;
  status = U_ZERO_ERROR;
  const ULayoutType layout = uloc_getCharacterOrientation(language, &status);
  if (U_FAILURE(status)) return 0;
  switch (layout) {
    case ULOC_LAYOUT_LTR:
      return 1;
    case ULOC_LAYOUT_RTL:
      return 2;
    case ULOC_LAYOUT_TTB:
      return 3;
    case ULOC_LAYOUT_BTT:
      return 4;
    default:
      return 0;
  }
}

// Null is tested first because building a string_view from a null pointer is undefined.
bool IsRightToLeftText(const char* utf8) { return utf8 && TextDirectionOfString(utf8) == 2; }
