#include "tests/support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

::testing::AssertionResult MatchesGolden(const RgbaImage& actual, const std::string& goldenPath,
                                         GoldenTolerance tolerance) {
  const std::string name = std::filesystem::path(goldenPath).stem().string();
  const std::string actualPath = std::filesystem::absolute(name + ".actual.png").string();
  const std::string diffPath = std::filesystem::absolute(name + ".diff.png").string();

  // `make snapshots` collects every compared picture for people to look at.
  if (const char* folder = std::getenv("ORVANTA_SNAPSHOTS"); folder && *folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    WritePng((std::filesystem::path(folder) / (name + ".png")).string(), actual);
  }

  RgbaImage expected;
  if (!ReadPng(goldenPath, &expected)) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << "cannot read the golden image " << goldenPath << "; the actual image is "
                                         << actualPath;
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " differs from "
                                         << expected.width << "x" << expected.height << " of " << goldenPath
                                         << "; the actual image is " << actualPath;
  }

  RgbaImage diff(actual.width, actual.height);
  int differing = 0, worst = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const uint8_t* a = actual.at(x, y);
      const uint8_t* e = expected.at(x, y);
      int delta = 0;
      for (int c = 0; c < 4; ++c) delta = std::max(delta, std::abs(a[c] - e[c]));
      worst = std::max(worst, delta);
      uint8_t* d = diff.at(x, y);
      if (delta > tolerance.perChannel) {
        if (differing++ == 0) firstX = x, firstY = y;
        d[0] = 255, d[1] = 0, d[2] = 0;
      } else {
        const uint8_t grey = static_cast<uint8_t>(192 + (a[0] + a[1] + a[2]) / 12);
        d[0] = d[1] = d[2] = grey;
      }
      d[3] = 255;
    }
  }
  if (differing <= tolerance.allowedDifferingPixels) return ::testing::AssertionSuccess();
  WritePng(actualPath, actual);
  WritePng(diffPath, diff);
  return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance.perChannel
                                       << " (allowed " << tolerance.allowedDifferingPixels << ", largest difference "
                                       << worst << ", first at " << firstX << "," << firstY << " from the top) from "
                                       << goldenPath << "; see " << actualPath << " and " << diffPath;
}

}  // namespace testsupport
