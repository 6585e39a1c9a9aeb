// The launch of a big home as the launched application shows it: the map comes first and
// says that the home is being read, the home's pins follow, and a second start of a used
// home (the map moved, a pin saved) comes back as it was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "tests/app/shell/ReachLaunch.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// Big enough that the sanitised build reads it for seconds: the loading state is on
// screen long after the script's first look at it.
constexpr int kSurveyPins = 40000;
const std::string kLoading = "Loading your saved places…";
// A start of the home: the words on the map first, gone once the home is in place.
const std::string kLoadsThenLoaded = "wait-text " + kLoading + "\nwait-idle\nwait-gone " + kLoading + "\n";

using reachlaunch::AppRun;
using reachlaunch::WriteScript;

void Launch(const TempDir& dir, const std::string& name, const std::string& script) {
  ChildProcess run(AppRun(dir, WriteScript(dir, name + ".commands", script)), testsupport::LaunchEnvironment(),
                   dir.path().string(), name);
  ASSERT_EQ(run.wait(), 0) << name << ": " << run.err();
}

// A group of survey pins far from the map's place, as an import stores them, and one pin
// of the user's own in Favorites.
void StoreSurvey(const std::string& store) {
  UDBHelper helper(store, nullptr);
  ASSERT_FALSE(helper.isReadOnly());
  RefPtr<UserGroup> survey(new UserGroup);
  survey->InitIdentity(true);
  survey->name = "Survey";
  for (int i = 0; i < kSurveyPins; ++i) {
    RefPtr<UserPin> pin(new UserPin);
    pin->InitIdentity(true);
    pin->pinType = UserPin::kNewPin;
    pin->location = LonLatToWorldCi(6.0 + (i % 200) * 0.005, 45.0 + (i / 200) * 0.003);
    pin->name = "Survey " + std::to_string(i);
    survey->AddChild(pin.get());
  }
  ASSERT_TRUE(helper.importGroup(survey.get(), UDBHelper::kMergeNewGroup));
  RefPtr<UserPin> own = CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(7.4246, 43.7384), "Harbour View");
  ASSERT_TRUE(helper.saveObject(own.get()));
  ASSERT_TRUE(helper.flushPendingWrites());
}

TEST(LaunchHomeReachTest, ABigHomeShowsTheMapAtOnceSaysItLoadsAndComesBackAsLeft) {
  TempDir dir;
  Launch(dir, "first", testsupport::kFirstLaunchAnswers + "quit\n");
  StoreSurvey(reachlaunch::Store(dir));

  // The map and the words first; then the home, and a pin saved where the map was moved.
  Launch(dir, "used",
         kLoadsThenLoaded +
             "drag 200 500 140 380\n"
             "wait-idle\n"
             "long-press 250 420\n"
             "wait-idle\n"
             "tap 324 72\n"
             "wait-text Save Pin\n"
             "type Lookout\n"
             "tap-text Save\n"
             "wait-idle\n"
             "quit\n");

  // The second start of the used home: said again while it loads, then the map where it was
  // left with the pin saved there, and every saved place in Favorites.
  Launch(dir, "again",
         kLoadsThenLoaded +
             "tap 250 420\n"
             "wait-text Lookout\n"
             "tap 22 789\n"
             // The menu's first opening says how to go back to the map.
             "wait-text Hint\n"
             "tap-text OK\n"
             "tap-text Favorites\n"
             "wait-text Harbour View\n"
             "wait-text Lookout\n"
             // The last of the survey's pins, found among them.
             "tap-text Search in Favorites\n"
             "type 39999\n"
             "wait-text Survey 39999\n"
             "quit\n");
}

}  // namespace
