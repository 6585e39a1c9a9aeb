// The base of every search-result source: it collects the raw results of its source
// (collectResults), keeps those that match the prepared search words and the distance
// filter (filterResults), sorts and sections them into a display set (ResultsSet) and
// installs that set on the main thread, telling its delegate.
//
// Work runs on the manager's own serial queue ("com.quenvale.search." and the class
// name) when backgroundAllowed(), otherwise asynchronously on the main queue. Two
// counters cancel: every new search or collection raises _searchCanceling at once and
// lowers it again from a block queued behind the new work, so everything queued before
// it sees the counter raised and stops or discards what it made; _collectionCanceling
// does the same for long collections. Steps that must run on the main thread (setting
// the search text, configuring a set, clearing the results, installing a set, telling
// the delegate) run directly there or through a synchronous hop from the work queue; the
// main thread itself never waits on a work queue.
//
// Ownership: the display set's result pointers point into the collected list and their
// names into the name arena; every change of the collected list is preceded by replacing
// the display set with an empty one, so a set never outlives what it points to.
//
// Thread safety: configuration and display accessors are for the main thread; the
// counters are atomic.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/search/PDBPlace.h"
#include "app/search/ResultsSet.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"

class ResultsManager;
class UserObject;

namespace dispatch {
class Queue;
}
namespace ui {
class Image;
class ViewController;
}  // namespace ui

class ResultsManagerDelegate {
 public:
  virtual ~ResultsManagerDelegate() = default;
  virtual void displayResultsChanged(ResultsManager* manager) = 0;
  virtual void activeStateChanged(ResultsManager* /*manager*/) {}
};

// The screen a result opens, by the name of its class, with what that screen is made
// for; the application delegate turns it into the screen.
struct ResultInfoScreen {
  std::string className;  // "PDBPlaceDetailViewController", "GuideViewController", ...
  PDBPlaceRef place;
  std::string guideName;
  RefPtr<UserObject> object;
  // The screen itself, when the source makes it (the contact card).
  std::shared_ptr<ui::ViewController> controller;
};

// The search-icon entry that leads the section index titles.
inline constexpr const char* kTableViewIndexSearch = "{search}";

// Bump allocation of result names in 64 KiB slabs, freed all at once.
class NameArena {
 public:
  // Room for count UTF-16 units (2-byte aligned); valid until Reset.
  char16_t* Allocate(size_t count);
  // Back to the first slab; the others are freed.
  void Reset();

 private:
  static constexpr size_t kSlabBytes = 65536;
  struct Slab {
    std::unique_ptr<char16_t[]> units;
    size_t size;
  };
  std::vector<Slab> slabs_;
  size_t used_ = 0;  // units used in the last slab
};

class ResultsManager : public std::enable_shared_from_this<ResultsManager> {
 public:
  using ResultsFilter = std::function<bool(const result_t& result)>;   // true drops it
  using DistanceFilter = std::function<bool(uint32_t x, uint32_t y)>;  // true drops it
  using Completion = std::function<void()>;

  // The class name names the search queue.
  explicit ResultsManager(const std::string& className = "ResultsManager");
  virtual ~ResultsManager();
  ResultsManager(const ResultsManager&) = delete;
  ResultsManager& operator=(const ResultsManager&) = delete;

