// How OpenStreetMap tags become the tags of map objects, and which data source and
// smallest view zoom an object gets.
//
// Tags are kept when the schema names their key exactly (a canonical name or an alias,
// as written in the tag file); their values take the key's form: an enum value's code
// (0 when the schema has no such value, so the key's presence still counts), a leading
// integer, a string, or aux bytes. Every name:xx the schema lists is kept, so labels can
// follow the user's languages.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/mbt_writer/MBTWriter.h"

class MetadataSet;

namespace osmium {
class TagList;
}

namespace osm2mcts {

// The data sources a converted dataset uses, in the order their sections are written
// (relations last, so their members lie in sections before them).
enum Source : uint8_t {
  kSourcePlace,    // place names (points)
  kSourcePoi,      // other tagged points
  kSourceAddress,  // points that are nothing but an address
  kSourceSea,      // the sea, made from the coastline
  kSourceWater,    // water areas, waterways, coastline
  kSourceLanduse,  // land use, leisure and natural areas
  kSourceBuilding,
  kSourceStreet,  // highway=*
  kSourceRailway,
  kSourceAdmin,  // boundary=*
  kSourceWay,    // other tagged ways
  kSourceRelation,
  kSourceCount,
};

// "osm_place", "osm_poi" ... as the director registers them.
const char* SourceName(Source source);
// 0 points of interest, 1 ways, 2 relations.
int SourceKind(Source source);

struct Placement {
  Source source;
  int minZoom;  // the smallest view zoom the object is drawn at
};

// Where a point (kind 0), a way or area (kind 1) or a relation (kind 2) goes by its tags.
Placement Classify(const osmium::TagList& tags, int kind);

// Whether a closed way is an area rather than a ring-shaped line.
bool IsAreaWay(const osmium::TagList& tags);

class TagMapper {
 public:
  explicit TagMapper(const MetadataSet* schema);

  // The tags the schema knows, sorted by key id, each key once (the first of a key's
  // names in the input wins).
  mbt::TagList Map(const osmium::TagList& tags) const;
  // The same for (key, value) pairs.
  mbt::TagList Map(const std::vector<std::pair<const char*, const char*>>& tags) const;
  // The code of a member role as the schema's "role" key names it; 0 without one, or when
  // the code does not fit the member's byte.
  uint8_t Role(const char* role) const;
  const MetadataSet* schema() const { return schema_; }

 private:
  const MetadataSet* schema_;
  std::unordered_map<std::string, uint16_t> keys_;
  uint16_t roleKey_ = 0;
};

}  // namespace osm2mcts
