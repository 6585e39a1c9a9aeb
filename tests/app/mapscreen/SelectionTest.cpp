// Taps on the map screen over Monaco pick the objects under the finger: cycling through
// near candidates, a stable order among equally near ones, and the places of the places
// database before or after the other candidates, never at close zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/GroupPinIndex.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "base/WorldCoordinates.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/app/search/SmallPlacesTree.h"
#include "tests/support/TouchDriver.h"

namespace {

using mapscreentest::MapScreenServices;
using mapscreentest::MapScreenTest;

// Records the objects a tap hands over to be shown, by name.
class ShowingServices : public MapScreenServices {
 public:
  bool showPins() override { return true; }
  void showObjectAndFinalize(UserObject* object) override { shown.push_back(object ? object->name : "(null)"); }
  std::vector<std::string> shown;
};

// The small places tree with Copenhagen moved to the given point and Koge left far away.
// The places above the city get a box 40000 units wide around it, under 2500 square
// points on screen up to zoom 14, so only the city is offered.
std::shared_ptr<WorldPDBPlace> PlacesAt(Vec2Ci city) {
  std::shared_ptr<WorldPDBPlace> world = placestest::SmallPlacesTree();
  PDBNonLeafPlace* place = world.get();
  for (int depth = 0; depth < 3; ++depth) {
    place = &place->nonLeafChildren[0];
    place->placeBounds = {{{city.x - 20000.0, city.y - 20000.0}, {city.x + 20000.0, city.y + 20000.0}}};
  }
  PDBPlace* copenhagen = &place->leafChildren[0];
  copenhagen->position = city;
  copenhagen->sizeCode = PDBPlace::EncodePopulation(600000);
  return world;
}

class PlacesTree : public PlacesDatasetTree {
 public:
  explicit PlacesTree(std::shared_ptr<WorldPDBPlace> tree) : tree_(std::move(tree)) {}
  std::shared_ptr<WorldPDBPlace> world() override { return tree_; }

 private:
  std::shared_ptr<WorldPDBPlace> tree_;
};

// Monaco's harbour.
const Vec2Ci kMonaco = LonLatToWorldCi(7.4246, 43.7347);
const ui::Point kCenter{200, 300};

class SelectionTest : public MapScreenTest {
 protected:
  SelectionTest() { installAppDelegate(services); }
  ~SelectionTest() override {
    PDBHelper::sharedHelper()->setPlacesDatasetSource(nullptr);
    if (window) window->setRootViewController(nullptr);
    screen.reset();
  }

  void showAtZoom(uint32_t zoom) {
    SettingsManager::sharedManager()->setLastPosition({double(kMonaco.x), double(kMonaco.y)});
    SettingsManager::sharedManager()->setLastZoom(zoom);
    window = ui::Window::create({{0, 0}, {400, 600}});
    screen = CoreMapViewController::create();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    touch = std::make_unique<testsupport::TouchDriver>(window);
  }
  friend RefPtr<UserRoute> RouteThrough(SelectionTest*, const std::vector<ui::Point>&, int32_t);

 public:
  Vec2Ci worldAt(ui::Point point) {
    const Vec2Cd world = screen->mapView()->convertViewPointToMapPointNormalize(point, true);
    return {uint32_t(world.x), uint32_t(world.y)};
  }

 protected:
  // A pin at the view point among the favourites.
  void addPin(const std::string& name, ui::Point at) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, worldAt(at), name));
    ASSERT_TRUE(UDBHelper::sharedHelper().favorites()->AddChild(pin.get()));
  }
  void installPlaces() {
    PDBHelper::sharedHelper()->setPlacesDatasetSource(
        [tree = std::make_shared<PlacesTree>(PlacesAt(worldAt(kCenter)))] { return tree; });
  }
  // One tap, past the wait for a second one; the name shown, or "-" for none.
  std::string tapAt(ui::Point point) {
    services->shown.clear();
    touch->tap(point);
    touch->wait(1);
    testsupport::runUntilIdle();
    if (services->shown.empty()) return "-";
    return services->shown.size() == 1 ? services->shown[0] : "(shown more than once)";
  }

  std::shared_ptr<ShowingServices> services = std::make_shared<ShowingServices>();
  std::shared_ptr<CoreMapViewController> screen;
  std::unique_ptr<testsupport::TouchDriver> touch;
};

