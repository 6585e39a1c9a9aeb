// The nearby screen: one level of the active activity's nearby-search category tree per
// screen, each with its own NearbyResultsManager. Category levels list their
// subcategories (a tap goes one level down, a long press shows the whole subcategory on
// the map); a leaf category, or any level while searching, lists the features around the
// map centre within the chosen radius. A blocker says when there are no categories, when
// the map shows far more than the search area, when no searchable map covers the area,
// and once as a hint about the radius.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search/screens/ResultsViewController.h"

class CategoriesDataset;
class NearbyResultsManager;
struct NearbyCategory;

inline constexpr const char* kCategorySectionKey = "__CategorySectionKey";

class NearbyViewController : public ResultsViewController {
 public:
  static std::shared_ptr<NearbyViewController> create();
  std::string className() const override { return "NearbyViewController"; }

  // The radius choices of a "DistanceUnit" setting, and the metres of one unit.
  static std::vector<int> options(int32_t distanceUnit);
  static double metersPerUnit(int32_t distanceUnit);
  // The process-wide position of the last reload for a moving location.
  static Vec2Cd& lastReloadPosition();

  std::optional<std::string> stateIdentityKey() const override;
  bool showsSortOnSearch(bool searching) const override;
  bool showsShowAllOption() const override;
  void showAllResults() override;
  bool needsReloadOnSearch() const override;
  void updateModel() override;
  void reloadData() override;
  void refreshData() override;
  void currentLocationChanged() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;

  bool isShowingNearbyResults() const;
  const NearbyCategory* currentCategory() const;
  const NearbyCategory* categoryForIndexPath(const std::vector<int64_t>& path) const;
  std::vector<int64_t> getCurrentCategoryIndexPathForRow(int64_t row) const;
  std::shared_ptr<CategoriesDataset> categoriesDataset() const;
  std::vector<int> options() const;
  // In world units; 0 for the current map.
  double currentSearchRadius() const;
  void updateRadiusButton();
  void radiusButtonClicked();
  // Chooses option index (-1 the current map), as a pick in the radius alert does.
  void chooseRadiusIndex(int64_t index);
  // True when no blocker is needed.
  bool adjustBlocker();

  const std::optional<std::vector<int64_t>>& currentCategoryIndexPath() const { return currentCategoryIndexPath_; }
  void setCurrentCategoryIndexPath(std::optional<std::vector<int64_t>> path) {
    currentCategoryIndexPath_ = std::move(path);
  }
  int64_t searchRadiusIndex() const { return searchRadiusIndex_; }
  const std::shared_ptr<ui::BarButtonItem>& radiusButton() const { return radiusButton_; }
  NearbyResultsManager& nearbyManager() const;

 protected:
  explicit NearbyViewController(std::shared_ptr<ResultsManager> manager) : ResultsViewController(std::move(manager)) {}
  friend class ui::ViewController;
  void initialize() override;

 private:
  void showAllCompletion(RefPtr<UserObject> group);

  std::shared_ptr<ui::BarButtonItem> radiusButton_;
  int64_t searchRadiusIndex_ = 0;
  std::optional<std::vector<int64_t>> currentCategoryIndexPath_;
  std::optional<ns::NotificationCenter::Token> boundsObserver_;
};
