/*
 * Runs GPX text through the time parser and the importer and checks the pins, tracks and counters
 * that come out. Many tests wrap a body with Doc, write it to a temporary file and import it into
 * a fresh group; others read fixtures below kData, or drive a GPXImporter directly when they need
 * its counters. Waypoints become pins, tracks and routes both become tracks, and named points
 * inside a segment become markers under it. An importer runs only once, so the helpers make a new
 * one for each import.
 */
#include "app/Import/GPXImporter.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kData = std::string(ORVANTA_TEST_DATA_DIR) + "/data/";

// The group is held by reference here, so what was imported stays valid after the importer, which
// is handed only the raw pointer, has gone. ok stays false until Import has reported success.
struct Imported {
  RefPtr<UserGroup> group = new UserGroup();
  bool ok = false;
};

Imported ImportFile(const std::string& path) {
  Imported result;
  GPXImporter importer(result.group.get(), path.c_str());
  result.ok = importer.Import();
  return result;
}

class GPXText {
 public:
  // Each call overwrites the same t.gpx. The stream is a temporary that closes at the end of its
  // statement, which flushes the text before ImportFile opens the file.
  Imported Import(const std::string& body) {
    std::string path = dir_.file("t.gpx");
    std::ofstream(path) << body;
    return ImportFile(path);
  }
  std::string Path(const std::string& name) const { return dir_.file(name); }

 private:
  testsupport::TempDir dir_;
};

// The namespace is the default one, so inner elements need no prefix.
// LargeFilesAreReadAPieceAtATime cuts the last six characters, the length of the closing gpx tag,
// so nothing may follow that tag here.
std::string Doc(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         inner + "</gpx>";
}

// The cast is unchecked, so the caller must know that child i is a pin; TrackAt asks the same for
// tracks.
UserPin* PinAt(const Imported& imported, size_t i) {
  return static_cast<UserPin*>(imported.group->children().at(i).get());
}
UserTrack* TrackAt(const Imported& imported, size_t i) {
  return static_cast<UserTrack*>(imported.group->children().at(i).get());
}

Vec2Cd LonLatOf(Vec2Ci world) {
  Vec2Cd p{static_cast<double>(world.x), static_cast<double>(world.y)};
  WorldToLonLatInPlace(&p);
  return p;
}

// 2001-01-01 is the reference date.
constexpr double kY2020 = 599529600;  // 2020-01-01T00:00:00Z

}  // namespace

