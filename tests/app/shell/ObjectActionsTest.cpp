// The delegate's object actions and the routes and tracks built from objects: the delete
// questions, the new pin's save prompt, renaming, the retry of unfinished network work,
// the current city, destinations and waypoints, the current location as a destination and
// the quick navigation menu.
#include "app/shell/VexilAppDelegate+ObjectActions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/shell/VexilAppDelegate+RoutesFromObjects.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/loc/FixReplay.h"
#include "platform/loc/LocationManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell/ObjectsOnMapFixture.h"
#include "tests/support/MainQueuePump.h"

namespace {

using objectstest::ActionTitles;
using objectstest::Press;

// Drives ObjectActions and RoutesFromObjects directly, on the stores, map and recording services
// of the base fixture. What the hooks do is written as plain strings into services->calls, which
// the tests count, so a new hook should record itself there too.
class ObjectActionsTest : public objectstest::ObjectsFixture {
 protected:
  ObjectActionsTest() {
    ObjectActions::Hooks hooks;
    hooks.showInfoViewController = [this] { services->calls.push_back("showInfoViewController"); };
    // The centre is read from the map at the time of the call, so a test can move the map with
    // setMapCenter and ask again without rebuilding the actions.
    hooks.mapCenter = [this]() -> std::optional<Vec2Cd> { return map().mapCenter(); };
    actions = std::make_unique<ObjectActions>(objects.get(), std::move(hooks));
    RoutesFromObjects::Hooks routeHooks;
    routeHooks.popSidebarScreen = [this] { services->calls.push_back("popSidebarScreen"); };
    routes = std::make_unique<RoutesFromObjects>(*objects, *screen, std::move(routeHooks));
    // Straight legs are made on the spot, without a route service.
    SettingsManager::sharedManager()->setTransportMode(3);
  }
  // Both objects under test go before the location source is cleared. The source is shared by the
  // whole program, so a replay left in place would still be there for the next test.
  ~ObjectActionsTest() override {
    routes.reset();
    actions.reset();
    loc::LocationManager::setSource(nullptr);
  }

  // The pin is in the favorites when it is returned, so isFavObject starts out true for it. The
  // default position serves the tests in which the place does not matter.
  RefPtr<UserPin> SavedPin(const std::string& name, Vec2Ci location = {100, 100}) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, location, name));
    EXPECT_TRUE(udb().addObjectToGroup(pin.get(), udb().favorites()));
    return pin;
  }
  // Asks to delete the object; the completion's answers are kept.
  std::shared_ptr<ui::AlertController> AskDelete(UserObject* object) {
    // The callback appends to a member, so answers pile up over several questions in one test. An
    // empty list means that no answer was given, which is different from an answer of false.
    actions->confirmDeleteObjectCompletion(RefPtr<UserObject>(object),
                                           [this](bool deleted) { completions.push_back(deleted); });
    return services->lastAlert();
  }

  std::unique_ptr<ObjectActions> actions;
  std::unique_ptr<RoutesFromObjects> routes;
  std::vector<bool> completions;
};

// ---- Deleting.

