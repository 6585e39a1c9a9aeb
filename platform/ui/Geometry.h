// Points, sizes and rectangles of the screen and of views, in points (y downward), edge
// insets and affine transforms, with the rectangle operations views need. Plain values.
#pragma once

namespace ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  bool operator==(const Rect&) const = default;

  // A rectangle with a negative width or height means the same area with its origin
  // moved; these read the standardized form.
  double minX() const;
  double minY() const;
  double maxX() const;
  double maxY() const;
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return size.width < 0 ? -size.width : size.width; }
  double height() const { return size.height < 0 ? -size.height : size.height; }
  Point center() const { return {midX(), midY()}; }

  bool isNull() const;   // the result of intersecting disjoint rectangles
  bool isEmpty() const;  // null, or no area
};

// The result of intersecting rectangles that do not meet.
Rect RectNull();
Rect RectMake(double x, double y, double width, double height);
// The same area with a non-negative width and height.
Rect RectStandardize(Rect r);
// Each edge moved inward by dx, dy (outward when negative); null when nothing is left.
Rect RectInset(Rect r, double dx, double dy);
Rect RectOffset(Rect r, double dx, double dy);
// The smallest rectangle holding both; a null rectangle adds nothing.
Rect RectUnion(Rect a, Rect b);
// The common part, or the null rectangle when they do not meet.
Rect RectIntersection(Rect a, Rect b);
bool RectIntersectsRect(Rect a, Rect b);
// Half-open: the maximum edges are outside.
bool RectContainsPoint(Rect r, Point p);
bool RectContainsRect(Rect outer, Rect inner);
// The smallest rectangle with whole-number edges that holds r.
Rect RectIntegral(Rect r);

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// r with the insets taken off its edges.
Rect EdgeInsetsInsetRect(Rect r, EdgeInsets insets);

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const AffineTransform&) const = default;
  bool isIdentity() const { return *this == AffineTransform{}; }
};

inline constexpr AffineTransform AffineTransformIdentity{};
AffineTransform AffineTransformMakeTranslation(double tx, double ty);
AffineTransform AffineTransformMakeScale(double sx, double sy);
AffineTransform AffineTransformMakeRotation(double radians);
// t1 first, then t2.
AffineTransform AffineTransformConcat(AffineTransform t1, AffineTransform t2);
AffineTransform AffineTransformTranslate(AffineTransform t, double tx, double ty);
AffineTransform AffineTransformScale(AffineTransform t, double sx, double sy);
AffineTransform AffineTransformRotate(AffineTransform t, double radians);
// A singular transform comes back unchanged, as the platform does.
AffineTransform AffineTransformInvert(AffineTransform t);
Point PointApplyAffineTransform(Point p, AffineTransform t);
Size SizeApplyAffineTransform(Size s, AffineTransform t);
// The bounding box of the transformed rectangle.
Rect RectApplyAffineTransform(Rect r, AffineTransform t);

}  // namespace ui
