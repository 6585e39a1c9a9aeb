/*
 * Tests routes and tracks, the two kinds of path, together with their segments. A route keeps one
 * segment fewer than it has control points, and segment i points at control points i and i + 1; a
 * track keeps its segments and its own waypoints in separate lists, and a track segment pairs each
 * child with the index of the point it marks. The tests edit paths, then check order, segment
 * ends, indices and two-sided links through Dump, CheckLinks and Describe. Loading, unloading,
 * reversing and copying are covered for what they keep as much as for what they drop.
 */
#include "app/UDB/UserPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ObjectGraph.h"
#include "tests/support/VirtualClock.h"

namespace {

using udbtest::CheckLinks;
using udbtest::Dump;

// Takes a std::string and writes the field directly, so names put together in a loop, such as
// "v0", can be passed.
template <class T>
RefPtr<T> Named(const std::string& name) {
  RefPtr<T> object(new T);
  object->name = name;
  return object;
}

RefPtr<UserPin> PinAt(const std::string& name, unsigned x, unsigned y) {
  RefPtr<UserPin> pin = Named<UserPin>(name);
  pin->location = {x, y};
  return pin;
}

// Copies the part into a vector so that it can be compared by value.
std::vector<Vec2Ci> Points(Path<unsigned int> path) { return {path.begin(), path.end()}; }

// Point i is (100 + i, 200 + i), so a value tells its index: (105, 205) is point 5.
std::vector<Vec2Ci> Line(unsigned count) {
  std::vector<Vec2Ci> points;
  for (unsigned i = 0; i < count; ++i) points.push_back({100 + i, 200 + i});
  return points;
}

// Names each segment after the control points it joins, then checks that segment i
// has control points i and i + 1 as its ends, and that the links are in step.
std::string Describe(UserRoute* route) {
  // The links come first: the ends of segments are only worth reading once parents and children
  // agree.
  std::string problem = CheckLinks(route);
  if (!problem.empty()) return problem;
  const auto& points = route->controlPoints();
  // The case of no points is kept apart because 0 - 1 would wrap round for size_t. A route with
  // zero or one point and no segment is correct and gives the empty string.
  size_t expected = points.size() >= 2 ? points.size() - 1 : 0;
  if (route->segments().size() != expected) return "segment count " + std::to_string(route->segments().size());
  std::string text;
  for (size_t i = 0; i < route->segments().size(); ++i) {
    UserRouteSegment* segment = route->segmentAt(i);
    // Compares addresses and not names, since several pins in these tests could share a name or a
    // place.
    if (segment->startPoint != points[i].get() || segment->endPoint != points[i + 1].get())
      return "ends of segment " + std::to_string(i);
    text += (i ? " " : "") + points[i]->name + "-" + points[i + 1]->name;
  }
  return text;
}

class RouteTest : public testing::Test {
 protected:
  // Declared before route, so the virtual time is in force before any object is made and still is
  // when the route is destroyed.
  testsupport::VirtualClock clock;
  RefPtr<UserRoute> route = Named<UserRoute>("route");
};

TEST_F(RouteTest, AppendingDestinationsMakesOneSegmentFewerThanPoints) {
  route->options.mode = 2;
  // A single point has nothing to join, so no segment is made and null is returned.
  EXPECT_EQ(route->AppendDestination(PinAt("a", 10, 10).get(), nullptr), nullptr);
  EXPECT_EQ(Describe(route.get()), "");

  UserRouteSegment* first = route->AppendDestination(PinAt("b", 20, 20).get(), nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Describe(route.get()), "a-b");
  // A new segment: identity and times now, empty bulk data present, the route's options
  // while it had no segment.
  EXPECT_FALSE(first->uuid.IsNull());
  // The start of the virtual clock, in seconds since 2001.
  EXPECT_EQ(first->created, 725760000.0);
  EXPECT_TRUE(first->auxLoaded);
  EXPECT_TRUE(first->points.empty());
  EXPECT_EQ(first->options.mode, 2);

  // From then on the first segment's options.
  first->options.mode = 7;
  first->options.avoidFerries = true;
  UserRouteSegment* second = route->AppendDestination(PinAt("c", 30, 30).get(), nullptr);
  EXPECT_EQ(Describe(route.get()), "a-b b-c");
  // The route's own mode is still 2, so a mode of 7 here shows that the options came from the
  // first segment.
  EXPECT_EQ(second->options, first->options);
  EXPECT_NE(second->uuid, first->uuid);

  // A given segment is used as it is.
  RefPtr<UserRouteSegment> given = Named<UserRouteSegment>("given");
  EXPECT_EQ(route->AppendDestination(PinAt("d", 40, 40).get(), given.get()), given.get());
  // The mode stays 0: neither the route's nor the first segment's options are written over a
  // segment passed in.
  EXPECT_EQ(given->options.mode, 0);
  EXPECT_EQ(Describe(route.get()), "a-b b-c c-d");
  EXPECT_EQ(route->AppendDestination(nullptr, nullptr), nullptr);
  EXPECT_EQ(Describe(route.get()), "a-b b-c c-d");
}

TEST_F(RouteTest, InsertingControlPointsPlacesTheSegmentBesideThePoint) {
  route->InsertControlPoint(0, PinAt("b", 2, 2).get(), nullptr);
  EXPECT_EQ(route->segments().size(), 0u);
  // The second point, at index 1, brings the first segment, which runs from b to d.
  UserRouteSegment* s = route->InsertControlPoint(1, PinAt("d", 4, 4).get(), nullptr);
  s->name = "first";
  EXPECT_EQ(Describe(route.get()), "b-d");

  // At the end: the new segment goes last.
  UserRouteSegment* last = route->InsertControlPoint(2, PinAt("e", 5, 5).get(), nullptr);
  EXPECT_EQ(route->segmentAt(1), last);
  EXPECT_EQ(Describe(route.get()), "b-d d-e");
  // At the start: first.
  UserRouteSegment* front = route->InsertControlPoint(0, PinAt("a", 1, 1).get(), nullptr);
  EXPECT_EQ(route->segmentAt(0), front);
  // The older segment moves to index 1 unchanged, so its route data still belongs to the same pair
  // of points.
  EXPECT_EQ(route->segmentAt(1)->name, "first");
  EXPECT_EQ(Describe(route.get()), "a-b b-d d-e");
  // In the middle: at the point's index.
  UserRouteSegment* middle = route->InsertControlPoint(2, PinAt("c", 3, 3).get(), nullptr);
  EXPECT_EQ(route->segmentAt(2), middle);
  EXPECT_EQ(Describe(route.get()), "a-b b-c c-d d-e");

  // There are five points, so index 9 is past the end. The call returns null and adds neither the
  // point nor a segment.
  EXPECT_EQ(route->InsertControlPoint(9, PinAt("x", 0, 0).get(), nullptr), nullptr);
  EXPECT_EQ(route->InsertControlPoint(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(Describe(route.get()), "a-b b-c c-d d-e");
}

TEST_F(RouteTest, RemovingDestinationsJoinsTheNeighbouringSegments) {
  for (const char* name : {"a", "b", "c", "d", "e"}) route->AppendDestination(PinAt(name, 1, 1).get(), nullptr);
  // Five points make four segments. Each gets one intermediate point with its own number, so the
  // dump shows where it ends up.
  for (size_t i = 0; i < 4; ++i) {
    route->segmentAt(i)->name = "s" + std::to_string(i);
    route->segmentAt(i)->AddChild(PinAt("v" + std::to_string(i), 2, 2).get());
  }
  EXPECT_EQ(Dump(route.get()), "route{s0{v0} s1{v1} s2{v2} s3{v3} | a b c d e}");

  // A middle point: the following segment goes, its intermediate points move to the
  // preceding one, which is returned to be fetched again.
  RefPtr<UserRouteSegment> gone = route->segmentAt(2);
  // c is the end of s1 and the start of s2. s2 goes, s1 now runs from b to d and takes v2 after
  // its own v1.
  EXPECT_EQ(route->RemoveDestination(2), route->segmentAt(1));
  EXPECT_EQ(Dump(route.get()), "route{s0{v0} s1{v1 v2} s3{v3} | a b d e}");
  EXPECT_EQ(Describe(route.get()), "a-b b-d d-e");
  EXPECT_EQ(Dump(gone.get()), "s2{}");  // held by us only; no second home for v2
  EXPECT_TRUE(gone->parents().empty());

  // The first and the last point take the first and the last segment with them.
  EXPECT_EQ(route->RemoveDestination(0), nullptr);
  EXPECT_EQ(Dump(route.get()), "route{s1{v1 v2} s3{v3} | b d e}");
  // Three points are left, so index 2 is e, the last.
  EXPECT_EQ(route->RemoveDestination(2), nullptr);
  EXPECT_EQ(Dump(route.get()), "route{s1{v1 v2} | b d}");
  EXPECT_EQ(Describe(route.get()), "b-d");

  EXPECT_EQ(route->RemoveDestination(2), nullptr);  // past the end
  EXPECT_EQ(Dump(route.get()), "route{s1{v1 v2} | b d}");
  // With two points left, taking either one takes the only segment too.
  route->RemoveDestination(1);
  EXPECT_EQ(Dump(route.get()), "route{ | b}");
  route->RemoveDestination(0);
  EXPECT_EQ(Dump(route.get()), "route{ |}");
  EXPECT_EQ(Describe(route.get()), "");
}

TEST_F(RouteTest, MovingADestinationAsTheRouteScreenDoes) {
  for (const char* name : {"a", "b", "c"}) route->AppendDestination(PinAt(name, 1, 1).get(), nullptr);
  route->segmentAt(0)->AddChild(PinAt("v0", 2, 2).get());
  route->segmentAt(1)->AddChild(PinAt("v1", 2, 2).get());
  // The middle destination to the end.
  RefPtr<UserPin> moved = route->controlPoints()[1];
  UserRouteSegment* refetch = route->RemoveDestination(1);
  EXPECT_EQ(refetch, route->segmentAt(0));
  // The index refers to the list after the removal, {a c}, so 2 means the end.
  route->InsertControlPoint(2, moved.get(), nullptr);
  EXPECT_EQ(Describe(route.get()), "a-c c-b");
  // The question mark stands for a segment without a name. It holds v1 as well, taken over from
  // the segment that went.
  EXPECT_EQ(Dump(route->segmentAt(0)), "?{v0 v1}");
}

TEST_F(RouteTest, ErasedPointsLeaveNoDanglingSegmentEnds) {
  for (const char* name : {"a", "b", "c"}) route->AppendDestination(PinAt(name, 1, 1).get(), nullptr);
  // Keeps the segment alive beyond route->Clear() so that its ends can still be read.
  RefPtr<UserRouteSegment> first = route->segmentAt(0);
  route->EraseControlPoint(0);  // the pin is freed: nothing may point at it
  EXPECT_EQ(first->startPoint, nullptr);
  // EraseControlPoint leaves the segments in place, so the other end still points at b, which has
  // become point 0.
  EXPECT_EQ(first->endPoint, route->controlPoints()[0].get());
  route->Clear();
  EXPECT_EQ(Dump(route.get()), "route{ |}");
  EXPECT_EQ(first->startPoint, nullptr);
  EXPECT_EQ(first->endPoint, nullptr);
  EXPECT_TRUE(first->parents().empty());
}

TEST_F(RouteTest, BoundsLocationAndDistance) {
  // Without segments: the empty box, its centre, and no distance even with a point.
  EXPECT_EQ(route->Bounds(), Bounds2Ci::Empty());
  // Half of 4294967295, rounded down.
  EXPECT_EQ(route->Location(), (Vec2Ci{2147483647u, 2147483647u}));
  route->AppendDestination(PinAt("a", 10, 40).get(), nullptr);
  EXPECT_EQ(route->Bounds(), (Bounds2Ci{{{10, 40}, {10, 40}}}));
  // A lone point gives the route a box but not a distance, which needs at least one segment.
  EXPECT_TRUE(std::isnan(route->DistanceTo({0, 0})));

  UserRouteSegment* segment = route->AppendDestination(PinAt("b", 21, 30).get(), nullptr);
  segment->AppendPoint({15, 31});
  segment->AppendPoint({12, 50});
  // The segment's box covers its own points only; the ends a and b come in through the route's box
  // below.
  EXPECT_EQ(segment->Bounds(), (Bounds2Ci{{{12, 31}, {15, 50}}}));
  EXPECT_EQ(route->Bounds(), (Bounds2Ci{{{10, 30}, {21, 50}}}));
  // The maximum is an exclusive edge: (10 + 21) / 2 and (30 + 50) / 2, rounded down.
  EXPECT_EQ(route->Location(), (Vec2Ci{15, 40}));
  // Measured to the centre (15, 40), 3 and 4 away. The nearest point of the line, (12, 50), would
  // give about 8.5.
  EXPECT_DOUBLE_EQ(route->DistanceTo({18, 44}), 5.0);
}

TEST(PathCentreTest, MidpointRoundedDownAtAnyScale) {
  // A box and its expected centre. Near the top of the range the sum of two edges does not fit in
  // 32 bits: 4294967294 + 4294967295 must still give 4294967294, so the midpoint cannot be a plain
  // 32-bit sum halved.
  struct Case {
    Bounds2Ci box;
    Vec2Ci centre;
  } cases[] = {
      {Bounds2Ci::Empty(), {2147483647u, 2147483647u}},
      {{{{10, 10}, {20, 21}}}, {15, 15}},
      {{{{0, 0}, {4294967295u, 4294967295u}}}, {2147483647u, 2147483647u}},
      {{{{4294967294u, 2147483648u}, {4294967295u, 2147483649u}}}, {4294967294u, 2147483648u}},
      {{{{7, 7}, {7, 7}}}, {7, 7}},
  };
  for (const Case& c : cases) {
    RefPtr<UserTrack> track(new UserTrack);
    RefPtr<UserTrackSegment> segment(new UserTrackSegment);
    // Set directly, without any points, so the centre has to come from the stored box.
    segment->bounds = c.box;
    track->AddSegment(segment.get());
    EXPECT_EQ(track->Location(), c.centre) << c.box.b[0].x << ".." << c.box.b[1].x;
  }
}

TEST(RouteSegmentTest, PartsRunBetweenInstructionPoints) {
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  segment->points = Line(10);
  // The first value of each entry is its point index. A part runs to the next instruction's point
  // inclusive, so neighbours share one: 0 to 3, 3 to 7, and 7 to the last point, 9.
  segment->instructions = {{0, 1, "start", 0, 0}, {3, 2, "left", 0, 0}, {7, 3, "right", 0, 0}};
  EXPECT_EQ(Points(segment->PointsOfPart(0)),
            std::vector<Vec2Ci>(segment->points.begin(), segment->points.begin() + 4));
  EXPECT_EQ(Points(segment->PointsOfPart(1)),
            std::vector<Vec2Ci>(segment->points.begin() + 3, segment->points.begin() + 8));
  EXPECT_EQ(Points(segment->PointsOfPart(2)), std::vector<Vec2Ci>(segment->points.begin() + 7, segment->points.end()));
  EXPECT_EQ(segment->PointsOfPart(3).count, 0u);
  segment->instructions[1].pointIndex = 9;  // part 1 then ends before it starts
  // Part 0 now reaches from 0 to 9, all ten points, while part 1 would run from 9 back to 7 and is
  // empty.
  EXPECT_EQ(segment->PointsOfPart(0).count, 10u);
  EXPECT_EQ(segment->PointsOfPart(1).count, 0u);
  EXPECT_EQ(segment->PointsOfPart(2).count, 3u);
  segment->instructions[2].pointIndex = 50;  // past the points
  // The end is cut to the last point, so part 1 is point 9 alone; part 2 starts past the points
  // and is empty.
  EXPECT_EQ(segment->PointsOfPart(1).count, 1u);
  EXPECT_EQ(segment->PointsOfPart(2).count, 0u);
}

TEST(RouteSegmentTest, UnloadingKeepsBoundsAndSamples) {
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  for (Vec2Ci p : Line(3)) segment->AppendPoint(p);
  segment->samples = {{1}, {2}, {3}};
  segment->instructions = {{0, 1, "go", 10, 2}};
  segment->auxLoaded = true;
  segment->distance = 10;
  segment->duration = 2;
  Bounds2Ci box = segment->bounds;

  // Unloading drops the points and instructions but leaves the summary: box, distance and duration
  // can still be asked for. The samples stay here, whereas a track segment drops its own.
  segment->UnloadAux();
  EXPECT_FALSE(segment->IsAuxLoaded());
  EXPECT_TRUE(segment->points.empty());
  EXPECT_TRUE(segment->instructions.empty());
  EXPECT_EQ(segment->samples.size(), 3u);
  EXPECT_EQ(segment->Bounds(), box);
  EXPECT_EQ(segment->Distance(), 10);
  EXPECT_EQ(segment->Duration(), 2);
}

TEST(RouteSegmentTest, ClearingGeometryKeepsIntermediatePointsInTheBounds) {
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  for (Vec2Ci p : Line(3)) segment->AppendPoint(p);
  // Far from the line, so the box shows at once whether it was worked out again from the
  // intermediate points alone.
  segment->AddChild(PinAt("via", 500, 600).get());
  segment->samples = {{1}, {2}, {3}};
  segment->instructions = {{0, 1, "go", 10, 2}};
  segment->distance = 10;

  segment->ClearGeometry();
  EXPECT_TRUE(segment->points.empty());
  EXPECT_TRUE(segment->samples.empty());
  EXPECT_TRUE(segment->instructions.empty());
  EXPECT_EQ(segment->children().size(), 1u);
  EXPECT_EQ(segment->Bounds(), (Bounds2Ci{{{500, 600}, {500, 600}}}));
  // A route segment keeps its distance here; a track segment sets its own back to 0.
  EXPECT_EQ(segment->Distance(), 10);

  segment->Clear();
  EXPECT_TRUE(segment->children().empty());
  // Nothing is left, so the bounds cover nothing (not the pins that just went).
  EXPECT_EQ(segment->Bounds(), Bounds2Ci::Empty());
}

// SetUp builds everything anew on each call, which lets one test run several cases from the same
// start.
class TrackTest : public testing::Test {
 protected:
  // A track with two segments: the first of 10 points with samples and waypoints at 5
  // and 9, the second of 3 points; and one waypoint of the track's own.
  void SetUp() override {
    track = Named<UserTrack>("track");
    first = Named<UserTrackSegment>("s0");
    second = Named<UserTrackSegment>("s1");
    for (Vec2Ci p : Line(10)) {
      first->AppendPoint(p);
      // The sample's time equals the point's x, so after a reversal it can be seen that point and
      // sample still belong together.
      first->AppendSample().time = p.x;
    }
    // Added in descending order on purpose: the segment has to sort them, so w5 ends up in front
    // of w9.
    first->InsertWaypoint(PinAt("w9", 109, 209).get(), 9);
    first->InsertWaypoint(PinAt("w5", 105, 205).get(), 5);
    first->distance = 1000;
    first->duration = 60;
    first->auxLoaded = true;
    // Shifted to x 1100 to 1102, so no point of the second segment can be taken for one of the
    // first.
    for (Vec2Ci p : Line(3)) second->AppendPoint(p + Vec2Ci{1000, 0});
    second->auxLoaded = true;
    track->AddSegment(first.get());
    track->AddSegment(second.get());
    track->AddWaypoint(PinAt("own", 50, 5000).get());
  }

  RefPtr<UserTrack> track;
  RefPtr<UserTrackSegment> first, second;
};

TEST_F(TrackTest, WaypointsKeepTheirIndicesAscending) {
  EXPECT_EQ(Dump(track.get()), "track{s0{w5 w9} s1{} | own}");
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{5, 9}));
  EXPECT_EQ(CheckLinks(track.get()), "");

  // An equal index goes after the waypoints already there.
  first->InsertWaypoint(PinAt("w5b", 0, 0).get(), 5);
  first->InsertWaypoint(PinAt("w0", 0, 0).get(), 0);
  EXPECT_EQ(Dump(first.get()), "s0{w0 w5 w5b w9}");
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 5, 5, 9}));
  // Appending marks the last point.
  first->AppendWaypoint(PinAt("end", 0, 0).get());
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 5, 5, 9, 9}));
  EXPECT_FALSE(first->InsertWaypoint(nullptr, 3));
  EXPECT_EQ(CheckLinks(track.get()), "");
}

