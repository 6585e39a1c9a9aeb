#include "app/UDB/ListingMapObject.h"

#include "data/MapObjects.h"

namespace listing_map_object {

// A listing's copy owns its relation members as well, so copies and frees are deep.

map_obj_t* Copy(const map_obj_t* object) { return CopyMapObject(object, true); }

void Free(map_obj_t* object) { DeleteMapObject(object, true); }

std::string FormatId(const map_obj_t* object) {
  std::string id;
  if (!FormatMapObjectId(object, &id)) id.clear();
  return id;
}

map_obj_t* Parse(const std::string& id, Vec2Ci location) {
  map_obj_t* object = ParseMapObjectId(id.c_str());
  if (object && MapObjectKind(object) == 0) static_cast<poi_t*>(object)->pt = location;
  return object;
}

Bounds2Ci Bounds(const map_obj_t* object) { return GetMapObjectBounds(object, nullptr); }

}  // namespace listing_map_object
