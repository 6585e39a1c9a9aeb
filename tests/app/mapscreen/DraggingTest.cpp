// Long presses and drags on the map screen over the Monaco sample, with real touches on
// the virtual clock: what a press grabs or inserts, how far a drag must go to be kept,
// how route points and track markers follow the finger, and the measuring line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteNavigator.h"
#include "mapview/MapView.h"
#include "platform/ui/Pasteboard.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/app/mapscreen/SampleMap.h"
#include "tests/app/mapscreen/ScreenOnMapView.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"

namespace mapscreentest {
namespace {

// Keeps what it is asked to show, and puts every point onto one east-west road.
class DragServices : public MapScreenServices {
 public:
  void showObjectAndFinalize(UserObject* object) override {
    calls.push_back("showObjectAndFinalize");
    shown = RefPtr<UserObject>(object);
  }
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("showObjectCompletion");
    shown = RefPtr<UserObject>(object);
    if (completion) completion(true);
  }
  void pinLocationChanged(UserObject*) override { calls.push_back("pinLocationChanged"); }
  void retractShownSidebar() override { calls.push_back("retractShownSidebar"); }
  bool findClosestPointOnRoad(Vec2Ci* point) override {
    calls.push_back("findClosestPointOnRoad");
    point->y = roadY;
    return true;
  }
  RefPtr<UserObject> shown;
  uint32_t roadY = 0;
};

constexpr ui::Point kOffset{0, -52};

class DraggingTest : public MapScreenTest {
 protected:
  DraggingTest() {
    installAppDelegate(services);
    ui::HapticsLog::clear();
  }
  ~DraggingTest() override {
    if (view) view->setDelegate(std::weak_ptr<QVMapViewDelegate>());
    screen.reset();
    touch.reset();
    view.reset();
    window.reset();
    testsupport::runUntilIdle();
  }

  // The sample's map at the harbour in a window, the screen its delegate.
  void show(uint32_t zoom) {
    window = ui::Window::create({{0, 0}, {400, 600}});
    view = ShowSampleHarbour(*window, zoom);
    ASSERT_NE(view, nullptr);
    screen->showOn(view);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    touch = std::make_unique<testsupport::TouchDriver>(window);
  }

  Vec2Ci worldAt(ui::Point point) const {
    const Vec2Cd world = view->convertViewPointToMapPointNormalize(point, true);
    return {uint32_t(world.x), uint32_t(world.y)};
  }
  // Where a pin dragged by a finger at the point is put: 52 points above it.
  Vec2Ci underFinger(ui::Point finger) const { return worldAt({finger.x + kOffset.x, finger.y + kOffset.y}); }

  // A long press at from, the finger moved to each point in turn (each move followed by
  // a tenth of a second, two ticks of the drag timer), then lifted.
  void pressAndDrag(ui::Point from, const std::vector<ui::Point>& moves) {
    const size_t finger = touch->down(from);
    touch->wait(0.6);
    for (ui::Point to : moves) {
      touch->move(finger, to);
      touch->wait(0.1);
    }
    touch->up(finger);
    testsupport::runUntilIdle();
  }
  UserPin* shownPin() const {
    return services->shown && services->shown->kind == UK_PIN ? static_cast<UserPin*>(services->shown.get()) : nullptr;
  }
  size_t impacts() const {
    size_t n = 0;
    for (const std::string& entry : ui::HapticsLog::entries()) n += entry == "impact medium";
    return n;
  }

