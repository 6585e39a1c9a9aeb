// A data-management shell with no map, no location and no settings behind it: every
// operation does nothing and every question gets a plain answer (the "name" languages,
// scale 1, zoom 14, no tile data). Tests derive from it and override what they watch.
// Header-only: for test executables that link the datasets library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/datasets/DataManagement.h"
#include "data/MapData.h"

namespace testsupport {

class NullDataManagementShell : public DataManagementShell {
 public:
  std::string primaryMapLanguage() const override { return "name"; }
  std::string secondaryMapLanguage() const override { return "name"; }
  void redrawMap() override {}
  std::string activeActivity() const override { return ""; }
  void setActiveActivity(const std::string&) override {}
  void setMapProviders(std::vector<RefPtr<DataProvider>>) override {}
  void setMapStylesheet(stylesheet_t*) override {}
  float mapContentScale() const override { return 1; }
  void setMapTextFilters(std::optional<std::string>, std::optional<std::string>) override {}
  void registerMapFonts(const std::vector<std::string>&) override {}
  void setMapUseProperRenderingOrder(bool) override {}
  void setMapBoundingBox(const Bounds2Cd&) override {}
  void setMapZoomRange(int, int) override {}
  void setMapNeedsDisplay() override {}
  double mapScale() const override { return 1; }
  uint32_t mapZoomLevel() const override { return 14; }
  RefPtr<MapData> mapTileData(const TileID&, bool) override { return nullptr; }
  bool locationEnabled() const override { return false; }
  void setLocationEnabled(bool) override {}
  Vec2Cd currentLocationVec() const override { return {}; }
  void releaseListingMapObjects() override {}
  void restoreListingMapObjects() override {}
};

}  // namespace testsupport
