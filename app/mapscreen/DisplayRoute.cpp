/*
 * Keeps a straight-line route's arcs in step with its control points and offers them in place of
 * the segments' pieces. On each reset the stored end positions are compared with the current ones,
 * and a recomputed arc marks the object dirty. The arcs must be current before DisplayPath::reset
 * runs, since that places the arrows through forEachPiece, which reads them.
 */
#include "app/mapscreen/DisplayRoute.h"

#include "app/UDB/UserPin.h"

namespace {

constexpr int32_t kStraightLineMode = 3;

bool IsCurrentLocation(const UserPin* pin) { return pin && pin->pinType == UserPin::kCurrentLocation; }

}  // namespace

DisplayRoute::DisplayRoute(UserRoute* route) : DisplayPath(route) {}

DisplayRoute::~DisplayRoute() = default;

bool DisplayRoute::isStraightLine() const {
  return route()->controlPoints().size() >= 2 && route()->EffectiveTransportOptions().mode == kStraightLineMode;
}

void DisplayRoute::ComputeArc(size_t index) {
  const Vec2Ci a = route()->controlPoints()[index]->location, b = route()->controlPoints()[index + 1]->location;
  // The added 0.5 aims at the centre of the point's cell.
  arcs[index]->Compute(a.x + 0.5, a.y + 0.5, b.x + 0.5, b.y + 0.5);
  ++arcComputations;
  dirty = true;
}

void DisplayRoute::reset() {
  if (!isStraightLine()) {
    // The route has just stopped being straight-line, so arrows placed on the arcs have to be
    // rebuilt.
    if (!arcs.empty()) dirty = true;
    arcs.clear();
    arcEnds.clear();
    DisplayPath::reset();
    return;
  }
  const auto& points = route()->controlPoints();
  const size_t n = points.size();
  if (arcEnds.size() == n) {
    for (size_t k = 0; k + 1 < n; ++k) {
      if (IsCurrentLocation(points[k].get()) || IsCurrentLocation(points[k + 1].get())) {
        // The current location moves all the time; the live line is drawn elsewhere.
        arcs[k] = std::make_unique<GreatCirclePath>();
      } else if (!arcs[k]->failed() && points[k]->location == arcEnds[k] && points[k + 1]->location == arcEnds[k + 1]) {
        continue;
      } else {
        ComputeArc(k);
      }
    }
  } else {
    // The number of points changed, so pairs no longer match by index and every arc starts over.
    dirty = true;
    arcEnds.resize(n);
    arcs.clear();
    for (size_t k = 0; k + 1 < n; ++k) arcs.push_back(std::make_unique<GreatCirclePath>());
    for (size_t k = 0; k + 1 < n; ++k)
      if (!IsCurrentLocation(points[k].get()) && !IsCurrentLocation(points[k + 1].get())) ComputeArc(k);
  }
  // Stored only after the loop: a moved point k ends pair k - 1 and starts pair k, and both must
  // see the old position.
  for (size_t k = 0; k < n; ++k) arcEnds[k] = points[k]->location;
  DisplayPath::reset();
}

void DisplayRoute::forEachPiece(const DisplayPieceFunction& function) {
  if (!isStraightLine()) {
    DisplayPath::forEachPiece(function);
    return;
  }
  std::vector<Vec2Ci> copy;
  for (size_t k = 0; k < arcs.size(); ++k) {
    for (const std::vector<Vec2Ci>& piece : arcs[k]->pieces()) {
      // The callback receives a non-const pointer, so it gets a copy; the buffer is reused for the
      // next piece.
      copy = piece;
      const Path<unsigned int> points{copy.data(), copy.size()};
      function(k, ExclusiveBounds(ComputeBounds(points.points, points.count)), points);
    }
  }
}