// Times are seconds from 2001-01-01 UTC. For 2020-01-01 that is 19 years of 365 days plus 4 leap
// days, 6939 days of 86400 seconds, or 599529600. An offset is subtracted to reach UTC: +01:00
// takes off 3600 and -02:30 adds 9000.
TEST(GPXTime, FormatsAndZones) {
  // Some values past their range roll over: 30 February 2020 is 31 + 29 = 60 days after 1 January,
  // hence 1 March, and second 60 opens the next minute. Day 32, hour 24, minute 60 and second 62
  // are refused.
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2020-01-01T00:00:00Z", true, kY2020},
      {"2020-01-01T00:00:00", true, kY2020},
      {"2020-01-01T00:00:00.5+01:00", true, kY2020 - 3600 + 0.5},
      {"2020-01-01T00:00:00-02:30", true, kY2020 + 9000},
      {"2020-01-01T00:00:00.250Z", true, kY2020 + 0.25},
      {"2020-01-01T00:00:00+0100", false, 0},
      {"2020-01-01T00:00:00Zx", false, 0},
      {"2020-01-01T00:00:00+15:00", false, 0},
      {"2020-01-01T00:00:00+14:01", false, 0},
      {"2020-01-01", false, 0},
      {"yesterday", false, 0},
      // Fractional seconds are digits only; a number reader would take these too.
      {"2020-01-01T00:00:00.1e99Z", false, 0},
      {"2020-01-01T00:00:00.5e1Z", false, 0},
      {"2020-01-01T00:00:00.Z", false, 0},
      {"2020-01-01T00:00:00.0x1p3Z", false, 0},
      {"2020-01-01T00:00:00.000000000001Z", true, kY2020},
      // Years outside what an export can write again.
      {"0000-12-31T00:00:00Z", false, 0},
      // Every year an export writes, a day past its month's end running into the next and
      // a leap second, in the usual digits and in other forms the reader takes.
      {"0001-01-01T00:00:00Z", true, -63113904000},
      {"9999-12-31T23:59:59Z", true, 252423993599},
      {"1969-12-31T23:00:00Z", true, -978310800},
      {"2020-02-30T00:00:00Z", true, kY2020 + 60 * 86400},
      {"2019-12-31T23:59:60Z", true, kY2020},
      {"2020-1-1T0:0:0Z", true, kY2020},
      {"2020-01-01T 0:00:00Z", true, kY2020},
      {"2020-01-01t00:00:00Z", false, 0},
      {"2020-01-32T00:00:00Z", false, 0},
      {"2020-01-01T24:00:00Z", false, 0},
      {"2020-01-01T00:60:00Z", false, 0},
      {"2020-01-01T00:00:62Z", false, 0},
      {"2020-01-01T00:00:075Z", false, 0},
      {"20200-01-01T00:00:00Z", false, 0},
      {"2020-01-01T00:00", false, 0},
      // Blanks and line breaks around a time, as writers that indent lay it out.
      {"\n    2020-01-01T00:00:00Z\n  ", true, kY2020},
      {"2020-01-01T00:00:00.5+01:00 ", true, kY2020 - 3600 + 0.5},
      {"\t2020-1-1T0:0:0Z\r\n", true, kY2020},
      {" \n ", false, 0},
      {"2020-01-01T00:00:00 Z", false, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(ParseGPXTime(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      // Near 6e8 neighbouring doubles lie about 1.2e-7 apart, so a fraction of 0.000000000001
      // vanishes in the sum and that row expects kY2020 itself.
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(GPXImporter, EveryWellFormedFixtureImportsWithTheCountsXmllintGives) {
  std::ifstream table(kData + "counts.tsv");
  std::string line;
  int files = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    size_t pins, segments, points, markers;
    // Columns are split at whitespace, so a fixture's name cannot hold a blank. The segments
    // column has to include routes, because they arrive as tracks too.
    fields >> name >> pins >> segments >> points >> markers;
    Imported imported = ImportFile(kData + name);
    ASSERT_TRUE(imported.ok) << name;
    size_t gotPins = 0, gotSegments = 0, gotPoints = 0, gotMarkers = 0;
    for (const auto& child : imported.group->children()) {
      if (child->kind == UK_PIN) {
        ++gotPins;
        EXPECT_EQ(static_cast<UserPin*>(child.get())->pinType, UserPin::kNewPin);
        continue;
      }
      ASSERT_EQ(child->kind, UK_TRACK) << name;
      for (const auto& segment : static_cast<UserTrack*>(child.get())->segments()) {
        auto* track = static_cast<UserTrackSegment*>(segment.get());
        ++gotSegments;
        gotPoints += track->points.size();
        gotMarkers += track->children().size();
        // Points and samples run in parallel, entry i of one belonging to entry i of the other, so
        // even a point without time, elevation or speed needs a sample.
        EXPECT_EQ(track->samples.size(), track->points.size()) << name;
        EXPECT_TRUE(track->auxLoaded);
      }
    }
    EXPECT_EQ(gotPins, pins) << name;
    EXPECT_EQ(gotSegments, segments) << name;
    EXPECT_EQ(gotPoints, points) << name;
    EXPECT_EQ(gotMarkers, markers) << name;
    ++files;
  }
  // A table that cannot be opened yields no lines and would pass with nothing checked; the lower
  // bound catches that, and a table that has lost many rows.
  EXPECT_GE(files, 50);
}

TEST(GPXImporter, MalformedAndMissingFilesFailCleanly) {
  EXPECT_FALSE(ImportFile(kData + "georust_badcharacter.xml").ok);
  EXPECT_FALSE(ImportFile(kData + "no-such-file.gpx").ok);
  RefPtr<UserGroup> group = new UserGroup();
  GPXImporter nullPath(group.get(), nullptr);
  EXPECT_FALSE(nullPath.Import());
}

TEST(GPXImporter, RealFileValues) {
  // Speed in a v2 track-point extension, a time with an offset.
  Imported speed = ImportFile(kData + "opentracks_trackpointextensions_v2.gpx");
  ASSERT_TRUE(speed.ok);
  // A sample without a speed holds a negative one, so a single value of zero or more shows that
  // the extension was read.
  bool sawSpeed = false;
  for (const auto& child : speed.group->children()) {
    if (child->kind != UK_TRACK) continue;
    for (const auto& segment : static_cast<UserTrack*>(child.get())->segments())
      for (const TrackSample& sample : static_cast<UserTrackSegment*>(segment.get())->samples)
        sawSpeed |= sample.speed >= 0;
  }
  EXPECT_TRUE(sawSpeed);

  // A UTF-8 byte-order mark, then a name in CDATA.
  EXPECT_TRUE(ImportFile(kData + "gpxpy_unicode_with_bom.gpx").ok);
  Imported cdata = ImportFile(kData + "gpxpy_unicode2.gpx");
  ASSERT_TRUE(cdata.ok);
  EXPECT_NE(TrackAt(cdata, 0)->name.find("\xE2\x84\xA2"), std::string::npos) << TrackAt(cdata, 0)->name;
}

TEST(GPXImporter, StructureAndPositions) {
  GPXText file;
  Imported imported = file.Import(Doc(
      "<metadata><name>Trip</name><desc>About</desc></metadata>"
      "<wpt lat=\"95\" lon=\"190\"><ele>5</ele><time>2020-01-01T00:00:00Z</time><name/></wpt>"
      "<wpt lat=\"10\" lon=\"-190\"><extensions><x:label xmlns:x=\"urn:x\"><x:label_text>First</x:label_text>"
      "<x:label_text>Second</x:label_text><x:label_text>Third</x:label_text></x:label></extensions></wpt>"
      "<wpt lat=\"0\" lon=\"180\"><name>A &amp; B &#x263A; <![CDATA[<c>]]></name><sym>Flag</sym></wpt>"
      "<wpt lat=\"&#48;\" lon=\"2&#x30;0\"/>"
      "<gpx:wpt xmlns:gpx=\"http://www.topografix.com/GPX/1/1\" lat=\"1\" lon=\"1\"/>"
      "<trk><name>T</name><trkseg>"
      "<trkpt lat=\"1\" lon=\"2\"><ele>12.5</ele><time>2020-01-01T00:00:00.5+01:00</time></trkpt>"
      "<trkpt lat=\"1.001\" lon=\"2\"><time>2020-01-01T00:00:10+0100</time><name>Here</name>"
      "<extensions><speed>3</speed><t:TrackPointExtension xmlns:t=\"urn:t\"><t:speed>4.5</t:speed>"
      "</t:TrackPointExtension></extensions></trkpt>"
      "</trkseg><trkseg/></trk>"
      "<rte><name>R</name><rtept lat=\"0\" lon=\"0\"><name>Start</name><extensions>"
      "<r:RoutePointExtension xmlns:r=\"urn:r\"><r:rpt lat=\"0\" lon=\"0.001\"/><r:rpt lon=\"1\"/>"
      "<r:rpt lat=\"0\" lon=\"0.002\"/><r:rpt lat=\"0\" lon=\"0.003\"/></r:RoutePointExtension></extensions></rtept>"
      "<rtept lat=\"0\" lon=\"0.004\"><name>End</name></rtept></rte>"
      "<rte><name>Empty</name></rte>"));
  ASSERT_TRUE(imported.ok);
  EXPECT_EQ(imported.group->name, "Trip");
  EXPECT_EQ(imported.group->notes, "About");
  ASSERT_EQ(imported.group->children().size(), 7u);  // the prefixed wpt is skipped

  // Longitudes wrap into the range from -180 up to but not including 180: 190 becomes -170, -190
  // becomes 170, 180 becomes -180 and 200 becomes -160. Latitude 95 does not wrap but lands where
  // 90 does, so its expected value is 90 sent through the same conversion there and back.
  struct {
    double lon, lat;
  } expected[] = {{-170, LonLatOf(LonLatToWorldCi(0, 90)).y}, {170, 10}, {-180, 0}, {-160, 0}};
  for (size_t i = 0; i < 4; ++i) {
    Vec2Cd p = LonLatOf(PinAt(imported, i)->location);
    EXPECT_NEAR(p.x, expected[i].lon, 1e-6) << i;
    EXPECT_NEAR(p.y, expected[i].lat, 1e-6) << i;
    EXPECT_EQ(PinAt(imported, i)->pinType, UserPin::kNewPin);
  }
  EXPECT_EQ(PinAt(imported, 0)->name, "");
  // This waypoint has no name element, so the label texts of its extension fill in: the first as
  // the name, the second as the notes. The third changes neither.
  EXPECT_EQ(PinAt(imported, 1)->name, "First");
  EXPECT_EQ(PinAt(imported, 1)->notes, "Second");
  EXPECT_EQ(PinAt(imported, 2)->name, "A & B \xE2\x98\xBA <c>");
  EXPECT_EQ(PinAt(imported, 2)->icon, "Flag");

  UserTrack* track = TrackAt(imported, 4);
  EXPECT_EQ(track->name, "T");
  ASSERT_EQ(track->segments().size(), 2u);
  auto* segment = static_cast<UserTrackSegment*>(track->segments()[0].get());
  ASSERT_EQ(segment->samples.size(), 2u);
  EXPECT_DOUBLE_EQ(segment->samples[0].time, kY2020 - 3600 + 0.5);
  EXPECT_FLOAT_EQ(segment->samples[0].altitude, 12.5f);
  // A vertical accuracy of 0 goes with an elevation that was read and -1 with none. That tells a
  // missing elevation from a real one of 0, since altitude is 0 in both cases.
  EXPECT_EQ(segment->samples[0].verticalAccuracy, 0);
  EXPECT_LT(segment->samples[0].speed, 0);
  EXPECT_TRUE(std::isnan(segment->samples[1].time));  // "+0100" is not a zone
  EXPECT_EQ(segment->samples[1].altitude, 0);
  EXPECT_EQ(segment->samples[1].verticalAccuracy, -1);
  // The point gives a plain speed of 3 and then 4.5 in the nested extension; the nested one is
  // what the sample ends up with.
  EXPECT_FLOAT_EQ(segment->samples[1].speed, 4.5f);
  // A thousandth of a degree along a meridian near the equator, on the WGS84 ellipsoid.
  EXPECT_NEAR(segment->distance, 110.57, 0.05);
  // The second point's time was refused, so the duration is unknown and must be NaN. Zero would
  // claim a known length, and is kept for the segment without points.
  EXPECT_TRUE(std::isnan(segment->duration));
  ASSERT_EQ(segment->children().size(), 1u);
  auto* marker = static_cast<UserPin*>(segment->children()[0].get());
  EXPECT_EQ(marker->name, "Here");
  EXPECT_EQ(marker->pinType, UserPin::kTrackMarker);
  EXPECT_EQ(segment->waypointIndices(), std::vector<uint64_t>{1});
  auto* empty = static_cast<UserTrackSegment*>(track->segments()[1].get());
  EXPECT_TRUE(empty->points.empty());
  EXPECT_EQ(empty->duration, 0);

  UserTrack* route = TrackAt(imported, 5);
  ASSERT_EQ(route->segments().size(), 1u);
  auto* routeSegment = static_cast<UserTrackSegment*>(route->segments()[0].get());
  EXPECT_EQ(routeSegment->points.size(), 5u);  // the rpt without lat is ignored
  // Start and End are the named stops; the three shape points kept between them take indices 1 to
  // 3, which puts End at 4.
  EXPECT_EQ(routeSegment->waypointIndices(), (std::vector<uint64_t>{0, 4}));
  // A route without points gets no segment at all, unlike an empty trkseg, which still becomes a
  // segment without points.
  EXPECT_TRUE(TrackAt(imported, 6)->segments().empty());
}

TEST(GPXImporter, FailuresFailTheImport) {
  // In order: a root other than gpx, no root at all, an element inside a name, and a waypoint left
  // open. The third is well-formed XML, so it has to be refused for its structure and not by the
  // parser's syntax check.
  const char* cases[] = {
      "<?xml version=\"1.0\"?><kml/>",
      "<?xml version=\"1.0\"?>",
      "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"1\"><name>a<b/></name></wpt></gpx>",
      "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"1\"></gpx>",
  };
  GPXText file;
  for (const char* text : cases) EXPECT_FALSE(file.Import(text).ok) << text;
  // Comments and a document type before the root are fine.
  EXPECT_TRUE(file.Import("<?xml version=\"1.0\"?><!-- c --><!DOCTYPE gpx><gpx/>").ok);
}

// A file from another program with the odd bad value keeps what reads: a point without
// a readable position is left out, a bad elevation, time or speed is dropped from its
// point, bytes that are no UTF-8 read as U+FFFD; each is counted.
TEST(GPXImporter, BadValuesAreLeftOutAndCountedAndTheRestImports) {
  struct Case {
    const char* what;
    std::string inner;
    size_t pins, points;  // pins in the group, points in the first track's first segment
    // Expected counters in the order points, values, bytes. Two bad elevations, a bad speed and a
    // bad time give values 4 but points 0, because the points that held them stay.
    GPXImportSkips skips;
  };
  const std::string good = "<trkpt lat=\"46.1\" lon=\"7.1\"><ele>500</ele></trkpt>";
  // The large numbers test range as well as syntax: 1e999 overflows even a double, while 1e308 and
  // 1e300 fit a double but not a float.
  const Case cases[] = {
      {"a waypoint without lon",
       "<wpt lon=\"1\"/><wpt lat=\"1\" lon=\"1\"/><trk><trkseg>" + good + "</trkseg></trk>",
       1,
       1,
       {1, 0, 0}},
      {"track points of NaN, x and 1e999",
       "<trk><trkseg>" + good + "<trkpt lat=\"NaN\" lon=\"7\"/><trkpt lat=\"x\" lon=\"7\"><ele>1</ele></trkpt>" +
           "<trkpt lat=\"1e999\" lon=\"7\"/>" + good + "</trkseg></trk>",
       0,
       2,
       {3, 0, 0}},
      {"elevations of 1e308 and NaN, a speed of 1e300, a malformed time",
       "<trk><trkseg><trkpt lat=\"46\" lon=\"7\"><ele>1e308</ele><time>2020-13-45T99:00:00Z</time></trkpt>"
       "<trkpt lat=\"46\" lon=\"7\"><ele>NaN</ele><speed>1e300</speed></trkpt>" +
           good + "</trkseg></trk>",
       0,
       3,
       {0, 4, 0}},
      {"times and an elevation laid out on lines of their own, and a time with a blank after it",
       "<trk><trkseg><trkpt lat=\"46\" lon=\"7\">\n  <ele>\n    500\n  </ele>\n  <time>\n    "
       "2024-01-01T00:00:00Z\n  </time>\n</trkpt><trkpt lat=\"46\" lon=\"7\"><time>2024-01-01T00:00:10Z "
       "</time></trkpt></trkseg></trk>",
       0,
       2,
       {0, 0, 0}},
      {"a route's shape point without lat",
       "<rte><rtept lat=\"1\" lon=\"1\"><extensions><r:RoutePointExtension xmlns:r=\"urn:r\"><r:rpt lon=\"1\"/>"
       "</r:RoutePointExtension></extensions></rtept></rte>",
       0,
       1,
       {1, 0, 0}},
      {"bytes that are no UTF-8 in a name and a control character",
       "<wpt lat=\"1\" lon=\"1\"><name>Caf\xE9 \xFF\xFE\x01</name></wpt>",
       1,
       0,
       {0, 0, 4}},
  };
  GPXText file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = file.Path("bad.gpx");
    std::ofstream(path, std::ios::binary) << Doc(c.inner);
    RefPtr<UserGroup> group = new UserGroup();
    GPXImporter importer(group.get(), path.c_str());
    ASSERT_TRUE(importer.Import());
    size_t pins = 0, points = 0;
    for (const auto& child : group->children()) {
      if (child->kind == UK_PIN) ++pins;
      // The count is taken from a track's first segment, and later tracks are ignored once one has
      // given a count above zero.
      if (child->kind == UK_TRACK && points == 0) {
        const auto& segments = static_cast<UserTrack*>(child.get())->segments();
        if (!segments.empty()) {
          auto* segment = static_cast<UserTrackSegment*>(segments[0].get());
          points = segment->points.size();
          for (const TrackSample& sample : segment->samples) {
            // A dropped value must leave a finite default behind; an infinity or NaN that was
            // counted but still stored would show here.
            EXPECT_TRUE(std::isfinite(sample.altitude));
            EXPECT_TRUE(std::isfinite(sample.speed));
          }
        }
      }
    }
    EXPECT_EQ(pins, c.pins);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(importer.skips().points, c.skips.points);
    EXPECT_EQ(importer.skips().values, c.skips.values);
    EXPECT_EQ(importer.skips().bytes, c.skips.bytes);
  }
  // The replaced bytes read as U+FFFD; a file that declares another encoding is its
  // parser's to read, and Latin-1 has no bad bytes.
  Imported replaced = file.Import(Doc("<wpt lat=\"1\" lon=\"1\"><name>Caf\xE9</name></wpt>"));
  ASSERT_TRUE(replaced.ok);
  EXPECT_EQ(PinAt(replaced, 0)->name, "Caf\xEF\xBF\xBD");
  // The declared encoding decides what the byte E9 means: a bad byte in the UTF-8 document above,
  // but é here, which the name holds as the UTF-8 pair C3 A9.
  Imported latin = file.Import(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"1\" lon=\"1\"><name>Caf\xE9</name></wpt></gpx>");
  ASSERT_TRUE(latin.ok);
  EXPECT_EQ(PinAt(latin, 0)->name, "Caf\xC3\xA9");
}

// A file many pieces long is read a piece at a time: the text held at once stays within
// a piece, bad bytes and all, and a character or a bad byte wherever a piece ends in it
// reads as when it lies within a piece.
TEST(GPXImporter, LargeFilesAreReadAPieceAtATime) {
  constexpr size_t kPiece = GPXImporter::kReadPieceBytes;
  struct Straddler {
    std::string bytes, reads;
    // Bad bytes are replaced one for one, so the cut emoji of three bytes reads as three U+FFFD
    // and adds 3.
    uint64_t replaced;
  };
  const Straddler kStraddlers[] = {
      {"\xC3\xA9", "\xC3\xA9", 0},                                  // é
      {"\xE2\x82\xAC", "\xE2\x82\xAC", 0},                          // €
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 0},                  // an emoji
      {"\xE9", "\xEF\xBF\xBD", 1},                                  // Latin-1 é
      {"\xF0\x9F\x98", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // a cut emoji
  };
  std::string text = Doc("").substr(0, Doc("").size() - 6) + "\n";
  std::vector<std::string> names;
  uint64_t replaced = 0;
  size_t boundary = kPiece;
  // At each piece's end a name's character begins one to three bytes before it.
  for (int k = 0; k < 16; ++k, boundary += kPiece) {
    const Straddler& c = kStraddlers[k % std::size(kStraddlers)];
    // How many bytes lie between the start of the character and the boundary. It grows with each
    // round of five, modulo the length less one, so a longer character always has a byte on either
    // side: the four-byte emoji gets 1, 2 and 3 at k = 2, 7 and 12. The max avoids a modulo by
    // zero for the single byte.
    const size_t before = 1 + k / std::size(kStraddlers) % std::max<size_t>(c.bytes.size() - 1, 1);
    // Blanks go between the elements, where they add to no name, until text, head and the bytes
    // before the boundary add up to it exactly. At k = 2 the emoji's first byte is then the last
    // of its piece and the other three open the next one.
    const std::string head = "<wpt lat=\"1\" lon=\"1\"><name>N" + std::to_string(k) + " ";
    while (text.size() + head.size() + before < boundary) text += text.size() % 80 ? ' ' : '\n';
    text += head + c.bytes + " x</name></wpt>";
    names.push_back("N" + std::to_string(k) + " " + c.reads + " x");
    replaced += c.replaced;
  }
  text += "</gpx>\n";
  GPXText file;
  const std::string path = file.Path("large.gpx");
  std::ofstream(path, std::ios::binary) << text;
  RefPtr<UserGroup> group = new UserGroup();
  GPXImporter importer(group.get(), path.c_str());
  ASSERT_TRUE(importer.Import());
  ASSERT_EQ(group->children().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(static_cast<UserPin*>(group->children()[i].get())->name, names[i]) << i;
  // The single bad byte and the cut emoji each come up three times in the 16 names, so 3 * 1 + 3 *
  // 3 = 12 bytes are replaced.
  EXPECT_EQ(importer.skips().bytes, replaced);
  EXPECT_GT(importer.largestTextHeld(), 0u);
  EXPECT_LE(importer.largestTextHeld(), kPiece) << "of " << text.size() << " bytes";
}

// Elements nested deeper than the parser follows fail the import, saying so; a file that
// merely breaks does not say it.
TEST(GPXImporter, NestingTooDeepIsSaid) {
  GPXText file;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<extensions>";
  for (int i = 0; i < 100000; ++i) deep += "</extensions>";
  // The deep document has balanced tags, so only its depth can fail it. The other is shallow and
  // breaks on an unclosed wpt, which must leave the flag false.
  for (const auto& [inner, tooDeep] : {std::pair{deep, true}, std::pair{std::string("<wpt lat=\"1\">"), false}}) {
    const std::string path = file.Path("nested.gpx");
    std::ofstream(path, std::ios::binary) << Doc(inner);
    RefPtr<UserGroup> group = new UserGroup();
    GPXImporter importer(group.get(), path.c_str());
    EXPECT_FALSE(importer.Import());
    EXPECT_EQ(importer.nestedTooDeeply(), tooDeep);
  }
}

TEST(GPXImporter, RunsOnce) {
  GPXText file;
  std::string path = file.Path("once.gpx");
  std::ofstream(path) << Doc("<wpt lat=\"1\" lon=\"1\"/>");
  RefPtr<UserGroup> group = new UserGroup();
  GPXImporter importer(group.get(), path.c_str());
  EXPECT_TRUE(importer.Import());
  // The second call must refuse instead of reading again, which would add the waypoint twice; the
  // count below confirms that the group is unchanged.
  EXPECT_FALSE(importer.Import());
  EXPECT_EQ(group->children().size(), 1u);
}

TEST(GPXImporter, HostileDocumentsReadNothingOutside) {
  GPXText file;
  std::string secret = file.Path("secret.txt");
  std::ofstream(secret) << "SECRET";
  std::string external = "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM \"file://" + secret +
                         "\">]><gpx><wpt lat=\"1\" lon=\"1\"><name>&x;</name></wpt></gpx>";
  Imported outside = file.Import(external);
  // Refusing the external entity and leaving it out are both accepted, as long as the other file's
  // text does not turn up in the name.
  if (outside.ok) {
    ASSERT_EQ(outside.group->children().size(), 1u);
    EXPECT_EQ(outside.group->children()[0]->name.find("SECRET"), std::string::npos);
  }
  std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE gpx SYSTEM \"file://" + secret + "\"><gpx/>";
  Imported withDtd = file.Import(dtd);
  // The file named as the DTD holds no valid declarations, so a successful import shows that it
  // was not loaded.
  EXPECT_TRUE(withDtd.ok);

  // Nested internal entities expand within bounds.
  Imported nested = file.Import(
      "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"A\"><!ENTITY b \"&a;&a;\">]>"
      "<gpx><wpt lat=\"1\" lon=\"1\"><name>&b;&lt;</name></wpt></gpx>");
  ASSERT_TRUE(nested.ok);
  EXPECT_EQ(nested.group->children()[0]->name, "AA<");

  // Exponential expansion is stopped by the parser's amplification limits.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY l0 \"lollollollollollollollollollol\">";
  // Each level holds ten references to the one before it, so l9 would stand for 10 to the 9th
  // power copies of l0, from a document of less than a kilobyte.
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><gpx><wpt lat=\"1\" lon=\"1\"><name>&l9;</name></wpt></gpx>";
  EXPECT_FALSE(file.Import(laughs).ok);
}
