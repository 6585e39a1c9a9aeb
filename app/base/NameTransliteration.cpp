/*
 * Passes a name through one of two script converters, or copies it unchanged, as a replaceable
 * callback answers.
 */
#include "app/base/NameTransliteration.h"

#include <atomic>

#include "app/base/DisplaySettings.h"
#include "mapview/LabelText.h"

namespace {

std::atomic<TransliterationSettingReader> settingReader{nullptr};

}  // namespace

void SetTransliterationSettingReader(TransliterationSettingReader reader) {
  settingReader.store(reader, std::memory_order_release);
}

std::string TransliterateName(std::string_view name) {
  // Loading the pointer once keeps the null test and the call on the same reader, even if another
  // thread replaces it between them.
  const TransliterationSettingReader reader = settingReader.load(std::memory_order_acquire);
  switch (reader ? reader() : TransliterationNone) {
    case TransliterationLatin:
      return TransliterateToLatin(name);
    case TransliterationCyrillic:
      return TransliterateLatinToCyrillic(name);
    default:
      return std::string(name);
  }
}
