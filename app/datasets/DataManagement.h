// The data side of the application delegate: which datasets the running map uses and the
// map-language key table. The delegate owns it and lends it the few things of the shell it
// needs through `DataManagementShell`.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "data/DataProvider.h"

class Dataset;
class DataManifest;
class Filter;
class MapData;
class MetadataSet;
class OptionsShell;
struct TileID;
struct data_source_t;
struct stylesheet_t;

// Posted, with no object, before the datasets are rebuilt: observers drop every reference
// they hold to datasets, places and providers.
inline constexpr const char* kUpdateInvalidatedDataNotification = "OVUpdateInvalidatedData";

// What data management needs of the rest of the shell.
class DataManagementShell {
 public:
  virtual ~DataManagementShell() = default;
  // The map-language settings: tag keys such as "name:de", or "name".
  virtual std::string primaryMapLanguage() const = 0;
  virtual std::string secondaryMapLanguage() const = 0;
  // Labels changed: clear the map view's tile cache and queue and redisplay it.
  virtual void redrawMap() = 0;

  // The map activity setting.
  virtual std::string activeActivity() const = 0;
  virtual void setActiveActivity(const std::string& name) = 0;

  // The map view.
  virtual void setMapProviders(std::vector<RefPtr<DataProvider>> providers) = 0;
  // Takes over the stylesheet; null removes the current one.
  virtual void setMapStylesheet(stylesheet_t* stylesheet) = 0;
  // The scale the map view draws at (device pixels per point).
  virtual float mapContentScale() const = 0;
  // Null filters show every label.
  virtual void setMapTextFilters(std::optional<std::string> way, std::optional<std::string> poi) = 0;
  virtual void registerMapFonts(const std::vector<std::string>& paths) = 0;
  virtual void setMapUseProperRenderingOrder(bool proper) = 0;
  virtual void setMapBoundingBox(const Bounds2Cd& bounds) = 0;
  virtual void setMapZoomRange(int minZoom, int maxZoom) = 0;
  virtual void setMapNeedsDisplay() = 0;
  // World units per point and the zoom level of the map view.
  virtual double mapScale() const = 0;
  virtual uint32_t mapZoomLevel() const = 0;
  // The map view's data of a tile: from its data tile cache only, or else loaded on the
  // spot. Null without a map view or data.
  virtual RefPtr<MapData> mapTileData(const TileID& tile, bool cacheOnly) = 0;

  // The location manager; the position in world coordinates.
  virtual bool locationEnabled() const = 0;
  virtual void setLocationEnabled(bool enabled) = 0;
  virtual Vec2Cd currentLocationVec() const = 0;

  // The user's listings: free their map objects before the data goes, rebuild them from
  // the new data afterwards (with the place type rules registered again first).
  virtual void releaseListingMapObjects() = 0;
  virtual void restoreListingMapObjects() = 0;
};

class DataManagement {
 public:
  // Answers the application's elevation queries while it lives.
  explicit DataManagement(DataManagementShell& shell);
  ~DataManagement();
  DataManagement(const DataManagement&) = delete;
  DataManagement& operator=(const DataManagement&) = delete;

  // The "osm" tag schema; not owned (schemas stay registered for the process).
  MetadataSet* osmMetadata() const { return osmMetadata_; }
  void setOsmMetadata(MetadataSet* metadata) { osmMetadata_ = metadata; }
  const std::shared_ptr<DataManifest>& manifest() const { return manifest_; }
  // The places dataset of the manifest, or null.
  const std::shared_ptr<Dataset>& placesDataset() const { return placesDataset_; }
  void setPlacesDataset(std::shared_ptr<Dataset> dataset) { placesDataset_ = std::move(dataset); }
  const std::shared_ptr<Dataset>& guidesDataset() const { return guidesDataset_; }
  void setGuidesDataset(std::shared_ptr<Dataset> dataset) { guidesDataset_ = std::move(dataset); }

  // Rebuilds the key table's entry for "name" from the map-language settings: the primary
  // and the secondary language, then "int_name" when either is "name:en" (else "name:en"),
  // then "name" unless either setting is "name"; keys the schema lacks are left out
  // except "name". Empty without a schema. Redraws the map.
  void activateMapLanguages();
  bool guidesInstalled() const;

  // Rebuilds the data model from the standard manifest and hands the active activity's
  // providers, bounds, zoom range and stylesheet to the map view. True when the manifest,
  // the activity, every non-optional dataset and the stylesheet loaded; the rebuild goes
  // as far as it can either way, and the listings get their map objects back on every path.
  bool loadDatasets();
  // Installs the active activity's stylesheet in the map view, applies the activity's map
  // options to it (with an options shell) and re-applies the map languages; false when
  // the activity has no loadable style.
  bool loadStylesheet();
  // Where the map options apply; none leaves them to the caller. Not owned.
  void setOptionsShell(OptionsShell* shell) { optionsShell_ = shell; }

  // The elevation in metres at a world point from the detailed elevation dataset, else,
  // with approximation allowed, the coarse one; NaN when unknown. With cacheOnly no tile
  // is loaded.
  double elevationAtLoc(Vec2Cd point, bool allowApproximation, bool cacheOnly);
  // Moves the point onto the nearest way the filter passes, within 96 points of the map
  // view, in the city, region or country map; false, leaving it, when there is none.
  bool findClosestPointOnWay(Vec2Ci* point, const RefPtr<Filter>& filter, const data_source_t* datasource,
                             uint8_t minZ);
  // The same for roads of the street data, from zoom 7 on.
  bool findClosestPointOnRoad(Vec2Ci* point);
  // The map view's data of the named map dataset's tile at the world point (loaded on the
  // spot unless cacheOnly); null when the dataset is missing or unavailable or has no
  // tile or data there.
  RefPtr<MapData> mapDataOfDatasetAt(const std::string& name, Vec2Ci point, bool cacheOnly);

 private:
  DataManagementShell& shell_;
  bool rebuild();
  bool chooseActivity();
  // The raster answer of the named elevation dataset; none without its data there.
  std::optional<double> elevationFrom(const char* name, Vec2Cd point, bool cacheOnly);

  MetadataSet* osmMetadata_ = nullptr;
  std::shared_ptr<DataManifest> manifest_;
  std::shared_ptr<Dataset> placesDataset_;
  std::shared_ptr<Dataset> guidesDataset_;
  // The road query's filter, compiled against the current schema; rebuilt after a reload.
  RefPtr<Filter> roadFilter_;
  MetadataSet* roadFilterSchema_ = nullptr;
  OptionsShell* optionsShell_ = nullptr;
};