  // Configuration (main thread).
  std::shared_ptr<ResultsManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ResultsManagerDelegate>& delegate) { delegate_ = delegate; }
  const ResultsFilter& resultsFilter() const { return resultsFilter_; }
  void setResultsFilter(ResultsFilter filter) { resultsFilter_ = std::move(filter); }
  const std::optional<std::string>& searchText() const { return searchText_; }
  void setSearchText(const std::optional<std::string>& text);
  double searchRadius() const { return searchRadius_; }
  void setSearchRadius(double radius) { searchRadius_ = radius; }
  const Bounds2Cd& searchBounds() const { return searchBounds_; }
  void setSearchBounds(const Bounds2Cd& bounds) { searchBounds_ = bounds; }
  bool doSectioning() const { return doSectioning_; }
  void setDoSectioning(bool on) { doSectioning_ = on; }
  // Until set, the first of sortOptions().
  SortOrder sortOrder() const;
  // Only an order among sortOptions() is taken.
  void setSortOrder(SortOrder order);
  const std::optional<std::string>& uomSortKey() const { return uomSortKey_; }
  void setUomSortKey(const std::optional<std::string>& key) { uomSortKey_ = key; }
  Vec2Cd mapCenter() const { return mapCenter_; }
  void setMapCenter(Vec2Cd center);
  const Bounds2Cd& mapBounds() const { return mapBounds_; }
  void setMapBounds(const Bounds2Cd& bounds) { mapBounds_ = bounds; }
  const std::shared_ptr<dispatch::Queue>& searchQueue() const { return searchQueue_; }
  // The square of the search radius around the map centre, or searchBounds without one.
  Bounds2Cd currentSearchBounds() const;
  bool active() const { return isActive_.load() > 0; }
  // The prepared words: NUL-terminated UTF-8 words closed by an empty word.
  const std::string& preparedSearchString() const { return preparedSearchString_; }

  // The cycle. A source that must first be allowed to read its data may answer a
  // reload by asking for that instead.
  virtual void reloadData();
  void performSearch(const std::optional<std::string>& text);
  void endSearchWithCompletion(Completion completion);
  void clearDisplayResults();
  // Sorts and sections the shown results again in the order configured now.
  virtual void refreshDisplayResults();
  void clearData();
  void cancelSearchWithCompletion(Completion completion);
  void cancelCollectionWithCompletion(Completion completion);

  // Hooks.
  virtual std::vector<SortOrder> sortOptions() const { return {ByName}; }
  virtual bool backgroundAllowed() const { return false; }
  virtual void collectResults() {}
  virtual void filterResults(std::unique_ptr<ResultsSet> set);
  virtual void configureResultsSet(ResultsSet& set);
  virtual void clearResults();

  // What subclasses call. collectResult copies the result unless resultsFilter drops it.
  bool collectResult(const result_t* result);
  DistanceFilter distanceFilterBlock() const;
  void filterResultsFinished(std::unique_ptr<ResultsSet> set);
  void incrementActive();
  void decrementActive();
  void collectData();
  // Copies a name into the arena, NUL-terminated; null for null.
  const char16_t* allocateName(const char16_t* text, size_t length);
  const char16_t* allocateNameUTF8(const char* text);

  // Display accessors (main thread).
  bool hasCollectionResults() const { return !_allResults.empty(); }
  bool hasDisplayResults() const { return !displaySet_->results.empty(); }
  const std::vector<const result_t*>& getDisplayResults() const { return displaySet_->results; }
  size_t getDisplayResultsCount() const { return displaySet_->results.size(); }
  const ResultsSet& displaySet() const { return *displaySet_; }
  size_t numberOfSections() const;
  size_t numberOfResultsInSection(size_t section) const;
  const result_t* resultForIndexPath(size_t section, size_t row) const;
  std::optional<std::string> titleForHeaderInSection(size_t section) const;
  std::optional<std::vector<std::string>> sectionIndexTitles() const;
  size_t sectionOffsetForIndex(size_t index) const;

  // Per-result texts (main thread).
  virtual std::optional<std::string> titleForResult(const result_t* result) const;
  virtual std::optional<std::string> locationStringForResult(const result_t* result) const;
  virtual std::optional<std::string> descriptionForResult(const result_t* result) const;
  virtual RefPtr<UserObject> userObjectForResult(const result_t* result) const;
  // The row's icon; none in the base.
  virtual std::shared_ptr<ui::Image> imageForResult(const result_t* result) const;
  virtual double distanceForResult(const result_t* result) const;
  virtual std::optional<std::string> distanceStringForResult(const result_t* result) const;
  virtual std::optional<std::string> distanceAndLocationStringForResult(const result_t* result) const;
  virtual std::optional<ResultInfoScreen> infoViewControllerForResult(const result_t* result) const;

  // The search words of a text (lower-cased, accents removed; words of one letter only
  // when there is no longer one), as preparedSearchString holds them.
  static std::string prepareSearchText(const std::optional<std::string>& text);

 protected:
  // Runs the block on the main thread: at once when already there, otherwise through a
  // synchronous hop.
  static void RunOnMain(const std::function<void()>& block);
  std::shared_ptr<dispatch::Queue> workQueue() const;
  void changeDisplayResults(std::unique_ptr<ResultsSet> set);
  // clearResults; a list that showed results is told of the empty set. Main thread.
  void discardResults();
  // Raised by every newer search, collection or clearing (main thread); work that runs
  // apart from the work queue's cancellation counters holds it and stops when raised.
  std::shared_ptr<std::atomic<int32_t>> supersededFlag() const { return superseded_; }
  // The collected results and their names, handed over whole (the collected list is then
  // empty, the display set too): what still reads them elsewhere keeps them alive.
  struct CollectedStore {
    std::vector<result_t> results;
    NameArena names;
  };
  CollectedStore takeCollectedStore();
  // The grid cells whose centres lie inside the box, each bound clamped to the grid; a
  // box with its maximum x below its minimum x (the empty box) stays so.
  static Bounds2Ci GridCellsInside(const Bounds2Cd& box);

  std::vector<result_t> _allResults;
  std::atomic<int32_t> _searchCanceling{0};
  std::atomic<int32_t> _collectionCanceling{0};
  double _mpc = 0;

 private:
  std::unique_ptr<ResultsSet> displaySet_;
  NameArena resultsHunk_;
  std::shared_ptr<std::atomic<int32_t>> superseded_ = std::make_shared<std::atomic<int32_t>>(0);
  std::atomic<int32_t> isActive_{0};
  std::string preparedSearchString_;
  bool doSectioning_ = true;
  SortOrder sortOrder_ = ByName;
  std::weak_ptr<ResultsManagerDelegate> delegate_;
  ResultsFilter resultsFilter_;
  std::optional<std::string> searchText_;
  // Set on the main thread, read by the collecting pass on the manager's queue.
  std::atomic<double> searchRadius_{0};
  std::optional<std::string> uomSortKey_;
  std::shared_ptr<dispatch::Queue> searchQueue_;
  Vec2Cd mapCenter_{0, 0};
  Bounds2Cd searchBounds_ = Bounds2Cd::Empty();
  Bounds2Cd mapBounds_{{{0, 0}, {0, 0}}};
  bool sortOrderSet_ = false;
};
