// Objects on the map: which entries of the active-object stack a shown object displaces,
// the checks and the unsaved-work warning before a display, the recents it feeds and the
// point and waypoint classifications.
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "data/Director.h"
#include "data/MapObjects.h"
#include "platform/loc/FixReplay.h"
#include "platform/loc/LocationManager.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/app/shell/ObjectsOnMapFixture.h"

namespace {

using ObjectsOnMapTest = objectstest::ObjectsFixture;
using objectstest::MapObject;
using objectstest::MapObjectPtr;

// Two destinations of one route compete for the place above it. The stack goes from "Route" to
// "Route Route-1" and then to "Route Route-2": the second destination removes the first, but not
// the route both belong to.
TEST_F(ObjectsOnMapTest, ADestinationStaysOverItsRouteAndASecondOneTakesItsPlace) {
  RefPtr<UserRoute> route = Route("Route", 2);
  ASSERT_TRUE(Show(route.get()));
  EXPECT_EQ(names(), "Route");
  // Showing the route has already written lines of its own. The comparison below is of the whole
  // list, so they have to go first.
  screen->calls.clear();

  ASSERT_TRUE(Show(route->controlPoints()[0].get()));
  EXPECT_EQ(names(), "Route Route-1");
  // Nothing was displaced: the panel slides aside for the object above.
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"slideLeft", "panel Route-1"}));
  screen->calls.clear();

  ASSERT_TRUE(Show(route->controlPoints()[1].get()));
  EXPECT_EQ(names(), "Route Route-2");
  // Route-1 gave up its place, so the stack is no deeper than before and no "slideLeft" comes
  // ahead of the panel line.
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"panel Route-2"}));
  EXPECT_EQ(screen->panelObject, route->controlPoints()[1].get());
}

TEST_F(ObjectsOnMapTest, ASavedGroupStaysUnderItsOwnRoutesOnly) {
  RefPtr<UserGroup> group = SavedGroup("Group");
  RefPtr<UserRoute> own = Route("Own", 2), other = Route("Other", 2);
  // Membership in the saved group is what makes this route saved. With two destinations and no
  // group, displacing it would raise the unsaved-work question, and Show expects its answer before
  // it returns.
  EXPECT_TRUE(udb().addObjectToGroup(own.get(), group.get()));
  ASSERT_TRUE(Show(group.get()));
  // The group is the parent of this route, so it stays underneath instead of being displaced.
  ASSERT_TRUE(Show(own.get()));
  EXPECT_EQ(names(), "Group Own");
  // The other route displaces the group's route, then the group it is no child of. The
  // saved route leaves no warning behind.
  ASSERT_TRUE(Show(other.get()));
  EXPECT_EQ(names(), "Other");
  EXPECT_TRUE(services->alerts.empty());
}

// Runs one sequence twice, with and without a recorder on the track. With it the track survives
// the route and the stack ends as "Track Route Group"; without it the route takes the track's
// place and the stack ends as "Route Group".
TEST_F(ObjectsOnMapTest, TheRecordedTrackStaysAtTheBottom) {
  struct Case {
    bool recording;
    const char* afterRoute;
  };
  for (const Case& c : {Case{true, "Track Route"}, Case{false, "Route"}}) {
    SCOPED_TRACE(c.recording ? "recording" : "not recording");
    // Made without a waypoint, so that displacing it in the second pass asks no question. The
    // track of the warning test below has one and does ask.
    RefPtr<UserTrack> track = Track("Track", false);
    // Installing the recorder is enough for this test, which makes no startRecording call: the
    // track's rank depends on whether it is the recorder's.
    if (c.recording) controller->setRecorder(std::make_shared<TrackRecorder>(track.get()));
    ASSERT_TRUE(Show(track.get()));
    // The lower rank belongs further down the stack: 0 for the recorder's track, 2 for the same
    // kind of track without a recorder.
    EXPECT_EQ(objects->stackRank(track.get()), c.recording ? 0 : 2);
    // A new pin goes above the track in both passes, and the route shown next displaces it in
    // both.
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {7, 7}, "Pin"));
    ASSERT_TRUE(Show(pin.get()));
    EXPECT_EQ(names(), "Track Pin");
    RefPtr<UserRoute> route = Route("Route", 1);
    ASSERT_TRUE(Show(route.get()));
    EXPECT_EQ(names(), c.afterRoute);
    RefPtr<UserGroup> group(new UserGroup());
    group->setName("Group");
    ASSERT_TRUE(Show(group.get()));
    EXPECT_EQ(names(), std::string(c.afterRoute) + " Group");

    // Hiding the recorder's track stops the recording.
    screen->calls.clear();
    // In the pass without a recorder the track has already left the stack, displaced by the route,
    // so this call must also cope with an object that is not shown.
    objects->hideObjectOnMap(RefPtr<UserObject>(track.get()));
    EXPECT_EQ(std::count(screen->calls.begin(), screen->calls.end(), "stopRecording"), c.recording ? 1 : 0);
    while (controller->activeObject()) objects->hideObject();
    // Otherwise the second pass would start with the recorder of the first still installed.
    controller->setRecorder(nullptr);
  }
}

