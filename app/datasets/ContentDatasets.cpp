/*
 * Implements the datasets made of files in a version folder: styles, plain contents, tag schemas,
 * string tables and contours derived from another dataset. Contents datasets read their file lists
 * at registration, unpack and measure the files in baseFilesInstalled, and share the reading of
 * string tables with the schema and string kinds. Contours have no file handling here;
 * registration wraps the source dataset's provider in a new one. The bundled switch, the installed
 * handler and the feet source are shared by the whole process, so they affect all datasets of
 * their kind.
 */
#include "app/datasets/ContentDatasets.h"

#include <cstdio>
#include <filesystem>

#include "app/datasets/DataManifest.h"
#include "app/datasets/DatasetOptions.h"
#include "base/Archive.h"
#include "base/FileStream.h"
#include "base/Files.h"
#include "data/ContourDataProvider.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/StringsTable.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"

namespace {

bool styleBundled = false;
std::function<void()> stringsInstalledHandler;
std::function<bool()> usesFeetSource;

// A value that is not an array gives an empty list.
std::vector<int32_t> Integers(const ns::Value& list) {
  std::vector<int32_t> values;
  if (const ns::Value::Array* array = list.asArray()) {
    for (const ns::Value& each : *array) values.push_back(static_cast<int32_t>(each.integerValue()));
  }
  return values;
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Style datasets.

void StyleDataset::setBundled(bool bundled) { styleBundled = bundled; }

std::string StyleDataset::stylePath() const {
  if (styleBundled) {
    std::shared_ptr<ns::Bundle> bundle = ns::Bundle::mainBundle();
    // Without a main bundle the path is empty.
    return bundle ? bundle->resourcePath() + "/" + name() + ".mbs.gz" : std::string();
  }
  return localResourcePathWithExtension("mbs.gz");
}

bool StyleDataset::isDataInstalled() const {
  return base::FileExists(localResourcePathWithExtension("mbs.gz").c_str());
}

void StyleDataset::baseFileFragments(std::vector<std::string>& fragments) {
  Dataset::baseFileFragments(fragments);
  // The base class's fragments stay in front, and the style's file is added after them.
  fragments.push_back(updatePathFragmentWithExtension("mbs.gz"));
}

stylesheet_t* StyleDataset::loadStylesheetWithScale(float scale) const {
  if (!isDataInstalled()) return nullptr;
  std::unique_ptr<StyleLoader> loader = StyleLoader::Create(stylePath(), FindMetadataSet(metadata().c_str()));
  if (!loader) return nullptr;
  return BuildStylesheet(loader.get(), scale);
}

// Contents datasets.

void ContentsDataset::registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) {
  Dataset::registeredOnManifest(manifest);
  const ns::Value* contents = infoForKey("contents");
  // This is a copy, so later steps work on contents_ without looking the entry up again. A missing
  // or wrongly typed value leaves it empty.
  contents_ = contents && contents->asArray() ? *contents->asArray() : ns::Value::Array();
  // Emptied first, so registering again rebuilds the list and adds no duplicates.
  files_.clear();
  if (const ns::Value* files = infoForKey("files"); files && files->asArray()) {
    for (const ns::Value& each : *files->asArray()) {
      const std::string* name = each.asString();
      // A listed name is a file of the version folder, never a way out of it.
      if (name && datasets::IsSafePathComponent(*name)) files_.push_back(localResourcePathWithFilename(*name));
    }
  }
}

// A dataset that lists no files counts as installed, since there is nothing to miss.
bool ContentsDataset::isDataInstalled() const {
  for (const std::string& path : files_) {
    if (!base::FileExists(path.c_str())) return false;
  }
  return true;
}

void ContentsDataset::baseFileFragments(std::vector<std::string>& fragments) {
  Dataset::baseFileFragments(fragments);
  for (const ns::Value& entry : contents_) {
    const std::string* name = entry["name"].asString();
    // Names that are no plain file name are passed over here, while baseFilesInstalled returns
    // false on meeting one.
    if (name && datasets::IsSafePathComponent(*name)) fragments.push_back(updatePathFragmentWithFilename(*name));
  }
}

bool ContentsDataset::baseFilesInstalled() {
  if (!Dataset::baseFilesInstalled()) return false;
  double total = 0;
  for (const ns::Value& entry : contents_) {
    const std::string* name = entry["name"].asString();
    if (!name || !datasets::IsSafePathComponent(*name)) return false;
    const std::string path = localResourcePathWithFilename(*name);
    // Measured before unpacking because the packed file is removed below. The total therefore
    // counts the packed size of such entries.
    const uint64_t size = base::FileSize(path.c_str());
    if (entry["deflate"].boolValue()) {
      // Lower-cased so that ".TXZ" is treated like ".txz".
      const std::string extension = LowerCase(std::filesystem::path(*name).extension().string());
      bool unpacked = false;
      if (extension == ".txz") {
        unpacked = base::ExtractArchive(path.c_str(), dataFolder().c_str());
      } else {
        // Dropping the last extension names the target, so "a.json.gz" becomes "a.json" in the
        // same folder. A name without an extension would give the source itself as target, and the
        // test below refuses that.
        const std::string target = std::filesystem::path(path).replace_extension().string();
        unpacked = target != path && base::CopyFileByExtension(path.c_str(), target.c_str());
      }
      if (!unpacked) return false;
      // Reached after successful unpacking; on a failure the packed file stays in place.
      std::remove(path.c_str());
    }
    // Bytes become units of 1048576 as a fraction: a file of 524288 bytes adds 0.5, where integer
    // division would add 0.
    total += static_cast<double>(size) / (1 << 20);
  }
  // Stored after all entries have passed. approximateSize reads it back and gives 0 while there is
  // no stored value.
  setOption(ns::Value(total), "LastKnownDatasetSize");
  return true;
}

double ContentsDataset::approximateSize() const {
  std::optional<ns::Value> size = optionForKey("LastKnownDatasetSize");
  return size ? size->doubleValue() : 0;
}

std::optional<std::map<std::string, std::string>> ContentsDataset::readStringsTable(const std::string& language) const {
  // The language becomes a file name, such as "de.strings", so it is checked before the path is
  // built.
  if (!datasets::IsSafePathComponent(language)) return std::nullopt;
  return ns::readStringsTable(localResourcePathWithFilename(language + ".strings"));
}

std::string ContentsDataset::preferredLanguage() {
  std::shared_ptr<ns::Bundle> bundle = ns::Bundle::mainBundle();
  std::vector<std::string> preferred = bundle ? bundle->preferredLocalizations() : std::vector<std::string>();
  return preferred.empty() ? std::string("en") : preferred.front();
}

// Tag schemas.

bool MetadataDataset::load() {
  MetadataSet* schema = LoadMetadataSet(localResourcePathWithExtension("json"));
  if (!schema) return false;
  // Set before the strings are read, because loadStringsForLanguage returns false while md_ is
  // null. If neither language has a table, load returns false but the new schema stays.
  md_ = schema;
  // English is tried when the preferred table cannot be read as a whole; single keys missing from
  // that table are not filled in from it.
  return loadStringsForLanguage(preferredLanguage()) || loadStringsForLanguage("en");
}

bool MetadataDataset::loadStringsForLanguage(const std::string& language) {
  std::optional<std::map<std::string, std::string>> table = readStringsTable(language);
  if (!table || !md_) return false;
  for (const auto& [key, text] : *table) md_->SetLocalizedString(key.c_str(), text);
  return true;
}

// String tables.

void StringsDataset::setInstalledHandler(std::function<void()> handler) {
  stringsInstalledHandler = std::move(handler);
}

bool StringsDataset::hasInstalledHandler() { return static_cast<bool>(stringsInstalledHandler); }

bool StringsDataset::load() { return loadLang(preferredLanguage()) || loadLang("en"); }

bool StringsDataset::loadLang(const std::string& language) {
  std::optional<std::map<std::string, std::string>> table = readStringsTable(language);
  // Replaced on failure too, so texts of the previous language do not linger. Pointers handed out
  // by stringForKey are invalid afterwards.
  strings_ = table ? std::move(*table) : std::map<std::string, std::string>();
  return table.has_value();
}

const std::string* StringsDataset::stringForKey(const std::string& key) const {
  auto found = strings_.find(key);
  // Null tells a missing key from one whose text is empty.
  return found == strings_.end() ? nullptr : &found->second;
}

bool StringsDataset::baseFilesInstalled() {
  if (!ContentsDataset::baseFilesInstalled()) return false;
  // Runs after the files are unpacked and measured, so the handler can read the new tables; a
  // failed installation does not reach it.
  if (stringsInstalledHandler) stringsInstalledHandler();
  return true;
}

// Contours.

void ContourDataset::setUsesFeetSource(std::function<bool()> source) { usesFeetSource = std::move(source); }

bool ContourDataset::hasUsesFeetSource() { return static_cast<bool>(usesFeetSource); }

void ContourDataset::registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) {
  ProviderDataset::registeredOnManifest(manifest);
  const ns::Value* derived = infoForKey("derived");
  const std::string* sourceName = derived ? derived->asString() : nullptr;
  // The lookup happens during registration, so the manifest must already be able to find the
  // source dataset by then.
  std::shared_ptr<Dataset> source = manifest && sourceName ? manifest->datasetWithName(*sourceName) : nullptr;
  auto sourceProvider = std::dynamic_pointer_cast<ProviderDataset>(source);
  if (!sourceProvider) return;
  // Metres apply when no source is set. The answer is taken once here, so a later change of unit
  // needs a new registration to show.
  const bool feet = usesFeetSource && usesFeetSource();
  const ns::Value* unit = infoForKey(feet ? "unit_ft" : "unit_m");
  if (!unit) return;
  // A missing level counts as 0.
  const ns::Value* level = infoForKey("level");
  RefPtr<ContourDataProvider> provider(
      new ContourDataProvider(sourceProvider->provider().get(), feet ? kContourFeet : kContourMetres,
                              static_cast<int32_t>((*unit)["interval"].integerValue()), Integers((*unit)["index"]),
                              Integers((*unit)["skip"]), level ? static_cast<int32_t>(level->integerValue()) : 0));
  provider->name = name();
  // The zoom limits are set when the entry has them; otherwise the provider keeps the values it
  // was constructed with.
  if (const ns::Value* minZoom = infoForKey("minZoom"))
    provider->minZoom = static_cast<int32_t>(minZoom->integerValue());
  if (const ns::Value* maxZoom = infoForKey("maxZoom"))
    provider->maxZoom = static_cast<int32_t>(maxZoom->integerValue());
  // Handed over last, with name and zoom limits already in place. The early returns above leave
  // without setting a provider.
  setProvider(provider);
}

// The categories kind is not among these; InstallCategoriesDatasetKind registers its factory.
void InstallContentDatasetKinds() {
  Dataset::setFactory(DatasetClass::Style, [] { return std::make_shared<StyleDataset>(); });
  Dataset::setFactory(DatasetClass::Contents, [] { return std::make_shared<ContentsDataset>(); });
  Dataset::setFactory(DatasetClass::Metadata, [] { return std::make_shared<MetadataDataset>(); });
  Dataset::setFactory(DatasetClass::Strings, [] { return std::make_shared<StringsDataset>(); });
  Dataset::setFactory(DatasetClass::Contour, [] { return std::make_shared<ContourDataset>(); });
}
