// Routes and tracks, and the segments they are made of.
//
// A route is an ordered list of control points (pins) with one route segment between
// each pair of neighbours: with n >= 2 control points it has n - 1 segments, segment i
// running from control point i to control point i + 1. A route segment's children are
// its intermediate control points. A track is an ordered list of recorded track
// segments plus waypoint pins of its own; a track segment's children are the waypoints
// that mark points of its line, with one point index per child kept ascending.
//
// Geometry, instructions and samples are the bulk ("aux") data: in memory only while
// somebody has loaded them through the database facade. Bounds, distance, duration,
// status and options are always present and survive unloading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"

struct TransportOptions {
  // 0 driving fastest, 1 cycling, 2 walking, 3 straight line, 7 hiking, 8 mountain bike,
  // 9 racing bike, 64 driving shortest; other values are carried as they are.
  int32_t mode = 0;
  bool avoidFerries = false;
  bool avoidUnpaved = false;
  bool avoidTollways = false;
  bool avoidUphill = false;
  bool avoidDownhill = false;

  friend bool operator==(const TransportOptions&, const TransportOptions&) = default;
};

struct RouteInstruction {
  uint64_t pointIndex = 0;  // into the segment's points
  int32_t movementType = 0;
  std::string text;
  double distance = 0;  // metres
  double time = 0;      // seconds
};

struct RouteSample {
  float elevation;  // metres
};

struct TrackSample {
  double time;             // seconds since 2001-01-01
  float altitude;          // metres
  float verticalAccuracy;  // metres; negative: the altitude is not valid
  float speed;             // metres per second; negative: unknown
};

// The box of the points; the empty box for none.
Bounds2Ci ComputeBounds(const Vec2Ci* points, size_t count);

class UserPathSegment : public UserGroup {
 public:
  bool HasAux() const override { return true; }
  bool IsAuxLoaded() const override { return auxLoaded; }
  void UnloadAux() override;
  Bounds2Ci Bounds() const override { return bounds; }
  // The geometry, then the children.
  void Clear() override;
  // The geometry; the bounds then cover the children only.
  virtual void ClearGeometry();
  // Empties the points; the bounds stay.
  virtual void ClearPoints();
  // The points of one part of the line, both ends included; empty for a part that does
  // not exist. A view into points, valid until they change.
  virtual Path<unsigned int> PointsOfPart(uint64_t index) const = 0;
  virtual double Distance() const = 0;  // metres
  virtual double Duration() const = 0;  // seconds

  // Appends a point and widens the bounds by it.
  void AppendPoint(Vec2Ci point);
  // Bounds from the points (when there are any) and the Location of every child.
  void RecomputeBounds();

  bool auxLoaded = false;
  std::vector<Vec2Ci> points;
  Bounds2Ci bounds = Bounds2Ci::Empty();

 protected:
  explicit UserPathSegment(UserObjectKind kind) : UserGroup(kind) {}

  // A view of points[first..last], clamped to the points there are.
  Path<unsigned int> PointRange(uint64_t first, uint64_t last) const;

 private:
  // A route puts intermediate control points in reverse order, a track its markers.
  friend class UserRoute;
  friend class UserTrack;
};

class UserRouteSegment : public UserPathSegment {
 public:
  // Fetch status.
  enum : int32_t { kReady = 0, kFailed = 1, kFetching = 2 };

  UserRouteSegment() : UserPathSegment(UK_ROUTE_SEG) {}

  // Instructions go; the elevation samples stay.
  void UnloadAux() override;
  void Clear() override;
  void ClearGeometry() override;
  // Part i runs from instruction i's point to instruction i + 1's, or to the last point
  // for the last instruction.
  Path<unsigned int> PointsOfPart(uint64_t index) const override;
  double Distance() const override { return distance; }
  double Duration() const override { return duration; }

  int32_t status = kReady;
  // The route's control points at the two ends; no references are held.
  UserPin* startPoint = nullptr;
  UserPin* endPoint = nullptr;
  TransportOptions options;
  std::vector<RouteInstruction> instructions;
  double distance = 0;               // metres
  double duration = 0;               // seconds
  std::string language;              // of the instruction texts
  std::vector<RouteSample> samples;  // one elevation per point, or none
};

