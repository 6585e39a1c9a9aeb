/*
 * Exports pins, routes and tracks built in memory as GPX and checks the text, in one test by
 * importing it again and comparing the objects. The fixture gives each test its own shared
 * UDBHelper, which has to be in place before objects are made and is removed afterwards. Export
 * adds the objects to a data source in the given order, and that order decides where they turn up
 * after the import. A route is written as a track, so it also comes back as one.
 */
#include "app/Export/PlaceGPXDataSource.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/Import/GPXImporter.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "tests/app/Export/PathFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using testfixtures::World;

// Copies the integers into doubles first, because the conversion overwrites its argument and needs
// room for fractions.
Vec2Cd Degrees(Vec2Ci world) {
  Vec2Cd p{static_cast<double>(world.x), static_cast<double>(world.y)};
  WorldToLonLatInPlace(&p);
  return p;
}

class PlaceGPXDataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
  }
  // Runs before the fixture's members are destroyed, so the helper is let go while dir_ still
  // exists.
  void TearDown() override { UDBHelper::setSharedHelperForTesting(nullptr); }

  // Takes bare pointers, so the caller has to keep the objects alive during the call. The fixed
  // time keeps the output independent of the clock. A failed write is reported here, and the text
  // so far is still returned.
  std::string Export(const std::vector<UserObject*>& objects) {
    std::unique_ptr<PlaceGPXDataSource> source(CreatePlaceGPXDataSource("Favorites", 1556699400));
    for (UserObject* object : objects) source->AddObject(object);
    std::ostringstream out;
    {
      gpx::GPXWriter writer(out, true);
      EXPECT_EQ(writer.Write(source.get()), 0);
    }
    return out.str();
  }

  bool Validates(const std::string& path) {
    // Only the exit status counts and the messages are thrown away, so the caller prints the
    // document itself when this fails.
    std::string command = "xmllint --noout --nonet --schema '" + std::string(ORVANTA_TEST_DATA_DIR) +
                          "/schema/both.xsd' '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }

  testsupport::TempDir dir_;
};

// Hands back a bare pointer; the caller puts it into a RefPtr or passes it on to a route.
UserPin* Pin(const char* name, double lon, double lat) {
  UserPin* pin = CreateUserPin(UserPin::kNewPin, World(lon, lat), name);
  return pin;
}

