// Map objects: points of interest, ways and relations, as plain records allocated with
// the C allocator, and the operations on single objects that the renderer, the map view,
// the searches and the object screens use.
//
// An object does not store its kind: its tag set carries the id of its data source, and
// the director gives that source's kind (0 point of interest, 1 way, 2 relation). An
// object whose source id is not registered has no kind; the operations here treat it as
// having no geometry rather than guess.
//
// Objects are never changed after loading except through these operations, which callers
// run on objects they own; reading shared objects needs no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "data/Features.h"
#include "data/TileGrid.h"

class Filter;
class MetadataSet;

using path_t = Path<unsigned int>;

// The common head of every object. The tag set is owned by the object unless the object
// lives in a list that owns its blocks in bulk.
struct map_obj_t {
  feature_set_t* features;
};

struct poi_t : map_obj_t {
  Vec2Ci pt;
};

// Where a way keeps several paths: the counts sit where a single path's point pointer
// would be.
struct way_path_lists_t {
  uint16_t outerCount;
  uint16_t innerCount;
  path_t* outer;
};

struct way_t : map_obj_t {
  // Minimum x, minimum y, maximum x, maximum y as 16-bit values on the padded frame of
  // the tile the way was loaded for (PackTileBounds).
  uint64_t bounds;
  union {
    path_t path;             // layout word 0: one polyline or ring
    way_path_lists_t lists;  // layout word bit 0 set: outer paths, then holes
  };
  // 0 for a single path; otherwise the address of the inner path array with bit 0 set,
  // or 1 alone when there are no inner paths.
  uintptr_t layout;
};

// One member of a relation; packed, so read its fields by copy. While a tile loads, the
// first 32 bits hold the member reference (source id << 24 | index) until it is resolved.
#pragma pack(push, 1)
struct rel_member_t {
  union {
    map_obj_t* obj;
    uint32_t ref;
  };
  uint16_t role;
};
#pragma pack(pop)
static_assert(sizeof(rel_member_t) == 10);

struct rel_t : map_obj_t {
  uint32_t count;
  rel_member_t* members;  // every member pointer of a loaded relation is non-null
};

// The kind of an object by its data source: 0, 1, 2, or -1 when the source is unknown.
int MapObjectKind(const map_obj_t* obj);

inline bool WayHasPathLists(const way_t* way) { return (way->layout & 1) != 0; }
// A single-path way counts as one outer path and no inner path.
inline unsigned WayOuterPathCount(const way_t* way) { return WayHasPathLists(way) ? way->lists.outerCount : 1; }
inline unsigned WayInnerPathCount(const way_t* way) { return WayHasPathLists(way) ? way->lists.innerCount : 0; }
inline path_t* WayOuterPaths(way_t* way) { return WayHasPathLists(way) ? way->lists.outer : &way->path; }
inline const path_t* WayOuterPaths(const way_t* way) { return WayHasPathLists(way) ? way->lists.outer : &way->path; }
inline path_t* WayInnerPaths(const way_t* way) {
  return WayHasPathLists(way) ? reinterpret_cast<path_t*>(way->layout & ~uintptr_t{1}) : nullptr;
}
// Switches the way to the path-list layout over the given arrays (not copied).
inline void SetWayPathLists(way_t* way, path_t* outer, uint16_t outerCount, path_t* inner, uint16_t innerCount) {
  way->lists.outerCount = outerCount;
  way->lists.innerCount = innerCount;
  way->lists.outer = outer;
  way->layout = reinterpret_cast<uintptr_t>(inner) | 1;
}

// A zeroed object of kind 0, 1 or 2 with an empty tag set on the schema, in the base data
// source of its kind; null for any other kind.
map_obj_t* NewMapObject(int kind, MetadataSet* schema);
// Frees the tag set, the geometry or the member array (and, when deep, each member), then
// the object. Only for objects that own their parts.
void DeleteMapObject(map_obj_t* obj, bool deep);
// A copy with its own tag set and geometry; a relation's members are shared, or copied
// when deep. A deep copy is a tree: a member that would contain its own ancestor is left
// out. Null for an object without a kind.
map_obj_t* CopyMapObject(const map_obj_t* obj, bool deep);

// A point's point; a way's packed bounds unpacked against the tile when one is given,
// else the extent of its outer paths; the union of a relation's members. No geometry
// gives the empty box: minimum (2^32 - 1, 2^32 - 1), maximum (0, 0).
Bounds2Ci GetMapObjectBounds(const map_obj_t* obj, const tile_descriptor_t* tile);
// A point's point, else the middle of its bounds.
Vec2Ci GetMapObjectCenter(const map_obj_t* obj, const tile_descriptor_t* tile);
// Packs the extent of the way's outer paths against the tile, stores it and returns it.
uint64_t PackWayBounds(way_t* way, const tile_descriptor_t& tile);

// Same source and tags, a point's point, a way's path counts per path, a relation's
// member count; way coordinates and members are not compared.
bool MapObjectsEqual(const map_obj_t* a, const map_obj_t* b);

// The members in order, without those whose role differs from a non-zero role and those
// the filter rejects.
std::vector<map_obj_t*> GetRelationMembers(const rel_t* rel, const Filter* filter, uint16_t role);

// The object's "color" tag read as CSS colour text; without one, a named colour picked by
// the hash of its tags (never white). An invalid colour when the schema has no "color"
// key, which is reported once per schema.
Color GetMapObjectColor(const map_obj_t* obj);

// The text identity of an object: "4", the schema's name, the kind name, the source's
// name, the number of tags written, then each tag's key name and value, joined by "|".
// Tags without a key name (or enum values without a name) are left out; aux values are
// written as "0". Replaces the text; false when the object has no schema or source.
bool FormatMapObjectId(const map_obj_t* obj, std::string* out);
// A new object from a text identity (also the older form that starts with the kind and
// uses the schema "osm"), with its tags and no geometry; an unknown source name is
// registered. Null for text that is not an identity: a missing field, an unknown schema,
// kind or key, a source of that name with another kind, or a full director.
map_obj_t* ParseMapObjectId(const char* text);
