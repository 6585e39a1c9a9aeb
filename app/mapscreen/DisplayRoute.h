// The display object of a route. A straight-line route is drawn along great-circle arcs
// between its control points; they are costly, so an arc is computed again only when one
// of its two control points moved.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/mapscreen/DisplayPath.h"
#include "app/routing/GreatCirclePath.h"

class DisplayRoute : public DisplayPath {
 public:
  explicit DisplayRoute(UserRoute* route);
  ~DisplayRoute() override;

  // Brings the arcs in step with the control points, then rebuilds as a path does.
  void reset() override;
  // For a straight-line route the arcs' pieces, each with the index of its pair of
  // control points (the route segment's index); otherwise the segments' pieces.
  void forEachPiece(const DisplayPieceFunction& function) override;

  // At least two control points and the effective transport mode 3.
  bool isStraightLine() const;

  UserRoute* route() const { return static_cast<UserRoute*>(object.get()); }

  // One per pair of consecutive control points, only while the route is straight-line.
  std::vector<std::unique_ptr<GreatCirclePath>> arcs;
  // The control-point positions the arcs were computed from.
  std::vector<Vec2Ci> arcEnds;
  // How many arcs have been computed over this object's life; what the work of a frame
  // is measured by.
  uint64_t arcComputations = 0;

 private:
  void ComputeArc(size_t index);
};