TEST_F(SelectionTest, RepeatedTapsCycleNearerOtherNearer) {
  showAtZoom(14);
  addPin("west", {200, 300});
  addPin("east", {205, 300});
  std::vector<std::string> picks;
  for (int i = 0; i < 3; ++i) picks.push_back(tapAt({201, 300}));
  EXPECT_EQ(picks, (std::vector<std::string>{"west", "east", "west"}));
  EXPECT_EQ(screen->selectionHistory().size(), 1u);
}

TEST_F(SelectionTest, ATapElsewhereStartsANewCycleAtItsNearest) {
  showAtZoom(14);
  addPin("west", {200, 300});
  addPin("east", {205, 300});
  addPin("far", {200, 450});
  EXPECT_EQ(tapAt({201, 300}), "west");
  EXPECT_EQ(tapAt({201, 451}), "far");
  EXPECT_EQ(tapAt({201, 300}), "west");
  EXPECT_EQ(tapAt({300, 100}), "-");
}

TEST_F(SelectionTest, EquallyNearCandidatesCycleInTheOrderTheyWereFound) {
  showAtZoom(14);
  // More than a sort does by plain insertion, all exactly as near as each other.
  constexpr int kCount = 24;
  for (int i = 0; i < kCount; ++i) addPin("pin " + std::to_string(i), kCenter);
  std::vector<std::string> expected, picks;
  // The group's children are walked from the last to the first.
  for (int i = kCount - 1; i >= 0; --i) expected.push_back("pin " + std::to_string(i));
  expected.push_back("pin " + std::to_string(kCount - 1));
  for (int i = 0; i <= kCount; ++i) picks.push_back(tapAt(kCenter));
  EXPECT_EQ(picks, expected);
}

// The city comes ahead of seven or more candidates, behind six or fewer; a place is never
// offered at zoom 15.
TEST_F(SelectionTest, PlacesComeFirstAmongSevenCandidatesAndNeverAtCloseZoom) {
  struct Case {
    uint32_t zoom;
    int pins;
    std::string first;
    std::string last;
  };
  const Case cases[] = {
      {14, 0, "Copenhagen", "Copenhagen"},
      {14, 6, "pin 0", "Copenhagen"},
      {14, 7, "Copenhagen", "pin 6"},
      {12, 7, "Copenhagen", "pin 6"},
      {15, 0, "-", "-"},
      {15, 7, "pin 0", "pin 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", " << c.pins << " pins");
    showAtZoom(c.zoom);
    installPlaces();
    UserGroup* favorites = UDBHelper::sharedHelper().favorites();
    while (!favorites->children().empty()) favorites->RemoveChild(favorites->children().back().get());
    // Pin i lies i + 1 points to the right of the tap, so pin 0 is the nearest.
    for (int i = 0; i < c.pins; ++i)
      addPin("pin " + std::to_string(c.pins - 1 - i), {kCenter.x + c.pins - i, kCenter.y});
    std::vector<std::string> picks;
    for (int i = 0; i <= c.pins; ++i) picks.push_back(tapAt(kCenter));
    EXPECT_EQ(picks.front(), c.first);
    EXPECT_EQ(picks.back(), c.last);
    window->setRootViewController(nullptr);
  }
}

// Exactly 32 points away is out of reach; a unit nearer is in.
TEST_F(SelectionTest, AnObjectExactlyAtTheRadiusIsNoCandidate) {
  showAtZoom(14);
  const double radius = screen->mapView()->scale() * 32;
  ASSERT_EQ(radius, double(uint32_t(radius)));
  const Vec2Ci tap = worldAt(kCenter);
  for (uint32_t offset : {uint32_t(radius), uint32_t(radius) - 1}) {
    SCOPED_TRACE(offset);
    UserGroup* favorites = UDBHelper::sharedHelper().favorites();
    while (!favorites->children().empty()) favorites->RemoveChild(favorites->children().back().get());
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {tap.x + offset, tap.y}, "edge"));
    favorites->AddChild(pin.get());
    screen->clearSelectionHistory();
    UserObject* chosen = screen->selectObjectAtLocation(tap);
    EXPECT_EQ(chosen, offset == uint32_t(radius) ? nullptr : pin.get());
  }
}

