// One downloadable unit of data described by one entry of the manifest's "datasets": a
// tile container, a stylesheet, a places database, a string table... `Dataset` is the base
// of every kind. It picks the kind for an entry, keeps the entry, chooses the data
// language, keeps the dataset's options in the non-syncing settings ("Dataset.<name>"),
// knows which version of which language is installed and builds the paths of the
// installed and of the newest version. Installation, deletion and loading work on any
// dataset through the hooks below, which the kinds extend.
//
// A fragment is a path relative to the data folder: "/<name>/<version>/<language>/<file>".
//
// Lifecycle: created by `datasetWithInfo` (the manifest skips null results), then
// `registeredOnManifest` once all datasets of the manifest exist. Datasets live as long as
// their manifest and refer back to it weakly.
//
// Thread safety: built and registered on one thread; the options of one dataset are
// changed from one thread at a time (each change reads and rewrites its dictionary).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Value.h"

class DataManifest;

// The kinds of the type table, in the order it is tried.
enum class DatasetClass { Places, Guides, Style, Strings, Map, Metadata, Options, Categories, Contour, Contents, Info };

class Dataset {
 public:
  enum Kind : int32_t { kRequired = 0, kPrimary = 1, kOptional = 2 };

  // Makes an empty dataset of a kind; `datasetWithInfo` uses it for the kinds that are
  // implemented elsewhere (a kind not installed gets the base class, which keeps the
  // entry and installs no files).
  using Factory = std::function<std::shared_ptr<Dataset>()>;
  static void setFactory(DatasetClass datasetClass, Factory factory);
  static bool hasFactory(DatasetClass datasetClass);

  // The kind the type table gives for the entry; none for an unknown type.
  static std::optional<DatasetClass> classForInfo(const ns::Value& info);
  // A new dataset of the kind the type table gives, or null: an entry above
  // "minVersion" 1 (silently), an unknown type (logged), an unusable name or no offered
  // language.
  static std::shared_ptr<Dataset> datasetWithInfo(const ns::Value& info);

  explicit Dataset(DatasetClass datasetClass = DatasetClass::Info);
  virtual ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  // Reads the entry and the options; false when the dataset cannot exist.
  virtual bool initWithInfo(const ns::Value& info);
  // Once, after all datasets of the manifest exist. Kinds extend it and call it first.
  virtual void registeredOnManifest(const std::shared_ptr<DataManifest>& manifest);

  DatasetClass datasetClass() const { return class_; }
  std::shared_ptr<DataManifest> manifest() const { return manifest_.lock(); }
  const ns::Value& info() const { return info_; }
  // The value in the entry's "info" dictionary, else at the entry's top level, else null.
  const ns::Value* infoForKey(const std::string& key) const;

  std::optional<ns::Value> optionForKey(const std::string& key) const;
  void setOption(std::optional<ns::Value> value, const std::string& key);
  bool hasTag(const std::string& tag) const;

  const std::string& name() const { return name_; }
  const std::string& type() const { return type_; }
  const std::string& label() const { return label_; }
  const std::string& metadata() const { return metadata_; }
  const std::string& language() const { return language_; }
  const std::vector<std::string>& supportedLanguages() const { return supportedLanguages_; }
  const std::vector<std::string>& tags() const { return tags_; }
  int32_t kind() const { return kind_; }
  uint32_t version() const { return version_; }
  bool disabled() const { return disabled_; }
  bool userRequired() const { return userRequired_; }
  bool userRequiredInstallState() const { return userRequiredInstallState_; }
  const std::map<std::string, uint32_t>& installedLanguages() const { return installedLanguages_; }

  // False, changing nothing, for a language the dataset does not offer.
  bool setLanguage(const std::string& language);
  void setUserRequired(bool userRequired);
  void setUserRequiredInstallState(bool state);
  // Optional datasets only: switching forgets every installed language.
  void setDisabled(bool disabled);

  uint32_t installedVersion() const;
  // Forgets that the current language is installed, so the next update pass fetches it.
  void forgetInstalledVersion();
  bool isInstalled() const { return installedVersion() != 0; }
  bool isUpdated() const;
  bool isAvailable() const { return !disabled_ && isInstalled(); }
  virtual bool isDataInstalled() const { return true; }
  // Mebibytes on disk, as far as known.
  virtual double approximateSize() const { return 0; }

  // Installation hooks; kinds call the base first.
  virtual void baseFileFragments(std::vector<std::string>& fragments);
  virtual bool baseFilesInstalled();
  virtual void extendedFileFragments(std::vector<std::string>& fragments);
  virtual bool extendedFilesInstalled();
  virtual bool load() { return true; }
  virtual void flushCache() {}

  // The folder of the installed version, and of all versions.
  std::string dataFolder() const;
  std::string rootDataFolder() const;
  std::string pathFragmentWithExtension(const std::string& extension) const;
  std::string pathFragmentWithFilename(const std::string& filename) const;
  std::string updatePathFragmentWithExtension(const std::string& extension) const;
  std::string updatePathFragmentWithFilename(const std::string& filename) const;
  static std::string localPathWithFragment(const std::string& fragment);
  std::string localResourcePathWithExtension(const std::string& extension) const;
  std::string localResourcePathWithFilename(const std::string& filename) const;
  void updatePathFragments();
  const std::string& pathFragmentBase() const { return pathFragmentBase_; }
  const std::string& updatePathFragmentBase() const { return updatePathFragmentBase_; }

  std::string description() const;

 protected:
  // Records version as the installed one of the current language (0: none installed).
  void restoreInstalledVersion(uint32_t version);

 private:
  std::string optionsKey() const { return "Dataset." + name_; }
  // Stores the installed languages and moves the paths to the installed version.
  void writeInstalledLanguages();

  DatasetClass class_;
  std::weak_ptr<DataManifest> manifest_;
  ns::Value info_;
  std::string pathFragmentBase_;
  std::string updatePathFragmentBase_;
  std::vector<std::string> tags_;
  std::map<std::string, uint32_t> installedLanguages_;
  bool disabled_ = false;
  bool userRequired_ = false;
  bool userRequiredInstallState_ = false;
  int32_t kind_ = kOptional;
  uint32_t version_ = 0;
  std::string name_;
  std::string type_;
  std::string label_;
  std::string metadata_;
  std::string language_;
  std::vector<std::string> supportedLanguages_;
};
