/*
 * Builds, copies, frees, measures and compares single map objects, and converts them to and from
 * text. Nearly every operation first asks MapObjectKind, which goes through the source id in the
 * tag set, so that id must be right before the geometry is touched. Bounds and Copy walk relations
 * recursively and carry a chain of ancestors and a depth, so circles and deep nesting come to an
 * end. Records and their arrays come from the C allocator and return to it in DeleteMapObject; tag
 * sets have their own functions. ParseMapObjectId rebuilds an object from what FormatMapObjectId
 * writes, without geometry.
 */
#include "data/MapObjects.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "base/StringUtil.h"
#include "data/Director.h"
#include "data/Filter.h"
#include "data/MetadataSet.h"

namespace {

// The starting value for every union here and the answer for an object without geometry; its
// minimum lies above its maximum, so the first Extend sets both.
constexpr Bounds2Ci kEmptyBounds = Bounds2Ci::Empty();

// Relations may name each other in circles; recursion follows a member only when it is
// not already one of the relations being walked.
struct Ancestors {
  const map_obj_t* obj;
  // Each link lives in the stack frame of the call walking that relation, so the chain needs no
  // allocation but must not outlive the calls. Null at the outermost relation.
  const Ancestors* parent;

  // Compares addresses and starts with the relation itself, so a relation that lists itself is
  // caught too. One reached twice through separate branches is no ancestor and is walked both
  // times.
  bool Contains(const map_obj_t* o) const {
    for (const Ancestors* a = this; a; a = a->parent)
      if (a->obj == o) return true;
    return false;
  }
};

// Objects nest no deeper than this; anything deeper is treated as a member without
// geometry, so hostile data cannot exhaust the stack.
constexpr int kMaxNesting = 64;

// Holes are not scanned, and a way without points keeps the empty box.
Bounds2Ci WayExtent(const way_t* way) {
  Bounds2Ci box = kEmptyBounds;
  const path_t* outer = WayOuterPaths(way);
  for (unsigned i = 0, n = WayOuterPathCount(way); i < n; ++i) {
    for (const Vec2Ci& p : outer[i]) box.Extend(p);
  }
  return box;
}

Bounds2Ci Bounds(const map_obj_t* obj, const tile_descriptor_t* tile, const Ancestors* ancestors, int depth) {
  switch (MapObjectKind(obj)) {
    case 0: {
      Vec2Ci p = static_cast<const poi_t*>(obj)->pt;
      return {{p, p}};
    }
    case 1: {
      auto* way = static_cast<const way_t*>(obj);
      // The packed value has meaning only on the frame of the tile it was packed for; without a
      // tile the points themselves are scanned.
      return tile ? UnpackTileBounds(*tile, way->bounds) : WayExtent(way);
    }
    case 2: {
      Bounds2Ci box = kEmptyBounds;
      // The outermost relation has depth 0, so relations at depths 0 to 63 are walked. A point or
      // way at depth 64 still counts, because only this case tests the depth.
      if (depth >= kMaxNesting) return box;
      auto* rel = static_cast<const rel_t*>(obj);
      Ancestors self{obj, ancestors};
      for (uint32_t i = 0; i < rel->count; ++i) {
        const map_obj_t* member = rel->members[i].obj;
        if (!member || self.Contains(member)) continue;
        box.Extend(Bounds(member, tile, &self, depth + 1));
      }
      return box;
    }
    default:
      return kEmptyBounds;
  }
}

// The new points belong to the caller. An empty path gets a null pointer instead of a zero-sized
// allocation.
path_t CopyPath(const path_t& path) {
  if (path.count == 0 || !path.points) return {nullptr, path.count};
  auto* points = static_cast<Vec2Ci*>(std::malloc(sizeof(Vec2Ci) * path.count));
  std::memcpy(points, path.points, sizeof(Vec2Ci) * path.count);
  return {points, path.count};
}

// Null stands for an empty list; SetWayPathLists turns a null inner array into the layout word 1.
path_t* CopyPaths(const path_t* paths, unsigned count) {
  if (!paths || count == 0) return nullptr;
  auto* copy = static_cast<path_t*>(std::malloc(sizeof(path_t) * count));
  for (unsigned i = 0; i < count; ++i) copy[i] = CopyPath(paths[i]);
  return copy;
}

void FreePaths(path_t* paths, unsigned count) {
  if (!paths) return;
  for (unsigned i = 0; i < count; ++i) std::free(paths[i].points);
  std::free(paths);
}

// A size of 0 marks a kind that has no record; NewMapObject relies on this to refuse it.
size_t RecordSize(int kind) {
  switch (kind) {
    case 0:
      return sizeof(poi_t);
    case 1:
      return sizeof(way_t);
    case 2:
      return sizeof(rel_t);
    default:
      return 0;
  }
}

// Null tells the calling Copy to leave the member out. The result owns its tag set and arrays, but
// in a shallow copy not the members.
map_obj_t* Copy(const map_obj_t* obj, bool deep, const Ancestors* ancestors, int depth) {
  int kind = MapObjectKind(obj);
  // An object at depth 64 is still copied, but a relation there ends up without members, since
  // theirs would be at depth 65. This keeps the same points and ways that Bounds counts.
  if (kind < 0 || depth > kMaxNesting) return nullptr;
  // The zeroed record is already a valid empty one: a relation whose members are not copied keeps
  // count 0 and a null array.
  auto* copy = static_cast<map_obj_t*>(std::calloc(1, RecordSize(kind)));
  copy->features = CopyFeatureSet(obj->features);
  if (kind == 0) {
    static_cast<poi_t*>(copy)->pt = static_cast<const poi_t*>(obj)->pt;
  } else if (kind == 1) {
    auto* src = static_cast<const way_t*>(obj);
    auto* dst = static_cast<way_t*>(copy);
    dst->bounds = src->bounds;
    if (WayHasPathLists(src)) {
      unsigned outerCount = src->lists.outerCount, innerCount = src->lists.innerCount;
      // The layout word must be rebuilt, not copied: it holds the address of the source's inner
      // array, which both ways would otherwise free.
      SetWayPathLists(dst, CopyPaths(src->lists.outer, outerCount), static_cast<uint16_t>(outerCount),
                      CopyPaths(WayInnerPaths(src), innerCount), static_cast<uint16_t>(innerCount));
    } else {
      dst->path = CopyPath(src->path);
      dst->layout = 0;
    }
  } else {
    auto* src = static_cast<const rel_t*>(obj);
    auto* dst = static_cast<rel_t*>(copy);
    if (src->count > 0 && src->members) {
      // Sized for every member, though a deep copy may fill fewer; n counts those kept and closes
      // the gaps.
      dst->members = static_cast<rel_member_t*>(std::malloc(sizeof(rel_member_t) * src->count));
      Ancestors self{obj, ancestors};
      uint32_t n = 0;
      for (uint32_t i = 0; i < src->count; ++i) {
        // In a shallow copy the pointer stays shared, so deleting that copy deep would free
        // objects the source still lists.
        rel_member_t member = src->members[i];
        if (deep) {
          // A circle cannot be copied as a tree: the member that closes it is left out.
          if (!member.obj || self.Contains(member.obj)) continue;
          member.obj = Copy(member.obj, true, &self, depth + 1);
          if (!member.obj) continue;
        }
        dst->members[n++] = member;
      }
      dst->count = n;
    }
  }
  return copy;
}

// A decimal integer that is the whole field.
bool ParseDecimal(std::string_view field, long long* out) {
  if (field.empty()) return false;
  const char* begin = field.data();
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, field.data() + field.size(), *out);
  return ec == std::errc() && end == field.data() + field.size();
}