// Hidden pins, and pins in a hidden group, are not offered from the favourites shown for
// want of an active group, but are from a group the user opened.
TEST_F(SelectionTest, HiddenPinsAreOfferedOnlyFromAnActiveGroup) {
  showAtZoom(14);
  RefPtr<UserPin> hidden(CreateUserPin(UserPin::kNewPin, worldAt(kCenter), "hidden"));
  hidden->hidden = true;
  RefPtr<UserPin> grouped(CreateUserPin(UserPin::kNewPin, worldAt({202, 300}), "in hidden group"));
  RefPtr<UserGroup> hiddenGroup(new UserGroup());
  hiddenGroup->hidden = true;
  hiddenGroup->AddChild(grouped.get());
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  favorites->AddChild(hidden.get());
  favorites->AddChild(grouped.get());
  EXPECT_EQ(tapAt(kCenter), "-");

  RefPtr<UserGroup> opened(new UserGroup());
  opened->InitIdentity(true);
  opened->AddChild(hidden.get());
  opened->AddChild(grouped.get());
  screen->addActiveObject(opened.get());
  EXPECT_EQ(tapAt(kCenter), "hidden");
  EXPECT_EQ(tapAt(kCenter), "in hidden group");
}

// A route in the group is offered as a whole; of the active route its control points
// are, passing over the one that is already the active object.
TEST_F(SelectionTest, ControlPointsOfTheActiveRouteAreOfferedPastTheActiveOne) {
  showAtZoom(14);
  RefPtr<UserRoute> route(new UserRoute());
  route->InitIdentity(true);
  route->setName("route");
  RefPtr<UserPin> first(CreateUserPin(UserPin::kNewPin, worldAt(kCenter), "first"));
  RefPtr<UserPin> second(CreateUserPin(UserPin::kNewPin, worldAt({204, 300}), "second"));
  first->InitIdentity(true);
  second->InitIdentity(true);
  route->AddControlPoint(first.get());
  route->AddControlPoint(second.get());
  UDBHelper::sharedHelper().favorites()->AddChild(route.get());
  EXPECT_EQ(tapAt(kCenter), "route");

  screen->addActiveObject(route.get());
  screen->clearSelectionHistory();
  EXPECT_EQ(tapAt(kCenter), "first");

  screen->addActiveObject(first.get());
  screen->clearSelectionHistory();
  EXPECT_EQ(tapAt(kCenter), "second");
}

TEST_F(SelectionTest, AListingIsAFavoriteDoubleWhenAnEquivalentFavoriteExists) {
  showAtZoom(14);
  auto listing = [](const char* elementId, Vec2Ci at) {
    RefPtr<UserListing> made(new UserListing());
    made->InitIdentity(true);
    made->elementId = elementId;
    made->location = at;
    return made;
  };
  RefPtr<UserListing> favorite = listing("n42", {100, 100});
  UDBHelper::sharedHelper().favorites()->AddChild(favorite.get());
  EXPECT_TRUE(screen->isListingFavoriteDouble(listing("n42", {100, 100}).get()));
  EXPECT_FALSE(screen->isListingFavoriteDouble(listing("n42", {100, 101}).get()));
  EXPECT_FALSE(screen->isListingFavoriteDouble(listing("n43", {100, 100}).get()));
}

