// The lines at a public-transit stop and the record of one line, read from the public
// transit dataset's map data: stops are points of interest of the "osm" schema, lines
// are route relations whose members are the stops, and stop areas group the stops of one
// station. A stop's record lists the lines that stop there and, apart, those that serve
// another stop of its stop area only; both lists are in line order (by the integer
// prefix of "ref", else by its text; lines without "ref" first), each line once.
//
// Thread safety: main thread only; the counts are plain and the compiled filters are
// cached without a lock. The tile data a record holds is shared with the map view's
// queues through its atomic count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserListing.h"
#include "base/Color.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"

class DataManagement;
class MapData;
struct map_obj_t;

// The transit tests on a listing's map object; false for a null listing.
bool IsTransitStopListing(const UserListing* listing);
bool IsRouteRelationListing(const UserListing* listing);

namespace PublicTransit {

class LineInfo : public base::RefCounted<LineInfo, int> {
 public:
  // One drawable path in world coordinates; the map screen fills them when it draws the
  // line.
  struct Path {
    std::unique_ptr<Vec2Ci[]> points;
    uint32_t count = 0;
  };

  // A line for a route relation (one that passes IsRouteRelationObject): a new listing
  // with a copy of the relation at its centre, then Load.
  explicit LineInfo(const map_obj_t* relation);
  ~LineInfo() override;

  // Reads the texts, colour, route type and stops from the listing's relation.
  void Load();
  void ClearPaths();

  RefPtr<UserListing> listing;
  std::string name, ref, from, to;
  Color color;
  // The code of the "route" value, and its canonical name (empty when the schema has none).
  int32_t routeValue = 0;
  std::string routeTypeName;
  std::vector<Path> paths;
  // One listing per stop member that is a transit stop, in member order.
  std::vector<RefPtr<UserListing>> stops;
};

class StopInfo : public base::RefCounted<StopInfo, int> {
 public:
  // Lines for the relations of direct, in order, and for those of all that are not in
  // direct; the tile data keeps the relations' memory alive.
  StopInfo(UserListing* listing, const std::vector<map_obj_t*>& direct, const std::vector<map_obj_t*>& all,
           RefPtr<MapData> data);
  ~StopInfo() override;

  RefPtr<UserListing> listing;
  // Lines whose route relations have the stop itself as a member.
  std::vector<RefPtr<LineInfo>> directLines;
  // Lines that serve another stop of the stop's stop area, but not the stop.
  std::vector<RefPtr<LineInfo>> areaLines;
  RefPtr<MapData> data;
};

// The map view's data of the named map dataset's tile at a world point; null without.
using TileDataLookup = std::function<RefPtr<MapData>(const std::string& dataset, Vec2Ci point)>;

// The lines at the stop listing, from the tile of the "ov_public_transit" dataset at the
// stop; null when the listing is no transit stop of the "osm" schema, the dataset, tile
// or vector data is missing, or no line serves it.
RefPtr<StopInfo> FindStopInfo(UserListing* listing, const TileDataLookup& tileData);
// The same through the map view's data as data management finds it.
RefPtr<StopInfo> FindStopInfo(UserListing* listing, DataManagement& data);

// Sorts relations in line order and drops repeated ones (the same object, or an equal
// copy from another list), keeping the first of each.
void SortLines(std::vector<map_obj_t*>* relations);

}  // namespace PublicTransit
