// Results over the places database: the children of one place (a country's regions in
// the place browser) or, when recursive, every place below it (the omni search over the
// whole world). Each result's payload is its PDBPlace node, kept alive by currentPlace's
// tree.
//
// Thread safety: as ResultsManager; the recursive collection runs on the search queue
// and stops between nodes when a newer collection is asked for.
#pragma once

#include "app/search/ResultsManager.h"

class PDBPlaceResultsManager : public ResultsManager {
 public:
  PDBPlaceResultsManager() : ResultsManager("PDBPlaceResultsManager") {}

  const PDBPlaceRef& currentPlace() const { return currentPlace_; }
  void setCurrentPlace(PDBPlaceRef place) { currentPlace_ = std::move(place); }
  bool recursive() const { return recursive_; }
  void setRecursive(bool recursive) { recursive_ = recursive; }

  std::vector<SortOrder> sortOptions() const override { return {ByName, ByDistance, BySize}; }
  bool backgroundAllowed() const override { return recursive_; }
  // Filtering is the base one: search words match the place's own name only (the
  // result's name), so "new york" finds no York in a region called New.
  void collectResults() override;

  // The box is in grid cells; one whose maximum x is below its minimum x stands for no
  // limit.
  void addCurrentPlaceToResultsInBounds(const Bounds2Ci& box);
  void addPlaceToResultsRecursiveBounds(const PDBPlace* node, const Bounds2Ci& box);

  // The place's name, then that of the place holding it unless that is the current place
  // or has the same name.
  std::optional<std::string> titleForResult(const result_t* result) const override;
  // When recursive: the kind of place and where it lies ("City in Monaco", "Region in
  // Monaco"), so that two places of one name are told apart; nothing otherwise.
  std::optional<std::string> descriptionForResult(const result_t* result) const override;
  RefPtr<UserObject> userObjectForResult(const result_t* result) const override;
  // The application delegate's icon of the place.
  std::shared_ptr<ui::Image> imageForResult(const result_t* result) const override;
  std::optional<ResultInfoScreen> infoViewControllerForResult(const result_t* result) const override;

 private:
  void CollectChildren(const PDBPlace* node, const Bounds2Ci& box);

  PDBPlaceRef currentPlace_;
  bool recursive_ = false;
};

// What the guide results need of the travel-guides dataset.
class GuidesDatasetList {
 public:
  virtual ~GuidesDatasetList() = default;
  // The names of the installed guides, in list order.
  virtual std::vector<std::string> getGuidesList() = 0;
  virtual void flushCache() = 0;
};

// Results over the titles of the installed travel guides; each opens the guide viewer.
class GuidesResultsManager : public ResultsManager {
 public:
  explicit GuidesResultsManager(std::shared_ptr<GuidesDatasetList> guides)
      : ResultsManager("GuidesResultsManager"), guides_(std::move(guides)) {}
  ~GuidesResultsManager() override;

  void collectResults() override;
  double distanceForResult(const result_t* result) const override;
  std::shared_ptr<ui::Image> imageForResult(const result_t* result) const override;
  std::optional<ResultInfoScreen> infoViewControllerForResult(const result_t* result) const override;

 private:
  std::shared_ptr<GuidesDatasetList> guides_;
};
