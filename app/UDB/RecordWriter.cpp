/*
 * Turns user objects held in memory into protobuf records and then into bytes. SerializeUserObject
 * goes through WriteObjectUnion, which picks the writer for the object's kind; each of those
 * writers first fills the common base through WriteUserObjectRecord and then adds its own fields.
 * Other objects are named by identifier and never written along, so the caller serializes each of
 * them separately. The points, instructions and samples of segments go into separate bulk-data
 * records, built as a message or, for tracks, also encoded directly. RecordOptions is handed down
 * unchanged and settles the layout and whether and how identifiers are stored.
 */
#include "app/UDB/RecordWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "app/UDB/RecordFormat.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace udb {

namespace {

// Appends one identifier per object in list order, which is the only record of that order. Every
// entry is dereferenced, so the list must hold no null pointers.
template <class List>
void AddUUIDs(RecordOptions options, google::protobuf::RepeatedPtrField<proto::UUID>* out, const List& objects) {
  out->Reserve(int(objects.size()));
  for (const auto& object : objects) SetRecordUUID(out->Add(), object->uuid, RecordUUIDForm(options));
}

void SetPoint(proto::Point* record, Vec2Ci at) {
  record->set_x(at.x);
  record->set_y(at.y);
}

}  // namespace

// Stores the identifier either as one byte string or as two integers. Any other form value leaves
// the record untouched.
void SetRecordUUID(proto::UUID* record, const UUID& uuid, int form) {
  if (form == kUUIDFormRaw) {
    record->set_raw(uuid.bytes.data(), uuid.bytes.size());
  } else if (form == kUUIDFormHalves) {
    record->set_first(UUIDFirst(uuid));
    record->set_second(UUIDSecond(uuid));
  }
}

// mutable_uuid makes the field present even when the form stores nothing in it. TrackAuxEncoder
// depends on the same behaviour when it sizes its output.
void SetRecordUUID(proto::Object* record, const UUID& uuid, int form) {
  SetRecordUUID(record->mutable_uuid(), uuid, form);
}

// Appends to whatever path the record already holds. Each point adds one x and one y, so the two
// arrays stay equally long, which ReadPathRecord demands.
void WritePathRecord(proto::PathSegment* record, const Vec2Ci* points, size_t count) {
  auto* xs = record->mutable_x();
  auto* ys = record->mutable_y();
  // Reserve takes the total capacity, not the increase: with 3 values present and 5 to add it must
  // be asked for 8. AddAlreadyReserved does not grow the array, so a smaller figure would write
  // past its end.
  xs->Reserve(xs->size() + int(count));
  ys->Reserve(ys->size() + int(count));
  for (size_t i = 0; i < count; ++i) {
    xs->AddAlreadyReserved(points[i].x);
    ys->AddAlreadyReserved(points[i].y);
  }
}

void WriteObjectRecord(RecordOptions options, proto::Object* record, const UserObject& object) {
  // With writeUUID off the record has no identifier of its own, and the reader has to be given it
  // from outside, as RecordReader::CreateObject is.
  if (options.writeUUID) SetRecordUUID(record, object.uuid, RecordUUIDForm(options));
  record->set_created(RecordTimeFromSeconds(object.created));
  record->set_modified(RecordTimeFromSeconds(object.modified));
}

