// A generated tile of the public-transit dataset with a few stops, lines and a stop area,
// shared by the tests of the transit records and of the transit screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/UDB/UserListing.h"
#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSchema.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace testsupport {

enum : uint16_t {
  kHighway = 1,
  kRoute = 2,
  kShop = 3,
  kPublicTransport = 4,
  kRailway = 5,
  kAmenity = 6,
  kAerialway = 7,
  kName = 8,
  kRef = 9,
  kFrom = 10,
  kTo = 11,
  kColor = 12,
};

inline constexpr tile_descriptor_t kTile{14, 8514, 5925};

inline MetadataSet* TransitSchema() {
  director_init();
  return testsupport::MakeSchema("osm",
                                 {{kHighway, "highway", kKeyTypeEnum, {"bus_stop"}},
                                  {kRoute, "route", kKeyTypeEnum, {"bus", "tram"}},
                                  {kShop, "shop", kKeyTypeString},
                                  {kPublicTransport, "public_transport", kKeyTypeEnum, {"platform", "stop_area"}},
                                  {kRailway, "railway", kKeyTypeEnum, {"station", "halt", "tram_stop"}},
                                  {kAmenity, "amenity", kKeyTypeEnum, {"bus_stop", "bus_station"}},
                                  {kAerialway, "aerialway", kKeyTypeEnum, {"station"}},
                                  {kName, "name", kKeyTypeString},
                                  {kRef, "ref", kKeyTypeString},
                                  {kFrom, "from", kKeyTypeString},
                                  {kTo, "to", kKeyTypeString},
                                  {kColor, "color", kKeyTypeString}});
}

// Stops: A, B (a platform), C, D (a shop), E, G. Routes at A: every kind of ref, one
// without, one twice; "10" runs A - D - E. B is served by "7" and "5"; C shares a stop
// area with B and is on no route itself; G is on nothing.
class TransitTile {
 public:
  enum Stop : uint32_t { A, B, C, D, E, G };

  explicit TransitTile(MetadataSet* schema) : schema_(schema) {
    mbt::Section stops;
    stops.name = "osm_transit_poi";
    auto stop = [&](uint32_t x, std::vector<std::pair<uint16_t, const char*>> tags) {
      mbt::Object object;
      object.point = {kBase.x + x * 1000, kBase.y};
      for (auto [key, text] : tags) object.tags.push_back(mbt::MakeTag(schema, key, text));
      stops.objects.push_back(object);
    };
    stop(0, {{kHighway, "bus_stop"}, {kName, "Alpha"}});
    stop(1, {{kPublicTransport, "platform"}, {kName, "Beta"}});
    stop(2, {{kHighway, "bus_stop"}, {kName, "Gamma"}});
    stop(3, {{kShop, "kiosk"}, {kName, "Delta"}});
    stop(4, {{kHighway, "bus_stop"}, {kName, "Epsilon"}});
    stop(5, {{kHighway, "bus_stop"}, {kName, "Eta"}});

    mbt::Section relations;
    relations.kind = 2;
    relations.name = "osm_transit_rel";
    auto relation = [&](std::vector<std::pair<uint16_t, const char*>> tags, std::vector<uint32_t> members) {
      mbt::Object object;
      for (auto [key, text] : tags) object.tags.push_back(mbt::MakeTag(schema, key, text));
      for (uint32_t member : members) object.members.push_back({0, 1, member});
      relations.objects.push_back(object);
    };
    relation({{kRoute, "bus"}, {kRef, "10"}, {kColor, "#000080"}}, {A, D, E});
    relation({{kRoute, "bus"}, {kRef, "2"}}, {A});
    relation({{kRoute, "tram"}, {kRef, "10A"}}, {A});
    relation({{kRoute, "bus"}, {kRef, "N1"}}, {A});
    relation({{kRoute, "bus"}, {kRef, "X"}}, {A});
    relation({{kRoute, "bus"}, {kName, "Shuttle"}, {kFrom, "Here"}, {kTo, "There"}}, {A});
    relation({{kRoute, "bus"}, {kRef, "2"}}, {A});  // the same line again
    relation({{kRoute, "bus"}, {kRef, "7"}}, {B});
    relation({{kRoute, "bus"}, {kRef, "5"}}, {B});
    relation({{kPublicTransport, "stop_area"}}, {C, B});
    relation({{kShop, "not a route"}}, {A});
    tile_.version = 0;
    tile_.tile = kTile;
    tile_.sections = {stops, relations};
  }

  RefPtr<VectorMapData> Load(const testsupport::TempDir& dir) const {
    const std::string path = dir.file("transit.mbt");
    EXPECT_TRUE(mbt::WriteTileFiles(tile_, path, ""));
    return LoadMBTTile(path, schema_, kTile);
  }

  // A listing of a copy of the stop as the tile holds it.
  static RefPtr<UserListing> Listing(const VectorMapData& data, Stop stop) {
    RefPtr<UserListing> listing(new UserListing);
    for (const map_obj_list_t* list : data.lists) {
      if (list && list->count > 5 && MapObjectKind(list->objects[0]) == 0) {
        listing->SetMapObject(list->objects[stop]);
        listing->location = static_cast<const poi_t*>(list->objects[stop])->pt;
      }
    }
    return listing;
  }

 private:
  static constexpr Vec2Ci kBase{8514u << 18 | 1000, 5925u << 18 | 1000};
  MetadataSet* schema_;
  mbt::Tile tile_;
};

}  // namespace testsupport