TEST_F(TrackTest, ChildEditsThroughTheGroupKeepTheIndicesInStep) {
  // The facade takes a deleted waypoint out of every group-like parent with RemoveChild.
  RefPtr<UserObject> w5 = first->children()[0];
  // The index list runs parallel to the children. Were the 5 left behind, w9 would be read as
  // marking point 5.
  first->RemoveChild(w5.get());
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{9}));
  // InsertChild is given no point index. At the front the new child gets 0, which keeps the order
  // ascending; one added at the end gets the last point, 9.
  first->InsertChild(0, w5.get());
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 9}));
  first->AddChild(PinAt("tail", 0, 0).get());
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 9, 9}));
  first->RemoveChildAt(1);
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 9}));
  // The qualified name runs the group's Clear and not the segment's own, and the indices have to
  // be emptied on that way too.
  first->UserGroup::Clear();
  EXPECT_TRUE(first->waypointIndices().empty());
}

TEST_F(TrackTest, PartsRunBetweenWaypoints) {
  // Part 0 runs from the first point to the one marked by w5, both included: six points.
  EXPECT_EQ(Points(first->PointsOfPart(0)), std::vector<Vec2Ci>(first->points.begin(), first->points.begin() + 6));
  // From point 5 to point 9. That is also the last point, so nothing is left for a part 2.
  EXPECT_EQ(Points(first->PointsOfPart(1)), std::vector<Vec2Ci>(first->points.begin() + 5, first->points.end()));
  EXPECT_EQ(first->PointsOfPart(2).count, 0u);
  // Without waypoints there are no parts at all; part 0 is empty, not the whole segment.
  EXPECT_EQ(second->PointsOfPart(0).count, 0u);
}

