/*
 * Classifies map objects by kind, schema and tags. Both tests need the object's features to use
 * the very set registered as "osm"; stops then go through a compiled filter shared by all threads,
 * while relations are scanned for a single key id.
 */
#include "data/PublicTransit.h"

#include <cstring>
#include <mutex>

#include "data/Features.h"
#include "data/FilterParser.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"

namespace {

constexpr const char* kStopExpression =
    "[public_transport] or [amenity]='bus_stop' or [highway]='bus_stop' or [amenity]='bus_station' or "
    "[railway]='station' or [railway]='halt' or [railway]='tram_stop' or [aerialway]='station'";

struct StopFilterCache {
  std::mutex mutex;
  // Holding this reference keeps the old set's address from being reused, so the pointer
  // comparison in StopFilter cannot mistake a new set for it.
  RefPtr<MetadataSet> schema;
  RefPtr<FeatureFilter> filter;
};

// The stop filter compiled for the schema; the cache keeps the schema it was made for.
RefPtr<FeatureFilter> StopFilter(MetadataSet* schema) {
  static StopFilterCache* cache = new StopFilterCache;  // lives until exit, used from any thread
  std::lock_guard<std::mutex> lock(cache->mutex);
  if (cache->schema.get() != schema) {
    cache->schema = schema;
    // A null result is kept too, so a failed parse is not repeated until the schema changes.
    cache->filter = ParseFeatureFilter(kStopExpression, schema);
  }
  // The reference is copied under the lock, so the caller's filter survives a replacement by
  // another thread.
  return cache->filter;
}

}  // namespace

bool IsTransitStopObject(const map_obj_t* object) {
  if (!object || MapObjectKind(object) != 0) return false;
  MetadataSet* osm = FindMetadataSet("osm");
  if (!osm || FeatureSetSchema(object->features) != osm) return false;
  const RefPtr<FeatureFilter> filter = StopFilter(osm);
  return filter && filter->Match(object, 0);
}

bool IsRouteRelationObject(const map_obj_t* object) {
  if (!object || MapObjectKind(object) != 2) return false;
  MetadataSet* osm = FindMetadataSet("osm");
  if (!osm || FeatureSetSchema(object->features) != osm) return false;
  const uint16_t route = osm->FindKey("route");
  if (!route) return false;
  const feature_set_t* tags = object->features;
  for (uint8_t i = 0; i < tags->count; ++i) {
    uint16_t key;
    // Copied bytewise, so the read does not depend on the tag's alignment.
    std::memcpy(&key, &tags->tags[i].key, sizeof key);
    if (key == route) return true;
  }
  return false;
}
