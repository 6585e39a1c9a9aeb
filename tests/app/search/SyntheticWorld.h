// Small worlds written with the places database writer: Earth -> Europe (1) and Asia (2);
// Europe -> Denmark (10: Zealand 100 with Copenhagen 1000 and Roskilde 1001, Jutland 101
// with Aarhus 1002) and Sweden (11: Skane 110 with Malmo 1100, Lund 1101); Asia -> Japan
// (20: Kanto 200 with Tokyo 2000). Positions are the cities' real ones.
#pragma once

#include <string>

#include "base/WorldCoordinates.h"
#include "tools/pdb_writer/PDBWriter.h"

namespace placestest {

inline PDBWriterPlace City(int32_t id, const char* name, double lon, double lat, uint32_t population) {
  PDBWriterPlace city;
  city.id = id;
  city.name = name;
  Vec2Ci p = LonLatToWorldCi(lon, lat);
  city.x = p.x;
  city.y = p.y;
  city.population = population;
  city.elevation = 12;
  return city;
}

inline PDBWriterPlace Node(int32_t id, const char* name, const char* code) {
  PDBWriterPlace node;
  node.id = id;
  node.name = name;
  node.code = code;
  return node;
}

inline PDBWriterPlace SyntheticWorld() {
  PDBWriterPlace earth = Node(0, "Earth", "--");
  PDBWriterPlace& europe = earth.Add(Node(1, "Europe", "EU"));
  PDBWriterPlace& denmark = europe.Add(Node(10, "Denmark", "DK"));
  denmark.capital = "Copenhagen";
  denmark.currency = "DKK";
  PDBWriterPlace& zealand = denmark.Add(Node(100, "Zealand", "DK-85"));
  zealand.Add(City(1000, "Copenhagen", 12.5683, 55.6761, 1000000));
  zealand.Add(City(1001, "Roskilde", 12.0803, 55.6415, 50000));
  denmark.Add(Node(101, "Jutland", "DK-82")).Add(City(1002, "Aarhus", 10.2039, 56.1629, 280000));
  PDBWriterPlace& sweden = europe.Add(Node(11, "Sweden", "SE"));
  sweden.capital = "Stockholm";
  sweden.currency = "SEK";
  PDBWriterPlace& skane = sweden.Add(Node(110, "Skane", "SE-M"));
  skane.Add(City(1100, "Malmo", 13.0038, 55.6050, 300000));
  skane.Add(City(1101, "Lund", 13.1910, 55.7047, 90000));
  PDBWriterPlace& asia = earth.Add(Node(2, "Asia", "AS"));
  PDBWriterPlace& japan = asia.Add(Node(20, "Japan", "JP"));
  japan.capital = "Tokyo";
  japan.currency = "JPY";
  japan.Add(Node(200, "Kanto", "JP-13")).Add(City(2000, "Tokyo", 139.6917, 35.6895, 9000000));
  ComputePlaceBounds(&earth);
  SumPlacePopulations(&earth);
  return earth;
}

}  // namespace placestest
