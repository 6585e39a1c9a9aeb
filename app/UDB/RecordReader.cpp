/*
 * Turns protobuf records of the user database back into linked objects, in two passes over the
 * same records. Creating makes a blank object of the record's kind and files it in the registry
 * under its identifier; linking finds that object again, fills in its fields and resolves its
 * references to others. An object that a record refers to must therefore be created, or be within
 * reach of the lookup hook, before that record is linked. The points, instructions and samples of
 * path segments come from separate auxiliary records, applied by free functions to a segment that
 * already exists.
 */
#include "app/UDB/RecordReader.h"

#include <climits>
#include <utility>

#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/Logging.h"

namespace udb {

namespace {

// The common part of the union's member; null for an empty union.
proto::UserObject* MutableBase(proto::ObjectUnion* record) {
  // The mutable accessors add a base that is missing, so CreateObject can write an identifier into
  // it. A new kind of object needs a case here as well as in CreateObject and LinkObject.
  switch (record->object_case()) {
    case proto::ObjectUnion::kGroup:
      return record->mutable_group()->mutable_base();
    case proto::ObjectUnion::kDest:
      return record->mutable_dest()->mutable_base();
    case proto::ObjectUnion::kListing:
      return record->mutable_listing()->mutable_base();
    case proto::ObjectUnion::kPin:
      return record->mutable_pin()->mutable_base();
    case proto::ObjectUnion::kRoute:
      return record->mutable_route()->mutable_base();
    case proto::ObjectUnion::kTrack:
      return record->mutable_track()->mutable_base();
    case proto::ObjectUnion::kRouteSegment:
      return record->mutable_route_segment()->mutable_base();
    case proto::ObjectUnion::kTrackSegment:
      return record->mutable_track_segment()->mutable_base();
    default:
      return nullptr;
  }
}

// The record's own identifier: base, object and uuid present and valid.
std::optional<UUID> OwnUUID(const proto::UserObject& base) {
  // Only the form is checked here; a null identifier is turned away later, by Register.
  if (!base.has_object() || !base.object().has_uuid()) return std::nullopt;
  return ReadRecordUUID(base.object().uuid());
}

// A point lacking a coordinate leaves the location as it was. The link methods ignore the result,
// so such a point does not fail the whole object.
bool ReadLocation(const proto::Point& point, UserObject* object) {
  if (!point.has_x() || !point.has_y()) return false;
  object->location = {point.x(), point.y()};
  return true;
}

// The box is taken whole or not at all, since a missing side would read as the field's default. It
// stands until an auxiliary record is applied, which recomputes the bounds after setting the
// points.
void ReadSegmentBounds(const proto::UserObject& base, UserPathSegment* segment) {
  if (!base.has_bounds()) return;
  const proto::Bounds2& box = base.bounds();
  if (!box.has_min_x() || !box.has_min_y() || !box.has_max_x() || !box.has_max_y()) return;
  segment->bounds = {{{box.min_x(), box.min_y()}, {box.max_x(), box.max_y()}}};
}

template <class Message>
bool ParseBytes(std::string_view bytes, Message* message) {
  // ParseFromArray takes its length as an int, so a larger size would not survive the conversion.
  if (bytes.size() > size_t(INT_MAX)) return false;
  return message->ParseFromArray(bytes.data(), int(bytes.size()));
}

}  // namespace

// The first object registered under an identifier keeps it: a second one is refused, not swapped
// in. The object's own uuid is set only after the insertion succeeded, so a refused object is left
// unchanged.
bool RecordReader::Register(const UUID& uuid, UserObject* object) {
  if (!object || uuid.IsNull()) return false;
  auto [it, inserted] = registry.try_emplace(uuid, object);
  if (!inserted) return false;
  object->uuid = uuid;
  return true;
}

// The hook is asked first, so an object it returns takes precedence over one registered here under
// the same identifier. Without a hook, or when it finds nothing, the registry decides; null means
// neither knows the identifier.
RefPtr<UserObject> RecordReader::Lookup(const UUID& uuid, UserObject* referrer) {
  if (lookup) {
    RefPtr<UserObject> found = lookup(uuid, referrer);
    if (found) return found;
  }
  auto it = registry.find(uuid);
  return it == registry.end() ? nullptr : it->second;
}

RefPtr<UserObject> RecordReader::Lookup(const proto::UUID& uuid, UserObject* referrer) {
  std::optional<UUID> id = ReadRecordUUID(uuid);
  return id ? Lookup(*id, referrer) : nullptr;
}

// The link methods cast the result to a concrete class without a further check, and this
// comparison is what makes those casts valid. An object of the wrong kind counts as not found.
RefPtr<UserObject> RecordReader::LookupKind(const proto::UUID& uuid, UserObject* referrer, UserObjectKind kind) {
  RefPtr<UserObject> found = Lookup(uuid, referrer);
  if (!found || found->kind != kind) return nullptr;
  return found;
}

// The parameter holds a reference to the new object, so one that Register refuses is released on
// return. That covers a record without a valid identifier and one whose identifier is already
// taken.
RefPtr<UserObject> RecordReader::Create(const proto::UserObject* base, RefPtr<UserObject> object) {
  if (!base) return nullptr;
  std::optional<UUID> uuid = OwnUUID(*base);
  if (!uuid || !Register(*uuid, object.get())) return nullptr;
  return object;
}

// This and the creators that follow differ only in the class they make. The object stays blank
// apart from its uuid until the matching link method runs, which lets records refer to each other
// in any order.
RefPtr<UserObject> RecordReader::CreateGroup(const proto::UserGroup& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserGroup);
}
RefPtr<UserObject> RecordReader::CreateDest(const proto::UserDest& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserDest);
}
RefPtr<UserObject> RecordReader::CreateListing(const proto::UserListing& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserListing);
}
RefPtr<UserObject> RecordReader::CreatePin(const proto::UserPin& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserPin);
}
RefPtr<UserObject> RecordReader::CreateRoute(const proto::UserRoute& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserRoute);
}
RefPtr<UserObject> RecordReader::CreateTrack(const proto::UserTrack& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserTrack);
}
RefPtr<UserObject> RecordReader::CreateRouteSegment(const proto::UserRouteSegment& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserRouteSegment);
}
RefPtr<UserObject> RecordReader::CreateTrackSegment(const proto::UserTrackSegment& record) {
  return Create(record.has_base() ? &record.base() : nullptr, new UserTrackSegment);
}