// Among 40,000 favourites the lookup reads the favourites' index at the listing's spot and
// answers as the walk over every child does: same element and location, a listing listed
// twice, one moved after it was read (said by its change), a pin or a group there, none.
TEST_F(SelectionTest, AListingsFavoriteDoubleInALargeFavoritesIsFoundAtItsSpotAsTheWalkFindsIt) {
  showAtZoom(14);
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  auto listing = [](const std::string& elementId, Vec2Ci at) {
    RefPtr<UserListing> made(new UserListing());
    made->InitIdentity(true);
    made->elementId = elementId;
    made->location = at;
    return made;
  };
  for (uint32_t i = 0; i < 40000; ++i) {
    // A cell of the finest grid each.
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {5000 + (i % 200) * 20000, 9000 + (i / 200) * 20000}, "far"));
    favorites->AddChild(pin.get());
  }
  RefPtr<UserListing> kept = listing("n1", {1000, 1000});
  RefPtr<UserListing> twice = listing("w2", {2000, 2000});
  RefPtr<UserListing> moved = listing("n3", {3000, 3000});
  RefPtr<UserPin> pinThere(CreateUserPin(UserPin::kNewPin, {4000, 4000}, "pin"));
  RefPtr<UserGroup> group(new UserGroup);
  group->location = {4500, 4500};
  for (UserObject* child : std::initializer_list<UserObject*>{kept.get(), twice.get(), twice.get(), moved.get(),
                                                              pinThere.get(), group.get()})
    favorites->InsertChild(favorites->children().size() / 2, child);

  struct Case {
    std::string elementId;
    Vec2Ci at;
  };
  const std::vector<Case> cases = {
      {"n1", {1000, 1000}},  // the same element at the same place
      {"n1", {1000, 1001}},  // a unit away
      {"n9", {1000, 1000}},  // another element there
      {"w2", {2000, 2000}},  // listed twice
      {"n3", {3000, 3000}},  // where it was before it moved
      {"n3", {3100, 3100}},  // where it moved
      {"n4", {4000, 4000}},  // a pin there
      {"", {4500, 4500}},    // a group there
      {"n5", {25000, 29000}},  // where one of the far pins lies
  };
  auto answers = [&] {
    std::vector<bool> found;
    for (const Case& c : cases) found.push_back(screen->isListingFavoriteDouble(listing(c.elementId, c.at).get()));
    return found;
  };
  // Read over as many turns as it takes: meanwhile the frames draw no double.
  EXPECT_FALSE(screen->isListingFavoriteDouble(listing("n1", {1000, 1000}).get()));
  testsupport::runUntilIdle();
  moved->location = {3100, 3100};
  UDBHelper::postObjectChangedNotification(moved.get());
  testsupport::runUntilIdle();

  screen->setFramesWalkWholeGroup(true);
  const std::vector<bool> walked = answers();
  screen->setFramesWalkWholeGroup(false);
  GroupPinIndex* index = screen->favoritesIndexForLookup();
  ASSERT_NE(index, nullptr);
  const size_t visitedBefore = index->visited();
  EXPECT_EQ(answers(), walked);
  EXPECT_EQ(walked, (std::vector<bool>{true, false, false, true, false, true, false, false, false}));
  // Each lookup looked at the few members at its spot, not at the 40,000.
  EXPECT_LT(index->visited() - visitedBefore, cases.size() * 10);
}

// ---- What a long press grabs.

// A route through the view points, its segments of the given mode; a fetched route's
// segments get a straight line of points between their ends.
RefPtr<UserRoute> RouteThrough(SelectionTest* test, const std::vector<ui::Point>& points, int32_t mode) {
  RefPtr<UserRoute> route(new UserRoute());
  route->InitIdentity(true);
  route->options.mode = mode;
  for (ui::Point at : points) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kRouteControlPoint, test->worldAt(at), "control"));
    route->AppendDestination(pin.get(), nullptr);
  }
  for (size_t i = 0; i < route->segments().size(); ++i) {
    auto* segment = static_cast<UserRouteSegment*>(route->segments()[i].get());
    segment->options.mode = mode;
    if (mode != 3) segment->points = {route->controlPoints()[i]->location, route->controlPoints()[i + 1]->location};
  }
  return route;
}

