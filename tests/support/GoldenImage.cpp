#include "tests/support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

#include "platform/ui/DrawnText.h"

namespace testsupport {

namespace {

// The lines of text the running test drew since its last comparison.
struct DrawnLines {
  std::mutex mutex;
  const ::testing::TestInfo* test = nullptr;
  std::vector<std::string> lines;
};

DrawnLines& Drawn() {
  static DrawnLines* drawn = new DrawnLines;
  return *drawn;
}

void Heard(const std::string& line) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  DrawnLines& drawn = Drawn();
  std::lock_guard lock(drawn.mutex);
  if (drawn.test != test) drawn.lines.clear();
  drawn.test = test;
  drawn.lines.push_back(line);
}

// Listening from the start, so that the texts of a test's first picture are heard too.
[[maybe_unused]] const bool kListening = (ui::testing::setDrawnTextObserver(&Heard), true);

std::vector<std::string> TakeLinesOfThisTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  DrawnLines& drawn = Drawn();
  std::lock_guard lock(drawn.mutex);
  std::vector<std::string> lines;
  if (drawn.test == test) lines.swap(drawn.lines);
  drawn.lines.clear();
  return lines;
}

}  // namespace

void WriteSnapshot(const std::string& name, const RgbaImage& image) {
  const char* folder = std::getenv("ORVANTA_SNAPSHOTS");
  if (!folder || !*folder) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  WritePng((std::filesystem::path(folder) / (name + ".png")).string(), image);
}

bool LooksLikeLocalizationKey(const std::string& text) {
  // Our keys are dotted words ("SortOrder.ByName", "osm.standard"); no text a person
  // reads is written that way. A key cut short by truncation still counts.
  static const std::regex kKey("[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+(\\.?\u2026)?");
  return std::regex_match(text, kKey);
}

::testing::AssertionResult MatchesGolden(const RgbaImage& actual, const std::string& goldenPath,
                                         GoldenTolerance tolerance) {
  const std::string name = std::filesystem::path(goldenPath).stem().string();
  // A key on screen means a text is missing from the strings table or was never looked up.
  for (const std::string& line : TakeLinesOfThisTest()) {
    if (LooksLikeLocalizationKey(line))
      return ::testing::AssertionFailure()
             << goldenPath << ": the picture shows the raw localization key \"" << line << "\"";
  }
  const std::string actualPath = std::filesystem::absolute(name + ".actual.png").string();
  const std::string diffPath = std::filesystem::absolute(name + ".diff.png").string();

  WriteSnapshot(name, actual);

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
