/*
 * Turns a fixed object tree into stored records and back, and builds raw Protocol Buffers bytes by
 * hand. SampleTree flattens its tree into a list; MemoryStore::Write serializes that list into two
 * maps keyed by uuid, and Read rebuilds the objects in the reader's registry, where Get finds
 * them. The uuid is what ties an object to its record, its aux bytes and its copy read back, so
 * sample ids must differ. Wire stands apart from this round trip and its calls chain.
 */
#include "RecordTestSupport.h"

#include <set>

#include "app/UDB/UserObjectTree.h"

namespace udbtest {

// The low three bits hold the wire type and the rest the field number: field 2 with type 2 gives 2
// << 3 | 2 = 18.
void Wire::Key(int field, int wireType) { PutVarint(uint64_t(field) << 3 | uint64_t(wireType)); }

void Wire::PutVarint(uint64_t value) {
  while (value >= 0x80) {
    // The cast keeps the low eight bits, seven of value plus the continuation bit. 300 becomes
    // 0xAC, then 0x02; zero skips the loop and still takes one byte.
    bytes_.push_back(char(value | 0x80));
    value >>= 7;
  }
  bytes_.push_back(char(value));
}

void Wire::PutLittleEndian(uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes_.push_back(char(value >> (8 * i)));
}

Wire& Wire::Varint(int field, uint64_t value) {
  Key(field, 0);
  PutVarint(value);
  return *this;
}

Wire& Wire::Fixed32(int field, uint32_t value) {
  Key(field, 5);
  PutLittleEndian(value, 4);
  return *this;
}

Wire& Wire::Fixed64(int field, uint64_t value) {
  Key(field, 1);
  PutLittleEndian(value, 8);
  return *this;
}

Wire& Wire::Bytes(int field, std::string_view bytes) {
  Key(field, 2);
  PutVarint(bytes.size());
  bytes_.append(bytes);
  return *this;
}

Wire& Wire::PackedVarints(int field, const std::vector<uint64_t>& values) {
  // The body is built apart because its byte length must precede it. An empty list still writes
  // the key and a zero length.
  Wire body;
  for (uint64_t value : values) body.PutVarint(value);
  return Bytes(field, body.bytes());
}

UUID CountingUUID(uint8_t n) {
  UUID uuid;
  // The sum wraps at 256, so n = 250 gives 250 to 255, then 0 to 9.
  for (size_t i = 0; i < 16; ++i) uuid.bytes[i] = uint8_t(n + i);
  return uuid;
}

namespace {

template <class T>
RefPtr<T> Make(const std::string& name, uint8_t id) {
  RefPtr<T> object(new T);
  object->name = name;
  object->uuid = CountingUUID(id);
  object->created = 725760000.25 + id;
  object->modified = 725760100.5 + id;
  return object;
}

RefPtr<UserPin> PinAt(const std::string& name, uint8_t id, unsigned x, unsigned y, int32_t type) {
  RefPtr<UserPin> pin = Make<UserPin>(name, id);
  pin->location = {x, y};
  pin->pinType = type;
  return pin;
}

}  // namespace

SampleTree::SampleTree() {
  root = Make<UserGroup>("root", 1);
  pin = PinAt("pin", 20, 1000, 2000, UserPin::kNewPin);
  pin->notes = "notes";
  pin->extraText = "extra";
  pin->color = "#ff0000";
  pin->icon = "star";
  pin->address = "1 High Street";
  pin->hidden = true;
  pin->elevation = 123.456;
  pin->images = {"asset-1", "asset-2"};
  const uint32_t path[] = {1, 4, 9};
  pin->SetAssociatedPDBPath(path, 3);

  dest = Make<UserDest>("dest", 40);
  dest->location = {3000, 4000};
  dest->value = 200;
  dest->placeId = 77;

  listing = Make<UserListing>("listing", 60);
  listing->location = {5000, 6000};
  listing->elementId = "not an identity";
  listing->address = "Market Square";

  inner = Make<UserGroup>("inner", 80);
  inner->color = "#00ff00";
  inner->AddChild(pin.get());

  route = Make<UserRoute>("route", 100);
  route->AppendDestination(PinAt("a", 120, 10, 10, UserPin::kRouteControlPoint).get(), nullptr);
  // ab and bc are plain pointers used after the temporary RefPtrs are gone, so they rely on the
  // route keeping the segments alive.
  UserRouteSegment* ab = route->AppendDestination(PinAt("b", 140, 50, 10, UserPin::kRouteControlPoint).get(),
                                                  Make<UserRouteSegment>("", 160).get());
  UserRouteSegment* bc = route->AppendDestination(PinAt("c", 180, 90, 30, UserPin::kRouteControlPoint).get(),
                                                  Make<UserRouteSegment>("", 200).get());
  ab->AddChild(PinAt("via", 220, 30, 12, UserPin::kRouteControlPoint).get());
  ab->options = {7, true, false, true, false, true};
  ab->status = UserRouteSegment::kFailed;
  ab->distance = 1234.5;
  ab->duration = 600.25;
  ab->language = "de";
  for (unsigned i = 0; i <= 40; ++i) ab->AppendPoint({10 + i, 10 + i % 3});
  ab->instructions = {{0, 1, "Start", 20, 3}, {20, -2, "Turn left", 30.5, 7.25}};
  // Adds one sample per point, so it must follow the loop that appends them. The 41 values run
  // from 25 to 35 in steps of 0.25, which a float holds exactly.
  for (size_t i = 0; i < ab->points.size(); ++i) ab->samples.push_back({float(100 + i) / 4});
  ab->RecomputeBounds();
  bc->options.mode = 64;
  bc->AppendPoint({50, 10});
  bc->AppendPoint({90, 30});
  bc->RecomputeBounds();

  track = Make<UserTrack>("track", 240);
  for (uint8_t s = 0; s < 2; ++s) {
    // The segments get ids 250 and 245, and their pins 2, 3, 5 and 6, clear of the ids used above.
    RefPtr<UserTrackSegment> segment = Make<UserTrackSegment>("", uint8_t(250 - s * 5));
    for (unsigned i = 0; i < 30; ++i) {
      segment->AppendPoint({7000 + i + s * 100, 8000 + i * 2});
      TrackSample& sample = segment->AppendSample();
      sample.time = 725760000 + i * 1.5;
      sample.altitude = float(i) * 0.5f;
      sample.verticalAccuracy = 3;
      // Sample 4 alone has a negative speed, so the data covers that case too.
      sample.speed = i == 4 ? -1.0f : 1.25f;
    }
    segment->InsertWaypoint(PinAt("w" + std::to_string(s), uint8_t(2 + s), 7005, 8010, UserPin::kTrackWaypoint).get(),
                            5);
    segment->InsertWaypoint(PinAt("m" + std::to_string(s), uint8_t(5 + s), 7020, 8040, UserPin::kTrackMarker).get(),
                            20);
    segment->distance = 987.5 + s;
    segment->duration = 44.5;
    segment->RecomputeBounds();
    track->AddSegment(segment.get());
  }
  track->AddWaypoint(PinAt("own", 8, 7100, 8100, UserPin::kTrackWaypoint).get());

  // Built in memory, so their bulk data is present.
  for (const auto& segment : route->segments()) segment->auxLoaded = true;
  for (const auto& segment : track->segments()) segment->auxLoaded = true;
  // The element type is spelled out because the pointers have different classes and a bare braced
  // list would not deduce one.
  for (UserObject* child : std::initializer_list<UserObject*>{pin.get(), dest.get(), listing.get(), inner.get(),
                                                              route.get(), track.get()}) {
    root->AddChild(child);
  }
  std::set<UserObject*> seen;
  VisitUserObjects(root.get(), [&](UserObject* object) {
    // pin hangs under both inner and root, so the walk can meet it twice; the set keeps its first
    // position only.
    if (seen.insert(object).second) objects.push_back(object);
    return true;
  });
}

void MemoryStore::Write(udb::RecordOptions options, const std::vector<UserObject*>& objects) {
  for (UserObject* object : objects) {
    std::string bytes;
    // An object whose serializer returns false gets no entry and no count. A repeated uuid
    // replaces the earlier bytes.
    if (udb::SerializeUserObject(options, &bytes, object)) records[object->uuid] = bytes;
    if (udb::SerializeUserObjectAux(options, &bytes, object)) aux[object->uuid] = bytes;
  }
}

void MemoryStore::Read() {
  for (const auto& [uuid, bytes] : records) {
    // Growing a deque at the end leaves references to earlier records valid, and pop_back below
    // drops only the record that failed.
    udb::proto::ObjectUnion& record = parsed.emplace_back();
    if (!record.ParseFromString(bytes)) {
      ++failedParse;
      parsed.pop_back();
      continue;
    }
    if (!reader.CreateObject(&record, uuid)) ++failedCreate;
  }
  // Linking waits until every record has been through creation, since the map runs in uuid order
  // and root, with id 1, comes before its children. Records that failed creation are still tried
  // here.
  for (const udb::proto::ObjectUnion& record : parsed) {
    if (!reader.LinkObject(record)) ++failedLink;
  }
  for (const auto& [uuid, bytes] : aux) {
    // Aux bytes come last because they need an existing object; a uuid missing from the registry
    // counts as a failure.
    UserObject* segment = Get(uuid);
    if (!segment || !udb::ApplyUserObjectAux(bytes, segment)) ++failedAux;
  }
}

UserObject* MemoryStore::Get(const UUID& uuid) const {
  auto it = reader.registry.find(uuid);
  return it == reader.registry.end() ? nullptr : it->second.get();
}

}  // namespace udbtest
