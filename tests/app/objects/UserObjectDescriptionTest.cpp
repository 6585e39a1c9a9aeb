/*
 * Checks the name and the info line that DescribeUserObject writes for each sort of user object.
 * One table covers groups, pins, routes, tracks and measurements; separate tests cover track
 * segments with their markers, whose figures are worked out from sample data, and map listings,
 * whose texts depend on the registered place type rules. The tests go through Describe, which
 * hands over buffers that already hold text. The fixture's sandbox is set up anew for each test.
 */
#include "app/objects/UserObjectDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemaFixture.h"
#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectMeasurements.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/objects/PlaceTypes.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using namespace objects_test;

// The zero-width space in UTF-8, which begins the info lines made of measurements. It is invisible
// when printed, so two strings that differ only by it look the same in a failure message.
const std::string kZwsp = "\xE2\x80\x8B";
const std::string kArrow = " \xE2\x86\x92 ";

// The point is 2^31 on both axes, the middle of the 32-bit world square. An elevation of NAN means
// that none is known. The caller takes over the new pin.
UserPin* Pin(int32_t type, const char* name = "", const char* address = "", double elevation = NAN) {
  UserPin* pin = CreateUserPin(type, {2147483648u, 2147483648u}, name);
  pin->address = address;
  pin->elevation = elevation;
  return pin;
}

struct Description {
  std::string name;
  std::string info;
};

Description Describe(const UserObject* object, unsigned flags = kDescribeNameFromContent) {
  // Both buffers start with old text, so a description that appended to it, or returned early for
  // a null object without clearing, would show "stale".
  TextBuffer name, info;
  Append(name, "stale");
  Append(info, "stale");
  DescribeUserObject(object, &name, &info, flags);
  return {std::string(View(name)), std::string(View(info))};
}

class UserObjectDescriptionTest : public ::testing::Test {
 protected:
  testsupport::TemporarySandbox sandbox_{ORVANTA_TEST_DATA_DIR "/data/Bundle"};
};

// A route through the pins whose segments have the statuses, each 1.5 km in 10 minutes.
RefPtr<UserRoute> Route(std::vector<UserPin*> pins, std::vector<int32_t> statuses = {}) {
  RefPtr<UserRoute> route(new UserRoute);
  // The first pin makes no segment and each later one adds one: three pins give two segments, a
  // single pin gives none.
  for (UserPin* pin : pins) route->AppendDestination(pin, nullptr);
  for (size_t i = 0; i < route->segments().size(); ++i) {
    auto* segment = route->segmentAt(i);
    segment->distance = 1500;
    segment->duration = 600;
    // Segments beyond the end of the list keep the status they were created with.
    if (i < statuses.size()) segment->status = statuses[i];
  }
  return route;
}

