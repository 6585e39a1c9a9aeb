/*
 * Draws single map tiles from datasets through an OpenGL renderer and hands back their pixels. A
 * successful open comes first: it sets up the schema, style, providers and renderer that the other
 * methods use without checking. For each tile, render has dataFor collect the data tiles and
 * renderData draw them, while the set of damaged tiles carries over from one call to the next.
 * Listing and estimating tiles share one walk over the providers' data tiles and draw nothing.
 */
#include "tools/render_tiles/TileBatch.h"

#include <cmath>
#include <set>
#include <tuple>

#include "base/Sprite.h"
#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/FilterParser.h"
#include "data/MapData.h"
#include "data/MetadataLoader.h"
#include "data/mcts/MCTSDataProvider.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"

namespace rendertiles {

// The order matters: sprites are unloaded while the renderer still exists, and the renderer goes
// before the stylesheet, which its sprite callback searches. Left to member destruction, the
// renderer would outlive the freed stylesheet. After an open that failed early there may be
// sprites but no renderer, hence the inner check.
TileBatch::~TileBatch() {
  if (stylesheet_) {
    for (auto& [name, sprite] : stylesheet_->sprites) {
      if (renderer_) renderer_->unloadSprite(sprite);
      delete sprite;
    }
    renderer_.reset();
    FreeStylesheet(stylesheet_);
  }
}

bool TileBatch::open(const Options& options, std::string* error) {
  director_init();
  properRenderingOrder_ = options.properRenderingOrder;
  schema_ = LoadMetadataSet(options.schemaPath);
  if (!schema_) {
    *error = "cannot load the tag schema " + options.schemaPath;
    return false;
  }
  std::unique_ptr<StyleLoader> loader = StyleLoader::Create(options.stylePath, schema_);
  if (loader) stylesheet_ = BuildStylesheet(loader.get(), static_cast<float>(options.scale));
  if (!stylesheet_ || !stylesheet_->tileGroup) {
    *error = "cannot build a style with a tile group from " + options.stylePath;
    return false;
  }
  for (const std::string& path : options.datasetPaths) {
    RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(path));
    provider->metadata = schema_;
    if (!provider->Open()) {
      *error = "cannot open the dataset " + path;
      return false;
    }
    providers_.push_back(provider);
  }
  // The callbacks capture this, so the batch must stay at one address for as long as the renderer
  // lives. The stylesheet has to be built by now, as the background colour is read from it here
  // and its sprites are loaded below.
  OpenGLRenderer::Host host;
  host.tileFinishedRendering = [this](tile_t* tile) { finished_.push_back(tile); };
  host.getSprite = [this](const char* name) { return FindStylesheetSprite(stylesheet_, name); };
  const Color& bg = stylesheet_->tileGroup->background;
  host.bgColorTile = host.bgColorFrame = bg;
  renderer_ = OpenGLRenderer::Create(options.scale, host);
  if (!renderer_) {
    *error = "cannot initialise the OpenGL renderer";
    return false;
  }
  for (const std::string& font : options.fontPaths) renderer_->loadFont(font.c_str());
  for (auto& [name, sprite] : stylesheet_->sprites) renderer_->loadSprite(sprite);
  return true;
}

// Only ever sets incomplete and appends to unreadable, never resets them, so a RenderedTile reused
// for another tile keeps the earlier marks.
std::vector<RefPtr<MapData>> TileBatch::dataFor(const tile_descriptor_t& descriptor, RenderedTile* out) {
  std::vector<RefPtr<MapData>> result;
  const Bounds2Ci bounds = TileWorldBounds(descriptor);
  // The upper corner is the last whole coordinate inside the tile. Adding 1 and stepping back to
  // the nearest smaller double takes in the fractions beyond it without touching the next tile: an
  // upper x of 255 becomes just under 256. The cast comes before the addition, so the sum is not
  // made in integers.
  const Bounds2Cd box = {{{static_cast<double>(bounds.b[0].x), static_cast<double>(bounds.b[0].y)},
                          {std::nextafter(static_cast<double>(bounds.b[1].x) + 1, 0.0),
                           std::nextafter(static_cast<double>(bounds.b[1].y) + 1, 0.0)}}};
  for (const RefPtr<MCTSDataProvider>& provider : providers_) {
    const auto zoom = static_cast<int32_t>(descriptor.zoom);
    // A dataset whose zoom range leaves out this zoom adds nothing, and the tile is not marked
    // incomplete for it.
    if (zoom < provider->minZoom || zoom > provider->maxZoom) continue;
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t dataTile) {
          // The provider is part of the key because two datasets can hold a tile with the same
          // zoom, x and y, and damage in one says nothing about the other.
          const auto key =
              std::make_tuple(static_cast<const DataProvider*>(provider.get()), dataTile.zoom, dataTile.x, dataTile.y);
          const bool known = damaged_.count(key) != 0;
          RefPtr<MapData> data = known ? nullptr : provider->LoadTile(dataTile);
          if (data) {
            if (data->kind == kMapDataVector) provider->LoadAux(static_cast<VectorMapData&>(*data));
            result.push_back(data);
          } else if (known || provider->HasTile(dataTile)) {
            // Listed and on disk, yet unreadable: a damaged file, not a gap in the data.
            if (out) out->incomplete = true;
            if (!known && out) {
              const int part = provider->HasPart(kMCTSPartMBT) ? kMCTSPartMBT : kMCTSPartRaster;
              out->unreadable.push_back(provider->GetTilePath(dataTile, part));
            }
            damaged_.insert(key);
          }
          return false;
        },
        box);
  }
  return result;
}

