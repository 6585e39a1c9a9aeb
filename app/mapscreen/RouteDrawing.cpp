/*
 * Draws one path per call by taking its prepared pieces from the display cache and stroking them
 * through the map view. Pieces other than the selected one are stroked as they arrive; the
 * selected one is copied aside and stroked afterwards, which is what puts it on top. Arrows, pins
 * and turn markers follow the strokes, so they lie above them. Which segment counts as selected
 * comes from the state member, where a recorder or navigator holding the path takes precedence
 * over the user's selection. That state therefore has to be current before a draw call.
 */
#include "app/mapscreen/RouteDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "mapview/MapView.h"

namespace {

// An active path is a dark stroke under a coloured one. With nothing selected the widths are 4 + 2
// = 6 under 4, leaving a rim of 1 on each side. While a segment is selected, the others shrink to
// 4 under 2.
constexpr float kPathWidth = 4;
constexpr float kOutline = 2;            // each side's outline widens the stroke by this much
constexpr float kSelectedNarrowing = 2;  // the other segments step back behind the selected one
constexpr float kInactiveAlpha = 0.6f;
constexpr double kLargePathPoints = 200;
constexpr uint32_t kTurnMarkerMinZoom = 11;
constexpr const char* kDefaultPathColor = "#001aff";
constexpr int32_t kStraightLineMode = 3;

// The result is opaque whatever the alpha of the input, so shades made from an inactive path's
// colour do not inherit its 0.6.
Color Scaled(const Color& color, float factor) {
  return Color(color.r * factor, color.g * factor, color.b * factor, 1);
}

const Color kFetchingColor(0.9f, 0.1f, 0.1f, 1);

// A piece that must outlive the call that handed it over.
struct RememberedPiece {
  std::vector<Vec2Ci> points;
  Path<unsigned int> path() { return {points.data(), points.size()}; }
};

// A stored integer point names a grid cell, and sprites go to its middle: (10, 20) becomes (10.5,
// 20.5).
Vec2Cd CellCentre(Vec2Ci point) { return {point.x + 0.5, point.y + 0.5}; }

// Truncated onto the grid; a location off the grid (none yet, or beyond the edge) is
// held at its edge rather than wrapped around the world.
Vec2Ci WorldIntegerPoint(Vec2Cd point) {
  // The finite test comes first because clamp passes NaN through, and converting NaN or an
  // out-of-range double to unsigned is undefined. Infinity also becomes 0, not the upper edge; 7.9
  // becomes 7.
  auto grid = [](double c) { return unsigned(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 4294967295.0)); };
  return {grid(point.x), grid(point.y)};
}

// Display pieces are identified by index while the selection is a pointer, so this translates one
// into the other by identity. A segment of another path gives nothing, and the callers then draw
// the path as if nothing were selected.
template <class Segment>
std::optional<size_t> SegmentIndex(const UserPath* path, const Segment* segment) {
  if (!segment) return std::nullopt;
  const auto& segments = path->segments();
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].get() == segment) return i;
  return std::nullopt;
}

}  // namespace

// The result is a snapshot: it does not follow the navigator when that moves to another segment or
// instruction, so it has to be taken again for later frames.
NavigatorState NavigatorStateOf(const RouteNavigator& navigator) {
  return {navigator.route(), navigator.currentSegment(), navigator.currentInstruction()};
}

RecorderState RecorderStateOf(const TrackRecorder& recorder) { return {recorder.track(), recorder.currentSegment()}; }

Color PathBaseColor(const UserObject* path, bool active) {
  Color color;
  const std::string& text = path->color;
  if (text.empty() || !color.Parse(text.data(), text.data() + text.size())) {
    // Starting again from a fresh Color drops anything a failed Parse may have written. The 7 in
    // the next line is the length of the default text, "#001aff".
    color = Color();
    color.Parse(kDefaultPathColor, kDefaultPathColor + 7);
  }
  if (!active) color.a = kInactiveAlpha;
  return color;
}

// Applies the same test as PathBaseColor, so arrows and turn markers fall back to the default
// colour exactly when the stroke does. The pointer may lead into path->color and is valid only
// while that string is left unchanged.
const char* PathColorText(const UserObject* path) {
  Color parsed;
  const std::string& text = path->color;
  return !text.empty() && parsed.Parse(text.data(), text.data() + text.size()) ? text.c_str() : kDefaultPathColor;
}