// For records filed under an identifier outside the record itself. The record is changed: base,
// object and uuid are added where missing and the identifier is written in, because linking later
// finds the object through the record's own identifier. The same changed record must therefore be
// passed to LinkObject.
RefPtr<UserObject> RecordReader::CreateObject(proto::ObjectUnion* record, const UUID& uuid) {
  proto::UserObject* base = MutableBase(record);
  if (!base) return nullptr;
  proto::UUID* own = base->mutable_object()->mutable_uuid();
  // An identifier the record carries must be the one it is filed under: taking either
  // silently would put the object where its owner does not look for it.
  if (own->has_raw() || (own->has_first() && own->has_second())) {
    // A raw identifier of the wrong length gives no value and is refused like one that differs. A
    // record with just one of the two integer halves does not come here; it counts as having none
    // and both halves are overwritten.
    std::optional<UUID> embedded = ReadRecordUUID(*own);
    if (!embedded || *embedded != uuid) return nullptr;
  }
  own->set_first(UUIDFirst(uuid));
  own->set_second(UUIDSecond(uuid));
  switch (record->object_case()) {
    case proto::ObjectUnion::kGroup:
      return CreateGroup(record->group());
    case proto::ObjectUnion::kDest:
      return CreateDest(record->dest());
    case proto::ObjectUnion::kListing:
      return CreateListing(record->listing());
    case proto::ObjectUnion::kPin:
      return CreatePin(record->pin());
    case proto::ObjectUnion::kRoute:
      return CreateRoute(record->route());
    case proto::ObjectUnion::kTrack:
      return CreateTrack(record->track());
    case proto::ObjectUnion::kRouteSegment:
      return CreateRouteSegment(record->route_segment());
    case proto::ObjectUnion::kTrackSegment:
      return CreateTrackSegment(record->track_segment());
    default:
      return nullptr;
  }
}

