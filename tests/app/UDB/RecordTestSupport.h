// Test helpers for the record codec: a builder of hand-made wire bytes (for encodings
// the writer never produces), a sample object tree with every stored kind, and a store
// in memory that reads records back the way the stores do.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace udbtest {

// Protocol Buffers wire bytes, field by field.
class Wire {
 public:
  Wire& Varint(int field, uint64_t value);
  Wire& Fixed32(int field, uint32_t value);
  Wire& Fixed64(int field, uint64_t value);
  Wire& Bytes(int field, std::string_view bytes);
  Wire& Message(int field, const Wire& message) { return Bytes(field, message.bytes()); }
  // A packed array of varints.
  Wire& PackedVarints(int field, const std::vector<uint64_t>& values);

  const std::string& bytes() const { return bytes_; }

 private:
  void Key(int field, int wireType);
  void PutVarint(uint64_t value);
  void PutLittleEndian(uint64_t value, int size);

  std::string bytes_;
};

// A UUID whose bytes are n, n + 1, ... n + 15.
UUID CountingUUID(uint8_t n);

// A tree with one object of every stored kind, all with identities and content:
//   root -> pin, dest, listing, inner group -> (pin again), route, track
//   route: control points a, b, c; segment a-b holds an intermediate pin; aux loaded
//   track: two segments with waypoints, one waypoint of its own; samples loaded
struct SampleTree {
  SampleTree();

  RefPtr<UserGroup> root;
  RefPtr<UserPin> pin;
  RefPtr<UserDest> dest;
  RefPtr<UserListing> listing;
  RefPtr<UserGroup> inner;
  RefPtr<UserRoute> route;
  RefPtr<UserTrack> track;
  // Every object of the tree once, root first.
  std::vector<UserObject*> objects;
};

// The records of a tree as a store keeps them, and the objects read back from them.
struct MemoryStore {
  // One object record per uuid and one aux record per segment, written with the options.
  void Write(udb::RecordOptions options, const std::vector<UserObject*>& objects);
  // Both passes over every record, then every aux record applied. Failed records are
  // counted, not fatal.
  void Read();

  std::map<UUID, std::string> records;
  std::map<UUID, std::string> aux;
  udb::RecordReader reader;
  std::deque<udb::proto::ObjectUnion> parsed;  // kept unmoved until pass two is done
  int failedParse = 0, failedCreate = 0, failedLink = 0, failedAux = 0;

  UserObject* Get(const UUID& uuid) const;
};

}  // namespace udbtest
