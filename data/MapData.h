// Loaded tile data. A VectorMapData holds the map objects of one tile in one list per
// data source; the tile reader fills containers whose objects are carved from a few bulk
// blocks per list, the contour generator fills containers of individually allocated
// objects, and filtered views borrow the objects of another container.
//
// Containers are built on one thread and afterwards only read, from any thread; the
// atomic reference count is their only synchronisation. A container keeps its provider
// and its tag schema alive.
#pragma once

#include <cstdint>
#include <vector>

#include "base/RefCounted.h"
#include "data/Director.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "data/TileGrid.h"

class DataProvider;
class Filter;

// How a list owns its objects.
enum : int32_t {
  kObjectListBulk = 0,       // the list owns the blocks its objects were carved from
  kObjectListPerObject = 1,  // the list owns each object, which owns its parts
  kObjectListView = 2,       // the list owns only its object array
};

// The objects of one data source inside a container. The blocks after the mode are used
// only in bulk mode; a view shares the symbolizer-set block of the list it views.
struct map_obj_list_t {
  map_obj_t** objects;
  uint32_t count;
  uint32_t capacity;
  int32_t ds;
  int32_t mode;
  uint32_t featureSetCount;
  feature_set_t* featureSets;
  uint32_t symbolizerSetCount;
  symbolizer_set_t* symbolizerSets;
  uint32_t auxCount;
  feature_aux_t* auxRecords;
  void* objectBlock;
  feature_t* tagBlock;
  char* stringBlock;
  Vec2Ci* coordBlock;
  path_t* pathBlock;
  rel_member_t* memberBlock;
  // When set, the object pointers and the object, string, tag, aux, tag-set and
  // symbolizer-set blocks are carved from this one allocation and are freed with it.
  void* arena;
};

// An empty list with room for capacity objects.
map_obj_list_t* NewObjectList(int32_t ds, int32_t mode, uint32_t capacity);
// Frees what the list owns by its mode, then the list.
void DestroyObjectList(map_obj_list_t* list);
// The objects of the list that the filter passes, as a new view list; null when the
// filter is null, the list is empty or nothing passes.
map_obj_list_t* FilterObjectList(const map_obj_list_t* list, const Filter* filter);

enum : uint32_t { kMapDataVector = 0, kMapDataRaster = 1 };

class MapData : public base::RefCountedThreadSafe<MapData, int> {
 public:
  uint32_t kind;
  tile_descriptor_t tile;
  RefPtr<DataProvider> provider;  // the provider that loaded the data
  // The schema of the data's tags, held so that a schema registered again under the
  // same name cannot leave cached tiles pointing at a freed one.
  RefPtr<MetadataSet> metadata;

 protected:
  MapData(uint32_t kind, const tile_descriptor_t& tile, MetadataSet* metadata);
  ~MapData() override;
};

class VectorMapData : public MapData {
 public:
  // No provider, no source, no aux buffer and no lists yet; every list the container
  // creates gets the mode.
  VectorMapData(const tile_descriptor_t& tile, MetadataSet* metadata, int32_t mode);

  // Appends the object to the list of its data source, creating the list on first use.
  // False for an object whose source id cannot index a list.
  bool AddObject(map_obj_t* obj);

  // A view container of the source's lists (all kinds for kind 255), each list filtered
  // when a filter is given.
  static RefPtr<VectorMapData> CreateFiltered(const VectorMapData* source, const Filter* filter, uint8_t kind);

  char* auxFeatures = nullptr;  // the aux-feature file's bytes once loaded
  int32_t mode;
  RefPtr<VectorMapData> source;  // the container a view reads from
  map_obj_list_t* lists[MAX_SOURCES] = {};

 protected:
  ~VectorMapData() override;
};

// Sorts the tags of every object (tiles whose files store them unsorted).
void SortObjectTags(VectorMapData* data);

// Every relation of the data (source id order, then list order) that holds the object,
// by pointer or by MapObjectsEqual, each once.
std::vector<map_obj_t*> FindRelationsContaining(const VectorMapData* data, const map_obj_t* obj);
// Moves the point onto the nearest point of the list's ways (those the filter passes) and
// returns true; false, leaving it alone, when the list is not of way kind, is empty or no
// way qualifies.
bool FindClosestPointOnWays(Vec2Ci* point, const map_obj_list_t* list, const Filter* filter);
