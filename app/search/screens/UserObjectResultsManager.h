// Results over the user's own objects: the shared part (results that are user objects,
// word matching against an object's texts and place, the per-result texts) and the three
// sources that decide what is collected: the members of one favourites group, the
// top-level groups, and the recently shown objects.
//
// User objects belong to the main thread, so everything that reads them runs there, in
// slices of one main-queue turn each: collection takes kCollectSliceSize objects a turn
// (the collected list is reserved up front, so the results a search or an earlier slice
// points at never move). A long list shows its first slice's results as soon as they are
// collected, unless words are typed, and the whole list when it is done. Collection also
// copies the texts that search words are matched against (the object's own texts, already
// transliterated, and the place it lies in), so that matching runs on the manager's queue
// and the main thread only installs what it found. Sorting reads only the results (names,
// positions, and an object's kind and creation date, which never change once it is
// shared): a set of kQueueSortMinimum results or more, and every set of matches, is
// sorted and sectioned on the manager's queue and installed in a later main-queue turn,
// unless a newer request superseded it; smaller ones in the turn that made them. A list
// that is still being collected or sorted shows nothing of an older list it could not
// stand for.
//
// Ownership: every collected object is referenced from collection until clearResults
// (the next collection, clearData or the manager's destruction). A clearing while the
// queue still sorts or matches hands the results over to a store kept until that work is
// done; the copied texts are shared with the work that reads them.
//
// Thread safety: main thread, except the sorting described above.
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
  // How many collected results one main-queue turn matches, for results collected
  // without their texts.
  static constexpr size_t kFilterSliceSize = 500;
  // How many candidates one main-queue turn collects.
  static constexpr size_t kCollectSliceSize = 2000;
  // Sets of this many results or more are sorted on the manager's queue.
  static constexpr size_t kQueueSortMinimum = 5000;

  explicit UserObjectResultsManager(const std::string& className = "UserObjectResultsManager")
      : ResultsManager(className) {}
  ~UserObjectResultsManager() override;

  // Collects the object (unless the results filter drops it), holding a reference.
  bool collectResultObject(UserObject* object);
  void clearResults() override;
  // Collects the candidates in slices (main thread), then filters.
  void reloadData() override;
  void refreshDisplayResults() override;
  // All candidates at once.
  void collectResults() override;
  void filterResults(std::unique_ptr<ResultsSet> set) override;
  // The objects a collection looks at, in list order, and whether it takes one; asked on
  // the main thread.
  virtual std::vector<RefPtr<UserObject>> collectionCandidates() const { return {}; }
  virtual bool takesCandidate(const UserObject* /*object*/) const { return true; }
  // Whether a collection is under way.
  bool collecting() const { return collecting_; }
  // One slice of word matching on the main queue from the index; queues the next one.
  // Only for results whose texts were not copied when they were collected.
  virtual void filterResultsStartingIndex(std::shared_ptr<ResultsSet> set, size_t index);
  // Matches the prepared words against the collected results' copied texts on the
  // manager's queue, sorts what matched there and installs it, unless a newer request
  // superseded it meanwhile.
  virtual void matchOnQueue(std::unique_ptr<ResultsSet> set);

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

  // The texts of each collected result that words are matched against, copied when it
  // was collected: read on the manager's queue, never changed once a result has them.
  struct MatchTexts {
    std::string bytes;           // each text NUL-terminated, a result's texts in a row
    std::vector<size_t> ends;    // per result, where its texts end in bytes
    std::vector<const PDBPlace*> places;
    std::vector<std::shared_ptr<WorldPDBPlace>> worlds;  // keep the places alive
    void add(const UserObject* object);
    bool matches(size_t index, SearchWordList& words) const;
  };

 private:
  void ReleaseObjects();
  void collectSlice(std::shared_ptr<std::vector<RefPtr<UserObject>>> candidates, size_t index, uint64_t collection);
  // Sorts the set in the order configured now and installs it (main thread).
  void finishSet(std::unique_ptr<ResultsSet> set);
  void sortOnQueue(std::unique_ptr<ResultsSet> set);
  // Installs the results collected so far, while more are still to come.
  void showFirstSlice();
  void queueSortDone();

  bool collecting_ = false;
  // Which collection the slices queued belong to: a slice of one that a newer reload
  // replaced stops, even when the cancel it saw has already ended.
  uint64_t collection_ = 0;
  int queueSorts_ = 0;
  bool resortWanted_ = false;
  // Stores cleared while the queue still read them.
  std::vector<std::shared_ptr<CollectedStore>> retired_;
  std::shared_ptr<MatchTexts> texts_ = std::make_shared<MatchTexts>();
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
  std::vector<RefPtr<UserObject>> collectionCandidates() const override;
  bool takesCandidate(const UserObject* object) const override;
  // Collects the group's direct members that the kind filter admits.
  void addItemsToResults(UserGroup* group);

 private:
  bool admits(const UserGroup* group, const UserObject* child) const;

  int32_t filterObjType_ = -1;
  bool allowGroups_ = false;
  bool doGroupPresort_ = false;
  RefPtr<UserObject> currentGroup_;
};

class GroupsResultsManager : public UserObjectResultsManager {
 public:
  GroupsResultsManager();
  std::vector<RefPtr<UserObject>> collectionCandidates() const override;
  bool takesCandidate(const UserObject* object) const override;
};

class RecentsResultsManager : public UserObjectResultsManager {
 public:
  RecentsResultsManager() : UserObjectResultsManager("RecentsResultsManager") {}
  std::vector<SortOrder> sortOptions() const override { return {NoSort}; }
  // Newest first.
  std::vector<RefPtr<UserObject>> collectionCandidates() const override;
};
