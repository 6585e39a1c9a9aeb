/*
 * Creates a dataset from its manifest entry and keeps its language, switches and installed
 * versions in step with the stored options. Creation picks a kind, makes an empty object through a
 * registered factory or a built-in default, and then lets initWithInfo fill it; the path fragments
 * are set later, on registration. Installation asks for fragments, writes under the newest
 * version's path and reports back through the installed hooks, which record the version and move
 * the installed path to it. The factory table is shared by the whole process and guarded by a
 * lock.
 */
#include "app/datasets/Dataset.h"

#include <array>
#include <mutex>

#include "app/datasets/DataManager.h"
#include "app/datasets/DatasetOptions.h"
#include "app/datasets/MapDataset.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"

namespace {

// Sizes the table from the last enumerator, now 10 + 1 = 11 slots. A kind added after Info would
// index past the end unless this changes too.
constexpr size_t kClassCount = static_cast<size_t>(DatasetClass::Info) + 1;

struct Factories {
  std::mutex lock;
  std::array<Dataset::Factory, kClassCount> make;
};

// Built on first use, so a factory can be registered during static initialization of another
// source file.
Factories& TheFactories() {
  static Factories factories;
  return factories;
}

std::shared_ptr<Dataset> MakeDataset(DatasetClass datasetClass) {
  Factories& factories = TheFactories();
  {
    std::lock_guard<std::mutex> guard(factories.lock);
    // The factory runs with the lock held and the mutex is not recursive, so a factory must not
    // call setFactory or hasFactory.
    if (const Dataset::Factory& make = factories.make[static_cast<size_t>(datasetClass)]) return make();
  }
  if (datasetClass == DatasetClass::Map) return std::make_shared<MapDataset>();
  return std::make_shared<Dataset>(datasetClass);
}

std::string StringOf(const ns::Value* value) {
  const std::string* text = value ? value->asString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

void Dataset::setFactory(DatasetClass datasetClass, Factory factory) {
  Factories& factories = TheFactories();
  std::lock_guard<std::mutex> guard(factories.lock);
  // Replaces an earlier factory; an empty function brings back the built-in default for the kind.
  factories.make[static_cast<size_t>(datasetClass)] = std::move(factory);
}

bool Dataset::hasFactory(DatasetClass datasetClass) {
  Factories& factories = TheFactories();
  std::lock_guard<std::mutex> guard(factories.lock);
  return static_cast<bool>(factories.make[static_cast<size_t>(datasetClass)]);
}

std::optional<DatasetClass> Dataset::classForInfo(const ns::Value& info) {
  const std::string type = StringOf(info.find("type"));
  auto hasTag = [&](const char* tag) {
    if (const ns::Value::Array* tags = info["tags"].asArray()) {
      for (const ns::Value& each : *tags) {
        if (const std::string* text = each.asString(); text && *text == tag) return true;
      }
    }
    return false;
  };
  if (type == "pdb") return DatasetClass::Places;
  if (type == "gdb") return DatasetClass::Guides;
  if (type == "mbs") return DatasetClass::Style;
  if (type == "strings") return DatasetClass::Strings;
  if (type == "mcts") return DatasetClass::Map;
  if (type == "md") return DatasetClass::Metadata;
  // Tags are tested in the middle of the table, so order decides mixed entries: "pdb" tagged
  // "layers" is still Places, but "contour" tagged "layers" becomes Options and "info" tagged
  // "categories" becomes Categories.
  if (type == "options" || type == "layers" || hasTag("layers")) return DatasetClass::Options;
  if (type == "categories" || hasTag("categories")) return DatasetClass::Categories;
  if (type == "contour") return DatasetClass::Contour;
  if (type == "cds") return DatasetClass::Contents;
  if (type == "info") return DatasetClass::Info;
  return std::nullopt;
}

std::shared_ptr<Dataset> Dataset::datasetWithInfo(const ns::Value& info) {
  // The unsigned cast makes a negative version huge, so -1 is refused just as 2 is, while 0 and 1
  // pass.
  if (static_cast<uint64_t>(info["minVersion"].integerValue()) > 1) return nullptr;
  std::optional<DatasetClass> datasetClass = classForInfo(info);
  if (!datasetClass) {
    ns::log("Unknown dataset type in manifest: %@", info["type"]);
    return nullptr;
  }
  // Filling is a separate step because initWithInfo is virtual and a base constructor could not
  // reach a kind's override.
  std::shared_ptr<Dataset> dataset = MakeDataset(*datasetClass);
  if (!dataset || !dataset->initWithInfo(info)) return nullptr;
  return dataset;
}

Dataset::Dataset(DatasetClass datasetClass) : class_(datasetClass) {}

Dataset::~Dataset() = default;

bool Dataset::initWithInfo(const ns::Value& info) {
  // The name must be read first: the option lookups below build their settings key from it.
  name_ = StringOf(info.find("name"));
  // The name becomes the dataset's folder and the base of its file names.
  if (!datasets::IsSafePathComponent(name_)) {
    datasets::Warn(ns::format("Warning: dataset name \"%@\" in manifest is not usable; dataset skipped", name_));
    return false;
  }
  type_ = StringOf(info.find("type"));
  metadata_ = StringOf(info.find("metadata"));
  info_ = info;
  label_ = StringOf(info.find("label"));
  // The lists are cleared before filling, so a repeated call does not add to old contents.
  supportedLanguages_.clear();
  if (const ns::Value::Array* langs = info["langs"].asArray()) {
    for (const ns::Value& each : *langs) {
      const std::string* language = each.asString();
      // Languages name folders too.
      if (!language || !datasets::IsSafePathComponent(*language)) {
        datasets::Warn(ns::format("Warning: dataset %@ offers a language \"%@\" that is not usable; language skipped",
                                  name_, each));
        continue;
      }
      supportedLanguages_.push_back(*language);
    }
  }
  auto offered = [&](const std::string& language) {
    for (const std::string& each : supportedLanguages_)
      if (each == language) return true;
    return false;
  };

  // A stored language holds only while the entry still offers it. With "de" and "en" offered, "fr"
  // stored and "fr" as the default, both "fr" and "multi" fail and "en" is chosen.
  std::optional<ns::Value> stored = optionForKey("_lang");
  const std::string* storedLanguage = stored ? stored->asString() : nullptr;
  if (storedLanguage && offered(*storedLanguage)) {
    language_ = *storedLanguage;
  } else {
    language_.clear();
    for (const std::string& candidate : {DataManager::defaultLanguage(), std::string("multi"), std::string("en")}) {
      if (!candidate.empty() && offered(candidate)) {
        language_ = candidate;
        break;
      }
    }
    // An entry offering none of the candidates is rejected, even if it lists other languages; an
    // empty list fails here too.
    if (language_.empty()) return false;
    // Storing the choice keeps the dataset on this language when the application's default changes
    // later.
    setOption(ns::Value(language_), "_lang");
  }

  tags_.clear();
  if (const ns::Value::Array* tags = info["tags"].asArray()) {
    for (const ns::Value& each : *tags)
      if (const std::string* tag = each.asString()) tags_.push_back(*tag);
  }
  if (std::optional<ns::Value> value = optionForKey("_userRequired")) userRequired_ = value->boolValue();
  if (std::optional<ns::Value> value = optionForKey("_userRequiredInstallState"))
    userRequiredInstallState_ = value->boolValue();

  const std::string kind = StringOf(info.find("kind"));
  // An unknown or missing kind counts as optional, which also means off until switched on.
  kind_ = kind == "required" ? kRequired : kind == "primary" ? kPrimary : kOptional;
  version_ = static_cast<uint32_t>(info["version"].integerValue());

  disabled_ = false;
  // Required and primary datasets ignore a stored "_disabled"; optional ones without a stored
  // value start off.
  if (kind_ == kOptional) {
    std::optional<ns::Value> value = optionForKey("_disabled");
    disabled_ = value ? value->boolValue() : true;
  }

  // Versions are kept per language, so changing the language and back finds the earlier
  // installation again.
  installedLanguages_.clear();
  if (std::optional<ns::Value> value = optionForKey("_installedLanguages")) {
    if (const ns::Value::Dictionary* installed = value->asDictionary()) {
      for (const auto& [language, installedVersion] : *installed)
        installedLanguages_[language] = static_cast<uint32_t>(installedVersion.integerValue());
    }
  }
  return true;
}

// Paths can be built only now that initWithInfo has settled the name, language and versions; until
// this call both fragment bases are empty.
void Dataset::registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) {
  manifest_ = manifest;
  updatePathFragments();
}

// The nested dictionary wins when both levels hold the key. The pointer refers into the kept entry
// and must not outlive the dataset.
const ns::Value* Dataset::infoForKey(const std::string& key) const {
  if (const ns::Value* nested = info_.find("info")) {
    if (const ns::Value* value = nested->find(key)) return value;
  }
  return info_.find(key);
}

std::optional<ns::Value> Dataset::optionForKey(const std::string& key) const {
  return datasets::OptionForKey(optionsKey(), key);
}

void Dataset::setOption(std::optional<ns::Value> value, const std::string& key) {
  datasets::SetOptionForKey(optionsKey(), std::move(value), key);
}

bool Dataset::hasTag(const std::string& tag) const {
  for (const std::string& each : tags_)
    if (each == tag) return true;
  return false;
}

bool Dataset::setLanguage(const std::string& language) {
  bool offered = false;
  for (const std::string& each : supportedLanguages_) offered = offered || each == language;
  if (!offered) return false;
  setOption(ns::Value(language), "_lang");
  language_ = language;
  // The installed version depends on the language, so both paths have to be rebuilt after the
  // switch.
  updatePathFragments();
  return true;
}

void Dataset::setUserRequired(bool userRequired) {
  userRequired_ = userRequired;
  setOption(ns::Value(userRequired), "_userRequired");
}

void Dataset::setUserRequiredInstallState(bool state) {
  userRequiredInstallState_ = state;
  setOption(ns::Value(state), "_userRequiredInstallState");
}

// The installed languages are dropped even when the state stays the same, so callers compare with
// disabled() first. A dataset switched back on therefore counts as not installed.
void Dataset::setDisabled(bool disabled) {
  if (kind_ != kOptional) return;
  disabled_ = disabled;
  installedLanguages_.clear();
  setOption(std::nullopt, "_installedLanguages");
  setOption(ns::Value(disabled), "_disabled");
}

uint32_t Dataset::installedVersion() const {
  auto found = installedLanguages_.find(language_);
  return found == installedLanguages_.end() ? 0 : found->second;
}

void Dataset::forgetInstalledVersion() {
  // The check avoids rewriting the settings when there is nothing to forget.
  if (installedLanguages_.count(language_) != 0) restoreInstalledVersion(0);
}

void Dataset::writeInstalledLanguages() {
  ns::Value::Dictionary installed;
  for (const auto& [language, installedVersion] : installedLanguages_)
    installed[language] = ns::Value(installedVersion);
  // Replaces the stored dictionary as a whole, so languages erased from the map disappear from the
  // settings too.
  setOption(ns::Value(std::move(installed)), "_installedLanguages");
  updatePathFragments();
}

// A disabled dataset has nothing to fetch and counts as updated. Versions are compared for
// equality, so 5 installed against 4 in the manifest is out of date as well. A changed
// user-required flag also makes it outdated until extendedFilesInstalled records the new state.
bool Dataset::isUpdated() const {
  if (disabled_) return true;
  return version_ == installedVersion() && userRequired_ == userRequiredInstallState_;
}

// Adds no fragments itself; it creates the folder of the newest version, so a kind that overrides
// it should call it before files are written there.
void Dataset::baseFileFragments(std::vector<std::string>& /*fragments*/) {
  // A folder that cannot be made fails the download that writes into it, which is said.
  static_cast<void>(ns::FileManager::createDirectoryAtPath(localPathWithFragment(updatePathFragmentBase_), true));
}

bool Dataset::baseFilesInstalled() {
  // Takes the manifest's version as installed, after which the installed and update paths are the
  // same. The files must already be in place.
  restoreInstalledVersion(version_);
  return true;
}

void Dataset::restoreInstalledVersion(uint32_t version) {
  // Zero stands for "not installed" and removes the language, matching what installedVersion
  // returns for an absent one.
  if (version)
    installedLanguages_[language_] = version;
  else
    installedLanguages_.erase(language_);
  writeInstalledLanguages();
}

void Dataset::extendedFileFragments(std::vector<std::string>& /*fragments*/) {}

bool Dataset::extendedFilesInstalled() {
  // Copies the current flag as the installed state, which settles the second half of the isUpdated
  // test.
  setUserRequiredInstallState(userRequired_);
  return true;
}

// Fragments begin with a slash, so they are appended to the data folder without a separator.
std::string Dataset::dataFolder() const { return DataManager::dataFolder() + pathFragmentBase_; }

std::string Dataset::rootDataFolder() const { return DataManager::dataFolder() + "/" + name_; }

std::string Dataset::pathFragmentWithExtension(const std::string& extension) const {
  return pathFragmentBase_ + "/" + name_ + "." + extension;
}

std::string Dataset::pathFragmentWithFilename(const std::string& filename) const {
  return pathFragmentBase_ + "/" + filename;
}

std::string Dataset::updatePathFragmentWithExtension(const std::string& extension) const {
  return updatePathFragmentBase_ + "/" + name_ + "." + extension;
}

std::string Dataset::updatePathFragmentWithFilename(const std::string& filename) const {
  return updatePathFragmentBase_ + "/" + filename;
}

std::string Dataset::localPathWithFragment(const std::string& fragment) { return DataManager::dataFolder() + fragment; }

std::string Dataset::localResourcePathWithExtension(const std::string& extension) const {
  return localPathWithFragment(pathFragmentWithExtension(extension));
}

std::string Dataset::localResourcePathWithFilename(const std::string& filename) const {
  return localPathWithFragment(pathFragmentWithFilename(filename));
}

// Must run after a change of name, language or version. With name "roads", language "en", version
// 3 installed and 5 newest, the bases are "/roads/3/en" and "/roads/5/en"; with nothing installed
// the first is "/roads/0/en".
void Dataset::updatePathFragments() {
  pathFragmentBase_ = ns::format("/%@/%i/%@", name_, installedVersion(), language_);
  updatePathFragmentBase_ = ns::format("/%@/%i/%@", name_, version_, language_);
}

std::string Dataset::description() const { return ns::format("%@ vers %i", name_, version_); }