// Styles ask for colours object by object; one line per schema says enough.
void WarnNoColorKey(const MetadataSet* schema) {
  static std::mutex lock;
  // Never deleted, so a call during process exit still finds it intact.
  static std::set<std::string>* warned = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(lock);
  if (!warned->insert(schema ? schema->name() : std::string()).second) return;
  std::fputs("WARNING: Metadata set doesn't define a [color] tag!\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int MapObjectKind(const map_obj_t* obj) { return obj && obj->features ? ds_kind(obj->features->ds) : -1; }

map_obj_t* NewMapObject(int kind, MetadataSet* schema) {
  size_t size = RecordSize(kind);
  if (size == 0) return nullptr;
  auto* obj = static_cast<map_obj_t*>(std::calloc(1, size));
  obj->features = NewFeatureSet(schema);
  // The base sources "poi", "way" and "rel" have the ids of their kinds.
  obj->features->ds = static_cast<uint8_t>(kind);
  return obj;
}

void DeleteMapObject(map_obj_t* obj, bool deep) {
  if (!obj) return;
  switch (MapObjectKind(obj)) {
    case 1: {
      auto* way = static_cast<way_t*>(obj);
      // The layout word tells which part of the union is live. Reading the wrong one would take
      // the two path counts for part of a pointer.
      if (WayHasPathLists(way)) {
        FreePaths(way->lists.outer, way->lists.outerCount);
        FreePaths(WayInnerPaths(way), way->lists.innerCount);
      } else {
        std::free(way->path.points);
      }
      break;
    }
    case 2: {
      auto* rel = static_cast<rel_t*>(obj);
      if (deep && rel->members) {
        // Expects a tree, such as a deep copy yields. There is no ancestor check here, and a
        // member listed by two relations would be freed twice.
        for (uint32_t i = 0; i < rel->count; ++i) DeleteMapObject(rel->members[i].obj, true);
      }
      std::free(rel->members);
      break;
    }
    default:
      break;
  }
  // Must follow the switch, because the kind is read through this tag set.
  DeleteFeatureSet(obj->features);
  std::free(obj);
}

map_obj_t* CopyMapObject(const map_obj_t* obj, bool deep) { return obj ? Copy(obj, deep, nullptr, 0) : nullptr; }

Bounds2Ci GetMapObjectBounds(const map_obj_t* obj, const tile_descriptor_t* tile) {
  return Bounds(obj, tile, nullptr, 0);
}

Vec2Ci GetMapObjectCenter(const map_obj_t* obj, const tile_descriptor_t* tile) {
  if (MapObjectKind(obj) == 0) return static_cast<const poi_t*>(obj)->pt;
  Bounds2Ci box = GetMapObjectBounds(obj, tile);
  // The sum is taken in 64 bits since two 32-bit coordinates can overflow: 4000000000 and
  // 4200000000 add up to 8200000000 and give 4100000000. The empty box gives 2147483647 on both
  // axes.
  return {static_cast<unsigned>((uint64_t{box.b[0].x} + box.b[1].x) / 2),
          static_cast<unsigned>((uint64_t{box.b[0].y} + box.b[1].y) / 2)};
}

uint64_t PackWayBounds(way_t* way, const tile_descriptor_t& tile) {
  // Measures the points directly; GetMapObjectBounds with a tile would only unpack the value being
  // replaced.
  way->bounds = PackTileBounds(tile, WayExtent(way));
  return way->bounds;
}

bool MapObjectsEqual(const map_obj_t* a, const map_obj_t* b) {
  if (a == b) return true;
  // Equal source ids mean equal kinds, which is what allows b to be cast by the kind of a below.
  if (!a || !b || !a->features || !b->features || a->features->ds != b->features->ds) return false;
  switch (MapObjectKind(a)) {
    case 0: {
      Vec2Ci p = static_cast<const poi_t*>(a)->pt, q = static_cast<const poi_t*>(b)->pt;
      if (p.x != q.x || p.y != q.y) return false;
      break;
    }
    case 1: {
      auto* x = static_cast<const way_t*>(a);
      auto* y = static_cast<const way_t*>(b);
      unsigned outer = WayOuterPathCount(x), inner = WayInnerPathCount(x);
      // The path numbers must agree first, so that one index stays inside both arrays in the
      // loops.
      if (outer != WayOuterPathCount(y) || inner != WayInnerPathCount(y)) return false;
      for (unsigned i = 0; i < outer; ++i)
        if (WayOuterPaths(x)[i].count != WayOuterPaths(y)[i].count) return false;
      for (unsigned i = 0; i < inner; ++i)
        if (WayInnerPaths(x)[i].count != WayInnerPaths(y)[i].count) return false;
      break;
    }
    case 2:
      if (static_cast<const rel_t*>(a)->count != static_cast<const rel_t*>(b)->count) return false;
      break;
    default:
      break;
  }
  return FeatureSet::Equals(a->features, b->features);
}

std::vector<map_obj_t*> GetRelationMembers(const rel_t* rel, const Filter* filter, uint16_t role) {
  std::vector<map_obj_t*> members;
  for (uint32_t i = 0; i < rel->count; ++i) {
    const rel_member_t member = rel->members[i];
    if (role != 0 && member.role != role) continue;
    // The kind is narrowed to eight bits, so a member without a kind reaches the filter as 255.
    if (filter && !filter->Match(member.obj, static_cast<uint8_t>(MapObjectKind(member.obj)))) continue;
    members.push_back(member.obj);
  }
  return members;
}

Color GetMapObjectColor(const map_obj_t* obj) {
  const feature_set_t* set = obj->features;
  const MetadataSet* schema = FeatureSetSchema(set);
  uint16_t key = schema ? schema->FindKey("color") : 0;
  if (key == 0) {
    WarnNoColorKey(schema);
    Color none;
    none.r = none.g = none.b = none.a = 0;
    return none;
  }
  // Only a string key holds text in the value union. A missing or empty text falls through to the
  // colour chosen by hash.
  if (schema->GetKeyType(key) == kKeyTypeString) {
    for (unsigned i = 0; i < set->count; ++i) {
      const feature_t tag = set->tags[i];
      if (tag.key != key || !tag.value.str || !*tag.value.str) continue;
      Color color;
      color.Parse(tag.value.str, tag.value.str + std::strlen(tag.value.str));
      return color;
    }
  }
  size_t count = Color::KeywordCount();
  // Equal tag sets hash alike and so share a colour. White moves on to the next keyword, wrapping
  // at the end: with 10 keywords, index 9 goes to 0.
  size_t index = FeatureSet::Hash(set) % count;
  Color color = Color::Keyword(index);
  if (color.r == 1 && color.g == 1 && color.b == 1) color = Color::Keyword((index + 1) % count);
  return color;
}

bool FormatMapObjectId(const map_obj_t* obj, std::string* out) {
  const MetadataSet* schema = obj ? FeatureSetSchema(obj->features) : nullptr;
  const data_source_t* ds = schema ? ds_entry(obj->features->ds) : nullptr;
  if (!ds) return false;
  // Collected apart from the head, because the number of tags written comes before them and is
  // known only after the loop.
  std::string tags;
  unsigned written = 0;
  const feature_set_t* set = obj->features;
  for (unsigned i = 0; i < set->count; ++i) {
    const feature_t tag = set->tags[i];
    base::StringPiece key = schema->GetName(tag.key, 0);
    if (key.empty()) continue;
    std::string value;
    switch (schema->GetKeyType(tag.key)) {
      case kKeyTypeEnum: {
        base::StringPiece name = schema->GetName(static_cast<uint16_t>(tag.value.code), tag.key);
        // This continue leaves the switch and skips the rest of the loop body, so a dropped tag is
        // neither appended nor counted.
        if (name.empty()) continue;
        value = name.as_string();
        break;
      }
      case kKeyTypeInteger:
        value = std::to_string(tag.value.i);
        break;
      case kKeyTypeString:
        value = tag.value.str ? tag.value.str : "";
        break;
      case kKeyTypeAux:
        value = "0";
        break;
      default:
        continue;
    }
    tags.append("|").append(key.view()).append("|").append(value);
    ++written;
  }
  out->assign("4|");
  out->append(schema->name()).append("|").append(ds_kind_name(ds->kind)).append("|");
  out->append(ds->name).append("|").append(std::to_string(written)).append(tags);
  return true;
}

map_obj_t* ParseMapObjectId(const char* text) {
  if (!text) return nullptr;
  // Every "|" separates two fields, so empty fields keep their places.
  std::vector<base::StringPiece> fields = base::SplitOnSeparators(text, "|", false, false);
  long long number;
  if (fields.empty() || !ParseDecimal(fields[0].view(), &number)) return nullptr;
  MetadataSet* schema;
  int kind;
  size_t next;
  if (number == 4) {
    if (fields.size() < 3) return nullptr;
    schema = FindMetadataSet(fields[1].as_string().c_str());
    kind = ds_kind_from_name(fields[2].view());
    // From here on next is the index of the source name, which lets both forms share the code
    // below. In the "4" form the count is field 4 and the first key and value are fields 5 and 6;
    // in the older form they are 2, 3 and 4.
    next = 3;
  } else {
    schema = FindMetadataSet("osm");
    kind = number >= 0 && number <= 2 ? static_cast<int>(number) : -1;
    next = 1;
  }
  if (!schema || kind < 0 || fields.size() < next + 2) return nullptr;
  long long count;
  if (!ParseDecimal(fields[next + 1].view(), &count)) return nullptr;
  // Limits the count to 0 to 255, so a negative number cannot slip through and the size check
  // cannot overflow. Two tags in the "4" form need 3 + 2 + 4 = 9 fields; further fields are
  // ignored.
  count &= 0xff;
  if (fields.size() < next + 2 + 2 * static_cast<size_t>(count)) return nullptr;
  // Comes after the field checks, so text that is cut short registers no source.
  const data_source_t* ds = find_or_register_ds(fields[next].view(), kind);
  if (!ds) return nullptr;

  map_obj_t* obj = NewMapObject(kind, schema);
  // Replaces the base source set by NewMapObject. The kind is the same, so the record allocated
  // for it still fits.
  obj->features->ds = ds->id;
  for (long long i = 0; i < count; ++i) {
    std::string key = fields[next + 2 + 2 * i].as_string();
    std::string value = fields[next + 3 + 2 * i].as_string();
    feature_t tag{};
    tag.key = schema->FindKey(key.c_str());
    switch (schema->GetKeyType(tag.key)) {
      case kKeyTypeEnum:
      case kKeyTypeInteger:
        // A value code or a number: nothing is allocated to give back.
        MakeFeature(&tag, schema, tag.key, value.c_str());
        break;
      case kKeyTypeString:
        tag.value.str = value.c_str();  // AddTag keeps its own copy
        break;
      case kKeyTypeAux:
        tag.value.aux = nullptr;
        break;
      default:
        // An unknown key has id 0 and no type and ends up here; the half-built object is freed
        // with the tags added so far.
        DeleteMapObject(obj, false);
        return nullptr;
    }
    FeatureSet::AddTag(obj->features, tag);
  }
  return obj;
}
