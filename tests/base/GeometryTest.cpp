/*
 * Pins down the conventions of the vector, bounds and matrix types: what an empty box holds and
 * how it grows, which edges count as inside, and which way matrices are laid out. Each test builds
 * its values by hand and shares nothing with the others.
 */
#include "base/Geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(GeometryTest, EmptyBoundsGrowToWhatTheyAreExtendedBy) {
  Bounds2Ci box = Bounds2Ci::Empty();
  EXPECT_EQ(box.min(), (Vec2Ci{4294967295u, 4294967295u}));
  EXPECT_EQ(box.max(), (Vec2Ci{0, 0}));
  EXPECT_TRUE(box.IsEmpty());
  box.Extend(Vec2Ci{10, 20});
  EXPECT_FALSE(box.IsEmpty());
  EXPECT_EQ(box, (Bounds2Ci{{{10, 20}, {10, 20}}}));
  // Taking the minimum and maximum per coordinate makes this a no-op: min(10, 4294967295) is 10
  // and max(10, 0) is 10.
  box.Extend(Bounds2Ci::Empty());
  EXPECT_EQ(box, (Bounds2Ci{{{10, 20}, {10, 20}}}));
  box.Extend(Bounds2Ci{{{0, 30}, {5, 40}}});
  EXPECT_EQ(box, (Bounds2Ci{{{0, 20}, {10, 40}}}));

  Bounds2Cd doubles = Bounds2Cd::Empty();
  EXPECT_EQ(doubles.min().x, 1.7976931348623157e308);
  EXPECT_EQ(doubles.max().x, -1.7976931348623157e308);
}

TEST(GeometryTest, BoxEdgesAreInclusive) {
  Bounds2Ci box{{{10, 10}, {20, 20}}};
  EXPECT_TRUE(box.Contains({10, 20}));
  EXPECT_FALSE(box.Contains({21, 15}));
  EXPECT_TRUE(box.Intersects(Bounds2Ci{{{20, 20}, {30, 30}}}));
  EXPECT_FALSE(box.Intersects(Bounds2Ci{{{21, 0}, {30, 30}}}));
}

TEST(GeometryTest, MatricesAreColumnMajor) {
  Mat2<double> a{{{1, 2}, {3, 4}}};  // columns (1, 2) and (3, 4)
  EXPECT_EQ((a * Vec2<double>{1, 0}), (Vec2<double>{1, 2}));
  EXPECT_EQ((a * Vec2<double>{0, 1}), (Vec2<double>{3, 4}));
  // Exact equality holds because the determinant is 1 * 4 - 3 * 2 = -2, and dividing by it loses
  // no bits.
  EXPECT_EQ(a * a.Inverse(), Mat2<double>::Identity());

  Mat4<float> t = Mat4<float>::Identity();
  t.mat[3] = {5, 6, 0, 1};  // a translation sits in the last column
  EXPECT_EQ((t * Vec4<float>{1, 1, 0, 1}), (Vec4<float>{6, 7, 0, 1}));
  EXPECT_EQ(t.At(0, 3), 5);
  EXPECT_EQ(t * Mat4<float>::Identity(), t);
}

}  // namespace
