// Place and label names in the script the user asked for with the "Transliteration"
// setting: 1 any script to Latin, 2 Latin to Cyrillic, anything else as they are.
//
// The setting is kept by the settings model of the application shell, which sits above
// this library; the model installs the reader of its cached copy here when it comes
// into being. Until a reader is installed names stay as they are.
//
// Thread safety: TransliterateName runs on any thread (the map view's tile queue lays
// out labels with it) and reads nothing but the setting; the reader must be callable
// from any thread as well.
#pragma once

#include <string>
#include <string_view>

using TransliterationSettingReader = int (*)();

// Installs the reader of the setting; null uninstalls it.
void SetTransliterationSettingReader(TransliterationSettingReader reader);

// The name transliterated by the setting, read afresh on every call.
std::string TransliterateName(std::string_view name);