TEST_F(ObjectActionsTest, EachKindOfObjectGetsItsOwnDeleteQuestion) {
  // The objects are held here for the whole test, because the table below keeps plain pointers to
  // them. The group gets three members both for the count in its title and because an empty group
  // is deleted without a question.
  RefPtr<UserPin> pin = SavedPin("Well");
  RefPtr<UserListing> listing(new UserListing);
  listing->InitIdentity(true);
  listing->setName("Cafe");
  EXPECT_TRUE(udb().addObjectToGroup(listing.get(), udb().favorites()));
  RefPtr<UserGroup> group = SavedGroup("Trip");
  for (const char* member : {"A", "B", "C"}) EXPECT_TRUE(udb().addObjectToGroup(SavedPin(member).get(), group.get()));

  struct Case {
    UserObject* object;
    std::string title;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {pin.get(), "Delete Well?", {"Delete", "Cancel"}},
      {listing.get(), "Remove Cafe from your places?", {"Remove", "Cancel"}},
      {group.get(),
       "Delete the group Trip with its 3 items?",
       {"Delete Group and Items", "Delete Group Only", "Cancel"}},
  };
  // Cancel leaves each object in place and the completions empty, so the cases do not disturb one
  // another and the list can be checked for emptiness in each pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::shared_ptr<ui::AlertController> sheet = AskDelete(c.object);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), c.title);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    EXPECT_EQ(ActionTitles(*sheet), c.actions);
    // The position of the buttons matters as well as their style: the destructive choice comes
    // first and Cancel last, also for the group, which has a second way to delete between them.
    EXPECT_EQ(sheet->actions().front()->style(), ui::AlertActionStyle::Destructive);
    EXPECT_EQ(sheet->actions().back()->style(), ui::AlertActionStyle::Cancel);
    // Cancel changes nothing and reports nothing.
    ASSERT_TRUE(Press(*sheet, "Cancel"));
    EXPECT_TRUE(udb().isFavObject(c.object));
    EXPECT_TRUE(completions.empty());
  }
}

// The pin is shown on the map first, so that there is something to hide. The results are checked
// right after the press with no turn of the main queue between, so hiding, deleting and reporting
// must all be done when the button's handler returns.
TEST_F(ObjectActionsTest, DeletingHidesTheObjectThenDeletesItThenReports) {
  RefPtr<UserPin> pin = SavedPin("Well");
  ASSERT_TRUE(Show(pin.get()));
  ASSERT_EQ(names(), "Well");
  std::shared_ptr<ui::AlertController> sheet = AskDelete(pin.get());
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(Press(*sheet, "Delete"));
  EXPECT_EQ(names(), "");
  EXPECT_FALSE(udb().isFavObject(pin.get()));
  EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST_F(ObjectActionsTest, AGroupGoesWithOrWithoutItsMembers) {
  // Each pass builds a new group and a new member, since the first pass deletes both. The
  // completions are not cleared between the passes, hence the two answers expected at the end.
  for (bool withMembers : {true, false}) {
    SCOPED_TRACE(withMembers ? "with members" : "group only");
    RefPtr<UserGroup> group = SavedGroup("Trip");
    RefPtr<UserPin> member = SavedPin("Member");
    EXPECT_TRUE(udb().addObjectToGroup(member.get(), group.get()));
    std::shared_ptr<ui::AlertController> sheet = AskDelete(group.get());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Press(*sheet, withMembers ? "Delete Group and Items" : "Delete Group Only"));
    EXPECT_FALSE(udb().isFavObject(group.get()));
    // Only the member's fate differs between the two buttons: it is gone after the first pass and
    // still a favorite after the second.
    EXPECT_EQ(udb().isFavObject(member.get()), !withMembers);
  }
  EXPECT_EQ(completions, (std::vector<bool>{true, true}));
}

TEST_F(ObjectActionsTest, AnEmptyGroupGoesWithoutAQuestionAndReportsOnALaterTurn) {
  RefPtr<UserGroup> group = SavedGroup("Empty");
  // Cleared so that the check for emptiness below speaks of this deletion alone. What AskDelete
  // returns is ignored here, as no sheet belongs to the call.
  services->presented.clear();
  AskDelete(group.get());
  EXPECT_TRUE(services->presented.empty());
  EXPECT_FALSE(udb().isFavObject(group.get()));
  // The deletion is done at once but the answer waits for the main queue. A caller can therefore
  // finish its own work before its completion runs, and a test must pump the queue to see it.
  EXPECT_TRUE(completions.empty());
  testsupport::runUntilIdle();
  EXPECT_EQ(completions, std::vector<bool>{true});
}

// ---- The new pin, renaming.