// Shows a route over an unsaved track and answers the question in three ways. Save and discard
// both let the route replace the track and differ in whether the track ends up among the
// favorites; cancel keeps the track on the map, still unsaved.
TEST_F(ObjectsOnMapTest, TheUnsavedWorkWarningAnsweredSaveDiscardOrCancel) {
  struct Case {
    int64_t button;
    bool shown;
    bool trackSaved;
    const char* stack;
  };
  // The button number is the index into the list checked below: 0 is Cancel, 1 Save and 2 Discard.
  for (const Case& c : {Case{1, true, true, "Route"}, Case{2, true, false, "Route"}, Case{0, false, false, "Track"}}) {
    SCOPED_TRACE(c.button);
    // Alerts pile up over the passes, so each pass counts from where the last one stopped.
    const size_t asked = services->alerts.size();
    // A new track for each pass: the one saved in the first pass would no longer be unsaved work.
    // Its waypoint is what gives it something to lose.
    RefPtr<UserTrack> track = Track("Track", true);
    ASSERT_TRUE(Show(track.get()));
    // A route of one destination is no unsaved work itself: the track is warned about.
    RefPtr<UserRoute> route = Route("Route", 1);
    std::optional<bool> answer;
    // Called directly because Show requires an answer before it returns, while here the completion
    // has to wait for the button.
    objects->showObjectCompletion(RefPtr<UserObject>(route.get()), [&](bool shown) { answer = shown; });
    // The optional tells "not answered yet" from "answered false", which a plain bool could not.
    EXPECT_FALSE(answer) << "answered before the question was";
    ASSERT_EQ(services->alerts.size(), asked + 1);
    const testsupport::RecordingAppServices::Alert& alert = services->alerts.back();
    EXPECT_EQ(alert.message, "Object.UnsavedTrackWarningAction");
    EXPECT_FALSE(alert.title);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Object.UnsavedWarningAction.Save",
                                                       "Object.UnsavedWarningAction.Discard"}));
    // Runs the handler kept with the alert, which in turn runs the completion and fills in the
    // answer.
    ASSERT_TRUE(services->answerAlert(c.button));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.shown);
    EXPECT_EQ(udb().isFavObject(track.get()), c.trackSaved);
    EXPECT_EQ(names(), c.stack);
    while (controller->activeObject()) objects->hideObject();
  }
}

// The threshold is two destinations: a route with one is replaced at once, and a route with two
// raises the question first.
TEST_F(ObjectsOnMapTest, AnUnsavedRouteIsWarnedAboutOnlyWithTwoDestinations) {
  for (int destinations : {1, 2}) {
    SCOPED_TRACE(destinations);
    const size_t asked = services->alerts.size();
    RefPtr<UserRoute> route = Route("Route", destinations), next = Route("Next", 2);
    ASSERT_TRUE(Show(route.get()));
    std::optional<bool> answer;
    objects->showObjectCompletion(RefPtr<UserObject>(next.get()), [&](bool shown) { answer = shown; });
    if (destinations == 1) {
      EXPECT_EQ(services->alerts.size(), asked);
      // No question stood in the way, so the completion has already run by now.
      EXPECT_EQ(answer, true);
    } else {
      ASSERT_EQ(services->alerts.size(), asked + 1);
      EXPECT_EQ(services->alerts.back().message, "Object.UnsavedRouteWarningAction");
      // Button 0 cancels, so the completion hears false and the first route keeps its place.
      services->answerAlert(0);
      EXPECT_EQ(answer, false);
      EXPECT_EQ(names(), "Route");
    }
    while (controller->activeObject()) objects->hideObject();
  }
}