TEST_F(SelectionTest, APressOffTheActiveObjectsMakesANewPinAtTheSpot) {
  showAtZoom(14);
  RefPtr<UserRoute> route = RouteThrough(this, {{50, 50}, {80, 50}}, 0);
  screen->addActiveObject(route.get());
  const Vec2Cd spot{worldAt(kCenter).x + 0.75, worldAt(kCenter).y + 0.25};
  RefPtr<UserPin> pin(screen->getMovableObjectAtLocation(spot));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->pinType, UserPin::kNewPin);
  EXPECT_EQ(pin->location, worldAt(kCenter));
  EXPECT_TRUE(pin->parents().empty());
  EXPECT_EQ(route->controlPoints().size(), 2u);
}

TEST_F(SelectionTest, APressOnAStraightLineRouteSplitsThePressedSegment) {
  showAtZoom(14);
  RefPtr<UserRoute> route = RouteThrough(this, {{100, 300}, {200, 300}, {300, 300}}, 3);
  screen->addActiveObject(route.get());
  const Vec2Ci pressed = worldAt({250, 300});
  UserPin* pin = screen->getMovableObjectAtLocation({pressed.x + 0.5, pressed.y + 0.5});
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->pinType, UserPin::kRouteControlPoint);
  ASSERT_EQ(route->controlPoints().size(), 4u);
  EXPECT_EQ(route->controlPoints()[2].get(), pin);
  EXPECT_EQ(route->segments().size(), 3u);
  EXPECT_EQ(route->controlPoints()[0]->color, "#00ff00");
  EXPECT_EQ(pin->color, "#ffff00");
  // Pressing a control point grabs it and shows it.
  services->shown.clear();
  const Vec2Ci first = route->controlPoints()[0]->location;
  EXPECT_EQ(screen->getMovableObjectAtLocation({first.x + 0.5, first.y + 0.5}), route->controlPoints()[0].get());
  EXPECT_EQ(services->shown, std::vector<std::string>{"control"});
}

// On a fetched route the press adds a via point to the pressed segment, also exactly 32
// points from its line.
TEST_F(SelectionTest, APressOnAFetchedRouteAddsAViaPointUpToTheRadius) {
  showAtZoom(14);
  RefPtr<UserRoute> route = RouteThrough(this, {{100, 300}, {300, 300}}, 0);
  screen->addActiveObject(route.get());
  const double radius = screen->mapView()->scale() * 32;
  const Vec2Ci online = worldAt({200, 300});
  UserPin* pin = screen->getMovableObjectAtLocation({online.x + 0.5, route->segments()[0]->points[0].y + 0.5 + radius});
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->pinType, UserPin::kMovablePoint);
  ASSERT_EQ(route->segments()[0]->children().size(), 1u);
  EXPECT_EQ(route->segments()[0]->children()[0].get(), pin);
  EXPECT_EQ(route->controlPoints().size(), 2u);
}