class UserTrackSegment : public UserPathSegment {
 public:
  UserTrackSegment() : UserPathSegment(UK_TRACK_SEG) {}

  // Takes over the other segment's waypoints with their indices, and its data.
  UserTrackSegment& operator=(const UserTrackSegment& other);

  // Samples go; the waypoint indices stay.
  void UnloadAux() override;
  // Also resets distance and duration and removes the waypoints.
  void Clear() override;
  // The same as Clear: the waypoints mark points of the line and go with it.
  void ClearGeometry() override;
  // Part i runs from waypoint i - 1's point (the first point for i = 0) to waypoint i's,
  // so neighbouring parts share their boundary point.
  Path<unsigned int> PointsOfPart(uint64_t index) const override;
  double Distance() const override { return distance; }
  double Duration() const override { return duration; }

  // A new sample {time NaN, altitude 0, verticalAccuracy -1, speed -1} for the caller to
  // fill.
  TrackSample& AppendSample();
  // Inserts the waypoint after every waypoint whose index is not greater than
  // pointIndex. False for null.
  bool InsertWaypoint(UserPin* pin, uint64_t pointIndex);
  // Appends the waypoint at the last point.
  bool AppendWaypoint(UserPin* pin);

  // One entry per child, in child order, ascending: the point each waypoint marks.
  const std::vector<uint64_t>& waypointIndices() const { return waypointIndices_; }

  std::vector<TrackSample> samples;  // one per point
  double distance = 0;               // metres
  double duration = 0;               // seconds

 protected:
  // Every child edit keeps the index list in step. A child added without an index of
  // its own (AddChild, InsertChild) marks the last point when appended, otherwise the
  // point of the waypoint before it, so the list stays ascending.
  void ChildInserted(size_t index) override;
  void ChildRemoved(size_t index) override;
  void ChildrenCleared() override;

 private:
  friend class UserTrack;

  uint64_t LastPointIndex() const;

  std::vector<uint64_t> waypointIndices_;
};

class UserPath : public UserObject {
 public:
  ~UserPath() override;
  // Routes and tracks assign with their pins (UserRoute, UserTrack); a plain copy of the
  // lists would skip the parent links.
  UserPath& operator=(const UserPath&) = delete;

  bool HasAux() const override { return true; }
  // True when every segment's bulk data is present (also with no segments).
  bool IsAuxLoaded() const override;
  void UnloadAux() override;
  // The centre of Bounds, its maximum taken as an exclusive edge: the midpoint rounded
  // down on each axis, (2147483647, 2147483647) for the empty box.
  Vec2Ci Location() const override;
  // The union of the segments' bounds and the Location of every pin (a route's control
  // points, a track's own waypoints).
  Bounds2Ci Bounds() const override;
  // To the centre of Bounds; NaN without segments.
  double DistanceTo(Vec2Ci point) const override;
  // Removes every pin, then every segment.
  virtual void Clear();

  // Append or insert a segment with a reference and a parent link. False, changing
  // nothing, for null, for an index past the end and for a segment of the other path
  // kind (a route holds route segments, a track track segments).
  bool AddSegment(UserPathSegment* segment);
  bool InsertSegment(size_t index, UserPathSegment* segment);
  // Takes the path out of the segment's parents and drops the reference; nothing past
  // the end.
  void EraseSegment(size_t position);
  void RemoveSegmentAt(size_t index) { EraseSegment(index); }

  const std::vector<RefPtr<UserPathSegment>>& segments() const { return segments_; }

 protected:
  explicit UserPath(UserObjectKind kind) : UserObject(kind) {}

  // Clears the path, copies the object part and takes over the other path's segments
  // and pins.
  void AssignPath(const UserPath& other);
  void AppendHeldObjects(std::vector<const UserObject*>* out) const override;
  // Removes every segment, leaving the pins.
  void ClearSegments();
  void ReverseSegments();