TEST_F(TrackTest, BoundsLocationDistanceAndDuration) {
  // The left and upper limits, 50 and 5000, come from the track's own waypoint, 200 from the
  // segments and 1102 from the second segment.
  EXPECT_EQ(track->Bounds(), (Bounds2Ci{{{50, 200}, {1102, 5000}}}));
  // (50 + 1102) / 2 and (200 + 5000) / 2. The query point below is 3 and 4 away from it.
  EXPECT_EQ(track->Location(), (Vec2Ci{576, 2600}));
  EXPECT_DOUBLE_EQ(track->DistanceTo({579, 2604}), 5.0);
  EXPECT_EQ(first->Distance(), 1000);
  EXPECT_EQ(first->Duration(), 60);
  EXPECT_EQ(second->Distance(), 0);
  TrackSample fresh = second->AppendSample();
  // A fresh sample marks its unknown values differently: NaN for the time, -1 for accuracy and
  // speed, but 0 for the altitude.
  EXPECT_TRUE(std::isnan(fresh.time));
  EXPECT_EQ(fresh.altitude, 0);
  EXPECT_EQ(fresh.verticalAccuracy, -1);
  EXPECT_EQ(fresh.speed, -1);
}

TEST_F(TrackTest, BulkDataLoadsAndUnloads) {
  EXPECT_TRUE(track->HasAux());
  EXPECT_TRUE(track->IsAuxLoaded());
  second->auxLoaded = false;
  // One unloaded segment is enough for the whole track to count as not loaded.
  EXPECT_FALSE(track->IsAuxLoaded());
  Bounds2Ci box = first->bounds;
  track->UnloadAux();
  EXPECT_FALSE(first->IsAuxLoaded());
  EXPECT_TRUE(first->points.empty());
  EXPECT_TRUE(first->samples.empty());
  // The indices outlive the points they refer to, so the waypoints still mark the same places once
  // the same points are loaded again.
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{5, 9}));
  EXPECT_EQ(first->bounds, box);
  // A track without segments has nothing waiting to be loaded, so it counts as loaded.
  EXPECT_TRUE(RefPtr<UserTrack>(new UserTrack)->IsAuxLoaded());
}