TEST_F(UserObjectDescriptionTest, EveryKindByTable) {
  RefPtr<UserGroup> group(new UserGroup);
  group->AddChild(Pin(UserPin::kNewPin));
  group->AddChild(Pin(UserPin::kNewPin));
  RefPtr<UserDest> dest(new UserDest);
  dest->setName("Somewhere");
  RefPtr<UserPin> addressed(Pin(UserPin::kNewPin, "", "1 Quai Antoine\nMonaco\n98000\n"));
  RefPtr<UserPin> waypoint(Pin(UserPin::kTrackWaypoint));
  RefPtr<UserPin> movable(Pin(UserPin::kMovablePoint));
  RefPtr<UserPin> routePin(Pin(UserPin::kRouteControlPoint, "Start"));
  RefPtr<UserRoute> route = Route({Pin(UserPin::kNewPin, "", "", 100), Pin(UserPin::kNewPin, "", "", 150)});
  // The failed segment decides for the whole route, which reads "Error" although the other segment
  // is still being fetched. Described by itself, that other segment reads "Fetching".
  RefPtr<UserRoute> failing =
      Route({Pin(UserPin::kNewPin, "A"), Pin(UserPin::kNewPin, "B"), Pin(UserPin::kNewPin, "C")},
            {UserRouteSegment::kFailed, UserRouteSegment::kFetching});
  RefPtr<UserRoute> fetching =
      Route({Pin(UserPin::kNewPin, "A"), Pin(UserPin::kNewPin, "B")}, {UserRouteSegment::kFetching});
  RefPtr<UserRoute> waiting = Route({Pin(UserPin::kCurrentLocation, "Here"), Pin(UserPin::kNewPin, "B")});
  RefPtr<UserRoute> incomplete = Route({Pin(UserPin::kNewPin, "A")});
  RefPtr<UserRoute> straight = Route({Pin(UserPin::kNewPin, "A"), Pin(UserPin::kNewPin, "B")});
  // In this mode the info is the measured line distance, not the 1.5 km and 10 minutes that Route
  // has set.
  straight->segmentAt(0)->options.mode = 3;
  auto* segment = route->segmentAt(0);
  // Made from the segment and index 0 before the segment has any instruction, so "Turn left" must
  // be read from the segment when the object is described.
  RefPtr<UserRouteInstruction> instruction(new UserRouteInstruction(segment, 0));
  segment->instructions.push_back({0, 0, "Turn left", 10, 5});
  RefPtr<UserTrack> emptyTrack(new UserTrack);
  emptyTrack->created = 0;
  RefPtr<MeasureTool> measure(new MeasureTool);
  RefPtr<UserPin> named(Pin(UserPin::kNewPin, "Home", "Street"));

  const std::string date = DAVived::stringForDateCompact(0, true).value();
  struct Case {
    const UserObject* object;
    unsigned flags;
    const char* name;
    std::string info;
  } cases[] = {
      {group.get(), 1, "New Group", "2 items"},
      {dest.get(), 1, "", ""},
      {nullptr, 1, "", ""},
      {addressed.get(), 1, "1 Quai Antoine", "Monaco, 98000"},
      {addressed.get(), 0, "Pin", "1 Quai Antoine\nMonaco\n98000"},
      {named.get(), 1, "Home", "Street"},
      {waypoint.get(), 1, "Waypoint", "Unknown address"},
      {movable.get(), 1, "Control Point", "Unknown address"},
      {routePin.get(), 1, "Start", "Unknown address"},
      {route.get(), 1, "Pin → Pin", kZwsp + "1.5km  10min  +50m"},
      {segment, 1, "Pin → Pin", kZwsp + "1.5km  10min  +50m"},
      {failing.get(), 1, "A → C", "Error"},
      {failing->segmentAt(1), 1, "B → C", "Fetching"},
      {fetching.get(), 1, "A → B", "Fetching"},
      {waiting.get(), 1, "Here → B", "Waiting"},
      {incomplete.get(), 1, "New Route", "Incomplete"},
      {straight.get(), 1, "A → B", kZwsp + UserObjectMeasurements::lineDistanceStringForRoute(straight.get()).value()},
      {instruction.get(), 1, "Turn left", ""},
      {emptyTrack.get(), 1, "", "No info"},
      {measure.get(), 1, "Measure", ""},
  };
  std::string trackName = "Track: " + date;
  // Index 18 is the row of emptyTrack; a row added above it shifts this number. The table keeps a
  // bare pointer, so trackName has to outlive the loop.
  cases[18].name = trackName.c_str();
  RefPtr<UserRoute> unnamedIncomplete = Route({});
  Description d = Describe(unnamedIncomplete.get());
  EXPECT_EQ(d.name, "New Route");
  // An address that ends in a line break leaves no dangling separator.
  EXPECT_EQ(Describe(addressed.get()).info, "Monaco, 98000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Description description = Describe(c.object, c.flags);
    EXPECT_EQ(description.name, c.name);
    EXPECT_EQ(description.info, c.info);
  }
}

