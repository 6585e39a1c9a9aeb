// Where a plane of the window has anything to show. The planes the cairo views are painted
// into cover the whole window but are mostly empty, and blending an empty pixel changes
// nothing: the window draws (and uploads) only the rectangles found here.
//
// Thread safety: plain functions of their arguments.
#pragma once

#include <vector>

namespace desktop {

// A rectangle of whole pixels, rows counted from the top.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// Rectangles that together hold every pixel of a premultiplied ARGB bitmap that is not
// fully transparent (the others are zero): each run of rows with such pixels, cut to the
// columns they use, top first. Past a few, the closest two runs are joined into one.
std::vector<PixelRect> PaintedRects(const unsigned char* data, int width, int height, int stride);

}  // namespace desktop