TEST_F(ObjectActionsTest, TheSavePromptSavesWithTheTypedNameOrKeepsTheDefault) {
  // The first two fields are what the user does, the other three what must follow: the pin's name,
  // whether it is a favorite and whether its details screen opens.
  struct Case {
    const char* typed;
    const char* button;
    const char* name;
    bool saved;
    bool details;
  };
  // With nothing typed, Save leaves the name empty instead of storing the label shown as
  // placeholder. Cancel drops the typed \"Camp\" as well, so the pin stays both unnamed and
  // unsaved.
  const Case cases[] = {
      {"", "Save", "", true, false},
      {"Camp", "Save", "Camp", true, false},
      {"Camp", "Save and Customize", "Camp", true, true},
      {"Camp", "Cancel", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " '" + c.typed + "'");
    // Without this the details screen opened by the \"Save and Customize\" case would still be
    // counted in the Cancel case after it.
    services->calls.clear();
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {10, 10}, ""));
    actions->savePinWithCustomizationPrompt(pin);
    std::shared_ptr<ui::AlertController> alert = services->lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Save Pin");
    EXPECT_EQ(ActionTitles(*alert), (std::vector<std::string>{"Save and Customize", "Save", "Cancel"}));
    ASSERT_EQ(alert->textFields().size(), 1u);
    // The default label is only a hint in the field. The pin's own name stays empty until
    // something is typed.
    EXPECT_EQ(alert->textFields()[0]->placeholder(), LocalizedString("PlaceInfo.NewPinLabel"));
    EXPECT_EQ(alert->textFields()[0]->returnKeyType(), ui::ReturnKeyType::Done);
    alert->textFields()[0]->setText(c.typed);
    ASSERT_TRUE(Press(*alert, c.button));
    EXPECT_EQ(pin->name, c.name);
    EXPECT_EQ(udb().isFavObject(pin.get()), c.saved);
    EXPECT_EQ(services->count("showInfoViewController"), c.details ? 1u : 0u);
  }
}