TEST_F(TrackTest, ClearingGeometryRemovesTheWaypointsToo) {
  // The waypoints mark points by index and would refer to nothing once the points are gone, so
  // they go as well, on both sides of the link.
  first->ClearGeometry();
  EXPECT_EQ(Dump(first.get()), "s0{}");
  EXPECT_TRUE(first->waypointIndices().empty());
  EXPECT_TRUE(first->samples.empty());
  EXPECT_EQ(first->Distance(), 0);
  EXPECT_EQ(first->Duration(), 0);
  EXPECT_EQ(first->Bounds(), Bounds2Ci::Empty());
  EXPECT_EQ(CheckLinks(track.get()), "");
}

TEST_F(TrackTest, SegmentsBelongToTheirOwnPathKind) {
  RefPtr<UserRoute> route(new UserRoute);
  // Each path accepts its own kind of segment only, so a later cast to that kind holds for
  // everything in the list.
  EXPECT_FALSE(route->AddSegment(first.get()));
  EXPECT_FALSE(track->AddSegment(RefPtr<UserRouteSegment>(new UserRouteSegment).get()));
  // Two segments are present, so index 5 is past the end and is refused.
  EXPECT_FALSE(track->InsertSegment(5, second.get()));
  EXPECT_FALSE(track->AddSegment(nullptr));
  // A segment may not hold the track it belongs to.
  EXPECT_FALSE(first->AddChild(track.get()));
  EXPECT_EQ(Dump(track.get()), "track{s0{w5 w9} s1{} | own}");

  EXPECT_TRUE(track->InsertSegment(0, second.get()));  // twice: two links
  EXPECT_EQ(second->parents().size(), 2u);
  // Takes one of the two entries and one of the two parent links; the other entry keeps the
  // segment in the track.
  track->RemoveSegmentAt(0);
  track->EraseSegment(7);
  EXPECT_EQ(Dump(track.get()), "track{s0{w5 w9} s1{} | own}");
  EXPECT_EQ(CheckLinks(track.get()), "");
}

