// Results over the user's own objects: the shared part (results that are user objects,
// word matching against an object's texts and place, the per-result texts) and the three
// sources that decide what is collected: the members of one favourites group, the
// top-level groups, and the recently shown objects.
//
// User objects belong to the main thread, so these managers never work in the
// background: collection, filtering and texts run on the main thread, and word matching
// runs in slices of kFilterSliceSize results, one main-queue turn each, so that the main
// thread stays responsive over large groups.
//
// Ownership: every collected object is referenced from collection until clearResults
// (the next collection, clearData or the manager's destruction).
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/search/ResultsManager.h"

class SearchWordList;

class UserObjectResultsManager : public ResultsManager {
 public:
  // How many collected results one main-queue turn matches.
  static constexpr size_t kFilterSliceSize = 500;

  explicit UserObjectResultsManager(const std::string& className = "UserObjectResultsManager")
      : ResultsManager(className) {}
  ~UserObjectResultsManager() override;

  // Collects the object (unless the results filter drops it), holding a reference.
  bool collectResultObject(UserObject* object);
  void clearResults() override;
  void filterResults(std::unique_ptr<ResultsSet> set) override;
  // One slice of word matching from the index; queues the next one.
  virtual void filterResultsStartingIndex(std::shared_ptr<ResultsSet> set, size_t index);

  std::optional<std::string> locationStringForResult(const result_t* result) const override;
  std::optional<std::string> descriptionForResult(const result_t* result) const override;
  double distanceForResult(const result_t* result) const override;
  std::shared_ptr<ui::Image> imageForResult(const result_t* result) const override;
  RefPtr<UserObject> userObjectForResult(const result_t* result) const override;

  // Whether every word occurs in one of the object's texts: its name, its description,
  // the texts a list shows for listings and unnamed objects, a pin's address, the names
  // of the place it lies in.
  static bool ObjectMatchesWords(const UserObject* object, SearchWordList& words);
  // Whether every word occurs in the place's name or, unless namesOnly, in its parent's
  // or grandparent's name.
  static bool MatchPlaceNames(SearchWordList& words, const PDBPlace* place, bool namesOnly);

 private:
  void ReleaseObjects();
};

class FavoritesResultsManager : public UserObjectResultsManager {
 public:
  FavoritesResultsManager() : UserObjectResultsManager("FavoritesResultsManager") {}

  // A UserObjectKind, or -1 for all kinds.
  int32_t filterObjType() const { return filterObjType_; }
  void setFilterObjType(int32_t type) { filterObjType_ = type; }
  bool allowGroups() const { return allowGroups_; }
  void setAllowGroups(bool allow) { allowGroups_ = allow; }
  bool doGroupPresort() const { return doGroupPresort_; }
  void setDoGroupPresort(bool presort) { doGroupPresort_ = presort; }
  // Held with a reference, so that a group deleted while it is listed stays valid until
  // the list lets it go.
  UserGroup* currentGroup() const { return static_cast<UserGroup*>(currentGroup_.get()); }
  void setCurrentGroup(UserGroup* group) { currentGroup_ = RefPtr<UserObject>(group); }

  std::vector<SortOrder> sortOptions() const override;
  void configureResultsSet(ResultsSet& set) override;
  void collectResults() override;
  // Collects the group's direct members that the kind filter admits.
  void addItemsToResults(UserGroup* group);

 private:
  int32_t filterObjType_ = -1;
  bool allowGroups_ = false;
  bool doGroupPresort_ = false;
  RefPtr<UserObject> currentGroup_;
};

class GroupsResultsManager : public UserObjectResultsManager {
 public:
  GroupsResultsManager();
  void collectResults() override;
};

class RecentsResultsManager : public UserObjectResultsManager {
 public:
  RecentsResultsManager() : UserObjectResultsManager("RecentsResultsManager") {}
  std::vector<SortOrder> sortOptions() const override { return {NoSort}; }
  // Newest first.
  void collectResults() override;
};
