#include "data/MBTReader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/MemoryBuffer.h"
#include "base/StringUtil.h"
#include "base/Varint.h"
#include "data/Director.h"
#include "data/MetadataSet.h"

namespace {

// Tag values are put together as 64-bit words with a 32-bit value in the low half, and
// strings are scanned a word at a time from the lowest byte.
static_assert(std::endian::native == std::endian::little);

constexpr char kMagic[4] = {'M', 'B', 'T', '\0'};
constexpr int32_t kVersion0 = 0;
constexpr int32_t kVersion6 = 6;
constexpr uint32_t kMaxKind = 2;
// A tag set's count is 8 bits wide; a larger count cannot be stored, only corrupted.
constexpr uint32_t kMaxTagsPerSet = 255;
constexpr unsigned kSectionNumbers = 256;

// The smallest number of bytes one item can take in the file: what bounds each count
// before its block is allocated.
constexpr size_t kMinTagBytes = 1;     // key varint; string values live in the block
constexpr size_t kMinTagSetBytes = 2;  // style class and tag count varints
constexpr size_t kMinMemberBytes = 3;  // role, section, index varint
constexpr size_t kMinPointBytes = 2;   // a delta pair; a path's first point takes 8
constexpr size_t kMinPathBytes = 1;    // point count varint
constexpr size_t kAuxValueBytes = 8;   // offset and size
constexpr size_t kLabelPointBytes = 8;
// Zero bytes after a string block carved from an arena: a word read at any string of the
// block stays inside the allocation.
constexpr size_t kStringSlack = 8;

// A bounds-checked little-endian reader over one stream of bytes. Every read either
// succeeds whole or fails without moving past the end.
class Stream {
 public:
  static constexpr size_t kMaxVarintBytes = 10;

  Stream() = default;
  Stream(const char* start, const char* end)
      : p_(reinterpret_cast<const uint8_t*>(start)), end_(reinterpret_cast<const uint8_t*>(end)) {}

  size_t left() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* position() const { return p_; }