// A typed name is trimmed before it is compared with the default labels, so a label with blanks
// around it is recognised too and the old name stays. \"  Camp \\n\" matches no label and is
// stored as \"Camp\". The labels come from the localization, so the cases hold in whichever
// language the test runs.
TEST_F(ObjectActionsTest, RenamingTrimsAndLeavesTheDefaultLabelsAlone) {
  struct Case {
    std::string text;
    const char* name;
  };
  const Case cases[] = {
      {"  Camp \n", "Camp"},
      {" " + LocalizedString("PlaceInfo.NewPinLabel") + " ", "Well"},
      {LocalizedString("Route.ControlPointLabel"), "Well"},
      {LocalizedString("PlaceInfo.NewTrackWaypointLabel") + "\t", "Well"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RefPtr<UserPin> pin = SavedPin("Well");
    actions->editObjectWithName(pin.get(), c.text);
    EXPECT_EQ(pin->name, c.name);
  }
}

// ---- Unfinished network work.

TEST_F(ObjectActionsTest, TheRetryWaitsForTheNetworkAndDropsSegmentsWhoseRouteIsGone) {
  // Segments that could not be fetched wait in this group. The test puts in one whose route still
  // exists and one whose route is cleared, and then retries without and with a network.
  UserGroup* waiting = udb().routeSegsNeedingFetch();
  ASSERT_TRUE(waiting);
  RefPtr<UserRoute> route = Route("Kept", 2);
  RefPtr<UserRouteSegment> kept(route->segmentAt(0));
  // A straight leg is made on the spot once fetched.
  kept->options.mode = 3;
  RefPtr<UserRouteSegment> orphan;
  {
    // The inner scope gives up the route while the outer reference and the waiting group keep its
    // segment. Clearing the route last leaves a waiting segment with no route to belong to.
    RefPtr<UserRoute> gone = Route("Gone", 2);
    orphan = gone->segmentAt(0);
    EXPECT_TRUE(udb().addObjectToGroup(orphan.get(), waiting));
    gone->Clear();
  }
  EXPECT_TRUE(udb().addObjectToGroup(kept.get(), waiting));
  ASSERT_EQ(waiting->children().size(), 2u);

  // Without a network the retry must not touch the group at all: even the orphan, which needs no
  // network to be dropped, stays until the next try.
  services->network = false;
  actions->fetchUnfinishedNetworkedContentForUserData();
  EXPECT_EQ(waiting->children().size(), 2u);
  EXPECT_EQ(kept->distance, 0);

  // With the network back, the orphan loses its last parent, the waiting group, and the kept
  // segment gets its length. The queue is pumped before the checks so that work left for later
  // turns is included.
  services->network = true;
  actions->fetchUnfinishedNetworkedContentForUserData();
  testsupport::runUntilIdle();
  EXPECT_TRUE(orphan->parents().empty());
  EXPECT_GT(kept->distance, 0);
}

// ---- The current city.

// A places dataset serving one tree already loaded.
class FixedPlacesDataset : public PlacesDatasetTree {
 public:
  explicit FixedPlacesDataset(std::shared_ptr<WorldPDBPlace> tree) : tree_(std::move(tree)) {}
  // Hands out a share of the tree, so whoever asked can keep it alive after the dataset itself is
  // gone.
  std::shared_ptr<WorldPDBPlace> world() override { return tree_; }

 private:
  std::shared_ptr<WorldPDBPlace> tree_;
};

TEST_F(ObjectActionsTest, TheCurrentCityKeepsItsPlacesAliveWhenTheDatasetGoes) {
  PDBHelper* helper = PDBHelper::sharedHelper();
  // With no source the answer has a null world, so a caller can tell missing data from a position
  // without a city, where the world is set and only the place is null.
  helper->setPlacesDatasetSource(nullptr);
  EXPECT_FALSE(actions->getCurrentCity().world);

  auto places = std::make_shared<FixedPlacesDataset>(
      LoadPlacesDatabaseFile(std::string(ORVANTA_BUNDLE_DIR) + "/sample-data/places/pdb.gz"));
  ASSERT_TRUE(places->world());
  helper->setPlacesDatasetSource([&places] { return places; });
  // The longitude comes first in this call, unlike in the replayed fix of the location test, where
  // the latitude does.
  map().setMapCenter(LonLatToWorldCd(7.4246, 43.7384));
  PDBPlaceRef city = actions->getCurrentCity();
  ASSERT_TRUE(city.ref);
  EXPECT_EQ(city.ref->type, PDBPlace::kCity);
  // Copied out of the tree, so that the last check compares the name in the tree with text that
  // does not depend on it.
  const std::string name = city.ref->name;

  // Far out at sea the tree is there, but no city.
  map().setMapCenter(LonLatToWorldCd(-30, 0));
  PDBPlaceRef none = actions->getCurrentCity();
  EXPECT_TRUE(none.world);
  EXPECT_FALSE(none.ref);

  // An update drops the dataset and its tree: the answer still holds the city.
  places.reset();
  helper->setPlacesDatasetSource(nullptr);
  EXPECT_FALSE(helper->world());
  // This answer holds the world too. It has to let go before the count below can be one.
  none = {};
  // Only the city's own reference is left, so the name read next lives in memory that nothing but
  // this answer keeps alive.
  EXPECT_EQ(city.world.use_count(), 1);
  EXPECT_EQ(std::string(city.ref->name), name);
}

// ---- Routes from objects.

TEST_F(ObjectActionsTest, NewRoutesAndTracksTakeTheirSettings) {
  // Routes and tracks get different colours and opposite hidden flags, so a value taken from the
  // wrong kind's setting would show.
  auto settings = SettingsManager::sharedManager();
  settings->setRouteColor("#123456");
  settings->setRouteAutoHidden(true);
  settings->setTrackColor("#abcdef");
  settings->setTrackAutoHidden(false);
  RefPtr<UserRoute> route(routes->startRoute());
  EXPECT_FALSE(route->uuid.IsNull());
  EXPECT_EQ(route->color, "#123456");
  EXPECT_TRUE(route->hidden);
  // The mode comes from the shared settings, where the fixture set straight legs.
  EXPECT_EQ(route->options.mode, 3);
  // A started route has its identifier already but is in no saved group yet. Saving it is a
  // separate step.
  EXPECT_FALSE(udb().isSavedObject(route.get()));
  RefPtr<UserTrack> track(routes->startTrack());
  EXPECT_FALSE(track->uuid.IsNull());
  EXPECT_EQ(track->color, "#abcdef");
  EXPECT_FALSE(track->hidden);
}

// The distance is the straight line between the points, and exactly 535 is still accepted. For
// 321, 428 the squares are 103041 + 183184 = 286225, which is 535 squared; for 320, 427 they add
// up to 284729, just below it.
TEST_F(ObjectActionsTest, ADestinationCloserThan535UnitsToTheLastIsRefused) {
  struct Case {
    Vec2Ci second;
    bool added;
  };
  // 3-4-5 triangles: 321, 428 is 535 units away, 320, 427 only 533.6.
  const Case cases[] = {{{1000 + 534, 1000}, false},
                        {{1000 + 535, 1000}, true},
                        {{1000 + 320, 1000 + 427}, false},
                        {{1000 + 321, 1000 + 428}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.second.x) + "," + std::to_string(c.second.y));
    services->calls.clear();
    RefPtr<UserRoute> route(routes->startRoute());
    RefPtr<UserPin> first(CreateUserPin(UserPin::kNewPin, {1000, 1000}, "First"));
    RefPtr<UserPin> second(CreateUserPin(UserPin::kNewPin, c.second, "Second"));
    ASSERT_TRUE(routes->addObjectToRoute(first.get(), route.get()));
    // The first destination makes no leg.
    EXPECT_TRUE(route->segments().empty());
    // A refusal returns false, leaves the route with its one point and shows a warning. It must
    // not leave a half-added leg behind.
    EXPECT_EQ(routes->addObjectToRoute(second.get(), route.get()), c.added);
    EXPECT_EQ(route->controlPoints().size(), c.added ? 2u : 1u);
    EXPECT_EQ(services->count("warning Route.TooClosePrompt"), c.added ? 0u : 1u);
    if (c.added) {
      ASSERT_EQ(route->segments().size(), 1u);
      // The new leg was fetched: a straight one is there at once.
      EXPECT_GT(route->segmentAt(0)->distance, 0);
      // Both pins were made as new pins; in the route they count as control points, and the name
      // is carried over.
      EXPECT_EQ(route->controlPoints()[1]->pinType, UserPin::kRouteControlPoint);
      EXPECT_EQ(route->controlPoints()[1]->name, "Second");
      EXPECT_EQ(route->controlPoints()[0]->color, "#00ff00");
      EXPECT_EQ(route->controlPoints()[1]->color, "#ff0000");
    }
  }
}

