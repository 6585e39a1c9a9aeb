#include "app/base/NameTransliteration.h"

#include <atomic>

#include "mapview/LabelText.h"

namespace {

std::atomic<TransliterationSettingReader> g_reader{nullptr};

}  // namespace

void SetTransliterationSettingReader(TransliterationSettingReader reader) {
  g_reader.store(reader, std::memory_order_release);
}

std::string TransliterateName(std::string_view name) {
  const TransliterationSettingReader reader = g_reader.load(std::memory_order_acquire);
  switch (reader ? reader() : 0) {
    case 1:
      return TransliterateToLatin(name);
    case 2:
      return TransliterateLatinToCyrillic(name);
    default:
      return std::string(name);
  }
}