// Needs the object to be registered already, and returns false when it is not. What a missing
// reference does depends on the kind: a group goes on without it, while routes, tracks and their
// segments fail.
bool RecordReader::LinkObject(const proto::ObjectUnion& record) {
  switch (record.object_case()) {
    case proto::ObjectUnion::kGroup:
      return LinkGroup(record.group());
    case proto::ObjectUnion::kDest:
      return LinkDest(record.dest());
    case proto::ObjectUnion::kListing:
      return LinkListing(record.listing());
    case proto::ObjectUnion::kPin:
      return LinkPin(record.pin());
    case proto::ObjectUnion::kRoute:
      return LinkRoute(record.route());
    case proto::ObjectUnion::kTrack:
      return LinkTrack(record.track());
    case proto::ObjectUnion::kRouteSegment:
      return LinkRouteSegment(record.route_segment());
    case proto::ObjectUnion::kTrackSegment:
      return LinkTrackSegment(record.track_segment());
    default:
      return false;
  }
}

// Searches only the registry, not the lookup hook, so linking fills objects registered with this
// reader and leaves the hook's objects alone. The pointer is borrowed: the registry keeps the
// object alive.
UserObject* RecordReader::Find(const proto::UserObject& base, UserObjectKind kind) {
  std::optional<UUID> uuid = OwnUUID(base);
  if (!uuid) return nullptr;
  auto it = registry.find(*uuid);
  if (it == registry.end()) return nullptr;
  // Two records may share an identifier; an object is only ever filled from records of
  // its own kind.
  if (it->second->kind != kind) return nullptr;
  return it->second.get();
}

// Fields absent from the record keep the value the object has, so a blank object keeps its
// defaults. Only a missing identity part makes it fail, and that is tested before anything is
// written.
bool ReadUserObjectRecord(const proto::UserObject& record, UserObject* object) {
  if (!record.has_object()) return false;
  const proto::Object& identity = record.object();
  if (identity.has_created()) object->created = SecondsFromRecordTime(identity.created());
  if (identity.has_modified()) object->modified = SecondsFromRecordTime(identity.modified());
  if (record.has_hidden()) object->hidden = record.hidden();
  if (record.has_extra_text()) object->extraText = record.extra_text();
  if (record.has_name()) object->name = record.name();
  if (record.has_notes()) object->notes = record.notes();
  if (record.has_color()) object->color = record.color();
  // A new place id makes the old path stale, so the path is cleared. The record's own path must be
  // set after this step, or the clearing would wipe it.
  if (record.has_place_id()) {
    object->placeId = int32_t(record.place_id());
    object->placePath.clear();
  }
  if (record.place_path_size() > 0)
    object->SetAssociatedPDBPath(record.place_path().data(), size_t(record.place_path_size()));
  for (const std::string& image : record.images()) object->AddImage(image);
  if (record.has_elevation()) object->elevation = double(record.elevation());
  return true;
}

// Missing members do not fail a group: they are reported through memberNotFound, if set, and the
// others are still added in record order. False means only that the group itself was not found or
// has no readable base.
bool RecordReader::LinkGroup(const proto::UserGroup& record) {
  if (!record.has_base()) return false;
  auto* group = FindAs<UserGroup>(record.base(), UK_GROUP);
  if (!group || !ReadUserObjectRecord(record.base(), group)) return false;
  auto add = [&](RefPtr<UserObject> member) {
    if (!member) return;
    // A member that holds the group (it or one of its ancestors) would make every later
    // walk of the tree endless.
    if (!group->AddChild(member.get())) {
      LOG(WARNING) << "UDB: group " << group->uuid.ToString() << " skips member " << member->uuid.ToString()
                   << ", which contains the group";
    }
  };
  // Each member is looked up once: a big group's members are most of a home's records.
  auto link = [&](const UUID& uuid) {
    RefPtr<UserObject> member = Lookup(uuid, group);
    if (member)
      add(std::move(member));
    else if (memberNotFound && !uuid.IsNull())
      memberNotFound(group->uuid, uuid);
  };
  // Members come either as identifier messages or as a flat list of integers, two per member; the
  // list is read only when there are no messages. Four integers a, b, c, d give the members (a, b)
  // and (c, d), and an odd one at the end is passed over. A message that is no valid identifier is
  // skipped without a report.
  if (record.members_size() > 0) {
    for (const proto::UUID& member : record.members())
      if (std::optional<UUID> uuid = ReadRecordUUID(member)) link(*uuid);
  } else {
    const auto& ids = record.member_ids();
    for (int i = 0; i + 1 < ids.size(); i += 2) link(UUIDFromHalves(ids.Get(i), ids.Get(i + 1)));
  }
  return true;
}

