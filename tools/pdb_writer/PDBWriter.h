// Writes places databases ("pdb.gz"): the inverse of WorldPDBPlace::Load, for the sample
// data and for tests that need small worlds, damaged ones included.
//
// A PDBWriterPlace is one node of the tree to write; its depth decides what the record
// holds (bounds and code above the cities, capital and currency for countries), exactly
// as the reader expects. The writer itself checks nothing: tests use it to write counts
// and strings that do not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Geometry.h"

struct PDBWriterPlace {
  int32_t id = 0;
  std::string name;
  std::string code;      // above the cities
  std::string capital;   // countries
  std::string currency;  // countries
  uint32_t x = 0;
  uint32_t y = 0;
  int32_t elevation = 0;
  uint32_t population = 0;
  Bounds2Cd bounds = Bounds2Cd::Empty();  // above the cities
  std::vector<PDBWriterPlace> children;
  // Written as the child count instead of children.size() when set (damaged files).
  int64_t childCountOverride = -1;

  PDBWriterPlace& Add(PDBWriterPlace child) {
    children.push_back(std::move(child));
    return children.back();
  }
};

// The inflated content of a places database with the root at depth 0 and the cities at
// depth 4.
std::string SerializePlacesDatabase(const PDBWriterPlace& root, int32_t version = 2);
// Writes the bytes gzip-compressed; false when the file cannot be written.
bool WriteGzipFile(const std::string& path, const std::string& bytes);
bool WritePlacesDatabase(const std::string& path, const PDBWriterPlace& root);

// Sets the bounds of every node above the cities to the union of its children's extents
// (a city's extent as PDBPlace::bounds gives it) and, where it has none, its position to
// the centre of those bounds; a node without cities below keeps what it has.
void ComputePlaceBounds(PDBWriterPlace* root);
// Sets the population of every node above the cities to the sum of its children's.
void SumPlacePopulations(PDBWriterPlace* root);