TEST_F(ObjectActionsTest, TheCurrentLocationBecomesADestinationWhenAReplayedFixArrives) {
  std::string error;
  auto replay = loc::FixReplay::parse("2 fix 2 43.7384 7.4246 5\n", &error);
  ASSERT_TRUE(replay) << error;
  // The source must be in place before the current location is asked for, so that the request is
  // answered by the replay.
  loc::LocationManager::setSource(replay);
  RefPtr<UserRoute> route(routes->startRoute());
  routes->addCurrentLocationToRoute(route.get());
  ASSERT_EQ(route->controlPoints().size(), 1u);
  UserPin* here = route->controlPoints()[0].get();
  EXPECT_EQ(here->pinType, UserPin::kCurrentLocation);
  EXPECT_TRUE(here->name.empty());
  EXPECT_EQ(here->location, (Vec2Ci{0, 0}));

  // The replayed fix comes with time, not with the next turn of the queue, so the queue is run for
  // a while instead of until idle.
  testsupport::runFor(5);
  EXPECT_EQ(here->pinType, UserPin::kRouteControlPoint);
  // Only the beginning of the name is fixed. The rest must not be empty, but its text is left
  // open.
  EXPECT_EQ(here->name.rfind("Location ", 0), 0u) << here->name;
  EXPECT_GT(here->name.size(), std::string("Location ").size());
  EXPECT_NE(here->location, (Vec2Ci{0, 0}));
  const Vec2Cd fix = LonLatToWorldCd(7.4246, 43.7384);
  // The pin's position is in whole units and the projected fix is not, so a difference of up to
  // one unit is allowed.
  EXPECT_NEAR(here->location.x, fix.x, 1);
  EXPECT_NEAR(here->location.y, fix.y, 1);
}