  // A route through the view points, its segments of the given mode; a fetched route's
  // segments get a straight line of points between their ends.
  RefPtr<UserRoute> routeThrough(const std::vector<ui::Point>& points, int32_t mode, bool saved) {
    RefPtr<UserRoute> route(new UserRoute());
    route->InitIdentity(true);
    route->options.mode = mode;
    for (ui::Point at : points) {
      RefPtr<UserPin> pin(CreateUserPin(UserPin::kRouteControlPoint, worldAt(at), "control"));
      route->AppendDestination(pin.get(), nullptr);
    }
    for (size_t i = 0; i < route->segments().size(); ++i) {
      auto* segment = static_cast<UserRouteSegment*>(route->segments()[i].get());
      segment->options.mode = mode;
      if (mode != 3) segment->points = {route->controlPoints()[i]->location, route->controlPoints()[i + 1]->location};
    }
    if (saved) UDBHelper::sharedHelper().favorites()->AddChild(route.get());
    return route;
  }
  // A track along y = 300 from x = 100 to 300, a point every 20 points, with markers at
  // the given point indices (its first and last points included).
  RefPtr<UserTrack> trackWithMarkers(const std::vector<uint64_t>& indices, bool saved) {
    RefPtr<UserTrack> track(new UserTrack());
    track->InitIdentity(true);
    RefPtr<UserTrackSegment> segment(new UserTrackSegment());
    segment->InitIdentity(true);
    for (int x = 100; x <= 300; x += 20) segment->points.push_back(worldAt({double(x), 300}));
    for (uint64_t index : indices) {
      RefPtr<UserPin> marker(CreateUserPin(UserPin::kTrackMarker, segment->points[index], "marker"));
      segment->InsertWaypoint(marker.get(), index);
    }
    track->InsertSegment(0, segment.get());
    if (saved) UDBHelper::sharedHelper().favorites()->AddChild(track.get());
    return track;
  }

  SampleScreen screenSize{400, 600};
  std::shared_ptr<DragServices> services = std::make_shared<DragServices>();
  std::shared_ptr<ScreenOnMapView> screen = ScreenOnMapView::create();
  std::shared_ptr<MapView> view;
  std::unique_ptr<testsupport::TouchDriver> touch;
};

// A new pin is kept once the finger went 10 points in x or in y; 9 in both puts it back.
TEST_F(DraggingTest, ANewPinIsKeptFromTenPointsAndPutBackBelow) {
  struct Case {
    ui::Point by;
    bool kept;
  };
  const Case cases[] = {
      {{9, 9}, false}, {{-9, -9}, false}, {{10, 0}, true}, {{0, 10}, true}, {{-10, 3}, true}, {{0, -10}, true},
  };
  show(15);
  const ui::Point from{200, 300};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.by.x << ", " << c.by.y);
    services->takeCalls();
    ui::HapticsLog::clear();
    const ui::Point to{from.x + c.by.x, from.y + c.by.y};
    pressAndDrag(from, {to});
    UserPin* pin = shownPin();
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->pinType, UserPin::kNewPin);
    EXPECT_EQ(pin->location, c.kept ? underFinger(to) : worldAt(from));
    EXPECT_EQ(services->count("pinLocationChanged"), c.kept ? 1u : 0u);
    EXPECT_EQ(impacts(), 2u) << "one on the grab, one on the lift";
    EXPECT_FALSE(screen->inDrag());
    EXPECT_EQ(screen->draggingPin(), nullptr);
    touch->wait(1);
  }
}

// Pressing the line of an active straight-line route puts a control point in after the
// pressed piece's first point, splitting that segment; the point then follows the
// finger on the drag timer's ticks.
TEST_F(DraggingTest, APressOnAStraightLineRouteInsertsAControlPointAndDragsIt) {
  show(15);
  RefPtr<UserRoute> route = routeThrough({{100, 300}, {200, 300}, {300, 300}}, 3, false);
  const RefPtr<UserPathSegment> first = route->segments()[0], second = route->segments()[1];
  screen->addActiveObject(route.get());

  const size_t finger = touch->down({250, 300});
  touch->wait(0.6);
  ASSERT_TRUE(screen->inDrag());
  UserPin* point = screen->draggingPin();
  ASSERT_TRUE(point);
  EXPECT_EQ(point->pinType, UserPin::kRouteControlPoint);
  ASSERT_EQ(route->controlPoints().size(), 4u);
  EXPECT_EQ(route->controlPoints()[2].get(), point);
  ASSERT_EQ(route->segments().size(), 3u);
  // The pressed segment now ends at the new point, and a new one runs on from it.
  EXPECT_EQ(route->segments()[0], first);
  EXPECT_EQ(route->segments()[1], second);
  EXPECT_NE(route->segments()[2], first);
  EXPECT_NE(route->segments()[2], second);
  EXPECT_EQ(services->shown.get(), point);
  EXPECT_EQ(impacts(), 1u);

  touch->move(finger, {250, 380});
  touch->wait(0.1);
  EXPECT_EQ(point->location, underFinger({250, 380}));
  EXPECT_EQ(services->count("findClosestPointOnRoad"), 0u) << "straight lines keep off the roads";
  touch->up(finger);
  testsupport::runUntilIdle();
  EXPECT_EQ(services->count("pinLocationChanged"), 1u);
  EXPECT_EQ(route->controlPoints().size(), 4u);
}

