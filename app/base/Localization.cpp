/*
 * Asks the main bundle on each call and keeps no texts.
 */
#include "app/base/Localization.h"

#include "platform/ns/Bundle.h"

std::string LocalizedString(const std::string& key) {
  return ns::Bundle::mainBundle()->localizedStringForKeyValueTable(key, "");
}

// LocalizedString would return the key for a missing entry, hiding when fallback is due.
std::string LocalizedStringWithFallback(const std::string& key, const std::string& fallback) {
  return LocalizedStringOrNil(key).value_or(fallback);
}

std::optional<std::string> LocalizedStringOrNil(const std::string& key) {
  return ns::Bundle::mainBundle()->localizedStringIfPresent(key);
}