void WriteUserObjectRecord(RecordOptions options, proto::UserObject* record, const UserObject& object,
                           bool withBounds) {
  WriteObjectRecord(options, record->mutable_object(), object);
  // Only the two segment writers ask for bounds; for the other kinds Bounds() is not even called.
  if (withBounds) {
    Bounds2Ci box = object.Bounds();
    proto::Bounds2* bounds = record->mutable_bounds();
    bounds->set_min_x(box.b[0].x);
    bounds->set_min_y(box.b[0].y);
    bounds->set_max_x(box.b[1].x);
    bounds->set_max_y(box.b[1].y);
  }
  // From here on fields are mostly written only when they differ from their default, so an absent
  // field means false, empty or unknown.
  if (object.hidden) record->set_hidden(true);
  if (!object.extraText.empty()) record->set_extra_text(object.extraText);
  if (!object.name.empty()) record->set_name(object.name);
  if (!object.notes.empty()) record->set_notes(object.notes);
  // The version-1 layout keeps a pin's colour in the pin message.
  if (!object.color.empty() && !(options.v1Format && object.kind == UK_PIN)) record->set_color(object.color);
  // -1 stands for no place. Without the test the cast would store it as 4294967295, which looks
  // like a real identifier.
  if (object.placeId != -1) record->set_place_id(uint32_t(object.placeId));
  for (uint32_t id : object.placePath) record->add_place_path(id);
  for (const std::string& image : object.images) record->add_images(image);
  // NaN stands for an unknown elevation and is left out, while 0 is a real height and is written.
  if (!std::isnan(object.elevation)) record->set_elevation(float(object.elevation));
}

// The version-1 layout stores one uuid message per member. The other layout packs all members into
// one flat array of integers, two per member, whatever identifier form the options choose.
void WriteGroupRecord(RecordOptions options, proto::UserGroup* record, const UserGroup& group) {
  WriteUserObjectRecord(options, record->mutable_base(), group, false);
  const auto& children = group.children();
  if (options.v1Format) {
    AddUUIDs(options, record->mutable_members(), children);
    return;
  }
  if (children.empty()) return;
  auto* ids = record->mutable_member_ids();
  // Three children give six numbers: first and second half of child 0, then of child 1, then of
  // child 2. A reader can pair them only by position, so both halves must be added together. The
  // reservation counts just these values, so the array must be empty beforehand.
  ids->Reserve(int(children.size() * 2));
  for (const RefPtr<UserObject>& child : children) {
    ids->AddAlreadyReserved(UUIDFirst(child->uuid));
    ids->AddAlreadyReserved(UUIDSecond(child->uuid));
  }
}

void WriteDestRecord(RecordOptions options, proto::UserDest* record, const UserDest& dest) {
  WriteUserObjectRecord(options, record->mutable_base(), dest, false);
  SetPoint(record->mutable_location(), dest.Location());
  record->set_value(dest.value);
}

// The element identity is set even when empty, the address only when there is one. The test for a
// listing that cannot be brought back sits in WriteObjectUnion, so a direct call here skips it.
void WriteListingRecord(RecordOptions options, proto::UserListing* record, const UserListing& listing) {
  WriteUserObjectRecord(options, record->mutable_base(), listing, false);
  SetPoint(record->mutable_location(), listing.Location());
  record->set_element_id(listing.elementId);
  if (!listing.address.empty()) record->set_address(listing.address);
}

void WritePinRecord(RecordOptions options, proto::UserPin* record, const UserPin& pin) {
  WriteUserObjectRecord(options, record->mutable_base(), pin, false);
  SetPoint(record->mutable_location(), pin.Location());
  record->set_pin_type(uint32_t(pin.pinType));
  if (!pin.icon.empty()) record->set_icon(pin.icon);
  // Counterpart of the exception in WriteUserObjectRecord. The two conditions must stay opposite,
  // or a pin's colour would be stored twice or lost.
  if (options.v1Format && !pin.color.empty()) record->set_color(pin.color);
  if (!pin.address.empty()) record->set_address(pin.address);
}

void WriteRouteRecord(RecordOptions options, proto::UserRoute* record, const UserRoute& route) {
  WriteUserObjectRecord(options, record->mutable_base(), route, false);
  AddUUIDs(options, record->mutable_segments(), route.segments());
  // The version-1 layout carries the control points as the segments' ends.
  if (!options.v1Format) AddUUIDs(options, record->mutable_control_points(), route.controlPoints());
}

void WriteTrackRecord(RecordOptions options, proto::UserTrack* record, const UserTrack& track) {
  WriteUserObjectRecord(options, record->mutable_base(), track, false);
  AddUUIDs(options, record->mutable_segments(), track.segments());
  AddUUIDs(options, record->mutable_waypoints(), track.waypoints());
}

