/*
 * Builds, copies into views and frees the per-source object lists of a tile, and answers relation
 * and nearest-way queries on them. A container's mode is handed to each list AddObject creates,
 * and DestroyObjectList later uses that mode to decide what to free. Views copy object pointers
 * but no objects, so a view container holds a reference to its source, which must outlive the
 * borrowed pointers. The queries pick lists by source kind before casting objects to ways or
 * relations.
 */
#include "data/MapData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Polyline.h"
#include "data/DataProvider.h"
#include "data/Filter.h"

namespace {

constexpr uint32_t kFirstListCapacity = 2000;

// Grows by 1.6 times or by 100 slots, whichever is more: 100 objects give room for 200, 2000 give
// room for 3200. When realloc fails the old array stays valid and the list is unchanged.
bool Grow(map_obj_list_t* list) {
  uint32_t count = list->count;
  uint32_t capacity = std::max(static_cast<uint32_t>(count * 1.6), count + 100);
  auto* objects = static_cast<map_obj_t**>(std::realloc(list->objects, sizeof(map_obj_t*) * capacity));
  if (!objects) return false;
  list->objects = objects;
  list->capacity = capacity;
  return true;
}

map_obj_list_t* NewView(const map_obj_list_t* source, uint32_t capacity) {
  map_obj_list_t* view = NewObjectList(source->ds, kObjectListView, capacity);
  view->symbolizerSetCount = source->symbolizerSetCount;
  view->symbolizerSets = source->symbolizerSets;
  return view;
}

}  // namespace

// calloc leaves every block pointer null, so DestroyObjectList can free blocks that were never
// set. With capacity 0 the object array stays null too.
map_obj_list_t* NewObjectList(int32_t ds, int32_t mode, uint32_t capacity) {
  auto* list = static_cast<map_obj_list_t*>(std::calloc(1, sizeof(map_obj_list_t)));
  list->ds = ds;
  list->mode = mode;
  list->capacity = capacity;
  if (capacity > 0) list->objects = static_cast<map_obj_t**>(std::malloc(sizeof(map_obj_t*) * capacity));
  return list;
}

void DestroyObjectList(map_obj_list_t* list) {
  if (!list) return;
  if (list->mode == kObjectListPerObject) {
    // Members of relations belong to their own lists.
    for (uint32_t i = 0; i < list->count; ++i) DeleteMapObject(list->objects[i], false);
  } else if (list->mode == kObjectListBulk) {
    if (list->arena) {
      // The object pointers are carved from the arena too.
      std::free(list->arena);
      // Cleared so that the common free at the end does not touch memory inside the released
      // arena.
      list->objects = nullptr;
    } else {
      std::free(list->objectBlock);
      std::free(list->stringBlock);
      std::free(list->featureSets);
      std::free(list->tagBlock);
      std::free(list->auxRecords);
      std::free(list->symbolizerSets);
    }
    // Coordinates, paths and members are separate allocations even when the list has an arena.
    std::free(list->coordBlock);
    std::free(list->pathBlock);
    std::free(list->memberBlock);
  }
  std::free(list->objects);
  std::free(list);
}

map_obj_list_t* FilterObjectList(const map_obj_list_t* list, const Filter* filter) {
  if (!filter || !list || list->count == 0) return nullptr;
  uint8_t kind = static_cast<uint8_t>(ds_kind(static_cast<unsigned>(list->ds)));
  // Sized for the case that every object passes, so the loop needs no growth check.
  map_obj_list_t* view = NewView(list, list->count);
  for (uint32_t i = 0; i < list->count; ++i) {
    if (filter->Match(list->objects[i], kind)) view->objects[view->count++] = list->objects[i];
  }
  if (view->count == 0) {
    DestroyObjectList(view);
    return nullptr;
  }
  return view;
}

MapData::MapData(uint32_t kind, const tile_descriptor_t& tile, MetadataSet* metadata)
    : kind(kind), tile(tile), metadata(metadata) {}

MapData::~MapData() = default;

VectorMapData::VectorMapData(const tile_descriptor_t& tile, MetadataSet* metadata, int32_t mode)
    : MapData(kMapDataVector, tile, metadata), mode(mode) {}

VectorMapData::~VectorMapData() {
  for (map_obj_list_t* list : lists) DestroyObjectList(list);
  // Only a bulk container owns the aux bytes.
  if (mode == kObjectListBulk) std::free(auxFeatures);
}

