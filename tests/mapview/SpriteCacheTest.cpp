/*
 * Drives the sprite cache through inserts, look-ups and a final emptying, and checks which
 * pointers it hands back. An insert returns the sprites that left the cache, so a caller learns
 * what it may dispose of. The fixture owns every sprite, and each test's cache holds plain
 * pointers to them.
 */
#include "mapview/SpriteCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Sprite.h"

namespace {

// Sprites without images: the cache only moves pointers.
struct SpriteCacheTest : ::testing::Test {
  std::vector<std::unique_ptr<sprite_t>> sprites;
  // The pointer stays valid as the vector grows, since reallocation moves the unique_ptrs and not
  // the sprites.
  sprite_t* make(const std::string& name) {
    sprites.push_back(std::make_unique<sprite_t>(name, nullptr, 4, 4, 1));
    return sprites.back().get();
  }
};

TEST_F(SpriteCacheTest, TheLeastRecentlyUsedLeavesFirstAndIsCounted) {
  SpriteCache cache(3);
  sprite_t* a = make("a");
  sprite_t* b = make("b");
  sprite_t* c = make("c");
  sprite_t* d = make("d");
  EXPECT_TRUE(cache.insert("a", a).empty());
  EXPECT_TRUE(cache.insert("b", b).empty());
  EXPECT_TRUE(cache.insert("c", c).empty());
  // A look-up makes "a" the most recent, so "b" is the one to go.
  EXPECT_EQ(cache.find("a"), a);
  EXPECT_EQ(cache.insert("d", d), std::vector<sprite_t*>{b});
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.evictions(), 1u);
  std::vector<sprite_t*> order;
  cache.forEach([&](sprite_t* s) { order.push_back(s); });
  // The walk runs from most to least recently used: the look-up moved "a" ahead of "c", then "d"
  // came in front.
  EXPECT_EQ(order, (std::vector<sprite_t*>{d, a, c}));
}

TEST_F(SpriteCacheTest, ReplacingUnderANameGivesTheOldSpriteBackWithoutAnEviction) {
  SpriteCache cache(2);
  sprite_t* first = make("pin");
  sprite_t* second = make("pin");
  cache.insert("pin", first);
  EXPECT_EQ(cache.insert("pin", second), std::vector<sprite_t*>{first});
  // The same sprite again, or none, gives nothing back.
  EXPECT_TRUE(cache.insert("pin", second).empty());
  // A null sprite does not clear the name: the look-up below still finds the second one.
  EXPECT_TRUE(cache.insert("pin", nullptr).empty());
  EXPECT_EQ(cache.find("pin"), second);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.evictions(), 0u);
  EXPECT_EQ(cache.takeAll(), std::vector<sprite_t*>{second});
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find("pin"), nullptr);
}

TEST_F(SpriteCacheTest, ManyNamesKeepTheCapacity) {
  SpriteCache cache;
  ASSERT_EQ(cache.capacity(), 256u);
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "marker-pin-#" + std::to_string(i);
    for (sprite_t* gone : cache.insert(name, make(name))) EXPECT_NE(gone, nullptr);
  }
  EXPECT_EQ(cache.size(), 256u);
  // 1000 distinct names less the 256 kept leaves 744 evictions, so #0 to #743 are gone and #744 is
  // the oldest left.
  EXPECT_EQ(cache.evictions(), 744u);
  EXPECT_NE(cache.find("marker-pin-#999"), nullptr);
  EXPECT_EQ(cache.find("marker-pin-#743"), nullptr);
  EXPECT_NE(cache.find("marker-pin-#744"), nullptr);
}

}  // namespace
