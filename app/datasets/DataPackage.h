// What the user switches and installs: data packages (groups of datasets with the bounds
// and zoom range of their data), map-package options (packages arranged in a tree for the
// download choices) and map activities (a way of showing the map: its required package,
// stylesheet, legend, options and categories datasets and the tile layers it draws).
//
// All are built by the manifest after its datasets are registered and live as long as it
// does; only a package's disabled state changes afterwards. A package keeps its switch in
// the non-syncing settings under "DataPackage.<name>" (option "_enabled").
//
// Thread safety: built on one thread; a package is switched from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/Dataset.h"
#include "base/Geometry.h"
#include "platform/ns/Value.h"

class DataManifest;

class DataPackage {
 public:
  DataPackage(const DataManifest& manifest, const ns::Value& info);

  const std::string& name() const { return name_; }
  const std::string& label() const { return label_; }
  bool optional() const { return optional_; }
  // World coordinates; the empty box (minimum above maximum) when the entry gives none.
  const Bounds2Cd& bounds() const { return bounds_; }
  uint8_t minZoom() const { return minZoom_; }
  uint8_t maxZoom() const { return maxZoom_; }
  const std::vector<std::shared_ptr<Dataset>>& datasets() const { return datasets_; }
  bool disabled() const { return disabled_; }

  // Switches the package and its optional datasets; required and primary ones stay, and
  // switching off leaves on what another enabled package also holds. A package switched
  // off stays off across restarts.
  void setDisabled(bool disabled);
  // Whether another enabled package of the manifest holds the dataset too.
  bool sharedWithOtherEnabledPackage(const Dataset& dataset) const;
  // Every dataset available (true for a package without datasets).
  bool isAvailable() const;

  std::optional<ns::Value> optionForKey(const std::string& key) const;
  void setOption(std::optional<ns::Value> value, const std::string& key);

 private:
  // The manifest owns its packages, so it outlives this one.
  const DataManifest* manifest_;
  bool optional_ = true;
  uint8_t minZoom_ = 0;
  uint8_t maxZoom_ = 19;
  bool disabled_ = false;
  std::string name_;
  std::string label_;
  std::vector<std::shared_ptr<Dataset>> datasets_;
  Bounds2Cd bounds_ = Bounds2Cd::Empty();
};

class MapPackageOption {
 public:
  // Null when the manifest has no package of the entry's "name"; the subtree goes too.
  static std::shared_ptr<MapPackageOption> optionWithInfo(const DataManifest& manifest,
                                                          const std::shared_ptr<MapPackageOption>& parent,
                                                          const ns::Value& info);

  const std::shared_ptr<DataPackage>& package() const { return package_; }
  std::shared_ptr<MapPackageOption> parentOption() const { return parentOption_.lock(); }
  const std::vector<std::shared_ptr<MapPackageOption>>& subOptions() const { return subOptions_; }

 private:
  std::shared_ptr<DataPackage> package_;
  // The parent owns its children; the way back up is weak.
  std::weak_ptr<MapPackageOption> parentOption_;
  std::vector<std::shared_ptr<MapPackageOption>> subOptions_;
};

class DataActivity {
 public:
  // Null when the entry names a "requiredPackage" the manifest does not have.
  static std::shared_ptr<DataActivity> activityWithInfo(const DataManifest& manifest, const ns::Value& info);

  const std::string& name() const { return name_; }
  const std::shared_ptr<Dataset>& styleDataset() const { return styleDataset_; }
  const std::shared_ptr<Dataset>& legendDataset() const { return legendDataset_; }
  const std::shared_ptr<Dataset>& optionsDataset() const { return optionsDataset_; }
  const std::shared_ptr<Dataset>& categoriesDataset() const { return categoriesDataset_; }
  // Map and contour datasets only, in entry order.
  const std::vector<std::shared_ptr<Dataset>>& providerDatasets() const { return providerDatasets_; }
  const std::shared_ptr<DataPackage>& requiredPackage() const { return requiredPackage_; }

 private:
  std::string name_;
  std::shared_ptr<Dataset> styleDataset_;
  std::shared_ptr<Dataset> legendDataset_;
  std::shared_ptr<Dataset> optionsDataset_;
  std::shared_ptr<Dataset> categoriesDataset_;
  std::vector<std::shared_ptr<Dataset>> providerDatasets_;
  std::shared_ptr<DataPackage> requiredPackage_;
};
