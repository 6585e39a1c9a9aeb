/*
 * Does the arithmetic of rectangles and affine transforms on plain values with no shared state, so
 * calls may come in any order. Rectangle functions read edges through minX() to maxY(), which
 * absorb negative sizes, and an infinite origin marks the null rectangle; several test for it
 * first, since infinities would spread through the sums. Transforms treat a point as a row vector,
 * so translating, scaling or rotating an existing transform puts the new step in front of it
 * through AffineTransformConcat.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

// With origin 10 and width -4 the edges are 6 and 10: the origin is then the maximum edge.
double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
double Rect::maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
double Rect::maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }

bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect RectNull() {
  const double inf = std::numeric_limits<double>::infinity();
  return {{inf, inf}, {0, 0}};
}

Rect RectMake(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }

Rect RectStandardize(Rect r) {
  if (r.isNull()) return r;
  return {{r.minX(), r.minY()}, {r.width(), r.height()}};
}

Rect RectInset(Rect r, double dx, double dy) {
  if (r.isNull()) return r;
  // Negative sizes must be turned positive first, or the test below would take them for nothing
  // left.
  r = RectStandardize(r);
  Rect out{{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
  // Insetting a width of 4 by 2 leaves 0, which is empty but not null; 3 leaves -2 and gives null.
  if (out.size.width < 0 || out.size.height < 0) return RectNull();
  return out;
}

Rect RectOffset(Rect r, double dx, double dy) {
  if (r.isNull()) return r;
  return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}

Rect RectUnion(Rect a, Rect b) {
  if (a.isNull()) return RectStandardize(b);
  if (b.isNull()) return RectStandardize(a);
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

Rect RectIntersection(Rect a, Rect b) {
  if (a.isNull() || b.isNull()) return RectNull();
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  // Touching counts as meeting: 0 to 10 and 10 to 20 give width 0 at 10, not null, so
  // RectIntersectsRect says true.
  if (x1 < x0 || y1 < y0) return RectNull();
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

bool RectIntersectsRect(Rect a, Rect b) { return !RectIntersection(a, b).isNull(); }

bool RectContainsPoint(Rect r, Point p) {
  if (r.isNull()) return false;
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

bool RectContainsRect(Rect outer, Rect inner) {
  if (outer.isNull() || inner.isNull()) return false;
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

Rect RectIntegral(Rect r) {
  if (r.isNull()) return r;
  // Edges are rounded, not the width: x 1.8 and width 2.5 reach 4.3, so the result runs from 1 to
  // 5.
  const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
  const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

Rect EdgeInsetsInsetRect(Rect r, EdgeInsets insets) {
  return {{r.origin.x + insets.left, r.origin.y + insets.top},
          {r.size.width - insets.left - insets.right, r.size.height - insets.top - insets.bottom}};
}

AffineTransform AffineTransformMakeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
AffineTransform AffineTransformMakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform AffineTransformMakeRotation(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// Translating by 10 and then scaling by 2 gives tx 20, because t1's translation passes through t2;
// the other order gives 10.
AffineTransform AffineTransformConcat(AffineTransform t1, AffineTransform t2) {
  return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformTranslate(AffineTransform t, double tx, double ty) {
  return AffineTransformConcat(AffineTransformMakeTranslation(tx, ty), t);
}
AffineTransform AffineTransformScale(AffineTransform t, double sx, double sy) {
  return AffineTransformConcat(AffineTransformMakeScale(sx, sy), t);
}
AffineTransform AffineTransformRotate(AffineTransform t, double radians) {
  return AffineTransformConcat(AffineTransformMakeRotation(radians), t);
}

AffineTransform AffineTransformInvert(AffineTransform t) {
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return t;
  AffineTransform r;
  r.a = t.d / det;
  r.b = -t.b / det;
  r.c = -t.c / det;
  r.d = t.a / det;
  // Needs the inverted a to d set above: scale 2 with tx 10 inverts to scale 0.5 with tx -5.
  r.tx = -(t.tx * r.a + t.ty * r.c);
  r.ty = -(t.tx * r.b + t.ty * r.d);
  return r;
}

Point PointApplyAffineTransform(Point p, AffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// The translation is left out, since a size has no position; a quarter turn makes {w, h} into {-h,
// w}, so results may be negative.
Size SizeApplyAffineTransform(Size s, AffineTransform t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

Rect RectApplyAffineTransform(Rect r, AffineTransform t) {
  if (r.isNull()) return r;
  // After a rotation the extremes can lie at any corner, so all four are measured.
  const Point corners[4] = {
      PointApplyAffineTransform({r.minX(), r.minY()}, t), PointApplyAffineTransform({r.maxX(), r.minY()}, t),
      PointApplyAffineTransform({r.minX(), r.maxY()}, t), PointApplyAffineTransform({r.maxX(), r.maxY()}, t)};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

}  // namespace ui
