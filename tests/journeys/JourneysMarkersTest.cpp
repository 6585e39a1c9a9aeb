// Journeys through markers and typed positions: a pin measures the same in points on
// every screen, the coordinate screen goes where its typed text says (and says when the
// text is no position), its wheels stand on its text's figures, and the search shows a
// position near the pole as its text names it; a scroll that starts on a pin's colour
// palette leaves the pin's colour as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/PngImage.h"

namespace {

using journeys::EndPictureMatches;
using journeys::Journey;
using journeys::RunScript;

// The phone's width in points: a picture's width over it is the picture's scale.
constexpr int kPhoneWidth = 390;

struct Extent {
  double width = 0, height = 0;
};

// What changed between two pictures of one run near a point (in points), measured in
// points: the marker drawn there. Edge pixels of the map's antialiasing that shift by a
// few levels do not count.
Extent ChangedAround(const testsupport::TempDir& dir, const std::string& before, const std::string& after, int x,
                     int y) {
  testsupport::RgbaImage a, b;
  if (!testsupport::ReadPng(dir.file(before), &a) || !testsupport::ReadPng(dir.file(after), &b)) {
    ADD_FAILURE() << "no pictures " << before << " and " << after;
    return {};
  }
  if (a.width != b.width || a.height != b.height) {
    ADD_FAILURE() << before << " and " << after << " differ in size";
    return {};
  }
  const double scale = double(a.width) / kPhoneWidth;
  constexpr int kReach = 60;
  const int left = std::max(0, int((x - kReach) * scale)), right = std::min(a.width, int((x + kReach) * scale));
  const int top = std::max(0, int((y - kReach) * scale)), bottom = std::min(a.height, int((y + kReach) * scale));
  int minX = right, maxX = -1, minY = bottom, maxY = -1;
  for (int py = top; py < bottom; ++py) {
    for (int px = left; px < right; ++px) {
      const uint8_t* p = a.at(px, py);
      const uint8_t* q = b.at(px, py);
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(int(p[c]) - int(q[c])));
      if (difference < 40) continue;
      minX = std::min(minX, px), maxX = std::max(maxX, px);
      minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
  }
  if (maxX < 0) return {};
  return {(maxX - minX + 1) / scale, (maxY - minY + 1) / scale};
}

// The dropped pin and the saved one, both selected with their halo, measured on a screen
// of scale 1 (the desktop's window) and of scale 3: the bundle's pictures are made for 2
// and 3 only, yet every marker is as many points across on both.
TEST_F(Journey, APinAndItsHaloMeasureTheSameInPointsAtScalesOneAndThree) {
  struct Measured {
    Extent dropped, saved;
  };
  std::vector<Measured> measured;
  for (const char* screen : {"390x844@1", "390x844@3"}) {
    SCOPED_TRACE(screen);
    const testsupport::TempDir run;
    const journeys::Run done = RunScript(run, run.file("home"), "18-marker-sizes.commands", {"--screen", screen});
    ASSERT_EQ(done.status, 0) << done.err;
    measured.push_back({ChangedAround(run, "18-map.png", "18-dropped.png", 250, 420),
                        ChangedAround(run, "18-map.png", "18-saved.png", 250, 420)});
  }
  for (const Measured& m : measured) {
    // A halo is a marker 12 points wider: a few dozen points, not the whole neighbourhood.
    EXPECT_GT(m.dropped.width, 20);
    EXPECT_LT(m.dropped.width, 60);
    EXPECT_GT(m.saved.width, 20);
    EXPECT_LT(m.saved.width, 60);
  }
  EXPECT_NEAR(measured[0].dropped.width, measured[1].dropped.width, 2);
  EXPECT_NEAR(measured[0].dropped.height, measured[1].dropped.height, 2);
  EXPECT_NEAR(measured[0].saved.width, measured[1].saved.width, 2);
  EXPECT_NEAR(measured[0].saved.height, measured[1].saved.height, 2);
}

// A pin's information on a tablet: "Location" and "Coordinates" are drawn at one size, and
// "Monte-Carlo, Monte-Carlo" breaks at its space, never after a hyphen.
TEST_F(Journey, ATabletsPinInformationKeepsItsLabelsAtOneSizeAndItsValuesWholeWords) {
  if (journeys::InWindow()) GTEST_SKIP() << "a tablet's screen is larger than the window's display";
  journeys::AnswerFirstLaunch(home());
  const journeys::Run run =
      RunScript(dir, home(), "21-tablet-pin-info.commands", {"--device", "tablet", "--screen", "820x1180@2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-21-tablet-pin-info.png", "journey-21-tablet-pin-info"));
}

// Typed text is read as the search reads it: the pin lands where it says (its screen
// shows the typed position), and a text that names no position is said, not pinned.
TEST_F(Journey, TheCoordinateScreenGoesWhereItsTypedTextSaysAndSaysWhenItIsNoPosition) {
  journeys::Run run = RunScript(dir, home(), "18-coords-typed.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, dir.file("second-home"), "18-coords-not-a-position.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// The wheels stand on the figures of the text above them: typed in, and after a round
// through the other page, when the screen writes the text itself.
TEST_F(Journey, TheCoordinateWheelsStandOnTheFiguresOfTheText) {
  const journeys::Run run = RunScript(dir, home(), "18-coords-wheels.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-18-coords-typed-wheels.png", "journey-18-coords-typed-wheels"));
  EXPECT_TRUE(EndPictureMatches(dir, "journey-18-coords-written-wheels.png", "journey-18-coords-written-wheels"));
}

// A Geohash cell at the pole is listed at its own latitude, not at the map's last one.
TEST_F(Journey, TheSearchListsAGeohashAtThePoleAtItsOwnLatitude) {
  const journeys::Run run = RunScript(dir, home(), "18-search-pole-geohash.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// A finger down on the palette of the pin's screen, lifted 500 points above it: the pin's
// icon and the palette's selection are as they were before.
TEST_F(Journey, AScrollThatStartsOnThePaletteLeavesThePinsColour) {
  journeys::AnswerFirstLaunch(home());
  const std::string gpx = dir.file("Viewpoint.gpx");
  std::ofstream(gpx) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"a test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                        "<wpt lat=\"43.7400\" lon=\"7.4270\"><name>Lookout</name></wpt>\n</gpx>\n";
  const journeys::Run ran = RunScript(dir, home(), "27-palette-scroll.commands", {"--open", gpx});
  ASSERT_EQ(ran.status, 0) << ran.err;
  testsupport::RgbaImage before, after;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("journey-27-palette-before.png"), &before));
  ASSERT_TRUE(testsupport::ReadPng(dir.file("journey-27-palette-after.png"), &after));
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  // From the name's row down to below the palette, in the picture's pixels.
  const int scale = before.width / kPhoneWidth;
  int differing = 0;
  for (int y = 190 * scale; y < std::min(before.height, 740 * scale); ++y)
    for (int x = 0; x < before.width; ++x)
      for (int c = 0; c < 3; ++c) differing += std::abs(before.at(x, y)[c] - after.at(x, y)[c]) > 2;
  EXPECT_EQ(differing, 0);
}

// A saved pin is drawn as a member of Favorites where the map is panned: at its place, not
// at all once the pan takes it beyond the screen's edge (and the margin a frame adds), and
// again when the next pan brings it in from that edge; the second launch, back at the same
// place, draws it there too. Each picture is told apart from the same run with the pin
// closed unsaved, whose map lies at the same places.
TEST_F(Journey, APinPannedOutOfTheScreenAndBackComesInFromItsEdge) {
  const testsupport::TempDir without;
  const journeys::Run plain = RunScript(without, without.file("home"), "25-pin-not-kept.commands");
  ASSERT_EQ(plain.status, 0) << plain.err;
  journeys::Run run = RunScript(dir, home(), "25-pins-from-the-edge.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  // Pictures of two runs: the pin's picture is what differs between them.
  auto changed = [&](const std::string& picture, const std::string& plainPicture, int x, int y) {
    std::filesystem::copy_file(without.file(plainPicture), dir.file("plain-" + plainPicture),
                               std::filesystem::copy_options::overwrite_existing);
    return ChangedAround(dir, "plain-" + plainPicture, picture, x, y);
  };
  auto isMarker = [](const Extent& extent) {
    return extent.width >= 10 && extent.width <= 60 && extent.height >= 10 && extent.height <= 70;
  };
  const Extent saved = changed("25-saved.png", "25-saved.png", 250, 420);
  EXPECT_TRUE(isMarker(saved)) << saved.width << " x " << saved.height;
  // 300 points to the right: beyond the screen's 390.
  const Extent away = changed("25-away.png", "25-away.png", 330, 420);
  EXPECT_EQ(away.width, 0) << "nothing of the pin within the screen";
  // 200 points back: at 350, in from the right edge.
  const Extent back = changed("25-back.png", "25-back.png", 350, 420);
  EXPECT_TRUE(isMarker(back)) << back.width << " x " << back.height;

  run = RunScript(dir, home(), "25-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const Extent restarted = changed("25-restarted.png", "25-back.png", 350, 420);
  EXPECT_TRUE(isMarker(restarted)) << restarted.width << " x " << restarted.height;
}

}  // namespace
