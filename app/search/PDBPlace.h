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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"

#include <llvm/ADT/SmallVector.h>

struct PDBReadCursor;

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

  // Fills node (a PDBNonLeafPlace unless depth is 4) from the record at the cursor and its
  // children from the records after it. Returns the number of places read, 0 when the
  // data ran out or was inconsistent (the cursor then says so).
  static uint32_t Read(PDBPlace* parent, PDBPlace* node, PDBReadCursor& cursor, int depth);

  // Populations up to 100000 are kept in steps of five; larger ones by their square root.
  static uint16_t EncodePopulation(uint32_t population);
  uint32_t population() const;

  // A non-leaf node's stored bounds; for a city, a square around its cell centre that
  // grows with the population.
  Bounds2Cd bounds() const;

  // Appends the ids from the top level down to this place; the world root has none.
  void GetIdPath(llvm::SmallVectorImpl<uint32_t>* out) const;

  // The first of a, its parent, its grandparent ... that is b or one of b's ancestors;
  // a itself when b is null, null when the two share no node. a must not be null.
  static const PDBPlace* CommonAncestor(const PDBPlace* a, const PDBPlace* b);
  // Appends the cities whose cell centre lies strictly within r of (x, y), in tree
  // order. Positions are world units (a grid position plus 0.5), r is in world units.
  static void FindPlacesInRadius(const PDBPlace* node, std::vector<const PDBPlace*>* out, double x, double y, double r);
  // The city within r that is nearest for its size: the smallest distance divided by the
  // square root of the population, so a large town wins over a nearby village.
  static const PDBPlace* FindNearestPlace(const PDBPlace* node, double x, double y, double r);
  // The node reached by following the ids from node down; node itself for no ids, null
  // for a path that leads nowhere (a stale id, or one level too many).
  static const PDBPlace* FindPlaceByIdPath(const PDBPlace* node, const uint32_t* ids, size_t count);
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

// Where PDBPlace::Read stands in a places database: the records and the string block,
// each with its end.
struct PDBReadCursor {
  const unsigned char* numbers;
  const unsigned char* numbersEnd;
  const char* strings;
  const char* stringsEnd;
  bool failed = false;
};

// The whole loaded tree: the world root with everything below it, the string block the
// nodes point into, and how many places were read (the root included). Held through
// shared pointers; the last holder frees the tree.
//
// The file "pdb.gz" is a gzip stream of: the bytes "PDB" and a NUL, the int32 version 2,
// the int32 size S of a block of NUL-terminated UTF-8 strings, that block, and then the
// place records in pre-order (little-endian, no padding). A record is id (int32), child
// count (uint32), x (uint32), y (int32), elevation (int32), population (uint32) and, above
// the cities, four doubles of bounds. Its strings are taken in record order: the name;
// above the cities the code; for countries also capital and currency.
enum class PDBLoadStatus {
  kLoaded,
  kUnreadable,  // missing, unreadable or not a whole gzip stream
  kInvalid,     // read whole, but not a places database this reader can trust
};

struct WorldPDBPlace : PDBNonLeafPlace {
  WorldPDBPlace() { type = kWorld; }
  WorldPDBPlace(const WorldPDBPlace&) = delete;
  WorldPDBPlace& operator=(const WorldPDBPlace&) = delete;

  // Reads a whole places database into this (empty) root. Every count, offset and string
  // end is checked against the data, so a damaged file is refused, never trusted: false,
  // with nothing left loaded. A node keeps at most 65535 children; a larger count is
  // refused rather than cut.
  bool Load(const char* path, PDBLoadStatus* status = nullptr);
  // The same over bytes already inflated.
  bool LoadBytes(const char* data, size_t size);
  void Clear();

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

// Loads the places database at path for whoever owns it (the places dataset). A file
// whose content is invalid is deleted so that it is fetched anew; a file that could not
// be read (missing, or an I/O failure) is left alone. Null when nothing was loaded;
// deleted, when given, says whether the file was deleted.
std::shared_ptr<WorldPDBPlace> LoadPlacesDatabaseFile(const std::string& path, bool* deleted = nullptr);
