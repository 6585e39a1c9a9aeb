// The rectangles the window draws a plane within, found by blocks of pixels, against a
// plain scan of every pixel: the same rectangles for every bitmap.
#include "platform/window/PaintedRects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using desktop::PixelRect;

// Each row's first and last painted pixel by looking at each pixel in turn; runs of rows
// joined as the window joins them.
std::vector<PixelRect> PixelByPixel(const unsigned char* data, int width, int height, int stride) {
  return desktop::RowRuns(
      height,
      [&](int y) -> std::pair<int, int> {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        int left = width, right = 0;
        for (int x = 0; x < width; ++x) {
          if (row[x]) {
            left = x;
            break;
          }
        }
        for (int x = width; x > left; --x) {
          if (row[x - 1]) {
            right = x;
            break;
          }
        }
        return {left, right};
      },
      desktop::kMostPaintedRects);
}

// A bitmap with `stridePixels` pixels a row (some beyond the width, which hold garbage
// that must not count), zero but for the painted pixels.
struct Bitmap {
  int width, height, stridePixels;
  std::vector<uint32_t> pixels;
  Bitmap(int w, int h, int extra = 0)
      : width(w), height(h), stridePixels(w + extra), pixels(static_cast<size_t>(h) * (w + extra)) {
    for (int y = 0; y < h; ++y)
      for (int x = w; x < w + extra; ++x) at(x, y) = 0xdeadbeef;
  }
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * stridePixels + x]; }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(pixels.data()); }
  int stride() const { return stridePixels * 4; }
};

std::string Describe(const std::vector<PixelRect>& rects) {
  std::string out;
  for (const PixelRect& r : rects)
    out += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ") ";
  return out;
}

void ExpectSameAsPixelByPixel(const Bitmap& bitmap, const std::string& what) {
  const auto expected = PixelByPixel(bitmap.data(), bitmap.width, bitmap.height, bitmap.stride());
  const auto found = desktop::PaintedRects(bitmap.data(), bitmap.width, bitmap.height, bitmap.stride());
  EXPECT_EQ(Describe(found), Describe(expected)) << what;
}

TEST(PaintedRectsTest, FindsWhatAPixelByPixelScanFinds) {
  struct Case {
    const char* name;
    int width, height, extra;
    std::vector<std::pair<int, int>> painted;  // x, y
  };
  const std::vector<Case> cases = {
      {"empty", 300, 200, 0, {}},
      {"empty, padded rows", 300, 200, 5, {}},
      {"top left", 300, 200, 0, {{0, 0}}},
      {"top right", 300, 200, 0, {{299, 0}}},
      {"bottom left", 300, 200, 0, {{0, 199}}},
      {"bottom right", 300, 200, 0, {{299, 199}}},
      {"bottom right, padded rows", 300, 200, 3, {{299, 199}}},
      {"one pixel wide", 1, 5, 0, {{0, 2}}},
      {"on a block's edges", 200, 4, 0, {{63, 0}, {64, 1}, {127, 2}, {128, 3}}},
      {"a row's two ends", 300, 10, 0, {{0, 4}, {299, 4}}},
      {"rows with gaps", 300, 60, 0, {{10, 3}, {250, 4}, {100, 20}, {101, 21}, {5, 40}, {295, 59}}},
      {"twelve runs, joined",
       100,
       100,
       0,
       {{1, 1}, {2, 5}, {3, 7}, {4, 15}, {5, 16}, {6, 30}, {7, 33}, {8, 50}, {9, 51}, {10, 70}, {11, 72}, {99, 99}}},
  };
  for (const Case& c : cases) {
    Bitmap bitmap(c.width, c.height, c.extra);
    for (auto [x, y] : c.painted) bitmap.at(x, y) = 0x01000000;
    ExpectSameAsPixelByPixel(bitmap, c.name);
  }
  Bitmap full(300, 20);
  for (int x = 0; x < 300; ++x) full.at(x, 7) = 0xff102030;
  ExpectSameAsPixelByPixel(full, "a full row");
  // Any byte of a pixel counts, the blue one as much as the alpha.
  Bitmap blue(300, 20);
  blue.at(150, 10) = 0x00000001;
  ExpectSameAsPixelByPixel(blue, "a blue byte alone");
}

// Runs at rows 0-1, 5 and 7-8, three and one rows apart: past the most allowed, the two
// closest join first, each join reaching over both runs' columns.
TEST(PaintedRectsTest, PastTheMostRunsTheClosestTwoAreJoined) {
  const auto edges = [](int y) -> std::pair<int, int> {
    if (y <= 1) return {10, 20};
    if (y == 5) return {0, 5};
    if (y == 7 || y == 8) return {30, 40};
    return {0, 0};
  };
  const struct {
    size_t most;
    const char* rects;
  } cases[] = {
      {3, "(10,0 10x2) (0,5 5x1) (30,7 10x2) "},
      {2, "(10,0 10x2) (0,5 40x4) "},
      {1, "(0,0 40x9) "},
      {0, "(0,0 40x9) "},  // one rectangle at least, never a loop without end
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(desktop::RowRuns(10, edges, c.most)), c.rects) << c.most;
}

TEST(PaintedRectsTest, FindsWhatAPixelByPixelScanFindsInRandomBitmaps) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int width = 1 + static_cast<int>(random() % 400), height = 1 + static_cast<int>(random() % 60);
    Bitmap bitmap(width, height, static_cast<int>(random() % 3));
    const int dots = static_cast<int>(random() % 30);
    for (int i = 0; i < dots; ++i) {
      const int y = static_cast<int>(random() % height);
      const int x = static_cast<int>(random() % width);
      const int length = 1 + static_cast<int>(random() % 80);
      for (int k = x; k < std::min(width, x + length); ++k) bitmap.at(k, y) = random() | 1;
    }
    ExpectSameAsPixelByPixel(bitmap, "round " + std::to_string(round));
  }
}

}  // namespace
