// The places database reader on damaged or hostile inflated data, then every lookup over
// whatever tree it accepted: each place's id path leads somewhere, its links run both
// ways, and the searches find cities only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/search/PDBPlace.h"

namespace {

void Walk(const PDBPlace* node, const PDBPlace* root, int depth) {
  llvm::SmallVector<uint32_t, 4> path;
  node->GetIdPath(&path);
  if (PDBPlace::FindPlaceByIdPath(root, path.data(), path.size()) == nullptr) std::abort();
  if (PDBPlace::CommonAncestor(node, root) != root) std::abort();
  (void)node->population();
  (void)node->bounds();
  if (node->IsLeaf() || depth > 4) return;
  const auto* parent = static_cast<const PDBNonLeafPlace*>(node);
  (void)parent->code();
  for (unsigned i = 0; i < parent->childCount; ++i) {
    const PDBPlace* child = parent->child(i);
    if (child->parent != node) std::abort();
    Walk(child, root, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader keeps pointers into its own copy; an exact-size copy lets the sanitizer
  // see any read past the end.
  std::unique_ptr<char[]> copy(new char[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  auto world = std::make_shared<WorldPDBPlace>();
  if (!world->LoadBytes(copy.get(), size)) return 0;
  copy.reset();
  Walk(world.get(), world.get(), 0);
  std::vector<const PDBPlace*> found;
  for (double r : {1e3, 1e6, 1e9}) {
    for (const PDBPlace* city = world->childCount ? world->child(0) : nullptr; city && !city->IsLeaf();) {
      const auto* nonLeaf = static_cast<const PDBNonLeafPlace*>(city);
      city = nonLeaf->childCount ? nonLeaf->child(0) : nullptr;
      if (city && city->IsLeaf()) {
        PDBPlace::FindPlacesInRadius(world.get(), &found, city->position.x + 0.5, city->position.y + 0.5, r);
        (void)PDBPlace::FindNearestPlace(world.get(), city->position.x + 0.5, city->position.y + 0.5, r);
      }
    }
    PDBPlace::FindPlacesInRadius(world.get(), &found, 1 << 30, 1 << 30, r);
    (void)PDBPlace::FindNearestPlace(world.get(), 1 << 30, 1 << 30, r);
  }
  for (const PDBPlace* place : found) {
    if (!place->IsLeaf()) std::abort();
  }
  world->Clear();
  return 0;
}