void WriteRouteSegmentRecord(RecordOptions options, proto::UserRouteSegment* record, const UserRouteSegment& segment) {
  WriteUserObjectRecord(options, record->mutable_base(), segment, true);
  // Values 0 to 2 pass through and everything else becomes RSS_FAILED. The unsigned cast covers
  // negatives as well: -1 turns into 4294967295, which is above 2.
  record->set_status(uint32_t(segment.status) <= 2 ? proto::RouteSegmentStatus(segment.status) : proto::RSS_FAILED);
  // The ends are told apart by position, start first. An end without a start is therefore not
  // written, since it would land in the start's place. These identifiers are raw whatever form the
  // options select.
  if (options.v1Format && segment.startPoint) {
    SetRecordUUID(record->add_end_points(), segment.startPoint->uuid, kUUIDFormRaw);
    if (segment.endPoint) SetRecordUUID(record->add_end_points(), segment.endPoint->uuid, kUUIDFormRaw);
  }
  AddUUIDs(options, record->mutable_children(), segment.children());
  const TransportOptions& transport = segment.options;
  record->set_transport(TransportCodeFromMode(transport.mode));
  if (transport.avoidFerries) record->set_avoid_ferries(true);
  if (transport.avoidUnpaved) record->set_avoid_unpaved(true);
  if (transport.avoidTollways) record->set_avoid_tollways(true);
  if (transport.avoidUphill) record->set_avoid_uphill(true);
  if (transport.avoidDownhill) record->set_avoid_downhill(true);
  record->set_distance(segment.Distance());
  record->set_duration(segment.Duration());
  record->set_language(segment.language);
}

void WriteTrackSegmentRecord(RecordOptions options, proto::UserTrackSegment* record, const UserTrackSegment& segment) {
  WriteUserObjectRecord(options, record->mutable_base(), segment, true);
  AddUUIDs(options, record->mutable_waypoints(), segment.children());
  const std::vector<uint64_t>& indices = segment.waypointIndices();
  // Index i belongs to waypoint i, so no index is written beyond the last child. With 4 children
  // and 3 indices the record gets 4 waypoints and 3 indices.
  size_t count = std::min(segment.children().size(), indices.size());
  auto* out = record->mutable_waypoint_indices();
  out->Reserve(int(count));
  for (size_t i = 0; i < count; ++i) out->AddAlreadyReserved(uint32_t(indices[i]));
  record->set_distance(segment.Distance());
  record->set_duration(segment.Duration());
}

// The five instruction arrays run in parallel: entry i of each describes instruction i. Every loop
// pass must therefore add to all five, even when the text is empty.
void WriteRouteSegmentAuxRecord(RecordOptions options, proto::UserRouteSegmentAux* record,
                                const UserRouteSegment& segment) {
  if (options.writeUUID) SetRecordUUID(record->mutable_uuid(), segment.uuid, RecordUUIDForm(options));
  WritePathRecord(record->mutable_path(), segment.points.data(), segment.points.size());
  proto::UserRouteSegmentAux::Instructions* instructions = record->mutable_instructions();
  int count = int(segment.instructions.size());
  instructions->mutable_point_index()->Reserve(count);
  instructions->mutable_movement()->Reserve(count);
  instructions->mutable_text()->Reserve(count);
  instructions->mutable_distance()->Reserve(count);
  instructions->mutable_time()->Reserve(count);
  for (const RouteInstruction& instruction : segment.instructions) {
    instructions->add_point_index(uint32_t(instruction.pointIndex));
    instructions->add_movement(uint32_t(instruction.movementType));
    instructions->add_text(instruction.text);
    instructions->add_distance(instruction.distance);
    instructions->add_time(instruction.time);
  }
  // The samples message is created only when there are samples, unlike the instructions message,
  // which is present even with no entries.
  if (!segment.samples.empty()) {
    auto* elevation = record->mutable_samples()->mutable_elevation();
    elevation->Reserve(int(segment.samples.size()));
    for (const RouteSample& sample : segment.samples) elevation->AddAlreadyReserved(sample.elevation);
  }
}

