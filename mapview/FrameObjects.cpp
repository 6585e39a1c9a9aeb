/*
 * Gathers point objects in a staging list and publishes them by filling whichever of two buffers
 * is not being drawn, then flipping the index. Changes to the staging list stay invisible until a
 * commit. The staging lock is taken before the swap lock. A separate function sorts data tiles
 * into loading order.
 */
#include "mapview/FrameObjects.h"

#include <algorithm>

#include "style/Symbolizers.h"

// Takes the staging lock itself, so a caller already holding it would deadlock; the same goes for
// clear.
void FrameObjectManager::removeTile(const TileID& tile) {
  std::lock_guard<std::mutex> guard(stagingLock_);
  std::erase_if(staging_, [&](const FrameObject& record) { return record.tile == tile; });
}

void FrameObjectManager::clear() {
  std::lock_guard<std::mutex> guard(stagingLock_);
  staging_.clear();
  commit();
}

void FrameObjectManager::commit() {
  // Readers use the front buffer alone, and front_ changes only in commits, which the staging lock
  // serialises, so no swap lock is needed yet.
  std::vector<FrameObject>& back = buffers_[front_ == 0 ? 1 : 0];
  back.clear();
  back.reserve(staging_.size());
  for (const FrameObject& record : staging_) {
    if (record.symbolizer) back.push_back(record);
  }
  // Runs of one symbolizer let the drawing batch its sprite.
  std::stable_sort(back.begin(), back.end(), [](const FrameObject& a, const FrameObject& b) {
    if (!a.symbolizer || !b.symbolizer) return a.symbolizer && !b.symbolizer;
    if (a.symbolizer->order != b.symbolizer->order) return a.symbolizer->order < b.symbolizer->order;
    // The serial keeps symbolizers of equal order from interleaving; within one symbolizer the
    // staging order remains.
    return a.symbolizer->serial < b.symbolizer->serial;
  });
  // Waits for a drawing pass that still holds a FrontBuffer.
  std::lock_guard<std::mutex> guard(swapLock_);
  front_ = front_ == 0 ? 1 : 0;
}

namespace {

// The centre of a tile as the visual tiles compute it.
double SquaredDistanceToCentre(const tile_descriptor_t& tile, Vec2Cd center) {
  // Zoom 0 is set apart because shifting 32 bits by 32 is undefined. At zoom 1 the side is
  // 2147483648.
  const uint32_t side = tile.zoom == 0 ? 0 : uint32_t(1) << (32 - tile.zoom);
  const double x = static_cast<double>(side * static_cast<uint32_t>(tile.x) + side / 2) + 0.5 - center.x;
  const double y = static_cast<double>(side * static_cast<uint32_t>(tile.y) + side / 2) + 0.5 - center.y;
  return x * x + y * y;
}

}  // namespace

void SortDataTilesForLoading(std::vector<TileID>& tiles, Vec2Cd center) {
  struct Keyed {
    bool overlay;
    bool contour;
    double distance;
  };
  auto key = [&](const TileID& id) {
    const DataProvider* provider = id.provider.get();
    return Keyed{provider && provider->overlay.load() != 0, provider && provider->kind == kProviderContour,
                 SquaredDistanceToCentre(id.tile, center)};
  };
  std::stable_sort(tiles.begin(), tiles.end(), [&](const TileID& a, const TileID& b) {
    const Keyed ka = key(a), kb = key(b);
    // Compared before the contour test, so a contour tile of an overlay provider still precedes
    // ordinary tiles.
    if (ka.overlay != kb.overlay) return ka.overlay;
    if (ka.contour != kb.contour) return !ka.contour;
    return ka.distance < kb.distance;
  });
}
