#include "app/mapscreen/DisplayCache.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayCacheWrappedTest, PointAcrossTheAntimeridian) {
  const Bounds2Cd view{{{4294967000.0, 100}, {4294967296.0 + 500, 200}}};
  EXPECT_TRUE(WrappedPointInBounds({100, 150}, view));
}

}  // namespace