bool RecordReader::LinkDest(const proto::UserDest& record) {
  if (!record.has_base()) return false;
  auto* dest = FindAs<UserDest>(record.base(), UK_DEST);
  if (!dest || !ReadUserObjectRecord(record.base(), dest)) return false;
  if (record.has_location()) ReadLocation(record.location(), dest);
  if (record.has_value()) dest->value = uint8_t(record.value());
  return true;
}

bool RecordReader::LinkListing(const proto::UserListing& record) {
  if (!record.has_base()) return false;
  auto* listing = FindAs<UserListing>(record.base(), UK_LISTING);
  if (!listing || !ReadUserObjectRecord(record.base(), listing)) return false;
  if (record.has_location()) ReadLocation(record.location(), listing);
  if (record.has_element_id()) {
    // The old map object is let go before the id changes, and the restoring call comes last so
    // that it runs with the new elementId in place.
    listing->SetMapObject(nullptr);
    listing->elementId = record.element_id();
    listing->RestoreMapObject();
  }
  if (record.has_address()) listing->address = record.address();
  return true;
}

bool RecordReader::LinkPin(const proto::UserPin& record) {
  if (!record.has_base()) return false;
  auto* pin = FindAs<UserPin>(record.base(), UK_PIN);
  if (!pin || !ReadUserObjectRecord(record.base(), pin)) return false;
  if (record.has_location()) ReadLocation(record.location(), pin);
  if (record.has_pin_type()) pin->pinType = int32_t(record.pin_type());
  if (record.has_icon()) pin->icon = record.icon();
  // Assigned after the base's fields, so a color given in the pin's own part wins over one in its
  // base.
  if (record.has_color()) pin->color = record.color();
  if (record.has_address()) pin->address = record.address();
  return true;
}

// Segments and control points are added in record order. Any reference that is missing, of another
// kind or not accepted by AddSegment empties the route again and fails it; the fields read from
// the base stay set.
bool RecordReader::LinkRoute(const proto::UserRoute& record) {
  if (!record.has_base()) return false;
  auto* route = FindAs<UserRoute>(record.base(), UK_ROUTE);
  if (!route || !ReadUserObjectRecord(record.base(), route)) return false;
  // A route with a gap would be a different route: all of it or none.
  for (const proto::UUID& reference : record.segments()) {
    RefPtr<UserObject> segment = LookupKind(reference, route, UK_ROUTE_SEG);
    if (!segment || !route->AddSegment(static_cast<UserPathSegment*>(segment.get()))) {
      route->Clear();
      return false;
    }
  }
  for (const proto::UUID& reference : record.control_points()) {
    RefPtr<UserObject> pin = LookupKind(reference, route, UK_PIN);
    if (!pin) {
      route->Clear();
      return false;
    }
    route->AddControlPoint(static_cast<UserPin*>(pin.get()));
  }
  return true;
}

// Segments must be of the track kind and waypoints must be pins; the first reference that does not
// resolve ends the linking with false.
bool RecordReader::LinkTrack(const proto::UserTrack& record) {
  if (!record.has_base()) return false;
  auto* track = FindAs<UserTrack>(record.base(), UK_TRACK);
  if (!track || !ReadUserObjectRecord(record.base(), track)) return false;
  for (const proto::UUID& reference : record.segments()) {
    RefPtr<UserObject> segment = LookupKind(reference, track, UK_TRACK_SEG);
    if (!segment || !track->AddSegment(static_cast<UserPathSegment*>(segment.get()))) return false;
  }
  for (const proto::UUID& reference : record.waypoints()) {
    RefPtr<UserObject> pin = LookupKind(reference, track, UK_PIN);
    if (!pin) return false;
    track->AddWaypoint(static_cast<UserPin*>(pin.get()));
  }
  return true;
}

