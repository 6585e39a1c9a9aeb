/*
 * Flattens a tree of places into two streams, strings and records, and puts them behind a short
 * header. One depth-first walk fills both, and its order is part of the format, since no entry
 * says which place it belongs to. Two other passes fill in bounds and populations from the cities
 * upwards; either may run first, but both belong before serializing, which takes the fields as
 * they stand.
 */
#include "tools/pdb_writer/PDBWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCityDepth = 4;

void PutUint32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char(v >> (8 * i)));
}

void PutDouble(std::string* out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) out->push_back(char(bits >> (8 * i)));
}

void PutString(std::string* out, const std::string& text) {
  out->append(text);
  out->push_back('\0');
}

void WritePlace(const PDBWriterPlace& place, int depth, std::string* strings, std::string* records) {
  PutString(strings, place.name);
  PutUint32(records, uint32_t(place.id));
  PutUint32(records,
            place.childCountOverride >= 0 ? uint32_t(place.childCountOverride) : uint32_t(place.children.size()));
  PutUint32(records, place.x);
  PutUint32(records, place.y);
  PutUint32(records, uint32_t(place.elevation));
  PutUint32(records, place.population);
  // A city's record ends after these 24 bytes; places above add four doubles, 56 bytes in all.
  if (depth >= kCityDepth) return;
  PutDouble(records, place.bounds.b[0].x);
  PutDouble(records, place.bounds.b[0].y);
  PutDouble(records, place.bounds.b[1].x);
  PutDouble(records, place.bounds.b[1].y);
  PutString(strings, place.code);
  if (depth == 2) {
    PutString(strings, place.capital);
    PutString(strings, place.currency);
  }
  for (const PDBWriterPlace& child : place.children) WritePlace(child, depth + 1, strings, records);
}

// Up to 100000 this rounds to the nearest 5 (1003 gives code 201, so 1005); above, it keeps a
// whole square root (150000 gives 20387, so 387 * 387 = 149769).
uint32_t SizeCode(uint32_t population) {
  double code = population <= 100000 ? (population + 2.5) / 5 : std::sqrt(double(population)) + 20000.5;
  return uint16_t(uint32_t(code));
}

uint32_t DecodedPopulation(uint32_t population) {
  uint32_t code = SizeCode(population);
  return code <= 20000 ? 5 * code : (code - 20000) * (code - 20000);
}

Bounds2Cd Extent(PDBWriterPlace* place, int depth) {
  if (depth >= kCityDepth) {
    // Population 100000 gives (10 + 1) * 75021 = 825231.
    double half = (std::sqrt(std::sqrt(DecodedPopulation(place->population) / 10.0)) + 1) * 75021;
    double cx = place->x + 0.5, cy = place->y + 0.5;
    return {{{cx - half, cy - half}, {cx + half, cy + half}}};
  }
  Bounds2Cd box = Bounds2Cd::Empty();
  for (PDBWriterPlace& child : place->children) box.Extend(Extent(&child, depth + 1));
  if (!box.IsEmpty()) {
    place->bounds = box;
    // Position (0, 0) counts as none. The clamp is needed because squares near the edge reach past
    // the 32-bit range.
    if (place->x == 0 && place->y == 0) {
      place->x = uint32_t(std::clamp((box.b[0].x + box.b[1].x) / 2, 0.0, 4294967295.0));
      place->y = uint32_t(std::clamp((box.b[0].y + box.b[1].y) / 2, 0.0, 4294967295.0));
    }
  }
  // A node without cities passes up the bounds it had, so they still widen its parent's.
  return place->bounds;
}

uint64_t Sum(PDBWriterPlace* place, int depth) {
  if (depth >= kCityDepth || place->children.empty()) return place->population;
  uint64_t total = 0;
  for (PDBWriterPlace& child : place->children) total += Sum(&child, depth + 1);
  // Only the stored value is capped; the parent adds the full 64-bit total.
  place->population = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
  return total;
}

}  // namespace

std::string SerializePlacesDatabase(const PDBWriterPlace& root, int32_t version) {
  std::string strings, records;
  WritePlace(root, 0, &strings, &records);
  std::string out("PDB\0", 4);
  PutUint32(&out, uint32_t(version));
  PutUint32(&out, uint32_t(strings.size()));
  return out + strings + records;
}

bool WriteGzipFile(const std::string& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb9");
  if (!file) return false;
  bool ok = bytes.empty() || gzwrite(file, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
  // gzclose comes first so that the file is closed even after a failed write; it also flushes, so
  // its result counts.
  return gzclose(file) == Z_OK && ok;
}

bool WritePlacesDatabase(const std::string& path, const PDBWriterPlace& root) {
  return WriteGzipFile(path, SerializePlacesDatabase(root));
}

void ComputePlaceBounds(PDBWriterPlace* root) { Extent(root, 0); }

void SumPlacePopulations(PDBWriterPlace* root) { Sum(root, 0); }
