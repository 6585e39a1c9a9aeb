/*
 * Resolves resource files and localized texts against one resources folder. A path lookup tries
 * the plain folder first and then the .lproj folders, while a text lookup reads the strings tables
 * of the first preferred localization and of the development one. Both take their order from
 * preferredLocalizations, which matches the user's languages against the folder names. Folder
 * names and parsed tables are filled on first use and kept under the object's mutex, so later
 * changes on disk go unseen by that object.
 */
#include "platform/ns/Bundle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "platform/ns/FileManager.h"
#include "platform/ns/Locale.h"
#include "platform/ns/Log.h"
#include "platform/ns/MissingLocalization.h"
#include "platform/ns/Sandbox.h"

namespace ns {
namespace {

// The application's information values, kept here and nowhere else.
const Value& InfoDictionary() {
  static const Value info(Value::Dictionary{
      {"CFBundleIdentifier", "com.quenvale.orvanta"},
      {"CFBundleName", "Orvanta"},
      {"CFBundleDisplayName", "Orvanta"},
      {"CFBundleShortVersionString", "1.0"},
      {"CFBundleVersion", "1"},
      {"CFBundleDevelopmentRegion", "en"},
  });
  return info;
}

constexpr const char kLprojSuffix[] = ".lproj";
constexpr const char kDefaultTable[] = "Localizable";

// A relative resource path that stays inside the bundle.
bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  // Whole path parts are compared, so "a..b/c" passes, while "a/../b" is refused although it would
  // end up inside.
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

// "pt_BR" and "PT-br" compare equal.
std::string CanonicalLanguage(std::string id) {
  // std::tolower is undefined for negative values, which a plain char above 0x7F may have, hence
  // the cast.
  for (char& c : id) c = c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

std::string LanguagePart(const std::string& canonical) { return canonical.substr(0, canonical.find('-')); }

}  // namespace

// The folder is compared on each call. Callers still holding the previous bundle keep it alive,
// with its own folder and caches.
std::shared_ptr<Bundle> Bundle::mainBundle() {
  static std::mutex mutex;
  static std::shared_ptr<Bundle> bundle;
  std::string resources = Sandbox::resourcesDirectory();
  std::lock_guard lock(mutex);
  if (!bundle || bundle->resourcePath() != resources) bundle = std::make_shared<Bundle>(resources);
  return bundle;
}

Bundle::Bundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

std::optional<std::string> Bundle::findFile(const std::string& relative) const {
  // Without this check an empty folder would leave the relative path to be looked up in the
  // working directory.
  if (resourcePath_.empty()) return std::nullopt;
  std::string path = (std::filesystem::path(resourcePath_) / relative).string();
  if (FileManager::fileExistsAtPath(path)) return path;
  return std::nullopt;
}

std::optional<std::string> Bundle::pathForResourceOfType(const std::string& name, const std::string& extension) const {
  return pathForResourceOfTypeInDirectory(name, extension, "");
}

std::optional<std::string> Bundle::pathForResourceOfTypeInDirectory(const std::string& name,
                                                                    const std::string& extension,
                                                                    const std::string& subdirectory) const {
  std::string file = name;
  if (!extension.empty()) file += (extension.front() == '.' ? "" : ".") + extension;
  if (!IsSafeRelativePath(file) || (!subdirectory.empty() && !IsSafeRelativePath(subdirectory))) return std::nullopt;
  std::filesystem::path inner =
      subdirectory.empty() ? std::filesystem::path(file) : std::filesystem::path(subdirectory) / file;
  if (auto found = findFile(inner.string())) return found;
  std::vector<std::string> localizations = preferredLocalizations();
  // With "de" and "en" folders and a user who reads only German, the list is just "de"; adding
  // "en" lets a file shipped only there be found.
  if (std::find(localizations.begin(), localizations.end(), developmentLocalization()) == localizations.end())
    localizations.push_back(developmentLocalization());
  for (const std::string& localization : localizations)
    if (auto found = findFile((std::filesystem::path(localization + kLprojSuffix) / inner).string())) return found;
  return std::nullopt;
}

// The returned pointer outlives the lock because map nodes do not move on insertion and no entry
// is ever erased; it is good for as long as the bundle lives. A missing or unparsable table is
// stored as an empty optional, so it is neither tried nor logged again. The mutex is not
// recursive: nothing called from here may call localizations().
const StringsTable* Bundle::table(const std::string& localization, const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(localization, name);
  auto it = tables_.find(key);
  if (it == tables_.end()) {
    std::optional<StringsTable> loaded;
    std::string file = localization + kLprojSuffix + "/" + name + ".strings";
    if (IsSafeRelativePath(file)) {
      if (auto path = findFile(file)) {
        std::string error;
        loaded = readStringsTable(*path, &error);
        if (!loaded) Log::write("Bundle: ignoring the strings table " + error);
      }
    }
    it = tables_.emplace(std::move(key), std::move(loaded)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::optional<std::string> Bundle::localizedStringIfPresent(const std::string& key, const std::string& table) const {
  const std::string name = table.empty() ? kDefaultTable : table;
  // Only the first preference counts: with "fr", "de" and "en" all preferred and shipped, a key
  // missing in "fr" is looked up in "en", not "de". front() relies on the list never being empty.
  std::vector<std::string> order{preferredLocalizations().front()};
  if (order.front() != developmentLocalization()) order.push_back(developmentLocalization());
  for (const std::string& localization : order) {
    if (const StringsTable* strings = this->table(localization, name)) {
      auto it = strings->find(key);
      if (it != strings->end()) return it->second;
    }
  }
  return std::nullopt;
}

namespace {

struct MissingLocalizationReports {
  std::mutex mutex;
  testing::MissingLocalizationObserver observer;
};

// Never deleted, so a lookup made while static objects are destroyed still finds a live mutex.
MissingLocalizationReports& MissingReports() {
  // Made on first use: a test may install its observer during static initialisation.
  static MissingLocalizationReports* reports = new MissingLocalizationReports;
  return *reports;
}

}  // namespace

void testing::setMissingLocalizationObserver(MissingLocalizationObserver observer) {
  std::lock_guard lock(MissingReports().mutex);
  MissingReports().observer = std::move(observer);
}

std::string Bundle::localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                    const std::string& table) const {
  if (auto text = localizedStringIfPresent(key, table)) return *text;
  if (!value.empty()) return value;
  {
    // The observer runs with the lock held, so it must not install another observer or cause a
    // report itself: either would lock this mutex twice.
    std::lock_guard lock(MissingReports().mutex);
    if (MissingReports().observer) MissingReports().observer(key);
  }
  return key;
}

std::vector<std::string> Bundle::localizations() const {
  std::lock_guard lock(mutex_);
  if (!localizations_) {
    localizations_.emplace();
    if (!resourcePath_.empty()) {
      for (const std::string& entry :
           FileManager::contentsOfDirectoryAtPath(resourcePath_).value_or(std::vector<std::string>{})) {
        const size_t suffix = sizeof(kLprojSuffix) - 1;
        // The size must exceed the suffix, so a folder named just ".lproj" gives no empty name.
        // "de.lproj" has 8 characters, 6 of them suffix, which leaves "de".
        if (entry.size() > suffix && entry.compare(entry.size() - suffix, suffix, kLprojSuffix) == 0)
          localizations_->push_back(entry.substr(0, entry.size() - suffix));
      }
    }
  }
  return *localizations_;
}

std::vector<std::string> Bundle::preferredLocalizations() const {
  std::vector<std::string> available;
  for (const std::string& localization : localizations())
    if (localization != "Base") available.push_back(localization);

  auto exact = [&](const std::string& canonical) -> const std::string* {
    for (const std::string& localization : available)
      if (CanonicalLanguage(localization) == canonical) return &localization;
    return nullptr;
  };
  std::vector<std::string> result;
  auto add = [&](const std::string& localization) {
    // "de-AT" and "de-DE" may both match the folder "de", which is then listed once, at its
    // earlier place.
    if (std::find(result.begin(), result.end(), localization) == result.end()) result.push_back(localization);
  };
  for (const std::string& language : Locale::preferredLanguages()) {
    std::string wanted = CanonicalLanguage(language);
    const std::string* match = nullptr;
    // "zh-hans-cn", then "zh-hans", then "zh".
    for (std::string candidate = wanted; !match && !candidate.empty();) {
      match = exact(candidate);
      size_t dash = candidate.rfind('-');
      candidate = dash == std::string::npos ? std::string() : candidate.substr(0, dash);
    }
    // Last resort, any region of the same language: for "de-AT" with folders "de-CH" and "en",
    // neither "de-at" nor "de" is found above, and "de-CH" matches here on "de".
    if (!match) {
      for (const std::string& localization : available)
        if (LanguagePart(CanonicalLanguage(localization)) == LanguagePart(wanted)) {
          match = &localization;
          break;
        }
    }
    if (match) add(*match);
  }
  if (result.empty()) result.push_back(developmentLocalization());
  return result;
}

const Value& Bundle::infoDictionary() const { return InfoDictionary(); }

const Value& Bundle::objectForInfoDictionaryKey(const std::string& key) const { return InfoDictionary()[key]; }

// The dereference relies on this key holding a string in the dictionary above.
std::string Bundle::bundleIdentifier() const { return *InfoDictionary()["CFBundleIdentifier"].asString(); }

}  // namespace ns
