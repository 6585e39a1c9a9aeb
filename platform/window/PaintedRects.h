// Where a plane of the window has anything to show. The planes the cairo views are painted
// into cover the whole window but are mostly empty, and blending an empty pixel changes
// nothing: the window draws (and uploads) only the rectangles found here.
//
// Thread safety: plain functions of their arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace desktop {

// A rectangle of whole pixels, rows counted from the top.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// Each rectangle is a draw of its own: past this many, the closest two become one.
inline constexpr size_t kMostPaintedRects = 8;

// The rectangles of the runs of rows [0, height) that hold something, top first, each cut
// to the columns its rows use: `edges(y)` is row y's first painted pixel and one past its
// last (first >= last when the row is empty). Past `most` runs, the closest two are joined
// into one.
std::vector<PixelRect> RowRuns(int height, const std::function<std::pair<int, int>(int y)>& edges, size_t most);

// Rectangles that together hold every pixel of a premultiplied ARGB bitmap that is not
// fully transparent (the others are zero): its row runs, at most kMostPaintedRects.
std::vector<PixelRect> PaintedRects(const unsigned char* data, int width, int height, int stride);

}  // namespace desktop
