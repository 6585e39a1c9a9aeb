/*
 * Finds the place in the dataset's place tree that contains a user object, and stores the path of
 * ids leading to it in the object. PlaceOfObject picks the points that stand for an object and
 * takes the common ancestor of their places; groups combine the places of their children. Lookups
 * start from world(), which refreshes the dataset on the main thread, and their answers carry the
 * tree along with the place pointer. mutex_ guards the source, the dataset and the top group
 * predicate.
 */
#include "app/search/PDBHelper.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "base/Logging.h"
#include "base/System.h"
#include "data/MapObjects.h"
#include "platform/dispatch/Queue.h"

namespace {

constexpr double kPlaceSearchRadius = 7000000;

PDBPlaceRef Empty() { return {}; }

// Adds half a unit to test the middle of the cell and not its corner: cell (10, 20) is looked up
// at (10.5, 20.5).
const PDBPlace* PlaceOfCell(const WorldPDBPlace* world, Vec2Ci p) {
  return PDBHelper::PlaceOfPoint(world, p.x + 0.5, p.y + 0.5);
}

// Gives nothing when either end has no place, so an object is not assigned on the strength of one
// end alone.
const PDBPlace* PlaceOfTwo(const PDBPlace* a, const PDBPlace* b) {
  return a && b ? PDBPlace::CommonAncestor(a, b) : nullptr;
}

}  // namespace

PDBHelper* PDBHelper::sharedHelper() {
  static PDBHelper* helper = new PDBHelper;
  return helper;
}

PDBHelper::PDBHelper() : pdbQueue_(dispatch::createSerialQueue("com.quenvale.PDBInfoQueue")) {}

// The source is called with mutex_ held, here and in takeCurrentDataset, so it must not call back
// into a helper method that locks it. Set from another thread, the dataset stays empty until the
// main thread next calls world().
void PDBHelper::setPlacesDatasetSource(PlacesDatasetSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(source);
  // Nothing of a former source outlives it, on any thread.
  dataset_ = source_ && dispatch::isMainThread() ? source_() : nullptr;
}

void PDBHelper::takeCurrentDataset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new dataset (an update) replaces the one held before: its tree goes from the helper
  // at once, and lives on only as long as references to its places do.
  dataset_ = source_ ? source_() : nullptr;
}

void PDBHelper::setTopGroupPredicate(TopGroupPredicate predicate) {
  std::lock_guard<std::mutex> lock(mutex_);
  isTopGroup_ = std::move(predicate);
}

std::shared_ptr<WorldPDBPlace> PDBHelper::world() {
  // The source reads the application's datasets, which are the main thread's: other
  // threads get the dataset the main thread saw last.
  if (dispatch::isMainThread()) takeCurrentDataset();
  // The lock covers just the copy of the pointer; the copy keeps the dataset alive while its world
  // is fetched.
  std::shared_ptr<PlacesDatasetTree> dataset;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dataset = dataset_;
  }
  return dataset ? dataset->world() : nullptr;
}

const PDBPlace* PDBHelper::PlaceOfPoint(const WorldPDBPlace* world, double x, double y) {
  return world ? PDBPlace::FindNearestPlace(world, x, y, kPlaceSearchRadius) : nullptr;
}

void PDBHelper::currentPlaceForLocationZoomLevelCompletion(Vec2Ci location, int zoomLevel,
                                                           std::function<void(PDBPlaceRef place)> completion) {
  // A pad counts as one zoom level further out, so it moves to the wider place one level earlier.
  int z = zoomLevel - (IsPadDevice() ? 1 : 0);
  std::shared_ptr<WorldPDBPlace> world = this->world();
  // Without a dataset the call ends here and completion is not called.
  if (!world) return;
  // The captured tree keeps the places alive if the dataset is replaced during the search. The
  // queue is serial, so answers come back in the order of the calls.
  dispatch::async(pdbQueue_, [tree = std::move(world), location, z, completion = std::move(completion)] {
    const PDBPlace* p = PlaceOfCell(tree.get(), location);
    if (p) {
      // The tests add up, so lower levels climb further: z = 10 goes up one parent, z = 5 two, z =
      // 3 three and z = 1 four. A place without a parent ends the climb.
      if (z < 11 && p->parent) p = p->parent;
      if (z <= 5 && p->parent) p = p->parent;
      if (z <= 3 && p->parent) p = p->parent;
      if (z <= 1 && p->parent) p = p->parent;
    }
    PDBPlaceRef answer{p, tree};
    dispatch::async(dispatch::mainQueue(), [completion, answer] {
      if (completion) completion(answer);
    });
  });
}

