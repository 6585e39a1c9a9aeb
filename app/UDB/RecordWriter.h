// Turning user objects into user database records: the object record of any stored
// kind and the bulk-data record of a route or track segment. The writers only read the
// objects; the caller keeps them from changing meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/UDB/UserObject.h"
#include "base/Geometry.h"
#include "gen/udb/udb.pb.h"

class UserDest;
class UserListing;
class UserPin;
class UserRoute;
class UserTrack;
class UserRouteSegment;
class UserTrackSegment;
class UserPathSegment;

namespace udb {

// Which of the two record layouts to write. The key-value store and sync write the
// modern layout without identifiers in the records (the key or the sync entry carries
// them); the single-file store and the archive write the version-1 layout with them.
struct RecordOptions {
  bool v1Format = false;   // raw identifiers, group members, pin colour in the pin, segment ends
  bool writeUUID = false;  // the object's own identifier in its record

  constexpr RecordOptions() = default;
  constexpr RecordOptions(bool v1, bool uuid) : v1Format(v1), writeUUID(uuid) {}
  // The packed form: low byte v1Format, high byte writeUUID.
  static constexpr RecordOptions FromValue(uint16_t value) {
    return RecordOptions((value & 0xff) != 0, (value >> 8) != 0);
  }
  constexpr uint16_t Value() const { return uint16_t((v1Format ? 1 : 0) | (writeUUID ? 0x100 : 0)); }
};

inline constexpr RecordOptions kModernRecordOptions{false, false};
inline constexpr RecordOptions kVersion1RecordOptions{true, true};

// Identifier forms of SetRecordUUID.
enum : int { kUUIDFormRaw = 0, kUUIDFormHalves = 1 };

// The form every identifier of a record takes under the options.
inline int RecordUUIDForm(RecordOptions options) { return options.v1Format ? kUUIDFormRaw : kUUIDFormHalves; }

// Replaces *output with the object record (an ObjectUnion) of the object. False, output
// untouched, for kinds without a record (8 and above) and for a listing that has no map
// object, no element identity and no address (nothing to read it back from).
bool SerializeUserObject(RecordOptions options, std::string* output, const UserObject* object);
// Replaces *output with the bulk-data record of a route or track segment. False, output
// untouched, for any other kind.
bool SerializeUserObjectAux(RecordOptions options, std::string* output, const UserObject* object);
// The same bytes in memory of their size, written once: a long track's record is tens
// of megabytes, which a string would first clear. Null for any other kind.
std::unique_ptr<char[]> SerializeUserObjectAux(RecordOptions options, const UserObject* object, size_t* size);

// Sets the union's member for the object's kind and fills it; false as for
// SerializeUserObject, with the union unchanged.
bool WriteObjectUnion(RecordOptions options, proto::ObjectUnion* record, const UserObject* object);

// The per-kind writers, each filling a message of its kind.
void WriteGroupRecord(RecordOptions options, proto::UserGroup* record, const UserGroup& group);
void WriteDestRecord(RecordOptions options, proto::UserDest* record, const UserDest& dest);
void WriteListingRecord(RecordOptions options, proto::UserListing* record, const UserListing& listing);
void WritePinRecord(RecordOptions options, proto::UserPin* record, const UserPin& pin);
void WriteRouteRecord(RecordOptions options, proto::UserRoute* record, const UserRoute& route);
void WriteTrackRecord(RecordOptions options, proto::UserTrack* record, const UserTrack& track);
void WriteRouteSegmentRecord(RecordOptions options, proto::UserRouteSegment* record, const UserRouteSegment& segment);
void WriteTrackSegmentRecord(RecordOptions options, proto::UserTrackSegment* record, const UserTrackSegment& segment);
void WriteRouteSegmentAuxRecord(RecordOptions options, proto::UserRouteSegmentAux* record,
                                const UserRouteSegment& segment);
void WriteTrackSegmentAuxRecord(RecordOptions options, proto::UserTrackSegmentAux* record,
                                const UserTrackSegment& segment);

// The fields every kind shares; bounds only for the segments.
void WriteUserObjectRecord(RecordOptions options, proto::UserObject* record, const UserObject& object, bool withBounds);
// Identity (with writeUUID) and the two times.
void WriteObjectRecord(RecordOptions options, proto::Object* record, const UserObject& object);

// Form kUUIDFormRaw sets raw, kUUIDFormHalves first and second; neither clears the
// other's fields and any other form does nothing.
void SetRecordUUID(proto::UUID* record, const UUID& uuid, int form);
void SetRecordUUID(proto::Object* record, const UUID& uuid, int form);

// Appends the points' x and y to the two arrays.
void WritePathRecord(proto::PathSegment* record, const Vec2Ci* points, size_t count);

}  // namespace udb