// With a navigation and a recording both under way, another route or track is refused with a
// message naming what must be closed first, while a destination of the navigated route still goes
// up.
TEST_F(ObjectsOnMapTest, ANavigationOrRecordingInProgressRefusesOtherRoutesAndTracks) {
  RefPtr<UserRoute> navigated = Route("Navigated", 2), other = Route("Other", 2);
  RefPtr<UserTrack> recorded = Track("Recorded", false), otherTrack = Track("OtherTrack", false);
  controller->setNavigator(RouteNavigator::navigatorWithRoute(navigated.get()));
  auto recorder = std::make_shared<TrackRecorder>(recorded.get());
  recorder->startRecording();
  controller->setRecorder(recorder);
  // The order of the cases matters, because the stack is not cleared between them. The refused
  // ones expect it empty, so the one that is shown comes last.
  struct Case {
    UserObject* object;
    bool shown;
    const char* message;
  };
  // A destination is judged by its route.
  for (const Case& c : {Case{other.get(), false, "Route.CloseRouteNavigationFirst"},
                        Case{other->controlPoints()[1].get(), false, "Route.CloseRouteNavigationFirst"},
                        Case{otherTrack.get(), false, "Route.CloseTrackRecordingFirst"},
                        Case{navigated->controlPoints()[0].get(), true, nullptr}}) {
    SCOPED_TRACE(c.object->name);
    const size_t asked = services->alerts.size();
    // Show also checks that the completion was answered, so a refusal may not leave the caller
    // waiting.
    EXPECT_EQ(Show(c.object), c.shown);
    if (c.message) {
      ASSERT_EQ(services->alerts.size(), asked + 1);
      EXPECT_EQ(services->alerts.back().message, c.message);
      EXPECT_EQ(names(), "");
    } else {
      EXPECT_EQ(services->alerts.size(), asked);
      // The destination goes up by itself: its route is not put beneath it, and the stack reads
      // "Navigated-1".
      EXPECT_EQ(names(), c.object->name);
    }
  }
  recorder->stopRecording();
  controller->setRecorder(nullptr);
  controller->setNavigator(nullptr);
}

// Calls showObjectOnMap directly, without the checks of showObjectCompletion, to see what the
// display itself refuses, geocodes and announces.
TEST_F(ObjectsOnMapTest, MeasuringEndsAreRefusedAndOtherPinsGeocoded) {
  std::vector<std::string> geocoded;
  objects->hooks().reverseGeocodeObject = [&](UserObject* object, bool invalidate) {
    geocoded.push_back(object->name + (invalidate ? " YES" : " NO"));
  };
  std::vector<const UserObject*> announced;
  // The observer writes into a local vector, so it has to be removed before the test returns.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kObjectBecameActiveNotification, nullptr,
      [&](const ns::Notification& note) { announced.push_back(note.object.pointer<UserObject>()); });
  RefPtr<UserPin> end(CreateUserPin(UserPin::kMeasureEnd, {0, 0}, "End"));
  EXPECT_FALSE(objects->showObjectOnMap(end.get()));
  EXPECT_EQ(names(), "");
  RefPtr<UserPin> saved(CreateUserPin(UserPin::kNewPin, {0, 0}, "Saved"));
  EXPECT_TRUE(udb().addObjectToGroup(saved.get(), udb().favorites()));
  EXPECT_TRUE(objects->showObjectOnMap(saved.get()));
  EXPECT_EQ(services->count("hint Hint.PinMove"), 1u);
  // One entry in the whole list also proves that the refused measuring end was not geocoded. "NO"
  // is the invalidate flag passed as false.
  EXPECT_EQ(geocoded, (std::vector<std::string>{"Saved NO"}));
  EXPECT_EQ(announced, (std::vector<const UserObject*>{saved.get()}));
  // Shown again as the active object: only a refresh.
  screen->calls.clear();
  EXPECT_TRUE(objects->showObjectOnMap(saved.get()));
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"refresh"}));
  EXPECT_EQ(names(), "Saved");
  // The repeated show posted no second notification.
  EXPECT_EQ(announced.size(), 1u);
  ns::NotificationCenter::defaultCenter().removeObserver(token);
}

