/*
 * Judges a picture in two stages: first by the text drawn for it, then pixel by pixel against the
 * golden. Two observers, installed before main() runs, collect drawn lines and missing
 * localization keys in one process-wide record under a mutex. Each call of MatchesGolden() takes
 * the lines gathered so far, so one comparison never answers for the text of an earlier one. The
 * pixel stage fills a count per block and a difference image in one pass, then a second pass over
 * the blocks finds those above the limit and outlines them.
 */
#include "tests/support/GoldenImage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/ns/MissingLocalization.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"

namespace testsupport {

namespace {

// The lines of text the running test drew since its last comparison, and every key a
// strings lookup of this process gave back for want of a text.
struct Heard {
  std::mutex mutex;
  // The test that drew the lines; null for lines drawn outside a test.
  const ::testing::TestInfo* test = nullptr;
  std::vector<std::string> lines;
  // Kept for the whole process, as a lookup made in one test may be the only one reported for a
  // key that a later test draws. Sorted, which the prefix search in TakeRawKeyOfThisTest() needs.
  std::set<std::string> missingKeys;
};

// Made on first use, because the observers are installed during static initialization, and never
// deleted, so that a line or key reported during static destruction still finds it.
Heard& Reports() {
  static Heard* heard = new Heard;
  return *heard;
}

void HeardLine(const std::string& line) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  Heard& heard = Reports();
  std::lock_guard lock(heard.mutex);
  // Lines that another test drew but never compared must not fail this one.
  if (heard.test != test) heard.lines.clear();
  heard.test = test;
  heard.lines.push_back(line);
}

void HeardMissingKey(const std::string& key) {
  Heard& heard = Reports();
  std::lock_guard lock(heard.mutex);
  heard.missingKeys.insert(key);
}

// Listening from the start, so that the texts of a test's first picture are heard too.
[[maybe_unused]] const bool kListening = (ui::testing::setDrawnTextObserver(&HeardLine),
                                          ns::testing::setMissingLocalizationObserver(&HeardMissingKey), true);

// Our keys are dotted words ("SortOrder.ByName", "osm.standard"). A key given back as
// its own text reads as plain words in tests that pass words as keys ("Share"); in
// this form it is a text a person cannot read.
bool IsDottedWord(const std::string& text) {
  // The bounds check lets a text that is empty or ends in its dot pass through as "no letter".
  auto letter = [&](size_t i) { return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); };
  // Only the first dot counts: "SortOrder.ByName" has a letter at 0 and after the dot, "3.5"
  // starts with a digit, and "Done. Next" has a space after its dot.
  const size_t dot = text.find('.');
  return letter(0) && dot != std::string::npos && letter(dot + 1) && text.find_first_of(" \t\n") == std::string::npos;
}

// The first line the current test drew since its last comparison that is a dotted key no
// table had a text for (whole, or cut short by truncation); empty when there is none.
std::string TakeRawKeyOfThisTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  Heard& heard = Reports();
  std::lock_guard lock(heard.mutex);
  std::vector<std::string> lines;
  // Lines of another test are dropped, not returned. The list ends up empty either way, even when
  // a raw key is found below, so the next comparison starts afresh.
  if (heard.test == test) lines.swap(heard.lines);
  heard.lines.clear();
  static const std::string kEllipsis = "\u2026";
  for (const std::string& line : lines) {
    if (heard.missingKeys.count(line) && IsDottedWord(line)) return line;
    // A lone ellipsis is left out: its start would be empty, and every key starts with an empty
    // text.
    if (line.size() > kEllipsis.size() && line.ends_with(kEllipsis)) {
      const std::string start = line.substr(0, line.size() - kEllipsis.size());
      // The keys are sorted, so those beginning with start follow each other from lower_bound on,
      // and looking at the first is enough to know whether there is one. "SortOrder.By…" finds
      // "SortOrder.ByName" this way.
      auto candidate = heard.missingKeys.lower_bound(start);
      if (candidate != heard.missingKeys.end() && candidate->starts_with(start) && IsDottedWord(*candidate))
        return line;
    }
  }
  return {};
}

}  // namespace

// Values are stored as their lines are read: a key the file leaves out keeps the caller's value, a
// repeated key takes its last one, and an error leaves the values of the lines before it in place.
std::string ReadToleranceFile(const std::string& path, GoldenTolerance* tolerance) {
  std::ifstream file(path);
  if (!file) return {};
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key, rest;
    int value = 0;
    if (!(words >> key)) continue;
    int* field = key == "per-channel"        ? &tolerance->perChannel
                 : key == "differing-pixels" ? &tolerance->allowedDifferingPixels
                 : key == "per-block"        ? &tolerance->perBlock
                                             : nullptr;
    // Besides unknown keys this refuses a missing, negative or overflowing number and anything
    // after it: "per-channel 4x" reads 4 and then finds "x".
    if (!field || !(words >> value) || value < 0 || (words >> rest))
      return path + ":" + std::to_string(number) +
             ": expected \"per-channel N\", \"differing-pixels N\" or \"per-block N\", read \"" + line + "\"";
    *field = value;
  }
  return {};
}

void WriteSnapshot(const std::string& name, const RgbaImage& image) {
  const char* folder = std::getenv("ORVANTA_SNAPSHOTS");
  if (!folder || !*folder) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  WritePng((std::filesystem::path(folder) / (name + ".png")).string(), image);
}

