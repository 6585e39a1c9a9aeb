/*
 * Lets a route instruction, a place and a two-pin measurement act as user objects: the first two
 * copy their location once, at construction, while bounds are worked out afresh at each call.
 */
#include "app/UDB/TransientUserObjects.h"

#include <algorithm>
#include <cmath>

UserRouteInstruction::UserRouteInstruction(UserRouteSegment* segment, int64_t index)
    : UserObject(UK_ROUTE_INST), segment(segment), index(index) {
  // With no segment or an index out of range, the object still exists but its location is left
  // unset here.
  if (!segment || index < 0 || uint64_t(index) >= segment->instructions.size()) return;
  uint64_t point = segment->instructions[size_t(index)].pointIndex;
  if (point < segment->points.size()) location = segment->points[size_t(point)];
}

UserPDBPlace::UserPDBPlace(PDBPlaceRef place) : UserObject(UK_PDB_PLACE), place(std::move(place)) {
  // Read through the member, since the parameter of the same name has been moved from.
  const PDBPlace* node = this->place.ref;
  if (!node) return;
  setName(node->name);
  location = node->position;
  placeId = node->id;
  llvm::SmallVector<uint32_t, 8> path;
  node->GetIdPath(&path);
  SetAssociatedPDBPath(path.data(), path.size());
}

namespace {

// A coordinate of the places database on the world grid; what is not a number lies
// nowhere on it and becomes 0.
unsigned ClampToGrid(double v) {
  // std::clamp would pass a NaN through, and converting that to unsigned is undefined.
  if (std::isnan(v)) return 0;
  return unsigned(std::clamp(v, 0.0, 4294967295.0));
}

}  // namespace

Bounds2Ci UserPDBPlace::Bounds() const {
  if (!place.ref) return UserObject::Bounds();
  Bounds2Cd box = place.ref->bounds();
  // Keeps the units whose centres lie inside: x from 10.2 to 12.4 gives 10 to 11, as 12.5 is
  // outside.
  return {{{ClampToGrid(std::ceil(box.b[0].x - 0.5)), ClampToGrid(std::ceil(box.b[0].y - 0.5))},
           {ClampToGrid(std::floor(box.b[1].x - 0.5)), ClampToGrid(std::floor(box.b[1].y - 0.5))}}};
}

bool UserPDBPlace::IsEquivalent(const UserObject* other) const {
  return other && other->kind == UK_PDB_PLACE && other->placeId == placeId;
}

namespace {

UserPin* NewMeasureEnd() {
  auto* pin = new UserPin;
  pin->pinType = UserPin::kMeasureEnd;
  return pin;
}

}  // namespace

MeasureTool::MeasureTool() : UserObject(kMeasureToolKind), start(NewMeasureEnd()), end(NewMeasureEnd()) {}

Bounds2Ci MeasureTool::Bounds() const {
  Bounds2Ci box = Bounds2Ci::Empty();
  box.Extend(start->Location());
  box.Extend(end->Location());
  return box;
}
