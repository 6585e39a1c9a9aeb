#include "app/base/NameTransliteration.h"

#include "app/shell/SettingsManager.h"
#include "mapview/LabelText.h"

std::string TransliterateName(std::string_view name) {
  switch (SettingsManager::sharedManager()->transliterate()) {
    case TransliterationLatin:
      return TransliterateToLatin(name);
    case TransliterationCyrillic:
      return TransliterateLatinToCyrillic(name);
    default:
      return std::string(name);
  }
}