RouteDrawing::RouteDrawing(MapView& mapView, DisplayCache& cache, RouteSprites& sprites)
    : mapView_(mapView), cache_(cache), sprites_(sprites) {}

// Dividing world units by the scale gives screen points: a box 3000 units wide is 300 points at
// scale 10 and counts as large, but 150 at scale 20 and does not. The conversion to double comes
// before the subtraction, so the difference is not taken in integers.
bool RouteDrawing::isLarge(const Bounds2Ci& box) const {
  if (box.IsEmpty()) return false;
  const double scale = mapView_.zoomScale();
  return (double(box.max().x) - box.min().x) / scale > kLargePathPoints ||
         (double(box.max().y) - box.min().y) / scale > kLargePathPoints;
}

// Only the pin's position is tested, not the extent of its picture, so the margin in the enlarged
// bounds is what keeps pins at the screen's edge from vanishing early.
void RouteDrawing::drawPin(UserPin* pin, const Bounds2Cd& bounds) {
  const Vec2Cd position = CellCentre(pin->location);
  if (WrappedPointInBounds(position, bounds)) mapView_.drawSpriteAtOpacity(sprites_.spriteForPin(pin), position, 1);
}

void RouteDrawing::drawTrack(UserTrack* track, const Bounds2Cd& bounds) {
  if (!track) return;
  const bool recording = state.recorder.track == track;
  const bool active = recording || state.activeTrack == track;
  // A recorded track is joined to the current location, which may be on screen while the
  // track is not.
  if (!recording && !WrappedBoxIntersects(track->Bounds(), bounds)) return;

  const Color base = PathBaseColor(track, active), dark = Scaled(base, 0.3f), mid = Scaled(base, 0.7f);
  // While this track is being recorded, the recorder's segment is the selected one, whatever
  // segment the user has chosen.
  UserTrackSegment* selected = recording ? state.recorder.currentSegment : state.activeTrackSegment;
  const std::optional<size_t> selectedIndex = SegmentIndex(track, selected);
  // From here on a non-null selected implies that selectedIndex holds a value, which the piece
  // callback relies on when it dereferences it.
  if (!selectedIndex) selected = nullptr;
  const float e = selected ? kSelectedNarrowing : 0;

  RememberedPiece selectedPiece;
  if (RefPtr<DisplayPath> display = cache_.GetPath(track)) {
    display->forEachPiece([&](unsigned long index, Bounds2Cd box, Path<unsigned int> points) {
      // The selected piece is set aside before the bounds test, because the line joining it to the
      // current location can be visible when the piece itself is not.
      if (selected && index == *selectedIndex) {
        selectedPiece.points.assign(points.begin(), points.end());
        return;
      }
      if (!WrappedBoxIntersects(box, bounds)) return;
      if (active) mapView_.drawPathWithColorAndWidthPreOptimized(points, dark, kPathWidth + kOutline - e, true);
      mapView_.drawPathWithColorAndWidthPreOptimized(points, selected ? mid : base, kPathWidth - e, true);
    });
  }

  if (selected && !selectedPiece.points.empty()) {
    mapView_.drawPathWithColorAndWidthPreOptimized(selectedPiece.path(), dark, kPathWidth + kOutline, true);
    mapView_.drawPathWithColorAndWidthPreOptimized(selectedPiece.path(), base, kPathWidth, true);
    if (recording && selected == state.recorder.currentSegment) {
      // A two-point path from the last point of the displayed piece to the current location, in
      // the same two strokes as the piece so that it reads as its continuation.
      Vec2Ci live[] = {selectedPiece.points.back(), WorldIntegerPoint(mapView_.currentLocation())};
      mapView_.drawPathWithColorAndWidthPreOptimized({live, 2}, dark, kPathWidth + kOutline, true);
      mapView_.drawPathWithColorAndWidthPreOptimized({live, 2}, base, kPathWidth, true);
    }
  }

  if (active) {
    drawPathDirectionalityIndicators(track, PathColorText(track), bounds);
    for (const RefPtr<UserPathSegment>& segment : track->segments())
      if (segment.get() != selected && WrappedBoxIntersects(segment->Bounds(), bounds))
        drawSegmentChildren(segment.get(), bounds);
    // The selected segment's pins come last, to lie above those of its neighbours.
    if (selected) drawSegmentChildren(selected, bounds);
  }
  // An inactive track shows its waypoints only when it is large on screen, so that they do not
  // crowd a small one.
  if (active || isLarge(track->Bounds()))
    for (const RefPtr<UserPin>& waypoint : track->waypoints()) drawPin(waypoint.get(), bounds);
}

