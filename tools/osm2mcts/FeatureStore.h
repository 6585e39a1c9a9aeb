// The converter's objects between reading and cutting into tiles, kept compactly: what
// finding an object's tiles needs (bounds, point, label, source) in a small fixed record,
// and its tags, relation members and geometry packed into bytes (varints, points as
// differences from the one before), decoded again for each tile that takes the object.
// Held whole, an object with its vectors and strings took some five times the room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/Geometry.h"
#include "tools/mbt_writer/MBTWriter.h"
#include "tools/osm2mcts/Clip.h"
#include "tools/osm2mcts/OsmTags.h"

namespace osm2mcts {

struct MemberRef {
  uint32_t feature;
  uint8_t role;
  bool operator==(const MemberRef&) const = default;
};

// One object of the dataset before it is cut into tiles.
struct Feature {
  Source source = kSourcePoi;
  mbt::TagList tags;
  Vec2Ci point{};
  bool area = false;
  std::vector<Points> outer;
  std::vector<Points> inner;
  Vec2Ci label{};
  Bounds2Ci bounds = Bounds2Ci::Empty();
  std::vector<MemberRef> members;

  int kind() const { return SourceKind(source); }
};

class FeatureStore {
 public:
  struct Head {
    Bounds2Ci bounds;
    Vec2Ci point;
    Vec2Ci label;
    uint32_t chunk;
    uint32_t offset;
    Source source;
    bool area;

    int kind() const { return SourceKind(source); }
  };

  // The object's index, counting from 0 in the order they were added.
  uint32_t Add(const Feature& feature);

  size_t size() const { return heads_.size(); }
  bool empty() const { return heads_.empty(); }
  const Head& head(uint32_t index) const { return heads_[index]; }

  mbt::TagList Tags(uint32_t index) const;
  std::vector<MemberRef> Members(uint32_t index) const;
  void Geometry(uint32_t index, std::vector<Points>* outer, std::vector<Points>* inner) const;
  // The object as it was added.
  Feature Get(uint32_t index) const;

 private:
  const uint8_t* Bytes(uint32_t index) const;

  // A deque: a growing vector holds its records twice while it moves them.
  std::deque<Head> heads_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t used_ = 0, capacity_ = 0;  // of the last chunk
  std::vector<uint8_t> scratch_;
};

}  // namespace osm2mcts
