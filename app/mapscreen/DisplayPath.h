// The display object of a track, and the base of a route's: the object's segments
// simplified for the zoom, and direction arrows while the object is focused.
//
// A path keeps its object's bulk data loaded through the database facade for as long as
// the display object exists. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/mapscreen/DisplayObject.h"

// Called once per drawable piece with the index of the route or track segment it
// belongs to, its exclusive bounds and its points (valid for the call only).
using DisplayPieceFunction = std::function<void(unsigned long, Bounds2Cd, Path<unsigned int>)>;

// Arrows sit 150 points apart at the scale of the integer zoom, in Mercator metres.
double DirectionMarkerSpacing(int32_t zoom);

// Walks the points at the interval in ground metres from distance 0 and calls yield with
// every point reached and the direction of its pair of points in degrees.
void WalkPathAtInterval(Path<unsigned int> points, double interval,
                        const std::function<void(Vec2Cd position, double angle)>& yield);

class DisplayPath : public DisplayObject {
 public:
  // Loads the path's bulk data.
  explicit DisplayPath(UserPath* path);
  // Unloads it again.
  ~DisplayPath() override;

  void reset() override;
  // Every piece with the index of its segment; no visibility test, that is the caller's.
  virtual void forEachPiece(const DisplayPieceFunction& function);

  std::vector<DirectionMarker> markers;  // built only while focused
  std::vector<PathPiece> pieces;         // one per segment, in segment order

 private:
  void RebuildPieces();
  void RebuildMarkers();
};
