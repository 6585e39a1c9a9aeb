/*
 * Finds the lines at a transit stop by searching a single vector tile. The tile is narrowed to
 * route relations and to stop-area relations; the stop is looked up in both, and the other stops
 * of its areas lead to further routes. The results are sorted and freed of repeats, then each
 * relation becomes a line record that reads its texts, colour and stops from the relation's tags
 * and members. The searches share compiled filters and the "ref" key through a cache tied to the
 * registered "osm" schema, so that schema must exist before a search.
 */
#include "app/objects/TransitInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/datasets/DataManagement.h"
#include "data/FilterParser.h"
#include "data/LocalizedFeature.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "data/PublicTransit.h"

namespace {

constexpr const char* kTransitDataset = "ov_public_transit";

// Compiled for one "osm" schema; rebuilt when another is registered under that name.
struct LineFilters {
  // Holding a reference keeps the old schema alive, so a new one can't appear at the same address
  // and pass for it in the pointer comparison.
  RefPtr<MetadataSet> schema;
  RefPtr<FeatureFilter> route;
  RefPtr<FeatureFilter> stopArea;
  uint16_t refKey = 0;
};

const LineFilters& Filters(MetadataSet* osm) {
  static LineFilters* filters = new LineFilters;  // kept until exit
  // A first call with a null schema matches the empty cache and builds nothing; the null filters
  // then end a stop search, and the zero key makes relations count as lines without "ref". A
  // rebuild changes the object behind references returned earlier.
  if (filters->schema.get() != osm) {
    filters->schema = osm;
    filters->route = ParseFeatureFilter("[route]", osm);
    filters->stopArea = ParseFeatureFilter("[public_transport] = 'stop_area'", osm);
    filters->refKey = osm ? osm->FindKey("ref") : 0;
  }
  return *filters;
}

// The tag of the key, read by copy from the packed tags; false when absent.
bool FindTag(const map_obj_t* object, uint16_t key, feature_t* tag) {
  if (!object || !object->features || !key) return false;
  const feature_set_t* tags = object->features;
  for (uint8_t i = 0; i < tags->count; ++i) {
    // Packed tags may be misaligned for direct access, hence the copy. The output is overwritten
    // by each tag tried, so it means something only when the result is true.
    std::memcpy(tag, &tags->tags[i], sizeof *tag);
    if (tag->key == key) return true;
  }
  return false;
}

// The "ref" text, or null for a relation without one.
const char* RefOf(const map_obj_t* relation, const LineFilters& filters) {
  feature_t tag;
  // The value's text member may be read only if the key is of string type; otherwise other bits
  // would be taken for a pointer. FindTag goes first because it fails on key 0, the key that goes
  // with a null schema, and so guards the schema access.
  if (!FindTag(relation, filters.refKey, &tag) || filters.schema->GetKeyType(filters.refKey) != kKeyTypeString)
    return nullptr;
  return tag.value.str;
}

// Lines without "ref" first; then by the integer prefix when either has one ("10" and
// "10A" are equal), else by the text.
bool LineBefore(const char* a, const char* b) {
  // Two lines without "ref" compare as equal, which the sort needs for a consistent order.
  if (!a || !b) return !a && b;
  const int x = std::atoi(a), y = std::atoi(b);
  // Numbers compare as numbers, so "2" comes before "10". A ref without leading digits counts as 0
  // against a number: "A" comes before "5", while "N1" and "N2" are both 0 and go on to the text
  // comparison.
  if (x || y) return x < y;
  return std::strcmp(a, b) < 0;
}

bool SameRelation(const map_obj_t* a, const map_obj_t* b) { return a == b || MapObjectsEqual(a, b); }

bool Holds(const std::vector<map_obj_t*>& list, const map_obj_t* relation) {
  return std::any_of(list.begin(), list.end(), [&](const map_obj_t* each) { return SameRelation(each, relation); });
}

}  // namespace

bool IsTransitStopListing(const UserListing* listing) { return listing && IsTransitStopObject(listing->mapObject()); }

bool IsRouteRelationListing(const UserListing* listing) {
  return listing && IsRouteRelationObject(listing->mapObject());
}

