// The base screen of every result list: the display results of one results manager in a
// sectioned table with a search field in the table header, an optional sort bar,
// special rows (searching, no results, show all), section headers and an index, and a
// blocker panel with a message in a band above the list. A tapped result opens its
// screen (in selector mode it is handed to the selector delegate instead); the chosen
// sort is remembered per screen kind under "State.<stateIdentityKey>"; the manager's
// map centre and bounds follow the main map view.
//
// Reloads asked for while the screen is hidden, while a row is moved or while a swipe
// deletion runs are remembered (needsReload) and the table shows no sections until the
// manager's next display change.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserObjectSelector.h"
#include "app/search/ResultsManager.h"
#include "app/toolkit/OVSortTableViewCell.h"
#include "app/toolkit/OVViewController.h"
#include "app/toolkit/QVTableViewModel.h"
#include "app/toolkit/UITableView+LongPress.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"

class TypeLabelTableViewCell;
struct WorldPDBPlace;
namespace ui {
class Label;
}

// Section keys of the results screens.
inline constexpr const char* kSortSectionKey = "__SortSectionKey";
inline constexpr const char* kShowAllSectionKey = "__ShowAllSectionKey";
inline constexpr const char* kSearchingSectionKey = "__SeachingSectionKey";
inline constexpr const char* kNoResultsSectionKey = "__NoResultsSectionKey";
inline constexpr const char* kResultsSectionKey = "__ResultsSectionKey";

// Metres per world unit at a map centre, as the results managers reckon distances.
double MetersPerWorldUnitAt(Vec2Cd center);

// Shows a result in a list row: the title, the picture, the description (in the
// number-and-unit style when it is a statistics line) and the distance and place.
void ConfigureResultCell(TypeLabelTableViewCell& cell, const ResultsManager& manager, const result_t* result);

// The screen a result opens: the one its source made, the object's screen, or the
// screen the application delegate makes by name; none without any.
std::shared_ptr<ui::ViewController> ViewControllerForResultInfo(const std::optional<ResultInfoScreen>& info);

