// Lists and a guide article as the launched application shows them: empty lists say so
// under their search fields and offer nothing to edit; the Maps list's continents have
// their picture as its other rows do; the group chooser counts a tick at once; the
// converted article keeps no frame of what its conversion dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace listsreach {

using testsupport::ChildProcess;

std::string Golden(const std::string& name) { return std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name; }

class ListsReachTest : public testing::Test {
 protected:
  // Runs the script to its end on the phone's screen: the exit status and the log.
  std::pair<int, std::string> Run(const std::string& name, const std::string& lines,
                                  const std::vector<std::string>& more = {}) {
    const std::string script = dir.file(name + ".commands");
    std::ofstream(script) << lines;
    std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",           dir.file(name + "-home"),
                                     "--resources",      ORVANTA_BUNDLE_DIR, "--screen",
                                     "390x844@1",        "--commands",       script};
    args.insert(args.end(), more.begin(), more.end());
    ChildProcess child(args, testsupport::LaunchEnvironment(), dir.path().string(), name);
    const int status = child.wait();
    return {status, child.err()};
  }

  testsupport::RgbaImage Picture(const std::string& name) {
    testsupport::RgbaImage image;
    EXPECT_TRUE(testsupport::ReadPng(dir.file(name), &image)) << name;
    return image;
  }

  testsupport::TempDir dir;
};

// A first launch's recents, favourites and contacts are empty: each says so below its
// search field, and the favourites offer no "Edit".
TEST_F(ListsReachTest, AnEmptyListSaysSoBelowItsSearchFieldAndOffersNoEdit) {
  const auto [status, log] = Run("empty", testsupport::kFirstLaunchAnswers + R"(open quenmap://x?screen=search.recents
wait-order Search Recents|You have no recents yet.
open quenmap://x?screen=favs.all
wait-order Search in Favorites|You have no favorites yet.
wait-idle
wait-gone Edit
open quenmap://x?screen=search.contacts
wait-order Search Contacts|You have no contacts with an address yet.
quit
)");
  ASSERT_EQ(status, 0) << log;
}

// Menu > Maps at the top of the world: the continents, which have no flag, show the map
// picture the rows above them show, rather than an empty picture column.
TEST_F(ListsReachTest, TheMapsListsContinentsHaveTheirPicture) {
  const auto [status, log] = Run("maps", testsupport::kFirstLaunchAnswers + R"(open quenmap://x?screen=maps.all
wait-text Europe
wait-idle
screenshot )" + dir.file("maps.png") + R"(
quit
)");
  ASSERT_EQ(status, 0) << log;
  // The launch checks for updates, and "Check for Updates" shows the day of that check:
  // its text is painted over, as it is in the golden, so the picture holds on any day.
  testsupport::RgbaImage picture = Picture("maps.png");
  ASSERT_EQ(picture.width, 390);
  for (int y = 212; y < 238; ++y)
    for (int x = 260; x < 382; ++x) {
      uint8_t* pixel = picture.at(x, y);
      pixel[0] = 255, pixel[1] = 0, pixel[2] = 255, pixel[3] = 255;
    }
  EXPECT_TRUE(testsupport::MatchesGolden(picture, Golden("maps_continents_launched.png")));
}

// A member's group chooser: unticking its group counts the group's items without it at
// once, before the chooser goes.
TEST_F(ListsReachTest, TheGroupChooserCountsATickAtOnce) {
  const std::string csv = dir.file("cafes.csv");
  std::ofstream(csv) << "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n";
  const auto [status, log] = Run("chooser", testsupport::kFirstLaunchAnswers + R"(wait-text cafes
wait-idle
tap-text Import
tap-text Close
wait-idle
)" + testsupport::kOpenMenu + R"(tap-text Groups
tap-text cafes
wait-text 2 items
wait-idle
tap-text La Rascasse
wait-text Rename
tap-text Groups
wait-text Choose Groups
wait-text 2 items
tap-text cafes
wait-text 1 item
wait-gone 2 items
quit
)",
                                 {"--open", csv});
  ASSERT_EQ(status, 0) << log;
}

// The bundled guide's "Bodmin" opens with its name and what it is: no empty parentheses
// where its Cornish name stood, nor a stray full stop where a reference did.
TEST_F(ListsReachTest, TheBodminArticleReadsWithoutWhatItsConversionDropped) {
  const auto [status, log] = Run("bodmin", testsupport::kFirstLaunchAnswers + R"(open quenmap://x?screen=guides
wait-text Bodmin Moor
wait-idle
tap-text Bodmin
wait-idle
screenshot )" + dir.file("bodmin.png") + R"(
quit
)");
  ASSERT_EQ(status, 0) << log;
  EXPECT_TRUE(testsupport::MatchesGolden(Picture("bodmin.png"), Golden("guide_bodmin_launched.png")));
}

}  // namespace listsreach
