// The application bundle: its resources folder (the launcher's --resources, which
// ns::Sandbox holds), resource paths, the localized strings tables
// "<language>.lproj/<Table>.strings", the localizations it ships and its information
// values (identifier, versions, names).
//
// Localized lookup takes the table of the first preferred localization, then that of the
// development localization "en"; a key found in neither gives the default value, or
// the key itself when the default is empty. Tables are read once and kept; a table that
// cannot be parsed counts as missing and is reported once to the platform log. The list
// of localizations is read once per bundle object.
//
// Thread safety: every operation may run on any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/StringsTable.h"
#include "platform/ns/Value.h"

namespace ns {

class Bundle {
 public:
  // The bundle on the current resources folder; a new object once that folder changes.
  static std::shared_ptr<Bundle> mainBundle();

  explicit Bundle(std::string resourcePath);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  const std::string& resourcePath() const { return resourcePath_; }

  // The path of an existing file or folder "<name>.<extension>" (just name when the
  // extension is empty), looked for at the top of the resources (or in subdirectory),
  // then in the preferred localizations' .lproj folders. Names that would leave the
  // bundle (absolute, or with a ".." part) find nothing.
  std::optional<std::string> pathForResourceOfType(const std::string& name, const std::string& extension) const;
  std::optional<std::string> pathForResourceOfTypeInDirectory(const std::string& name, const std::string& extension,
                                                              const std::string& subdirectory) const;

  // The text of key in table ("Localizable" when empty), with the fallbacks above.
  std::string localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                              const std::string& table = "") const;
  // The text of key, or an empty optional when neither table has an entry.
  std::optional<std::string> localizedStringIfPresent(const std::string& key, const std::string& table = "") const;

  // The names of the .lproj folders ("de", "en", "pt-BR"), sorted.
  std::vector<std::string> localizations() const;
  // The localizations that match the user's preferred languages (ns::Locale), in the
  // user's order: "de-AT" matches "de-AT", then "de", then any "de-..." folder. Never
  // empty: without a match it is the development localization.
  std::vector<std::string> preferredLocalizations() const;
  std::string developmentLocalization() const { return "en"; }

  // CFBundleIdentifier, CFBundleName, CFBundleDisplayName, CFBundleShortVersionString,
  // CFBundleVersion and CFBundleDevelopmentRegion.
  const Value& infoDictionary() const;
  // The value under key, or null.
  const Value& objectForInfoDictionaryKey(const std::string& key) const;
  std::string bundleIdentifier() const;

 private:
  const StringsTable* table(const std::string& localization, const std::string& name) const;
  std::optional<std::string> findFile(const std::string& relative) const;

  std::string resourcePath_;
  mutable std::mutex mutex_;
  mutable std::optional<std::vector<std::string>> localizations_;
  mutable std::map<std::pair<std::string, std::string>, std::optional<StringsTable>> tables_;
};

}  // namespace ns