  bool Skip(size_t n) {
    if (n > left()) return false;
    p_ += n;
    return true;
  }
  [[gnu::always_inline]] bool Bytes(void* out, size_t n) {
    if (n > left()) return false;
    std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  bool U8(uint8_t* v) { return Bytes(v, 1); }
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool U32(uint32_t* v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  // The low 32 bits of a varint. Most varints of a tile are single bytes (tag keys, set
  // indices, small deltas), so that case stays inline.
  [[gnu::always_inline]] bool Varint(uint32_t* v) {
    if (p_ < end_ && *p_ < 0x80) {
      *v = *p_++;
      return true;
    }
    return LongVarint(v);
  }
  [[gnu::always_inline]] bool Zigzag(int32_t* v) {
    uint32_t u;
    if (!Varint(&u)) return false;
    *v = Unzigzag(u);
    return true;
  }
  // A point's two deltas. Away from the end both are decoded inline without checks,
  // whatever their length: most deltas of a path take one or two bytes.
  [[gnu::always_inline]] bool ZigzagPair(int32_t* a, int32_t* b) {
    if (left() >= 2 * kMaxVarintBytes) {
      uint32_t ua, ub;
      const uint8_t* p = ShortVarint(p_, &ua);
      if (!p || !(p = ShortVarint(p, &ub))) return false;
      p_ = p;
      *a = Unzigzag(ua);
      *b = Unzigzag(ub);
      return true;
    }
    return Zigzag(a) && Zigzag(b);
  }
  // A varint of one or two bytes decoded without a branch on its length, which path
  // deltas vary unpredictably; longer ones take the general decoder. The caller makes
  // sure ten bytes can be read.
  [[gnu::always_inline]] static const uint8_t* ShortVarint(const uint8_t* p, uint32_t* v) {
    const uint32_t b0 = p[0], b1 = p[1];
    if (b0 & b1 & 0x80) return base::ReadVarint32Unchecked(p, v);
    const uint32_t more = b0 >> 7;  // 1 when a second byte follows
    *v = (b0 & 0x7f) | (b1 & (0u - more)) << 7;
    return p + 1 + more;
  }

  static int32_t Unzigzag(uint32_t u) { return static_cast<int32_t>((u >> 1) ^ (0u - (u & 1))); }

  // A NUL-terminated text; the NUL must lie inside the stream.
  bool CString(const char** text) {
    const void* nul = std::memchr(p_, 0, left());
    if (!nul) return false;
    *text = reinterpret_cast<const char*>(p_);
    p_ = static_cast<const uint8_t*>(nul) + 1;
    return true;
  }

 private:
  // Unchecked while a whole varint surely fits, checked near the end.
  [[gnu::noinline]] bool LongVarint(uint32_t* v) {
    if (left() >= kMaxVarintBytes) {
      const uint8_t* next = base::ReadVarint32Unchecked(p_, v);
      if (!next) return false;
      p_ = next;
      return true;
    }
    base::ByteCursor cursor{p_, end_};
    uint64_t wide;
    if (!base::ReadVarint64Checked(&cursor, &wide)) return false;
    p_ = cursor.ptr;
    *v = static_cast<uint32_t>(wide);
    return true;
  }

  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Left uninitialised: the reader writes every entry before anything can reach it, and
// clearing the blocks of a dense tile cost as much as reading it. An entry a damaged count
// leaves unused is never referenced.
inline uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

template <typename T>
T* AllocateBlock(size_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(std::malloc(count * sizeof(T)));
}

// What one section's objects are carved from, with the next unused entry of each block.
struct Carving {
  map_obj_list_t* list = nullptr;
  uint32_t tagsUsed = 0;
  uint32_t auxUsed = 0;
  uint32_t pathsUsed = 0;
  uint32_t pointsUsed = 0;
  uint32_t membersUsed = 0;
  uint32_t tagCount = 0, pathCount = 0, pointCount = 0, memberCount = 0;
  const char* nextString = nullptr;
  const char* stringsEnd = nullptr;
  bool paddedStrings = false;  // kStringSlack zero bytes follow stringsEnd
  uint8_t shift = 0;
  // The rest of the section's arena (map_obj_list_t::arena), when it has one: the blocks
  // sized by the section header are carved from it, in place of one allocation each.
  char* arena = nullptr;
  size_t arenaLeft = 0;

  // A block of count entries from the arena, or allocated on its own without one.
  template <typename T>
  T* Take(size_t count) {
    if (!arena) return AllocateBlock<T>(count);
    if (count == 0) return nullptr;
    static_assert(alignof(T) <= kArenaAlignment);
    const size_t bytes = RoundUp(count * sizeof(T));
    if (bytes > arenaLeft) return nullptr;
    T* block = reinterpret_cast<T*>(arena);
    arena += bytes;
    arenaLeft -= bytes;
    return block;
  }

  static constexpr size_t kArenaAlignment = alignof(std::max_align_t);
  static size_t RoundUp(size_t bytes) { return (bytes + kArenaAlignment - 1) & ~(kArenaAlignment - 1); }
};

class TileReader {
 public:
  TileReader(MBTLoadContext& context, VectorMapData* data)
      : context_(context), data_(data), packer_(context.tile) {
    if (context.metadata) keyTypes_ = context.metadata->KeyTypes();
  }
  ~TileReader() {
    for (NewSource& pending : newSources_) DestroyObjectList(pending.list);
  }
  TileReader(const TileReader&) = delete;
  TileReader& operator=(const TileReader&) = delete;

  bool Read(const base::MemoryBuffer& file) {
    main_ = Stream(file.start(), file.end());
    if (!ReadHeader()) return false;

    std::unique_ptr<base::MemoryBuffer> geometryFile;
    geometry_ = &main_;
    if (flags_ & kMBTFlagAuxGeometry) {
      if (context_.labelPointsOnly) {
        geometry_ = nullptr;
      } else {
        std::string geometryPath;
        if (!MBTAuxGeometryPath(context_.path, &geometryPath)) return false;
        auto opened = base::MemoryBuffer::OpenMaybeCompressedFile(geometryPath);
        if (opened.error) return false;
        geometryFile = std::move(opened.buffer);
        auxGeometry_ = Stream(geometryFile->start(), geometryFile->end());
        geometry_ = &auxGeometry_;
      }
    } else {
      context_.labelPointsOnly = false;
    }

    if (!ReadTileHeader()) return false;
    while (main_.left() > 0) {
      if (main_.left() < 4 || !ReadSection()) return false;
    }
    if (!CommitNewSources() || !ResolveMembers()) return false;
    if (version_ == kVersion0) SortObjectTags(data_);
    return true;
  }

 private:
  bool ReadHeader() {
    char magic[4];
    uint8_t reserved[8];
    if (!main_.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
    if (!main_.I32(&version_) || (version_ != kVersion0 && version_ != kVersion6)) return false;
    if (!main_.Bytes(reserved, 8)) return false;
    for (uint8_t b : reserved) {
      if (b != 0) return false;
    }
    flags_ = 0;
    if (version_ == kVersion6 && !main_.U32(&flags_)) return false;
    return true;
  }

  bool ReadTileHeader() {
    uint32_t x;
    int32_t y;
    uint8_t zoom;
    if (!main_.U32(&x) || !main_.I32(&y) || !main_.U8(&zoom)) return false;
    // No grid exists below kMaxTileZoom: every tile operation would shift out of range.
    if (zoom > kMaxTileZoom) return false;
    data_->tile = {zoom, static_cast<int32_t>(x), y};
    return true;
  }

  // The list of a new section, attached to the container at once so that a failure
  // further on frees whatever was allocated so far.
  //
  // A name the director does not know yet is registered only once the whole tile has
  // been read (CommitNewSources): damaged tiles must not fill the director's table. Until
  // then its section uses a stand-in id above the director's ids, which fits the 8 bits
  // of tag sets and member references.
  // capacity: the object pointers to allocate with the list; 0 when the section's arena
  // will hold them.
  bool BeginSection(uint32_t kind, const char* name, uint32_t capacity, Carving* carving) {
    if (++sectionCount_ >= kSectionNumbers) return false;
    unsigned id;
    map_obj_list_t** slot;
    if (const data_source_t* source = find_ds(name)) {
      if (source->kind != static_cast<int>(kind) || source->id >= MAX_SOURCES || data_->lists[source->id]) return false;
      id = source->id;
      slot = &data_->lists[source->id];
    } else {
      for (const NewSource& other : newSources_) {
        if (other.name == name) return false;
      }
      if (newSources_.size() >= kSectionNumbers - MAX_SOURCES) return false;
      id = MAX_SOURCES + static_cast<unsigned>(newSources_.size());
      newSources_.push_back({name, kind, nullptr});
      slot = &newSources_.back().list;
    }
    sectionSources_[sectionCount_] = static_cast<uint8_t>(id);
    ds_ = id;
    kind_ = kind;
    map_obj_list_t* list = NewObjectList(static_cast<int32_t>(id), kObjectListBulk, capacity);
    *slot = list;
    carving->list = list;
    return true;
  }

  // Registers the names first met in this tile and moves their sections to their real ids.
  bool CommitNewSources() {
    uint8_t realId[kSectionNumbers];
    for (unsigned i = 0; i < kSectionNumbers; ++i) realId[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < newSources_.size(); ++i) {
      NewSource& pending = newSources_[i];
      const data_source_t* source = find_or_register_ds(pending.name, static_cast<int>(pending.kind));
      if (!source || source->id >= MAX_SOURCES || data_->lists[source->id]) return false;
      map_obj_list_t* list = std::exchange(pending.list, nullptr);
      data_->lists[source->id] = list;
      list->ds = source->id;
      for (uint32_t k = 0; k < list->featureSetCount; ++k) list->featureSets[k].ds = source->id;
      realId[MAX_SOURCES + i] = source->id;
    }
    if (newSources_.empty()) return true;
    return ForEachMember([&](rel_member_t& member) {
      const uint32_t ref = member.ref;
      member.ref = uint32_t{realId[ref >> 24]} << 24 | (ref & 0xffffffu);
      return true;
    });
  }

  // Calls visit(member) for every member of every relation of the tile; stops with false
  // as soon as a call returns false.
  template <typename Visit>
  bool ForEachMember(Visit visit) {
    for (unsigned id = 0; id < MAX_SOURCES; ++id) {
      map_obj_list_t* list = data_->lists[id];
      if (!list || ds_kind(id) != 2) continue;
      for (uint32_t i = 0; i < list->count; ++i) {
        auto* rel = static_cast<rel_t*>(list->objects[i]);
        for (uint32_t m = 0; m < rel->count; ++m) {
          if (!visit(rel->members[m])) return false;
        }
      }
    }
    return true;
  }

  bool ReadStringBlock(Carving* carving) {
    const uint8_t* bytes;
    uint32_t size;
    return SkipStringBlock(&bytes, &size) && CopyStringBlock(bytes, size, carving);
  }

  // The string block's bytes, checked (it ends with a NUL) and passed over.
  bool SkipStringBlock(const uint8_t** bytes, uint32_t* size) {
    if (!main_.U32(size) || *size > main_.left()) return false;
    *bytes = main_.position();
    if (*size > 0 && (*bytes)[*size - 1] != 0) return false;
    return main_.Skip(*size);
  }

  // In an arena the block is followed by kStringSlack zero bytes, so that StringEnd can
  // look at a word at a time.
  bool CopyStringBlock(const uint8_t* bytes, uint32_t size, Carving* carving) {
    if (size == 0) return true;
    const size_t room = carving->arena ? size_t{size} + kStringSlack : size;
    char* block = carving->Take<char>(room);
    if (!block) return false;
    carving->list->stringBlock = block;
    std::memcpy(block, bytes, size);
    std::memset(block + size, 0, room - size);
    carving->paddedStrings = carving->arena != nullptr;
    carving->nextString = block;
    carving->stringsEnd = block + size;
    return true;
  }

  // One allocation for every block the section header sizes, the object pointers
  // included; the list owns it.
  bool AllocateArena(uint32_t strings, uint32_t tags, uint32_t aux, uint32_t sets, uint32_t styleClasses,
                     uint32_t objects, Carving* carving) {
    const size_t size = (strings ? Carving::RoundUp(size_t{strings} + kStringSlack) : 0) +
                        Carving::RoundUp(size_t{objects} * sizeof(map_obj_t*)) +
                        Carving::RoundUp(size_t{tags} * sizeof(feature_t)) +
                        Carving::RoundUp(size_t{aux} * sizeof(feature_aux_t)) +
                        Carving::RoundUp(size_t{sets} * sizeof(feature_set_t)) +
                        Carving::RoundUp(size_t{styleClasses} * sizeof(symbolizer_set_t)) +
                        Carving::RoundUp(size_t{objects} * ObjectSize());
    if (size == 0) return true;
    char* arena = static_cast<char*>(std::malloc(size));
    if (!arena) return false;
    carving->list->arena = arena;
    carving->arena = arena;
    carving->arenaLeft = size;
    return true;
  }

  size_t ObjectSize() const {
    switch (kind_) {
      case 0:
        return sizeof(poi_t);
      case 1:
        return sizeof(way_t);
      default:
        return sizeof(rel_t);
    }
  }

  // The object records and the object array; objects are set up empty, in place. With an
  // arena the array is carved from it too.
  bool AllocateObjects(uint32_t count, Carving* carving) {
    map_obj_list_t* list = carving->list;
    if (count == 0) return true;
    if (carving->arena) {
      list->objects = carving->Take<map_obj_t*>(count);
      list->capacity = count;
    }
    if (!list->objects) return false;
    size_t size = ObjectSize();
    char* block = carving->Take<char>(size_t{count} * size);
    if (!block) return false;
    list->objectBlock = block;
    // Version 6 points the array at the records as it reads their tag sets.
    if (version_ == kVersion0) {
      for (uint32_t i = 0; i < count; ++i) list->objects[i] = reinterpret_cast<map_obj_t*>(block + i * size);
    }
    list->count = count;
    return true;
  }

  bool AllocateTags(uint32_t count, const Stream& stream, Carving* carving) {
    if (count > stream.left() / kMinTagBytes) return false;
    carving->tagCount = count;
    carving->list->tagBlock = carving->Take<feature_t>(count);
    return count == 0 || carving->list->tagBlock;
  }

  bool AllocateAux(uint32_t count, const Stream& stream, Carving* carving) {
    if (count > stream.left() / kAuxValueBytes) return false;
    carving->list->auxCount = count;
    carving->list->auxRecords = carving->Take<feature_aux_t>(count);
    return count == 0 || carving->list->auxRecords;
  }

  bool AllocateGeometry(uint32_t paths, uint32_t points, const Stream& stream, Carving* carving) {
    if (paths > stream.left() / kMinPathBytes || points > stream.left() / kMinPointBytes) return false;
    carving->pathCount = paths;
    carving->pointCount = points;
    carving->list->pathBlock = AllocateBlock<path_t>(paths);
    carving->list->coordBlock = AllocateBlock<Vec2Ci>(points);
    return (paths == 0 || carving->list->pathBlock) && (points == 0 || carving->list->coordBlock);
  }

  bool AllocateMembers(uint32_t count, const Stream& stream, Carving* carving) {
    if (count > stream.left() / kMinMemberBytes) return false;
    carving->memberCount = count;
    carving->list->memberBlock = AllocateBlock<rel_member_t>(count);
    return count == 0 || carving->list->memberBlock;
  }

  // Tag sets and their style-cache records; a record describes the first set using it.
  bool AllocateSets(uint32_t sets, uint32_t styleClasses, Carving* carving) {
    map_obj_list_t* list = carving->list;
    list->featureSetCount = sets;
    list->featureSets = carving->Take<feature_set_t>(sets);
    list->symbolizerSetCount = styleClasses;
    list->symbolizerSets = carving->Take<symbolizer_set_t>(styleClasses);
    if ((sets && !list->featureSets) || (styleClasses && !list->symbolizerSets)) return false;
    for (uint32_t i = 0; i < sets; ++i) list->featureSets[i] = {nullptr, nullptr, 0, static_cast<uint8_t>(ds_)};
    for (uint32_t i = 0; i < styleClasses; ++i) list->symbolizerSets[i] = {{nullptr, nullptr}, nullptr, context_.metadata};
    return true;
  }

  // The NUL that ends the text. Tag strings are short: with the block padded, eight bytes
  // are looked at a time, inline, in place of a call per string.
  static const char* StringEnd(const char* text, bool padded) {
    if (!padded) return text + std::strlen(text);
    for (;;) {
      uint64_t word;
      std::memcpy(&word, text, sizeof word);
      const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
      // The lowest flagged byte is the first zero byte.
      if (zeros) return text + (__builtin_ctzll(zeros) >> 3);
      text += sizeof word;
    }
  }

  static void UseStyleClass(feature_set_t* set, symbolizer_set_t* styleClass) {
    set->cache = styleClass;
    if (!styleClass->representative) styleClass->representative = set;
  }

  // The stream position, the string cursor and the key-type table are kept in locals
  // across the loop: stores to the tags would otherwise make the compiler reload them.
  bool ReadTags(Stream& s, feature_set_t* set, Carving* carving) {
    Stream in = s;
    uint32_t count;
    if (!in.Varint(&count) || count > kMaxTagsPerSet) return false;
    if (count > carving->tagCount - carving->tagsUsed) return false;
    feature_t* tags = carving->list->tagBlock + carving->tagsUsed;
    carving->tagsUsed += count;
    set->tags = count ? tags : nullptr;
    set->count = static_cast<uint8_t>(count);
    const int* const types = keyTypes_.data();
    const size_t typeCount = keyTypes_.size();
    const char* nextString = carving->nextString;
    const char* const stringsEnd = carving->stringsEnd;
    const bool padded = carving->paddedStrings;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t key;
      if (!in.Varint(&key)) return false;
      const uint16_t id = static_cast<uint16_t>(key);
      // The value is put together in a register and stored once: a tag assembled in a
      // packed local and copied out stalls on the partial store of its key.
      uint64_t value = 0;
      const int type = id < typeCount ? types[id] : kKeyTypeNone;
      if (type == kKeyTypeEnum || type == kKeyTypeInteger) {
        int32_t number;
        if (!in.Zigzag(&number)) return false;
        value = static_cast<uint32_t>(number);
      } else if (type == kKeyTypeAux) {
        uint32_t offset, size;
        if (!in.U32(&offset) || !in.U32(&size)) return false;
        if (version_ == kVersion6) {
          if (!(flags_ & kMBTFlagAuxFeatures) || carving->auxUsed >= carving->list->auxCount) return false;
          feature_aux_t* aux = &carving->list->auxRecords[carving->auxUsed++];
          aux->offset = offset;
          aux->size = size;
          aux->data = nullptr;
          value = reinterpret_cast<uintptr_t>(aux);
        }
      } else {
        // String keys and keys the schema does not know take the next string of the
        // block; one without a string would reach hashing and labels as null.
        if (nextString >= stringsEnd) return false;
        value = reinterpret_cast<uintptr_t>(nextString);
        nextString = StringEnd(nextString, padded) + 1;
      }
      tags[i].key = id;
      tags[i].value.bits = value;
    }
    carving->nextString = nextString;
    s = in;
    return true;
  }

  // The points of one path; those of outer paths extend the way's box.
  // The stream is copied in and out: stores to the points would make the compiler
  // reload its position otherwise.
  bool ReadPath(Stream& stream, path_t* path, Carving* carving, Bounds2Ci* box) {
    Stream s = stream;
    uint32_t n;
    if (!s.Varint(&n) || n > carving->pointCount - carving->pointsUsed) return false;
    *path = {nullptr, n};
    if (n == 0) {
      stream = s;
      return true;
    }
    Vec2Ci* points = carving->list->coordBlock + carving->pointsUsed;
    carving->pointsUsed += n;
    path->points = points;
    const unsigned s5 = carving->shift & 31u;
    const uint32_t half = (1u << s5) >> 1;
    uint32_t x, y;
    if (!s.U32(&x) || !s.U32(&y)) return false;
    x = (x << s5) + half;
    y = (y << s5) + half;
    points[0] = {x, y};
    for (uint32_t i = 1; i < n; ++i) {
      int32_t dx, dy;
      if (!s.ZigzagPair(&dx, &dy)) return false;
      x += static_cast<uint32_t>(dx) << s5;
      y += static_cast<uint32_t>(dy) << s5;
      points[i] = {x, y};
    }
    if (box) {
      // In registers, merged once: extending the box in memory point by point costs a
      // load, a compare and a store for each side.
      Bounds2Ci extent{{points[0], points[0]}};
      for (uint32_t i = 1; i < n; ++i) {
        extent.b[0].x = std::min(extent.b[0].x, points[i].x);
        extent.b[0].y = std::min(extent.b[0].y, points[i].y);
        extent.b[1].x = std::max(extent.b[1].x, points[i].x);
        extent.b[1].y = std::max(extent.b[1].y, points[i].y);
      }
      box->Extend(extent);
    }
    stream = s;
    return true;
  }

  bool ReadWayGeometry(Stream& s, way_t* way, Carving* carving) {
    const bool storedBounds = flags_ & kMBTFlagWarpedBounds;
    if (storedBounds) {
      uint16_t b[4];
      for (uint16_t& v : b) {
        if (!s.U16(&v)) return false;
      }
      way->bounds = uint64_t{b[0]} | uint64_t{b[1]} << 16 | uint64_t{b[2]} << 32 | uint64_t{b[3]} << 48;
    }
    uint32_t outer, inner = 0;
    if (!s.Varint(&outer)) return false;
    if (outer != 0 && !s.Varint(&inner)) return false;
    Bounds2Ci extent = Bounds2Ci::Empty();
    Bounds2Ci* box = storedBounds ? nullptr : &extent;
    if (outer == 0 || (outer == 1 && inner == 0)) {
      way->layout = 0;
      if (!ReadPath(s, &way->path, carving, box)) return false;
    } else {
      // The counts are 16-bit fields of the way.
      if (outer > UINT16_MAX || inner > UINT16_MAX) return false;
      if (uint64_t{outer} + inner > carving->pathCount - carving->pathsUsed) return false;
      path_t* paths = carving->list->pathBlock + carving->pathsUsed;
      carving->pathsUsed += outer + inner;
      for (uint32_t i = 0; i < outer + inner; ++i) paths[i] = {nullptr, 0};
      SetWayPathLists(way, paths, static_cast<uint16_t>(outer), inner ? paths + outer : nullptr,
                      static_cast<uint16_t>(inner));
      for (uint32_t i = 0; i < outer + inner; ++i) {
        if (!ReadPath(s, &paths[i], carving, i < outer ? box : nullptr)) return false;
      }
    }
    if (!storedBounds) way->bounds = packer_.Pack(extent);
    return true;
  }

  bool ReadMembers(Stream& s, rel_t* rel, Carving* carving) {
    uint32_t count;
    if (!s.Varint(&count)) return false;
    rel->count = 0;
    rel->members = carving->list->memberBlock ? carving->list->memberBlock + carving->membersUsed : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t role, section;
      uint32_t index;
      if (!s.U8(&role) || !s.U8(&section) || !s.Varint(&index)) return false;
      if (section == 0) continue;
      // A section not read yet has no data source; guessing one would bind the member
      // to an unrelated object. Sections are numbered from 1 as they begin.
      if (section > sectionCount_) return false;
      if (carving->membersUsed >= carving->memberCount) return false;
      rel_member_t& member = carving->list->memberBlock[carving->membersUsed++];
      member.obj = nullptr;
      member.ref = uint32_t{sectionSources_[section]} << 24 | (index & 0xffffffu);
      member.role = role;
      ++rel->count;
    }
    if (rel->count == 0) rel->members = nullptr;
    return true;
  }

  bool ReadSection() { return version_ == kVersion0 ? ReadSection0() : ReadSection6(); }

  bool ReadSection0() {
    uint32_t kind;
    const char* name;
    if (!main_.U32(&kind) || kind > kMaxKind || !main_.CString(&name)) return false;
    Carving carving;
    if (kind <= 1 && !main_.U8(&carving.shift)) return false;
    uint32_t objects, tags, members = 0, paths = 0, points = 0;
    if (!main_.Varint(&objects) || !main_.Varint(&tags)) return false;
    if (kind == 2 && !main_.Varint(&members)) return false;
    if (kind == 1 && (!main_.Varint(&paths) || !main_.Varint(&points))) return false;
    // Every object takes a byte at least (a point eight).
    if (objects > main_.left() / (kind == 0 ? 8 : 1)) return false;
    if (!BeginSection(kind, name, objects, &carving) || !ReadStringBlock(&carving)) return false;
    if (!AllocateTags(tags, main_, &carving) || !AllocateObjects(objects, &carving) ||
        !AllocateSets(objects, objects, &carving))
      return false;
    if (kind == 1 && !AllocateGeometry(paths, points, main_, &carving)) return false;
    if (kind == 2 && !AllocateMembers(members, main_, &carving)) return false;

    map_obj_list_t* list = carving.list;
    for (uint32_t i = 0; i < objects; ++i) {
      map_obj_t* obj = list->objects[i];
      feature_set_t* set = &list->featureSets[i];
      UseStyleClass(set, &list->symbolizerSets[i]);
      obj->features = set;
      if (kind == 0) {
        auto* poi = static_cast<poi_t*>(obj);
        if (!main_.U32(&poi->pt.x) || !main_.U32(&poi->pt.y)) return false;
      }
      if (tags != 0 && !ReadTags(main_, set, &carving)) return false;
      if (kind == 1 && !ReadWayGeometry(main_, static_cast<way_t*>(obj), &carving)) return false;
      if (kind == 2 && !ReadMembers(main_, static_cast<rel_t*>(obj), &carving)) return false;
    }
    return true;
  }

  bool ReadSection6() {
    uint32_t kind, objects;
    const char* name;
    if (!main_.U32(&kind) || kind > kMaxKind || !main_.U32(&objects) || !main_.CString(&name)) return false;
    Carving carving;
    if (objects > main_.left()) return false;  // a tag-set index per object
    const uint8_t* strings;
    uint32_t stringBytes;
    if (!BeginSection(kind, name, 0, &carving) || !SkipStringBlock(&strings, &stringBytes)) return false;
    uint32_t styleClasses, sets, tags, auxValues = 0;
    if (!main_.U32(&styleClasses) || !main_.U32(&sets) || !main_.U32(&tags)) return false;
    if ((flags_ & kMBTFlagAuxFeatures) && !main_.U32(&auxValues)) return false;
    // Style classes take no bytes of their own; one that no tag set names is never used,
    // so more classes than sets can only be a damaged count.
    if (sets > main_.left() / kMinTagSetBytes || styleClasses > sets) return false;
    if (tags > main_.left() / kMinTagBytes || auxValues > main_.left() / kAuxValueBytes) return false;
    if (!AllocateArena(stringBytes, tags, auxValues, sets, styleClasses, objects, &carving) ||
        !CopyStringBlock(strings, stringBytes, &carving))
      return false;
    if (!AllocateTags(tags, main_, &carving) || !AllocateAux(auxValues, main_, &carving) ||
        !AllocateSets(sets, styleClasses, &carving) || !AllocateObjects(objects, &carving))
      return false;

    map_obj_list_t* list = carving.list;
    for (uint32_t i = 0; i < sets; ++i) {
      uint32_t styleClass;
      if (!main_.Varint(&styleClass) || styleClass >= styleClasses) return false;
      feature_set_t* set = &list->featureSets[i];
      UseStyleClass(set, &list->symbolizerSets[styleClass]);
      if (!ReadTags(main_, set, &carving)) return false;
    }
    if (!ReadObjectSets(objects, sets, &carving)) return false;
    switch (kind) {
      case 0:
        for (uint32_t i = 0; i < objects; ++i) {
          auto* poi = static_cast<poi_t*>(list->objects[i]);
          if (!main_.U32(&poi->pt.x) || !main_.U32(&poi->pt.y)) return false;
        }
        return true;
      case 1:
        return ReadWays6(objects, &carving);
      default: {
        uint32_t members;
        if (!main_.Varint(&members) || !AllocateMembers(members, main_, &carving)) return false;
        for (uint32_t i = 0; i < objects; ++i) {
          if (!ReadMembers(main_, static_cast<rel_t*>(list->objects[i]), &carving)) return false;
        }
        return true;
      }
    }
  }

  // Each object's tag-set index, pointing the object array at the records on the way.
  bool ReadObjectSets(uint32_t objects, uint32_t sets, Carving* carving) {
    map_obj_list_t* list = carving->list;
    if (objects == 0) return true;
    char* const records = static_cast<char*>(list->objectBlock);
    const size_t size = ObjectSize();
    feature_set_t* const setBlock = list->featureSets;
    auto place = [&](uint32_t i, uint32_t index) {
      auto* obj = reinterpret_cast<map_obj_t*>(records + i * size);
      list->objects[i] = obj;
      obj->features = &setBlock[index];
    };
    // With at most 128 sets an index is a single byte unless the file is damaged or spells
    // it long; from the first byte that is not a valid index on, varints are read.
    uint32_t i = 0;
    if (sets <= 128) {
      const uint8_t* in = main_.position();
      const uint32_t run = static_cast<uint32_t>(std::min<size_t>(objects, main_.left()));
      for (; i < run && in[i] < sets; ++i) place(i, in[i]);
      main_.Skip(i);
    }
    for (; i < objects; ++i) {
      uint32_t index;
      if (!main_.Varint(&index) || index >= sets) return false;
      place(i, index);
    }
    return true;
  }

  bool ReadWays6(uint32_t objects, Carving* carving) {
    map_obj_list_t* list = carving->list;
    const bool auxGeometry = flags_ & kMBTFlagAuxGeometry;
    if (auxGeometry && objects > main_.left() / kLabelPointBytes) return false;
    if (auxGeometry && !geometry_) {
      // Label points only: one point per way, in place of its path.
      if (!AllocateGeometry(0, objects, main_, carving)) return false;
      const uint8_t* in = main_.position();
      if (!main_.Skip(uint64_t{objects} * kLabelPointBytes)) return false;
      Vec2Ci* points = list->coordBlock;
      carving->pointsUsed = objects;
      auto* ways = static_cast<way_t*>(list->objectBlock);
      // A local copy: stores to the ways would make the compiler reload the member's frame.
      const TileBoundsPacker packer = packer_;
      for (uint32_t i = 0; i < objects; ++i, in += kLabelPointBytes) {
        way_t* way = &ways[i];
        const Vec2Ci point{LittleEndian32(in), LittleEndian32(in + 4)};
        points[i] = point;
        way->path = {&points[i], 1};
        way->layout = 0;
        way->bounds = packer.PackPoint(point);
      }
      return true;
    }
    if (auxGeometry && !main_.Skip(uint64_t{objects} * kLabelPointBytes)) return false;

    Stream& g = *geometry_;
    uint32_t paths, points, unused;
    if (!g.U8(&carving->shift) || !g.U32(&paths) || !g.U32(&points) || !g.U32(&unused)) return false;
    if (objects > g.left()) return false;  // a path count per way
    if (!AllocateGeometry(paths, points, g, carving)) return false;
    for (uint32_t i = 0; i < objects; ++i) {
      if (!ReadWayGeometry(g, static_cast<way_t*>(list->objects[i]), carving)) return false;
    }
    return true;
  }

  bool ResolveMembers() {
    return ForEachMember([&](rel_member_t& member) {
      const uint32_t ref = member.ref;
      const map_obj_list_t* target = data_->lists[ref >> 24];
      const uint32_t index = ref & 0xffffffu;
      if (!target || index >= target->count) return false;
      member.obj = target->objects[index];
      return true;
    });
  }

  MBTLoadContext& context_;
  VectorMapData* data_;
  const TileBoundsPacker packer_;
  std::span<const int> keyTypes_;  // the schema's key types by id; empty without a schema
  Stream main_;
  Stream auxGeometry_;
  Stream* geometry_ = nullptr;  // null when label points stand in for the geometry
  int32_t version_ = 0;
  uint32_t flags_ = 0;
  uint32_t kind_ = 0;
  unsigned ds_ = 0;
  unsigned sectionCount_ = 0;  // the sections begun so far, the current one included
  uint8_t sectionSources_[kSectionNumbers] = {};
  // Sources the director does not know yet, by stand-in id (MAX_SOURCES + index); each
  // owns its section's list until CommitNewSources hands it to the container.
  struct NewSource {
    std::string name;
    uint32_t kind;
    map_obj_list_t* list;
  };
  std::vector<NewSource> newSources_;
};

bool HasMBTExtension(const std::string& path) {
  const char* name = base::FileBaseName(path.c_str());
  char extension[8];
  return base::SplitFileExtension(name ? name : path.c_str(), extension, sizeof extension, nullptr, 0) &&
         base::EqualsIgnoringAsciiCase(extension, "mbt");
}

}  // namespace

bool MBTAuxGeometryPath(const std::string& path, std::string* out) {
  std::string stem = path;
  for (;;) {
    size_t dot = stem.rfind('.');
    if (dot == std::string::npos) return false;
    bool wasMbt = base::EqualsIgnoringAsciiCase(base::StringPiece(stem.data() + dot + 1, stem.size() - dot - 1), "mbt");
    stem.resize(dot);
    if (wasMbt) break;
  }
  *out = stem + ".mgt.gz";
  return true;
}

bool ReadMBTFile(MBTLoadContext& context) {
  context.data = new VectorMapData(context.tile, context.metadata, kObjectListBulk);
  auto opened = base::MemoryBuffer::OpenMaybeCompressedFile(context.path);
  bool ok = !opened.error && TileReader(context, context.data.get()).Read(*opened.buffer);
  if (!ok) context.data = nullptr;
  return ok;
}

RefPtr<VectorMapData> LoadMBTTile(const std::string& path, MetadataSet* metadata, const tile_descriptor_t& tile) {
  if (!HasMBTExtension(path)) return nullptr;
  MBTLoadContext context;
  context.path = path;
  context.metadata = metadata;
  context.tile = tile;
  if (!ReadMBTFile(context)) return nullptr;
  return context.data;
}

bool LoadAuxFeatures(VectorMapData* data, const std::string& path) {
  // Two threads may ask for the aux features of one cached tile at once.
  static std::mutex loading;
  std::lock_guard<std::mutex> lock(loading);
  if (!data) return false;
  // Aux records belong to the container that owns the objects.
  while (data->source) data = data->source.get();
  if (data->auxFeatures) return true;
  if (data->mode != kObjectListBulk) return false;

  auto opened = base::MemoryBuffer::OpenMaybeCompressedFile(path);
  if (opened.error) return false;
  const base::MemoryBuffer& file = *opened.buffer;
  for (const map_obj_list_t* list : data->lists) {
    if (!list) continue;
    for (uint32_t i = 0; i < list->auxCount; ++i) {
      const feature_aux_t& aux = list->auxRecords[i];
      if (uint64_t{aux.offset} + aux.size > file.size()) return false;
    }
  }
  // A copy the container can free with the C allocator, NUL-terminated like the buffer.
  char* bytes = static_cast<char*>(std::malloc(file.size() + 1));
  if (!bytes) return false;
  std::memcpy(bytes, file.start(), file.size());
  bytes[file.size()] = '\0';
  for (map_obj_list_t* list : data->lists) {
    if (!list) continue;
    for (uint32_t i = 0; i < list->auxCount; ++i) list->auxRecords[i].data = bytes + list->auxRecords[i].offset;
  }
  data->auxFeatures = bytes;
  return true;
}