TEST_F(UserObjectDescriptionTest, TrackSegmentsAndMarkers) {
  RefPtr<UserTrack> track(new UserTrack);
  std::vector<RefPtr<UserTrackSegment>> segments;
  for (int i = 0; i < 3; ++i) {
    segments.emplace_back(new UserTrackSegment);
    segments.back()->created = 1000.0 * i;
    track->AddSegment(segments.back().get());
  }
  UserTrackSegment* second = segments[1].get();
  const unsigned y = 2147483648u;  // the equator
  second->points = {{2147483648u, y}, {2147483648u + 10000, y}, {2147483648u + 30000, y}};
  for (int i = 0; i < 3; ++i) {
    // Gives times 100, 160 and 220 and altitudes 10, 30 and 50, which makes the climb 40 m. A
    // speed of 2 m/s is 7.2 km/h.
    TrackSample& sample = second->AppendSample();
    sample.time = 100 + 60 * i;
    sample.altitude = 10 + 20 * i;
    sample.verticalAccuracy = 5;
    sample.speed = 2;
  }
  // Set by hand and not derived from the points: 500 s is 8min 20s, and 1000 m in that time is
  // again 2 m/s.
  second->distance = 1000;
  second->duration = 500;
  RefPtr<UserPin> marker(Pin(UserPin::kTrackMarker));
  // Point 2 is the last one, which is why the marker is called "End" and carries the time 220. Its
  // own figures run from the segment's start: 220 - 100 = 120 s is 2min, and the altitude there is
  // 50 with an accuracy of 5.
  second->InsertWaypoint(marker.get(), 2);

  Description d = Describe(second);
  EXPECT_EQ(d.name, "Segment 2/3: " + DAVived::stringForTimestamp(1000).value());
  EXPECT_EQ(d.info, kZwsp + "1000.0m  8min 20s  7.2km/h  +40m");

  d = Describe(marker.get());
  EXPECT_EQ(d.name, "End: " + DAVived::stringForTimeCompact(220, false).value());
  // 30000 world units at the equator.
  EXPECT_EQ(d.info, kZwsp + "279.9m  2min  7.2km/h  50m ±5");

  // Without statistics text the line keeps its separators.
  UserTrackSegment* first = segments[0].get();
  first->duration = 0;
  d = Describe(first);
  EXPECT_EQ(d.name, "Segment 1/3: " + DAVived::stringForTimestamp(0).value());
  EXPECT_EQ(d.info, kZwsp + "0.0m  0s  ");

  // The higher index goes first, because erasing 0 would shift the others down. The segment that
  // remains is the only one, so its name loses the "2/3".
  track->EraseSegment(2);
  track->EraseSegment(0);
  track->setName("Walk");
  d = Describe(second);
  EXPECT_EQ(d.name, "Segment: " + DAVived::stringForTimestamp(1000).value());
  d = Describe(track.get());
  EXPECT_EQ(d.name, "Walk");
  EXPECT_EQ(d.info, kZwsp + "1000.0m  8min 20s  7.2km/h  +40m");
}

TEST_F(UserObjectDescriptionTest, ListingsAreNamedAfterTheirNameOrType) {
  Schema();
  // The type names expected below come from these rules, which are shared state; the
  // SetPlaceTypeRules call further down empties them again.
  RegisterPlaceTypeRules();
  RefPtr<UserListing> listing(new UserListing);
  MapObjectPtr restaurant = Poi({{kAmenity, "restaurant"}, {kCuisine, "italian"}});
  listing->SetMapObject(restaurant.get());
  Description d = Describe(listing.get());
  EXPECT_EQ(d.name, "Restaurant: Italian");
  EXPECT_EQ(d.info, "Restaurant: Italian");
  d = Describe(listing.get(), 0);
  // Without the flag the name is a general word, "Place" here and "Stop" for a platform, whatever
  // the tags say.
  EXPECT_EQ(d.name, "Place");

  MapObjectPtr named = Poi({{kName, "Luigi"}, {kAmenity, "restaurant"}});
  listing->SetMapObject(named.get());
  d = Describe(listing.get());
  EXPECT_EQ(d.name, "Luigi");
  EXPECT_EQ(d.info, "Restaurant");

  MapObjectPtr stop = Poi({{kPublicTransport, "platform"}});
  listing->SetMapObject(stop.get());
  EXPECT_EQ(Describe(listing.get(), 0).name, "Stop");
  EXPECT_EQ(Describe(listing.get()).name, "Public transport: Platform");
  SetPlaceTypeRules("osm", {});
  listing->SetMapObject(named.get());

  TextBuffer joined;
  RefPtr<UserPin> a(Pin(UserPin::kNewPin, "", "Line one\nLine two"));
  // The unnamed pin is represented by the first line of its address. The listing uses its name
  // tag, which works without the type rules that were just emptied.
  JoinEndpointNames(a.get(), listing.get(), &joined);
  EXPECT_EQ(View(joined), "Line one" + kArrow + "Luigi");
}

}  // namespace
