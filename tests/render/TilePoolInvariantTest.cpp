// Debug and test builds stop at once when the tile pool's free stack no longer names
// exactly the entries that are not handed out.
#include <gtest/gtest.h>

#include "render/Context.h"
#include "tests/render/RenderTestSupport.h"

namespace {

class TilePoolInvariantDeathTest : public rendertest::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(Init());
    R_SetParam(c, R_PARAM_TILE_POOL_SIZE, 3);
    R_SetParam(c, R_PARAM_TILE_WIDTH, 16);
    R_SetParam(c, R_PARAM_TILE_HEIGHT, 16);
    ASSERT_EQ(R_InitTilePool(c), 0);
  }
};

TEST_F(TilePoolInvariantDeathTest, AFreeStackNamingAnEntryTwiceStopsTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds compile the check out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        r_tile* first = R_AllocTile(c);
        c->poolFree[2] = first->index;  // the stack now names the handed-out entry as free
        R_AllocTile(c);
      },
      "free stack");
#endif
}

}  // namespace
