#include "mapview/FrameObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DataProvider.h"
#include "data/MapObjects.h"
#include "style/Symbolizers.h"

namespace {

point_symbolizer_t Symbolizer(int16_t order, uint32_t serial) {
  point_symbolizer_t s{};
  s.type = kSymbolizerPoint;
  s.order = order;
  s.serial = serial;
  return s;
}

// The objects of the front buffer by their x coordinate.
std::vector<int> FrontXs(FrameObjectManager& manager) {
  std::vector<int> xs;
  auto front = manager.front();
  for (const FrameObject& record : front.records()) xs.push_back(record.object->pt.x);
  return xs;
}

TEST(FrameObjectsTest, CommitKeepsSymbolizedRecordsSortedByOrderThenSerialStably) {
  RefPtr<DataProvider> provider(new DataProvider());
  const TileID a({14, 1, 1}, provider.get()), b({14, 2, 1}, provider.get());
  point_symbolizer_t late = Symbolizer(2, 1), early = Symbolizer(1, 9), earlyFirst = Symbolizer(1, 3);
  std::vector<poi_t> pois(7);
  for (size_t i = 0; i < pois.size(); ++i) pois[i].pt = {static_cast<uint32_t>(i), 0u};
  const point_symbolizer_t* symbolizers[] = {&late, nullptr, &early, &earlyFirst, &early, nullptr, &earlyFirst};

  FrameObjectManager manager;
  EXPECT_TRUE(FrontXs(manager).empty());
  {
    std::lock_guard<std::mutex> guard(manager.stagingLock());
    for (size_t i = 0; i < pois.size(); ++i) manager.add({&pois[i], symbolizers[i], i < 4 ? a : b});
    // Nothing shows before the commit.
    EXPECT_TRUE(FrontXs(manager).empty());
    manager.commit();
  }
  // Order 1 before 2; serial 3 before 9; equal records keep their staging order; the
  // records without a symbolizer (1 and 5) are dropped.
  EXPECT_EQ(FrontXs(manager), (std::vector<int>{3, 6, 2, 4, 0}));
  EXPECT_EQ(manager.stagedCount(), 7u);

  // Removing a tile keeps the rest in order; the front changes only with a commit.
  manager.removeTile(a);
  EXPECT_EQ(FrontXs(manager), (std::vector<int>{3, 6, 2, 4, 0}));
  {
    std::lock_guard<std::mutex> guard(manager.stagingLock());
    manager.commit();
  }
  EXPECT_EQ(FrontXs(manager), (std::vector<int>{6, 4}));
  // The buffer that was the front before is emptied by the commit after.
  {
    std::lock_guard<std::mutex> guard(manager.stagingLock());
    manager.commit();
  }
  EXPECT_EQ(FrontXs(manager), (std::vector<int>{6, 4}));

  manager.clear();
  EXPECT_TRUE(FrontXs(manager).empty());
  EXPECT_EQ(manager.stagedCount(), 0u);
}

TEST(FrameObjectsTest, DataTilesLoadOverlaysFirstContoursLastThenNearestTheCentre) {
  RefPtr<DataProvider> map(new DataProvider("map"));
  RefPtr<DataProvider> overlay(new DataProvider("overlay"));
  overlay->overlay = 1;
  RefPtr<DataProvider> contours(new DataProvider("contours"));
  contours->kind = kProviderContour;
  // Zoom 2: tiles 2^30 units wide; the centre lies in tile (1, 1).
  const Vec2Cd center{1.5 * 1073741824.0, 1.5 * 1073741824.0};
  std::vector<TileID> tiles = {
      {{2, 1, 1}, contours.get()}, {{2, 3, 3}, map.get()}, {{2, 1, 1}, map.get()}, {{2, 3, 3}, overlay.get()},
      {{2, 0, 0}, contours.get()}, {{2, 1, 2}, map.get()}, {{2, 2, 1}, map.get()},
  };
  SortDataTilesForLoading(tiles, center);
  std::vector<std::string> order;
  for (const TileID& id : tiles) {
    order.push_back(id.provider->path + std::to_string(id.tile.x) + std::to_string(id.tile.y));
  }
  // (1, 2) and (2, 1) tie and keep the listing's order.
  EXPECT_EQ(order,
            (std::vector<std::string>{"overlay33", "map11", "map12", "map21", "map33", "contours11", "contours00"}));
}

}  // namespace