void RouteDrawing::drawRoute(UserRoute* route, const Bounds2Cd& bounds) {
  if (!route || !WrappedBoxIntersects(route->Bounds(), bounds)) return;
  const bool navigated = state.navigator && state.navigator->route == route;
  const bool active = navigated || state.activeRoute == route;
  const Color base = PathBaseColor(route, active), dark = Scaled(base, 0.3f);
  RefPtr<DisplayPath> display = cache_.GetPath(route);

  // A straight-line route skips everything that works by segment: selection, fetching colour,
  // navigation split and turn markers. When active it still gets arrows and, at the end, its
  // control points.
  const bool straightLine =
      route->controlPoints().size() >= 2 && route->EffectiveTransportOptions().mode == kStraightLineMode;
  if (straightLine) {
    // The arcs are few and long: drawn whole, wherever they run.
    if (display) {
      display->forEachPiece([&](unsigned long, Bounds2Cd, Path<unsigned int> points) {
        if (active) mapView_.drawPathWithColorAndWidth(points, dark, kPathWidth + kOutline);
        mapView_.drawPathWithColorAndWidth(points, base, kPathWidth);
      });
    }
    if (!active) return;
    drawPathDirectionalityIndicators(route, PathColorText(route), bounds);
  } else {
    const Color mid = Scaled(base, 0.6f);
    UserRouteSegment* selected = navigated ? state.navigator->currentSegment : state.activeRouteSegment;
    const std::optional<size_t> selectedIndex = SegmentIndex(route, selected);
    if (!selectedIndex) selected = nullptr;
    std::optional<int64_t> instruction;
    // The navigator's instruction wins on the route it follows. Otherwise an instruction counts
    // only if it is the active object and belongs to the selected segment, since its index means
    // nothing in another one.
    if (navigated) {
      instruction = state.navigator->currentInstruction;
    } else if (selected && state.activeObject && state.activeObject->kind == UK_ROUTE_INST) {
      const auto* step = static_cast<const UserRouteInstruction*>(state.activeObject);
      if (step->segment.get() == selected) instruction = step->index;
    }
    const float e = selected ? kSelectedNarrowing : 0;

    RememberedPiece selectedPiece;
    if (display) {
      display->forEachPiece([&](unsigned long index, Bounds2Cd box, Path<unsigned int> points) {
        if (selected && index == *selectedIndex) {
          selectedPiece.points.assign(points.begin(), points.end());
          return;
        }
        if (!WrappedBoxIntersects(box, bounds)) return;
        const UserRouteSegment* segment = route->segmentAt(index);
        const bool fetching = segment && segment->status == UserRouteSegment::kFetching;
        if (active) mapView_.drawPathWithColorAndWidthPreOptimized(points, dark, kPathWidth + kOutline - e, true);
        // The fetching colour takes precedence over both the dimmed and the normal one.
        mapView_.drawPathWithColorAndWidthPreOptimized(points,
                                                       fetching   ? kFetchingColor
                                                       : selected ? mid
                                                                  : base,
                                                       kPathWidth - e, true);
      });
    }

    if (selected && selected->status != UserRouteSegment::kFetching && !selectedPiece.points.empty()) {
      if (active)
        mapView_.drawPathWithColorAndWidthPreOptimized(selectedPiece.path(), dark, kPathWidth + kOutline, true);
      // This range check is the precondition of drawRouteNavigationSplit, which indexes the
      // instructions unchecked. Without a usable instruction the whole piece is drawn in one
      // colour.
      if (instruction && *instruction >= 0 && uint64_t(*instruction) < selected->instructions.size())
        drawRouteNavigationSplit(selected, *instruction, base);
      else
        mapView_.drawPathWithColorAndWidth(selectedPiece.path(), base, kPathWidth);
    }

    if (!active) return;
    drawPathDirectionalityIndicators(route, PathColorText(route), bounds);
    if (mapView_.zoomLevel() >= kTurnMarkerMinZoom && isLarge(route->Bounds())) {
      sprite_t* turn = sprites_.routeTurnSpriteForColor(PathColorText(route));
      std::vector<Vec2Cd> turns;
      for (const RefPtr<UserPathSegment>& segment : route->segments()) {
        if (!WrappedBoxIntersects(segment->Bounds(), bounds)) continue;
        const auto* routeSegment = static_cast<const UserRouteSegment*>(segment.get());
        for (const RouteInstruction& step : routeSegment->instructions) {
          // An instruction may refer to a point the segment does not have; it is skipped rather
          // than read past the end.
          if (step.pointIndex >= routeSegment->points.size()) continue;
          const Vec2Cd position = CellCentre(routeSegment->points[step.pointIndex]);
          if (WrappedPointInBounds(position, bounds)) turns.push_back(position);
        }
      }
      mapView_.drawSpriteBatchAtOpacity(turn, turns, 1);

      // With a navigator the highlighted turn is the one coming up: current instruction 2
      // highlights 3. On the last instruction the index equals the count, so the test below fails
      // and nothing is highlighted.
      const std::optional<int64_t> focus =
          state.navigator ? std::optional<int64_t>(state.navigator->currentInstruction + 1) : instruction;
      if (selected && selected->status == UserRouteSegment::kReady && focus && *focus >= 0 &&
          uint64_t(*focus) < selected->instructions.size()) {
        const uint64_t point = selected->instructions[*focus].pointIndex;
        if (point < selected->points.size()) {
          const Vec2Cd position = CellCentre(selected->points[point]);
          mapView_.drawSpriteAtOpacity(sprites_.routeTurnFocusSprite(), position, 1);
          // The turn marker from the batch is now under the focus sprite, so it is drawn again on
          // top.
          mapView_.drawSpriteAtOpacity(turn, position, 1);
        }
      }
    }
    for (const RefPtr<UserPathSegment>& segment : route->segments()) drawSegmentChildren(segment.get(), bounds);
  }

  // Only an active route gets this far, because both branches above return early for an inactive
  // one.
  for (const RefPtr<UserPin>& point : route->controlPoints())
    if (point.get() != state.activeObject && point->pinType != UserPin::kCurrentLocation) drawPin(point.get(), bounds);
}

