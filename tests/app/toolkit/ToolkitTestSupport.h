// Golden image comparison for the toolkit's tests: the images live in golden/ here.
#pragma once

#include <string>

#include "platform/ui/Image.h"
#include "tests/support/GoldenImage.h"

namespace toolkit_testing {

inline ::testing::AssertionResult MatchesGolden(const ui::Image& image, const std::string& name) {
  testsupport::RgbaImage rgba(image.pixelWidth(), image.pixelHeight());
  rgba.pixels = image.rgbaPixels();
  return testsupport::MatchesGolden(rgba, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
}

}  // namespace toolkit_testing
