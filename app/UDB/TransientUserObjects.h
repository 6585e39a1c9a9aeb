// The kinds that exist only to be shown and selected on the map like user objects: one
// instruction of a route segment, a place of the places database and the measuring tool.
// They carry no uuid or times and are never stored; they are held through RefPtr only.
#pragma once

#include <cstdint>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/search/PDBPlace.h"

class UserRouteInstruction : public UserObject {
 public:
  // Located at the segment's point that the instruction names, when both exist.
  UserRouteInstruction(UserRouteSegment* segment, int64_t index);

  // Holding the segment keeps the instruction valid while the object is selected, also
  // when the route is deleted meanwhile.
  const RefPtr<UserRouteSegment> segment;
  const int64_t index;  // into the segment's instructions
};

class UserPDBPlace : public UserObject {
 public:
  // Named and located like the place, with the place's id and id path (placeId 0 for
  // the world root, whose path is empty). Keeps the place's tree alive.
  explicit UserPDBPlace(PDBPlaceRef place);

  // The place's bounds on the world grid, each corner rounded to the grid unit whose
  // cell it covers and clamped to the grid.
  Bounds2Ci Bounds() const override;
  // Another places-database place with the same placeId.
  bool IsEquivalent(const UserObject* other) const override;

  const PDBPlaceRef place;
};

class MeasureTool : public UserObject {
 public:
  // Makes the two end pins (pin type 9), held for the tool's life.
  MeasureTool();
  MeasureTool& operator=(const MeasureTool&) = delete;

  // The box spanned by the two ends.
  Bounds2Ci Bounds() const override;

  const RefPtr<UserPin> start;
  const RefPtr<UserPin> end;
};
