// The value types that carry points, boxes, polylines and matrices through the engine.
//
// Every stored position lives on the 32-bit world grid (Vec2Ci); the renderer and the
// map view also work in doubles (Vec2Cd) and floats. All types here are plain values:
// copy them freely, share them across threads like any int.
#pragma once

#include <cstdint>
#include <limits>

template <typename T>
struct Vec2 {
  T x;
  T y;

  friend constexpr bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {T(a.x + b.x), T(a.y + b.y)}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {T(a.x - b.x), T(a.y - b.y)}; }
  friend constexpr Vec2 operator*(Vec2 a, T s) { return {T(a.x * s), T(a.y * s)}; }
  friend constexpr Vec2 operator*(T s, Vec2 a) { return {T(a.x * s), T(a.y * s)}; }
  friend constexpr Vec2 operator/(Vec2 a, T s) { return {T(a.x / s), T(a.y / s)}; }
  constexpr Vec2& operator+=(Vec2 b) { return *this = *this + b; }
  constexpr Vec2& operator-=(Vec2 b) { return *this = *this - b; }
};

template <typename T>
constexpr T Dot(Vec2<T> a, Vec2<T> b) {
  return a.x * b.x + a.y * b.y;
}

// A point on the world grid: x grows eastward, y northward, 2^32 units around the world.
using Vec2Ci = Vec2<unsigned int>;
// The same as doubles; where an operation says so, longitude (x) and latitude (y) in degrees.
using Vec2Cd = Vec2<double>;

template <typename T>
struct Vec4 {
  T x;
  T y;
  T z;
  T w;

  friend constexpr bool operator==(const Vec4& a, const Vec4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
};

// A 2×2 matrix stored as its two columns: mat[0] = (A00, A01), mat[1] = (A10, A11),
// so A·v = mat[0]·v.x + mat[1]·v.y.
template <typename T>
struct Mat2 {
  Vec2<T> mat[2];

  static constexpr Mat2 Identity() { return {{{T(1), T(0)}, {T(0), T(1)}}}; }

  constexpr T Determinant() const { return mat[0].x * mat[1].y - mat[1].x * mat[0].y; }

  // The inverse; a singular matrix gives non-finite entries, as the division does.
  constexpr Mat2 Inverse() const {
    T d = Determinant();
    return {{{mat[1].y / d, -mat[0].y / d}, {-mat[1].x / d, mat[0].x / d}}};
  }

  friend constexpr Vec2<T> operator*(const Mat2& a, Vec2<T> v) {
    return {a.mat[0].x * v.x + a.mat[1].x * v.y, a.mat[0].y * v.x + a.mat[1].y * v.y};
  }
  friend constexpr Mat2 operator*(const Mat2& a, const Mat2& b) { return {{a * b.mat[0], a * b.mat[1]}}; }
  friend constexpr bool operator==(const Mat2& a, const Mat2& b) {
    return a.mat[0] == b.mat[0] && a.mat[1] == b.mat[1];
  }
};

// The renderer's 4×4 matrix, column-major: mat[c] is column c, as GL takes it.
template <typename T>
struct Mat4 {
  Vec4<T> mat[4];

  static constexpr Mat4 Identity() {
    return {{{T(1), T(0), T(0), T(0)}, {T(0), T(1), T(0), T(0)}, {T(0), T(0), T(1), T(0)}, {T(0), T(0), T(0), T(1)}}};
  }

  constexpr T At(int row, int column) const {
    const Vec4<T>& c = mat[column];
    return row == 0 ? c.x : row == 1 ? c.y : row == 2 ? c.z : c.w;
  }

  friend constexpr Vec4<T> operator*(const Mat4& a, const Vec4<T>& v) {
    Vec4<T> r{};
    r.x = a.mat[0].x * v.x + a.mat[1].x * v.y + a.mat[2].x * v.z + a.mat[3].x * v.w;
    r.y = a.mat[0].y * v.x + a.mat[1].y * v.y + a.mat[2].y * v.z + a.mat[3].y * v.w;
    r.z = a.mat[0].z * v.x + a.mat[1].z * v.y + a.mat[2].z * v.z + a.mat[3].z * v.w;
    r.w = a.mat[0].w * v.x + a.mat[1].w * v.y + a.mat[2].w * v.z + a.mat[3].w * v.w;
    return r;
  }
  friend constexpr Mat4 operator*(const Mat4& a, const Mat4& b) {
    return {{a * b.mat[0], a * b.mat[1], a * b.mat[2], a * b.mat[3]}};
  }
  friend constexpr bool operator==(const Mat4& a, const Mat4& b) {
    return a.mat[0] == b.mat[0] && a.mat[1] == b.mat[1] && a.mat[2] == b.mat[2] && a.mat[3] == b.mat[3];
  }
};

// An axis-aligned box: b[0] is the minimum corner, b[1] the maximum corner, both inclusive.
// The empty box has its minimum at the type's largest value and its maximum at the
// lowest, so that extending it by any point gives that point.
template <typename T>
struct Bounds2 {
  Vec2<T> b[2];

  static constexpr Bounds2 Empty() {
    constexpr T hi = std::numeric_limits<T>::max();
    constexpr T lo = std::numeric_limits<T>::lowest();
    return {{{hi, hi}, {lo, lo}}};
  }

  constexpr Vec2<T>& min() { return b[0]; }
  constexpr Vec2<T>& max() { return b[1]; }
  constexpr const Vec2<T>& min() const { return b[0]; }
  constexpr const Vec2<T>& max() const { return b[1]; }

  constexpr bool IsEmpty() const { return b[0].x > b[1].x || b[0].y > b[1].y; }
  constexpr bool Contains(Vec2<T> p) const { return p.x >= b[0].x && p.x <= b[1].x && p.y >= b[0].y && p.y <= b[1].y; }
  constexpr bool Intersects(const Bounds2& o) const {
    return o.b[0].x <= b[1].x && o.b[1].x >= b[0].x && o.b[0].y <= b[1].y && o.b[1].y >= b[0].y;
  }
  constexpr void Extend(Vec2<T> p) {
    if (p.x < b[0].x) b[0].x = p.x;
    if (p.y < b[0].y) b[0].y = p.y;
    if (p.x > b[1].x) b[1].x = p.x;
    if (p.y > b[1].y) b[1].y = p.y;
  }
  // The union; an empty operand leaves the other unchanged.
  constexpr void Extend(const Bounds2& o) {
    if (o.IsEmpty()) return;
    Extend(o.b[0]);
    Extend(o.b[1]);
  }

  friend constexpr bool operator==(const Bounds2& a, const Bounds2& c) { return a.b[0] == c.b[0] && a.b[1] == c.b[1]; }
};

using Bounds2Ci = Bounds2<unsigned int>;
using Bounds2Cd = Bounds2<double>;

// A non-owning view of a point array. A polygon ring does not repeat its first point:
// its closing edge runs from the last point back to the first.
template <typename T>
struct Path {
  Vec2<T>* points = nullptr;
  uint64_t count = 0;

  Vec2<T>* begin() const { return points; }
  Vec2<T>* end() const { return points + count; }
  Vec2<T>& operator[](uint64_t i) const { return points[i]; }
};
