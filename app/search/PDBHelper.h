// The place lookup: which place the map shows at a position and zoom level, and which
// place a user object lies in (computed from its geometry, or read back from the path of
// place ids stored on the object).
//
// The tree comes from the places dataset, which loads it on demand and owns it; the
// application delegate installs where the current dataset is found
// (setPlacesDatasetSource). When the dataset changes (an update), the helper drops the
// old one and serves the new tree from then on. The user database tells which groups are
// its special top groups (setTopGroupPredicate).
//
// Thread safety: currentPlaceForLocation searches on the serial queue
// "com.quenvale.PDBInfoQueue" and answers on the main queue; the other operations run on
// the caller's thread. world() may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "app/search/PDBPlace.h"
#include "base/Geometry.h"

class UserObject;
class UserGroup;

namespace dispatch {
class Queue;
}

// What the place lookup needs of the places dataset.
class PlacesDatasetTree {
 public:
  virtual ~PlacesDatasetTree() = default;
  // The dataset's tree, loaded on first use; empty when it cannot be loaded.
  virtual std::shared_ptr<WorldPDBPlace> world() = 0;
};

class PDBHelper {
 public:
  static PDBHelper* sharedHelper();

  // The current places dataset (the application delegate's placesDataset); none by
  // default. Asked on the main thread only: world() elsewhere answers with the dataset
  // the main thread last had.
  using PlacesDatasetSource = std::function<std::shared_ptr<PlacesDatasetTree>()>;
  void setPlacesDatasetSource(PlacesDatasetSource source);
  bool hasPlacesDatasetSource() const { return static_cast<bool>(source_); }
  // Whether an object is one of the user database's special top groups.
  using TopGroupPredicate = std::function<bool(const UserObject* object)>;
  void setTopGroupPredicate(TopGroupPredicate predicate);

  const std::shared_ptr<dispatch::Queue>& pdbQueue() const { return pdbQueue_; }

  // On the main thread: takes the source's dataset as the current one, without loading
  // its tree (after the application's datasets were reloaded).
  void takeCurrentDataset();
  std::shared_ptr<WorldPDBPlace> world();

  // On the place lookup's queue: the city near the position, or at lower zoom levels its
  // region, country, continent or the root; the completion runs on the main queue. With
  // no tree the completion is never called. Called on the main thread (tablets count one
  // zoom level less).
  void currentPlaceForLocationZoomLevelCompletion(Vec2Ci location, int zoomLevel,
                                                  std::function<void(PDBPlaceRef place)> completion);

  PDBPlaceRef pdbAssociatedWithObjectNoCache(const UserObject* object);
  PDBPlaceRef pdbAssociatedWithObjectCache(const UserObject* object);
  PDBPlaceRef pdbAssociatedWithObject(const UserObject* object);
  // Whether the stored place changed; with parents every parent is updated in turn.
  bool updateAssociatedPDBForObjectAndParents(UserObject* object, bool parents);
  bool updateAssociatedPDBForObject(UserObject* object) { return updateAssociatedPDBForObjectAndParents(object, true); }
  // Turns the stored place ids of the group's direct children (and of the pins and
  // segments of its routes and tracks) into paths.
  void buildAssociatedPDBInfoForObjectsInGroup(UserGroup* group);

  // The place of a point (a cell centre, world units): the nearest city for its size
  // within 7,000,000 units.
  static const PDBPlace* PlaceOfPoint(const WorldPDBPlace* world, double x, double y);

 private:
  PDBHelper();
  const PDBPlace* PlaceOfObject(const WorldPDBPlace* world, const UserObject* object);

  std::shared_ptr<dispatch::Queue> pdbQueue_;
  std::mutex mutex_;
  PlacesDatasetSource source_;
  TopGroupPredicate isTopGroup_;
  std::shared_ptr<PlacesDatasetTree> dataset_;
};