// Hiding is the reverse of showing: with an object left underneath, the panel slides right and
// shows it; with none left, the panel is hidden without a slide.
TEST_F(ObjectsOnMapTest, HidingTheShownObjectShowsTheNextOrHidesThePanel) {
  RefPtr<UserRoute> route = Route("Route", 2);
  ASSERT_TRUE(Show(route.get()));
  ASSERT_TRUE(Show(route->controlPoints()[0].get()));
  screen->calls.clear();
  objects->hideObject();
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"slideRight", "panel Route"}));
  screen->calls.clear();
  objects->hideObject();
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"hide"}));
  EXPECT_EQ(names(), "");
  // An object not on the stack leaves the panel alone.
  objects->hideObjectOnMap(RefPtr<UserObject>(route.get()));
  // The list was not cleared since the last check, so an equal list means that the call added
  // nothing.
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"hide"}));
}

TEST_F(ObjectsOnMapTest, ReshowingHidesTheObjectsAboveAndFinalizingOpensTheDetailsBesideASidebar) {
  int details = 0;
  objects->hooks().sidebarOpen = [] { return true; };
  objects->hooks().showInfoViewController = [&] { ++details; };
  RefPtr<UserRoute> route = Route("Route", 2);
  objects->showObjectAndFinalize(RefPtr<UserObject>(route.get()));
  objects->showObjectAndFinalize(RefPtr<UserObject>(route->controlPoints()[1].get()));
  RefPtr<UserPin> end(CreateUserPin(UserPin::kMeasureEnd, {0, 0}, "End"));
  objects->showObjectAndFinalize(RefPtr<UserObject>(end.get()));
  // Three calls but two openings: the measuring end was refused, and a refused object opens no
  // details.
  EXPECT_EQ(details, 2);
  EXPECT_EQ(names(), "Route Route-2");

  objects->hooks().hasChooserDelegate = [] { return true; };
  // While there is a chooser delegate, reshowing does nothing, and Route-2 stays above the route.
  objects->reshowObject(route.get());
  EXPECT_EQ(names(), "Route Route-2");
  // An empty hook counts as having no chooser delegate, as the last reshow of the route confirms.
  objects->hooks().hasChooserDelegate = nullptr;
  // This pin never got onto the stack, so there is nothing above it to hide.
  objects->reshowObject(end.get());
  EXPECT_EQ(names(), "Route Route-2");
  objects->reshowObject(route.get());
  EXPECT_EQ(names(), "Route");
  EXPECT_EQ(screen->panelObject, route.get());
}

TEST_F(ObjectsOnMapTest, WhileAChooserIsShownNothingIsRecentAndHideObjectWaits) {
  objects->hooks().mapChooserShown = [] { return true; };
  objects->hooks().hasChooserDelegate = [] { return true; };
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {0, 0}, "Pin"));
  ASSERT_TRUE(Show(pin.get()));
  EXPECT_EQ(screen->calls.back(), "accept");
  EXPECT_TRUE(recentNames().empty());
  // This call has no effect while the chooser is up. A loop that hides until the stack is empty,
  // as other tests here use, would not end under these hooks.
  objects->hideObject();
  EXPECT_EQ(names(), "Pin");
}

TEST_F(ObjectsOnMapTest, RecentsKeepTheNewestHundred) {
  std::vector<RefPtr<UserPin>> pins;
  // One more than the recents keep: adding P100 pushes out P0, the oldest, and leaves P1 to P100.
  for (uint32_t i = 0; i < 101; ++i) {
    pins.emplace_back(CreateUserPin(UserPin::kNewPin, {i, i}, "P" + std::to_string(i)));
    objects->addRecent(pins.back().get());
  }
  std::vector<std::string> recents = recentNames();
  ASSERT_EQ(recents.size(), 100u);
  EXPECT_EQ(recents.front(), "P1");
  EXPECT_EQ(recents.back(), "P100");
  // Again: moved to the end, nothing pushed out.
  objects->addRecent(pins[50].get());
  recents = recentNames();
  ASSERT_EQ(recents.size(), 100u);
  EXPECT_EQ(recents.front(), "P1");
  EXPECT_EQ(recents.back(), "P50");
  EXPECT_EQ(std::count(recents.begin(), recents.end(), "P50"), 1);

  // What is not recorded: a route of one destination, an unsaved group.
  RefPtr<UserRoute> route = Route("Short", 1);
  RefPtr<UserGroup> group(new UserGroup());
  objects->addRecent(route.get());
  objects->addRecent(group.get());
  // P50 is still last, so neither the route nor the group was appended.
  EXPECT_EQ(recentNames().back(), "P50");
}

