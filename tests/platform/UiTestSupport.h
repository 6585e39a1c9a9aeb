// Shared by the platform UI tests: rectangles compared within a tolerance, and images as
// the golden comparison reads them.
#pragma once

#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "tests/support/GoldenImage.h"

namespace ui::testing {

inline void ExpectRectNear(Rect expected, Rect actual, double eps = 1e-9) {
  EXPECT_NEAR(expected.origin.x, actual.origin.x, eps);
  EXPECT_NEAR(expected.origin.y, actual.origin.y, eps);
  EXPECT_NEAR(expected.size.width, actual.size.width, eps);
  EXPECT_NEAR(expected.size.height, actual.size.height, eps);
}

inline testsupport::RgbaImage ToRgba(const Image& image) {
  testsupport::RgbaImage out(image.pixelWidth(), image.pixelHeight());
  out.pixels = image.rgbaPixels();
  return out;
}

inline std::string GoldenPath(const std::string& name) {
  return std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png";
}

inline ::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name) {
  return testsupport::MatchesGolden(ToRgba(image), GoldenPath(name));
}

}  // namespace ui::testing