// TrackAuxEncoder writes this same record by hand. A field added, dropped or retyped here must be
// changed there too, or the two SerializeUserObjectAux overloads will give different bytes for one
// track.
void WriteTrackSegmentAuxRecord(RecordOptions options, proto::UserTrackSegmentAux* record,
                                const UserTrackSegment& segment) {
  if (options.writeUUID) SetRecordUUID(record->mutable_uuid(), segment.uuid, RecordUUIDForm(options));
  WritePathRecord(record->mutable_path(), segment.points.data(), segment.points.size());
  proto::UserTrackSegmentAux::Samples* samples = record->mutable_samples();
  int count = int(segment.samples.size());
  // These reservations are totals, not increases, so the sample arrays must be empty on entry, as
  // they are in the new record WithAuxRecord makes.
  samples->mutable_time()->Reserve(count);
  samples->mutable_altitude()->Reserve(count);
  samples->mutable_vertical_accuracy()->Reserve(count);
  samples->mutable_speed()->Reserve(count);
  for (const TrackSample& sample : segment.samples) {
    samples->mutable_time()->AddAlreadyReserved(sample.time);
    samples->mutable_altitude()->AddAlreadyReserved(sample.altitude);
    samples->mutable_vertical_accuracy()->AddAlreadyReserved(sample.verticalAccuracy);
    samples->mutable_speed()->AddAlreadyReserved(sample.speed);
  }
}

// The kind field alone decides the downcast, so it must match the object's real class. Every
// refusal comes before the record is touched: a null object, an unsupported kind or a listing that
// could not be restored.
bool WriteObjectUnion(RecordOptions options, proto::ObjectUnion* record, const UserObject* object) {
  if (!object) return false;
  switch (object->kind) {
    case UK_GROUP:
      WriteGroupRecord(options, record->mutable_group(), static_cast<const UserGroup&>(*object));
      return true;
    case UK_DEST:
      WriteDestRecord(options, record->mutable_dest(), static_cast<const UserDest&>(*object));
      return true;
    case UK_LISTING: {
      const auto& listing = static_cast<const UserListing&>(*object);
      // Without its map object a listing is still worth keeping when its element
      // identity or address can bring it back; with neither the record would be one no
      // reader accepts.
      if (!listing.mapObject() && listing.elementId.empty() && listing.address.empty()) return false;
      WriteListingRecord(options, record->mutable_listing(), listing);
      return true;
    }
    case UK_PIN:
      WritePinRecord(options, record->mutable_pin(), static_cast<const UserPin&>(*object));
      return true;
    case UK_ROUTE_SEG:
      WriteRouteSegmentRecord(options, record->mutable_route_segment(), static_cast<const UserRouteSegment&>(*object));
      return true;
    case UK_TRACK_SEG:
      WriteTrackSegmentRecord(options, record->mutable_track_segment(), static_cast<const UserTrackSegment&>(*object));
      return true;
    case UK_ROUTE:
      WriteRouteRecord(options, record->mutable_route(), static_cast<const UserRoute&>(*object));
      return true;
    case UK_TRACK:
      WriteTrackRecord(options, record->mutable_track(), static_cast<const UserTrack&>(*object));
      return true;
    default:
      return false;
  }
}

// The record is built before the output is cleared, so a refused object leaves the caller's string
// as it was. If protobuf itself fails afterwards, the old contents are already gone.
bool SerializeUserObject(RecordOptions options, std::string* output, const UserObject* object) {
  proto::ObjectUnion record;
  if (!WriteObjectUnion(options, &record, object)) return false;
  output->clear();
  return record.SerializeToString(output);
}

