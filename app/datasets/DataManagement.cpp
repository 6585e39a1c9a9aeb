/*
 * Loads the manifest's datasets into the map, then answers elevation and nearest-way queries from
 * the map's tiles. A load first detaches what the previous one gave the map, then picks an
 * activity, loads metadata before the other datasets, hands over the providers and ends with the
 * stylesheet. The manifest and metadata it leaves behind are what the queries read, so before a
 * first load they find nothing. The map itself, the user's settings and the tile data are all
 * reached through the shell.
 */
#include "app/datasets/DataManagement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "app/base/DAVived.h"
#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/Dataset.h"
#include "app/datasets/DatasetOptions.h"
#include "app/datasets/MapDataset.h"
#include "app/datasets/OptionsDataset.h"
#include "data/DataTileCache.h"
#include "data/Director.h"
#include "data/Filter.h"
#include "data/FilterParser.h"
#include "data/MapData.h"
#include "data/MapLanguageKeyTable.h"
#include "data/MetadataSet.h"
#include "data/RasterMapData.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Format.h"
#include "platform/ns/NotificationCenter.h"

namespace {

constexpr const char* kStandardActivity = "osm.standard";

// Whether the position lies in the bounds on both axes, a world width either way.
bool InsideWrapped(const Bounds2Cd& bounds, Vec2Cd position) {
  // Coordinates span 2^32 units, and a single shift is tried. With bounds from 4294967000 to
  // 4294967500, a value of 100 lies below the low edge, becomes 4294967396 and counts as inside.
  constexpr double kWorld = 4294967296.0;
  auto inside = [](double value, double low, double high) {
    if (value < low)
      value += kWorld;
    else if (value > high)
      value -= kWorld;
    return value >= low && value <= high;
  };
  return inside(position.x, bounds.min().x, bounds.max().x) && inside(position.y, bounds.min().y, bounds.max().y);
}

// The zoom of TileAtPoint's answer when the provider has no tile there.
constexpr uint32_t kNoTile = 0xffffffffu;

// A world coordinate truncated to the grid, clamped at the edges of the world.
uint32_t GridCoordinate(double value) {
  // Written as a negation so that NaN gives 0 too; converting NaN or an out-of-range double to
  // uint32_t is undefined.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(value);
}

}  // namespace

DataManagement::DataManagement(DataManagementShell& shell) : shell_(shell) {
  DAVived::setElevationQuery([this](Vec2Cd point, bool allowApproximation, bool cacheOnly) {
    return elevationAtLoc(point, allowApproximation, cacheOnly);
  });
}

// The registered callback captures a bare this, so it has to be cleared before the object goes
// away.
DataManagement::~DataManagement() { DAVived::setElevationQuery({}); }

void DataManagement::activateMapLanguages() {
  ActivateMapLanguages(osmMetadata_, shell_.primaryMapLanguage(), shell_.secondaryMapLanguage());
  shell_.redrawMap();
}

bool DataManagement::guidesInstalled() const { return guidesDataset_ && guidesDataset_->isAvailable(); }

// When rebuild stops early, the map stays without the parts it had not set again: a failed
// activity choice leaves no providers, a failed stylesheet leaves providers but no stylesheet or
// text filters.
bool DataManagement::loadDatasets() {
  ns::NotificationCenter::defaultCenter().post(kUpdateInvalidatedDataNotification);
  placesDataset_ = nullptr;
  guidesDataset_ = nullptr;
  roadFilter_ = nullptr;
  roadFilterSchema_ = nullptr;
  shell_.setMapProviders({});
  shell_.setMapStylesheet(nullptr);
  shell_.setMapTextFilters(std::nullopt, std::nullopt);
  shell_.redrawMap();
  shell_.releaseListingMapObjects();
  // A listing whose map object was freed above is saved without it unless it gets it back,
  // so the early stops restore too.
  struct Restore {
    DataManagementShell& shell;
    ~Restore() { shell.restoreListingMapObjects(); }
  } restore{shell_};
  // The result is computed before restore's destructor runs, so listings get their map objects
  // back after the new providers have been set.
  return rebuild();
}

// Falls back to the standard activity when the chosen one is unknown to the manifest or its
// required package is disabled. The fallback is written to the shell too, replacing the active
// choice there. An activity without a required package is accepted as it is.
bool DataManagement::chooseActivity() {
  manifest_->setActiveActivityName(shell_.activeActivity());
  if (manifest_->activeActivity()) {
    const std::shared_ptr<DataPackage>& required = manifest_->activeActivity()->requiredPackage();
    if (!required || !required->disabled()) return true;
  }
  // The standard activity's own required package is not tested again.
  shell_.setActiveActivity(kStandardActivity);
  manifest_->setActiveActivityName(kStandardActivity);
  return manifest_->activeActivity() != nullptr;
}