  // The second list: a route's control points, a track's own waypoints. Each entry
  // holds a reference and a parent link.
  const std::vector<RefPtr<UserPin>>& pins() const { return pins_; }
  void InsertPin(size_t index, UserPin* pin);
  // Takes the pin at the index out of the list and its parent link; the caller holds
  // the last reference the list had.
  RefPtr<UserPin> TakePinAt(size_t index);
  void ReversePins();

 private:
  void RemovePins();

  std::vector<RefPtr<UserPathSegment>> segments_;
  std::vector<RefPtr<UserPin>> pins_;
};

class UserRoute : public UserPath {
 public:
  UserRoute() : UserPath(UK_ROUTE) {}
  ~UserRoute() override;

  // Clears this route, copies the object part and takes over the other route's
  // segments and control points.
  UserRoute& operator=(const UserRoute& other);

  // The control points, then the segments.
  void Clear() override;

  // Appends a control point with a reference and a parent link; no segment is made.
  void AddControlPoint(UserPin* pin);
  // Inserts the pin at the index (0 to the count). Once the route has two or more
  // control points a segment goes in with it, at index - 1 when the pin became the last
  // point, else at index: the given one, or a new one with a new uuid, times now, empty
  // bulk data present and the route's effective transport options. Returns that
  // segment; null with fewer than two points and, changing nothing, for null or an index
  // past the end.
  UserRouteSegment* InsertControlPoint(size_t index, UserPin* pin, UserRouteSegment* segment);
  // Appends the pin and, from the second point on, the given or a new segment (as for
  // InsertControlPoint), which it returns; null otherwise.
  UserRouteSegment* AppendDestination(UserPin* pin, UserRouteSegment* segment);
  // Removes the control point at the index and, with two or more points, one segment:
  // the first or the last one for the first or the last point (returning null); for a
  // point in the middle the following segment, whose intermediate control points move
  // to the end of the preceding segment, which is returned to be fetched again. Null,
  // changing nothing, for an index past the end.
  UserRouteSegment* RemoveDestination(size_t index);
  // Takes the control point at the index out of the list; the segments stay. Nothing
  // past the end.
  void EraseControlPoint(size_t index);
  // Reverses the direction of travel: each segment loses its geometry and gets its
  // intermediate control points in reverse order, then the segments and the control
  // points are each put in reverse order.
  void Reverse();

  // The first segment's options, else the route's own.
  const TransportOptions& EffectiveTransportOptions() const;

  const std::vector<RefPtr<UserPin>>& controlPoints() const { return pins(); }
  UserRouteSegment* segmentAt(size_t index) const;

  TransportOptions options;  // used while the route has no segments

 private:
  UserRouteSegment* NewSegment() const;
  // Segment i runs from control point i to i + 1; ends that do not exist are null.
  void LinkSegmentEnds();
  // No segment may keep a plain pointer to a pin the route no longer holds (null for
  // every pin).
  void UnlinkSegmentEnds(const UserPin* pin);
};

class UserTrack : public UserPath {
 public:
  UserTrack() : UserPath(UK_TRACK) {}

  // Clears this track, copies the object part and takes over the other track's
  // segments and waypoints.
  UserTrack& operator=(const UserTrack& other);

  // Appends one of the track's own waypoints with a reference and a parent link.
  void AddWaypoint(UserPin* pin);
  // Removes the first occurrence; nothing when absent.
  void RemoveWaypoint(UserPin* pin);
  // Reverses the direction of travel: in every segment the points, the samples, the
  // waypoints and their indices (each index i becoming point count - 1 - i) are put in
  // reverse order; then the segments and the track's own waypoints are. A segment with
  // samples whose count differs from its point count stays as it is (with a warning).
  // False, changing nothing, while a segment with waypoints has neither points nor
  // samples loaded.
  bool Reverse();

  const std::vector<RefPtr<UserPin>>& waypoints() const { return pins(); }
  UserTrackSegment* segmentAt(size_t index) const;
};
