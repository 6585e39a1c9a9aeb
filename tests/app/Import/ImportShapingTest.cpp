/*
 * Builds small in-memory groups of pins, tracks, routes and nested groups and checks how an import
 * counts, describes and reshapes them. Counting comes first: its result feeds both the info lines
 * and the tests of which options fit. ShapeImportGroup then changes the group in place according
 * to its options and returns a merge mode. Because the change is in place, the tests keep their
 * own references to pins and tracks and inspect those afterwards.
 */
#include "app/Import/ImportShaping.h"

#include <gtest/gtest.h>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "tests/app/Export/PathFixtures.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testfixtures::MakeRoute;
using testfixtures::MakeTrack;
using testfixtures::World;

// The fixed modified time of 1000 is a marker: the line route test expects to find it again on the
// route made from the group's pins.
RefPtr<UserGroup> Group(const char* name) {
  RefPtr<UserGroup> group = new UserGroup();
  group->InitIdentity(true);
  group->name = name;
  group->modified = 1000;
  return group;
}

RefPtr<UserPin> Pin(const char* name, double lon = 7.0) {
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, World(lon, 46.0), name);
  pin->InitIdentity(true);
  return pin;
}

ImportShapeOptions Options(FileType type) {
  ImportShapeOptions options;
  options.type = type;
  return options;
}

// Callers pass get() of temporaries that die at the end of the calling statement, so the tests
// rely on the group holding its own reference after AddChild.
void Add(UserGroup* group, std::initializer_list<UserObject*> members) {
  for (UserObject* member : members) group->AddChild(member);
}

TEST(ImportShapingTest, CountsAndInfoLines) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  RefPtr<UserGroup> group = Group("file");
  RefPtr<UserTrack> walk = MakeTrack("Walk", 5);
  RefPtr<UserTrack> empty = new UserTrack();  // neither segments nor waypoints: not counted
  RefPtr<UserGroup> inner = Group("inner");
  // Pin x sits one level down. It counts as the member of the inner group but not among the pins,
  // so numPins below is 3 and not 4.
  Add(inner.get(), {Pin("x").get()});
  Add(group.get(),
      {Pin("a").get(), Pin("b").get(), Pin("c").get(), walk.get(), empty.get(), MakeRoute("Tour").get(), inner.get()});

  ImportCounts c = CountImportedObjects(group.get(), kFileTypeGPX, false);
  EXPECT_EQ(c.numPins, 3u);
  EXPECT_EQ(c.numTracks, 1u);
  EXPECT_EQ(c.numSegs, 1u);
  EXPECT_EQ(c.numRoutes, 1u);
  EXPECT_EQ(c.numRoutesDests, 2u);
  EXPECT_EQ(c.numGroups, 1u);
  EXPECT_EQ(c.numGroupMembers, 1u);
  EXPECT_EQ(ImportInfoLines(c, false, false),
            (std::vector<std::string>{"3 pins", "1 route with 2 destinations",
                                      "1 track with 1 segment and 0 waypoints", "1 group with 1 member"}));
  // The line route replaces the pins line.
  EXPECT_EQ(ImportInfoLines(c, true, true).front(), "1 route with 3 destinations");

  // As one single track the pins become its waypoints.
  c = CountImportedObjects(group.get(), kFileTypeGPX, true);
  EXPECT_EQ(c.numPins, 0u);
  EXPECT_EQ(c.numWaypoints, 3u);
  EXPECT_EQ(c.numTracks, 1u);

  // Groups alone are no data.
  RefPtr<UserGroup> onlyGroups = Group("file");
  // The inner group still holds pin x, yet no line comes out: a pin inside a nested group does not
  // make the file count as having data.
  Add(onlyGroups.get(), {inner.get()});
  EXPECT_TRUE(ImportInfoLines(CountImportedObjects(onlyGroups.get(), kFileTypeCSV, false), false, false).empty());
}

