// Where a drawn group's pins and listings lie, so that a frame reads the few near the
// view instead of every member of a group that may hold a million.
//
// Each point member sits in one cell of each of a few grids, from cells of 2^14 world
// units (a screen across at zoom 20, some 30 points at zoom 15) to cells a sixty-fourth
// of the world across; a frame asks the finest grid whose cells over the view stay few.
// The answer is exactly what a walk over every child testing WrappedPointInBounds finds,
// in the group's child order (the order clustering and overlapping markers depend on),
// because every candidate is tested with that same predicate at its current location.
//
// The group knows nothing of the index, so the index follows it from outside:
// - the list of children: the index keeps its own copy of it; when the counts or the
//   first or last children differ, or the group is said to have changed (Resync), it
//   compares the two from either end and takes in only the stretch between the first and
//   last differences;
// - a member's location: Update, for objects a change notification names and for the
//   objects a frame knows to move without one (the dragged pin, the active objects);
//   Refresh goes round the members a few at a time for a move that nothing told of.
// Keys keep the child order with gaps between them, so an insertion takes a key between
// its neighbours'; when no room is left, or the stretch is most of the group, the index
// is read again from the start.
//
// A large group is read a slice at a time (BuildSome), so that no turn of the main queue
// waits for all of it; until it is Usable the caller walks the children itself.
//
// Main thread only, as the object graph it reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/UDB/UserObject.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"

class GroupPinIndex {
 public:
  explicit GroupPinIndex(UserGroup* group);
  GroupPinIndex(const GroupPinIndex&) = delete;
  GroupPinIndex& operator=(const GroupPinIndex&) = delete;

  UserGroup* group() const { return group_.get(); }

  // Reads up to budget more children; true once every child is in. A group whose child
  // count changed under a build in progress is read again from the start.
  bool BuildSome(size_t budget);
  // Drops everything and starts reading from the first child again.
  void Restart();
  bool Built() const { return built_; }
  // Built, in step with the group's children, and free of a child listed twice (whose
  // two places in the order one entry cannot keep): the answers hold.
  bool Usable() const;

  // Brings the copy of the child list in step with the group: only what changed between
  // the first and the last difference is read. False when the change is too large or
  // leaves no room between keys: the index then needs a Restart.
  bool Resync();
  // Re-reads one object's location; nothing for an object the index does not hold.
  void Update(const UserObject* object);
  // Re-reads the locations of the next count members, going round the group: a move no
  // notification told of is taken in within size() / count calls.
  void Refresh(size_t count);
  // The group itself was said to have changed: its child list is compared at the next
  // Sync even when its count is the same (a member moved to another place, one member
  // taken out and another put in).
  void MarkChanged() { changed_ = true; }
  // What a frame calls first: once built, a Resync when the counts or the end children
  // differ or the group changed, or a Restart when the change cannot be taken in. Usable afterwards.
  bool Sync();

  // The group's pins and listings whose position (the location's centre) lies in bounds
  // as WrappedPointInBounds decides, in child order.
  void PointsInBounds(const Bounds2Cd& bounds, std::vector<UserObject*>* out);
  // The group's routes and tracks, in no particular order.
  const std::vector<UserObject*>& Paths() const { return paths_; }

  // How many members the queries so far looked at; for measuring only.
  size_t visited() const { return visited_; }
  size_t size() const { return snapshot_.size(); }

 private:
  static constexpr size_t kLevels = 4;
  struct Entry {
    uint64_t order = 0;
    Vec2Ci at{0, 0};
    // Where the object stands in its cell of each grid (or, for a path, in paths_).
    std::array<uint32_t, kLevels> slot{};
    uint32_t count = 0;  // how many times the group lists it
  };
  using Cell = std::vector<UserObject*>;

  void Enter(UserObject* object, uint64_t order);
  void Leave(const UserObject* object);
  void PlaceInCells(UserObject* object, Entry& entry);
  void TakeFromCells(const UserObject* object, const Entry& entry);
  static uint64_t CellKey(Vec2Ci at, size_t level);

  RefPtr<UserGroup> group_;
  // The children as the index last read them; holding them keeps every address here
  // that of the same live object.
  std::vector<RefPtr<UserObject>> snapshot_;
  std::vector<uint64_t> orders_;  // the key of each snapshot_ place
  std::unordered_map<const UserObject*, Entry> entries_;
  std::array<std::unordered_map<uint64_t, Cell>, kLevels> cells_;
  std::vector<UserObject*> paths_;
  size_t duplicates_ = 0;
  size_t buildCount_ = 0;  // the child count when the build began
  bool built_ = false;
  bool changed_ = false;
  size_t refreshAt_ = 0;  // where Refresh goes on
  size_t visited_ = 0;
};
