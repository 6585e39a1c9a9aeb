/*
 * Packs node positions into blocks of delta-coded varints laid out in 1 MiB chunks, with one head
 * per block to search by. Appending needs only the last id and position; a lookup goes from head
 * to decoded block through a small cache, which appending must keep from going stale. Ids that do
 * not rise wait in late_, where lookups do not see them until sort() has merged and repacked
 * everything.
 */
#include "tools/osm2mcts/PackedLocations.h"

#include <algorithm>

#include <osmium/index/index.hpp>

#include "base/Varint.h"

namespace osm2mcts {

void PackedLocations::set(Id id, osmium::Location location) {
  // last_ starts at 0, so without the count_ test a first id of 0 would be taken for late. A
  // repeated id also goes to late_, which lets its newer position win in sort().
  if (count_ > 0 && id <= last_) {
    late_.emplace_back(id, location);
    return;
  }
  Append(id, location);
}

void PackedLocations::Append(Id id, osmium::Location location) {
  const int32_t x = location.x(), y = location.y();
  const bool first = count_ % kBlock == 0;
  if (first) {
    // Room is kept for a whole block at its largest (64 * 20 = 1280 bytes), so no block crosses
    // chunks and Decode can read it through one pointer.
    if (used_ + kBlock * kMaxEntryBytes > kChunkBytes) {
      chunks_.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
      used_ = 0;
    }
    heads_.push_back({id, static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(used_)});
  }
  uint8_t* out = chunks_.back().get() + used_;
  // A block's first node is whole (its id is in the head); the others are differences.
  if (!first) out = base::WriteVarint64(out, id - last_);
  // Subtracting in 64 bits matters: two int32 values can differ by more than an int32 holds. From
  // x = 100 to 97 the difference -3 becomes 5, a single byte.
  out = base::WriteVarint64(out, base::ZigZagEncode64(int64_t{x} - (first ? 0 : lastX_)));
  out = base::WriteVarint64(out, base::ZigZagEncode64(int64_t{y} - (first ? 0 : lastY_)));
  used_ = static_cast<size_t>(out - chunks_.back().get());
  last_ = id;
  lastX_ = x;
  lastY_ = y;
  // A block being filled may be cached with fewer nodes than it now holds.
  const size_t block = heads_.size() - 1;
  Decoded& cached = cache_[block % kCached];
  if (cached.block == block) cached.block = SIZE_MAX;
  ++count_;
}

const PackedLocations::Decoded& PackedLocations::Decode(size_t block) const {
  Decoded& d = cache_[block % kCached];
  if (d.block == block) return d;
  const Head& head = heads_[block];
  const uint8_t* in = chunks_[head.chunk].get() + head.offset;
  d.block = block;
  // Only the last block can be part full: of 130 nodes, block 2 holds 130 - 128 = 2.
  d.count = block + 1 < heads_.size() ? kBlock : count_ - block * kBlock;
  Id id = head.first;
  int64_t x = 0, y = 0;
  for (size_t i = 0; i < d.count; ++i) {
    if (i > 0) id += base::ReadVarint64Unchecked(&in);
    x += base::ZigZagDecode64(base::ReadVarint64Unchecked(&in));
    y += base::ZigZagDecode64(base::ReadVarint64Unchecked(&in));
    d.ids[i] = id;
    d.locations[i] = osmium::Location(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  return d;
}

osmium::Location PackedLocations::get_noexcept(Id id) const noexcept {
  // With heads 10 and 500, id 300 stops at 500, so only the block before it can hold the id.
  auto after = std::upper_bound(heads_.begin(), heads_.end(), id, [](Id v, const Head& h) { return v < h.first; });
  if (after == heads_.begin()) return osmium::Location{};
  const Decoded& d = Decode(static_cast<size_t>(after - heads_.begin()) - 1);
  const auto end = d.ids.begin() + static_cast<std::ptrdiff_t>(d.count);
  const auto found = std::lower_bound(d.ids.begin(), end, id);
  if (found == end || *found != id) return osmium::Location{};
  return d.locations[static_cast<size_t>(found - d.ids.begin())];
}

osmium::Location PackedLocations::get(Id id) const {
  const osmium::Location location = get_noexcept(id);
  if (!location.is_defined()) throw osmium::not_found{id};
  return location;
}

size_t PackedLocations::used_memory() const {
  return chunks_.size() * kChunkBytes + heads_.capacity() * sizeof(Head) + late_.capacity() * sizeof(late_[0]) +
         sizeof(cache_);
}

void PackedLocations::clear() {
  heads_.clear();
  chunks_.clear();
  used_ = kChunkBytes;
  count_ = 0;
  last_ = 0;
  lastX_ = lastY_ = 0;
  late_.clear();
  // Block numbers start again from 0, so a kept entry would answer for the wrong nodes.
  for (Decoded& d : cache_) d.block = SIZE_MAX;
}

// Everything decoded, merged and packed again; an id set twice keeps its last position.
void PackedLocations::sort() {
  if (late_.empty()) return;
  std::vector<std::pair<Id, osmium::Location>> all;
  all.reserve(size());
  for (size_t block = 0; block < heads_.size(); ++block) {
    const Decoded& d = Decode(block);
    for (size_t i = 0; i < d.count; ++i) all.emplace_back(d.ids[i], d.locations[i]);
  }
  all.insert(all.end(), late_.begin(), late_.end());
  // Late entries stand after the packed ones and a stable sort keeps that order, so the last of
  // equal ids is the one set last.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  clear();
  for (size_t i = 0; i < all.size(); ++i) {
    if (i + 1 < all.size() && all[i + 1].first == all[i].first) continue;
    Append(all[i].first, all[i].second);
  }
}

}  // namespace osm2mcts
