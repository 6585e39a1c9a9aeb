/*
 * Packs each object into one run of bytes and unpacks it on request. Add encodes into a scratch
 * buffer, copies the result to the end of the newest chunk and notes the place in a head, through
 * which the readers find it again. The packed form holds no inner offsets, so readers decode the
 * parts in the order Add wrote them, and a change to either side has to be matched on the other.
 */
#include "tools/osm2mcts/FeatureStore.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Varint.h"

namespace osm2mcts {
namespace {

// Ten bytes hold the longest varint: 64 bits at 7 per byte.
void AppendVarint(std::vector<uint8_t>* out, uint64_t v) {
  uint8_t bytes[10];
  out->insert(out->end(), bytes, base::WriteVarint64(bytes, v));
}

constexpr size_t kChunkBytes = size_t{1} << 20;

// Differences start from 0 again on each path, so its first point is stored whole. The points
// (100, 50), (103, 48) give 100, 50, 3, -2, which zigzag turns into 200, 100, 6, 3, so small steps
// stay short in either direction.
void PutPaths(std::vector<uint8_t>* out, const std::vector<Points>& paths) {
  AppendVarint(out, paths.size());
  for (const Points& path : paths) {
    AppendVarint(out, path.size());
    int64_t x = 0, y = 0;
    for (Vec2Ci p : path) {
      AppendVarint(out, base::ZigZagEncode64(int64_t{p.x} - x));
      AppendVarint(out, base::ZigZagEncode64(int64_t{p.y} - y));
      x = p.x;
      y = p.y;
    }
  }
}

// Reads unchecked and leaves the cursor after the last path, so it has to start exactly on the
// path count.
std::vector<Points> GetPaths(const uint8_t** in) {
  std::vector<Points> paths(base::ReadVarint64Unchecked(in));
  for (Points& path : paths) {
    path.resize(base::ReadVarint64Unchecked(in));
    int64_t x = 0, y = 0;
    for (Vec2Ci& p : path) {
      x += base::ZigZagDecode64(base::ReadVarint64Unchecked(in));
      y += base::ZigZagDecode64(base::ReadVarint64Unchecked(in));
      p = {static_cast<unsigned>(x), static_cast<unsigned>(y)};
    }
  }
  return paths;
}

// Flags of a packed tag.
constexpr uint8_t kHasAuxPosition = 1;

mbt::TagList GetTags(const uint8_t** in) {
  mbt::TagList tags(base::ReadVarint64Unchecked(in));
  for (mbt::Tag& tag : tags) {
    tag.key = static_cast<uint16_t>(base::ReadVarint64Unchecked(in));
    tag.form = static_cast<mbt::ValueForm>(*(*in)++);
    const uint8_t flags = *(*in)++;
    tag.number = static_cast<int32_t>(base::ZigZagDecode64(base::ReadVarint64Unchecked(in)));
    const size_t length = base::ReadVarint64Unchecked(in);
    tag.text.assign(reinterpret_cast<const char*>(*in), length);
    *in += length;
    if (flags & kHasAuxPosition) {
      // Read in its own statement: the evaluation order of function arguments is unspecified, so
      // two reads in one call could swap the pair.
      const auto offset = static_cast<uint32_t>(base::ReadVarint64Unchecked(in));
      tag.auxPosition = std::make_pair(offset, static_cast<uint32_t>(base::ReadVarint64Unchecked(in)));
    }
  }
  return tags;
}

std::vector<MemberRef> GetMembers(const uint8_t** in) {
  std::vector<MemberRef> members(base::ReadVarint64Unchecked(in));
  for (MemberRef& m : members) {
    m.feature = static_cast<uint32_t>(base::ReadVarint64Unchecked(in));
    m.role = *(*in)++;
  }
  return members;
}

}  // namespace

// Packed as: tags, members, outer paths, inner paths; each a count and its entries.
uint32_t FeatureStore::Add(const Feature& f) {
  std::vector<uint8_t>& out = scratch_;
  out.clear();
  AppendVarint(&out, f.tags.size());
  for (const mbt::Tag& tag : f.tags) {
    AppendVarint(&out, tag.key);
    out.push_back(static_cast<uint8_t>(tag.form));
    out.push_back(tag.auxPosition ? kHasAuxPosition : 0);
    AppendVarint(&out, base::ZigZagEncode64(tag.number));
    AppendVarint(&out, tag.text.size());
    out.insert(out.end(), tag.text.begin(), tag.text.end());
    if (tag.auxPosition) {
      AppendVarint(&out, tag.auxPosition->first);
      AppendVarint(&out, tag.auxPosition->second);
    }
  }
  AppendVarint(&out, f.members.size());
  for (const MemberRef& m : f.members) {
    AppendVarint(&out, m.feature);
    out.push_back(m.role);
  }
  PutPaths(&out, f.outer);
  PutPaths(&out, f.inner);

  // An object never spans two chunks. With 1,000,000 of 1,048,576 bytes used, one of 60,000 opens
  // a new chunk and the old tail stays empty; one above 1 MiB gets a chunk of exactly its size.
  // The first call always lands here, as capacity is 0 and even an empty object packs to four
  // counts.
  if (used_ + out.size() > capacity_) {
    capacity_ = std::max(kChunkBytes, out.size());
    chunks_.push_back(std::make_unique<uint8_t[]>(capacity_));
    used_ = 0;
  }
  std::memcpy(chunks_.back().get() + used_, out.data(), out.size());
  heads_.push_back({f.bounds, f.point, f.label, static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(used_),
                    f.source, f.area});
  used_ += out.size();
  // A large object's scratch space is not kept for the small ones after it.
  if (scratch_.capacity() > kChunkBytes) scratch_ = {};
  return static_cast<uint32_t>(heads_.size() - 1);
}

// The pointer outlasts later calls to Add, since growing the list moves only the owners of the
// chunks, not their bytes.
const uint8_t* FeatureStore::Bytes(uint32_t index) const {
  const Head& h = heads_[index];
  return chunks_[h.chunk].get() + h.offset;
}

mbt::TagList FeatureStore::Tags(uint32_t index) const {
  const uint8_t* in = Bytes(index);
  return GetTags(&in);
}

// The tags are decoded just to move the cursor past them.
std::vector<MemberRef> FeatureStore::Members(uint32_t index) const {
  const uint8_t* in = Bytes(index);
  GetTags(&in);
  return GetMembers(&in);
}

void FeatureStore::Geometry(uint32_t index, std::vector<Points>* outer, std::vector<Points>* inner) const {
  const uint8_t* in = Bytes(index);
  GetTags(&in);
  GetMembers(&in);
  *outer = GetPaths(&in);
  *inner = GetPaths(&in);
}

Feature FeatureStore::Get(uint32_t index) const {
  const Head& h = heads_[index];
  Feature f;
  f.source = h.source;
  f.area = h.area;
  f.point = h.point;
  f.label = h.label;
  f.bounds = h.bounds;
  const uint8_t* in = Bytes(index);
  f.tags = GetTags(&in);
  f.members = GetMembers(&in);
  f.outer = GetPaths(&in);
  f.inner = GetPaths(&in);
  return f;
}

}  // namespace osm2mcts
