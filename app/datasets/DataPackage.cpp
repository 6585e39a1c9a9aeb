/*
 * Turns manifest entries into packages, package options and activities by looking up the names
 * they list, so datasets must be registered before packages, and packages before the options and
 * activities that refer to them. A package takes its state from the stored "_enabled" switch or,
 * without one, from its datasets, and passes later switches on to the optional ones. Switching off
 * asks the manifest about the other packages, so a shared dataset stays on while another enabled
 * package holds it.
 */
#include "app/datasets/DataPackage.h"

#include "app/datasets/DataManifest.h"
#include "app/datasets/DatasetOptions.h"
#include "base/WorldCoordinates.h"

namespace {

std::string StringOf(const ns::Value& value) {
  const std::string* text = value.asString();
  return text ? *text : std::string();
}

// Clamps before narrowing: 300 becomes 255, where a bare cast would give 44, and -1 becomes 0. The
// fallback serves a missing value only.
uint8_t ZoomOf(const ns::Value* value, uint8_t fallback) {
  if (!value) return fallback;
  int64_t zoom = value->integerValue();
  return static_cast<uint8_t>(zoom < 0 ? 0 : zoom > 255 ? 255 : zoom);
}

}  // namespace

DataPackage::DataPackage(const DataManifest& manifest, const ns::Value& info) : manifest_(&manifest) {
  name_ = StringOf(info["name"]);
  label_ = StringOf(info["label"]);
  // A missing or unfamiliar type makes the package optional.
  optional_ = StringOf(info["type"]) != "required";
  if (const ns::Value::Array* names = info["datasets"].asArray()) {
    for (const ns::Value& each : *names) {
      // Names the manifest does not know are skipped, so the package may hold fewer datasets than
      // its entry lists.
      if (std::shared_ptr<Dataset> dataset = manifest.datasetWithName(StringOf(each))) datasets_.push_back(dataset);
    }
  }
  if (const ns::Value* bounds = info.find("bounds")) {
    const ns::Value& b = *bounds;
    bounds_ = LonLatBoundsToWorld(b["minLng"].doubleValue(), b["minLat"].doubleValue(), b["maxLng"].doubleValue(),
                                  b["maxLat"].doubleValue());
    // The zoom limits are read only along with bounds; an entry without bounds keeps 0 to 19 even
    // if it gives zooms.
    minZoom_ = ZoomOf(b.find("minZoom"), 0);
    maxZoom_ = ZoomOf(b.find("maxZoom"), 19);
  }

  std::optional<ns::Value> enabled = optionForKey("_enabled");
  if (enabled && enabled->boolValue()) {
    disabled_ = false;
    // The stored switch wins over the datasets' own, so optional ones found off are turned on
    // again.
    for (const std::shared_ptr<Dataset>& dataset : datasets_)
      if (dataset->disabled()) dataset->setDisabled(false);
    return;
  }
  // Switched off by the user: off, even when another package keeps every dataset of
  // this one on.
  if (enabled) {
    disabled_ = true;
    return;
  }
  // Without a stored choice, one disabled dataset is enough to start the package off, and nothing
  // is stored, so the next load decides afresh. Otherwise the package, even an empty one, is on
  // and that choice is stored.
  bool anyDisabled = false;
  for (const std::shared_ptr<Dataset>& dataset : datasets_) anyDisabled = anyDisabled || dataset->disabled();
  if (anyDisabled) {
    disabled_ = true;
  } else {
    setDisabled(false);
  }
}

void DataPackage::setDisabled(bool disabled) {
  disabled_ = disabled;
  setOption(ns::Value(!disabled), "_enabled");
  for (const std::shared_ptr<Dataset>& dataset : datasets_) {
    // A dataset already in the wanted state must be left alone: Dataset::setDisabled forgets its
    // installed languages even when the state does not change.
    if (dataset->disabled() == disabled || dataset->kind() != Dataset::kOptional) continue;
    // Another enabled package needs it still: switched off, that package would be
    // unavailable, and switched on again by it at the next load.
    if (disabled && sharedWithOtherEnabledPackage(*dataset)) continue;
    dataset->setDisabled(disabled);
  }
}

bool DataPackage::sharedWithOtherEnabledPackage(const Dataset& dataset) const {
  for (const std::string& name : manifest_->availablePackages()) {
    std::shared_ptr<DataPackage> other = manifest_->packageWithName(name);
    if (!other || other.get() == this || other->disabled()) continue;
    // Equal names count as the same dataset, because datasets keep their options under their name.
    for (const std::shared_ptr<Dataset>& each : other->datasets())
      if (each.get() == &dataset || each->name() == dataset.name()) return true;
  }
  return false;
}

bool DataPackage::isAvailable() const {
  for (const std::shared_ptr<Dataset>& dataset : datasets_)
    if (!dataset->isAvailable()) return false;
  return true;
}

std::optional<ns::Value> DataPackage::optionForKey(const std::string& key) const {
  return datasets::OptionForKey("DataPackage." + name_, key);
}

void DataPackage::setOption(std::optional<ns::Value> value, const std::string& key) {
  datasets::SetOptionForKey("DataPackage." + name_, std::move(value), key);
}

std::shared_ptr<MapPackageOption> MapPackageOption::optionWithInfo(const DataManifest& manifest,
                                                                   const std::shared_ptr<MapPackageOption>& parent,
                                                                   const ns::Value& info) {
  std::shared_ptr<DataPackage> package = manifest.packageWithName(StringOf(info["name"]));
  if (!package) return nullptr;
  auto option = std::make_shared<MapPackageOption>();
  option->package_ = std::move(package);
  // Set before the recursion below, which hands this option to its children as their parent.
  option->parentOption_ = parent;
  if (const ns::Value::Array* subOptions = info["subOptions"].asArray()) {
    for (const ns::Value& each : *subOptions) {
      if (std::shared_ptr<MapPackageOption> child = optionWithInfo(manifest, option, each))
        option->subOptions_.push_back(std::move(child));
    }
  }
  return option;
}

std::shared_ptr<DataActivity> DataActivity::activityWithInfo(const DataManifest& manifest, const ns::Value& info) {
  auto activity = std::make_shared<DataActivity>();
  activity->name_ = StringOf(info["name"]);
  if (const ns::Value* required = info.find("requiredPackage")) {
    activity->requiredPackage_ = manifest.packageWithName(StringOf(*required));
    if (!activity->requiredPackage_) return nullptr;
  } else {
    // Unlike a named package that is missing, an absent default does not reject the activity; its
    // required package is then null.
    activity->requiredPackage_ = manifest.packageWithName("osm");
  }
  auto named = [&](const char* key) { return manifest.datasetWithName(StringOf(info[key])); };
  activity->legendDataset_ = named("legend");
  activity->styleDataset_ = named("stylesheet");
  activity->optionsDataset_ = named("options");
  // "layers" is the second choice, used when "options" is absent or names an unknown dataset.
  if (!activity->optionsDataset_) activity->optionsDataset_ = named("layers");
  activity->categoriesDataset_ = named("categories");
  if (const ns::Value::Array* providers = info["providers"].asArray()) {
    for (const ns::Value& each : *providers) {
      std::shared_ptr<Dataset> dataset = manifest.datasetWithName(StringOf(each));
      // Unknown names and datasets of other kinds are dropped without rejecting the activity.
      if (dataset && (dataset->datasetClass() == DatasetClass::Map || dataset->datasetClass() == DatasetClass::Contour))
        activity->providerDatasets_.push_back(std::move(dataset));
    }
  }
  return activity;
}