TEST_F(ObjectActionsTest, RouteToHereStartsAtTheCurrentLocation) {
  // The two pins of this test lie a million units apart on both axes, far beyond the 535 units
  // below which a destination is refused.
  RefPtr<UserPin> target = SavedPin("Harbour", {5'000'000, 5'000'000});
  routes->showNavToObjectAlert(target);
  std::shared_ptr<ui::AlertController> sheet = services->lastAlert();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), "");
  EXPECT_EQ(ActionTitles(*sheet), (std::vector<std::string>{"Route to Here", "Route from Here", "Cancel"}));
  ASSERT_TRUE(Press(*sheet, "Route to Here"));
  auto* route = static_cast<UserRoute*>(controller->activeRoute());
  ASSERT_TRUE(route);
  ASSERT_EQ(route->controlPoints().size(), 2u);
  // No fix is replayed in this test, so the start is still the waiting current location and not
  // yet a control point.
  EXPECT_EQ(route->controlPoints()[0]->pinType, UserPin::kCurrentLocation);
  EXPECT_EQ(route->controlPoints()[1]->name, "Harbour");
  EXPECT_EQ(services->count("closeModalViewController"), 1u);

  // With a route on the map the menu offers to extend it.
  RefPtr<UserPin> next = SavedPin("Lighthouse", {6'000'000, 6'000'000});
  routes->showNavToObjectAlert(next);
  sheet = services->lastAlert();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(ActionTitles(*sheet),
            (std::vector<std::string>{"Add to Current Route", "Route to Here", "Route from Here", "Cancel"}));
  // The route found after the first menu is the one extended: the same pointer now shows three
  // points, with the new one at the end.
  ASSERT_TRUE(Press(*sheet, "Add to Current Route"));
  ASSERT_EQ(route->controlPoints().size(), 3u);
  EXPECT_EQ(route->controlPoints()[2]->name, "Lighthouse");
}

// ---- Tracks from objects.

TEST_F(ObjectActionsTest, TrackWaypointsAreGreenThenYellowThenRed) {
  struct Case {
    int waypoints;
    std::vector<std::string> colors;
  };
  // A single waypoint counts as the first and is green, not red. Yellow appears only from three
  // waypoints on, for those between the ends.
  const Case cases[] = {{1, {"#00ff00"}}, {2, {"#00ff00", "#ff0000"}}, {3, {"#00ff00", "#ffff00", "#ff0000"}}};
  for (const Case& c : cases) {
    RefPtr<UserTrack> track(routes->startTrack());
    for (int i = 0; i < c.waypoints; ++i) {
      RefPtr<UserPin> point(CreateUserPin(UserPin::kNewPin, {uint32_t(i) * 1000, 0}, "P"));
      routes->addObjectToTrack(point.get(), track.get());
    }
    RoutesFromObjects::resetTrackColors(track.get());
    std::vector<std::string> colors;
    for (const auto& waypoint : track->waypoints()) colors.push_back(waypoint->color);
    EXPECT_EQ(colors, c.colors);
  }
}

