// Place and label names in the script the user asked for with the "Transliteration"
// setting: 1 any script to Latin, 2 Latin to Cyrillic, anything else as they are.
//
// Thread safety: TransliterateName runs on any thread (the map view's tile queue lays
// out labels with it); the setting it reads is an atomic copy in the settings model.
#pragma once

#include <string>
#include <string_view>

// The name transliterated by the setting, read afresh on every call.
std::string TransliterateName(std::string_view name);
