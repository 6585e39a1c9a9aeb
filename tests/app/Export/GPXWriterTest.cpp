/*
 * Feeds hand-built data to the GPX writer and checks the XML it produces, mostly by searching for
 * fragments of text. The fakes keep their values in optionals and vectors and hand them to the
 * writer as pointers, with null for an absent value, and as enumerators. A source points to
 * waypoints, routes and tracks, and these lead on to segments and points. The links are bare
 * pointers to locals of each test, so those locals must outlive the write. Two tests also run the
 * external xmllint program on the result and need it to be installed.
 */
#include "app/Export/GPXWriter.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using namespace gpx;

// Walks its own copy of the items by index, so changing the source vector during a walk has no
// effect. current() does no bounds check, so valid() must be asked first; with no items it is
// false from the start.
template <class T>
class VectorEnumerator : public Enumerator<T> {
 public:
  explicit VectorEnumerator(std::vector<T> items) : items_(std::move(items)) {}
  bool valid() override { return index_ < items_.size(); }
  void next() override { ++index_; }
  T current() override { return items_[index_]; }

 private:
  std::vector<T> items_;
  size_t index_ = 0;
};

// Returns the address of the value inside the optional, or null when it is empty. The pointer is
// good only as long as the optional itself lives and keeps its value.
template <class T>
const T* Get(const std::optional<T>& value) {
  return value ? &*value : nullptr;
}
// Being no template, this overload wins for strings, so text fields give a C string and not a
// pointer to std::string. A string that is set but empty gives a pointer to "", not null.
const char* Get(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

// Stands in for waypoints, route points and track points alike. It starts at 0, 0 with every other
// value absent, so a test sets only what it wants to see written.
struct FakePoint : GPXWaypoint {
  double la = 0, lo = 0;
  // The value types must match the pointer types of the interface exactly, because Get() returns
  // the address of the stored value and converts nothing.
  std::optional<double> el, mv, gh, hd, vd, pd, age, at, wt, dp, sp, co, be;
  std::optional<time_t> tm;
  std::optional<std::string> nm, cm, de, sr, sy, ty;
  std::optional<int> fx, dg;
  std::optional<unsigned> sa;
  std::optional<unsigned char> h, c;
  double lat() override { return la; }
  double lon() override { return lo; }
  const double* ele() override { return Get(el); }
  const time_t* time() override { return Get(tm); }
  const double* magvar() override { return Get(mv); }
  const double* geoidheight() override { return Get(gh); }
  const char* name() override { return Get(nm); }
  const char* cmt() override { return Get(cm); }
  const char* desc() override { return Get(de); }
  const char* src() override { return Get(sr); }
  Enumerator<GPXLink>* links() override { return nullptr; }
  const char* sym() override { return Get(sy); }
  const char* type() override { return Get(ty); }
  const int* fix() override { return Get(fx); }
  const unsigned* sat() override { return Get(sa); }
  const double* hdop() override { return Get(hd); }
  const double* vdop() override { return Get(vd); }
  const double* pdop() override { return Get(pd); }
  const double* ageofdgpsdata() override { return Get(age); }
  const int* dgpsid() override { return Get(dg); }
  const double* atemp() override { return Get(at); }
  const double* wtemp() override { return Get(wt); }
  const double* depth() override { return Get(dp); }
  const unsigned char* hr() override { return Get(h); }
  const unsigned char* cad() override { return Get(c); }
  const double* speed() override { return Get(sp); }
  const double* course() override { return Get(co); }
  const double* bearing() override { return Get(be); }
};

struct FakeSegment : GPXTrackSegment {
  std::vector<GPXWaypoint*> pts;
  std::optional<VectorEnumerator<GPXWaypoint*>> e;
  // Each call builds a new enumerator that starts at the first point and destroys the one from the
  // call before. A pointer from an earlier call is then dangling, so only one walk over a segment
  // can be open at a time.
  Enumerator<GPXWaypoint*>* points() override { return &e.emplace(pts); }
};

struct FakeTrack : GPXTrack {
  std::optional<std::string> nm;
  std::vector<GPXTrackSegment*> segs;
  std::optional<VectorEnumerator<GPXTrackSegment*>> e;
  std::optional<unsigned> num;
  const char* name() override { return Get(nm); }
  const char* cmt() override { return nullptr; }
  const char* desc() override { return nullptr; }
  const char* src() override { return nullptr; }
  Enumerator<GPXLink>* links() override { return nullptr; }
  const unsigned* number() override { return Get(num); }
  const char* type() override { return nullptr; }
  Enumerator<GPXTrackSegment*>* segments() override { return &e.emplace(segs); }
};

struct FakeRoute : GPXRoute {
  std::vector<GPXWaypoint*> pts;
  std::optional<VectorEnumerator<GPXWaypoint*>> e;
  const char* name() override { return "R"; }
  const char* cmt() override { return nullptr; }
  const char* desc() override { return nullptr; }
  const char* src() override { return nullptr; }
  Enumerator<GPXLink>* links() override { return nullptr; }
  const unsigned* number() override { return nullptr; }
  const char* type() override { return nullptr; }
  Enumerator<GPXWaypoint*>* points() override { return &e.emplace(pts); }
};

struct FakeMetadata : GPXMetadata {
  std::optional<std::string> nm;
  std::optional<time_t> tm;
  std::optional<GPXBounds> bd;
  std::vector<GPXLink> lk;
  std::optional<VectorEnumerator<GPXLink>> e;
  const char* name() override { return Get(nm); }
  const char* desc() override { return nullptr; }
  GPXPerson* author() override { return nullptr; }
  GPXCopyright* copyright() override { return nullptr; }
  Enumerator<GPXLink>* links() override { return &e.emplace(lk); }
  const time_t* time() override { return Get(tm); }
  const char* keywords() override { return nullptr; }
  const GPXBounds* bounds() override { return Get(bd); }
};

struct FakeSource : GPXDataSource {
  const char* cr = "Test";
  // With null here no metadata element is written, as OnlyACreator shows.
  FakeMetadata* md = nullptr;
  std::vector<GPXWaypoint*> wpts;
  std::vector<GPXRoute*> rtes;
  std::vector<GPXTrack*> trks;
  // One enumerator per list, so that asking for the routes does not destroy a walk over the
  // waypoints.
  std::optional<VectorEnumerator<GPXWaypoint*>> we;
  std::optional<VectorEnumerator<GPXRoute*>> re;
  std::optional<VectorEnumerator<GPXTrack*>> te;
  const char* creator() override { return cr; }
  GPXMetadata* metadata() override { return md; }
  Enumerator<GPXWaypoint*>* waypoints() override { return &we.emplace(wpts); }
  Enumerator<GPXRoute*>* routes() override { return &re.emplace(rtes); }
  Enumerator<GPXTrack*>* tracks() override { return &te.emplace(trks); }
};

// Returns the written text. Without a result pointer any status other than 0 fails the test; with
// one the status goes to the caller, which is how a test can expect a failed write.
std::string WriteOut(FakeSource& source, bool extensions, int* result = nullptr) {
  std::ostringstream out;
  {
    // The inner scope ends the writer's life before the string is taken, so the text includes
    // whatever is written up to and during its destruction.
    GPXWriter writer(out, extensions);
    EXPECT_TRUE(writer.HasTextWriter());
    int status = writer.Write(&source);
    if (result)
      *result = status;
    else
      EXPECT_EQ(status, 0);
  }
  return out.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// libxml2 puts the namespace declarations after the element's own attributes.
TEST(GPXWriter, OnlyACreator) {
  FakeSource source;
  // Null metadata and three empty lists give no child elements, which leaves gpx as a self-closed
  // tag. The gpxtpx namespace is declared because extensions are on, even though no point uses it.
  EXPECT_EQ(WriteOut(source, true),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\" "
            "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" version=\"1.1\" "
            "creator=\"Test\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"/>\n");
}

// Latitude is clamped to -90 and 90, while longitude wraps into the range from -180 up to but not
// including 180: 180 becomes -180, 200 - 360 gives -160, and 540 - 720 gives -180. Both are
// written with seven decimals.
TEST(GPXWriter, NumberFormats) {
  struct Case {
    double lat, lon;
    const char* latText;
    const char* lonText;
  } cases[] = {
      {91.5, 180, "90.0000000", "-180.0000000"},
      {-91, 200, "-90.0000000", "-160.0000000"},  // wrapped, not pinned to -180
      {0, -200, "0.0000000", "160.0000000"},
      {0, 12.3456789123, "0.0000000", "12.3456789"},
      {0, 540, "0.0000000", "-180.0000000"},
  };
  for (const Case& c : cases) {
    FakePoint point;
    point.la = c.lat;
    point.lo = c.lon;
    FakeSource source;
    source.wpts = {&point};
    std::string out = WriteOut(source, false);
    // The tag has to close right after the longitude, so this also proves that absent values leave
    // no empty elements behind.
    EXPECT_TRUE(Contains(out, std::string("<wpt lat=\"") + c.latText + "\" lon=\"" + c.lonText + "\"/>")) << out;
  }
  FakePoint point;
  // Angles are brought into the range from 0 up to but not including 360: -90 + 360 gives 270.00.
  // Below, a course of 360 becomes 0.00 and a bearing of 725.5 - 720 becomes 5.50.
  point.mv = -90;
  point.el = 1234.567;
  // Seconds since 1970, written as UTC, so the expected text does not depend on the time zone of
  // the machine.
  point.tm = 1556699400;
  // This selects one of the fix words and is not a count of dimensions: 2 is written as 3d.
  point.fx = 2;
  point.sa = 7;
  // The highest station number accepted; InvalidValuesFailTheWrite shows that 1024 fails.
  point.dg = 1023;
  point.nm = "A & B < C";
  FakePoint trackPoint;
  trackPoint.co = 360;
  trackPoint.be = 725.5;
  trackPoint.h = 72;
  FakeSegment segment;
  segment.pts = {&trackPoint};
  FakeTrack track;
  track.segs = {&segment};
  FakeSource source;
  source.wpts = {&point};
  source.trks = {&track};
  std::string out = WriteOut(source, true);
  // Each part spans neighbouring elements where it can, so the order is checked along with the
  // formats. The schema prescribes that order, and a swap would make the file invalid.
  for (const char* part : {"<ele>1234.57</ele><time>2019-05-01T08:30:00Z</time><magvar>270.00</magvar>",
                           "<name>A &amp; B &lt; C</name>", "<fix>3d</fix><sat>7</sat><dgpsid>1023</dgpsid>",
                           "<gpxtpx:hr>72</gpxtpx:hr><gpxtpx:course>0.00</gpxtpx:course>"
                           "<gpxtpx:bearing>5.50</gpxtpx:bearing>"})
    EXPECT_TRUE(Contains(out, part)) << part << "\n" << out;
}

TEST(GPXWriter, SpeedExtensionOnlyOnTrackPointsWhenEnabled) {
  FakePoint trackPoint, waypoint;
  // Both points get the same speed, so any difference in the output comes from the kind of point
  // alone.
  trackPoint.sp = waypoint.sp = 1.5;
  FakeSegment segment, empty;
  segment.pts = {&trackPoint};
  FakeTrack track;
  track.segs = {&segment, &empty};
  FakeSource source;
  source.wpts = {&waypoint};
  source.trks = {&track};
  std::string on = WriteOut(source, true);
  EXPECT_TRUE(Contains(on,
                       "<trkpt lat=\"0.0000000\" lon=\"0.0000000\"><extensions><gpxtpx:TrackPointExtension>"
                       "<gpxtpx:speed>1.50</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions></trkpt>"))
      << on;
  // The waypoint's speed is dropped without an error: the tag is self-closed, and WriteOut has
  // already checked that the status is 0.
  EXPECT_TRUE(Contains(on, "<wpt lat=\"0.0000000\" lon=\"0.0000000\"/>")) << on;
  // A segment without points is kept as an empty element and not skipped.
  EXPECT_TRUE(Contains(on, "</trkseg><trkseg/></trk>")) << on;
  std::string off = WriteOut(source, false);
  EXPECT_FALSE(Contains(off, "extensions")) << off;
  // With extensions off even the namespace declaration is gone, not just the elements.
  EXPECT_FALSE(Contains(off, "gpxtpx")) << off;
}

TEST(GPXWriter, InvalidValuesFailTheWrite) {
  // Starts from a source that would be written without error and lets setup spoil one value, so a
  // failure can be put down to that value.
  auto fails = [](auto setup) {
    FakePoint point;
    FakeSource source;
    source.wpts = {&point};
    setup(point, source);
    int result = 0;
    // Passing result keeps WriteOut from treating the bad status as a test failure of its own.
    WriteOut(source, true, &result);
    return result != 0;
  };
  EXPECT_TRUE(fails([](FakePoint& p, FakeSource&) { p.fx = 5; }));
  EXPECT_TRUE(fails([](FakePoint& p, FakeSource&) { p.fx = -1; }));
  EXPECT_TRUE(fails([](FakePoint& p, FakeSource&) { p.dg = 1024; }));
  EXPECT_TRUE(fails([](FakePoint& p, FakeSource&) { p.dg = -1; }));
  EXPECT_TRUE(fails([](FakePoint&, FakeSource& s) { s.cr = nullptr; }));
  // The highest fix value still accepted. It also shows that the base source is good, without
  // which the checks above would prove nothing.
  EXPECT_FALSE(fails([](FakePoint& p, FakeSource&) { p.fx = 4; }));
}

// What XML 1.0 forbids is left out of every text, so that the file stays readable.
TEST(GPXWriter, CharactersXMLForbidsAreLeftOut) {
  FakeMetadata metadata;
  metadata.nm = "Trip\x01";
  // The address ends up in an attribute and the other two in elements, so both ways of writing
  // text are covered.
  metadata.lk = {{"https://example.org/\x02", "Home\x1b", "text/html"}};
  FakePoint point;
  // A bell, a vertical tab, U+FFFE and a byte that is no UTF-8 go; the tab and the
  // two-byte letter stay.
  point.nm = "Caf\xc3\xa9\x07 bar\x0b\tok\xef\xbf\xbe\xff";
  FakeSegment segment;
  segment.pts = {&point};
  FakeTrack track;
  track.nm = "Walk\x1f";
  track.segs = {&segment};
  FakeSource source;
  source.cr = "Test\x08";
  source.md = &metadata;
  source.wpts = {&point};
  source.trks = {&track};
  std::string out = WriteOut(source, false);
  EXPECT_TRUE(Contains(out, "<name>Caf\xc3\xa9 bar\tok</name>")) << out;
  EXPECT_TRUE(Contains(out, "<name>Trip</name>")) << out;
  EXPECT_TRUE(Contains(out, "<name>Walk</name>")) << out;
  EXPECT_TRUE(Contains(out, "creator=\"Test\"")) << out;
  EXPECT_TRUE(Contains(out, "href=\"https://example.org/\"")) << out;
  // The cast matters where char is signed: the bytes of the two-byte letter would be negative
  // there and count as control characters.
  for (char c : out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') << int(c);
  // Escaping is no way out, since XML 1.0 forbids a reference such as &#1; just as it forbids the
  // raw character.
  EXPECT_FALSE(Contains(out, "&#")) << out;

  testsupport::TempDir dir;
  std::string path = dir.file("out.gpx");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // xmllint reads it.
  std::ofstream(path) << out;
  // No schema is given, so this checks only that the document is well-formed.
  std::string command = "xmllint --noout --nonet '" + path + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(GPXWriter, AStreamThatRefusesTheBytesFailsTheWrite) {
  FakeSource source;
  std::ostringstream out;
  // A stream in this state drops the bytes and throws nothing by default, so the status from Write
  // is the only sign of the loss.
  out.setstate(std::ios::badbit);
  GPXWriter writer(out, true);
  ASSERT_TRUE(writer.HasTextWriter());
  EXPECT_NE(writer.Write(&source), 0);
}

TEST(GPXWriter, DocumentValidatesAgainstThePublishedSchemas) {
  FakeMetadata metadata;
  metadata.nm = "Trip";
  metadata.tm = 1556699400;
  metadata.bd = GPXBounds{-10, -20, 10, 20};
  metadata.lk = {{"https://example.org/", "Home", "text/html"}};
  FakePoint waypoint;
  waypoint.la = 48.5;
  waypoint.lo = 11.25;
  waypoint.el = 500;
  waypoint.nm = "Pin";
  waypoint.sy = "Flag";
  waypoint.fx = 1;
  waypoint.sa = 5;
  waypoint.hd = 1.5;
  waypoint.dg = 7;
  // Copies, so the later time, speed, heart rate, course and temperature stay on the track point
  // alone.
  FakePoint routePoint = waypoint;
  FakePoint trackPoint = waypoint;
  trackPoint.tm = 1556699401;
  trackPoint.sp = 2.25;
  trackPoint.h = 80;
  trackPoint.co = 90;
  trackPoint.at = 21;
  FakeRoute route;
  route.pts = {&routePoint};
  FakeSegment segment, empty;
  segment.pts = {&trackPoint, &trackPoint};
  FakeTrack track;
  track.nm = "Walk";
  track.num = 3;
  track.segs = {&segment, &empty};
  FakeSource source;
  source.md = &metadata;
  source.wpts = {&waypoint};
  source.rtes = {&route};
  source.trks = {&track};

  testsupport::TempDir dir;
  std::string path = dir.file("out.gpx");
  std::ofstream(path) << WriteOut(source, true);
  // The messages go to a log because xmllint reports its verdict on the error stream, and the test
  // needs that text.
  std::string command = "xmllint --noout --nonet --schema '" + std::string(ORVANTA_TEST_DATA_DIR) +
                        "/schema/both.xsd' '" + path + "' 2>'" + dir.file("log") + "'";
  int status = std::system(command.c_str());
  std::ifstream log(dir.file("log"));
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(status, 0) << text;
  // The exit status alone could be 0 without a schema check having taken place; this word shows
  // that one did.
  EXPECT_TRUE(Contains(text, "validates")) << text;
}