// A route or track point the press inserted is gone again after a short drag on a saved
// route or track; unsaved, the short drag keeps it and is committed like a long one.
TEST_F(DraggingTest, APointInsertedByThePressIsTakenOutAfterAShortDragOnASavedPath) {
  struct Case {
    const char* name;
    int32_t mode;  // -1 for a track
    bool saved;
  };
  const Case cases[] = {
      {"straight-line route", 3, true},          {"fetched route", 0, true},   {"track", -1, true},
      {"unsaved straight-line route", 3, false}, {"unsaved track", -1, false},
  };
  show(15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services->takeCalls();
    RefPtr<UserRoute> route;
    RefPtr<UserTrack> track;
    std::vector<RefPtr<UserObject>> before;
    UserGroup* insertedInto = nullptr;
    if (c.mode >= 0) {
      route = routeThrough({{100, 300}, {200, 300}, {300, 300}}, c.mode, c.saved);
      screen->addActiveObject(route.get());
      insertedInto = c.mode == 3 ? nullptr : route->segments()[1].get();
    } else {
      track = trackWithMarkers({0, 10}, c.saved);
      screen->addActiveObject(track.get());
      insertedInto = track->segments()[0].get();
    }
    auto points = [&] {
      std::vector<RefPtr<UserObject>> all;
      if (route) {
        all.insert(all.end(), route->controlPoints().begin(), route->controlPoints().end());
        all.insert(all.end(), route->segments().begin(), route->segments().end());
      }
      for (const RefPtr<UserPathSegment>& segment : route ? route->segments() : track->segments())
        all.insert(all.end(), segment->children().begin(), segment->children().end());
      return all;
    };
    before = points();

    pressAndDrag({250, 300}, {{253, 304}});
    UserPin* pin = shownPin();
    ASSERT_TRUE(pin);
    EXPECT_EQ(std::find(before.begin(), before.end(), RefPtr<UserObject>(pin)), before.end()) << "a point of its own";
    if (c.saved) {
      EXPECT_EQ(points(), before);
      EXPECT_TRUE(pin->parents().empty());
      EXPECT_FALSE(screen->isActiveObject(pin));
      EXPECT_EQ(services->count("pinLocationChanged"), 0u);
    } else {
      EXPECT_EQ(points().size(), before.size() + (route ? 2 : 1));
      EXPECT_EQ(services->count("pinLocationChanged"), 1u);
    }
    if (insertedInto && c.saved) {
      EXPECT_EQ(insertedInto->children().size(), 0u + (track ? 2 : 0));
    }
    screen->popActiveObject();
    UserObject* path = route ? static_cast<UserObject*>(route.get()) : track.get();
    if (c.saved) UDBHelper::sharedHelper().favorites()->RemoveChild(path);
    touch->wait(1);
  }
}

