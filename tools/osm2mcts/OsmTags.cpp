/*
 * Sorts OSM objects into the dataset's sources, each with the zoom it is shown from, tells areas
 * from lines, and translates tags into schema keys. Classify hands points and ways to ordered
 * lists of rules where the first match wins, so moving a rule changes the result for objects with
 * several tags. TagMapper is separate from this: its constructor builds a table of key names from
 * the schema, which Map and Role then rely on.
 */
#include "tools/osm2mcts/OsmTags.h"

#include <osmium/osm/tag.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "data/MetadataSet.h"

namespace osm2mcts {
namespace {

// A null value matches nothing, so callers can pass the result of a tag lookup directly, even when
// the key is absent.
bool Is(const char* value, std::initializer_list<const char*> any) {
  if (!value) return false;
  for (const char* v : any) {
    if (std::strcmp(value, v) == 0) return true;
  }
  return false;
}

// Level 2 gives zoom 4, level 6 gives 10 and level 9 gives 12. A missing level counts as 99 and so
// lands in the last group.
int AdminZoom(const osmium::TagList& tags) {
  const char* level = tags.get_value_by_key("admin_level");
  int n = level ? std::atoi(level) : 99;
  return n <= 4 ? 4 : n <= 8 ? 10 : 12;
}

// A link road takes the zoom of the road it belongs to: "motorway_link" loses its 5-character
// suffix and gives 5. Values not named here, such as "service" or "footway", give 13.
int StreetZoom(const char* highway) {
  std::string_view h(highway);
  if (h.ends_with("_link")) h.remove_suffix(5);
  if (h == "motorway" || h == "trunk") return 5;
  if (h == "primary") return 8;
  if (h == "secondary") return 9;
  if (h == "tertiary") return 10;
  if (h == "residential" || h == "unclassified" || h == "living_street" || h == "road") return 12;
  return 13;
}

int PlaceZoom(const char* place) {
  if (Is(place, {"continent", "country", "state", "region", "province"})) return 3;
  if (Is(place, {"city"})) return 6;
  if (Is(place, {"town"})) return 9;
  if (Is(place, {"village", "municipality", "borough", "island"})) return 11;
  if (Is(place, {"suburb", "quarter", "sea", "ocean", "archipelago"})) return 12;
  return 14;
}

// Keys that make a point more than an address.
bool HasFeatureKey(const osmium::TagList& tags) {
  // One key that is neither an address part nor a note for mappers is enough. A house number with
  // "source" gives false; adding "shop" makes it true.
  for (const osmium::Tag& tag : tags) {
    std::string_view key = tag.key();
    if (key.starts_with("addr:")) continue;
    if (key == "source" || key == "note" || key == "fixme" || key == "created_by" || key.starts_with("source:"))
      continue;
    return true;
  }
  return false;
}

// A place tag wins over everything else. A house number counts as an address only when no feature
// key stands beside it, so a café with its full address stays a point of interest at zoom 14.
Placement ClassifyPoint(const osmium::TagList& tags) {
  if (const char* place = tags.get_value_by_key("place")) return {kSourcePlace, PlaceZoom(place)};
  if (tags.has_key("addr:housenumber") && !HasFeatureKey(tags)) return {kSourceAddress, 16};
  if (Is(tags.get_value_by_key("natural"), {"peak", "volcano"})) return {kSourcePoi, 11};
  if (Is(tags.get_value_by_key("railway"), {"station"})) return {kSourcePoi, 12};
  return {kSourcePoi, 14};
}

// Water is tested before buildings, streets and land use, so a wetland that also has a landuse tag
// goes to water. The final landuse rule takes the natural values not caught above, such as "wood".
Placement ClassifyWay(const osmium::TagList& tags) {
  const char* natural = tags.get_value_by_key("natural");
  const char* waterway = tags.get_value_by_key("waterway");
  // The coastline itself is filed as water; no rule here yields the sea source, whose areas are
  // made elsewhere from these lines.
  if (Is(natural, {"coastline"})) return {kSourceWater, 8};
  if (Is(natural, {"water", "bay", "strait", "wetland"}) || tags.has_key("water") ||
      Is(tags.get_value_by_key("landuse"), {"reservoir", "basin"}))
    return {kSourceWater, 8};
  if (waterway) return {kSourceWater, Is(waterway, {"river", "canal", "riverbank"}) ? 8 : 12};
  if (tags.has_key("building") || tags.has_key("building:part")) return {kSourceBuilding, 14};
  if (const char* highway = tags.get_value_by_key("highway")) return {kSourceStreet, StreetZoom(highway)};
  if (const char* railway = tags.get_value_by_key("railway")) return {kSourceRailway, Is(railway, {"rail"}) ? 8 : 12};
  if (tags.has_key("boundary")) return {kSourceAdmin, AdminZoom(tags)};
  if (tags.has_key("landuse") || tags.has_key("leisure") || natural) return {kSourceLanduse, 10};
  return {kSourceWay, 13};
}

}  // namespace

// Indexed by the enum value, so the names have to keep the order of the enum, and a new source
// needs its name at the same position.
const char* SourceName(Source source) {
  static const char* const kNames[kSourceCount] = {"osm_place",   "osm_poi",     "osm_address",  "osm_sea",
                                                   "osm_water",   "osm_landuse", "osm_building", "osm_street",
                                                   "osm_railway", "osm_admin",   "osm_way",      "osm_rel"};
  return kNames[source];
}

// Relies on the enum's order: point sources come first, up to kSourceAddress, and whatever follows
// is a way unless it is the relation source. A new point source has to go before that limit.
int SourceKind(Source source) {
  if (source <= kSourceAddress) return 0;
  return source == kSourceRelation ? 2 : 1;
}

// Kinds are numbered as SourceKind returns them: 0 for points, 1 for ways, the rest for relations,
// which share one source and zoom whatever their tags.
Placement Classify(const osmium::TagList& tags, int kind) {
  switch (kind) {
    case 0:
      return ClassifyPoint(tags);
    case 1:
      return ClassifyWay(tags);
    default:
      return {kSourceRelation, 10};
  }
}

// Judges by tags alone; whether the way is closed is not tested here. An explicit area tag of yes
// or no decides first, then the keys whose mere presence means an area.
bool IsAreaWay(const osmium::TagList& tags) {
  const char* area = tags.get_value_by_key("area");
  if (Is(area, {"no"})) return false;
  if (Is(area, {"yes"})) return true;
  if (tags.has_key("building") || tags.has_key("building:part") || tags.has_key("landuse") || tags.has_key("amenity") ||
      tags.has_key("shop") || tags.has_key("tourism") || tags.has_key("water") || tags.has_key("place") ||
      tags.has_key("historic"))
    return true;
  // The first of these keys that is present settles the answer, and later ones are not consulted:
  // natural=tree_row with leisure=park gives false.
  if (const char* natural = tags.get_value_by_key("natural"))
    return !Is(natural, {"coastline", "cliff", "ridge", "arete", "tree_row", "valley"});
  if (const char* leisure = tags.get_value_by_key("leisure")) return !Is(leisure, {"track", "slipway"});
  if (const char* manMade = tags.get_value_by_key("man_made"))
    return !Is(manMade, {"pier", "breakwater", "groyne", "cutline", "embankment", "pipeline"});
  if (const char* aeroway = tags.get_value_by_key("aeroway")) return !Is(aeroway, {"runway", "taxiway"});
  if (Is(tags.get_value_by_key("waterway"), {"riverbank", "dock", "boatyard"})) return true;
  if (Is(tags.get_value_by_key("railway"), {"platform"})) return true;
  // Ways that reach this point without a platform are lines. A roundabout with only a highway tag
  // is therefore not filled.
  return Is(tags.get_value_by_key("public_transport"), {"platform"});
}

// Keeps the schema pointer for Map and Role, so the schema has to outlive the mapper. Without a
// schema the name table stays empty and Map returns no tags.
TagMapper::TagMapper(const MetadataSet* schema) : schema_(schema) {
  if (!schema) return;
  for (const MetadataKey* key : schema->keys().Keys()) {
    for (const std::string& name : key->names) {
      // Wildcard names answer lookups of their stem, not tags of their own.
      if (name.find('*') == std::string::npos) keys_.emplace(name, key->id);
    }
  }
  // Role needs a numeric code for each role, which only an enum key provides.
  auto role = keys_.find("role");
  if (role != keys_.end() && schema->GetKeyType(role->second) == kKeyTypeEnum) roleKey_ = role->second;
}

mbt::TagList TagMapper::Map(const osmium::TagList& tags) const {
  std::vector<std::pair<const char*, const char*>> pairs;
  pairs.reserve(tags.size());
  for (const osmium::Tag& tag : tags) pairs.emplace_back(tag.key(), tag.value());
  return Map(pairs);
}

// Tags whose key the schema lacks are dropped, so the result can be empty. It comes back sorted by
// key id, with each key at most once.
mbt::TagList TagMapper::Map(const std::vector<std::pair<const char*, const char*>>& tags) const {
  mbt::TagList out;
  for (auto [osmKey, value] : tags) {
    auto found = keys_.find(osmKey);
    if (found == keys_.end()) continue;
    const uint16_t key = found->second;
    mbt::Tag tag;
    tag.key = key;
    tag.form = mbt::FormForKey(schema_, key);
    switch (schema_->GetKeyType(key)) {
      case kKeyTypeEnum:
        tag.number = schema_->FindValue(value, key);
        break;
      case kKeyTypeInteger: {
        errno = 0;
        char* end = nullptr;
        // Leading digits are enough: "50 mph" gives 50. Numbers beyond 32 bits are clamped, so
        // "3000000000" becomes 2147483647. Text without a number drops the whole tag, as the
        // continue below applies to the loop, not the switch.
        long long n = std::strtoll(value, &end, 10);
        if (end == value) continue;  // not a number: nothing to keep
        tag.number = static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
        break;
      }
      default:
        tag.text = value;
        break;
    }
    out.push_back(std::move(tag));
  }
  // Several OSM keys can be names of one schema key. The stable sort keeps equal ids in input
  // order, so the first tag given survives: ids 7, 3, 7 become 3, 7 with the earlier 7. Removing
  // duplicates needs the sort, as unique compares neighbours only.
  std::stable_sort(out.begin(), out.end(), [](const mbt::Tag& a, const mbt::Tag& b) { return a.key < b.key; });
  out.erase(std::unique(out.begin(), out.end(), [](const mbt::Tag& a, const mbt::Tag& b) { return a.key == b.key; }),
            out.end());
  // A tag set holds at most 255 tags; the lowest ids stay.
  if (out.size() > 255) out.resize(255);
  return out;
}

// Returns 0 for an empty role, a schema without a role enum, or a code too large for the single
// byte a member has for it. A code of 300 gives 0 rather than being cut to 44, which would name
// another role.
uint8_t TagMapper::Role(const char* role) const {
  if (!roleKey_ || !role || !*role) return 0;
  uint16_t code = schema_->FindValue(role, roleKey_);
  return code <= UINT8_MAX ? static_cast<uint8_t>(code) : 0;
}

}  // namespace osm2mcts
