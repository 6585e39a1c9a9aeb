/*
 * Finds the source raster behind a contour tile by the tile's centre, turns the raster's height
 * range into multiples of the interval, and traces those not skipped into tagged ways. HasTile,
 * EnumerateTilesInBounds and LoadTile share the centre lookup, so they agree on the source tile.
 * LoadTile needs dataTileCache set beforehand; it returns null when an input is missing, but an
 * empty tile when no level fits the heights.
 */
#include "data/ContourDataProvider.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "data/Contours.h"
#include "data/DataTileCache.h"
#include "data/MetadataSet.h"
#include "data/RasterMapData.h"
#include "data/TileRange.h"

namespace {

// The zoom by which a source's TileAtPoint says that it has no tile there.
constexpr uint32_t kNoTile = 0xffffffffu;
// One international foot in metres: the double just below the one nearest 0.3048.
constexpr double kMetresPerFoot = 0.30479999999999996;

// The middle of a tile as unsigned 32-bit world coordinates (0 at zoom 0).
Vec2Ci TileCentre(const tile_descriptor_t& tile) {
  // At zoom 0 the addition wraps to 0. At zoom 1 the span is 0x80000000, so column 1 has its
  // centre at 0xC0000000.
  const uint32_t span = (0xffffffffu >> tile.zoom) + 1;
  return {static_cast<uint32_t>(tile.x) * span + span / 2, static_cast<uint32_t>(tile.y) * span + span / 2};
}

// Whether v divides the level: -1 divides every level, 0 only the level 0.
bool Divides(int32_t v, int32_t q) {
  if (v == -1) return true;
  if (v == 0) return q == 0;
  return q % v == 0;
}

// Division truncates toward zero, so a negative inexact quotient needs one less: FloorDiv(-7, 5)
// is -2 and CeilDiv(-7, 5) is -1. Heights below sea level rely on this.
int32_t FloorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int32_t CeilDiv(int32_t a, int32_t b) { return -FloorDiv(-a, b); }

// Adds a tag made from text by the key's type.
void AddTextTag(map_obj_t* obj, MetadataSet* schema, uint16_t key, const char* text) {
  feature_t tag;
  MakeFeature(&tag, schema, key, text);
  FeatureSet::AddTag(obj->features, tag);
  ReleaseFeatureValue(&tag, schema);
}

}  // namespace

ContourDataProvider::ContourDataProvider(DataProvider* source, int32_t unit, int32_t interval,
                                         std::vector<int32_t> indexValues, std::vector<int32_t> skipValues,
                                         int32_t level)
    : DataProvider({}, source ? source->metadata.get() : nullptr),
      source(source),
      unit(unit),
      interval(interval),
      indexValues(std::move(indexValues)),
      skipValues(std::move(skipValues)),
      level(level) {
  kind = kProviderContour;
  name = (source ? source->name : std::string()) + ":contour_gen";
  if (source) {
    minZoom = source->minZoom;
    maxZoom = source->maxZoom;
  }
  // Must follow the copy of the source's zoom range. The parameter hides the member, hence this->.
  if (this->level < 0) this->level = minZoom;
}

ContourDataProvider::~ContourDataProvider() = default;

bool ContourDataProvider::Open() { return IsValidInterval(interval); }

tile_descriptor_t ContourDataProvider::TileAtPoint(Vec2Ci point) const {
  return TileAtWorldPoint(static_cast<uint32_t>(level), point);
}

void ContourDataProvider::EnumerateTilesInBounds(const std::function<bool(tile_descriptor_t)>& callback,
                                                 const Bounds2Cd& bounds) const {
  if (!source) return;
  const uint32_t zoom = static_cast<uint32_t>(level);
  const uint32_t mask = TileMask(zoom);
  ForEachTileInBounds(zoom, bounds, [&](const tile_descriptor_t& tile) {
    tile_descriptor_t wrapped{zoom, static_cast<int32_t>(static_cast<uint32_t>(tile.x) & mask),
                              static_cast<int32_t>(static_cast<uint32_t>(tile.y) & mask)};
    // Answering false moves on to the next tile instead of ending the walk.
    if (source->TileAtPoint(TileCentre(wrapped)).zoom == kNoTile) return false;
    return callback(wrapped);
  });
}