// A short drag of a route's own point is committed, unless the route is saved among the
// favourites: there the point goes back to where it was.
TEST_F(DraggingTest, AShortDragOfARoutePointIsCommittedUnlessTheRouteIsSaved) {
  struct Case {
    bool via;
    bool saved;
  };
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  show(15);
  services->roadY = worldAt({0, 120}).y;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.via ? "via point" : "control point") << (c.saved ? ", saved" : ""));
    services->takeCalls();
    RefPtr<UserRoute> route = routeThrough({{100, 300}, {300, 300}}, 0, c.saved);
    screen->addActiveObject(route.get());
    RefPtr<UserPin> pin = route->controlPoints()[0];
    if (c.via) {
      pin = RefPtr<UserPin>(CreateUserPin(UserPin::kMovablePoint, worldAt({200, 300}), "via"));
      route->segments()[0]->AddChild(pin.get());
    }
    const Vec2Ci was = pin->location;
    const ui::Point from = c.via ? ui::Point{200, 300} : ui::Point{100, 300}, to{from.x + 6, from.y - 9};
    pressAndDrag(from, {to});
    EXPECT_EQ(shownPin(), pin.get());
    // Via points keep to the roads at every zoom.
    const Vec2Ci moved{underFinger(to).x, c.via ? services->roadY : underFinger(to).y};
    EXPECT_EQ(pin->location, c.saved ? was : moved);
    EXPECT_EQ(services->count("pinLocationChanged"), c.saved ? 0u : 1u);
    EXPECT_EQ(route->controlPoints().size(), 2u);
    screen->popActiveObject();
    if (c.saved) UDBHelper::sharedHelper().favorites()->RemoveChild(route.get());
    touch->wait(1);
  }
}

// Control points keep to roads at zoom 13 or less, via points at every zoom, unless the
// route draws straight lines; other control points follow the finger exactly.
TEST_F(DraggingTest, RoutePointsSnapToRoadsByZoomAndMode) {
  struct Case {
    uint32_t zoom;
    int32_t mode;
    bool via;
    bool snaps;
  };
  const Case cases[] = {
      {13, 0, false, true}, {14, 0, false, false}, {13, 3, false, false}, {14, 0, true, true}, {16, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", mode " << c.mode << (c.via ? ", via point" : ""));
    show(c.zoom);
    services->takeCalls();
    services->roadY = worldAt({0, 120}).y;
    RefPtr<UserRoute> route = routeThrough({{100, 300}, {300, 300}}, c.mode, false);
    screen->addActiveObject(route.get());
    RefPtr<UserPin> via;
    if (c.via) {
      via = RefPtr<UserPin>(CreateUserPin(UserPin::kMovablePoint, worldAt({200, 300}), "via"));
      route->segments()[0]->AddChild(via.get());
    }
    const ui::Point press = c.via ? ui::Point{200, 300} : ui::Point{100, 300};
    UserPin* expected = c.via ? via.get() : route->controlPoints()[0].get();
    const ui::Point to{press.x + 40, press.y + 100};
    pressAndDrag(press, {to});
    EXPECT_EQ(shownPin(), expected);
    const Vec2Ci exact = underFinger(to);
    EXPECT_EQ(expected->location.x, exact.x);
    EXPECT_EQ(expected->location.y, c.snaps ? services->roadY : exact.y);
    EXPECT_EQ(services->count("pinLocationChanged"), 1u);
    view->setDelegate(std::weak_ptr<QVMapViewDelegate>());
    screen = ScreenOnMapView::create();
  }
}

// A marker dragged past another one takes its place in the segment's waypoint list, which
// stays sorted by point index; it moves only from point to point of the track.
TEST_F(DraggingTest, ATrackMarkerSlidesPastAnotherAndIsSortedAgain) {
  show(15);
  RefPtr<UserTrack> track = trackWithMarkers({0, 3, 6, 10}, true);
  auto* segment = static_cast<UserTrackSegment*>(track->segments()[0].get());
  const RefPtr<UserObject> start = segment->children()[0], moved = segment->children()[1],
                           passed = segment->children()[2], end = segment->children()[3];
  screen->addActiveObject(track.get());
  screen->addActiveObject(moved.get());

  // The marker lands a little off the line near the track's ninth point (index 8).
  pressAndDrag({160, 300}, {{262, 300 + 52 + 6}});
  EXPECT_EQ(shownPin(), moved.get());
  EXPECT_EQ(moved->Location(), segment->points[8]);
  EXPECT_EQ(segment->children(), (std::vector<RefPtr<UserObject>>{start, passed, moved, end}));
  EXPECT_EQ(segment->waypointIndices(), (std::vector<uint64_t>{0, 6, 8, 10}));
  EXPECT_EQ(services->count("pinLocationChanged"), 1u);
}