bool VectorMapData::AddObject(map_obj_t* obj) {
  if (!obj || !obj->features || obj->features->ds >= MAX_SOURCES) return false;
  // A reference to the slot, so that creating the list also stores it in the container.
  map_obj_list_t*& list = lists[obj->features->ds];
  if (!list) list = NewObjectList(obj->features->ds, mode, kFirstListCapacity);
  if (list->count == list->capacity && !Grow(list)) return false;
  list->objects[list->count++] = obj;
  return true;
}

RefPtr<VectorMapData> VectorMapData::CreateFiltered(const VectorMapData* source, const Filter* filter, uint8_t kind) {
  RefPtr<VectorMapData> view(new VectorMapData(source->tile, source->metadata.get(), kObjectListView));
  view->kind = source->kind;
  view->provider = source->provider;
  // Taking a reference changes the source's count, hence the cast; its objects are not modified
  // here.
  view->source = const_cast<VectorMapData*>(source);
  for (unsigned id = 0, count = ds_count(); id < count && id < MAX_SOURCES; ++id) {
    const map_obj_list_t* list = source->lists[id];
    if (!list || (kind != 255 && ds_kind(id) != kind)) continue;
    if (filter) {
      // Stays null when nothing passes, whereas without a filter an empty source list yields an
      // empty view list.
      view->lists[id] = FilterObjectList(list, filter);
    } else {
      map_obj_list_t* all = NewView(list, list->count);
      if (list->count) std::memcpy(all->objects, list->objects, sizeof(map_obj_t*) * list->count);
      all->count = list->count;
      view->lists[id] = all;
    }
  }
  return view;
}

// Works on the tag sets the objects point to, so sorting through a view also affects the source
// container. Run it before other threads read the data.
void SortObjectTags(VectorMapData* data) {
  for (map_obj_list_t* list : data->lists) {
    if (!list) continue;
    for (uint32_t i = 0; i < list->count; ++i) FeatureSet::SortTags(list->objects[i]->features);
  }
}

std::vector<map_obj_t*> FindRelationsContaining(const VectorMapData* data, const map_obj_t* obj) {
  std::vector<map_obj_t*> relations;
  for (unsigned id = 0, count = ds_count(); id < count && id < MAX_SOURCES; ++id) {
    const map_obj_list_t* list = data->lists[id];
    if (!list || ds_kind(id) != 2) continue;
    for (uint32_t i = 0; i < list->count; ++i) {
      auto* rel = static_cast<rel_t*>(list->objects[i]);
      for (uint32_t m = 0; m < rel->count; ++m) {
        const map_obj_t* member = rel->members[m].obj;
        if (member == obj || MapObjectsEqual(member, obj)) {
          relations.push_back(rel);
          // One matching member is enough; going on could add the same relation twice.
          break;
        }
      }
    }
  }
  return relations;
}

bool FindClosestPointOnWays(Vec2Ci* point, const map_obj_list_t* list, const Filter* filter) {
  if (!list || list->count == 0 || ds_kind(static_cast<unsigned>(list->ds)) != 1) return false;
  // Distances are measured between pixel centres, hence the half added to both coordinates here
  // and to the segment ends below.
  double qx = point->x + 0.5, qy = point->y + 0.5;
  const path_t* best = nullptr;
  double bestDistance = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    auto* way = static_cast<const way_t*>(list->objects[i]);
    if (filter && !filter->Match(way, 1)) continue;
    const path_t* paths = WayOuterPaths(way);
    for (unsigned p = 0, n = WayOuterPathCount(way); p < n; ++p) {
      // Squared distances order the same way as distances. The strict comparison lets the first of
      // equally near paths win.
      double d = PolylineDistanceSquared(paths[p].points, paths[p].count, qx, qy);
      // NaN (a path without points) never wins.
      if (!best ? d == d : d < bestDistance) {
        best = &paths[p];
        bestDistance = d;
      }
    }
  }
  if (!best) return false;
  PolylineClosestPoint closest = ClosestPointOnPolyline(*best, qx, qy);
  if (closest.index < 0) return true;
  // A single point has no segment, so reading the point after it would run past the path.
  if (best->count == 1) {
    *point = best->points[0];
    return true;
  }
  const Vec2Ci a = best->points[closest.index], b = best->points[closest.index + 1];
  double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
  // The cast drops the half again: from x 10 to x 20 at fraction 0.25, 10.5 + 2.5 = 13.0 gives 13.
  point->x = static_cast<unsigned>(ax + closest.fraction * (bx - ax));
  point->y = static_cast<unsigned>(ay + closest.fraction * (by - ay));
  return true;
}