// The tree must outlive the returned pointer, which points into it. Null means that the object has
// no position to go by or that no place was found for it.
const PDBPlace* PDBHelper::PlaceOfObject(const WorldPDBPlace* tree, const UserObject* object) {
  switch (object->kind) {
    case UK_ROUTE: {
      auto* route = static_cast<const UserRoute*>(object);
      const auto& points = route->controlPoints();
      if (points.empty()) return nullptr;
      // Only the two ends count. A route within one city gets that city, while one between two
      // cities gets their nearest shared ancestor, whatever lies between.
      return PlaceOfTwo(PlaceOfCell(tree, points.front()->Location()), PlaceOfCell(tree, points.back()->Location()));
    }
    case UK_TRACK: {
      auto* track = static_cast<const UserTrack*>(object);
      const auto& segments = track->segments();
      if (segments.empty()) return nullptr;
      const UserPathSegment* first = segments.front().get();
      const UserPathSegment* last = segments.back().get();
      // Both ends come from the same kind of data: if either the first or the last segment has no
      // children, the raw points are used for both.
      if (first->children().empty() || last->children().empty()) {
        if (first->points.empty() || last->points.empty()) return nullptr;
        return PlaceOfTwo(PlaceOfCell(tree, first->points.front()), PlaceOfCell(tree, last->points.back()));
      }
      return PlaceOfTwo(PlaceOfCell(tree, first->children().front()->Location()),
                        PlaceOfCell(tree, last->children().back()->Location()));
    }
    case UK_ROUTE_SEG:
    case UK_TRACK_SEG: {
      auto* segment = static_cast<const UserPathSegment*>(object);
      if (segment->points.empty()) return nullptr;
      return PlaceOfTwo(PlaceOfCell(tree, segment->points.front()), PlaceOfCell(tree, segment->points.back()));
    }
    case UK_LISTING: {
      auto* listing = static_cast<const UserListing*>(object);
      const map_obj_t* mapObject = listing->mapObject();
      if (!mapObject) return nullptr;
      int kind = MapObjectKind(mapObject);
      if (kind == 0) return PlaceOfCell(tree, listing->location);
      // Map objects of these kinds get no place; the remaining ones are judged by their bounds.
      if (kind < 0 || kind == 255) return nullptr;
      Bounds2Ci box = listing->Bounds();
      if (box.IsEmpty()) return nullptr;
      // The upper corner counts as a whole cell, so the test point is the largest value still
      // inside it: for 9 that is just below 10, where 10 itself would belong to the next cell.
      double maxX = std::nextafter(double(box.b[1].x) + 1, 0.0);
      double maxY = std::nextafter(double(box.b[1].y) + 1, 0.0);
      return PlaceOfTwo(PlaceOfPoint(tree, box.b[0].x, box.b[0].y), PlaceOfPoint(tree, maxX, maxY));
    }
    case UK_GROUP: {
      auto* group = static_cast<const UserGroup*>(object);
      const PDBPlace* common = nullptr;
      for (const RefPtr<UserObject>& child : group->children()) {
        // Uses a child's stored path when there is one, so the children must be up to date before
        // their group. Children without a place are skipped and do not widen the result.
        const PDBPlace* place = pdbAssociatedWithObject(child.get()).ref;
        if (!place) continue;
        common = common ? PDBPlace::CommonAncestor(common, place) : place;
      }
      return common;
    }
    default:
      return PlaceOfCell(tree, object->Location());
  }
}

PDBPlaceRef PDBHelper::pdbAssociatedWithObjectNoCache(const UserObject* object) {
  if (!object) return Empty();
  std::shared_ptr<WorldPDBPlace> tree = world();
  if (!tree) return Empty();
  return {PlaceOfObject(tree.get(), object), tree};
}

// Resolves the stored ids against the current tree, without looking at the object's position.
PDBPlaceRef PDBHelper::pdbAssociatedWithObjectCache(const UserObject* object) {
  if (!object || object->placePath.empty()) return Empty();
  std::shared_ptr<WorldPDBPlace> tree = world();
  if (!tree) return Empty();
  return {PDBPlace::FindPlaceByIdPath(tree.get(), object->placePath.data(), object->placePath.size()), tree};
}