bool RecordReader::LinkRouteSegment(const proto::UserRouteSegment& record) {
  if (!record.has_base()) return false;
  auto* segment = FindAs<UserRouteSegment>(record.base(), UK_ROUTE_SEG);
  if (!segment || !ReadUserObjectRecord(record.base(), segment)) return false;
  ReadSegmentBounds(record.base(), segment);
  // Values below 3 are kept and anything else becomes kFailed: 1 stays 1, 7 turns into kFailed. A
  // status unknown to this code thus never reaches the object as a bare number.
  if (record.has_status()) segment->status = record.status() < 3 ? int32_t(record.status()) : UserRouteSegment::kFailed;
  // No end points leave both ends as they were, one sets only the start, and entries after the
  // second are ignored. An end point that is listed must resolve to a pin, or the segment fails.
  if (record.end_points_size() > 0) {
    RefPtr<UserObject> start = LookupKind(record.end_points(0), segment, UK_PIN);
    if (!start) return false;
    segment->startPoint = static_cast<UserPin*>(start.get());
    if (record.end_points_size() > 1) {
      RefPtr<UserObject> end = LookupKind(record.end_points(1), segment, UK_PIN);
      if (!end) return false;
      segment->endPoint = static_cast<UserPin*>(end.get());
    }
  }
  for (const proto::UUID& reference : record.children()) {
    RefPtr<UserObject> pin = LookupKind(reference, segment, UK_PIN);
    if (!pin || !segment->AddChild(pin.get())) return false;
  }
  // The options are built afresh and replace the old ones as a whole, so a flag absent from the
  // record counts as off. The transport code 4294967298, which is 2^32 + 2, becomes mode 7.
  TransportOptions options;
  options.mode = TransportModeFromCode(record.transport());
  options.avoidFerries = record.has_avoid_ferries() && record.avoid_ferries();
  options.avoidUnpaved = record.has_avoid_unpaved() && record.avoid_unpaved();
  options.avoidTollways = record.has_avoid_tollways() && record.avoid_tollways();
  options.avoidUphill = record.has_avoid_uphill() && record.avoid_uphill();
  options.avoidDownhill = record.has_avoid_downhill() && record.avoid_downhill();
  segment->options = options;
  if (record.has_distance()) segment->distance = record.distance();
  if (record.has_duration()) segment->duration = record.duration();
  if (record.has_language()) segment->language = record.language();
  return true;
}

bool RecordReader::LinkTrackSegment(const proto::UserTrackSegment& record) {
  if (!record.has_base()) return false;
  auto* segment = FindAs<UserTrackSegment>(record.base(), UK_TRACK_SEG);
  if (!segment || !ReadUserObjectRecord(record.base(), segment)) return false;
  ReadSegmentBounds(record.base(), segment);
  // Waypoints and indices are parallel lists: entry i of one belongs to entry i of the other. With
  // different lengths the pairing is unknown, so the segment is refused before any waypoint is
  // inserted.
  if (record.waypoints_size() != record.waypoint_indices_size()) return false;
  for (int i = 0; i < record.waypoints_size(); ++i) {
    RefPtr<UserObject> pin = LookupKind(record.waypoints(i), segment, UK_PIN);
    if (!pin || !segment->InsertWaypoint(static_cast<UserPin*>(pin.get()), record.waypoint_indices(i))) return false;
  }
  if (record.has_distance()) segment->distance = record.distance();
  if (record.has_duration()) segment->duration = record.duration();
  return true;
}

// The coordinates come as two parallel lists, taken as they are. The lengths are compared before
// the output is cleared, so a refused record leaves the caller's points untouched.
bool ReadPathRecord(const proto::PathSegment& record, std::vector<Vec2Ci>* points) {
  if (record.x_size() != record.y_size()) return false;
  points->clear();
  points->reserve(size_t(record.x_size()));
  for (int i = 0; i < record.x_size(); ++i) points->push_back({record.x(i), record.y(i)});
  return true;
}

