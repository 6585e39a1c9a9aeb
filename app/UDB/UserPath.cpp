/*
 * Edits the segment and pin lists of routes and tracks while keeping dependent data in step: the
 * parent links of the listed objects, the end pointers of route segments and the point indices of
 * track waypoints. UserPath pairs each list entry with AddParent and RemoveParent, and UserRoute
 * and UserTrack make their edits through it. UserRoute then sets the segment ends again by
 * position, while UserTrackSegment adjusts its indices in the hooks for child edits. Bounds are
 * stored per segment; a path computes its own from them and its pins on demand.
 */
#include "app/UDB/UserPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/UDB/UserObjectInvariants.h"
#include "base/Logging.h"

namespace {

// The maximum is an exclusive edge, so the centre of a box of whole grid units is the
// midpoint rounded down; computed in integers, so that it holds at any size.
Vec2Ci BoundsCenter(const Bounds2Ci& box) {
  // The sum is widened to 64 bits because two large 32-bit coordinates would wrap. Edges 3 and 6
  // give 9 / 2 = 4.
  return {unsigned((uint64_t(box.b[0].x) + box.b[1].x) / 2), unsigned((uint64_t(box.b[0].y) + box.b[1].y) / 2)};
}

}  // namespace

Bounds2Ci ComputeBounds(const Vec2Ci* points, size_t count) {
  Bounds2Ci box = Bounds2Ci::Empty();
  for (size_t i = 0; i < count; ++i) box.Extend(points[i]);
  return box;
}

// Segments

void UserPathSegment::UnloadAux() {
  // The bounds are left alone on purpose: they must still describe the line while its points are
  // out of memory.
  auxLoaded = false;
  ClearPoints();
}

void UserPathSegment::Clear() {
  ClearPoints();
  UserGroup::Clear();
  // After the children have gone, so that the box covers nothing that is left.
  RecomputeBounds();
}

void UserPathSegment::ClearGeometry() {
  ClearPoints();
  RecomputeBounds();
}

void UserPathSegment::ClearPoints() { points.clear(); }

void UserPathSegment::AppendPoint(Vec2Ci point) {
  points.push_back(point);
  bounds.Extend(point);
}

// Starts again from the empty box, so unlike AppendPoint it can also shrink the bounds. With the
// points unloaded it would leave a box of the children only.
void UserPathSegment::RecomputeBounds() {
  bounds = ComputeBounds(points.data(), points.size());
  for (const RefPtr<UserObject>& child : children()) bounds.Extend(child->Location());
}

Path<unsigned int> UserPathSegment::PointRange(uint64_t first, uint64_t last) const {
  // Rejecting a first index past the end keeps the subtraction below from wrapping. With 5 points,
  // 3 to 9 is clamped to 3 to 4 and gives 2 points.
  if (points.empty() || first > last || first >= points.size()) return {};
  last = std::min<uint64_t>(last, points.size() - 1);
  return {const_cast<Vec2Ci*>(points.data() + first), last - first + 1};
}

void UserRouteSegment::UnloadAux() {
  instructions.clear();
  UserPathSegment::UnloadAux();
}

void UserRouteSegment::Clear() {
  instructions.clear();
  samples.clear();
  UserPathSegment::Clear();
}

void UserRouteSegment::ClearGeometry() {
  instructions.clear();
  samples.clear();
  UserPathSegment::ClearGeometry();
}

Path<unsigned int> UserRouteSegment::PointsOfPart(uint64_t index) const {
  // The check for no points also protects points.size() - 1 below, which would wrap when the line
  // is unloaded.
  if (index >= instructions.size() || points.empty()) return {};
  uint64_t first = instructions[index].pointIndex;
  // With instructions at points 0, 4 and 9 of 12, part 1 covers points 4 to 9 and part 2 covers 9
  // to 11.
  uint64_t last = index + 1 < instructions.size() ? instructions[index + 1].pointIndex : points.size() - 1;
  return PointRange(first, last);
}

