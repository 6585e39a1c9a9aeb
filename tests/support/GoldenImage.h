// Compares a rendered image with an expected PNG kept in the repository. A picture fails
// at once when the test drew, since its last comparison, a line of text that is a
// localization key a strings lookup gave back for want of a text. Pixels may differ
// by a per-channel tolerance, and a few pixels may differ by more; a test may also bound
// how many of them one small square of the picture holds, so that scattered edge pixels
// of antialiasing pass where a control drawn differently or missing does not. A
// tolerance file beside the golden ("<name>.tolerance", see GoldenTolerance) replaces
// what the test gives for that golden alone. On failure the actual image
// ("<name>.actual.png") and a difference image ("<name>.diff.png": the actual image
// faded to grey, pixels beyond the tolerance in red, the squares that hold too many of
// them outlined in blue) are written to the working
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

inline constexpr int kGoldenBlock = 8;

// A pixel differs when one of its channels is more than perChannel away from the
// golden's. At most allowedDifferingPixels pixels may differ in all, and at most
// perBlock of them in any block of kGoldenBlock x kGoldenBlock pixels (aligned to the
// picture's top left corner; by default any number).
//
// The tolerance file beside a golden names the values that differ from the test's, a
// line each, "#" starting a comment:
//   # The route's antialiased edge falls either way.
//   per-channel 4
//   differing-pixels 40
//   per-block 6
struct GoldenTolerance {
  int perChannel = 2;
  int allowedDifferingPixels = 0;
  int perBlock = kGoldenBlock * kGoldenBlock;
};

// Reads the tolerance file at the path into the tolerance, when there is one; the error,
// naming the file and line, when it cannot be used.
std::string ReadToleranceFile(const std::string& path, GoldenTolerance* tolerance);

::testing::AssertionResult MatchesGolden(const RgbaImage& actual, const std::string& goldenPath,
                                         GoldenTolerance tolerance = {});
// The view (a window, say) drawn at the scale against the golden picture at the path.
::testing::AssertionResult ViewMatchesGolden(ui::View& view, double scale, const std::string& goldenPath,
                                             GoldenTolerance tolerance = {});

// With ORVANTA_SNAPSHOTS set (`make snapshots`), writes the image there as "<name>.png"
// for a person to look at; otherwise nothing.
void WriteSnapshot(const std::string& name, const RgbaImage& image);

}  // namespace testsupport
