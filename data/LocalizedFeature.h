// Tag lookups that honour the user's map label languages: for a key with alternatives in
// the map-language key table (the application fills the entry of "name"), the first
// alternative key that the object has wins; a key without alternatives is looked up
// itself. Used by the map labels on the tile queue and by the place information texts.
//
// Thread safety: the lookups only read the key table; the application changes it on the
// main thread while no tile is being labelled.
#pragma once

#include <cstdint>

#include "data/Features.h"

struct map_obj_t;

// The object's tag to use for the key, or null. With alternatives the key itself is
// tried only when it stands in the list.
const feature_t* FindLocalizedFeature(const map_obj_t* object, uint16_t key);
// The 8-byte value of that tag (for a string key its text), or null when there is none.
const void* FindLocalizedFeatureValue(const map_obj_t* object, uint16_t key);
// The text of that tag, or "" when there is none or its value is null; for string keys.
const char* GetLocalizedFeatureText(const map_obj_t* object, uint16_t key);