::testing::AssertionResult MatchesGolden(const RgbaImage& actual, const std::string& goldenPath,
                                         GoldenTolerance tolerance) {
  // For "golden/route.png" this is "route", so goldens of the same name in different folders share
  // their output files.
  const std::string name = std::filesystem::path(goldenPath).stem().string();
  // A key on screen means its text is missing from the strings table.
  if (const std::string key = TakeRawKeyOfThisTest(); !key.empty())
    return ::testing::AssertionFailure() << goldenPath << ": the picture shows the raw localization key \"" << key
                                         << "\"";
  const std::string actualPath = std::filesystem::absolute(name + ".actual.png").string();
  const std::string diffPath = std::filesystem::absolute(name + ".diff.png").string();

  WriteSnapshot(name, actual);

  // tolerance is this call's own copy, so the file's values do not reach the caller or the next
  // comparison.
  if (std::string error =
          ReadToleranceFile(std::filesystem::path(goldenPath).replace_extension(".tolerance").string(), &tolerance);
      !error.empty())
    return ::testing::AssertionFailure() << error;
  RgbaImage expected;
  if (!ReadPng(goldenPath, &expected)) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << "cannot read the golden image " << goldenPath << "; the actual image is "
                                         << actualPath;
  }
  // Checked before the pixel loop, which reads both pictures at the same coordinates; without
  // equal sizes there is no difference image either.
  if (expected.width != actual.width || expected.height != actual.height) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " differs from "
                                         << expected.width << "x" << expected.height << " of " << goldenPath
                                         << "; the actual image is " << actualPath;
  }

  // Rounded up, so that a narrower last block is counted too: a width of 20 gives 3 blocks, the
  // last 4 pixels wide.
  const int blocksAcross = (actual.width + kGoldenBlock - 1) / kGoldenBlock;
  const int blocksDown = (actual.height + kGoldenBlock - 1) / kGoldenBlock;
  std::vector<int> perBlock(static_cast<size_t>(blocksAcross) * blocksDown);
  RgbaImage diff(actual.width, actual.height);
  int differing = 0, worst = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const uint8_t* a = actual.at(x, y);
      const uint8_t* e = expected.at(x, y);
      int delta = 0;
      // The largest difference of the four channels decides, not their sum, and alpha counts like
      // a color.
      for (int c = 0; c < 4; ++c) delta = std::max(delta, std::abs(a[c] - e[c]));
      worst = std::max(worst, delta);
      uint8_t* d = diff.at(x, y);
      if (delta > tolerance.perChannel) {
        if (differing++ == 0) firstX = x, firstY = y;
        ++perBlock[static_cast<size_t>(y / kGoldenBlock) * blocksAcross + x / kGoldenBlock];
        d[0] = 255, d[1] = 0, d[2] = 0;
      } else {
        // The sum is at most 765, and 765 / 12 is 63, so the grey runs from 192 to 255. It is
        // never 0, which the outline below relies on to tell a faded pixel from a red one.
        const uint8_t grey = static_cast<uint8_t>(192 + (a[0] + a[1] + a[2]) / 12);
        d[0] = d[1] = d[2] = grey;
      }
      d[3] = 255;
    }
  }
  int blocksOver = 0, fullestBlock = 0, fullestX = -1, fullestY = -1;
  for (int by = 0; by < blocksDown; ++by) {
    for (int bx = 0; bx < blocksAcross; ++bx) {
      const int count = perBlock[static_cast<size_t>(by) * blocksAcross + bx];
      // Noted before the limit is applied, so the failure message names the fullest block even
      // when only the total is exceeded. Among equal counts the first one stays.
      if (count > fullestBlock) fullestBlock = count, fullestX = bx * kGoldenBlock, fullestY = by * kGoldenBlock;
      if (count <= tolerance.perBlock) continue;
      ++blocksOver;
      // The block's outline in blue, for the eye to find it.
      for (int y = by * kGoldenBlock; y < std::min(actual.height, (by + 1) * kGoldenBlock); ++y) {
        for (int x = bx * kGoldenBlock; x < std::min(actual.width, (bx + 1) * kGoldenBlock); ++x) {
          const bool edge = y == by * kGoldenBlock || x == bx * kGoldenBlock || y == (by + 1) * kGoldenBlock - 1 ||
                            x == (bx + 1) * kGoldenBlock - 1;
          uint8_t* d = diff.at(x, y);
          // Red pixels have a green channel of 0 and are left red, so the outline hides no
          // difference.
          if (edge && d[1] != 0) d[0] = 0, d[1] = 0, d[2] = 255;
        }
      }
    }
  }
  if (differing <= tolerance.allowedDifferingPixels && blocksOver == 0) return ::testing::AssertionSuccess();
  WritePng(actualPath, actual);
  WritePng(diffPath, diff);
  return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance.perChannel
                                       << " (allowed " << tolerance.allowedDifferingPixels << ", largest difference "
                                       << worst << ", first at " << firstX << "," << firstY << " from the top); "
                                       << blocksOver << " blocks of " << kGoldenBlock << "x" << kGoldenBlock
                                       << " hold more than " << tolerance.perBlock << " (the fullest " << fullestBlock
                                       << ", at " << fullestX << "," << fullestY << ") from " << goldenPath << "; see "
                                       << actualPath << " and " << diffPath;
}

::testing::AssertionResult ViewMatchesGolden(ui::View& view, double scale, const std::string& goldenPath,
                                             GoldenTolerance tolerance) {
  // Rendered before MatchesGolden() takes the lines, so text reported while drawing counts toward
  // this picture.
  std::shared_ptr<ui::Image> image = ui::renderView(view, scale);
  if (!image) return ::testing::AssertionFailure() << "the view drew no picture for " << goldenPath;
  RgbaImage rgba(image->pixelWidth(), image->pixelHeight());
  rgba.pixels = image->rgbaPixels();
  return MatchesGolden(rgba, goldenPath, tolerance);
}

}  // namespace testsupport