TEST(ImportShapingTest, OptionsThatFit) {
  ImportCounts one;
  one.numPins = 1;
  ImportCounts three;
  three.numPins = 3;
  // One pin gives no line to draw, three do. The archive type gets no line route even with the
  // same three pins.
  EXPECT_FALSE(CanLineRoute(one, kFileTypeCSV, false));
  EXPECT_TRUE(CanLineRoute(three, kFileTypeCSV, false));
  EXPECT_TRUE(CanLineRoute(three, kFileTypeGPX, false));
  EXPECT_FALSE(CanLineRoute(three, kFileTypeGPX, true));
  EXPECT_FALSE(CanLineRoute(three, kFileTypeOVArchive, false));

  EXPECT_TRUE(ShowsIconChooser(one, kFileTypeCSV, false, false));
  // Once the pins become a line route, the icon chooser gives way to the route colour chooser,
  // which needs both flags to be true.
  EXPECT_FALSE(ShowsIconChooser(three, kFileTypeCSV, true, true));
  EXPECT_TRUE(ShowsRouteColorChooser(kFileTypeCSV, true, true));
  EXPECT_FALSE(ShowsRouteColorChooser(kFileTypeCSV, true, false));
  EXPECT_FALSE(ShowsIconChooser(one, kFileTypeOVArchive, false, false));

  ImportCounts tracks;
  tracks.numTracks = 1;
  tracks.numSegs = 2;
  EXPECT_TRUE(ShowsTrackColorChooser(tracks, kFileTypeGPX));
  EXPECT_FALSE(ShowsTrackColorChooser(tracks, kFileTypeOVArchive));
}

TEST(ImportShapingTest, LineRouteOfThePinsInOrder) {
  RefPtr<UserGroup> group = Group("file");
  RefPtr<UserPin> a = Pin("a", 7.0), b = Pin("b", 7.1), c = Pin("c", 7.2);
  Add(group.get(), {a.get(), b.get(), c.get()});
  ImportShapeOptions options = Options(kFileTypeCSV);
  options.canLineRoute = options.lineRoute = true;
  options.routeColor = "#112233";
  EXPECT_EQ(ShapeImportGroup(group.get(), options), UDBHelper::kMergeNewGroup);
  ASSERT_EQ(group->children().size(), 1u);
  ASSERT_EQ(group->children()[0]->kind, UK_ROUTE);
  const auto* route = static_cast<const UserRoute*>(group->children()[0].get());
  EXPECT_EQ(route->color, "#112233");
  EXPECT_EQ(route->options.mode, 3);
  EXPECT_EQ(route->modified, 1000);
  ASSERT_EQ(route->controlPoints().size(), 3u);
  // Comparing pointers shows that the pins themselves move into the route, in group order, and are
  // retyped rather than copied.
  EXPECT_EQ(route->controlPoints()[0].get(), a.get());
  EXPECT_EQ(route->controlPoints()[2].get(), c.get());
  for (const auto& pin : route->controlPoints()) EXPECT_EQ(pin->pinType, UserPin::kRouteControlPoint);
  // Three control points make two segments, one between each pair of neighbours, and the segment
  // checked carries the route's mode too.
  ASSERT_EQ(route->segments().size(), 2u);
  EXPECT_EQ(static_cast<const UserRouteSegment*>(route->segments()[1].get())->options.mode, 3);

  EXPECT_FALSE(ConvertGroupPinsToRoute(nullptr, ""));
}

TEST(ImportShapingTest, SingleTrackTakesEverythingAndTheOnePartsName) {
  RefPtr<UserGroup> group = Group("file");
  RefPtr<UserTrack> walk = MakeTrack("Walk", 5);
  RefPtr<UserPin> pin = Pin("spring");
  Add(group.get(), {pin.get(), walk.get()});
  ImportShapeOptions options = Options(kFileTypeGPX);
  options.singleTrack = true;
  // Taken before shaping, since folding the group into one track also gives the group a new
  // identity.
  const UUID before = group->uuid;
  EXPECT_EQ(ShapeImportGroup(group.get(), options), 5);
  EXPECT_NE(group->uuid, before);
  ASSERT_EQ(group->children().size(), 1u);
  ASSERT_EQ(group->children()[0]->kind, UK_TRACK);
  const auto* track = static_cast<const UserTrack*>(group->children()[0].get());
  // Walk is the one track among the parts, so its name wins over the group's name.
  EXPECT_EQ(track->name, "Walk");
  EXPECT_EQ(track->segments().size(), 1u);
  ASSERT_EQ(track->waypoints().size(), 1u);
  EXPECT_EQ(track->waypoints()[0]->pinType, UserPin::kTrackWaypoint);

  // Two tracks: the file's name, and the segments keep their tracks' names.
  RefPtr<UserGroup> two = Group("file");
  Add(two.get(), {MakeTrack("Up", 3).get(), MakeTrack("Down", 3).get()});
  // The target starts empty and receives the segments. The source group ends up without children,
  // so it can't be used as the unshaped group afterwards.
  RefPtr<UserTrack> merged = new UserTrack();
  EXPECT_TRUE(DestructivelyMorphGroupIntoTrack(two.get(), merged.get()));
  EXPECT_EQ(merged->name, "file");
  ASSERT_EQ(merged->segments().size(), 2u);
  EXPECT_EQ(merged->segments()[0]->name, "Up");
  EXPECT_EQ(merged->segments()[1]->name, "Down");
  EXPECT_TRUE(two->children().empty());
  EXPECT_FALSE(DestructivelyMorphGroupIntoTrack(nullptr, merged.get()));
}

