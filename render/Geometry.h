// The geometry value types the render core uses (vectors, the 4x4 matrix, boxes).
// They stand in until the foundation library's geometry header exists; only the members
// the render core touches are here.
#pragma once

#include <cstdint>

namespace render_geometry {

template <typename T>
struct Vec2 {
  T x, y;
};

template <typename T>
struct Vec4 {
  T x, y, z, w;
};

template <typename T>
struct Mat4 {
  Vec4<float> mat[4];  // columns
};

template <typename T>
struct Bounds2 {
  Vec2<T> b[2];  // minimum corner, maximum corner
};

}  // namespace render_geometry

using render_geometry::Bounds2;
using render_geometry::Mat4;
using render_geometry::Vec2;
using render_geometry::Vec4;
using Vec2Ci = Vec2<unsigned int>;
using Bounds2Ci = Bounds2<unsigned int>;