class ResultsViewController : public OVViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public TableViewLongPressDelegate,
                              public ui::SearchControllerDelegate,
                              public ui::SearchResultsUpdating,
                              public ResultsManagerDelegate,
                              public OVSortTableViewCellDelegate {
 public:
  static std::shared_ptr<ResultsViewController> create(std::shared_ptr<ResultsManager> manager);
  std::string className() const override { return "ResultsViewController"; }
  ~ResultsViewController() override;

  // Hooks for the list screens built on this one.
  virtual std::optional<std::string> stateIdentityKey() const { return std::nullopt; }
  virtual bool showsSortOnSearch(bool /*searching*/) const { return false; }
  virtual bool showsShowAllOption() const { return false; }
  virtual void showAllResults() {}
  virtual bool needsReloadOnSearch() const { return false; }
  virtual void blockerDismissed() {}
  virtual void updateModel();
  virtual void reloadData();
  virtual void refreshData();

  void showLocalizedBlockerMessage(const std::string& key, bool dismissable);
  // A list with nothing in it says so plainly, without the blocker's warning colour: grey
  // words on the list's own ground, under its search field and sort bar, where its rows
  // would start. hideBlocker takes them away too.
  void showLocalizedEmptyMessage(const std::string& key);
  void hideBlocker();
  void blockerClicked();
  void reloadSortBarWithSelectedIndex(int64_t index);
  void saveState();
  void loadState();
  void reloadTables();
  void refreshMapInfo();
  void scrollToTopAnimated(bool animated);
  void spinBegin();
  void spinEnd();
  const result_t* resultForIndexPath(ui::IndexPath indexPath) const;
  void selectObject(RefPtr<UserObject> object);
  void selectMultipleObjects(const std::vector<RefPtr<UserObject>>& objects);
  void flushCache();

  // Properties.
  bool offscreen() const { return offscreen_; }
  bool needsReload() const { return needsReload_; }
  void setNeedsReload(bool needs) { needsReload_ = needs; }
  int initialSort() const { return initialSort_; }
  void setInitialSort(int sort) { initialSort_ = sort; }
  int selectorMode() const { return selectorMode_; }
  void setSelectorMode(int mode) { selectorMode_ = mode; }
  std::shared_ptr<UserObjectSelectorDelegate> userObjectSelectorDelegate() const { return selectorDelegate_; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) {
    selectorDelegate_ = std::move(delegate);
  }
  const std::optional<std::string>& uomSortKey() const { return uomSortKey_; }
  void setUomSortKey(std::optional<std::string> key) { uomSortKey_ = std::move(key); }
  const ResultsManager::ResultsFilter& resultsFilter() const { return resultsFilter_; }
  void setResultsFilter(ResultsManager::ResultsFilter filter) { resultsFilter_ = std::move(filter); }
  const std::shared_ptr<ui::SearchController>& searchController() const { return searchController_; }
  const std::shared_ptr<QVTableViewModel>& model() const { return model_; }
  const std::shared_ptr<ResultsManager>& resultsManager() const { return resultsManager_; }
  void setResultsManager(std::shared_ptr<ResultsManager> manager) { resultsManager_ = std::move(manager); }
  const std::shared_ptr<WorldPDBPlace>& world() const { return world_; }
  std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
  std::shared_ptr<ui::View> blockerView() const { return blockerView_; }
  std::shared_ptr<ui::Label> blockerLabel() const { return blockerLabel_; }
  // The words an empty list shows; empty while it shows none.
  std::string emptyMessage() const;
  std::shared_ptr<OVSortTableViewCell> sortCell() const { return sortCell_; }
  double mpc() const { return mpc_; }
  bool isSwipeDeleting() const { return isSwipeDeleting_; }
  void setIsSwipeDeleting(bool deleting) { isSwipeDeleting_ = deleting; }

  // The controller's lifecycle.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // The list starts below the navigation bar instead of under it.
  void viewDidLayoutSubviews() override;
  void didReceiveMemoryWarning();
  void setEditing(bool editing, bool animated) override;

  // ResultsManagerDelegate.
  void displayResultsChanged(ResultsManager* manager) override;
  void activeStateChanged(ResultsManager* manager) override;
  // OVSortTableViewCellDelegate.
  void sortOptionChanged(OVSortTableViewCell& cell) override;
  // The search controller.
  void willPresentSearchController(ui::SearchController*) override;
  void updateSearchResultsForSearchController(ui::SearchController* controller) override;
  void willDismissSearchController(ui::SearchController*) override;
  void didDismissSearchController(ui::SearchController*) override;

  // The table.
  int64_t numberOfSectionsInTableView(ui::TableView*) override;
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView*) override;
  int64_t sectionForSectionIndexTitle(ui::TableView*, const std::string&, int64_t index) override;
  bool canMoveRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  bool implementsHeightForHeader() const override { return true; }
  double heightForHeaderInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView* table, int64_t section) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return ui::TableViewCellEditingStyle::None;
  }
  // A reload asked for while a row moves (the move's own) runs once the row is down, so
  // the rows are never left answering for the order before the move.
  void willBeginReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { isReordering_ = true; }
  void didEndReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { endReordering(); }
  void didCancelReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { endReordering(); }

 protected:
  explicit ResultsViewController(std::shared_ptr<ResultsManager> manager) : resultsManager_(std::move(manager)) {}
  friend class ui::ViewController;

  // The section key of a table section; empty for none.
  std::string keyForSection(int64_t section) const;
  bool isResultsSection(int64_t section) const { return keyForSection(section) == kResultsSectionKey; }
  virtual void currentLocationChanged();
  void keyboardWillChangeFrame(const ns::Notification& notification);
  void keyboardWillHide();

  bool isReordering_ = false;
  bool isSwipeDeleting_ = false;

 private:
  void endReordering();
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::View> blockerView_;
  std::shared_ptr<ui::Label> blockerLabel_;
  std::shared_ptr<ui::View> emptyFooter_;
  std::shared_ptr<ui::Label> emptyLabel_;
  bool blockerDismissable_ = false;
  std::shared_ptr<OVSortTableViewCell> sortCell_;
  std::optional<std::string> lastSearch_;
  bool needsSearchBarFix_ = false;
  double mpc_ = 0;
  bool offscreen_ = false;
  bool needsReload_ = false;
  int initialSort_ = 0;
  int selectorMode_ = 0;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
  std::optional<std::string> uomSortKey_;
  ResultsManager::ResultsFilter resultsFilter_;
  std::shared_ptr<ui::SearchController> searchController_;
  std::shared_ptr<QVTableViewModel> model_;
  std::shared_ptr<ResultsManager> resultsManager_;
  std::shared_ptr<WorldPDBPlace> world_;
  std::vector<ns::NotificationCenter::Token> observers_;
};