TEST_F(TrackTest, ClearAndRemoveWaypoint) {
  // A copy of the reference, not a view into the list, since the entry is about to be removed.
  RefPtr<UserPin> own = track->waypoints()[0];
  // A pin that is not in the list is ignored.
  track->RemoveWaypoint(PinAt("stranger", 0, 0).get());
  track->RemoveWaypoint(own.get());
  EXPECT_EQ(Dump(track.get()), "track{s0{w5 w9} s1{} |}");
  EXPECT_TRUE(own->parents().empty());
  track->AddWaypoint(own.get());
  track->Clear();
  EXPECT_EQ(Dump(track.get()), "track{ |}");
  EXPECT_TRUE(own->parents().empty());
  EXPECT_TRUE(first->parents().empty());
  EXPECT_EQ(Dump(first.get()), "s0{w5 w9}");  // the segment itself is left alone
}

TEST_F(TrackTest, CopyAssignmentSharesSegmentsAndWaypoints) {
  RefPtr<UserTrack> copy = Named<UserTrack>("copy");
  // This segment has no other owner, so the assignment both unlinks and frees it.
  copy->AddSegment(Named<UserTrackSegment>("old").get());
  *copy = *track;
  EXPECT_EQ(Dump(copy.get()), "track{s0{w5 w9} s1{} | own}");
  // Both tracks hold the same segment objects, so an edit to a segment through one track is seen
  // in the other.
  EXPECT_EQ(first->parents(), (std::vector<UserObject*>{track.get(), copy.get()}));
  EXPECT_EQ(CheckLinks(copy.get()), "");
  EXPECT_EQ(CheckLinks(track.get()), "");

  RefPtr<UserTrackSegment> segmentCopy = Named<UserTrackSegment>("x");
  *segmentCopy = *first;
  EXPECT_EQ(Dump(segmentCopy.get()), "s0{w5 w9}");
  // The waypoints are shared but the indices are copied along with them; children without their
  // indices would leave the two lists out of step.
  EXPECT_EQ(segmentCopy->waypointIndices(), first->waypointIndices());
  EXPECT_EQ(segmentCopy->samples.size(), 10u);
  EXPECT_EQ(segmentCopy->distance, 1000);
  EXPECT_EQ(segmentCopy->bounds, first->bounds);
}