bool DataManagement::rebuild() {
  manifest_ = DataManifest::standardManifest();
  if (!manifest_ || !chooseActivity()) return false;
  const std::shared_ptr<DataActivity> activity = manifest_->activeActivity();

  // Metadata gets a pass of its own so that the lookup of "osm" below does not depend on the
  // manifest's order. A failed load of a non-optional set ends the rebuild here, whereas the next
  // pass carries on and only turns the result false.
  for (const std::shared_ptr<Dataset>& dataset : manifest_->datasets()) {
    if (dataset->datasetClass() != DatasetClass::Metadata || !dataset->isAvailable()) continue;
    if (!dataset->load() && dataset->kind() != Dataset::kOptional) return false;
  }
  osmMetadata_ = FindMetadataSet("osm");

  bool result = true;
  for (const std::shared_ptr<Dataset>& dataset : manifest_->datasets()) {
    if (dataset->datasetClass() == DatasetClass::Metadata) continue;
    if (dataset->isAvailable() && !dataset->load()) {
      if (auto map = std::dynamic_pointer_cast<MapDataset>(dataset)) {
        datasets::Warn(ns::format("Warning: Unloadable MCTS: %@", dataset->name()));
        // A file that stays is not installed either: the next update fetches it over. The
        // log says which happened, and why a removal failed.
        std::string error;
        if (!map->provider()) {
          datasets::Warn("Warning: May have become corrupt during download; it has no file to delete");
        } else if (ns::FileManager::removeItemAtPath(map->provider()->path, &error)) {
          datasets::Warn("Warning: May have become corrupt during download, DELETED IT!");
        } else {
          datasets::Warn("Warning: May have become corrupt during download, but could not delete it: " + error);
        }
        // Without this the dataset still counts as installed and no update fetches it.
        dataset->forgetInstalledVersion();
      }
      if (dataset->kind() != Dataset::kOptional) result = false;
    }
    // Unavailable and failed datasets get this far as well, so guidesDataset_ may point to one
    // that is not installed; guidesInstalled therefore asks isAvailable. The required flag is
    // cleared here and set again below for the active package, so a provider outside that package
    // does not keep it.
    if (auto provider = std::dynamic_pointer_cast<ProviderDataset>(dataset)) {
      if (provider->provider()) provider->provider()->required = 0;
    } else if (dataset->datasetClass() == DatasetClass::Places) {
      placesDataset_ = dataset;
    } else if (dataset->datasetClass() == DatasetClass::Guides) {
      guidesDataset_ = dataset;
    } else if (dataset->datasetClass() == DatasetClass::Strings || dataset->hasTag("help")) {
      continue;
    } else if (auto contents = std::dynamic_pointer_cast<ContentsDataset>(dataset);
               contents && contents->hasTag("fonts") && !contents->files().empty()) {
      shell_.registerMapFonts(contents->files());
    }
  }

  const std::shared_ptr<DataPackage>& required = activity->requiredPackage();
  if (required) {
    for (const std::shared_ptr<Dataset>& dataset : required->datasets()) {
      auto provider = std::dynamic_pointer_cast<ProviderDataset>(dataset);
      if (provider && provider->provider()) provider->provider()->required = 1;
    }
  }
  std::vector<RefPtr<DataProvider>> providers;
  for (const std::shared_ptr<Dataset>& dataset : activity->providerDatasets()) {
    auto provider = std::dynamic_pointer_cast<ProviderDataset>(dataset);
    if (provider && provider->isAvailable() && provider->provider()) providers.push_back(provider->provider());
  }
  shell_.setMapProviders(std::move(providers));
  shell_.setMapUseProperRenderingOrder(manifest_->useProperRenderingOrder());

  if (required) {
    const Bounds2Cd& bounds = required->bounds();
    shell_.setMapBoundingBox(bounds);
    shell_.setMapZoomRange(required->minZoom(), required->maxZoom());
    // An inverted box counts as no restriction, so location stays on. With a proper box, location
    // is switched off when the current position lies outside it, and nothing here switches it on
    // again.
    const bool valid = bounds.min().x <= bounds.max().x && bounds.min().y <= bounds.max().y;
    if (shell_.locationEnabled() && valid && !InsideWrapped(bounds, shell_.currentLocationVec()))
      shell_.setLocationEnabled(false);
  } else {
    shell_.setMapZoomRange(0, 19);
  }

  if (!loadStylesheet()) return false;
  shell_.setMapTextFilters(kLabelledWaysFilter, kLabelledPointsFilter);
  shell_.setMapNeedsDisplay();
  return result;
}

// Needs only a loaded manifest, so it can run again without reloading datasets. On failure the map
// keeps whatever stylesheet it had.
bool DataManagement::loadStylesheet() {
  std::shared_ptr<DataActivity> activity = manifest_ ? manifest_->activeActivity() : nullptr;
  auto style = activity ? std::dynamic_pointer_cast<StyleDataset>(activity->styleDataset()) : nullptr;
  stylesheet_t* stylesheet = style ? style->loadStylesheetWithScale(shell_.mapContentScale()) : nullptr;
  if (!stylesheet) return false;
  shell_.setMapStylesheet(stylesheet);
  // A new stylesheet has every style switched on.
  auto options = std::dynamic_pointer_cast<OptionsDataset>(activity->optionsDataset());
  if (options && optionsShell_) options->applyOptions(*optionsShell_);
  activateMapLanguages();
  return true;
}

