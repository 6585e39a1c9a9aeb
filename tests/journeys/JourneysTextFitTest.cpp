// Texts users found cut or broken inside a word, as the launched application draws them
// on a phone and on tablets: a recorded track's statistics line in the map's panel, an
// imported pin's row in Favorites (its "Unknown address" beside a long place) and its
// Location; and a route joined from waypoints, listed a few centimetres from the map's
// centre, whose distance is rounded as every other row's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/journeys/JourneyRun.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::Journey;
using journeys::RunScript;

// A GPX file of the test's own, handed over at start.
std::string WriteGpx(const testsupport::TempDir& dir, const std::string& name, const std::string& waypoints) {
  const std::string path = dir.file(name + ".gpx");
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<gpx version=\"1.1\" creator=\"a test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      << waypoints << "</gpx>\n";
  return path;
}

// Each picture reads its texts whole, or broken between words only: the statistics line
// of 88.7 m, 1 min 16 s, 4.2 km/h and +13 m in a phone's panel and a tablet's narrower
// one, and in the track's row of the tablet's sidebar, each figure with its unit; "Unknown address" on one line beside
// "Roquebrune-Cap-Martin (↑ 4km)" in a phone's row and whole beside it in a tablet's sidebar of 1024 x 768; the pin's
// Location "Roquebrune-Cap-Martin, France" at 820 x 1180 broken at its hyphen, not inside a part; a name whose
// second word is long ("Aussichtspunkt Hochwaldbergstrassenkreuzungsplatz") cut inside that word so that it fills its
// Favorites row and its screen's title, the back button beside the title still reading "Favorites".
TEST_F(Journey, TextsReadWholeOrBreakBetweenWords) {
  enum class Input { Walk, Village, LongName };
  struct Case {
    const char* what;
    const char* screen;
    bool tablet;
    const char* script;
    Input input;
    const char* picture;  // and its golden
    const char* more;     // a second picture of the same run, or null
  };
  const Case cases[] = {
      {"a phone's map panel", "390x844@3", false, "23-track-panel-phone.commands", Input::Walk,
       "journey-23-track-panel-phone", nullptr},
      {"a tablet's map panel", "1024x768@2", true, "23-track-panel-tablet.commands", Input::Walk,
       "journey-23-track-panel-tablet", "journey-24-sidebar-track-row"},
      {"a phone's Favorites row", "390x844@3", false, "23-long-place-phone.commands", Input::Village,
       "journey-23-long-place-phone", nullptr},
      {"a tablet's Favorites row", "1024x768@2", true, "23-long-place-tablet.commands", Input::Village,
       "journey-23-long-place-rows", nullptr},
      {"a tablet's pin Location", "820x1180@2", true, "23-long-place-tablet.commands", Input::Village,
       "journey-23-long-place-info", nullptr},
      {"a phone's long name", "390x844@3", false, "27-long-name-phone.commands", Input::LongName,
       "journey-27-long-name-row", "journey-27-long-name-pin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tablet's screen is larger than the window's display.
    if (c.tablet && journeys::InWindow()) continue;
    testsupport::TempDir run;
    const std::string home = run.file("home");
    journeys::AnswerFirstLaunch(home);
    std::vector<std::string> extra = {"--screen", c.screen};
    if (c.tablet) extra.insert(extra.end(), {"--device", "tablet"});
    if (c.input == Input::Walk) {
      for (const std::string& option : journeys::ReplayedFixes("monaco-walk.fixes")) extra.push_back(option);
    } else if (c.input == Input::LongName) {
      extra.insert(extra.end(), {"--open", WriteGpx(run, "Viewpoint",
                                                    "<wpt lat=\"43.7400\" lon=\"7.4270\"><name>Aussichtspunkt "
                                                    "Hochwaldbergstrassenkreuzungsplatz</name></wpt>\n")});
    } else {
      extra.insert(extra.end(), {"--open", WriteGpx(run, "Village",
                                                    "<wpt lat=\"43.7606\" lon=\"7.4731\"><name>Old "
                                                    "Village</name></wpt>\n")});
    }
    const journeys::Run ran = RunScript(run, home, c.script, extra);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(EndPictureMatches(run, std::string(c.picture) + ".png", c.picture));
    if (c.more) {
      EXPECT_TRUE(EndPictureMatches(run, std::string(c.more) + ".png", c.more));
    }
  }
}

// Three waypoints imported joined into a route and viewed: the map centres on the route,
// and Favorites lists it "↑ 0m" from there, not "↑ 0.0m".
TEST_F(Journey, ARouteJoinedFromWaypointsListsItsDistanceRounded) {
  journeys::AnswerFirstLaunch(home());
  const std::string gpx = WriteGpx(dir, "Harbour",
                                   "<wpt lat=\"43.7350\" lon=\"7.4210\"><name>Port Hercule</name></wpt>\n"
                                   "<wpt lat=\"43.7393\" lon=\"7.4277\"><name>Casino Gardens</name></wpt>\n"
                                   "<wpt lat=\"43.7440\" lon=\"7.4330\"><name>Larvotto</name></wpt>\n");
  const journeys::Run ran = RunScript(dir, home(), "23-joined-route.commands", {"--open", gpx});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

}  // namespace