// Reversing with the samples unloaded once set every waypoint index to 0.
TEST_F(TrackTest, ReversingCountsPointsAndWaitsForUnloadedOnes) {
  // Still counted by the ten points, 5 becomes 9 - 5 = 4 and 9 becomes 0. Counting by samples
  // would have nothing to count.
  first->samples.clear();
  ASSERT_TRUE(track->Reverse());
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 4}));
  track->UnloadAux();
  // Without points there is no count to mirror by, so the call returns false and changes nothing,
  // not even the order of the segments.
  EXPECT_FALSE(track->Reverse());
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 4}));
  EXPECT_EQ(Dump(track.get()), "track{s1{} s0{w9 w5} | own}");
}

TEST_F(TrackTest, ReversingTurnsEverySegmentAround) {
  EXPECT_TRUE(track->Reverse());
  EXPECT_EQ(Dump(track.get()), "track{s1{} s0{w9 w5} | own}");
  // Index i becomes 10 - 1 - i and the waypoints swap places with it, so the indices are ascending
  // again.
  EXPECT_EQ(first->waypointIndices(), (std::vector<uint64_t>{0, 4}));
  EXPECT_EQ(first->points.front(), (Vec2Ci{109, 209}));
  // The sample taken at the former last point is now first, beside that point.
  EXPECT_EQ(first->samples.front().time, 109);
  EXPECT_EQ(second->points.front(), (Vec2Ci{1102, 202}));
  EXPECT_EQ(CheckLinks(track.get()), "");
}