UserTrackSegment& UserTrackSegment::operator=(const UserTrackSegment& other) {
  if (this == &other) return *this;
  UserPathSegment::operator=(other);
  samples = other.samples;
  distance = other.distance;
  duration = other.duration;
  // The children were taken over in order, less any the group refused; pair each kept
  // one with its index again.
  waypointIndices_.clear();
  const std::vector<RefPtr<UserObject>>& ours = children();
  const std::vector<RefPtr<UserObject>>& theirs = other.children();
  // Walks both lists in step and moves on in ours only at a match. If theirs is A, B, C with
  // indices 2, 5, 9 and B was refused, A keeps 2 and C keeps 9.
  for (size_t i = 0, j = 0; i < theirs.size() && j < ours.size(); ++i) {
    if (ours[j] != theirs[i]) continue;
    waypointIndices_.push_back(i < other.waypointIndices_.size() ? other.waypointIndices_[i] : 0);
    ++j;
  }
  return *this;
}

void UserTrackSegment::UnloadAux() {
  samples.clear();
  UserPathSegment::UnloadAux();
}

void UserTrackSegment::Clear() {
  distance = 0;
  duration = 0;
  samples.clear();
  UserPathSegment::Clear();
}

void UserTrackSegment::ClearGeometry() { UserTrackSegment::Clear(); }

Path<unsigned int> UserTrackSegment::PointsOfPart(uint64_t index) const {
  if (index >= waypointIndices_.size()) return {};
  // With waypoints at points 3 and 7, part 0 is points 0 to 3 and part 1 is 3 to 7. Points after
  // the last waypoint belong to no part.
  return PointRange(index ? waypointIndices_[index - 1] : 0, waypointIndices_[index]);
}

// The returned reference lasts only until samples grows again, so fill it before appending
// another.
TrackSample& UserTrackSegment::AppendSample() {
  samples.push_back({std::numeric_limits<double>::quiet_NaN(), 0.0f, -1.0f, -1.0f});
  return samples.back();
}

bool UserTrackSegment::InsertWaypoint(UserPin* pin, uint64_t pointIndex) {
  // Relies on the indices being ascending. For indices 2, 5, 5, 9 and point 5 the position is 3,
  // behind the waypoints already at that point.
  size_t position =
      size_t(std::upper_bound(waypointIndices_.begin(), waypointIndices_.end(), pointIndex) - waypointIndices_.begin());
  if (!InsertChild(position, pin)) return false;
  // InsertChild has made ChildInserted add a provisional entry at this position; it is overwritten
  // here with the real index.
  waypointIndices_[position] = pointIndex;
  return true;
}

bool UserTrackSegment::AppendWaypoint(UserPin* pin) { return AddChild(pin); }

uint64_t UserTrackSegment::LastPointIndex() const { return points.empty() ? 0 : points.size() - 1; }

void UserTrackSegment::ChildInserted(size_t index) {
  index = std::min(index, waypointIndices_.size());
  uint64_t before = index ? waypointIndices_[index - 1] : 0;
  // With indices 2 and 6 on a line of 10 points, a child inserted at position 1 gets 2 and an
  // appended one gets 9. If the points are unloaded, LastPointIndex is 0 and the maximum keeps the
  // appended one at 6, so the order still holds.
  uint64_t value = index == waypointIndices_.size() ? std::max(LastPointIndex(), before) : before;
  waypointIndices_.insert(waypointIndices_.begin() + ptrdiff_t(index), value);
}

void UserTrackSegment::ChildRemoved(size_t index) {
  if (index < waypointIndices_.size()) waypointIndices_.erase(waypointIndices_.begin() + ptrdiff_t(index));
}

void UserTrackSegment::ChildrenCleared() { waypointIndices_.clear(); }

// Paths

UserPath::~UserPath() {
  // Shared pins and segments can outlive the path, so each must lose its parent link to it here.
  RemovePins();
  ClearSegments();
}

bool UserPath::IsAuxLoaded() const {
  for (const RefPtr<UserPathSegment>& segment : segments_) {
    if (!segment->IsAuxLoaded()) return false;
  }
  return true;
}

void UserPath::UnloadAux() {
  for (const RefPtr<UserPathSegment>& segment : segments_) segment->UnloadAux();
}

Vec2Ci UserPath::Location() const { return BoundsCenter(Bounds()); }

Bounds2Ci UserPath::Bounds() const {
  Bounds2Ci box = Bounds2Ci::Empty();
  for (const RefPtr<UserPathSegment>& segment : segments_) UniteBounds(&box, segment->Bounds());
  for (const RefPtr<UserPin>& pin : pins_) box.Extend(pin->Location());
  return box;
}