namespace PublicTransit {

void SortLines(std::vector<map_obj_t*>* relations) {
  const LineFilters& filters = Filters(FindMetadataSet("osm"));
  std::stable_sort(relations->begin(), relations->end(), [&](const map_obj_t* a, const map_obj_t* b) {
    return LineBefore(RefOf(a, filters), RefOf(b, filters));
  });
  // Repeats are sought among all the relations kept so far, not just the neighbour: "10" and "10A"
  // rank as equal, so a "10A" can stand between two copies of one "10".
  std::vector<map_obj_t*> once;
  for (map_obj_t* relation : *relations)
    if (!Holds(once, relation)) once.push_back(relation);
  *relations = std::move(once);
}

LineInfo::LineInfo(const map_obj_t* relation) : listing(new UserListing) {
  listing->InitIdentity(true);
  // The relation has to be in the listing before Load, which reads it back from there.
  listing->SetMapObject(relation);
  listing->location = GetMapObjectCenter(relation, nullptr);
  Load();
}

LineInfo::~LineInfo() { ClearPaths(); }

void LineInfo::Load() {
  const map_obj_t* relation = listing->mapObject();
  MetadataSet* osm = FindMetadataSet("osm");
  // Leaves the fields as they were; for a new line those are the defaults.
  if (!relation || !osm) return;
  const uint16_t nameKey = osm->FindKey("name"), refKey = osm->FindKey("ref"), routeKey = osm->FindKey("route");
  const uint16_t fromKey = osm->FindKey("from"), toKey = osm->FindKey("to");
  const RefPtr<Filter> memberFilter = ParseFilter("[_ds_] = 'osm_transit_poi'", osm);

  name = GetLocalizedFeatureText(relation, nameKey);
  ref = GetLocalizedFeatureText(relation, refKey);
  color = GetMapObjectColor(relation);
  feature_t route;
  if (FindTag(relation, routeKey, &route)) {
    routeValue = static_cast<int32_t>(route.value.code);
    routeTypeName = osm->GetName(static_cast<uint16_t>(route.value.code), routeKey).as_string();
  }

  // Without its filter no member counts as a stop.
  std::vector<map_obj_t*> members;
  // The kind is tested before the cast to rel_t, which would be wrong for other objects.
  if (memberFilter && MapObjectKind(relation) == 2)
    members = GetRelationMembers(static_cast<const rel_t*>(relation), memberFilter.get(), 0);
  // The line's own tag wins over the member's name. Without tags, members A, B and C give from A
  // and to C. A single member gives no names, since both ends would be the same stop.
  auto endName = [&](uint16_t key, const map_obj_t* member) -> std::string {
    feature_t tag;
    if (FindTag(relation, key, &tag)) return GetLocalizedFeatureText(relation, key);
    return members.size() >= 2 ? GetLocalizedFeatureText(member, nameKey) : std::string();
  };
  from = endName(fromKey, members.empty() ? nullptr : members.front());
  to = endName(toKey, members.empty() ? nullptr : members.back());

  // Lets Load run again without doubling the stops.
  stops.clear();
  for (const map_obj_t* member : members) {
    // The kind test is what permits the cast to poi_t below.
    if (MapObjectKind(member) != 0 || !IsTransitStopObject(member)) continue;
    RefPtr<UserListing> stop(new UserListing);
    stop->InitIdentity(true);
    stop->location = static_cast<const poi_t*>(member)->pt;
    stop->SetMapObject(member);
    stops.push_back(std::move(stop));
  }
}

void LineInfo::ClearPaths() { paths.clear(); }

StopInfo::StopInfo(UserListing* stop, const std::vector<map_obj_t*>& direct, const std::vector<map_obj_t*>& all,
                   RefPtr<MapData> tileData)
    : listing(stop), data(std::move(tileData)) {
  // The order of the given lists is kept, so they must come sorted.
  for (const map_obj_t* relation : direct) directLines.emplace_back(new LineInfo(relation));
  for (const map_obj_t* relation : all)
    if (!Holds(direct, relation)) areaLines.emplace_back(new LineInfo(relation));
}

StopInfo::~StopInfo() = default;

RefPtr<StopInfo> FindStopInfo(UserListing* listing, DataManagement& data) {
  // The lookup borrows the data management by reference, which holds because the search finishes
  // within this call.
  return FindStopInfo(listing, [&](const std::string& dataset, Vec2Ci point) {
    return data.mapDataOfDatasetAt(dataset, point, false);
  });
}

RefPtr<StopInfo> FindStopInfo(UserListing* listing, const TileDataLookup& tileData) {
  const map_obj_t* stop = listing ? listing->mapObject() : nullptr;
  MetadataSet* osm = FindMetadataSet("osm");
  // The schema must be the registered one, as the filters are compiled for it, and the stop test
  // comes before the cast to poi_t.
  if (!stop || !osm || FeatureSetSchema(stop->features) != osm || !IsTransitStopObject(stop)) return nullptr;

  RefPtr<MapData> tile = tileData(kTransitDataset, static_cast<const poi_t*>(stop)->pt);
  if (!tile || tile->kind != kMapDataVector) return nullptr;
  const auto* vector = static_cast<const VectorMapData*>(tile.get());

  const LineFilters& filters = Filters(osm);
  if (!filters.route || !filters.stopArea) return nullptr;
  RefPtr<VectorMapData> routes = VectorMapData::CreateFiltered(vector, filters.route.get(), 2);
  RefPtr<VectorMapData> stopAreas = VectorMapData::CreateFiltered(vector, filters.stopArea.get(), 2);
  if (!routes || !stopAreas) return nullptr;

  std::vector<map_obj_t*> direct = FindRelationsContaining(routes.get(), stop);
  // Starting from the direct routes keeps a route that serves both the stop and a neighbour from
  // being added twice. With direct routes 1 and 2 and a neighbour on 2 and 3, this list ends as 1,
  // 2 and 3, and StopInfo is left with 3 as the area line.
  std::vector<map_obj_t*> all = direct;
  for (const map_obj_t* area : FindRelationsContaining(stopAreas.get(), stop)) {
    for (const map_obj_t* member : GetRelationMembers(static_cast<const rel_t*>(area), nullptr, 0)) {
      if (!IsTransitStopObject(member)) continue;
      for (map_obj_t* route : FindRelationsContaining(routes.get(), member))
        if (!Holds(all, route)) all.push_back(route);
    }
  }
  if (all.empty()) return nullptr;
  SortLines(&direct);
  SortLines(&all);
  return RefPtr<StopInfo>(new StopInfo(listing, direct, all, std::move(tile)));
}

}  // namespace PublicTransit