// Waypoint indices mark points: they are mirrored by the point count, and a segment
// whose samples do not pair up with its points is left as it is rather than garbled.
TEST_F(TrackTest, ReversingMirrorsByPointsAndLeavesMismatchedSegments) {
  // One starting state of the first segment with the indices and the leading waypoint expected
  // after the reversal. Two extra samples make 12 against 10 points, so that segment keeps {5, 9}
  // and w5 in front.
  struct Case {
    const char* what;
    size_t extraSamples;
    bool dropSamples;
    std::vector<uint64_t> indices;
    const char* firstMarker;
  };
  for (const Case& c : {Case{"paired", 0, false, {0, 4}, "w9"}, Case{"points only", 0, true, {0, 4}, "w9"},
                        Case{"two samples too many", 2, false, {5, 9}, "w5"}}) {
    SCOPED_TRACE(c.what);
    // Builds a fresh track for each case, as the last one has been reversed.
    SetUp();
    if (c.dropSamples) first->samples.clear();
    for (size_t i = 0; i < c.extraSamples; ++i) first->AppendSample().time = 1000 + double(i);
    const std::vector<Vec2Ci> points = first->points;
    ASSERT_TRUE(track->Reverse());
    EXPECT_EQ(first->waypointIndices(), c.indices);
    EXPECT_EQ(first->children().front()->name, c.firstMarker);
    if (c.extraSamples) {
      EXPECT_EQ(first->points, points);
      // The last of the added samples is still at the end with time 1001, so the samples were not
      // turned round either.
      EXPECT_EQ(first->samples.back().time, 1000 + double(c.extraSamples - 1));
    }
    // The segments and the track's own waypoints turn around in every case.
    EXPECT_EQ(track->segmentAt(0), second.get());
    EXPECT_EQ(CheckLinks(track.get()), "");
  }
}

TEST_F(RouteTest, ReversingClearsGeometryAndTurnsTheOrderAround) {
  for (const char* name : {"a", "b", "c"}) route->AppendDestination(PinAt(name, 1, 1).get(), nullptr);
  route->segmentAt(0)->name = "s0";
  route->segmentAt(1)->name = "s1";
  route->segmentAt(0)->AddChild(PinAt("v1", 0, 0).get());
  route->segmentAt(0)->AddChild(PinAt("v2", 0, 0).get());
  // Given to s1 because it will be first afterwards, where the checks below look for it.
  route->segmentAt(1)->AppendPoint({5, 5});
  route->segmentAt(1)->instructions = {{0, 0, "go", 0, 0}};
  // A route's points and instructions are dropped, not mirrored as a track's are. The intermediate
  // points stay and change their order.
  route->Reverse();
  EXPECT_EQ(Dump(route.get()), "route{s1{} s0{v2 v1} | c b a}");
  EXPECT_EQ(Describe(route.get()), "c-b b-a");
  EXPECT_TRUE(route->segmentAt(0)->points.empty());
  EXPECT_TRUE(route->segmentAt(0)->instructions.empty());
}

