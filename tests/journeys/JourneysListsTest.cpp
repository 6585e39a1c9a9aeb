// Journeys of lists a finger edits: a recent swiped away in Recents, favourites moved by
// their reorder control, a group's member swiped out of it, and what a second launch on
// the same home shows of each; empty lists that say so; a list of 200,001 favourites
// gathered, scrolled to its end and searched.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/PinRows.h"
#include "tests/support/TempDir.h"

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

// Three pins saved from the map, Favorites unsorted and editing: the last, held on its
// reorder control and moved to the top, stays there, and a restart keeps the order.
TEST_F(Journey, FavouritesMovedByTheirControlKeepTheirOrderAfterARestart) {
  journeys::Run run = RunScript(dir, home(), "16-favourites-reorder.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "16-favourites-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// A CSV of two places handed over at start is a group; on the group's screen one member,
// swiped to "Remove from Group", leaves it, and after a restart the group holds the other
// alone while the one removed is still a favourite.
TEST_F(Journey, AGroupsMemberSwipedAwayStaysOutOfItAfterARestart) {
  const std::string csv = dir.file("cafes.csv");
  std::ofstream(csv) << "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n";
  journeys::Run run = RunScript(dir, home(), "17-group-member-swipe.commands", {"--open", csv});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "17-group-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// A pin saved from the map and deleted in Favorites leaves the map with its panel and its
// marker, and a restart does not bring it back.
TEST_F(Journey, APinDeletedInFavoritesLeavesTheMapForGood) {
  journeys::Run run = RunScript(dir, home(), "24-deleted-pin.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "24-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// The travel guides' Recent and Favorites tabs with no article say so, and a group's
// chooser of members is titled for the items it picks.
TEST_F(Journey, EmptyGuideTabsSaySoAndAGroupsItemChooserIsTitledForItems) {
  const std::string csv = dir.file("cafes.csv");
  std::ofstream(csv) << "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n";
  const journeys::Run run = RunScript(dir, home(), "26-empty-guides-chooser.commands", {"--open", csv});
  ASSERT_EQ(run.status, 0) << run.err;
}

// At the first launch Contacts is empty, and Offline Maps once its bundled area is
// deleted; both say so.
TEST_F(Journey, EmptyListsSaySoInWords) {
  const journeys::Run run = RunScript(dir, home(), "18-empty-lists.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(journeys::EndPictureMatches(dir, "journey-18-offline-maps-empty.png", "journey-18-offline-maps-empty"));
}

// Favourites of 200,001 pins, imported from a CSV: opened, the list shows its first rows,
// under a row that says more are coming, while a tap on Back is answered; opened again it
// shows them, the row gone once all are in, and a drag down its section index, the finger
// resting on it first, brings the last pin into view and up again the search field; a word
// typed leaves only the pin it matches, and that pin renamed from there shows under its new
// name.
TEST_F(Journey, FavouritesOfTwoHundredThousandPinsAnswerMeanwhileAndShowOnlyWhatIsTyped) {
  const std::string first = dir.file("first-launch.commands");
  testsupport::WriteFile(first, testsupport::kFirstLaunchAnswers + "quit\n");
  journeys::Run run = RunScript(dir, home(), first);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string csv = dir.file("Survey.csv");
  std::ofstream(csv) << "name,lat,lon\n" << testsupport::PinRows(1, 200000) << "Zebra Cafe,44.5,6.5\n";
  run = RunScript(dir, home(), "28-many-pins-import.commands", {"--open", csv});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "28-many-pins-favorites.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

}  // namespace
