// What a listing needs of the map data: owned copies of map objects and their text
// identity. Kept apart so that the listing's own rules stay readable.
#pragma once

#include <string>

#include "base/Geometry.h"

struct map_obj_t;

namespace listing_map_object {

// A copy that owns its tags and geometry, with copies of a relation's members; null for
// an object without a kind.
map_obj_t* Copy(const map_obj_t* object);
// Frees a copy made here; nothing for null.
void Free(map_obj_t* object);
// The text identity; empty when it cannot be written.
std::string FormatId(const map_obj_t* object);
// A new object from a text identity, a point object placed at the location; null for
// text that is not an identity.
map_obj_t* Parse(const std::string& id, Vec2Ci location);
// The object's extent; the empty box without geometry.
Bounds2Ci Bounds(const map_obj_t* object);

}  // namespace listing_map_object