bool ContourDataProvider::HasTile(const tile_descriptor_t& tile) const {
  if (!source) return false;
  tile_descriptor_t sourceTile = source->TileAtPoint(TileCentre(tile));
  // This asks the source, not the cache, so LoadTile can still return null after a true answer.
  return sourceTile.zoom != kNoTile && source->HasTile(sourceTile);
}

RefPtr<MapData> ContourDataProvider::LoadTile(const tile_descriptor_t& tile) {
  // An interval of 0 or below would never step past the first level.
  if (!source || !dataTileCache || !IsValidInterval(interval) || tile.zoom > kMaxTileZoom) return nullptr;
  tile_descriptor_t sourceTile = source->TileAtPoint(TileCentre(tile));
  if (sourceTile.zoom == kNoTile) return nullptr;
  // Held until the return because the grid keeps a bare pointer to this raster.
  RefPtr<MapData> cached = dataTileCache->Find(TileID(sourceTile, source.get()));
  if (!cached || cached->kind != kMapDataRaster) return nullptr;
  const auto& raster = static_cast<const RasterMapData&>(*cached);

  ContourGrid grid;
  if (!grid.Init(raster) || grid.highest < grid.lowest) return nullptr;

  // A line needs a sample strictly above the level, so in metres the highest sample itself gives
  // none. Heights 100 to 200 give 100 to 199, and an interval of 50 then traces 100 and 150.
  int32_t lo = grid.lowest, hi = grid.highest - 1;
  if (unit == kContourFeet) {
    lo = static_cast<int32_t>(std::ceil(static_cast<float>(lo) * 3.28084f));
    hi = static_cast<int32_t>(std::floor(static_cast<float>(hi) * 3.28084f));
  }
  const int32_t step = interval;
  // Both ends round inwards to multiples of the step. With 101 to 149 and step 50, first is 150
  // and last 100, which means no level.
  const int32_t first = step * CeilDiv(lo, step);
  const int32_t last = step * FloorDiv(hi, step);

  MetadataSet* osm = FindMetadataSet("osm");
  if (!osm) return nullptr;
  const uint16_t elevationKey = osm->FindKey("elevation");
  const uint16_t indexKey = osm->FindKey("index");
  if (elevationKey == 0 || indexKey == 0) return nullptr;

  RefPtr<VectorMapData> data(new VectorMapData(tile, osm, kObjectListPerObject));
  data->provider = this;
  if (last < first) return data;

  // A double holds the full 2^32 span of zoom 0, which 32 bits cannot.
  const double span = std::ldexp(1.0, 32 - static_cast<int>(tile.zoom));
  const double x0 = tile.x * span, y0 = tile.y * span;
  for (int32_t q = first; q <= last; q += step) {
    bool skipped = false;
    // One divisor is enough to drop a level: with interval 50, a skip value of 100 leaves 50, 150
    // and so on.
    for (int32_t v : skipValues) skipped = skipped || Divides(v, q);
    if (skipped) continue;
    const double metres = unit == kContourFeet ? q * kMetresPerFoot : q;
    std::vector<path_t> lines = TraceContoursInBox(grid, metres, x0, y0, x0 + span - 1, y0 + span - 1);
    const char* unitText = unit == kContourFeet ? "ft" : "m";
    // A way holds at most 65535 paths; a level with more lines gets more ways.
    for (size_t start = 0; start < lines.size(); start += 65535) {
      const size_t count = std::min<size_t>(lines.size() - start, 65535);
      auto* way = static_cast<way_t*>(NewMapObject(1, osm));
      char text[24];
      std::snprintf(text, sizeof(text), "%i", q);
      AddTextTag(way, osm, elevationKey, text);
      // The order of indexValues matters, as the first match ends the search: level 200 gets
      // "100m" from {100, 50} but "50m" from {50, 100}.
      for (int32_t v : indexValues) {
        if (!Divides(v, q)) continue;
        std::snprintf(text, sizeof(text), "%i%s", v, unitText);
        AddTextTag(way, osm, indexKey, text);
        break;
      }
      auto* outer = static_cast<path_t*>(std::malloc(sizeof(path_t) * count));
      // Copies the path records only; outer and lines then point at the same point arrays, which
      // must be freed once.
      for (size_t i = 0; i < count; ++i) outer[i] = lines[start + i];
      SetWayPathLists(way, outer, static_cast<uint16_t>(count), nullptr, 0);
      PackWayBounds(way, tile);
      data->AddObject(way);
    }
  }
  return data;
}
