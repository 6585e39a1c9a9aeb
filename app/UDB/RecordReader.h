// Turning user database records back into user objects.
//
// Records name each other by identifier and may name objects whose record comes later,
// so a RecordReader reads in two passes: pass one (CreateObject) makes an empty object
// for each record and registers it under its identifier; pass two (LinkObject) fills
// each object from its record and links the objects it names. The caller keeps the
// parsed records, unmoved, from pass one until pass two is done, takes the objects it
// wants from the registry and only then destroys the reader: objects nobody else holds
// die with it. Bulk data is applied to a segment apart from its record, at any time
// after the segment exists (ApplyUserObjectAux).
//
// Failures are reported per record; the caller logs and goes on. A reader and the
// objects it makes belong to one thread.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/UDB/RecordFormat.h"
#include "app/UDB/UserObject.h"
#include "base/Geometry.h"
#include "gen/udb/udb.pb.h"

class UserPathSegment;
class UserRouteSegment;
class UserTrackSegment;

namespace udb {

class RecordReader {
 public:
  // Asked first for every reference a record makes (never for a record's own
  // identifier), with the referring object; a null answer falls back to the registry.
  using LookupFunction = std::function<RefPtr<UserObject, RefCountedPtrInfo>(UUID, UserObject*)>;

  // Every object made in pass one, held until the reader goes.
  std::unordered_map<UUID, RefPtr<UserObject>> registry;
  LookupFunction lookup;
  // Told, in pass two, of each member a group names (not the all-zero uuid) that neither
  // the lookup function nor the registry has: the group's identifier, then the member's.
  std::function<void(const UUID&, const UUID&)> memberNotFound;

  // Pass one for one record whose identifier the caller supplies (the store's key, a
  // sync entry's "uuid"). The identifier is written into the record for pass two. Null
  // for an empty record, an invalid or all-zero identifier, one already registered, and
  // a record that carries an identifier of its own other than the supplied one.
  RefPtr<UserObject> CreateObject(proto::ObjectUnion* record, const UUID& uuid);
  // Pass two for one record: fills the object registered under the record's identifier.
  // Fails for an empty record, an identifier not registered, an object of another kind
  // than the record's, and whatever the kind's reader refuses.
  bool LinkObject(const proto::ObjectUnion& record);

  // Pass one by kind, using the identifier inside the record.
  RefPtr<UserObject> CreateGroup(const proto::UserGroup& record);
  RefPtr<UserObject> CreateDest(const proto::UserDest& record);
  RefPtr<UserObject> CreateListing(const proto::UserListing& record);
  RefPtr<UserObject> CreatePin(const proto::UserPin& record);
  RefPtr<UserObject> CreateRoute(const proto::UserRoute& record);
  RefPtr<UserObject> CreateTrack(const proto::UserTrack& record);
  RefPtr<UserObject> CreateRouteSegment(const proto::UserRouteSegment& record);
  RefPtr<UserObject> CreateTrackSegment(const proto::UserTrackSegment& record);

  // Pass two by kind.
  bool LinkGroup(const proto::UserGroup& record);
  bool LinkDest(const proto::UserDest& record);
  bool LinkListing(const proto::UserListing& record);
  bool LinkPin(const proto::UserPin& record);
  bool LinkRoute(const proto::UserRoute& record);
  bool LinkTrack(const proto::UserTrack& record);
  bool LinkRouteSegment(const proto::UserRouteSegment& record);
  bool LinkTrackSegment(const proto::UserTrackSegment& record);

  // The lookup function's answer, else the registry's object, else null.
  RefPtr<UserObject> Lookup(const UUID& uuid, UserObject* referrer);
  // Null also for an invalid identifier.
  RefPtr<UserObject> Lookup(const proto::UUID& uuid, UserObject* referrer);
  // Enters the object under the uuid, which becomes its own. False for the all-zero
  // uuid and one already registered (the first object keeps it).
  bool Register(const UUID& uuid, UserObject* object);

 private:
  RefPtr<UserObject> Create(const proto::UserObject* base, RefPtr<UserObject> object);
  // The registered object of the record's own identifier when it is of the kind.
  UserObject* Find(const proto::UserObject& base, UserObjectKind kind);
  template <class Kind>
  Kind* FindAs(const proto::UserObject& base, UserObjectKind kind) {
    return static_cast<Kind*>(Find(base, kind));
  }
  // The referenced object when it exists and is of the kind.
  RefPtr<UserObject> LookupKind(const proto::UUID& uuid, UserObject* referrer, UserObjectKind kind);
};

// The common fields; false, changing nothing, when the record has no object part.
bool ReadUserObjectRecord(const proto::UserObject& record, UserObject* object);

// Parses the bytes as the segment's kind of bulk-data record and applies it; auxLoaded
// is set on success. False, the segment unchanged, for other kinds and for bytes that do
// not parse or apply.
bool ApplyUserObjectAux(std::string_view bytes, UserObject* segment);
// Apply a parsed record: everything is built aside and swapped in, so a failure changes
// nothing. They do not set auxLoaded.
bool ApplyRouteSegmentAux(const proto::UserRouteSegmentAux& record, UserRouteSegment* segment);
bool ApplyTrackSegmentAux(const proto::UserTrackSegmentAux& record, UserTrackSegment* segment);

// The identifier an aux record carries (version-1 aux files); none when it is absent or
// invalid.
std::optional<UUID> AuxRecordUUID(const proto::UserRouteSegmentAux& record);
std::optional<UUID> AuxRecordUUID(const proto::UserTrackSegmentAux& record);

// The points of the record, x and y paired in order; false when the counts differ.
bool ReadPathRecord(const proto::PathSegment& record, std::vector<Vec2Ci>* points);

}  // namespace udb