namespace {

// Builds the bulk-data record of a route or track segment and hands it to use; false for
// any other kind.
template <class Use>
bool WithAuxRecord(RecordOptions options, const UserObject* object, Use use) {
  if (!object) return false;
  if (object->kind == UK_ROUTE_SEG) {
    proto::UserRouteSegmentAux record;
    WriteRouteSegmentAuxRecord(options, &record, static_cast<const UserRouteSegment&>(*object));
    // The record is a local that dies on return, so use must finish with it during the call and
    // keep no pointer to it.
    return use(record);
  }
  if (object->kind == UK_TRACK_SEG) {
    proto::UserTrackSegmentAux record;
    WriteTrackSegmentAuxRecord(options, &record, static_cast<const UserTrackSegment&>(*object));
    return use(record);
  }
  return false;
}

}  // namespace

// Tracks take the message route here too, not TrackAuxEncoder. For null and for kinds without bulk
// data the output string is left alone.
bool SerializeUserObjectAux(RecordOptions options, std::string* output, const UserObject* object) {
  return WithAuxRecord(options, object, [output](const google::protobuf::MessageLite& record) {
    output->clear();
    return record.SerializeToString(output);
  });
}

namespace {

// The wire form of a track segment's bulk data, written straight from the segment: its
// arrays are all of fixed width, so the bytes are known without a message, and a long
// track (tens of megabytes) is gone over once instead of copied into the message's
// arrays and then out of them again. The bytes are those the message would give.
class TrackAuxEncoder {
 public:
  // Computes the nested lengths up front, because on the wire a length comes before its content.
  // The segment is kept by reference and must stay alive and unchanged until write is done, or the
  // bytes would no longer fit the sizes.
  TrackAuxEncoder(RecordOptions options, const UserTrackSegment& segment)
      : segment_(segment), writeUUID_(options.writeUUID) {
    if (writeUUID_) {
      proto::UUID uuid;
      SetRecordUUID(&uuid, segment.uuid, RecordUUIDForm(options));
      uuid_ = uuid.SerializeAsString();
    }
    const size_t points = segment.points.size();
    const size_t samples = segment.samples.size();
    // The widths 4 and 8 must equal the sizes of the values that write fetches for the same
    // fields, or write would run past the buffer. Three points take 12 bytes per array, 14 with
    // tag and length, so pathSize_ is 28.
    pathSize_ = Packed(3, points * 4) + Packed(4, points * 4);
    samplesSize_ = Packed(1, samples * 8) + Packed(4, samples * 4) + Packed(6, samples * 4) + Packed(7, samples * 4);
  }

  size_t size() const {
    // Path and samples are counted even when empty, since the message writer always creates both;
    // each then costs two bytes, a tag and a zero length. With 3 points, 3 samples and no
    // identifier, pathSize_ is 28 and samplesSize_ 68, so the total is 30 + 70 = 100.
    size_t size = Field(2, pathSize_) + Field(3, samplesSize_);
    // The flag is tested, not whether uuid_ is empty, because the message keeps a uuid field that
    // is present but has no content.
    if (writeUUID_) size += Field(1, uuid_.size());
    return size;
  }

  // Needs size() bytes at out. Fields go out in ascending number, inside the nested messages too,
  // as protobuf writes them; reordering would break the match with the message's bytes.
  void write(uint8_t* out) const {
    if (writeUUID_) {
      out = Header(out, 1, uuid_.size());
      out = std::copy(uuid_.begin(), uuid_.end(), out);
    }
    const auto& points = segment_.points;
    out = Header(out, 2, pathSize_);
    out = Each(out, 3, points, [](const Vec2Ci& point) { return point.x; });
    out = Each(out, 4, points, [](const Vec2Ci& point) { return point.y; });
    const auto& samples = segment_.samples;
    out = Header(out, 3, samplesSize_);
    out = Each(out, 1, samples, [](const TrackSample& sample) { return sample.time; });
    out = Each(out, 4, samples, [](const TrackSample& sample) { return sample.altitude; });
    out = Each(out, 6, samples, [](const TrackSample& sample) { return sample.verticalAccuracy; });
    Each(out, 7, samples, [](const TrackSample& sample) { return sample.speed; });
  }