TEST_F(SelectionTest, APressOnATrackLineInsertsAYellowMarkerAtThePiecesStart) {
  showAtZoom(14);
  RefPtr<UserTrack> track(new UserTrack());
  track->InitIdentity(true);
  RefPtr<UserTrackSegment> segment(new UserTrackSegment());
  segment->points = {worldAt({100, 300}), worldAt({200, 300}), worldAt({300, 300})};
  RefPtr<UserPin> start(CreateUserPin(UserPin::kTrackMarker, segment->points[0], "start"));
  RefPtr<UserPin> end(CreateUserPin(UserPin::kTrackMarker, segment->points[2], "end"));
  segment->InsertWaypoint(start.get(), 0);
  segment->InsertWaypoint(end.get(), 2);
  track->InsertSegment(0, segment.get());
  screen->addActiveObject(track.get());
  screen->addActiveObject(start.get());
  // The active start marker is not grabbed: the press falls through to the line.
  const Vec2Ci pressed = worldAt({250, 300});
  for (Vec2Ci at : {segment->points[0], pressed}) {
    UserPin* marker = screen->getMovableObjectAtLocation({at.x + 0.5, at.y + 0.5});
    ASSERT_TRUE(marker);
    EXPECT_NE(marker, start.get());
    EXPECT_EQ(marker->pinType, UserPin::kTrackMarker);
    EXPECT_EQ(marker->color, "#ffff00");
  }
  ASSERT_EQ(segment->children().size(), 4u);
  EXPECT_EQ(segment->children()[1]->location, segment->points[0]);
  EXPECT_EQ(segment->children()[2]->location, segment->points[1]);
  EXPECT_EQ(segment->waypointIndices(), (std::vector<uint64_t>{0, 0, 1, 2}));
}

// In a group of tens of thousands of pins, a tap asks the group's index for the members
// near it and looks at those alone (and at the group's routes), picking in the same order
// as the walk over every child: pins at one spot, pins near it, a hidden pin and a route
// through it, tapped round their whole cycle both ways.
TEST_F(SelectionTest, ATapInALargeGroupLooksAtTheMembersNearItAndPicksAsTheWalkDoes) {
  showAtZoom(14);
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  const Vec2Ci centre = worldAt(kCenter);
  uint32_t seed = 20260301;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 40000; ++i) {
    // None within a screen of the tap.
    const uint32_t dx = 3000000 + next() % 4000000, dy = next() % 4000000;
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {centre.x + dx, centre.y + dy - 2000000}, "far"));
    favorites->AddChild(pin.get());
    if (i % 8000 == 0) {
      for (const ui::Point at : {kCenter, ui::Point{203, 300}, ui::Point{200, 302}}) addPin("near " + std::to_string(i), at);
      addPin("spot " + std::to_string(i), kCenter);
    }
  }
  RefPtr<UserPin> hidden(CreateUserPin(UserPin::kNewPin, worldAt({201, 301}), "hidden"));
  hidden->hidden = true;
  favorites->AddChild(hidden.get());
  RefPtr<UserRoute> route(new UserRoute());
  route->InitIdentity(true);
  route->setName("route");
  for (const ui::Point at : {ui::Point{190, 300}, ui::Point{210, 300}}) {
    RefPtr<UserPin> point(CreateUserPin(UserPin::kNewPin, worldAt(at), "point"));
    point->InitIdentity(true);
    route->AddControlPoint(point.get());
  }
  favorites->InsertChild(20000, route.get());

  auto cycle = [&] {
    std::vector<std::string> picks;
    screen->clearSelectionHistory();
    for (int i = 0; i < 24; ++i) picks.push_back(tapAt({201, 300}));
    return picks;
  };
  screen->setFramesWalkWholeGroup(true);
  const std::vector<std::string> walked = cycle();
  screen->setFramesWalkWholeGroup(false);
  // The index the frames keep, read over as many turns as it takes.
  static_cast<void>(screen->groupIndexForDrawing(favorites));
  testsupport::runUntilIdle();
  GroupPinIndex* index = screen->groupIndexForDrawing(favorites);
  ASSERT_NE(index, nullptr);
  const size_t visitedBefore = index->visited();
  const std::vector<std::string> indexed = cycle();
  EXPECT_EQ(indexed, walked);
  EXPECT_NE(std::find(walked.begin(), walked.end(), "route"), walked.end());
  EXPECT_NE(std::find(walked.begin(), walked.end(), "spot 32000"), walked.end());
  EXPECT_EQ(std::find(walked.begin(), walked.end(), "hidden"), walked.end());
  // Each tap asked the index, which looked at the few members near it, not at the 40,000.
  EXPECT_GE(index->visited() - visitedBefore, 24u * 20);
  EXPECT_LT(index->visited() - visitedBefore, 24u * 2 * 100);
}

}  // namespace
