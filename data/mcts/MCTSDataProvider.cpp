/*
 * Serves the tiles of a dataset from part files named after their tile keys, steered by an index
 * that says which tiles are cut into deeper ones. Open builds a new State aside and swaps it in
 * under stateLock_, and a query takes one Snapshot and works on it, so a reopening halfway never
 * mixes two installations. The box and point lookups walk the index down from zoom 0 and give out
 * tiles that it does not cut further. Loading turns a tile into a path with PartPath and passes it
 * to the reader for that part.
 */
#include "data/mcts/MCTSDataProvider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Files.h"
#include "base/Logging.h"
#include "data/MBTReader.h"
#include "data/RasterMapData.h"
#include "data/TileRange.h"

namespace {

using Callback = std::function<bool(tile_descriptor_t)>;

// The tiles of one level over the box; cut tiles go down a level with the box clipped to
// them. Every cut leads to a deeper zoom (the index refuses others), so the walk ends.
void Walk(const MCTSIndex& index, uint32_t zoom, const Bounds2Cd& box, const Callback& callback) {
  if (box.IsEmpty()) return;
  const uint32_t mask = TileMask(zoom);
  // The side of a tile in world units, 1048576 at zoom 12. It is a double because the 2^32 of zoom
  // 0 does not fit 32 bits.
  const double span = std::ldexp(1.0, 32 - static_cast<int>(zoom));
  ForEachTileInBounds(zoom, box, [&](const tile_descriptor_t& tile) {
    // Going through unsigned makes the mask fold negative columns too: under a mask of 3, x = -1
    // becomes 3.
    tile_descriptor_t wrapped{zoom, static_cast<int32_t>(static_cast<uint32_t>(tile.x) & mask),
                              static_cast<int32_t>(static_cast<uint32_t>(tile.y) & mask)};
    const int32_t* next = index.Find(wrapped);
    // A tile that is unlisted or listed with 0 is a leaf. The callback's answer is passed on, so
    // true ends the loop over this level.
    if (!next || (*next <= 0 && *next != kMCTSNoData)) return callback(wrapped);
    if (*next == kMCTSNoData) return false;
    // The box of the tile as listed, beyond the world's edge where the box reaches there.
    Bounds2Cd own{{{tile.x * span, tile.y * span}, {tile.x * span + span - 1, tile.y * span + span - 1}}};
    // Without the clipping, a cut tile would also list the children of its neighbours, and those
    // would be reported twice. The tile's box ends at span - 1 for the same reason: at zoom 1,
    // tile 0 covers 0 to 2147483647 and stops short of tile 1.
    Bounds2Cd clipped{{{std::max(box.b[0].x, own.b[0].x), std::max(box.b[0].y, own.b[0].y)},
                       {std::min(box.b[1].x, own.b[1].x), std::min(box.b[1].y, own.b[1].y)}}};
    Walk(index, static_cast<uint32_t>(*next), clipped, callback);
    return false;
  });
}

}  // namespace

MCTSDataProvider::MCTSDataProvider(std::string indexPath) : DataProvider(std::move(indexPath)) {
  kind = kProviderMCTS;
  tileFolder = RemovePathExtension(path);
  // Gives Snapshot something to return before the first Open: an index of version 0, for which
  // HasTile answers false.
  state_ = std::make_shared<State>(State{tileFolder, {}});
}

MCTSDataProvider::~MCTSDataProvider() = default;

// Changes the configuration alone. Queries keep using the old snapshot until Open is called.
void MCTSDataProvider::SetIndexPath(std::string indexPath) {
  path = std::move(indexPath);
  tileFolder = RemovePathExtension(path);
}

bool MCTSDataProvider::Open() {
  auto state = std::make_shared<State>();
  state->tileFolder = tileFolder;
  // The file is read before the lock is taken, so readers wait for no more than the pointer swap.
  // A failed load is published as well and replaces the earlier index.
  bool ok = state->index.Load(path);
  std::lock_guard<std::mutex> guard(stateLock_);
  state_ = std::move(state);
  return ok;
}

// The lock covers just the copy of the pointer. The returned pointer then keeps its State alive,
// even when Open replaces it meanwhile.
std::shared_ptr<const MCTSDataProvider::State> MCTSDataProvider::Snapshot() const {
  std::lock_guard<std::mutex> guard(stateLock_);
  return state_;
}

std::shared_ptr<const MCTSIndex> MCTSDataProvider::Index() const {
  std::shared_ptr<const State> state = Snapshot();
  // Points at the index but shares ownership of the whole State, so the index stays valid after a
  // later Open.
  return std::shared_ptr<const MCTSIndex>(state, &state->index);
}

