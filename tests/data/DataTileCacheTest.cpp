/*
 * Pins down how cached tiles are keyed, found and removed, and that the cache can be used from two
 * threads. An entry's key is its tile's own descriptor and provider, so Add takes the tile alone.
 * Lookup and removal act on the first match in the entry order, and a removal changes that order.
 * The tiles here are empty and their providers' files are never opened.
 */
#include "data/DataTileCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The provider has to be set before Add, since it is part of the key; null is a valid value.
RefPtr<MapData> Tile(uint32_t zoom, int32_t x, int32_t y, DataProvider* provider) {
  RefPtr<VectorMapData> data(new VectorMapData({zoom, x, y}, nullptr, kObjectListPerObject));
  data->provider = provider;
  return data;
}

class DataTileCacheTest : public ::testing::Test {
 protected:
  RefPtr<DataProvider> a_{new DataProvider("a.mbt")};
  RefPtr<DataProvider> b_{new DataProvider("b.mbt")};
  DataTileCache cache_;
};

TEST_F(DataTileCacheTest, NullIsNotAdded) {
  EXPECT_FALSE(cache_.Add(nullptr));
  EXPECT_EQ(cache_.Count(), 0u);
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, a_.get())), nullptr);
}

TEST_F(DataTileCacheTest, KeysAreTheStoredTileAndTheProvider) {
  RefPtr<MapData> tile = Tile(3, 1, 1, a_.get());
  EXPECT_TRUE(cache_.Add(tile));
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, a_.get())), tile);
  // Another provider, another zoom, or the same tile one world further east: other keys.
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, b_.get())), nullptr);
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, nullptr)), nullptr);
  EXPECT_EQ(cache_.Find(TileID({4, 1, 1}, a_.get())), nullptr);
  // At zoom 3 the world is 2^3 = 8 columns wide, so column 9 lies over column 1 on the map, yet x
  // is compared as stored, without wrapping.
  EXPECT_EQ(cache_.Find(TileID({3, 1 + 8, 1}, a_.get())), nullptr);
  // Two null providers are the same.
  RefPtr<MapData> orphan = Tile(3, 1, 1, nullptr);
  cache_.Add(orphan);
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, nullptr)), orphan);
  EXPECT_TRUE(TileID({3, 1, 1}, a_.get()) == TileID({3, 1, 1}, a_.get()));
  EXPECT_FALSE(TileID({3, 1, 1}, a_.get()) == TileID({3, 9, 1}, a_.get()));
}

TEST_F(DataTileCacheTest, TheEarlierOfTwoEqualEntriesIsFound) {
  RefPtr<MapData> first = Tile(3, 1, 1, a_.get()), second = Tile(3, 1, 1, a_.get());
  cache_.Add(first);
  cache_.Add(second);
  EXPECT_EQ(cache_.Count(), 2u);
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, a_.get())), first);
  // Add does not replace an equal entry, and Remove drops just one per call, so the second now
  // comes to light.
  cache_.Remove(TileID({3, 1, 1}, a_.get()));
  EXPECT_EQ(cache_.Find(TileID({3, 1, 1}, a_.get())), second);
}

TEST_F(DataTileCacheTest, RemovalMovesTheLastEntryIntoTheHole) {
  RefPtr<MapData> t1 = Tile(5, 1, 0, a_.get()), t2 = Tile(5, 2, 0, a_.get()), t3 = Tile(5, 3, 0, a_.get());
  cache_.Add(t1);
  cache_.Add(t2);
  cache_.Add(t3);
  RefPtr<MapData> held = cache_.Find(TileID({5, 1, 0}, a_.get()));
  cache_.Remove(TileID({5, 1, 0}, a_.get()));
  // From t1, t2, t3 the first slot is freed and t3 moves into it, so insertion order does not
  // survive a removal.
  EXPECT_EQ(cache_.Entries(), (std::vector<RefPtr<MapData>>{t3, t2}));
  // What Find handed out outlives its entry.
  EXPECT_EQ(held, t1);
  EXPECT_EQ(held->tile.x, 1);
  // Nothing matches: nothing changes.
  cache_.Remove(TileID({5, 1, 0}, a_.get()));
  EXPECT_EQ(cache_.Count(), 2u);
  cache_.Clear();
  EXPECT_EQ(cache_.Count(), 0u);
  EXPECT_EQ(cache_.Find(TileID({5, 3, 0}, a_.get())), nullptr);
}

// Tiles load on one thread while another looks them up and evicts them, as the data and
// frame queues do; run under ThreadSanitizer as well.
TEST_F(DataTileCacheTest, LoadsAndEvictionsOnTwoThreads) {
  constexpr int kTiles = 2000;
  std::atomic<int> loaded{0};
  std::thread loader([&] {
    for (int i = 0; i < kTiles; ++i) {
      cache_.Add(Tile(14, i, i % 7, i % 2 ? a_.get() : b_.get()));
      // Stored after Add with release order: once the other thread reads a count above i, tile i
      // is in the cache.
      loaded.store(i + 1, std::memory_order_release);
    }
  });
  int found = 0, evicted = 0;
  for (int i = 0; i < kTiles; ++i) {
    while (loaded.load(std::memory_order_acquire) <= i) std::this_thread::yield();
    const TileID key({14, i, i % 7}, i % 2 ? a_.get() : b_.get());
    RefPtr<MapData> data = cache_.Find(key);
    if (data && data->tile.x == i) ++found;
    if (i % 3 == 0) {
      // This shifts entries while the loader may be appending, so both calls change the same
      // storage.
      cache_.Remove(key);
      ++evicted;
    }
  }
  // A thread that is still joinable when destroyed terminates the program.
  loader.join();
  EXPECT_EQ(found, kTiles);
  // Multiples of 3 from 0 to 1998 make 667 evictions, which leaves 1333 entries.
  EXPECT_EQ(cache_.Count(), static_cast<size_t>(kTiles - evicted));
}

}  // namespace