TEST(ImportShapingTest, TrackMarkersEmptyTracksAndIcons) {
  RefPtr<UserGroup> group = Group("file");
  RefPtr<UserTrack> walk = MakeTrack("Walk", 5);
  RefPtr<UserTrack> marked = MakeTrack("Marked", 5);
  RefPtr<UserPin> first = Pin("first");
  // Puts a waypoint on point 0 in advance, so that this track already has something where the
  // start marker would go.
  marked->segmentAt(0)->InsertWaypoint(first.get(), 0);
  RefPtr<UserTrack> empty = new UserTrack();
  RefPtr<UserPin> gpxPin = Pin("p");
  // For GPX the pin's own icon gives way to the chosen one, unlike the CSV pin further down.
  gpxPin->icon = "sym";
  Add(group.get(), {walk.get(), marked.get(), empty.get(), gpxPin.get()});
  ImportShapeOptions options = Options(kFileTypeGPX);
  options.pinIcon = "marker-pin-small";
  options.pinColor = "#666666";
  options.trackColor = "#0000ff";
  EXPECT_EQ(ShapeImportGroup(group.get(), options), UDBHelper::kMergeNewGroup);
  EXPECT_EQ(group->children().size(), 3u);  // the empty track went
  EXPECT_EQ(gpxPin->icon, "marker-pin-small");
  EXPECT_EQ(gpxPin->color, "#666666");

  UserTrackSegment* segment = walk->segmentAt(0);
  EXPECT_EQ(walk->color, "#0000ff");
  ASSERT_EQ(segment->children().size(), 2u);
  // The track has five points, so the markers sit at index 0, the green start, and index 4, the
  // red end.
  EXPECT_EQ(segment->waypointIndices(), (std::vector<uint64_t>{0, 4}));
  EXPECT_EQ(segment->children()[0]->color, "#00ff00");
  EXPECT_EQ(segment->children()[1]->color, "#ff0000");
  EXPECT_EQ(static_cast<const UserPin*>(segment->children()[0].get())->pinType, UserPin::kTrackMarker);

  // A named point at the first point turns green instead of gaining a marker.
  UserTrackSegment* withPoint = marked->segmentAt(0);
  // Two children, not three: the existing waypoint stands in for the start marker and just the end
  // marker is added.
  ASSERT_EQ(withPoint->children().size(), 2u);
  EXPECT_EQ(withPoint->children()[0].get(), first.get());
  EXPECT_EQ(first->color, "#00ff00");

  // A CSV pin keeps its own icon.
  RefPtr<UserGroup> csv = Group("file");
  RefPtr<UserPin> own = Pin("own");
  own->icon = "cafe";
  // No icon is set here, so the chosen one fills the gap.
  RefPtr<UserPin> plain = Pin("plain");
  Add(csv.get(), {own.get(), plain.get()});
  ImportShapeOptions csvOptions = Options(kFileTypeCSV);
  csvOptions.pinIcon = "marker-pin-small";
  csvOptions.pinColor = "#666666";
  ShapeImportGroup(csv.get(), csvOptions);
  EXPECT_EQ(own->icon, "cafe");
  EXPECT_EQ(plain->icon, "marker-pin-small");
}

TEST(ImportShapingTest, ArchivesKeepTheChosenMergeMode) {
  RefPtr<UserGroup> group = Group("archive");
  Add(group.get(), {Pin("a").get()});
  ImportShapeOptions options = Options(kFileTypeOVArchive);
  // For an archive the caller's mode comes back unchanged.
  options.mergeMode = 2;
  EXPECT_EQ(ShapeImportGroup(group.get(), options), 2);
  EXPECT_EQ(group->children().size(), 1u);
}

}  // namespace
