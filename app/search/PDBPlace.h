// The in-memory tree of the places database: the world root, continents, countries,
// regions and cities, and the reference through which the rest of the application holds
// one place.
//
// Cities are the tree's leaves and carry only the fields every place has (PDBPlace);
// every other node is a PDBNonLeafPlace with its bounds and children. A region's
// children are a compact array of leaf nodes; the children of the root, of continents
// and of countries are arrays of non-leaf nodes. Names, codes, capitals and currencies
// point into the one string block that the WorldPDBPlace owns, so a node stays valid
// exactly as long as its WorldPDBPlace.
//
// Thread safety: a built tree is never changed and may be read from any thread at the
// same time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Geometry.h"

#include <llvm/ADT/SmallVector.h>

struct PDBPlace {
  // The place types, by depth in the tree.
  enum : uint8_t {
    kContinent = 0,
    kCountry = 1,
    kRegion = 2,
    kCity = 3,
    kWorld = 4,
  };

  int32_t id = 0;
  PDBPlace* parent = nullptr;  // null for the world root
  const char* name = nullptr;
  Vec2Ci position{0, 0};
  uint8_t type = kCity;
  uint16_t sizeCode = 0;  // the population, coded (EncodePopulation)
  int16_t elevation = 0;  // metres

  bool IsLeaf() const { return type == kCity; }

  // Populations up to 100000 are kept in steps of five; larger ones by their square root.
  static uint16_t EncodePopulation(uint32_t population);
  uint32_t population() const;

  // A non-leaf node's stored bounds; for a city, a square around its cell centre that
  // grows with the population.
  Bounds2Cd bounds() const;

  // Appends the ids from the top level down to this place; the world root has none.
  void GetIdPath(llvm::SmallVectorImpl<uint32_t>* out) const;
};

struct PDBNonLeafPlace : PDBPlace {
  uint16_t childCount = 0;
  const char* capital = nullptr;   // countries only
  const char* currency = nullptr;  // countries only
  Bounds2Cd placeBounds = Bounds2Cd::Empty();
  // One of the two holds the childCount children: leafChildren for a region,
  // nonLeafChildren for every other non-leaf node.
  std::unique_ptr<PDBNonLeafPlace[]> nonLeafChildren;
  std::unique_ptr<PDBPlace[]> leafChildren;

  // The country, continent or region code: the string that follows the name in the
  // string block.
  const char* code() const;
  // The child at an index below childCount.
  const PDBPlace* child(unsigned index) const;
  PDBPlace* child(unsigned index);
};

// The whole loaded tree: the world root with everything below it, the string block the
// nodes point into, and how many places were read (the root included). Held through
// shared pointers; the last holder frees the tree.
struct WorldPDBPlace : PDBNonLeafPlace {
  WorldPDBPlace() { type = kWorld; }
  WorldPDBPlace(const WorldPDBPlace&) = delete;
  WorldPDBPlace& operator=(const WorldPDBPlace&) = delete;

  std::unique_ptr<char[]> strings;
  uint32_t placeCount = 0;
};

// One place together with the tree that keeps it alive, passed by value. The empty
// reference has neither; a reference with a tree but no place means that the database
// is there and holds no such place.
struct PDBPlaceRef {
  const PDBPlace* ref = nullptr;
  std::shared_ptr<WorldPDBPlace> world;
};