// The stored path wins whenever it is not empty, even if it leads to no place in the current tree;
// there is no second try by position.
PDBPlaceRef PDBHelper::pdbAssociatedWithObject(const UserObject* object) {
  if (!object) return Empty();
  if (object->placePath.empty()) return pdbAssociatedWithObjectNoCache(object);
  return pdbAssociatedWithObjectCache(object);
}

// Returns true only when a new path was stored. The place is worked out from the position, not
// from the stored path, which may be out of date.
bool PDBHelper::updateAssociatedPDBForObjectAndParents(UserObject* object, bool parents) {
  if (!object || object->kind == UK_PDB_PLACE) return false;
  TopGroupPredicate isTopGroup;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    isTopGroup = isTopGroup_;
  }
  // The predicate was copied under the lock and is called outside it, so it may use the helper
  // itself.
  if (isTopGroup && isTopGroup(object)) return false;
  PDBPlaceRef place = pdbAssociatedWithObjectNoCache(object);
  llvm::SmallVector<uint32_t, 4> path;
  if (place.ref) place.ref->GetIdPath(&path);
  // The last id of the path is the place itself, and 0 stands for none. An object with placeId 42
  // that now has no place gets an empty path, while one that had 0 already is left alone.
  int32_t last = path.empty() ? 0 : int32_t(path.back());
  // Also ends the climb: parents are not visited when the place is unchanged.
  if (last == object->placeId) return false;
  // Stored before the parents are updated, because a group reads the paths of its children.
  object->SetAssociatedPDBPath(path.data(), path.size());
  if (parents) {
    // Copied: an update never changes the links, but the list must not be walked while
    // a parent's own update runs through it again.
    std::vector<UserObject*> parentList = object->parents();
    for (UserObject* parent : parentList) updateAssociatedPDBForObjectAndParents(parent, true);
  }
  return true;
}

// Rebuilds the paths from the place ids the objects already have, without any search by position.
// One walk over the tree indexes the places, so each object then costs a single lookup.
void PDBHelper::buildAssociatedPDBInfoForObjectsInGroup(UserGroup* group) {
  if (!group) return;
  std::shared_ptr<WorldPDBPlace> tree = world();
  if (!tree) return;
  uint64_t start = base::MonotonicNanoseconds();
  // Holds bare pointers into the tree, which the local reference above keeps alive until the end.
  std::unordered_map<int32_t, const PDBPlace*> byId;
  byId.reserve(tree->placeCount);
  std::function<void(const PDBPlace*)> add = [&](const PDBPlace* place) {
    byId[place->id] = place;
    if (place->IsLeaf()) return;
    auto* node = static_cast<const PDBNonLeafPlace*>(place);
    for (unsigned i = 0; i < node->childCount; ++i) add(node->child(i));
  };
  add(tree.get());
  char elapsed[32];
  // Nanoseconds divided by 1e6 are milliseconds: 2,500,000 is logged as 2.5.
  std::snprintf(elapsed, sizeof elapsed, "%.1f", double(base::MonotonicNanoseconds() - start) / 1e6);
  LOG(INFO) << "time: " << elapsed << "ms";
  LOG(INFO) << "entries: " << byId.size() << " - " << size_t(tree->placeCount);
  LOG(INFO) << "mem usage: " << byId.bucket_count() * 16;

  auto store = [&](UserObject* object) {
    if (!object || object->placeId == -1) return;
    auto found = byId.find(object->placeId);
    // An id that the current tree does not have leaves the object's stored path as it was.
    if (found == byId.end()) return;
    llvm::SmallVector<uint32_t, 4> path;
    found->second->GetIdPath(&path);
    object->SetAssociatedPDBPath(path.data(), path.size());
  };
  // Goes one level into routes and tracks, to their pins and segments. A group inside this group
  // has its own path stored, but its children are not visited.
  for (const RefPtr<UserObject>& child : group->children()) {
    store(child.get());
    if (child->kind == UK_ROUTE) {
      auto* route = static_cast<UserRoute*>(child.get());
      for (const RefPtr<UserPin>& pin : route->controlPoints()) store(pin.get());
      for (const RefPtr<UserPathSegment>& segment : route->segments()) store(segment.get());
    } else if (child->kind == UK_TRACK) {
      auto* track = static_cast<UserTrack*>(child.get());
      for (const RefPtr<UserPin>& pin : track->waypoints()) store(pin.get());
      for (const RefPtr<UserPathSegment>& segment : track->segments()) store(segment.get());
    }
  }
}
