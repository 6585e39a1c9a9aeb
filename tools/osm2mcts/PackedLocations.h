// Node positions by id for libosmium's NodeLocationsForWays, kept small: about 5-8 bytes a
// node where a sparse table takes 16 and, while it grows, twice that. Nodes come in order
// of id in any input the converter reads (streamed in order, or put in order first), so
// they are appended in blocks of 64: the block's first id and where its bytes start, then
// each node as the differences from the one before (id, x, y) in variable-length bytes.
// Ways name neighbouring nodes one after the other, so a lookup decodes a block once and
// keeps the last few decoded. Ids set out of order are put in order by sort(), which the
// handler calls before the first way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <osmium/index/map.hpp>
#include <osmium/osm/location.hpp>
#include <osmium/osm/types.hpp>

namespace osm2mcts {

class PackedLocations final : public osmium::index::map::Map<osmium::unsigned_object_id_type, osmium::Location> {
 public:
  using Id = osmium::unsigned_object_id_type;

  PackedLocations() = default;

  void set(Id id, osmium::Location location) override;
  // Throws osmium::not_found when the id was never set (or set without a position).
  osmium::Location get(Id id) const override;
  // An undefined location when the id was never set.
  osmium::Location get_noexcept(Id id) const noexcept override;
  size_t size() const override { return count_ + late_.size(); }
  size_t used_memory() const override;
  void clear() override;
  void sort() override;

 private:
  // Lookups share the decoded blocks: not safe from two threads at once.
  static constexpr size_t kBlock = 64;
  static constexpr size_t kMaxEntryBytes = 10 + 5 + 5;
  static constexpr size_t kChunkBytes = size_t{1} << 20;
  static constexpr size_t kCached = 8;

  struct Head {
    Id first;
    uint32_t chunk;
    uint32_t offset;
  };
  struct Decoded {
    size_t block = SIZE_MAX;
    size_t count = 0;
    std::array<Id, kBlock> ids;
    std::array<osmium::Location, kBlock> locations;
  };

  void Append(Id id, osmium::Location location);
  const Decoded& Decode(size_t block) const;

  std::vector<Head> heads_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t used_ = kChunkBytes;  // bytes used of the last chunk
  size_t count_ = 0;
  Id last_ = 0;
  int32_t lastX_ = 0, lastY_ = 0;
  // Set after a greater id; sort() merges them in.
  std::vector<std::pair<Id, osmium::Location>> late_;
  mutable std::array<Decoded, kCached> cache_;
};

}  // namespace osm2mcts