 private:
  // The protobuf wire type shared by nested messages and packed arrays, the two things this
  // encoder writes.
  static constexpr uint32_t kLengthDelimited = 2;

  // A varint carries 7 bits per byte, so 127 takes one byte and 128 takes two. The loop must match
  // the one in Varint step for step.
  static size_t VarintSize(uint64_t value) {
    size_t size = 1;
    for (; value >= 0x80; value >>= 7) ++size;
    return size;
  }
  static uint8_t* Varint(uint8_t* out, uint64_t value) {
    // The low 7 bits go first, with the top bit marking that more follow. 300 becomes AC 02: 300 |
    // 0x80 cut to a byte is AC, and 300 >> 7 is 2.
    for (; value >= 0x80; value >>= 7) *out++ = uint8_t(value | 0x80);
    *out++ = uint8_t(value);
    return out;
  }
  // Size of a whole field: tag, length and content. Field(3, 12) is 1 + 1 + 12 = 14.
  static size_t Field(uint32_t number, size_t length) {
    return VarintSize(number << 3 | kLengthDelimited) + VarintSize(length) + length;
  }
  // A packed array is left out when it is empty.
  static size_t Packed(uint32_t number, size_t length) { return length ? Field(number, length) : 0; }
  static uint8_t* Header(uint8_t* out, uint32_t number, size_t length) {
    return Varint(Varint(out, number << 3 | kLengthDelimited), length);
  }
  // The values little-endian, as the wire has them and as this machine keeps them.
  template <class List, class Get>
  static uint8_t* Each(uint8_t* out, uint32_t number, const List& list, Get get) {
    // Writes nothing, not even a header, just as Packed counts 0 for an empty array.
    if (list.empty()) return out;
    using Value = decltype(get(list.front()));
    // The copy below keeps the machine's byte order, so a build for a big-endian machine has to
    // stop here.
    static_assert(std::endian::native == std::endian::little);
    out = Header(out, number, list.size() * sizeof(Value));
    for (const auto& item : list) {
      const Value value = get(item);
      // Headers vary in length, so out may not be aligned for the value; memcpy copes with that
      // where a direct store might not.
      std::memcpy(out, &value, sizeof(Value));
      out += sizeof(Value);
    }
    return out;
  }

  const UserTrackSegment& segment_;
  bool writeUUID_;
  std::string uuid_;
  size_t pathSize_ = 0;
  size_t samplesSize_ = 0;
};

}  // namespace

// Returns null for a null object, a kind without bulk data or a failed write. Not all of those
// paths set *size, so it has meaning only when the result is not null. Tracks go through the
// encoder, which leaves WithAuxRecord just the route segments.
std::unique_ptr<char[]> SerializeUserObjectAux(RecordOptions options, const UserObject* object, size_t* size) {
  std::unique_ptr<char[]> bytes;
  if (object && object->kind == UK_TRACK_SEG) {
    const TrackAuxEncoder encoder(options, static_cast<const UserTrackSegment&>(*object));
    *size = encoder.size();
    bytes.reset(new char[std::max<size_t>(*size, 1)]);  // left uninitialised: every byte is written below
    encoder.write(reinterpret_cast<uint8_t*>(bytes.get()));
    return bytes;
  }
  const bool written = WithAuxRecord(options, object, [&](const google::protobuf::MessageLite& record) {
    // Writing into a raw array does not check for required fields, so that is done first.
    if (!record.IsInitialized()) return false;
    *size = record.ByteSizeLong();
    bytes.reset(new char[std::max<size_t>(*size, 1)]);  // left uninitialised: every byte is written below
    // Relies on the nested sizes that ByteSizeLong cached just above, so the record must not
    // change in between. Comparing the end pointer confirms that exactly *size bytes were written.
    return record.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(bytes.get())) ==
           reinterpret_cast<uint8_t*>(bytes.get()) + *size;
  });
  // The buffer may already exist when the length comparison fails; dropping it keeps null as the
  // one sign of failure.
  if (!written) bytes.reset();
  return bytes;
}

}  // namespace udb
