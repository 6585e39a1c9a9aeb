/*
 * Turns the bytes of a places database into a linked tree and answers lookups by position, id path
 * and ancestry over it. LoadPlacesDatabaseFile calls Load, which reads the file and hands its
 * bytes to LoadBytes; that copies the string block and lets Read build the nodes recursively. Read
 * consumes two streams in step, the numeric records and the strings, so the order of its takes
 * must match the file format exactly. A failed take ends the whole load, and LoadBytes then clears
 * the root. Lookups go down through child() or up through parent and change nothing.
 */
#include "app/search/PDBPlace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/FileStream.h"

// The added 2.5 and 0.5 make the truncating cast round to nearest: 12,343 gives 2469, read back as
// 12,345, and 1,000,000 gives 1000 + 20000 = 21000.
uint16_t PDBPlace::EncodePopulation(uint32_t population) {
  double code = population <= 100000 ? (population + 2.5) / 5 : std::sqrt(double(population)) + 20000.5;
  return uint16_t(uint32_t(code));
}

uint32_t PDBPlace::population() const {
  // 20000 is the code of exactly 100,000, the last one in steps of five; this limit must move
  // together with the one in EncodePopulation.
  if (sizeCode <= 20000) return 5u * sizeCode;
  uint32_t root = sizeCode - 20000u;
  return root * root;
}

Bounds2Cd PDBPlace::bounds() const {
  if (!IsLeaf()) return static_cast<const PDBNonLeafPlace*>(this)->placeBounds;
  // The side grows with the fourth root: 100,000 people give (10 + 1) * 75021 = 825,231 units each
  // way, and an unpopulated city still gets 75,021.
  double half = (std::sqrt(std::sqrt(population() / 10.0)) + 1) * 75021;
  double cx = position.x + 0.5;
  double cy = position.y + 0.5;
  return {{{cx - half, cy - half}, {cx + half, cy + half}}};
}

void PDBPlace::GetIdPath(llvm::SmallVectorImpl<uint32_t>* out) const {
  // Ids are collected from the bottom up, then only the appended part is reversed, so whatever the
  // caller already had in out keeps its order.
  size_t first = out->size();
  for (const PDBPlace* place = this; place->parent; place = place->parent) out->push_back(uint32_t(place->id));
  std::reverse(out->begin() + first, out->end());
}

// Relies on Read taking the code immediately after the name from the same block.
const char* PDBNonLeafPlace::code() const { return name ? name + std::strlen(name) + 1 : nullptr; }

const PDBPlace* PDBNonLeafPlace::child(unsigned index) const {
  return const_cast<PDBNonLeafPlace*>(this)->child(index);
}

PDBPlace* PDBNonLeafPlace::child(unsigned index) {
  if (index >= childCount) return nullptr;
  // Indexing must go through the typed array, because the two node types differ in size; a
  // returned PDBPlace pointer must not be stepped to reach a sibling.
  if (leafChildren) return &leafChildren[index];
  if (nonLeafChildren) return &nonLeafChildren[index];
  return nullptr;
}

namespace {

// The root is depth 0, continents 1, countries 2, regions 3.
constexpr int kCityDepth = 4;
// The smallest records: a city's six numbers, and the same plus four doubles of bounds.
constexpr size_t kLeafRecordSize = 6 * 4;
constexpr size_t kNonLeafRecordSize = kLeafRecordSize + 4 * 8;
constexpr size_t kHeaderSize = 12;
// childCount is 16 bits wide, so 65536 would be stored as 0.
constexpr uint32_t kMaxChildren = 65535;

bool TakeUint32(PDBReadCursor& c, uint32_t* value) {
  if (size_t(c.numbersEnd - c.numbers) < 4) return c.failed = true, false;
  *value = uint32_t(c.numbers[0]) | uint32_t(c.numbers[1]) << 8 | uint32_t(c.numbers[2]) << 16 |
           uint32_t(c.numbers[3]) << 24;
  c.numbers += 4;
  return true;
}

bool TakeDouble(PDBReadCursor& c, double* value) {
  if (size_t(c.numbersEnd - c.numbers) < 8) return c.failed = true, false;
  uint64_t bits = 0;
  // Starts at the last byte so that the first ends up lowest, whatever the byte order of the
  // machine.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | c.numbers[i];
  std::memcpy(value, &bits, sizeof bits);
  c.numbers += 8;
  return true;
}

const char* TakeString(PDBReadCursor& c) {
  // The search stops at the end of the block, so an unterminated last string fails instead of
  // being read past. The result points into the block; an empty string is a valid, non-null
  // result.
  const void* end = c.strings < c.stringsEnd ? std::memchr(c.strings, 0, size_t(c.stringsEnd - c.strings)) : nullptr;
  if (!end) return c.failed = true, nullptr;
  const char* at = c.strings;
  c.strings = static_cast<const char*>(end) + 1;
  return at;
}

}  // namespace