double UserPath::DistanceTo(Vec2Ci point) const {
  // Pins alone do not count: a path with pins but no segments has a location and still answers
  // NaN.
  if (segments_.empty()) return std::numeric_limits<double>::quiet_NaN();
  return UserObject::DistanceTo(point);
}

void UserPath::Clear() {
  RemovePins();
  ClearSegments();
}

bool UserPath::AddSegment(UserPathSegment* segment) { return InsertSegment(segments_.size(), segment); }

bool UserPath::InsertSegment(size_t index, UserPathSegment* segment) {
  if (!segment || index > segments_.size()) return false;
  UserObjectKind expected = kind == UK_ROUTE ? UK_ROUTE_SEG : UK_TRACK_SEG;
  if (segment->kind != expected || WouldMakeCycle(this, segment)) return false;
  segments_.insert(segments_.begin() + ptrdiff_t(index), RefPtr<UserPathSegment>(segment));
  segment->AddParent(this);
  AssertLinksInStep(this, segment);
  return true;
}

void UserPath::EraseSegment(size_t position) {
  if (position >= segments_.size()) return;
  AssertLinksInStep(this, segments_[position].get());
  // The local reference keeps the segment alive after its list entry is gone, so that RemoveParent
  // can still be called on it.
  RefPtr<UserPathSegment> segment = std::move(segments_[position]);
  segments_.erase(segments_.begin() + ptrdiff_t(position));
  segment->RemoveParent(this);
  AssertLinksInStep(this, segment.get());
}

void UserPath::AssignPath(const UserPath& other) {
  if (this == &other) return;
  // The other path may live only through something this one holds.
  std::vector<RefPtr<UserPathSegment>> previousSegments = segments_;
  std::vector<RefPtr<UserPin>> previousPins = pins_;
  // Clear is virtual, so for a route this also resets the segment ends before the lists are
  // emptied.
  Clear();
  UserObject::operator=(other);
  for (const RefPtr<UserPathSegment>& segment : other.segments_) AddSegment(segment.get());
  for (const RefPtr<UserPin>& pin : other.pins_) InsertPin(pins_.size(), pin.get());
}

void UserPath::AppendHeldObjects(std::vector<const UserObject*>* out) const {
  // The pins hold nothing, so the segments are all that matters.
  for (const RefPtr<UserPathSegment>& segment : segments_) out->push_back(segment.get());
}

void UserPath::ClearSegments() {
  std::vector<RefPtr<UserPathSegment>> removed;
  // The list is emptied before any link is dropped. Links go one per entry, so a segment listed
  // twice has lost both by the time the second loop checks it.
  removed.swap(segments_);
  for (const RefPtr<UserPathSegment>& segment : removed) segment->RemoveParent(this);
  for (const RefPtr<UserPathSegment>& segment : removed) AssertLinksInStep(this, segment.get());
}

void UserPath::ReverseSegments() { std::reverse(segments_.begin(), segments_.end()); }

// Checks neither argument: the pin must not be null and the index must not exceed the pin count.
// Callers see to both.
void UserPath::InsertPin(size_t index, UserPin* pin) {
  pins_.emplace(pins_.begin() + ptrdiff_t(index), pin);
  pin->AddParent(this);
  AssertLinksInStep(this, pin);
}

// The index must be below the pin count; it is not checked here.
RefPtr<UserPin> UserPath::TakePinAt(size_t index) {
  AssertLinksInStep(this, pins_[index].get());
  RefPtr<UserPin> pin = std::move(pins_[index]);
  pins_.erase(pins_.begin() + ptrdiff_t(index));
  pin->RemoveParent(this);
  AssertLinksInStep(this, pin.get());
  return pin;
}

void UserPath::ReversePins() { std::reverse(pins_.begin(), pins_.end()); }

void UserPath::RemovePins() {
  std::vector<RefPtr<UserPin>> removed;
  removed.swap(pins_);
  for (const RefPtr<UserPin>& pin : removed) pin->RemoveParent(this);
  for (const RefPtr<UserPin>& pin : removed) AssertLinksInStep(this, pin.get());
}

// Routes

UserRoute::~UserRoute() { UnlinkSegmentEnds(nullptr); }