// The same call is made three times: refused at the question about the unsaved route, accepted
// after discarding that route, and at last with a track already active.
TEST_F(ObjectActionsTest, AWaypointWithoutAnActiveTrackGoesToANewShownTrackUnlessRefused) {
  RefPtr<UserPin> point = SavedPin("Spring");
  // An unsaved route with two destinations asks first; Cancel refuses the new track.
  RefPtr<UserRoute> unsaved = Route("Unsaved", 2);
  ASSERT_TRUE(Show(unsaved.get()));
  std::vector<bool> answers;
  // The answers are kept in a local that the callback takes by reference, which works because each
  // answer arrives before the test ends.
  routes->addWaypointToTrackCompletion(point, [&](bool added) { answers.push_back(added); });
  ASSERT_TRUE(services->answerAlert(0));
  // Refusing is reported as false here, unlike Cancel in the delete question, which reports
  // nothing. No track may be left behind either.
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(controller->activeTrack());

  // Cancel left the unsaved route on the map, so the same question comes up again.
  routes->addWaypointToTrackCompletion(point, [&](bool added) { answers.push_back(added); });
  ASSERT_TRUE(services->answerAlert(2));  // Discard
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  auto* track = static_cast<UserTrack*>(controller->activeTrack());
  ASSERT_TRUE(track);
  ASSERT_EQ(track->waypoints().size(), 1u);
  EXPECT_EQ(track->waypoints()[0]->pinType, UserPin::kTrackWaypoint);
  EXPECT_EQ(track->waypoints()[0]->name, "Spring");
  // Shown above its track, which is active.
  EXPECT_EQ(controller->activeObject(), track->waypoints()[0].get());

  // With an active track the waypoint goes straight to it.
  routes->addWaypointToTrackCompletion(point, [&](bool added) { answers.push_back(added); });
  // No alert is answered before this check: with an active track the waypoint is added and
  // reported during the call.
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  // The same pin was added twice and makes two waypoints. Tracks have no least distance between
  // points as routes do.
  EXPECT_EQ(track->waypoints().size(), 2u);
}

TEST_F(ObjectActionsTest, TheShortcutsReportAndSwitchTheMapScreensRecordingAndNavigation) {
  EXPECT_FALSE(routes->recordingTrack());
  EXPECT_FALSE(routes->recordingActive());
  // The test's map screen only notes the request and starts no recorder, which is why one is set
  // by hand below.
  routes->toggleTrackRecording();
  EXPECT_EQ(screen->calls.back(), "record");

  RefPtr<UserTrack> track = Track("Recorded", false);
  // The recorded track is found through the controller's recorder, so setting a recorder is enough
  // to change the answer.
  controller->setRecorder(std::make_shared<TrackRecorder>(track.get()));
  EXPECT_EQ(routes->recordingTrack(), track.get());

  EXPECT_FALSE(routes->navigationActive());
  RefPtr<UserRoute> route = Route("Navigated", 2);
  controller->setNavigator(RouteNavigator::navigatorWithRoute(route.get()));
  EXPECT_TRUE(routes->navigationActive());
  EXPECT_EQ(routes->navigatingRoute(), route.get());
  // The navigator is taken off the controller while the route it was made for is still held here.
  controller->setNavigator(nullptr);
}

// A missing name stays empty and is not replaced by a default label. A name of several lines is
// cut at the first line break, so \"Top\\nSecond line\" becomes \"Top\".
TEST_F(ObjectActionsTest, AnUnnamedPinGivesAnEmptyWaypointNameOtherObjectsTheirFirstLine) {
  RefPtr<UserPin> unnamed(CreateUserPin(UserPin::kNewPin, {1, 1}, ""));
  RefPtr<UserPin> named(CreateUserPin(UserPin::kNewPin, {1, 1}, "Top\nSecond line"));
  EXPECT_EQ(RoutesFromObjects::waypointName(unnamed.get()), "");
  EXPECT_EQ(RoutesFromObjects::waypointName(named.get()), "Top");
}

}  // namespace