void RouteDrawing::drawRouteNavigationSplit(UserRouteSegment* segment, int64_t instruction, const Color& base) {
  // Instruction indices count the segment's own points; the display piece is simplified
  // and would put the split elsewhere, so the split is drawn from the segment's points.
  std::vector<Vec2Ci>& points = segment->points;
  const uint64_t n = points.size();
  // Example: with 10 points and instructions at points 3 and 6, a is 3 and b is 6. The darker
  // stroke covers points 0 to 3, the lighter one 6 to 9 and the base colour 3 to 6. Sharing points
  // 3 and 6 leaves no gaps. For the last instruction b is 10, there is no lighter stroke, and the
  // base colour runs to the end.
  const uint64_t a = std::min<uint64_t>(segment->instructions[instruction].pointIndex, n);
  const bool hasNext = uint64_t(instruction) + 1 < segment->instructions.size();
  const uint64_t b = hasNext ? std::min<uint64_t>(segment->instructions[instruction + 1].pointIndex, n) : n;
  auto draw = [&](uint64_t first, uint64_t count, const Color& color) {
    if (count > 0)
      mapView_.drawPathWithColorAndWidthPreOptimized({points.data() + first, count}, color, kPathWidth, false);
  };
  // Behind: darker; ahead beyond the next instruction: lighter; the stretch to the next
  // instruction in the route's own colour, over both.
  draw(0, std::min(a + 1, n), Scaled(base, 0.7f));
  if (hasNext) draw(b, n - b, Scaled(base, 1.5f));
  draw(a, hasNext ? std::min(b - a + 1, n - a) : n - a, base);
}

void RouteDrawing::drawPathDirectionalityIndicators(UserPath* path, const char* color, const Bounds2Cd& bounds) {
  RefPtr<DisplayPath> display = cache_.GetPath(path);
  if (!display) return;
  sprite_t* arrow = sprites_.pathArrowSpriteForColor(color);
  // Marker angles belong to the path, so the map's rotation is added at drawing time to keep the
  // arrows aligned with the line on a turned map.
  for (const DirectionMarker& marker : display->markers)
    if (WrappedPointInBounds(marker.position, bounds))
      mapView_.drawSpriteAtRotationOpacity(arrow, marker.position, marker.angle + mapView_.rotation(), 1);
}

void RouteDrawing::drawSegmentChildren(UserPathSegment* segment, const Bounds2Cd& bounds) {
  for (const RefPtr<UserObject>& child : segment->children())
    if (child->kind == UK_PIN) drawPin(static_cast<UserPin*>(child.get()), bounds);
}
