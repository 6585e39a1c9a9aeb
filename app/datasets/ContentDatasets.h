// The dataset kinds besides maps that the data folder holds directly: stylesheets
// ("mbs"), lists of content files ("cds") with their specialisations for tag schemas
// ("md") and string tables ("strings"), and contour lines traced from a map dataset
// ("contour"). Each says which files it fetches, when its data counts as present and how
// it loads. `InstallContentDatasetKinds` makes the manifest build them.
//
// A string table file is "<language>.strings" in the platform's text form or as a
// property list of one dictionary.
//
// Thread safety: loaded and used on the main thread or the caller's thread; the
// class-wide settings are set before any manifest is built.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/MapDataset.h"
#include "platform/ns/Value.h"

class MetadataSet;
struct stylesheet_t;

class StyleDataset : public Dataset {
 public:
  StyleDataset() : Dataset(DatasetClass::Style) {}
  // Read stylesheets from the application's resources instead of the data folder.
  static void setBundled(bool bundled);

  bool isDataInstalled() const override;
  void baseFileFragments(std::vector<std::string>& fragments) override;
  // A stylesheet bound to the schema named by "metadata", built for the scale; null when
  // the style is not installed, no loader can be made or building fails. The caller owns it.
  stylesheet_t* loadStylesheetWithScale(float scale) const;

 private:
  std::string stylePath() const;
};

class ContentsDataset : public Dataset {
 public:
  explicit ContentsDataset(DatasetClass datasetClass = DatasetClass::Contents) : Dataset(datasetClass) {}

  void registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) override;
  bool isDataInstalled() const override;
  void baseFileFragments(std::vector<std::string>& fragments) override;
  // Unpacks the "deflate" files (".txz" archives into the version folder, others into the
  // path without their last extension), removes the packed files and records the fetched
  // size as "LastKnownDatasetSize".
  bool baseFilesInstalled() override;
  double approximateSize() const override;

  const std::vector<std::string>& files() const { return files_; }
  void setFiles(std::vector<std::string> files) { files_ = std::move(files); }
  const ns::Value::Array& contents() const { return contents_; }
  void setContents(ns::Value::Array contents) { contents_ = std::move(contents); }

 protected:
  // The string table of the language; none when it cannot be read.
  std::optional<std::map<std::string, std::string>> readStringsTable(const std::string& language) const;
  // The main bundle's first preferred localization, else "en".
  static std::string preferredLanguage();

 private:
  std::vector<std::string> files_;
  ns::Value::Array contents_;
};

class MetadataDataset : public ContentsDataset {
 public:
  MetadataDataset() : ContentsDataset(DatasetClass::Metadata) {}
  // Registers a new tag schema from "<name>.json", then gives it the strings of the
  // preferred language, else of "en"; whether strings were loaded.
  bool load() override;
  bool loadStringsForLanguage(const std::string& language);
  // Registered for the life of the process; not owned.
  MetadataSet* md() const { return md_; }

 private:
  MetadataSet* md_ = nullptr;
};

class StringsDataset : public ContentsDataset {
 public:
  StringsDataset() : ContentsDataset(DatasetClass::Strings) {}
  bool load() override;
  // Replaces the table, by nothing when it cannot be read.
  bool loadLang(const std::string& language);
  const std::string* stringForKey(const std::string& key) const;
  const std::map<std::string, std::string>& strings() const { return strings_; }
  // Once the tables arrive the application reads strings from them, not its resources:
  // the shell installs what that takes ("UseBundleResources" off, saved at once).
  static void setInstalledHandler(std::function<void()> handler);
  static bool hasInstalledHandler();
  bool baseFilesInstalled() override;

 private:
  std::map<std::string, std::string> strings_;
};

class ContourDataset : public ProviderDataset {
 public:
  ContourDataset() : ProviderDataset(DatasetClass::Contour) {}
  // Whether distances are shown in feet (a distance unit other than kilometres); the
  // settings model installs it, metres until then. Read at registration.
  static void setUsesFeetSource(std::function<bool()> source);
  static bool hasUsesFeetSource();
  // Builds the contour provider over the "derived" map dataset's provider.
  void registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) override;
  bool isDataInstalled() const override { return true; }
};

// Makes the manifest build the kinds above.
void InstallContentDatasetKinds();