TEST_F(PlaceGPXDataSourceTest, RoundTripThroughTheReader) {
  // An empty group is exported along with the rest and adds nothing: the six children counted
  // after the import all come from the pin, the route and the track.
  RefPtr<UserGroup> favorites = new UserGroup();
  // The accent, the ampersand and the angle brackets in the notes have to survive escaping and
  // reading back.
  RefPtr<UserPin> pin = Pin("Café & Bar", 11.5761, 48.1374);
  pin->notes = "Good <coffee>";
  pin->icon = "cup";

  // A route through three destinations.
  RefPtr<UserRoute> route = new UserRoute();
  route->name = "Tour";
  route->InitIdentity(true);
  UserPin* stops[] = {Pin("A", 2.35, 48.85), Pin("B", 2.36, 48.86), Pin("C", 2.37, 48.85)};
  for (UserPin* stop : stops) route->AppendDestination(stop, nullptr);
  // There is one segment between each pair of neighbouring stops. The loop below depends on it, as
  // it reads stops[s + 1].
  ASSERT_EQ(route->segments().size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    UserRouteSegment* segment = route->segmentAt(s);
    // Marks the bulk data as present, since the points are filled in by hand here.
    segment->auxLoaded = true;
    segment->AppendPoint(stops[s]->location);
    segment->AppendPoint(World(2.355 + s * 0.01, 48.855));
    segment->AppendPoint(stops[s + 1]->location);
    // The first number of each instruction is the index of its point; 0 and 2 come back below as
    // the indices of the imported markers.
    segment->instructions = {{0, 1, "Head north", 10, 5}, {2, 2, "Arrive", 0, 0}};
  }

  // A recorded track of 1300 points (three projection batches) with a named marker.
  RefPtr<UserTrack> track = new UserTrack();
  track->name = "Walk";
  track->InitIdentity(true);
  RefPtr<UserTrackSegment> segment = new UserTrackSegment();
  segment->auxLoaded = true;
  for (int i = 0; i < 1300; ++i) {
    segment->AppendPoint(World(-0.1 + i * 1e-5, 51.5 + i * 1e-5));
    TrackSample& sample = segment->AppendSample();
    sample.time = 600000000 + i;
    sample.altitude = 10 + i % 7;
    // A negative accuracy means that the altitude is not valid, here for points 0, 5, 10 and so
    // on. A negative speed likewise means none, for points 0, 3, 6 and so on.
    sample.verticalAccuracy = i % 5 == 0 ? -1 : 3;
    sample.speed = i % 3 == 0 ? -1 : 1.25f;
  }
  RefPtr<UserPin> marker = CreateUserPin(UserPin::kTrackMarker, segment->points[600], "Halfway");
  segment->InsertWaypoint(marker.get(), 600);
  track->AddSegment(segment.get());

  // Copied before the export, so the comparison does not depend on what happens to the segment's
  // own arrays afterwards.
  std::vector<Vec2Ci> trackPoints = segment->points;
  std::vector<TrackSample> samples = segment->samples;
  std::string text = Export({favorites.get(), pin.get(), route.get(), track.get()});
  std::string path = dir_.file("favorites.gpx");
  std::ofstream(path) << text;
  EXPECT_TRUE(Validates(path)) << text.substr(0, 2000);
  EXPECT_NE(text.find("<metadata><name>Favorites</name><link href="), std::string::npos);
  EXPECT_EQ(text.find("<rte>"), std::string::npos);

  RefPtr<UserGroup> group = new UserGroup();
  GPXImporter importer(group.get(), path.c_str());
  ASSERT_TRUE(importer.Import());
  EXPECT_EQ(group->name, "Favorites");
  // The pin, the three control points, then the route and the track.
  ASSERT_EQ(group->children().size(), 6u);
  auto* back = static_cast<UserPin*>(group->children()[0].get());
  EXPECT_EQ(back->name, "Café & Bar");
  EXPECT_EQ(back->notes, "Good <coffee>");
  EXPECT_EQ(back->icon, "cup");
  // The original is converted from its stored integers and not taken from the literals above,
  // which leaves out the rounding done by World(). Seven decimals in the file can shift a value by
  // up to 0.00000005 degrees, within the tolerance.
  Vec2Cd original = Degrees(pin->location), read = Degrees(back->location);
  EXPECT_NEAR(read.x, original.x, 1e-7);
  EXPECT_NEAR(read.y, original.y, 1e-7);
  // Child 0 is the pin and children 1 to 3 are the stops A, B and C.
  EXPECT_EQ(group->children()[2]->name, "B");

  auto* routeBack = static_cast<UserTrack*>(group->children()[4].get());
  // The cast above checks nothing, so the kind has to be settled before any member of a track is
  // read.
  ASSERT_EQ(routeBack->kind, UK_TRACK);
  EXPECT_EQ(routeBack->name, "Tour");
  ASSERT_EQ(routeBack->segments().size(), 2u);
  auto* routeSegment = static_cast<UserTrackSegment*>(routeBack->segments()[0].get());
  EXPECT_EQ(routeSegment->points.size(), 3u);
  ASSERT_EQ(routeSegment->children().size(), 2u);  // one marker per instruction
  EXPECT_EQ(routeSegment->children()[0]->name, "Head north");
  EXPECT_EQ(routeSegment->waypointIndices(), (std::vector<uint64_t>{0, 2}));
  // A point without a time reads back as NaN and not as 0, because 0 is a real time, the start of
  // 2001.
  EXPECT_TRUE(std::isnan(routeSegment->samples[0].time));

  auto* trackBack = static_cast<UserTrack*>(group->children()[5].get());
  EXPECT_EQ(trackBack->name, "Walk");
  ASSERT_EQ(trackBack->segments().size(), 1u);
  auto* points = static_cast<UserTrackSegment*>(trackBack->segments()[0].get());
  ASSERT_EQ(points->points.size(), 1300u);
  for (size_t i = 0; i < 1300; ++i) {
    Vec2Cd a = Degrees(trackPoints[i]), b = Degrees(points->points[i]);
    ASSERT_NEAR(a.x, b.x, 1e-7) << i;
    ASSERT_NEAR(a.y, b.y, 1e-7) << i;
    // Whole seconds survive the text form unchanged, so the times can be compared exactly.
    EXPECT_EQ(points->samples[i].time, samples[i].time) << i;
    // Only the sign is compared, as it tells whether there is an altitude; the accuracy of 3
    // itself is not expected back.
    EXPECT_EQ(points->samples[i].verticalAccuracy < 0, samples[i].verticalAccuracy < 0) << i;
    if (samples[i].verticalAccuracy >= 0) {
      EXPECT_FLOAT_EQ(points->samples[i].altitude, samples[i].altitude) << i;
    }
    // A missing speed has to come back as -1, and 1.25 fits into the two decimals written.
    EXPECT_FLOAT_EQ(points->samples[i].speed, samples[i].speed) << i;
  }
  ASSERT_EQ(points->children().size(), 1u);
  EXPECT_EQ(points->children()[0]->name, "Halfway");
  EXPECT_EQ(points->waypointIndices(), std::vector<uint64_t>{600});
}

