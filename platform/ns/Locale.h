// The device's locale settings: the current locale's identifier and the user's
// preferred languages, as the phone would report them. The launcher's --locale sets
// them; without it they come from the POSIX environment (LC_ALL, LC_MESSAGES, LANG and
// LANGUAGE). Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ns {

class Locale {
 public:
  // "de_DE", "en_GB", "pt_BR"; empty when the device has no locale ("C" or "POSIX").
  static std::string currentLocaleIdentifier();
  // Language identifiers in the user's order of preference ("de-DE", "en"); may be empty.
  static std::vector<std::string> preferredLanguages();

  // The device's settings; an empty optional goes back to the environment.
  static void setCurrentLocaleIdentifier(std::optional<std::string> identifier);
  static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

  // "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and "" -> "".
  static std::string identifierFromPosix(const std::string& posixName);
};

}  // namespace ns
