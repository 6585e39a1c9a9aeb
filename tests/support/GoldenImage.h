// Compares a rendered image with an expected PNG kept in the repository. A picture fails
// at once when the test drew, since its last comparison, a line of text that is a
// localization key a strings lookup gave back for want of a text. Pixels may differ
// by a per-channel tolerance, and a few pixels may differ by more. On failure the actual
// image ("<name>.actual.png") and a difference image ("<name>.diff.png": the actual image
// faded to grey, pixels beyond the tolerance in red) are written to the working
// directory, the test's build folder, for a person to look at. With ORVANTA_SNAPSHOTS set
// to a folder (`make snapshots`), every compared image is also written there as
// "<name>.png".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/PngImage.h"

namespace ui {
class View;
}

namespace testsupport {

struct GoldenTolerance {
  int perChannel = 2;
  int allowedDifferingPixels = 0;
};

::testing::AssertionResult MatchesGolden(const RgbaImage& actual, const std::string& goldenPath,
                                         GoldenTolerance tolerance = {});
// The view (a window, say) drawn at the scale against the golden picture at the path.
::testing::AssertionResult ViewMatchesGolden(ui::View& view, double scale, const std::string& goldenPath,
                                             GoldenTolerance tolerance = {});

// With ORVANTA_SNAPSHOTS set (`make snapshots`), writes the image there as "<name>.png"
// for a person to look at; otherwise nothing.
void WriteSnapshot(const std::string& name, const RgbaImage& image);

}  // namespace testsupport
