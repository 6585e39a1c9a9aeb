#include "app/search/PDBPlace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint16_t PDBPlace::EncodePopulation(uint32_t population) {
  double code = population <= 100000 ? (population + 2.5) / 5 : std::sqrt(double(population)) + 20000.5;
  return uint16_t(uint32_t(code));
}

uint32_t PDBPlace::population() const {
  if (sizeCode <= 20000) return 5u * sizeCode;
  uint32_t root = sizeCode - 20000u;
  return root * root;
}

Bounds2Cd PDBPlace::bounds() const {
  if (!IsLeaf()) return static_cast<const PDBNonLeafPlace*>(this)->placeBounds;
  double half = (std::sqrt(std::sqrt(population() / 10.0)) + 1) * 75021;
  double cx = position.x + 0.5;
  double cy = position.y + 0.5;
  return {{{cx - half, cy - half}, {cx + half, cy + half}}};
}

void PDBPlace::GetIdPath(llvm::SmallVectorImpl<uint32_t>* out) const {
  size_t first = out->size();
  for (const PDBPlace* place = this; place->parent; place = place->parent) out->push_back(uint32_t(place->id));
  std::reverse(out->begin() + first, out->end());
}

const char* PDBNonLeafPlace::code() const { return name ? name + std::strlen(name) + 1 : nullptr; }

const PDBPlace* PDBNonLeafPlace::child(unsigned index) const {
  return const_cast<PDBNonLeafPlace*>(this)->child(index);
}

PDBPlace* PDBNonLeafPlace::child(unsigned index) {
  if (index >= childCount) return nullptr;
  if (leafChildren) return &leafChildren[index];
  if (nonLeafChildren) return &nonLeafChildren[index];
  return nullptr;
}
