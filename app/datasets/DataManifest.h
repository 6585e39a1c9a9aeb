// The catalogue of all map and guide data the application can install: one JSON file kept
// in the data folder. A manifest reads and validates it and builds the datasets, packages,
// map activities and map-package options it lists; a manifest without packages,
// activities or options gets the built-in ones.
//
// Loading has lasting effects outside the object: new data sources are registered with
// the director for the life of the process, and datasets and packages read and write
// their options in the non-syncing settings.
//
// Thread safety: built on one thread; afterwards immutable except the active activity
// name (set on the main thread), so its collections may be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/DataPackage.h"
#include "app/datasets/Dataset.h"
#include "platform/ns/Value.h"

class DataManifest : public std::enable_shared_from_this<DataManifest> {
 public:
  // The installed manifest, else the default one; null when neither loads.
  static std::shared_ptr<DataManifest> standardManifest();
  // Null when the file does not validate.
  static std::shared_ptr<DataManifest> manifestWithPath(const std::string& path);
  // The validated top-level object; failures print their message on the standard output.
  static std::optional<ns::Value> loadManifestJSON(const std::string& path);

  // The standard provider list of the built-in activities.
  static const std::vector<std::string>& standardProviders();
  // "EEE MMM d HH:mm:ss ZZZ yyyy" in the "en_US" locale, as seconds since 2001-01-01 UTC.
  static std::optional<double> parseDate(const std::string& text);

  const std::vector<std::string>& availableActivities() const { return activityNames_; }
  std::shared_ptr<DataActivity> activityWithName(const std::string& name) const;
  std::shared_ptr<DataActivity> activeActivity() const { return activityWithName(activeActivityName_); }
  const std::string& activeActivityName() const { return activeActivityName_; }
  void setActiveActivityName(std::string name) { activeActivityName_ = std::move(name); }

  const std::vector<std::string>& availablePackages() const { return packageNames_; }
  std::shared_ptr<DataPackage> packageWithName(const std::string& name) const;
  // The first top-level option of that package; nested options are not searched.
  std::shared_ptr<MapPackageOption> mapPackageOptionWithName(const std::string& name) const;
  // The first dataset of that name in manifest order.
  std::shared_ptr<Dataset> datasetWithName(const std::string& name) const;

  const std::vector<std::shared_ptr<Dataset>>& datasets() const { return datasets_; }
  const std::string& path() const { return path_; }
  uint32_t formatVersion() const { return formatVersion_; }
  uint32_t series() const { return series_; }
  uint32_t version() const { return version_; }
  double date() const { return date_; }
  uint32_t averageTileSize() const { return averageTileSize_; }
  bool useProperRenderingOrder() const { return useProperRenderingOrder_; }
  const std::vector<std::shared_ptr<MapPackageOption>>& mapPackageOptions() const { return mapPackageOptions_; }

  std::string description() const;

 private:
  DataManifest() = default;
  void build(const std::string& path, const ns::Value& json);
  void registerDataSources(const ns::Value& json);
  void addPackage(const ns::Value& entry, bool listed);

  uint32_t formatVersion_ = 0;
  std::map<std::string, std::shared_ptr<DataPackage>> packages_;
  std::vector<std::string> packageNames_;
  std::map<std::string, std::shared_ptr<DataActivity>> activities_;
  std::vector<std::string> activityNames_;
  bool useProperRenderingOrder_ = false;
  uint32_t series_ = 0;
  uint32_t version_ = 0;
  uint32_t averageTileSize_ = 0;
  std::string activeActivityName_;
  std::string path_;
  std::vector<std::shared_ptr<Dataset>> datasets_;
  double date_ = 0;
  std::vector<std::shared_ptr<MapPackageOption>> mapPackageOptions_;
};