bool TileBatch::render(const tile_descriptor_t& descriptor, RenderedTile* out, std::string* error) {
  return renderData(descriptor, dataFor(descriptor, out), out, error);
}

bool TileBatch::renderData(const tile_descriptor_t& descriptor, std::vector<RefPtr<MapData>> data, RenderedTile* out,
                           std::string* error) {
  tile_t tile;
  tile.descriptor = descriptor;
  tile.bounds = TileWorldBounds(descriptor);
  tile.renderer = renderer_.get();
  tile.data = std::move(data);
  if (out) out->dataTiles = tile.data.size();
  // From here on the render target has to be released on every path, so later failures only clear
  // ok and fall through to releaseTileData.
  tile.tileData = renderer_->allocTileData();
  if (!tile.tileData) {
    *error = "no render target for the tile";
    return false;
  }
  tile.state = kTileRendering;
  TileRenderSettings settings;
  settings.stylesheet = stylesheet_;
  settings.properRenderingOrder = properRenderingOrder_;
  // As the map view draws for the application, so that labels reaching into the tiles
  // beside come out whole there too.
  settings.wayTextFilter = kLabelledWaysFilter;
  settings.poiTextFilter = kLabelledPointsFilter;
  // The list holds pointers to tiles local to earlier calls, so it is emptied before the finish
  // callback can add this one.
  finished_.clear();
  RenderTile(*renderer_, &tile, settings, filters_);
  // Success needs the callback to have reported exactly this tile, once, besides the state not
  // being cancelled.
  bool ok = tile.state != kTileCancelled && finished_.size() == 1 && finished_[0] == &tile;
  if (!ok) *error = "the tile's render was cancelled";
  // The pixels are read before the target is released. Without out the read is skipped and the
  // render alone decides the result.
  if (ok && out && !renderer_->readTile(tile.tileData, &out->rgba, &out->width, &out->height)) {
    *error = "cannot read the tile back";
    ok = false;
  }
  renderer_->releaseTileData(tile.tileData);
  return ok;
}

// Calls visit(first, last) with the corner tiles, at the zoom, of every data tile the
// providers hold: the visual tiles of that zoom that cover it.
template <typename Visit>
void TileBatch::forEachDataTileSpan(uint32_t zoom, Visit visit) const {
  const Bounds2Cd world = {{{0, 0}, {4294967295.0, 4294967295.0}}};
  for (const RefPtr<MCTSDataProvider>& provider : providers_) {
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t dataTile) {
          const Bounds2Ci b = TileWorldBounds(dataTile);
          // The two opposite corners give an inclusive span; when both fall in the same tile,
          // first equals last and the span is that one tile.
          visit(TileAtWorldPoint(zoom, b.b[0]), TileAtWorldPoint(zoom, b.b[1]));
          return false;
        },
        world);
  }
}

// Sums the span areas without removing overlaps. A span from (4, 7) to (5, 9) adds 2 * 3 = 6, and
// four data tiles lying under one visual tile add 4 where tilesAtZoom lists one. The differences
// are widened to 64 bits before the 1 is added, so a full 32-bit span does not wrap to 0.
uint64_t TileBatch::estimateTilesAtZoom(uint32_t zoom) const {
  uint64_t total = 0;
  forEachDataTileSpan(zoom, [&](tile_descriptor_t first, tile_descriptor_t last) {
    total += (uint64_t{static_cast<uint32_t>(last.x - first.x)} + 1) *
             (uint64_t{static_cast<uint32_t>(last.y - first.y)} + 1);
  });
  return total;
}

std::vector<tile_descriptor_t> TileBatch::tilesAtZoom(uint32_t zoom) const {
  // The set drops tiles reached from several data tiles and yields the x then y order of the
  // result. It holds every tile in memory, which estimateTilesAtZoom avoids.
  std::set<std::tuple<int32_t, int32_t>> seen;
  forEachDataTileSpan(zoom, [&](tile_descriptor_t first, tile_descriptor_t last) {
    for (int32_t x = first.x; x <= last.x; ++x)
      for (int32_t y = first.y; y <= last.y; ++y) seen.emplace(x, y);
  });
  std::vector<tile_descriptor_t> tiles;
  for (const auto& [x, y] : seen) tiles.push_back({zoom, x, y});
  return tiles;
}

// Longitude comes before latitude. The degrees are first turned into an integer world point, so
// the lookup uses the same grid function as the data tile spans.
tile_descriptor_t TileAtLonLat(uint32_t zoom, double lon, double lat) {
  return TileAtWorldPoint(zoom, LonLatToWorldCi(lon, lat));
}

}  // namespace rendertiles