TEST_F(PlaceGPXDataSourceTest, SampleEdgesAndEmptyTexts) {
  RefPtr<UserPin> unnamed = CreateUserPin(UserPin::kNewPin, World(1, 2), "");
  RefPtr<UserTrack> track = new UserTrack();
  track->name = "T";
  RefPtr<UserTrackSegment> segment = new UserTrackSegment();
  segment->auxLoaded = true;
  segment->AppendPoint(World(1, 2));
  TrackSample& sample = segment->AppendSample();
  // Zero must be written as a time and not be taken for a missing one. The other sample fields
  // keep their defaults, which have to count as absent.
  sample.time = 0;
  track->AddSegment(segment.get());
  std::string text = Export({unnamed.get(), track.get()});
  // The unnamed pin has only its position; the sample only its time.
  EXPECT_NE(text.find("\"/><trk><name>T</name>"), std::string::npos) << text;
  EXPECT_NE(text.find("\"><time>2001-01-01T00:00:00Z</time></trkpt></trkseg>"), std::string::npos) << text;
}

TEST_F(PlaceGPXDataSourceTest, TimesNoGPXFileCanStateAreLeftOut) {
  // The table gives Unix times less 978307200, the seconds between 1970 and 2001. The first second
  // of year 1 and the last of year 9999 are kept, and one second beyond either is dropped. The
  // values of 1e99 are too large for any 64-bit count of seconds.
  struct Case {
    double time;  // seconds since 2001-01-01
    const char* written;
  } cases[] = {
      {1e99, nullptr},
      {-1e99, nullptr},
      {253402300800.0 - 978307200.0, nullptr},  // 10000-01-01
      {253402300799.0 - 978307200.0, "<time>9999-12-31T23:59:59Z</time>"},
      {-62135596800.0 - 978307200.0, "<time>0001-01-01T00:00:00Z</time>"},
      {-62135596801.0 - 978307200.0, nullptr},
  };
  for (const Case& c : cases) {
    RefPtr<UserTrack> track = new UserTrack();
    track->name = "T";
    RefPtr<UserTrackSegment> segment = new UserTrackSegment();
    segment->auxLoaded = true;
    segment->AppendPoint(World(1, 2));
    segment->AppendSample().time = c.time;
    track->AddSegment(segment.get());
    // The rest of the export goes ahead.
    std::string text = Export({track.get()});
    if (c.written) {
      EXPECT_NE(text.find(c.written), std::string::npos) << c.time << text;
    } else {
      // The self-closed point before the end of the segment shows that only the time is left out
      // and the point stays.
      EXPECT_NE(text.find("\"/></trkseg>"), std::string::npos) << c.time << text;
    }
  }
}

}  // namespace