uint32_t PDBPlace::Read(PDBPlace* parent, PDBPlace* node, PDBReadCursor& cursor, int depth) {
  uint32_t id, childCount, x, y, elevation, population;
  node->parent = parent;
  node->name = TakeString(cursor);
  if (!node->name || !TakeUint32(cursor, &id) || !TakeUint32(cursor, &childCount) || !TakeUint32(cursor, &x) ||
      !TakeUint32(cursor, &y) || !TakeUint32(cursor, &elevation) || !TakeUint32(cursor, &population)) {
    return 0;
  }
  node->id = int32_t(id);
  node->position = {x, y};
  // Keeps the low 16 bits, which preserves the sign: -5 is stored as 0xFFFFFFFB, becomes 0xFFFB
  // and reads as -5 again.
  node->elevation = int16_t(uint16_t(elevation));
  node->sizeCode = EncodePopulation(population);
  // A city ends here, before the cast below, which is valid only because shallower nodes are
  // allocated as PDBNonLeafPlace. Its child count is read but not used.
  if (depth >= kCityDepth) {
    node->type = kCity;
    return 1;
  }

  auto* place = static_cast<PDBNonLeafPlace*>(node);
  place->type = depth == 0 ? uint8_t(kWorld) : uint8_t(depth - 1);
  Bounds2Cd box = Bounds2Cd::Empty();
  if (!TakeDouble(cursor, &box.b[0].x) || !TakeDouble(cursor, &box.b[0].y) || !TakeDouble(cursor, &box.b[1].x) ||
      !TakeDouble(cursor, &box.b[1].y)) {
    return 0;
  }
  place->placeBounds = box;
  if (!TakeString(cursor)) return 0;  // the code: found again through code()
  if (place->type == kCountry) {
    place->capital = TakeString(cursor);
    place->currency = TakeString(cursor);
    if (cursor.failed) return 0;
  }
  // Refuse counts the node cannot keep or the remaining bytes cannot hold before
  // allocating anything for them.
  size_t recordSize = depth + 1 >= kCityDepth ? kLeafRecordSize : kNonLeafRecordSize;
  // Dividing the remaining bytes avoids the overflow that multiplying the count could cause: 100
  // bytes left allow at most 4 cities of 24 bytes. No take has failed at this point, so the flag
  // is set by hand.
  if (childCount > kMaxChildren || size_t(cursor.numbersEnd - cursor.numbers) / recordSize < childCount) {
    cursor.failed = true;
    return 0;
  }
  place->childCount = uint16_t(childCount);
  if (childCount == 0) return 1;
  if (depth + 1 >= kCityDepth) {
    place->leafChildren.reset(new PDBPlace[childCount]);
  } else {
    place->nonLeafChildren.reset(new PDBNonLeafPlace[childCount]);
  }
  uint32_t count = 1;
  for (uint32_t i = 0; i < childCount; ++i) {
    // child(i) needs both childCount and the array, hence their assignment before this loop. The
    // arrays never grow, so the parent pointers stay valid.
    uint32_t read = Read(place, place->child(i), cursor, depth + 1);
    // Zero can only mean failure, since a node that was read counts itself. The partly filled
    // arrays are left for LoadBytes to clear.
    if (read == 0) return 0;
    count += read;
  }
  return count;
}

const PDBPlace* PDBPlace::CommonAncestor(const PDBPlace* a, const PDBPlace* b) {
  if (!b) return a;
  // Nodes are compared by address, so places from two separately loaded trees have no common
  // ancestor even when their ids agree.
  for (const PDBPlace* candidate = a; candidate; candidate = candidate->parent) {
    for (const PDBPlace* other = b; other; other = other->parent) {
      if (other == candidate) return candidate;
    }
  }
  return nullptr;
}

void PDBPlace::FindPlacesInRadius(const PDBPlace* node, std::vector<const PDBPlace*>* out, double x, double y,
                                  double r) {
  if (!node || node->IsLeaf()) return;
  auto* place = static_cast<const PDBNonLeafPlace*>(node);
  if (place->type == kRegion) {
    for (unsigned i = 0; i < place->childCount; ++i) {
      const PDBPlace* city = place->child(i);
      double dx = x - (city->position.x + 0.5);
      double dy = y - (city->position.y + 0.5);
      if (dx * dx + dy * dy < r * r) out->push_back(city);
    }
    return;
  }
  for (unsigned i = 0; i < place->childCount; ++i) {
    const PDBPlace* child = place->child(i);
    if (child->IsLeaf()) continue;  // cities are found through their regions only
    const Bounds2Cd& box = static_cast<const PDBNonLeafPlace*>(child)->placeBounds;
    // A coarse test on the box widened by r; the exact distance is checked in the region. Cities
    // outside the stored bounds of a node above them can be missed here.
    if (box.b[0].x - r <= x && x <= box.b[1].x + r && box.b[0].y - r <= y && y <= box.b[1].y + r) {
      FindPlacesInRadius(child, out, x, y, r);
    }
  }
}