// A copy shares the original's segments: clearing it, assigning over it or destroying it
// once unlinked the ends the original still uses.
TEST_F(RouteTest, SharedSegmentsKeepTheirEndsWhenACopyLetsGo) {
  for (const char* name : {"a", "b", "c"}) route->AppendDestination(PinAt(name, 1, 1).get(), nullptr);
  {
    // The copy ends with this block, so its destructor is the first way of letting go that is
    // tried.
    RefPtr<UserRoute> copy = Named<UserRoute>("copy");
    *copy = *route;
    EXPECT_EQ(Describe(copy.get()), "a-b b-c");
  }
  EXPECT_EQ(Describe(route.get()), "a-b b-c");

  RefPtr<UserRoute> copy = Named<UserRoute>("copy");
  *copy = *route;
  // Clearing may unlink the ends of a segment only when no other route still holds it.
  copy->Clear();
  EXPECT_EQ(Describe(route.get()), "a-b b-c");
  *copy = *route;
  // Assigning over the copy makes it let go of the shared segments a third way, and it must then
  // describe the new route correctly.
  RefPtr<UserRoute> other = Named<UserRoute>("other");
  other->AppendDestination(PinAt("x", 0, 0).get(), nullptr);
  other->AppendDestination(PinAt("y", 0, 0).get(), nullptr);
  *copy = *other;
  EXPECT_EQ(Describe(route.get()), "a-b b-c");
  EXPECT_EQ(Describe(copy.get()), "x-y");
  // Once the original lets go too, the segments it alone held are unlinked.
  RefPtr<UserRouteSegment> kept = route->segmentAt(0);
  route->Clear();
  EXPECT_EQ(kept->startPoint, nullptr);
  EXPECT_EQ(kept->endPoint, nullptr);
}

TEST_F(RouteTest, CopyAssignmentSharesSegmentsAndControlPoints) {
  for (const char* name : {"a", "b", "c"}) route->AppendDestination(PinAt(name, 1, 1).get(), nullptr);
  route->options.mode = 3;
  RefPtr<UserRoute> copy = Named<UserRoute>("copy");
  copy->AppendDestination(PinAt("old", 0, 0).get(), nullptr);
  // Keeps the replaced point alive so that its parent list can be checked after the assignment.
  RefPtr<UserPin> old = copy->controlPoints()[0];
  *copy = *route;
  EXPECT_EQ(Dump(copy.get()), Dump(route.get()));
  EXPECT_EQ(copy->options.mode, 0);  // the options are the route's own, not copied
  EXPECT_TRUE(old->parents().empty());
  EXPECT_EQ(CheckLinks(copy.get()), "");
  EXPECT_EQ(CheckLinks(route.get()), "");

  RefPtr<UserRouteSegment> segmentCopy = Named<UserRouteSegment>("x");
  UserRouteSegment* source = route->segmentAt(0);
  source->AddChild(PinAt("via", 0, 0).get());
  source->status = UserRouteSegment::kFailed;
  source->language = "de";
  *segmentCopy = *source;
  // The source has no name, and that replaces the x; the intermediate point is shared, not
  // duplicated.
  EXPECT_EQ(Dump(segmentCopy.get()), "?{via}");
  // The ends are taken over as they are, although the copied segment belongs to no route.
  EXPECT_EQ(segmentCopy->startPoint, source->startPoint);
  EXPECT_EQ(segmentCopy->status, UserRouteSegment::kFailed);
  EXPECT_EQ(segmentCopy->language, "de");
  // The uuid is copied with the rest, so code that wants a separate object has to give it a new
  // identity.
  EXPECT_EQ(segmentCopy->uuid, source->uuid);
}

TEST(ComputeBoundsTest, MinimumAndMaximumPerAxis) {
  // No points give the empty box, and a null pointer is fine as long as the count is 0.
  EXPECT_EQ(ComputeBounds(nullptr, 0), Bounds2Ci::Empty());
  Vec2Ci points[] = {{5, 9}, {1, 20}, {7, 3}};
  // The corners need not be points of the input: the minimum takes 1 from the second point and 3
  // from the third, the maximum 7 from the third and 20 from the second.
  EXPECT_EQ(ComputeBounds(points, 3), (Bounds2Ci{{{1, 3}, {7, 20}}}));
}

}  // namespace