// If (0, 0, 0) is cut to zoom 8 and the tile found there is unlisted, the answer is that zoom 8
// tile. With an empty index the first Find fails and the answer is (0, 0, 0).
tile_descriptor_t MCTSDataProvider::TileAtPoint(Vec2Ci point) const {
  std::shared_ptr<const State> state = Snapshot();
  tile_descriptor_t tile{0, 0, 0};
  // Each cut leads deeper, so the walk ends by zoom 31 at the latest.
  while (const int32_t* next = state->index.Find(tile)) {
    if (*next == kMCTSNoData) return {0xffffffffu, 0, 0};
    if (*next <= 0) break;
    tile = TileAtWorldPoint(static_cast<uint32_t>(*next), point);
  }
  return tile;
}

void MCTSDataProvider::EnumerateTilesInBounds(const Callback& callback, const Bounds2Cd& bounds) const {
  std::shared_ptr<const State> state = Snapshot();
  Walk(state->index, 0, bounds, callback);
}

// Takes the state as a parameter so that LoadTile checks and reads files of the same snapshot.
bool MCTSDataProvider::HasTileIn(const State& state, const tile_descriptor_t& tile) {
  // An empty index names no suffixes, so without this test the loop would check nothing and answer
  // true.
  if (!state.index.IsLoaded()) return false;
  for (int part = 0; part < kMCTSPartCount; ++part) {
    if (state.index.suffixes[part].empty()) continue;
    if (!base::FileExists(PartPath(state, tile, part).c_str())) return false;
  }
  return true;
}

bool MCTSDataProvider::HasTile(const tile_descriptor_t& tile) const { return HasTileIn(*Snapshot(), tile); }

RefPtr<MapData> MCTSDataProvider::LoadTile(const tile_descriptor_t& tile) {
  std::shared_ptr<const State> state = Snapshot();
  if (!HasTileIn(*state, tile)) return nullptr;
  if (!state->index.suffixes[kMCTSPartMBT].empty()) {
    const std::string path = PartPath(*state, tile, kMCTSPartMBT);
    RefPtr<VectorMapData> data = LoadMBTTile(path, metadata.get(), tile);
    if (!data) {
      // The file is there (HasTile), so it is damaged: the reader itself says nothing.
      LOG(ERROR) << "Cannot read the map tile " << path;
      return nullptr;
    }
    data->provider = this;
    return data;
  }
  if (!state->index.suffixes[kMCTSPartRaster].empty()) {
    const std::string path = PartPath(*state, tile, kMCTSPartRaster);
    RefPtr<RasterMapData> raster = data::RasterDataLoaderGFWX(path).load();
    if (!raster) {
      LOG(ERROR) << "Cannot read the map tile " << path;
      return nullptr;
    }
    raster->tile = tile;
    raster->metadata = metadata;
    raster->provider = this;
    return raster;
  }
  // Reached when the index names neither a vector nor a raster suffix, for example only "mbt_aux".
  return nullptr;
}

// The caller sets context.tile; the path and metadata are filled in here. Unlike the other
// overload, this one does not check first that the part files exist.
RefPtr<VectorMapData> MCTSDataProvider::LoadTile(MBTLoadContext& context) {
  context.path = PartPath(*Snapshot(), context.tile, kMCTSPartMBT);
  context.metadata = metadata.get();
  if (!ReadMBTFile(context)) return nullptr;
  context.data->provider = this;
  return context.data;
}

bool MCTSDataProvider::LoadAux(VectorMapData& data) {
  // Features loaded earlier are kept, so a repeated call reads no file.
  if (data.auxFeatures) return true;
  return LoadAuxFeatures(&data, PartPath(*Snapshot(), data.tile, kMCTSPartAux));
}

bool MCTSDataProvider::HasPart(int part) const {
  if (part < 0 || part >= kMCTSPartCount) return false;
  return !Snapshot()->index.suffixes[part].empty();
}

// A part out of range, or one without a suffix, yields the bare key, such as "12_2200_2650".
std::string MCTSDataProvider::FileName(const State& state, const tile_descriptor_t& tile, int part) {
  char key[kTileKeyBufferSize];
  FormatTileKey(tile, key, sizeof(key));
  std::string result = key;
  if (part >= 0 && part < kMCTSPartCount) result += state.index.suffixes[part];
  return result;
}

std::string MCTSDataProvider::PartPath(const State& state, const tile_descriptor_t& tile, int part) {
  return state.tileFolder + "/" + FileName(state, tile, part);
}

std::string MCTSDataProvider::GetTileFileName(const tile_descriptor_t& tile, int part) const {
  return FileName(*Snapshot(), tile, part);
}

std::string MCTSDataProvider::GetTilePath(const tile_descriptor_t& tile, int part) const {
  return PartPath(*Snapshot(), tile, part);
}