// Null covers every miss alike: no manifest, dataset unknown or unavailable, no tile at the point,
// or no data from the shell.
RefPtr<MapData> DataManagement::mapDataOfDatasetAt(const std::string& name, Vec2Ci point, bool cacheOnly) {
  auto dataset = manifest_ ? std::dynamic_pointer_cast<MapDataset>(manifest_->datasetWithName(name)) : nullptr;
  if (!dataset || !dataset->isAvailable() || !dataset->provider()) return nullptr;
  DataProvider* provider = dataset->provider().get();
  const tile_descriptor_t tile = provider->TileAtPoint(point);
  if (tile.zoom == kNoTile) return nullptr;
  return shell_.mapTileData(TileID(tile, provider), cacheOnly);
}

std::optional<double> DataManagement::elevationFrom(const char* name, Vec2Cd point, bool cacheOnly) {
  // Clamping applies only to the tile lookup: (-5, 4294967300.2) looks up (0, 4294967295), while
  // ElevationAt receives the original point.
  RefPtr<MapData> data = mapDataOfDatasetAt(name, {GridCoordinate(point.x), GridCoordinate(point.y)}, cacheOnly);
  if (!data || data->kind != kMapDataRaster) return std::nullopt;
  return static_cast<const RasterMapData*>(data.get())->ElevationAt(point.x, point.y);
}

double DataManagement::elevationAtLoc(Vec2Cd point, bool allowApproximation, bool cacheOnly) {
  // A detailed tile's answer stands, NaN included; only missing data falls back.
  std::optional<double> elevation = elevationFrom("ov_dem", point, cacheOnly);
  if (!elevation && allowApproximation) elevation = elevationFrom("ov_dem_low", point, cacheOnly);
  // NaN therefore means either that no tile data was found or that the tile itself answered NaN;
  // callers cannot tell which.
  return elevation.value_or(std::numeric_limits<double>::quiet_NaN());
}

bool DataManagement::findClosestPointOnWay(Vec2Ci* point, const RefPtr<Filter>& filter, const data_source_t* datasource,
                                           uint8_t minZ) {
  // The id indexes the tile's lists further down, so it must be below MAX_SOURCES.
  if (!manifest_ || !datasource || datasource->id >= MAX_SOURCES || !filter) return false;
  // The search box reaches 96 times the map scale each way. At scale 10 that is 960 units, so x =
  // 5000 gives 4040 to 5960, and x = 300 gives 0 to 1260: the box is cut at the world's edge, not
  // wrapped.
  const double r = shell_.mapScale() * 96;
  const Bounds2Ci box{{{GridCoordinate(point->x - r), GridCoordinate(point->y - r)},
                       {GridCoordinate(point->x + r), GridCoordinate(point->y + r)}}};
  // Zoomed out, the search still uses at least minZ. With minZ 7 at map zoom 4, a provider
  // covering zooms 0 to 6 is skipped and one covering 5 to 9 is used.
  const uint8_t z = static_cast<uint8_t>(std::max<uint32_t>(minZ, shell_.mapZoomLevel()));
  for (const std::shared_ptr<Dataset>& dataset : manifest_->datasets()) {
    const std::string& name = dataset->name();
    if (!dataset->isAvailable() || (name != "ov_city" && name != "ov_region" && name != "ov_country")) continue;
    auto map = std::dynamic_pointer_cast<ProviderDataset>(dataset);
    DataProvider* provider = map ? map->provider().get() : nullptr;
    if (!provider || provider->disabled || z < provider->minZoom || z > provider->maxZoom) continue;
    const tile_descriptor_t tile = provider->TileAtPoint(*point);
    if (tile.zoom == kNoTile) continue;
    RefPtr<MapData> data = shell_.mapTileData(TileID(tile, provider), false);
    if (!data || data->kind != kMapDataVector) continue;
    // Built anew for each tile because the bounds test takes the tile along with the box. A way
    // has to pass both this test and the caller's filter.
    RefPtr<Filter> within(new Filter_and<false, 2>(RefPtr<Filter>(new BoundsTestFilter(box, tile)), filter));
    const map_obj_list_t* list = static_cast<const VectorMapData*>(data.get())->lists[datasource->id];
    // The first dataset in manifest order with a match ends the search; distances are not compared
    // between datasets.
    if (list && FindClosestPointOnWays(point, list, within.get())) return true;
  }
  return false;
}

bool DataManagement::findClosestPointOnRoad(Vec2Ci* point) {
  // Compiled against the schema of the last load: a reload may bring another one.
  if (!roadFilter_ || roadFilterSchema_ != osmMetadata_) {
    // Without osm metadata the filter stays null, and findClosestPointOnWay then returns false.
    roadFilter_ = osmMetadata_ ? ParseFilter("[highway]", osmMetadata_) : nullptr;
    roadFilterSchema_ = osmMetadata_;
  }
  return findClosestPointOnWay(point, roadFilter_, find_ds("osm_street"), 7);
}
