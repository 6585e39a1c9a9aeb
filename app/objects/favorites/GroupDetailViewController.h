// The detail screen of a group of favourites: the group's name and overview rows, then an
// add row and the group's members as a searchable, sorted, sectioned list read from a
// FavoritesResultsManager bound to the group. Members open their own screens, go to the
// map on a long press, leave the group by swiping, and the membership is edited in bulk
// through the favourites browser as a multiple chooser.
//
// Thread safety: main thread only; the results manager reports on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/objects/screens/DetailViewController.h"
#include "app/search/ResultsManager.h"
#include "platform/ui/SearchController.h"

class FavoritesResultsManager;
class UserGroup;

class GroupDetailViewController : public DetailViewController,
                                  public TableViewLongPressDelegate,
                                  public ResultsManagerDelegate,
                                  public ui::SearchResultsUpdating,
                                  public ui::SearchControllerDelegate {
 public:
  static constexpr const char* kItemsAddSection = "_items-add";
  static constexpr const char* kItemsSection = "_items-section";
  // One row that says the members are being gathered, sorted or searched.
  static constexpr const char* kItemsLoadingSection = "_items-loading";
  // A group with more children than this gets a search bar.
  static constexpr size_t kSearchThreshold = 20;

  static std::shared_ptr<GroupDetailViewController> create();
  std::string className() const override { return "GroupDetailViewController"; }

  UserObject* object() const override;
  UserGroup* group() const;
  const std::shared_ptr<FavoritesResultsManager>& resultsManager() const { return resultsManager_; }
  bool isDeleting() const { return isDeleting_; }
  // The photo asset identifiers of all children, child by child.
  std::vector<std::string> imagesIdentifierArray() const;

  // ---- The base's switches and rows.
  bool showsGroups() const override { return false; }
  bool showsHidden() const override { return isFav(); }
  bool showsSearch() const override;
  bool showsImages() const override;
  void updateButtonsCell(OVButtonsTableViewCell& cell) override;
  std::shared_ptr<QVTableViewModel> createModel() override;
  void reloadData(bool force) override;
  using DetailViewController::reloadData;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- Table.
  std::string titleForHeaderInSection(ui::TableView* table, int64_t section) override;
  std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView*) override;
  int64_t sectionForSectionIndexTitle(ui::TableView* table, const std::string& title, int64_t index) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  bool canEditRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  std::string titleForDeleteConfirmationButton() const;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return titleForDeleteConfirmationButton();
  }
  bool shouldIndentWhileEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  void commitEditingStyle(ui::TableView* table, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;

  // ---- The members' source and their search.
  void displayResultsChanged(ResultsManager* manager) override;
  void activeStateChanged(ResultsManager* manager) override;
  void updateSearchResultsForSearchController(ui::SearchController* controller) override;
  void willDismissSearchController(ui::SearchController*) override;
  void didDismissSearchController(ui::SearchController*) override;

  // ---- The bulk membership answer of the add row's chooser.
  void viewControllerDidSelectMultipleObjects(ui::ViewController* screen, const Selection& selection) override;

 protected:
  GroupDetailViewController();
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  bool isMemberSection(int64_t section) const;
  const result_t* memberResult(ui::IndexPath indexPath) const;
  // The member of a row that may be swiped away, else null: a sub-group only while it has
  // another home, since taking a group out of its one home deletes it and leaves its pins
  // in no list.
  RefPtr<UserObject> removableMember(ui::IndexPath indexPath) const;
  void showMemberChooser();
  void attachManager();

  RefPtr<UserObject> group_;
  bool isDeleting_ = false;
  std::shared_ptr<FavoritesResultsManager> resultsManager_;
};