// Both listings are made from the same map object, so the second takes the place of the first in
// the recents although their names differ.
TEST_F(ObjectsOnMapTest, AListingReplacesTheRecentOfAnEqualMapObjectUntrimmed) {
  MapObjectPtr poi = MapObject(0);
  static_cast<poi_t*>(poi.get())->pt = {100, 200};
  auto listing = [&](const char* name) {
    RefPtr<UserListing> made(new UserListing());
    made->InitIdentity(true);
    made->setName(name);
    made->SetMapObject(poi.get());
    return made;
  };
  RefPtr<UserListing> first = listing("First"), second = listing("Second");
  objects->addRecent(first.get());
  // More than the recents keep, put there directly: the replacement trims nothing.
  std::vector<RefPtr<UserPin>> pins;
  for (uint32_t i = 0; i < 100; ++i) {
    pins.emplace_back(CreateUserPin(UserPin::kNewPin, {i, i}, "P" + std::to_string(i)));
    // Going around addRecent avoids its trimming: First and P0 to P99 make 101 entries, one above
    // the limit.
    EXPECT_TRUE(udb().addObjectToGroup(pins.back().get(), udb().recents()));
  }
  objects->addRecent(second.get());
  std::vector<std::string> recents = recentNames();
  // First went and Second came, so the count is still 101. Trimming to a hundred would have cost
  // P0 as well.
  ASSERT_EQ(recents.size(), 101u);
  EXPECT_EQ(recents.front(), "P0");
  EXPECT_EQ(recents.back(), "Second");
  EXPECT_EQ(std::count(recents.begin(), recents.end(), "First"), 0);
  // A listing without a map object is not recorded.
  RefPtr<UserListing> bare(new UserListing());
  objects->addRecent(bare.get());
  EXPECT_EQ(recentNames().size(), 101u);
}

TEST_F(ObjectsOnMapTest, PointAndWaypointObjects) {
  MapObjectPtr poi = MapObject(0), way = MapObject(1);
  RefPtr<UserListing> shop(new UserListing()), road(new UserListing());
  shop->SetMapObject(poi.get());
  road->SetMapObject(way.get());
  auto pin = [](int32_t type) { return RefPtr<UserPin>(CreateUserPin(type, {0, 0}, "")); };
  RefPtr<UserRoute> route = Route("Route", 2);

  struct Case {
    RefPtr<UserObject> object;
    bool point;
    bool waypointAutoOff;
    bool waypointAutoOn;
  };
  // Of these, the track waypoint alone counts as a waypoint with the setting off. Turning it on
  // adds the new pin and the point of interest. Movable points and track markers are points but
  // not waypoints under either setting, and the way and the route are neither.
  const std::vector<Case> cases = {
      {pin(UserPin::kNewPin), true, false, true},
      {pin(UserPin::kTrackWaypoint), true, true, true},
      {pin(UserPin::kMovablePoint), true, false, false},
      {pin(UserPin::kTrackMarker), true, false, false},
      {shop, true, false, true},
      {road, false, false, false},
      {route, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(objects->isPointObject(c.object.get()), c.point) << UserObjectKindName(c.object->kind);
  }
  EXPECT_FALSE(objects->isPointObject(nullptr));

  // Without a current location nothing is a waypoint.
  SettingsManager::sharedManager()->setAutoWaypoints(true);
  EXPECT_FALSE(objects->isWaypointNavObject(cases[1].object.get()));
  std::string error;
  loc::LocationManager::setSource(loc::FixReplay::parse("", &error));
  auto manager = OVLocationManager::sharedManager();
  manager->setLocationEnabled(true);
  // Hands the manager a fix through its own callback, stamped with the fixture clock's current
  // time, instead of waiting for the source to deliver one.
  manager->locationManagerDidUpdateLocations(
      *manager->platformManager(),
      {std::make_shared<const loc::Location>(loc::Coordinate{43.73, 7.42}, 50, 5, 3, 0, 0, clock.wallNow())});
  // Without a location every answer below would be false, and the rows that expect false would
  // pass for the wrong reason.
  ASSERT_TRUE(manager->currentLocation());
  for (bool autoWaypoints : {false, true}) {
    SettingsManager::sharedManager()->setAutoWaypoints(autoWaypoints);
    for (const Case& c : cases) {
      EXPECT_EQ(objects->isWaypointNavObject(c.object.get()), autoWaypoints ? c.waypointAutoOn : c.waypointAutoOff)
          << UserObjectKindName(c.object->kind) << " auto " << autoWaypoints;
    }
  }
  // Checked with a location present and the setting on, so the null itself is what gives false.
  EXPECT_FALSE(objects->isWaypointNavObject(nullptr));
}

}  // namespace
