// Place and label names in the script the user asked for with the "Transliteration"
// setting: 1 any script to Latin, 2 Latin to Cyrillic, anything else as they are.
//
// Thread safety: TransliterateName runs on any thread (the map view's tile queue lays
// out labels with it); the setting is read through the installed reader, which the
// application shell points at an atomic copy in its settings model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The name transliterated by the setting, read afresh on every call.
std::string TransliterateName(std::string_view name);

// What answers the reads of the setting (Transliteration): the application shell
// installs a reader of its settings model at launch. Without one names stay as they
// are. Null removes the reader.
using TransliterationSettingReader = int32_t (*)();
void SetTransliterationSettingReader(TransliterationSettingReader reader);
