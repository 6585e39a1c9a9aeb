/*
 * Exercises the record codec in both layouts: objects are serialized, decoded with the generated
 * protobuf classes, read back, and compared by value and by bytes. Reading takes two passes.
 * CreateObject makes an object and registers it under its uuid, then LinkObject fills in its
 * fields and resolves the uuids it names, so referenced objects must be created, or offered by the
 * lookup hook, before that. Points, samples and instructions travel in separate aux records
 * applied straight to a segment. Input that the generated setters would not produce is assembled
 * field by field with Wire.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ObjectGraph.h"
#include "RecordTestSupport.h"
#include "app/UDB/RecordFormat.h"
#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/TransientUserObjects.h"

namespace {

using udb::kModernRecordOptions;
using udb::kVersion1RecordOptions;
using udbtest::CountingUUID;
using udbtest::MemoryStore;
using udbtest::SampleTree;
using udbtest::Wire;
namespace proto = udb::proto;

// Serializes and parses back with the generated classes, so callers check what is on the wire and
// not what the reader makes of it. The checks are EXPECT because gtest's ASSERT cannot be used in
// a function that returns a value; after a failure the caller still gets a record, possibly an
// empty one.
proto::ObjectUnion Record(udb::RecordOptions options, const UserObject* object) {
  std::string bytes;
  EXPECT_TRUE(udb::SerializeUserObject(options, &bytes, object));
  proto::ObjectUnion record;
  EXPECT_TRUE(record.ParseFromString(bytes));
  return record;
}

// Reads an identifier and at the same time insists that it is in the two-integer form, so a modern
// record that also carried raw bytes would be reported here.
UUID Halves(const proto::UUID& uuid) {
  EXPECT_FALSE(uuid.has_raw());
  EXPECT_TRUE(uuid.has_first() && uuid.has_second());
  return udb::UUIDFromHalves(uuid.first(), uuid.second());
}

// Counterpart of Halves for the version-1 layout: raw bytes and neither integer. value_or avoids
// reading an empty optional after the non-fatal check above it has failed.
UUID Raw(const proto::UUID& uuid) {
  EXPECT_FALSE(uuid.has_first() || uuid.has_second());
  std::optional<UUID> read = udb::ReadRecordUUID(uuid);
  EXPECT_TRUE(read.has_value());
  return read.value_or(UUID());
}

TEST(RecordFormatTest, TimesRoundToWholeMicrosecondsAndSaturate) {
  // In C++ it is undefined to convert a NaN, a negative or a too large double to uint64_t, so
  // these inputs need fixed results: 0 for NaN and anything below zero, the maximum for 1e300.
  // Between them the value is rounded, not cut off: 0.4 microseconds gives 0 and 0.9 gives 1.
  struct Case {
    double seconds;
    uint64_t micro;
  } cases[] = {
      {-5, 0},
      {0.0000004, 0},
      {0.0000009, 1},
      {0.25, 250000},
      {725760000.5, 725760000500000},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e300, std::numeric_limits<uint64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(udb::RecordTimeFromSeconds(c.seconds), c.micro) << c.seconds;
  EXPECT_EQ(udb::SecondsFromRecordTime(250000), 250000 * 0.000001);
}

// Times far ahead (past 2^32 seconds, the year 2137) and one far beyond a double's
// microseconds: a time read keeps its microseconds when written again, and a time once
// saved and loaded is the same double on every later save and load.
TEST(RecordFormatTest, TimesKeepTheirMicrosecondsThroughEverySaveAndLoad) {
  const uint64_t starts[] = {725760000500000, 3000000000000000, 4300000000123457, 5000000000000001,
                             8589934591999999, 9007199254740993, 12345678901234567};
  for (uint64_t start : starts) {
    // Each start yields 2858 times. As 7 shares no factor with 10, the last digit runs through all
    // ten values. The start 8589934591999999 lies one microsecond below the limit tested in the
    // loop, so its run crosses that limit after the first value.
    for (uint64_t micro = start; micro < start + 20000; micro += 7) {
      const double seconds = udb::SecondsFromRecordTime(micro);
      // From 2^32 to 2^33 seconds neighbouring doubles are 2^-20 s apart, about 0.95 microseconds,
      // so each microsecond has its own double. Above that the gap is about 1.9 microseconds and
      // two neighbouring times can share one.
      if (micro < 8589934592000000) {  // up to 2^33 s a double holds every microsecond
        ASSERT_EQ(udb::RecordTimeFromSeconds(seconds), micro) << micro;
      }
      // Past the limit the integer may change on the first save, but the double must not.
      // Otherwise a stored time would drift a little with each save and load.
      const double again = udb::SecondsFromRecordTime(udb::RecordTimeFromSeconds(seconds));
      ASSERT_EQ(again, seconds) << micro;
      ASSERT_EQ(udb::SecondsFromRecordTime(udb::RecordTimeFromSeconds(again)), seconds) << micro;
    }
  }
  // The nearest double, rounded once: past 2^53 the integer alone would round first.
  EXPECT_EQ(udb::SecondsFromRecordTime(9007199254740993), 9007199254.740993);
  EXPECT_EQ(udb::SecondsFromRecordTime(std::numeric_limits<uint64_t>::max()), 18446744073709.551615);
  // Doubles are 0.95 microseconds apart here, so the literal, half a microsecond past the second,
  // becomes the next double up. That is 0.95 microseconds past it, which rounds to 1.
  EXPECT_EQ(udb::RecordTimeFromSeconds(4294967296.0000005), 4294967296000000u + 1);
}

TEST(RecordFormatTest, TransportCodesAndTheirInverse) {
  // Most of these modes are their own code. The others need more than 32 bits: 7 is 2^32 + 2, 8 is
  // 2^32 + 1 and 9 is 2^33 + 1. The codes of 7 and 8 run opposite to the modes, so a formula based
  // on order would mix them up.
  struct Case {
    int32_t mode;
    uint64_t code;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {7, 4294967298}, {8, 4294967297}, {9, 8589934593}, {64, 64}};
  for (const Case& c : cases) {
    EXPECT_EQ(udb::TransportCodeFromMode(c.mode), c.code) << c.mode;
    EXPECT_EQ(udb::TransportModeFromCode(c.code), c.mode) << c.code;
  }
  // Values outside the table give 0 in both directions. Code 7 is among them although mode 7
  // exists, because that mode travels as 2^32 + 2; passing an unknown code through unchanged would
  // turn it into a valid mode.
  for (int32_t mode : {10, 63, 65, -1}) EXPECT_EQ(udb::TransportCodeFromMode(mode), 0u) << mode;
  for (uint64_t code : {uint64_t(5000), uint64_t(7), uint64_t(1) << 32, uint64_t(4294967299)})
    EXPECT_EQ(udb::TransportModeFromCode(code), 0) << code;
}

TEST(RecordFormatTest, IdentifiersInBothFormsAndTheInvalidOnes) {
  UUID uuid = CountingUUID(0x10);
  proto::UUID halves;
  udb::SetRecordUUID(&halves, uuid, udb::kUUIDFormHalves);
  // The integers are the bytes read little-endian: the wire carries text order.
  EXPECT_EQ(halves.first(), 0x1716151413121110u);
  EXPECT_EQ(udb::ReadRecordUUID(halves), uuid);

  proto::UUID raw;
  udb::SetRecordUUID(&raw, uuid, udb::kUUIDFormRaw);
  EXPECT_EQ(raw.raw().size(), 16u);
  EXPECT_EQ(udb::ReadRecordUUID(raw), uuid);
  // An unknown form must not fall through to writing the integers.
  udb::SetRecordUUID(&raw, uuid, 2);  // no such form
  EXPECT_FALSE(raw.has_first());

  // Hand-made: a 15-byte raw beside valid integers; the first integer alone.
  proto::UUID shortRaw;
  // Field 1 is the raw form, fields 2 and 3 the integers. Once raw is present it decides alone:
  // with 15 bytes instead of 16 the identifier is invalid, and the good integers beside it do not
  // rescue it.
  ASSERT_TRUE(shortRaw.ParseFromString(Wire().Bytes(1, std::string(15, 'x')).Fixed64(2, 1).Fixed64(3, 2).bytes()));
  EXPECT_FALSE(udb::ReadRecordUUID(shortRaw).has_value());
  proto::UUID firstOnly;
  ASSERT_TRUE(firstOnly.ParseFromString(Wire().Fixed64(2, 1).bytes()));
  EXPECT_FALSE(udb::ReadRecordUUID(firstOnly).has_value());
}

// A route of three control points and a track with samples and waypoints, as the two
// layouts write them, decoded with the generated classes.
TEST(RecordWriterTest, RouteAndTrackInBothLayouts) {
  SampleTree tree;
  UserRoute* route = tree.route.get();
  UserRouteSegment* ab = route->segmentAt(0);
  const auto& points = route->controlPoints();

  proto::ObjectUnion modern = Record(kModernRecordOptions, route);
  ASSERT_TRUE(modern.has_route());
  // The modern layout leaves the object's own uuid out of its record. The reader gets it from the
  // caller, as the second argument of CreateObject.
  EXPECT_FALSE(modern.route().base().object().has_uuid());
  ASSERT_EQ(modern.route().control_points_size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Halves(modern.route().control_points(i)), points[size_t(i)]->uuid);
  ASSERT_EQ(modern.route().segments_size(), 2);
  EXPECT_EQ(Halves(modern.route().segments(1)), route->segmentAt(1)->uuid);
  EXPECT_EQ(modern.route().base().object().created(), 725760100250000u);

  proto::ObjectUnion v1 = Record(kVersion1RecordOptions, route);
  EXPECT_EQ(Raw(v1.route().base().object().uuid()), route->uuid);
  // In this layout the points are found through the segments instead: each segment record names
  // its two ends, checked further down.
  EXPECT_EQ(v1.route().control_points_size(), 0);
  EXPECT_EQ(Raw(v1.route().segments(0)), ab->uuid);

  proto::UserRouteSegment seg = Record(kModernRecordOptions, ab).route_segment();
  // 2^32 + 2, the code of mode 7.
  EXPECT_EQ(seg.transport(), 4294967298u);
  EXPECT_TRUE(seg.avoid_ferries() && seg.avoid_tollways() && seg.avoid_downhill());
  // A flag that is off is left out, not written as false, so the test asks for presence and not
  // for the value.
  EXPECT_FALSE(seg.has_avoid_unpaved() || seg.has_avoid_uphill());
  EXPECT_EQ(seg.status(), proto::RSS_FAILED);
  // The route record already lists the control points in this layout, so a segment does not repeat
  // its ends.
  EXPECT_EQ(seg.end_points_size(), 0);
  ASSERT_EQ(seg.children_size(), 1);
  EXPECT_EQ(seg.language(), "de");
  EXPECT_EQ(seg.base().bounds().min_x(), 10u);
  EXPECT_EQ(seg.base().bounds().max_x(), 50u);
  proto::UserRouteSegment seg1 = Record(kVersion1RecordOptions, ab).route_segment();
  ASSERT_EQ(seg1.end_points_size(), 2);
  EXPECT_EQ(Raw(seg1.end_points(0)), points[0]->uuid);
  EXPECT_EQ(Raw(seg1.end_points(1)), points[1]->uuid);
  EXPECT_EQ(Raw(seg1.children(0)), ab->children()[0]->uuid);

  // Unset flags and the plain modes; every status outside 0..2 is written as failed.
  UserRouteSegment* bc = route->segmentAt(1);
  bc->status = 5;
  proto::UserRouteSegment plain = Record(kModernRecordOptions, bc).route_segment();
  EXPECT_EQ(plain.transport(), 64u);
  EXPECT_EQ(plain.status(), proto::RSS_FAILED);
  EXPECT_FALSE(plain.has_avoid_ferries() || plain.has_avoid_unpaved() || plain.has_avoid_tollways() ||
               plain.has_avoid_uphill() || plain.has_avoid_downhill());
  EXPECT_TRUE(plain.has_language());

  // A control point's pin type -1: the 32 bits as a 5-byte varint.
  points[0]->pinType = -1;
  std::string bytes;
  ASSERT_TRUE(udb::SerializeUserObject(kModernRecordOptions, &bytes, points[0].get()));
  // 0x18 is the tag of field 3 as a varint (3 << 3 | 0). Four 0xff bytes carry 28 bits and 0x0f
  // the last four. A sign-extended -1 would take ten bytes and not match.
  EXPECT_NE(bytes.find(std::string("\x18\xff\xff\xff\xff\x0f", 6)), std::string::npos);

  UserTrack* track = tree.track.get();
  proto::UserTrack trackRecord = Record(kModernRecordOptions, track).track();
  ASSERT_EQ(trackRecord.segments_size(), 2);
  ASSERT_EQ(trackRecord.waypoints_size(), 1);
  EXPECT_EQ(Halves(trackRecord.waypoints(0)), track->waypoints()[0]->uuid);
  EXPECT_EQ(Raw(Record(kVersion1RecordOptions, track).track().waypoints(0)), track->waypoints()[0]->uuid);

  UserTrackSegment* trackSegment = track->segmentAt(0);
  proto::UserTrackSegment ts = Record(kModernRecordOptions, trackSegment).track_segment();
  ASSERT_EQ(ts.waypoints_size(), 2);
  // The indices run parallel to the waypoints: entry i says at which index of the track segment
  // waypoint i sits.
  EXPECT_EQ(ts.waypoint_indices(0), 5u);
  EXPECT_EQ(ts.waypoint_indices(1), 20u);
  EXPECT_EQ(ts.distance(), 987.5);

  ASSERT_TRUE(udb::SerializeUserObjectAux(kModernRecordOptions, &bytes, trackSegment));
  proto::UserTrackSegmentAux trackAux;
  ASSERT_TRUE(trackAux.ParseFromString(bytes));
  // As with the main record, only the version-1 layout puts the uuid inside the aux record.
  EXPECT_FALSE(trackAux.has_uuid());
  EXPECT_EQ(trackAux.path().x_size(), 30);
  EXPECT_EQ(trackAux.samples().time_size(), 30);
  EXPECT_EQ(trackAux.samples().speed(4), -1.0f);
  EXPECT_EQ(trackAux.samples().spare_size(), 0);
  ASSERT_TRUE(udb::SerializeUserObjectAux(kVersion1RecordOptions, &bytes, trackSegment));
  ASSERT_TRUE(trackAux.ParseFromString(bytes));
  EXPECT_EQ(udb::AuxRecordUUID(trackAux), trackSegment->uuid);

  ASSERT_TRUE(udb::SerializeUserObjectAux(kModernRecordOptions, &bytes, ab));
  proto::UserRouteSegmentAux routeAux;
  ASSERT_TRUE(routeAux.ParseFromString(bytes));
  // Movement type -2 as an unsigned 32-bit value, 2^32 - 2. The round trip below expects -2 back.
  EXPECT_EQ(routeAux.instructions().movement(1), 4294967294u);
  EXPECT_EQ(routeAux.samples().elevation_size(), 41);
  ASSERT_TRUE(udb::SerializeUserObjectAux(kModernRecordOptions, &bytes, bc));
  ASSERT_TRUE(routeAux.ParseFromString(bytes));
  // Elevation samples are optional: without them the whole message is absent, not present and
  // empty.
  EXPECT_FALSE(routeAux.has_samples());
  EXPECT_TRUE(routeAux.has_instructions());
  EXPECT_TRUE(routeAux.has_path());

  // The store writes the same bytes without a string in between, a track segment's
  // straight from the segment: also with nothing in it, with points but no samples,
  // and with values whose bits a conversion would change.
  RefPtr<UserTrackSegment> empty(new UserTrackSegment);
  empty->InitIdentity(true);
  empty->auxLoaded = true;
  RefPtr<UserTrackSegment> pointsOnly(new UserTrackSegment);
  pointsOnly->InitIdentity(true);
  pointsOnly->auxLoaded = true;
  pointsOnly->AppendPoint({0xffffffffu, 0});
  pointsOnly->AppendPoint({1, 0x80000000u});
  RefPtr<UserTrackSegment> odd(new UserTrackSegment);
  odd->InitIdentity(true);
  odd->auxLoaded = true;
  // 40 points make the path's length a two-byte varint.
  for (unsigned i = 0; i < 40; ++i) {
    // At four bytes a coordinate the x list alone takes 160 bytes, more than the 127 a one-byte
    // length can express.
    odd->AppendPoint({i, ~i});
    TrackSample& sample = odd->AppendSample();
    // NaN does not equal itself and -0.0 equals 0.0, so comparing values would prove nothing here.
    // Only the byte comparison below shows that the bits arrive unchanged.
    sample.time = i ? -0.0 : std::numeric_limits<double>::quiet_NaN();
    sample.altitude = -std::numeric_limits<float>::infinity();
    sample.verticalAccuracy = std::numeric_limits<float>::denorm_min();
    sample.speed = -1.0f;
  }
  for (const UserObject* segment :
       std::initializer_list<const UserObject*>{trackSegment, ab, bc, empty.get(), pointsOnly.get(), odd.get()}) {
    for (const udb::RecordOptions options : {kModernRecordOptions, kVersion1RecordOptions}) {
      ASSERT_TRUE(udb::SerializeUserObjectAux(options, &bytes, segment));
      size_t size = 0;
      // This overload hands back a buffer owned by the caller and reports its length separately.
      // The length is needed to build the string, since the data contains zero bytes.
      const std::unique_ptr<char[]> direct = udb::SerializeUserObjectAux(options, segment, &size);
      ASSERT_NE(direct, nullptr);
      EXPECT_EQ(std::string(direct.get(), size), bytes);
    }
  }
}

TEST(RecordWriterTest, CommonFieldsGroupsAndPinsByLayout) {
  SampleTree tree;
  UserPin* pin = tree.pin.get();
  proto::UserPin modern = Record(kModernRecordOptions, pin).pin();
  const proto::UserObject& base = modern.base();
  EXPECT_EQ(base.color(), "#ff0000");
  // The color moves with the layout: in the common part for modern records, in the pin itself for
  // version 1. Each layout must fill one place and leave the other unset.
  EXPECT_FALSE(modern.has_color());
  EXPECT_TRUE(base.hidden());
  // Elevation is stored as a float, so the double 123.456 loses precision. The expected value goes
  // through the same narrowing.
  EXPECT_EQ(base.elevation(), float(123.456));
  EXPECT_EQ(base.place_id(), 9u);
  ASSERT_EQ(base.place_path_size(), 3);
  ASSERT_EQ(base.images_size(), 2);
  EXPECT_FALSE(base.has_bounds());
  proto::UserPin v1 = Record(kVersion1RecordOptions, pin).pin();
  EXPECT_EQ(v1.color(), "#ff0000");
  EXPECT_FALSE(v1.base().has_color());

  // Nothing written for the defaults.
  RefPtr<UserPin> bare(new UserPin);
  proto::UserObject empty = Record(kModernRecordOptions, bare.get()).pin().base();
  EXPECT_FALSE(empty.has_place_id() || empty.has_elevation() || empty.has_hidden() || empty.has_name() ||
               empty.has_color() || empty.place_path_size() || empty.images_size());
  // A new pin's type is -1, which reads as 2^32 - 1 in the unsigned field.
  EXPECT_EQ(Record(kModernRecordOptions, bare.get()).pin().pin_type(), 4294967295u);

  // Members: pairs of integers, or raw identifiers in the version-1 layout.
  proto::UserGroup group = Record(kModernRecordOptions, tree.root.get()).group();
  // Six members at two integers each. Member n occupies entries 2n and 2n + 1, so the destination,
  // member 1, is at 2 and 3.
  ASSERT_EQ(group.member_ids_size(), 12);
  EXPECT_EQ(group.members_size(), 0);
  EXPECT_EQ(udb::UUIDFromHalves(group.member_ids(2), group.member_ids(3)), tree.dest->uuid);
  proto::UserGroup groupV1 = Record(kVersion1RecordOptions, tree.root.get()).group();
  EXPECT_EQ(groupV1.member_ids_size(), 0);
  ASSERT_EQ(groupV1.members_size(), 6);
  EXPECT_EQ(Raw(groupV1.members(1)), tree.dest->uuid);
  RefPtr<UserGroup> lonely(new UserGroup);
  proto::UserGroup none = Record(kModernRecordOptions, lonely.get()).group();
  EXPECT_EQ(none.member_ids_size() + none.members_size(), 0);

  proto::UserDest dest = Record(kModernRecordOptions, tree.dest.get()).dest();
  EXPECT_EQ(dest.value(), 200);
  EXPECT_EQ(dest.location().y(), 4000u);
}

TEST(RecordWriterTest, KindsWithoutRecords) {
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  RefPtr<UserRouteInstruction> instruction(new UserRouteInstruction(segment.get(), 0));
  RefPtr<MeasureTool> tool(new MeasureTool);
  // A marker, to show that a refused object leaves the output string as it was, neither cleared
  // nor partly written.
  std::string bytes = "untouched";
  EXPECT_FALSE(udb::SerializeUserObject(kModernRecordOptions, &bytes, instruction.get()));
  EXPECT_FALSE(udb::SerializeUserObject(kModernRecordOptions, &bytes, tool.get()));
  EXPECT_FALSE(udb::SerializeUserObjectAux(kModernRecordOptions, &bytes, tool->start.get()));
  EXPECT_EQ(bytes, "untouched");
  size_t size = 0;
  // The buffer overload has no bool to return, so a null pointer is its sign of failure.
  EXPECT_EQ(udb::SerializeUserObjectAux(kModernRecordOptions, tool->start.get(), &size), nullptr);
}

// A listing whose map object is gone used to be written as an empty record that no
// reader takes back (and that sync would push as a deletion).
TEST(RecordWriterTest, ListingWithoutMapObjectKeepsItsIdentityAndAddress) {
  RefPtr<UserListing> listing(new UserListing);
  listing->uuid = CountingUUID(9);
  listing->location = {12, 34};
  listing->elementId = "gone";
  MemoryStore store;
  store.Write(kModernRecordOptions, {listing.get()});
  ASSERT_EQ(store.records.size(), 1u);
  store.Read();
  auto* read = static_cast<UserListing*>(store.Get(listing->uuid));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->elementId, "gone");
  EXPECT_EQ(read->location, (Vec2Ci{12, 34}));

  // An address alone is enough to make a record, just as the element id alone was above.
  listing->elementId.clear();
  listing->address = "Station Road";
  std::string bytes;
  EXPECT_TRUE(udb::SerializeUserObject(kModernRecordOptions, &bytes, listing.get()));
  EXPECT_FALSE(bytes.empty());

  // With element id and address both empty, nothing is written even though the location is still
  // set: a position alone does not make a listing record.
  listing->address.clear();
  bytes = "untouched";
  EXPECT_FALSE(udb::SerializeUserObject(kModernRecordOptions, &bytes, listing.get()));
  EXPECT_EQ(bytes, "untouched");
}

// Every kind written, read back in both passes with its aux applied, in both layouts:
// the same tree, and records that write again to the same bytes.
TEST(RecordReaderTest, EveryKindComesBackInBothLayouts) {
  for (udb::RecordOptions options : {kModernRecordOptions, kVersion1RecordOptions}) {
    SCOPED_TRACE(options.Value());
    SampleTree tree;
    MemoryStore store;
    store.Write(options, tree.objects);
    ASSERT_EQ(store.records.size(), tree.objects.size());
    // Two route segments and two track segments have aux records. The route and the track
    // themselves have none, which is why the loop below passes over those two kinds.
    ASSERT_EQ(store.aux.size(), 4u);
    store.Read();
    EXPECT_EQ(store.failedParse + store.failedCreate + store.failedLink + store.failedAux, 0);

    UserObject* root = store.Get(tree.root->uuid);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(udbtest::CheckLinks(root), "");
    std::string expected = udbtest::Dump(tree.root.get());
    if (options.v1Format) {
      // The version-1 layout carries control points as segment ends; the loader of that
      // store rebuilds the list from them.
      std::string withPoints = "route{?{via} ?{} | a b c}";
      // Must hold before the replacement: with npos as its position, replace would throw and hide
      // the real difference between the dumps.
      ASSERT_NE(expected.find(withPoints), std::string::npos) << expected;
      expected.replace(expected.find(withPoints), withPoints.size(), "route{?{via} ?{} |}");
      auto* route = static_cast<UserRoute*>(store.Get(tree.route->uuid));
      // The names prove that the points did arrive, by way of the segments, although the route's
      // own list is empty.
      EXPECT_EQ(route->segmentAt(0)->startPoint->name, "a");
      EXPECT_EQ(route->segmentAt(0)->endPoint->name, "b");
      EXPECT_EQ(route->segmentAt(1)->endPoint->name, "c");
    }
    EXPECT_EQ(udbtest::Dump(root), expected);

    for (UserObject* original : tree.objects) {
      SCOPED_TRACE(original->name);
      UserObject* read = store.Get(original->uuid);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->kind, original->kind);
      // Times are stored in whole microseconds, so a double may come back changed by less than
      // one.
      EXPECT_NEAR(read->created, original->created, 1e-6);
      EXPECT_NEAR(read->modified, original->modified, 1e-6);
      EXPECT_EQ(read->name, original->name);
      EXPECT_EQ(read->color, original->color);
      EXPECT_EQ(read->placeId, original->placeId);
      EXPECT_EQ(read->Bounds(), original->Bounds());
      // Comparing bytes covers fields that the checks above do not name. The original and the copy
      // are both serialized now, in the same layout.
      std::string again, before;
      ASSERT_TRUE(udb::SerializeUserObject(options, &before, original));
      ASSERT_TRUE(udb::SerializeUserObject(options, &again, read));
      if (read->kind != UK_ROUTE || !options.v1Format) {
        EXPECT_EQ(again, before);
      }
      if (read->HasAux() && read->kind != UK_ROUTE && read->kind != UK_TRACK) {
        EXPECT_TRUE(read->IsAuxLoaded());
        ASSERT_TRUE(udb::SerializeUserObjectAux(options, &before, original));
        ASSERT_TRUE(udb::SerializeUserObjectAux(options, &again, read));
        EXPECT_EQ(again, before);
      }
    }
    auto* pin = static_cast<UserPin*>(store.Get(tree.pin->uuid));
    EXPECT_EQ(pin->elevation, double(float(123.456)));
    EXPECT_EQ(std::vector<uint32_t>(pin->placePath.begin(), pin->placePath.end()), (std::vector<uint32_t>{1, 4, 9}));
    EXPECT_EQ(pin->images, tree.pin->images);
    EXPECT_TRUE(pin->hidden);
    EXPECT_EQ(static_cast<UserDest*>(store.Get(tree.dest->uuid))->value, 200);
    auto* ab = static_cast<UserRouteSegment*>(store.Get(tree.route->segmentAt(0)->uuid));
    EXPECT_EQ(ab->options, tree.route->segmentAt(0)->options);
    EXPECT_EQ(ab->instructions[1].movementType, -2);
    EXPECT_EQ(ab->samples.size(), 41u);
    auto* ts = static_cast<UserTrackSegment*>(store.Get(tree.track->segmentAt(1)->uuid));
    EXPECT_EQ(ts->waypointIndices(), (std::vector<uint64_t>{5, 20}));
    EXPECT_EQ(ts->samples[4].speed, -1.0f);
  }
}

// Kind field numbers of the union and of the common part inside each kind.
constexpr int kPinMember = 6, kGroupMember = 3, kRouteSegmentMember = 9, kTrackSegmentMember = 10;

Wire Identity(const UUID& uuid) {
  return Wire().Message(1,
                        Wire().Message(1, Wire().Fixed64(2, udb::UUIDFirst(uuid)).Fixed64(3, udb::UUIDSecond(uuid))));
}

TEST(RecordReaderTest, HandMadeRecords) {
  // Status 7 is not a status: the field reads as absent.
  Wire statusSeven = Wire().Message(1, Wire().Message(1, Wire().Varint(3, 1))).Varint(7, 7).Varint(4, 3);
  proto::ObjectUnion record;
  ASSERT_TRUE(record.ParseFromString(Wire().Message(kRouteSegmentMember, statusSeven).bytes()));
  // A proto2 enum field does not take a number it has no name for; the parser puts it among the
  // unknown fields instead.
  EXPECT_FALSE(record.route_segment().has_status());
  udb::RecordReader reader;
  RefPtr<UserObject> created = reader.CreateObject(&record, CountingUUID(1));
  ASSERT_NE(created, nullptr);
  auto* segment = static_cast<UserRouteSegment*>(created.get());
  // Set between the passes to see what LinkObject overwrites. The absent status leaves kFetching
  // in place, while the options are replaced as a whole: only mode 3 from the record remains and
  // avoidFerries is cleared.
  segment->status = UserRouteSegment::kFetching;
  segment->options.avoidFerries = true;
  ASSERT_TRUE(reader.LinkObject(record));
  EXPECT_EQ(segment->status, UserRouteSegment::kFetching);
  EXPECT_EQ(segment->options, (TransportOptions{3}));
  // The record's creation time is 1, a single microsecond.
  EXPECT_EQ(segment->created, 0.000001);

  // Unpacked encodings of packed fields, packed ones of an unpacked field; a member
  // named by first-only and by a 15-byte raw is skipped, the known pin is taken.
  UUID pinId = CountingUUID(2);
  // ParseFromString clears the message first, so one variable can serve for all the records here.
  // The reader keeps its registry, which is how the later groups find this pin.
  ASSERT_TRUE(record.ParseFromString(Wire().Message(kPinMember, Identity(pinId)).bytes()));
  ASSERT_NE(reader.CreateObject(&record, pinId), nullptr);
  ASSERT_TRUE(reader.LinkObject(record));
  Wire group = Wire()
                   .Message(1, Wire().Message(1, Wire()).PackedVarints(13, {1, 4, 9}).Varint(12, 7))
                   .Fixed64(3, udb::UUIDFirst(pinId))
                   .Fixed64(3, udb::UUIDSecond(pinId))
                   .Fixed64(3, 99);  // an odd last value
  ASSERT_TRUE(record.ParseFromString(Wire().Message(kGroupMember, group).bytes()));
  RefPtr<UserObject> groupObject = reader.CreateObject(&record, CountingUUID(3));
  ASSERT_TRUE(reader.LinkObject(record));
  // The place path 1, 4, 9 decides: its last entry becomes the place id and the separate value 7
  // is overruled.
  EXPECT_EQ(groupObject->placeId, 9);
  // Three integers make one pair and a leftover. The pair resolves to the pin, and the leftover 99
  // is dropped without failing the link.
  ASSERT_EQ(static_cast<UserGroup*>(groupObject.get())->children().size(), 1u);
  EXPECT_EQ(static_cast<UserGroup*>(groupObject.get())->children()[0]->uuid, pinId);

  Wire v1Group = Wire()
                     .Message(1, Wire().Message(1, Wire()))
                     .Message(2, Wire().Fixed64(2, udb::UUIDFirst(pinId)))
                     .Message(2, Wire().Bytes(1, std::string(15, '\2')).Fixed64(2, 1).Fixed64(3, 1))
                     .Message(2, Wire().Bytes(1, std::string(pinId.bytes.begin(), pinId.bytes.end())))
                     .Fixed64(3, udb::UUIDFirst(pinId))
                     .Fixed64(3, udb::UUIDSecond(pinId));
  ASSERT_TRUE(record.ParseFromString(Wire().Message(kGroupMember, v1Group).bytes()));
  RefPtr<UserObject> v1Object = reader.CreateObject(&record, CountingUUID(4));
  ASSERT_TRUE(reader.LinkObject(record));
  // Two of the three members are unusable, one for its missing second half and one for its 15-byte
  // raw form, and the third resolves to the pin. The integer pair names the same pin again but is
  // not read once members are present.
  EXPECT_EQ(static_cast<UserGroup*>(v1Object.get())->children().size(), 1u);  // members win

  Wire trackSegment = Identity(CountingUUID(5));
  trackSegment.Message(2, Wire().Fixed64(2, udb::UUIDFirst(pinId)).Fixed64(3, udb::UUIDSecond(pinId)))
      .Varint(3, 9);  // unpacked index
  ASSERT_TRUE(record.ParseFromString(Wire().Message(kTrackSegmentMember, trackSegment).bytes()));
  ASSERT_NE(reader.CreateObject(&record, CountingUUID(5)), nullptr);
  ASSERT_TRUE(reader.LinkObject(record));
  EXPECT_EQ(static_cast<UserTrackSegment*>(reader.registry[CountingUUID(5)].get())->waypointIndices(),
            (std::vector<uint64_t>{9}));

  // Unpacked path coordinates in an aux record.
  RefPtr<UserTrackSegment> track(new UserTrackSegment);
  Wire aux = Wire().Message(2, Wire().Fixed32(3, 1).Fixed32(3, 2).Fixed32(4, 3).Fixed32(4, 4));
  ASSERT_TRUE(udb::ApplyUserObjectAux(aux.bytes(), track.get()));
  // Fields 3 and 4 are separate lists of x and y, joined by position: 1, 2 and 3, 4 become (1, 3)
  // and (2, 4).
  EXPECT_EQ(track->points, (std::vector<Vec2Ci>{{1, 3}, {2, 4}}));
  EXPECT_TRUE(track->auxLoaded);
}

TEST(RecordReaderTest, PassOneRefusesBadIdentities) {
  udb::RecordReader reader;
  proto::ObjectUnion empty;
  // A union with no kind set gives no hint which class to create, so both passes refuse it.
  EXPECT_EQ(reader.CreateObject(&empty, CountingUUID(1)), nullptr);
  EXPECT_FALSE(reader.LinkObject(empty));

  proto::ObjectUnion pin;
  pin.mutable_pin()->set_pin_type(3);
  // The zero uuid is not a valid identity. The registry must stay empty too, or later records
  // could resolve to a rejected object.
  EXPECT_EQ(reader.CreateObject(&pin, UUID()), nullptr);
  EXPECT_TRUE(reader.registry.empty());

  // A record that carries an identity other than the one it is filed under.
  proto::ObjectUnion embedded;
  udb::SetRecordUUID(embedded.mutable_pin()->mutable_base()->mutable_object(), CountingUUID(7), udb::kUUIDFormRaw);
  // CreateObject takes the record by non-const pointer, so each attempt works on a fresh copy and
  // cannot be influenced by the one before.
  proto::ObjectUnion copy = embedded;
  EXPECT_EQ(reader.CreateObject(&copy, CountingUUID(8)), nullptr);
  EXPECT_TRUE(reader.registry.empty());
  copy = embedded;
  EXPECT_NE(reader.CreateObject(&copy, CountingUUID(7)), nullptr);
  // A 15-byte raw identity is invalid whatever the caller supplies.
  proto::ObjectUnion shortRaw;
  shortRaw.mutable_pin()->mutable_base()->mutable_object()->mutable_uuid()->set_raw(std::string(15, '\1'));
  EXPECT_EQ(reader.CreateObject(&shortRaw, CountingUUID(9)), nullptr);
  // Still just the object accepted under uuid 7; the last refusal added nothing.
  EXPECT_EQ(reader.registry.size(), 1u);
}

// Two records under one uuid: the second of the same kind fails pass one and fills the
// first's object in pass two; one of another kind must not fill it at all.
TEST(RecordReaderTest, SharedIdentities) {
  udb::RecordReader reader;
  UUID id = CountingUUID(1);
  proto::ObjectUnion first, second, other;
  first.mutable_pin()->mutable_base()->set_name("first");
  second.mutable_pin()->mutable_base()->set_name("second");
  other.mutable_dest()->mutable_base()->set_name("dest");
  other.mutable_dest()->set_value(300);
  RefPtr<UserObject> object = reader.CreateObject(&first, id);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(reader.CreateObject(&second, id), nullptr);
  EXPECT_EQ(reader.CreateObject(&other, id), nullptr);
  // The second pass overwrites, so the order of these calls decides the final name: "first" is
  // replaced by "second".
  EXPECT_TRUE(reader.LinkObject(first));
  EXPECT_TRUE(reader.LinkObject(second));
  // The uuid leads to a pin, while the record describes a destination. The kinds have to be
  // compared before the object is cast, or the value 300 would be written into an object of
  // another class.
  EXPECT_FALSE(reader.LinkObject(other));
  EXPECT_EQ(object->name, "second");
  EXPECT_EQ(object->kind, UK_PIN);
}

// A group may name itself or an ancestor as a member (a sync answer looked up against
// the local tree): that member is skipped, so walks of the tree still end.
TEST(RecordReaderTest, GroupNamingItselfOrAnAncestorSkipsThatMember) {
  UUID outer = CountingUUID(1), inner = CountingUUID(2), pin = CountingUUID(3);
  auto groupOf = [](std::vector<UUID> members) {
    proto::ObjectUnion record;
    for (const UUID& member : members) {
      record.mutable_group()->add_member_ids(udb::UUIDFirst(member));
      record.mutable_group()->add_member_ids(udb::UUIDSecond(member));
    }
    record.mutable_group()->mutable_base()->set_name("g");
    return record;
  };
  // Outer names inner and itself; inner names the pin, its parent outer and itself. What should
  // remain is the chain outer, inner, pin.
  std::vector<std::pair<UUID, proto::ObjectUnion>> records = {{outer, groupOf({inner, outer})},
                                                              {inner, groupOf({pin, outer, inner})}};
  records.emplace_back(pin, proto::ObjectUnion());
  // Merely touching the pin selects the kind of the union. An otherwise empty pin message is
  // enough to create an object.
  records.back().second.mutable_pin();
  udb::RecordReader reader;
  // All objects must exist before the first link, because outer names inner, which comes later in
  // the list. The loop goes by reference so that LinkObject sees the same records CreateObject was
  // given.
  for (auto& [uuid, record] : records) ASSERT_NE(reader.CreateObject(&record, uuid), nullptr);
  // Outer is linked first, so it is already inner's parent when inner's turn comes and can be
  // recognized as an ancestor. A skipped member does not count as a failure.
  for (auto& [uuid, record] : records) EXPECT_TRUE(reader.LinkObject(record));
  auto* outerGroup = static_cast<UserGroup*>(reader.registry[outer].get());
  auto* innerGroup = static_cast<UserGroup*>(reader.registry[inner].get());
  ASSERT_EQ(outerGroup->children().size(), 1u);
  ASSERT_EQ(innerGroup->children().size(), 1u);
  EXPECT_EQ(innerGroup->children()[0]->uuid, pin);
  EXPECT_EQ(udbtest::CheckLinks(outerGroup), "");
}

// One record with references, and what linking it should give. The callback adds the fields of the
// kind to a body that already has its common part, and dump is the expected picture even if the
// link fails, so it also fixes how much of a bad record stays attached.
struct LinkCase {
  const char* name;
  int member;  // of the union
  std::function<void(Wire*)> fields;
  bool linked;
  const char* dump;
};

TEST(RecordReaderTest, ReferencesByKind) {
  // Objects known to every case: pins 10 and 11, a route segment 12, a track segment 13.
  auto ref = [](uint8_t n) {
    return Wire().Fixed64(2, udb::UUIDFirst(CountingUUID(n))).Fixed64(3, udb::UUIDSecond(CountingUUID(n)));
  };
  // Kinds differ in what a bad reference leaves behind. A route takes all or nothing: an unknown
  // control point costs it the good segment too. Tracks and route segments keep what came before
  // the bad entry, as in "x{?{} | p}" and "x{p}". A group skips an unknown member and still
  // succeeds.
  const std::vector<LinkCase> cases = {
      {"route with a pin as its second segment", 7,
       [&](Wire* w) { w->Message(2, ref(12)).Message(2, ref(10)).Message(3, ref(11)); }, false, "x{ |}"},
      {"route with an unknown control point", 7,
       [&](Wire* w) { w->Message(2, ref(12)).Message(3, ref(10)).Message(3, ref(99)); }, false, "x{ |}"},
      {"route in order", 7, [&](Wire* w) { w->Message(2, ref(12)).Message(3, ref(10)).Message(3, ref(11)); }, true,
       "x{?{} | p q}"},
      {"track with an unknown second waypoint", 8,
       [&](Wire* w) { w->Message(2, ref(13)).Message(3, ref(10)).Message(3, ref(99)); }, false, "x{?{} | p}"},
      {"track with a route segment", 8, [&](Wire* w) { w->Message(2, ref(12)); }, false, "x{ |}"},
      {"segment ending at one pin", 9, [&](Wire* w) { w->Message(2, ref(10)); }, true, "x{}"},
      {"segment ending at a segment", 9, [&](Wire* w) { w->Message(2, ref(13)); }, false, "x{}"},
      {"segment with a track segment child", 9, [&](Wire* w) { w->Message(3, ref(10)).Message(3, ref(13)); }, false,
       "x{p}"},
      {"track segment with three waypoints and two indices", 10,
       [&](Wire* w) {
         // Waypoints and indices must match in number. With three against two none is attached,
         // since the pairing is unknown.
         w->Message(2, ref(10)).Message(2, ref(11)).Message(2, ref(10)).PackedVarints(3, {1, 2});
       },
       false, "x{}"},
      {"track segment waypoints out of order", 10,
       [&](Wire* w) {
         // Pin p has index 9 and q has 5. The reader accepts the pairs in this order and sorts
         // them by index, hence "q p".
         w->Message(2, ref(10)).Message(2, ref(11)).PackedVarints(3, {9, 5});
       },
       true, "x{q p}"},
      {"group with an unknown member", 3, [&](Wire* w) { w->Message(2, ref(99)).Message(2, ref(10)); }, true, "x{p}"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, so links made to the shared pins and segments in one case do not
    // show up as parents in the next.
    udb::RecordReader reader;
    for (auto [n, member, name] : {std::tuple{10, 6, "p"}, {11, 6, "q"}, {12, 9, ""}, {13, 10, ""}}) {
      proto::ObjectUnion known;
      // Inside the union member, field 1 is the common part and field 8 of that is the name, which
      // Dump later prints.
      ASSERT_TRUE(known.ParseFromString(Wire().Message(member, Wire().Message(1, Wire().Bytes(8, name))).bytes()));
      ASSERT_NE(reader.CreateObject(&known, CountingUUID(uint8_t(n))), nullptr);
      ASSERT_TRUE(reader.LinkObject(known));
    }
    Wire body = Wire().Message(1, Wire().Bytes(8, "x"));
    c.fields(&body);
    proto::ObjectUnion record;
    ASSERT_TRUE(record.ParseFromString(Wire().Message(c.member, body).bytes()));
    RefPtr<UserObject> object = reader.CreateObject(&record, CountingUUID(1));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reader.LinkObject(record), c.linked);
    EXPECT_EQ(udbtest::Dump(object.get()), c.dump);
    // Checked after failed links as well: a reference that was given up must not leave a parent
    // entry behind, or the reverse.
    EXPECT_EQ(udbtest::CheckLinks(object.get()), "");
    if (object->kind == UK_ROUTE_SEG) {
      auto* segment = static_cast<UserRouteSegment*>(object.get());
      // No case supplies a second valid end. A single reference fills the start point and leaves
      // the end point null.
      EXPECT_EQ(segment->endPoint, nullptr);
      if (c.linked) {
        EXPECT_EQ(segment->startPoint, reader.registry[CountingUUID(10)].get());
      }
    }
  }
}

TEST(RecordReaderTest, LookupComesFirstForReferences) {
  RefPtr<UserPin> local(new UserPin);
  local->uuid = CountingUUID(10);
  udb::RecordReader reader;
  std::vector<UserObject*> askedBy;
  // The return type is spelled out because the conditional yields a plain pointer, which has to
  // become a RefPtr. Each call notes the referrer, so the test can see who asked and how often.
  reader.lookup = [&](UUID uuid, UserObject* referrer) -> RefPtr<UserObject> {
    askedBy.push_back(referrer);
    return uuid == local->uuid ? local.get() : nullptr;
  };
  proto::ObjectUnion record;
  record.mutable_group()->add_member_ids(udb::UUIDFirst(local->uuid));
  record.mutable_group()->add_member_ids(udb::UUIDSecond(local->uuid));
  record.mutable_group()->mutable_base();
  RefPtr<UserObject> group = reader.CreateObject(&record, CountingUUID(1));
  // The first pass must not resolve anything, as the objects a record names may not have been
  // created yet.
  EXPECT_TRUE(askedBy.empty());
  ASSERT_TRUE(reader.LinkObject(record));
  // One member, one question, with the group itself as the referrer. The pin is not in the
  // reader's registry, so the child can only have come from the hook.
  EXPECT_EQ(askedBy, std::vector<UserObject*>{group.get()});
  EXPECT_EQ(static_cast<UserGroup*>(group.get())->children()[0].get(), local.get());
}

TEST(RecordReaderTest, AuxRecordsApplyWholeOrNotAtAll) {
  // Point i is (i, 100 + i), which makes the expected bounds easy to read off: ten points span (0,
  // 100) to (9, 109).
  auto path = [](int count) {
    proto::PathSegment segment;
    for (int i = 0; i < count; ++i) {
      segment.add_x(uint32_t(i));
      segment.add_y(uint32_t(100 + i));
    }
    return segment;
  };
  RefPtr<UserRouteSegment> route(new UserRouteSegment);
  route->AddChild(new UserPin);
  // An earlier point, to show that applying a record replaces the path: ten points are expected
  // afterwards, not eleven.
  route->AppendPoint({5, 5});
  proto::UserRouteSegmentAux routeAux;
  *routeAux.mutable_path() = path(10);
  // Nine elevations for ten points. On a route segment this costs only the samples; the path is
  // still applied and the call succeeds.
  for (int i = 0; i < 9; ++i) routeAux.mutable_samples()->add_elevation(float(i));
  ASSERT_TRUE(udb::ApplyUserObjectAux(routeAux.SerializeAsString(), route.get()));
  EXPECT_EQ(route->points.size(), 10u);
  EXPECT_TRUE(route->samples.empty());
  EXPECT_EQ(route->bounds, (Bounds2Ci{{{0, 0}, {9, 109}}}));  // the child at (0, 0) counts

  auto* in = routeAux.mutable_instructions();
  // Ten points have indices 0 to 9, so 10 is just out of range and an instruction using it would
  // read past the path.
  in->add_point_index(10);
  in->add_movement(1);
  in->add_text("t");
  in->add_distance(1);
  in->add_time(1);
  // Reset by hand, so that the check below proves a refused record does not set it.
  route->auxLoaded = false;
  EXPECT_FALSE(udb::ApplyUserObjectAux(routeAux.SerializeAsString(), route.get()));
  in->set_point_index(0, 9);
  // The index is valid now, but there are two texts for one instruction. All instruction lists
  // must have the same length.
  in->add_text("extra");
  EXPECT_FALSE(udb::ApplyUserObjectAux(routeAux.SerializeAsString(), route.get()));
  EXPECT_FALSE(route->auxLoaded);
  *routeAux.mutable_path() = path(3);
  // Four x values against three y values cannot be paired into points.
  routeAux.mutable_path()->add_x(7);
  EXPECT_FALSE(udb::ApplyUserObjectAux(routeAux.SerializeAsString(), route.get()));
  // After three refusals the segment still has the ten points of the accepted record and no
  // instructions. Nothing may be stored until the entire record has been checked.
  EXPECT_EQ(route->points.size(), 10u);
  EXPECT_TRUE(route->instructions.empty());

  RefPtr<UserTrackSegment> track(new UserTrackSegment);
  proto::UserTrackSegmentAux trackAux;
  *trackAux.mutable_path() = path(10);
  for (int i = 0; i < 10; ++i) {
    trackAux.mutable_samples()->add_time(i);
    trackAux.mutable_samples()->add_altitude(float(i));
    trackAux.mutable_samples()->add_vertical_accuracy(1);
    // One speed is missing. Unlike the elevations of a route, incomplete track samples reject the
    // whole record, path included.
    if (i < 9) trackAux.mutable_samples()->add_speed(2);
  }
  EXPECT_FALSE(udb::ApplyUserObjectAux(trackAux.SerializeAsString(), track.get()));
  EXPECT_TRUE(track->points.empty());
  trackAux.mutable_samples()->add_speed(2);
  trackAux.mutable_samples()->add_spare(1);  // ignored, whatever its count
  EXPECT_TRUE(udb::ApplyUserObjectAux(trackAux.SerializeAsString(), track.get()));
  EXPECT_EQ(track->samples.size(), 10u);
  EXPECT_FALSE(udb::AuxRecordUUID(trackAux).has_value());

  RefPtr<UserPin> pin(new UserPin);
  // A pin has no aux data, so even a record that a track segment accepts is refused here.
  EXPECT_FALSE(udb::ApplyUserObjectAux(trackAux.SerializeAsString(), pin.get()));
  // Two bytes with the continuation bit set and nothing after them: a tag that never ends, so the
  // parse itself fails.
  EXPECT_FALSE(udb::ApplyUserObjectAux("\xff\xff", track.get()));
}

// Damaged records of every kind: each must fail or read cleanly, never touch memory it
// should not (the suite runs under AddressSanitizer).
TEST(RecordReaderTest, TruncatedAndBitFlippedRecords) {
  SampleTree tree;
  MemoryStore store;
  // Version-1 records contain uuids in raw form, including the object's own, so the damage also
  // reaches identities and their lengths.
  store.Write(kVersion1RecordOptions, tree.objects);
  std::vector<std::pair<UUID, std::string>> damaged;
  for (const auto& [uuid, bytes] : store.records) {
    // Every proper prefix, starting with the empty one, and then every single bit flipped. A
    // record of n bytes gives n + 8n variants, so 100 bytes make 900.
    for (size_t cut = 0; cut < bytes.size(); ++cut) damaged.emplace_back(uuid, bytes.substr(0, cut));
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
      std::string flipped = bytes;
      flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
      damaged.emplace_back(uuid, flipped);
    }
  }
  int failures = 0;
  for (const auto& [uuid, bytes] : damaged) {
    // Each damaged record among the intact others, so that references resolve.
    MemoryStore copy;
    copy.records = store.records;
    copy.records[uuid] = bytes;
    copy.Read();
    // Summed over all variants, since no single one has to fail: a flipped bit in a name, for
    // example, still gives a readable record.
    failures += copy.failedParse + copy.failedCreate + copy.failedLink;
    UserObject* root = copy.Get(tree.root->uuid);
    // The root is missing when its own record was damaged beyond use. Otherwise whatever could be
    // linked must be consistent in both directions.
    if (root) {
      ASSERT_EQ(udbtest::CheckLinks(root), "");
    }
  }
  EXPECT_GT(failures, 0);

  int auxFailures = 0;
  for (const auto& [uuid, bytes] : store.aux) {
    // Aux records can be long, so the step grows with the size and limits the work to about 300
    // positions: 3000 bytes give a step of 11 and 273 positions.
    for (size_t step = 0; step < bytes.size(); step += 1 + bytes.size() / 300) {
      // Two variants for each position: the record cut off there, and the full record with one bit
      // flipped in that byte. The lambda is called on the spot to produce the second.
      for (const std::string& variant : {bytes.substr(0, step), [&] {
                                           std::string flipped = bytes;
                                           flipped[step] = char(flipped[step] ^ (1 << (step % 8)));
                                           return flipped;
                                         }()}) {
        RefPtr<UserObject> segment;
        // The aux record is filed by uuid, so the segment it belongs to is looked up among the
        // originals. They are reused from one variant to the next, and a variant that still
        // applies changes them; only the number of refusals is checked.
        for (UserObject* object : tree.objects)
          if (object->uuid == uuid) segment = object;
        auxFailures += !udb::ApplyUserObjectAux(variant, segment.get());
      }
    }
  }
  EXPECT_GT(auxFailures, 0);
}

}  // namespace
