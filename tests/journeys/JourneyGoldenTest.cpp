// How a journey's picture is held against its golden: a control drawn differently or
// missing fails even where it covers far fewer pixels than the picture has, while the
// scattered edge pixels a golden's tolerance file allows pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::RgbaImage;

class JourneyGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        testsupport::ReadPng(std::string(ORVANTA_TEST_DATA_DIR) + "/golden/journey-01-first-launch.png", &golden_));
    ASSERT_TRUE(testsupport::WritePng(goldenPath(), golden_));
  }
  std::string goldenPath() const { return dir_.file("first-launch.png"); }
  void WriteTolerance(const std::string& text) { testsupport::WriteFile(dir_.file("first-launch.tolerance"), text); }
  ::testing::AssertionResult Matches(const RgbaImage& picture) {
    return testsupport::MatchesGolden(picture, goldenPath(), journeys::JourneyTolerance());
  }
  static void Paint(RgbaImage& image, int x, int y, const uint8_t* colour) {
    for (int c = 0; c < 4; ++c) image.at(x, y)[c] = colour[c];
  }

  testsupport::TempDir dir_;
  RgbaImage golden_;
};

TEST_F(JourneyGoldenTest, TheSamePicturePasses) { EXPECT_TRUE(Matches(golden_)); }

TEST_F(JourneyGoldenTest, AMissingControlOf40By40PixelsFails) {
  // The square of the picture that holds the most (the control), painted over with the
  // colour at its corner (the background around it).
  constexpr int kSide = 40;
  int bestX = 0, bestY = 0, bestCount = -1;
  for (int y = 0; y + kSide <= golden_.height; y += kSide / 2) {
    for (int x = 0; x + kSide <= golden_.width; x += kSide / 2) {
      int count = 0;
      for (int dy = 0; dy < kSide; ++dy)
        for (int dx = 0; dx < kSide; ++dx) count += golden_.at(x + dx, y + dy)[0] != golden_.at(x, y)[0];
      if (count > bestCount) bestX = x, bestY = y, bestCount = count;
    }
  }
  ASSERT_GT(bestCount, kSide * kSide / 4);
  RgbaImage missing = golden_;
  uint8_t background[4];
  for (int c = 0; c < 4; ++c) background[c] = golden_.at(bestX, bestY)[c];
  for (int dy = 0; dy < kSide; ++dy)
    for (int dx = 0; dx < kSide; ++dx) Paint(missing, bestX + dx, bestY + dy, background);
  // Fewer pixels than a thousandth of the picture, which a count over the whole
  // picture alone let through.
  ASSERT_LT(bestCount, golden_.width * golden_.height / 1000);
  EXPECT_FALSE(Matches(missing));
  // A golden's tolerance for scattered pixels does not let it through either.
  WriteTolerance("differing-pixels 3000\nper-block 4\n");
  EXPECT_FALSE(Matches(missing));
}

TEST_F(JourneyGoldenTest, ScatteredPixelsPassOnlyWithinTheGoldensTolerance) {
  // A pixel off in every fourth block across and down, as antialiased edges fall.
  RgbaImage scattered = golden_;
  int changed = 0;
  for (int y = 3; y < golden_.height; y += 4 * testsupport::kGoldenBlock) {
    for (int x = 5; x < golden_.width; x += 4 * testsupport::kGoldenBlock) {
      uint8_t* p = scattered.at(x, y);
      p[1] = static_cast<uint8_t>(p[1] ^ 0x80);
      ++changed;
    }
  }
  EXPECT_FALSE(Matches(scattered));
  WriteTolerance("# the map's antialiasing\nper-channel 4\ndiffering-pixels " + std::to_string(changed) +
                 "\nper-block 1\n");
  EXPECT_TRUE(Matches(scattered));
  // Two off in one block are more than the block allows.
  scattered.at(6, 3)[1] ^= 0x80;
  EXPECT_FALSE(Matches(scattered));
}

// Whether the golden fails, under the tolerance file's allowance, once a large control is
// missing from it: its busiest square of a large control's size, painted over with the
// colour at its corner.
::testing::AssertionResult AMissingControlFails(const std::string& toleranceFile, const std::string& golden) {
  constexpr int kSide = 141;
  testsupport::GoldenTolerance tolerance = journeys::JourneyTolerance();
  if (std::string error = testsupport::ReadToleranceFile(toleranceFile, &tolerance); !error.empty())
    return ::testing::AssertionFailure() << error;
  RgbaImage picture;
  if (!testsupport::ReadPng(golden, &picture)) return ::testing::AssertionFailure() << "no picture " << golden;
  int bestX = 0, bestY = 0, bestCount = -1;
  for (int y = 0; y + kSide <= picture.height; y += 16) {
    for (int x = 0; x + kSide <= picture.width; x += 16) {
      int count = 0;
      for (int dy = 0; dy < kSide; ++dy)
        for (int dx = 0; dx < kSide; ++dx) count += picture.at(x + dx, y + dy)[0] != picture.at(x, y)[0];
      if (count > bestCount) bestX = x, bestY = y, bestCount = count;
    }
  }
  if (bestCount <= kSide * kSide / 8)
    return ::testing::AssertionFailure() << golden << " has no square busy enough to stand for a control";
  RgbaImage missing = picture;
  for (int dy = 0; dy < kSide; ++dy)
    for (int dx = 0; dx < kSide; ++dx)
      for (int c = 0; c < 4; ++c) missing.at(bestX + dx, bestY + dy)[c] = picture.at(bestX, bestY)[c];
  if (testsupport::MatchesGolden(missing, golden, tolerance))
    return ::testing::AssertionFailure() << toleranceFile << " lets a missing " << kSide << "x" << kSide
                                         << " control at " << bestX << "," << bestY << " through";
  return ::testing::AssertionSuccess();
}

// What a window's tolerance file allows for (the window's own blending, along a line)
// lets no control through that is missing from its picture. The check sees the allowance
// journey 04's window run once had for its route's line, which let one through.
TEST(JourneyWindowToleranceTest, NoWindowToleranceLetsAMissingControlThrough) {
  namespace fs = std::filesystem;
  const std::string goldens = std::string(ORVANTA_TEST_DATA_DIR) + "/golden/";
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("route.window.tolerance"), "differing-pixels 20000\nper-block 64\n");
  // Failing for want of a picture, or of a square to paint over, would say nothing of it.
  const ::testing::AssertionResult loose =
      AMissingControlFails(dir.file("route.window.tolerance"), goldens + "journey-04-route.png");
  EXPECT_FALSE(loose);
  EXPECT_NE(std::string(loose.message()).find(" lets a missing 141x141 control at "), std::string::npos)
      << loose.message();

  const std::string suffix = ".window.tolerance";
  for (const fs::directory_entry& entry : fs::directory_iterator(goldens)) {
    const std::string path = entry.path().string();
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    EXPECT_TRUE(AMissingControlFails(path, path.substr(0, path.size() - suffix.size()) + ".png"));
  }
}

TEST_F(JourneyGoldenTest, AToleranceFileThatCannotBeReadFailsNamingItsLine) {
  WriteTolerance("per-channel 4\nper-pixel 3\n");
  const ::testing::AssertionResult result = Matches(golden_);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("first-launch.tolerance:2:"), std::string::npos) << result.message();
}

}  // namespace