const PDBPlace* PDBPlace::FindNearestPlace(const PDBPlace* node, double x, double y, double r) {
  std::vector<const PDBPlace*> candidates;
  FindPlacesInRadius(node, &candidates, x, y, r);
  const PDBPlace* best = nullptr;
  double bestScore = 0;
  for (const PDBPlace* city : candidates) {
    double dx = x - (city->position.x + 0.5);
    double dy = y - (city->position.y + 0.5);
    uint32_t population = city->population();
    // A city of 1,000,000 at 1,000,000 units scores 1000 and beats a village of 100 at 20,000
    // units, which scores 2000. Zero population counts as one to avoid dividing by zero.
    double score = std::sqrt(dx * dx + dy * dy) / std::sqrt(double(population ? population : 1));
    // The strict comparison keeps the first city in tree order on a tie.
    if (!best || score < bestScore) {
      best = city;
      bestScore = score;
    }
  }
  return best;
}

const PDBPlace* PDBPlace::FindPlaceByIdPath(const PDBPlace* node, const uint32_t* ids, size_t count) {
  if (!node) return nullptr;
  if (count == 0) return node;
  if (node->IsLeaf()) return nullptr;
  auto* place = static_cast<const PDBNonLeafPlace*>(node);
  if (place->childCount == 0) return nullptr;
  for (unsigned i = 0; i < place->childCount; ++i) {
    const PDBPlace* child = place->child(i);
    if (uint32_t(child->id) != ids[0]) continue;
    if (count == 1) return child;
    if (child->IsLeaf()) return nullptr;
    // When the rest of the path is not found below this child, the loop goes on, so a later
    // sibling with the same id still gets its turn.
    if (const PDBPlace* found = FindPlaceByIdPath(child, ids + 1, count - 1)) return found;
  }
  return nullptr;
}

// Frees every node below the root and the block its name points into, so pointers taken from this
// tree earlier must no longer be used.
void WorldPDBPlace::Clear() {
  nonLeafChildren.reset();
  leafChildren.reset();
  strings.reset();
  childCount = 0;
  placeCount = 0;
  name = nullptr;
  capital = currency = nullptr;
  placeBounds = Bounds2Cd::Empty();
}

bool WorldPDBPlace::LoadBytes(const char* data, size_t size) {
  Clear();
  if (!data || size < kHeaderSize || std::memcmp(data, "PDB\0", 4) != 0) return false;
  auto* bytes = reinterpret_cast<const unsigned char*>(data);
  // The cursor spans exactly the eight bytes of the two numbers, so neither take below can fail.
  PDBReadCursor header{bytes + 4, bytes + kHeaderSize, nullptr, nullptr};
  uint32_t version = 0, stringSize = 0;
  TakeUint32(header, &version);
  TakeUint32(header, &stringSize);
  // The size was checked against the header above, so the subtraction cannot wrap.
  if (version != 2 || stringSize > size - kHeaderSize) return false;

  strings.reset(new char[stringSize ? stringSize : 1]);
  // The nodes point into this copy, which lets Load free its buffer afterwards.
  std::memcpy(strings.get(), data + kHeaderSize, stringSize);
  PDBReadCursor cursor{bytes + kHeaderSize + stringSize, bytes + size, strings.get(), strings.get() + stringSize};
  uint32_t count = Read(nullptr, this, cursor, 0);
  if (count == 0 || cursor.failed) {
    Clear();
    return false;
  }
  type = kWorld;
  placeCount = count;
  return true;
}

bool WorldPDBPlace::Load(const char* path, PDBLoadStatus* status) {
  char* buffer = nullptr;
  size_t size = path ? base::ReadWholeFile(&buffer, path, "rb") : 0;
  bool loaded = false;
  PDBLoadStatus result = PDBLoadStatus::kUnreadable;
  if (size > 0) {
    loaded = LoadBytes(buffer, size);
    result = loaded ? PDBLoadStatus::kLoaded : PDBLoadStatus::kInvalid;
  } else {
    Clear();
    // A file that is there and opens but yields nothing is damaged (a broken gzip
    // stream, or empty); a missing or unopenable one is not known to be.
    base::FileStream* stream = path ? base::OpenFileStream(path, "rb") : nullptr;
    if (stream) {
      stream->close(stream);
      result = PDBLoadStatus::kInvalid;
    }
  }
  std::free(buffer);
  if (status) *status = result;
  return loaded;
}

std::shared_ptr<WorldPDBPlace> LoadPlacesDatabaseFile(const std::string& path, bool* deleted) {
  if (deleted) *deleted = false;
  auto world = std::make_shared<WorldPDBPlace>();
  PDBLoadStatus status;
  if (world->Load(path.c_str(), &status)) return world;
  // Removal does not depend on whether the caller passed deleted; the flag is set only once the
  // removal has succeeded.
  if (status == PDBLoadStatus::kInvalid && std::remove(path.c_str()) == 0 && deleted) *deleted = true;
  return nullptr;
}
