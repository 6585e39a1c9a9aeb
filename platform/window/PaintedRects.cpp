#include "platform/window/PaintedRects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace desktop {

namespace {

// Pixels are looked at in blocks, each by one library call: a pixel loop of our own is
// instrumented in sanitised builds, a library call is checked once per block, and a plane
// of the window's size is scanned on every repaint, most of its rows empty.
constexpr int kBlock = 64;

// Whether count pixels are all zero: the first is, and each equals the one after it (the
// range compared with itself a pixel on), so no row of zeros need be kept to compare with.
bool Empty(const uint32_t* pixels, int count) {
  if (count <= 0) return true;
  return pixels[0] == 0 && std::memcmp(pixels, pixels + 1, static_cast<size_t>(count - 1) * 4) == 0;
}

// The first pixel of row[from, to) that is not zero, or to.
int FirstPainted(const uint32_t* row, int from, int to) {
  int x = from;
  while (x < to) {
    const int end = std::min(to, x + kBlock);
    if (!Empty(row + x, end - x)) break;
    x = end;
  }
  for (const int end = std::min(to, x + kBlock); x < end; ++x) {
    if (row[x]) return x;
  }
  return to;
}

// One past the last pixel of row[from, to) that is not zero, or from.
int PaintedEnd(const uint32_t* row, int from, int to) {
  int x = to;
  while (x > from) {
    const int start = std::max(from, x - kBlock);
    if (!Empty(row + start, x - start)) break;
    x = start;
  }
  for (const int start = std::max(from, x - kBlock); x > start; --x) {
    if (row[x - 1]) return x;
  }
  return from;
}

}  // namespace

std::vector<PixelRect> RowRuns(int height, const std::function<std::pair<int, int>(int y)>& edges, size_t most) {
  std::vector<PixelRect> rects;
  PixelRect run;
  int runRight = 0;
  for (int y = 0; y <= height; ++y) {
    const auto [left, right] = y < height ? edges(y) : std::pair<int, int>{0, 0};
    if (left < right) {
      if (run.empty()) {
        run = {left, y, 0, 0};
        runRight = right;
      }
      run.x = std::min(run.x, left);
      runRight = std::max(runRight, right);
      run.width = runRight - run.x;
      run.height = y + 1 - run.y;
    } else if (!run.empty()) {
      rects.push_back(run);
      run = {};
    }
  }
  while (rects.size() > std::max<size_t>(most, 1)) {
    size_t closest = 0;
    for (size_t i = 1; i + 1 < rects.size(); ++i) {
      auto gap = [&](size_t k) { return rects[k + 1].y - (rects[k].y + rects[k].height); };
      if (gap(i) < gap(closest)) closest = i;
    }
    PixelRect& a = rects[closest];
    const PixelRect& b = rects[closest + 1];
    const int right = std::max(a.x + a.width, b.x + b.width);
    a.x = std::min(a.x, b.x);
    a.width = right - a.x;
    a.height = b.y + b.height - a.y;
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(closest) + 1);
  }
  return rects;
}

std::vector<PixelRect> PaintedRects(const unsigned char* data, int width, int height, int stride) {
  return RowRuns(
      height,
      [&](int y) -> std::pair<int, int> {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        if (Empty(row, width)) return {width, 0};
        const int left = FirstPainted(row, 0, width);
        return {left, PaintedEnd(row, left, width)};
      },
      kMostPaintedRects);
}

}  // namespace desktop
