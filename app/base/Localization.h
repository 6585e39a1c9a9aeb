// The texts of the user interface: the main bundle's default strings table
// ("Localizable.strings") of the user's preferred localization, then of English.
//
// Thread safety: meant for the main thread, like the screens that call it; the bundle
// underneath may be asked from any thread.
#pragma once

#include <optional>
#include <string>

// The text of key; the key itself when no table has an entry for it.
std::string LocalizedString(const std::string& key);

// The text of key, or fallback when no table has an entry for it (an entry whose text
// equals its key still counts as an entry).
std::string LocalizedStringWithFallback(const std::string& key, const std::string& fallback);

// The text of key, or nothing when no table has an entry for it.
std::optional<std::string> LocalizedStringOrNil(const std::string& key);