UserRoute& UserRoute::operator=(const UserRoute& other) {
  AssignPath(other);
  // The segments taken over are shared with the other route: their ends are this route's
  // control points, which are the other route's too.
  LinkSegmentEnds();
  return *this;
}

void UserRoute::Clear() {
  // Must come first: it finds the segments through the list that UserPath::Clear empties.
  UnlinkSegmentEnds(nullptr);
  UserPath::Clear();
}

void UserRoute::AddControlPoint(UserPin* pin) {
  if (pin) InsertPin(pins().size(), pin);
}

UserRouteSegment* UserRoute::InsertControlPoint(size_t index, UserPin* pin, UserRouteSegment* segment) {
  // All refusals come before the pin goes in, so that a null pin, a bad index or a cycle leaves
  // the route as it was.
  if (!pin || index > pins().size() || (segment && WouldMakeCycle(this, segment))) return nullptr;
  InsertPin(index, pin);
  if (pins().size() < 2) return nullptr;
  RefPtr<UserRouteSegment> inserted = segment ? segment : NewSegment();
  // For points A, B, a pin added at index 2 gets segment 1, from B to it. One put in at index 1
  // also gets segment 1, now from it to B, while segment 0 then ends at the new pin.
  size_t position = index + 1 == pins().size() ? index - 1 : index;
  // A route filled through AddControlPoint can have fewer segments than gaps between its points,
  // so the position is limited to the end of the list.
  bool linked = InsertSegment(std::min(position, segments().size()), inserted.get());
  LinkSegmentEnds();
  return linked ? inserted.get() : nullptr;
}

UserRouteSegment* UserRoute::AppendDestination(UserPin* pin, UserRouteSegment* segment) {
  if (!pin || (segment && WouldMakeCycle(this, segment))) return nullptr;
  AddControlPoint(pin);
  if (pins().size() < 2) return nullptr;
  RefPtr<UserRouteSegment> appended = segment ? segment : NewSegment();
  bool linked = AddSegment(appended.get());
  LinkSegmentEnds();
  return linked ? appended.get() : nullptr;
}

UserRouteSegment* UserRoute::RemoveDestination(size_t index) {
  size_t count = pins().size();
  if (index >= count) return nullptr;
  UserRouteSegment* refetch = nullptr;
  size_t segmentCount = segments().size();
  if (count >= 2 && segmentCount > 0) {
    if (index == 0) {
      EraseSegment(0);
    } else if (index == count - 1 || index >= segmentCount) {
      EraseSegment(segmentCount - 1);
    } else {
      // With points A, B, C, D and index 1, the segment from A to B takes over the children of the
      // one from B to C and then runs from A to C.
      UserRouteSegment* kept = segmentAt(index - 1);
      RefPtr<UserRouteSegment> following = segmentAt(index);
      // The intermediate points move: they end in the kept segment only, even when the
      // erased one lives on elsewhere.
      std::vector<RefPtr<UserObject>> moved = following->children();
      for (const RefPtr<UserObject>& child : moved) kept->AddChild(child.get());
      // Calls the group's own Clear to drop just the children; the segment's override would also
      // wipe the geometry, which another holder may still use.
      following->UserGroup::Clear();
      EraseSegment(index);
      refetch = kept;
    }
  }
  EraseControlPoint(index);
  // Every segment behind the removed point has shifted, so the ends are set again from the new
  // positions.
  LinkSegmentEnds();
  return refetch;
}

void UserRoute::EraseControlPoint(size_t index) {
  if (index >= pins().size()) return;
  RefPtr<UserPin> pin = TakePinAt(index);
  // The same pin can be a control point twice, as in a round trip, so the ends are reset only when
  // its last entry has gone. The local reference keeps it alive until then.
  if (std::find(pins().begin(), pins().end(), pin) == pins().end()) UnlinkSegmentEnds(pin.get());
}

void UserRoute::Reverse() {
  for (size_t i = 0; i < segments().size(); ++i) {
    UserRouteSegment* segment = segmentAt(i);
    // Points, instructions and elevation samples all describe the old direction of travel.
    segment->ClearGeometry();
    segment->ReverseChildren();
  }
  ReverseSegments();
  ReversePins();
  LinkSegmentEnds();
}