// Everything is read into local vectors and swapped in only at the end, so a refused record leaves
// the segment as it was. A record without a path gives an empty list of points, and the segment's
// old points are replaced by it.
bool ApplyRouteSegmentAux(const proto::UserRouteSegmentAux& record, UserRouteSegment* segment) {
  std::vector<Vec2Ci> points;
  if (record.has_path() && !ReadPathRecord(record.path(), &points)) return false;
  std::vector<RouteInstruction> instructions;
  if (record.has_instructions()) {
    const proto::UserRouteSegmentAux::Instructions& in = record.instructions();
    int count = in.point_index_size();
    if (in.movement_size() != count || in.text_size() != count || in.distance_size() != count ||
        in.time_size() != count) {
      return false;
    }
    instructions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      // An instruction must name an existing point: with 5 points, 4 is the last index accepted. A
      // record with instructions but no path is refused here at its first instruction.
      if (in.point_index(i) >= points.size()) return false;
      instructions.push_back({in.point_index(i), int32_t(in.movement(i)), in.text(i), in.distance(i), in.time(i)});
    }
  }
  std::vector<RouteSample> samples;
  // Elevations are matched to points by position. A list of another length is left out without
  // failing the record, and the segment then ends up with no samples.
  if (record.has_samples() && size_t(record.samples().elevation_size()) == points.size()) {
    samples.reserve(points.size());
    for (float elevation : record.samples().elevation()) samples.push_back({elevation});
  }
  segment->points.swap(points);
  // Has to follow the swap of the points, so that the bounds are computed from the new ones.
  segment->RecomputeBounds();
  segment->instructions.swap(instructions);
  segment->samples.swap(samples);
  return true;
}

// Works like the route version, with local vectors swapped in at the end, but is stricter about
// samples: if they are present, each of the four lists must have one entry per point, or the whole
// record is refused. Without samples the segment gets its points and an empty sample list.
bool ApplyTrackSegmentAux(const proto::UserTrackSegmentAux& record, UserTrackSegment* segment) {
  std::vector<Vec2Ci> points;
  if (record.has_path() && !ReadPathRecord(record.path(), &points)) return false;
  std::vector<TrackSample> samples;
  if (record.has_samples()) {
    const proto::UserTrackSegmentAux::Samples& in = record.samples();
    int count = int(points.size());
    if (in.time_size() != count || in.altitude_size() != count || in.vertical_accuracy_size() != count ||
        in.speed_size() != count) {
      return false;
    }
    samples.reserve(points.size());
    for (int i = 0; i < count; ++i)
      samples.push_back({in.time(i), in.altitude(i), in.vertical_accuracy(i), in.speed(i)});
  }
  segment->points.swap(points);
  segment->RecomputeBounds();
  segment->samples.swap(samples);
  return true;
}

// The segment's kind decides which message the bytes are parsed as, since the caller passes no
// type. auxLoaded is set only after the record was parsed and applied, so a failure leaves the
// flag and the segment's data as they were. Null and objects that are not segments give false.
bool ApplyUserObjectAux(std::string_view bytes, UserObject* segment) {
  if (!segment) return false;
  if (segment->kind == UK_ROUTE_SEG) {
    proto::UserRouteSegmentAux record;
    auto* route = static_cast<UserRouteSegment*>(segment);
    if (!ParseBytes(bytes, &record) || !ApplyRouteSegmentAux(record, route)) return false;
    route->auxLoaded = true;
    return true;
  }
  if (segment->kind == UK_TRACK_SEG) {
    proto::UserTrackSegmentAux record;
    auto* track = static_cast<UserTrackSegment*>(segment);
    if (!ParseBytes(bytes, &record) || !ApplyTrackSegmentAux(record, track)) return false;
    track->auxLoaded = true;
    return true;
  }
  return false;
}

// Names the segment the auxiliary record belongs to. The apply functions do not read this field,
// so matching a record to its segment is up to the caller.
std::optional<UUID> AuxRecordUUID(const proto::UserRouteSegmentAux& record) {
  if (!record.has_uuid()) return std::nullopt;
  return ReadRecordUUID(record.uuid());
}

std::optional<UUID> AuxRecordUUID(const proto::UserTrackSegmentAux& record) {
  if (!record.has_uuid()) return std::nullopt;
  return ReadRecordUUID(record.uuid());
}

}  // namespace udb
