// Journeys of lists a finger edits: a recent swiped away in Recents, and what a second
// launch on the same home shows of it.
#include <gtest/gtest.h>

#include <string>

#include "tests/journeys/JourneyRun.h"

namespace {

using journeys::Journey;
using journeys::RunScript;

// Two places viewed on the map from the menu's search are recents, newest first; the
// newer swiped away is gone, and after a restart Recents shows the older one, by its name,
// alone.
TEST_F(Journey, ARecentSwipedAwayStaysGoneAfterARestart) {
  journeys::Run run = RunScript(dir, home(), "16-recents-swipe.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "16-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

}  // namespace