// The result refers into the first segment or the route itself, so copy it before an edit that may
// remove that segment.
const TransportOptions& UserRoute::EffectiveTransportOptions() const {
  UserRouteSegment* first = segmentAt(0);
  return first ? first->options : options;
}

UserRouteSegment* UserRoute::segmentAt(size_t index) const {
  // A route holds route segments only (InsertSegment refuses others).
  return index < segments().size() ? static_cast<UserRouteSegment*>(segments()[index].get()) : nullptr;
}

// Returns a plain pointer; both callers put it into a RefPtr at once.
UserRouteSegment* UserRoute::NewSegment() const {
  auto* segment = new UserRouteSegment;
  segment->InitIdentity(true);
  // Empty data counts as loaded; otherwise adding this segment would make IsAuxLoaded false for
  // the whole route.
  segment->auxLoaded = true;
  segment->options = EffectiveTransportOptions();
  return segment;
}

// Sets every end from positions alone, so it can be called after any edit. With points A, B, C,
// segment 1 gets B and C, and a segment 2 would get C and null.
void UserRoute::LinkSegmentEnds() {
  size_t count = pins().size();
  for (size_t i = 0; i < segments().size(); ++i) {
    UserRouteSegment* segment = segmentAt(i);
    segment->startPoint = i < count ? pins()[i].get() : nullptr;
    segment->endPoint = i + 1 < count ? pins()[i + 1].get() : nullptr;
  }
}

void UserRoute::UnlinkSegmentEnds(const UserPin* pin) {
  for (size_t i = 0; i < segments().size(); ++i) {
    UserRouteSegment* segment = segmentAt(i);
    // A segment another route holds as well keeps the ends that route links.
    const std::vector<UserObject*>& holders = segment->parents();
    if (std::any_of(holders.begin(), holders.end(), [this](const UserObject* holder) { return holder != this; }))
      continue;
    if (!pin || segment->startPoint == pin) segment->startPoint = nullptr;
    if (!pin || segment->endPoint == pin) segment->endPoint = nullptr;
  }
}

// Tracks

UserTrack& UserTrack::operator=(const UserTrack& other) {
  AssignPath(other);
  return *this;
}

void UserTrack::AddWaypoint(UserPin* pin) {
  if (pin) InsertPin(pins().size(), pin);
}

void UserTrack::RemoveWaypoint(UserPin* pin) {
  auto it = std::find(pins().begin(), pins().end(), pin);
  // The returned reference is dropped here, which frees the pin if nothing else holds it.
  if (it != pins().end()) TakePinAt(size_t(it - pins().begin()));
}

bool UserTrack::Reverse() {
  // A segment whose line is not loaded has no points to count back from: its waypoint
  // indices would all become 0.
  for (size_t i = 0; i < segments().size(); ++i) {
    const UserTrackSegment* segment = segmentAt(i);
    if (segment->points.empty() && segment->samples.empty() && !segment->waypointIndices_.empty()) return false;
  }
  for (size_t i = 0; i < segments().size(); ++i) {
    UserTrackSegment* segment = segmentAt(i);
    // The indices mark points; a track may have points without samples, but samples that
    // do not pair up with the points cannot be turned around with them.
    const uint64_t pointCount = segment->points.size();
    if (!segment->samples.empty() && segment->samples.size() != pointCount) {
      LOG(WARNING) << "Track segment " << i << " left as it is while reversing: " << pointCount << " points but "
                   << segment->samples.size() << " samples";
      continue;
    }
    std::reverse(segment->samples.begin(), segment->samples.end());
    std::reverse(segment->points.begin(), segment->points.end());
    segment->ReverseChildren();
    std::vector<uint64_t>& indices = segment->waypointIndices_;
    std::reverse(indices.begin(), indices.end());
    // Indices 2 and 6 on 10 points were turned into 6, 2 above and become 3, 7 here, ascending
    // again. An index beyond the points becomes 0 instead of wrapping.
    for (uint64_t& index : indices) index = index < pointCount ? pointCount - 1 - index : 0;
  }
  // Segments skipped above still change place in the track; only their contents stay as they were.
  ReverseSegments();
  ReversePins();
  return true;
}

UserTrackSegment* UserTrack::segmentAt(size_t index) const {
  // A track holds track segments only (InsertSegment refuses others).
  return index < segments().size() ? static_cast<UserTrackSegment*>(segments()[index].get()) : nullptr;
}
