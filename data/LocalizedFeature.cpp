/*
 * Resolves a key in layers: a scan of the object's tag set, a choice among alternative keys, then
 * the tag's value read as a pointer or text.
 */
#include "data/LocalizedFeature.h"

#include <cstring>

#include "data/MapLanguageKeyTable.h"
#include "data/MapObjects.h"

namespace {

const feature_t* FindTag(const feature_set_t* set, uint16_t key) {
  for (uint8_t i = 0; i < set->count; ++i) {
    uint16_t tagKey;
    std::memcpy(&tagKey, &set->tags[i].key, sizeof tagKey);
    if (tagKey == key) return &set->tags[i];
  }
  return nullptr;
}

}  // namespace

const feature_t* FindLocalizedFeature(const map_obj_t* object, uint16_t key) {
  if (!object || !object->features || !object->features->tags) return nullptr;
  // A snapshot: the main thread may publish a new table meanwhile, this one stays alive
  // and unchanged until the lookup ends.
  const std::shared_ptr<const MapLanguageKeyMap> snapshot = MapLanguageKeyTable();
  const MapLanguageKeyMap& table = *snapshot;
  const auto entry = table.find(key);
  // An empty list counts as no entry; otherwise such a key would never match.
  if (entry == table.end() || entry->second.empty()) return FindTag(object->features, key);
  // List order decides, not tag order: with alternatives 9, 5 and tags stored 5, 9, the tag of 9
  // is returned.
  for (uint16_t alternative : entry->second)
    if (const feature_t* tag = FindTag(object->features, alternative)) return tag;
  return nullptr;
}

// A stored integer 0 also comes back as null, just like a missing tag.
const void* FindLocalizedFeatureValue(const map_obj_t* object, uint16_t key) {
  const feature_t* tag = FindLocalizedFeature(object, key);
  if (!tag) return nullptr;
  uint64_t bits;
  // The value starts right after the two-byte key, hence a copy instead of an aligned load.
  std::memcpy(&bits, reinterpret_cast<const char*>(tag) + sizeof(uint16_t), sizeof bits);
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(bits));
}

const char* GetLocalizedFeatureText(const map_obj_t* object, uint16_t key) {
  const char* text = static_cast<const char*>(FindLocalizedFeatureValue(object, key));
  return text ? text : "";
}