// Two fingers held lay the measuring line out 52 points above them; its ends can then be
// dragged one at a time, refreshing the info panel but never committed.
TEST_F(DraggingTest, TheMeasuringLineFollowsTwoFingersAndItsEndsAreNeverCommitted) {
  show(15);
  const size_t a = touch->down({150, 300});
  const size_t b = touch->down({250, 400});
  touch->wait(0.6);
  ASSERT_TRUE(screen->inDrag());
  MeasureTool* tool = screen->measureObject();
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->start->color, "#00ff00");
  EXPECT_EQ(tool->end->color, "#ff0000");
  touch->moveAll({{a, {140, 310}}, {b, {260, 420}}});
  testsupport::runUntilIdle();
  EXPECT_EQ(tool->start->location, underFinger({140, 310}));
  EXPECT_EQ(tool->end->location, underFinger({260, 420}));
  EXPECT_EQ(services->shown.get(), tool);
  // Shown, the line makes room: a sidebar over the map slides away.
  EXPECT_GE(services->count("retractShownSidebar"), 1u);
  touch->upAll();
  testsupport::runUntilIdle();
  EXPECT_FALSE(screen->inDrag());

  // Again: the same tool moves.
  touch->down({100, 200});
  touch->down({300, 250});
  touch->wait(0.6);
  touch->upAll();
  testsupport::runUntilIdle();
  EXPECT_EQ(screen->measureObject(), tool);
  EXPECT_EQ(tool->start->location, underFinger({100, 200}));
  EXPECT_EQ(tool->end->color, "#ff0000");

  // The first end sits 52 points above where the first finger was; far moves or short,
  // it stays where it is put and nothing is committed.
  for (ui::Point to : {ui::Point{100, 200}, ui::Point{180, 260}}) {
    services->takeCalls();
    ui::HapticsLog::clear();
    pressAndDrag({100, 148}, {to});
    EXPECT_EQ(shownPin(), tool->start.get());
    EXPECT_EQ(tool->start->location, underFinger(to));
    EXPECT_EQ(services->count("pinLocationChanged"), 0u);
    EXPECT_EQ(services->count("refreshInfoPanel"), 2u) << "on the press and the move";
    EXPECT_EQ(impacts(), 1u) << "the grab only";
    touch->wait(1);
  }
}

// A finger held near the map's edge scrolls the map; the dragged pin stays above it.
TEST_F(DraggingTest, APinKeepsItsPlaceAboveTheFingerWhileTheMapScrollsUnderIt) {
  show(15);
  view->setDragInsets({40, 40, 40, 40});
  const Vec2Cd centre = view->mapCenter();
  const ui::Point edge{200, 580};
  const size_t finger = touch->down({200, 300});
  touch->wait(0.6);
  touch->move(finger, edge);
  touch->wait(0.5);
  EXPECT_NE(view->mapCenter().y, centre.y) << "the map scrolled";
  EXPECT_EQ(screen->draggingPin()->location, underFinger(edge));
  touch->up(finger);
  testsupport::runUntilIdle();
  EXPECT_EQ(shownPin()->location, underFinger(edge));
  EXPECT_EQ(services->count("pinLocationChanged"), 1u);
}

// While navigating a long press grabs nothing and no drag starts.
TEST_F(DraggingTest, NothingIsGrabbedWhileNavigating) {
  show(15);
  RefPtr<UserRoute> route = routeThrough({{100, 300}, {300, 300}}, 3, false);
  screen->setNavigator(std::make_shared<RouteNavigator>(route.get()));
  pressAndDrag({200, 300}, {{240, 340}});
  EXPECT_EQ(services->shown, nullptr);
  EXPECT_EQ(impacts(), 0u);
  EXPECT_FALSE(screen->inDrag());
  screen->setNavigator(nullptr);
}

}  // namespace
}  // namespace mapscreentest
