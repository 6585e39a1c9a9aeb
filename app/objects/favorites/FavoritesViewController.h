// The browser of the objects kept in the favourites: the members of one favourites group
// (the favourites themselves at the root), optionally of one object kind. Listing,
// searching, sorting and sectioning come from the results screen over a
// FavoritesResultsManager; this screen adds the per-kind titles and messages, drilling
// into groups while choosing, the two chooser modes (one object; several, with a
// three-state tap cycle), an edit mode with a multiple selection and its toolbar (select
// all, move to groups, share, delete), swipe deletion, reordering in the no-sort order
// and new groups.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserObjectSelector.h"
#include "app/search/screens/ResultsViewController.h"

class FavoritesResultsManager;

class ResultTableViewCell;
class UserGroup;

namespace ui {
class BarButtonItem;
class Button;
}  // namespace ui

// A chooser entry's state (kObjectSelection...), whether the partly chosen state
// belongs to its tap cycle, and the state the chooser was opened with.
struct SelectionState {
  int state = kObjectSelectionSelected;
  bool partlyAllowed = false;
  int initial = kObjectSelectionNotSelected;
};

class FavoritesViewController : public ResultsViewController,
                                public UserObjectSelector,
                                public UserObjectSelectorDelegate {
 public:
  using SelectionEntry = std::pair<RefPtr<UserObject>, SelectionState>;
  using DetailTextBlock = std::function<std::string(UserObject*)>;

  static std::shared_ptr<FavoritesViewController> create();
  std::string className() const override { return "FavoritesViewController"; }
  ~FavoritesViewController() override;

  // The localization key the kind's texts are formed from ("Favorites.MyPins"); none for
  // kinds without their own texts.
  static std::optional<std::string> baseLocKeyForKind(int kind);
  // The kind's word in the key the screen's state is kept under.
  static std::string kindWord(int kind);
  // Type 0 is the navigation title, type 1 the name in the search placeholder.
  std::string titleForObject(UserObject* object, int type) const;
  bool isRoot() const;

  // ---- Properties.
  int filterObjType() const { return filterObjType_; }
  void setFilterObjType(int kind) { filterObjType_ = kind; }
  bool allowsBatchGrouping() const { return allowsBatchGrouping_; }
  void setAllowsBatchGrouping(bool allows) { allowsBatchGrouping_ = allows; }
  bool allowsEdit() const { return allowsEdit_; }
  void setAllowsEdit(bool allows) { allowsEdit_ = allows; }
  bool adjustsTitleTextToContent() const { return adjustsTitleTextToContent_; }
  void setAdjustsTitleTextToContent(bool adjusts) { adjustsTitleTextToContent_ = adjusts; }
  UserGroup* currentGroup() const { return currentGroup_.get(); }
  void setCurrentGroup(UserGroup* group) { currentGroup_ = RefPtr<UserGroup>(group); }
  const DetailTextBlock& detailTextBlock() const { return detailTextBlock_; }
  void setDetailTextBlock(DetailTextBlock block) { detailTextBlock_ = std::move(block); }
  const std::vector<SelectionEntry>& selection() const { return selection_; }
  void setSelection(std::vector<SelectionEntry> selection) { selection_ = std::move(selection); }
  // The objects a group chooser chooses groups for: each group's row counts its items as
  // the choice would leave them. Unset, the choice is for one object, a member of the
  // groups it was opened with chosen.
  void setObjectsChosenFor(std::vector<RefPtr<UserObject>> objects) { chosenFor_ = std::move(objects); }

  // ---- The bar buttons, made when the view loads.
  std::shared_ptr<ui::BarButtonItem> newGroupItem() const { return newGroupItem_; }
  std::shared_ptr<ui::Button> selectAllButton() const { return selectAllButton_; }
  std::shared_ptr<ui::BarButtonItem> moveItem() const { return moveItem_; }
  std::shared_ptr<ui::BarButtonItem> shareItem() const { return shareItem_; }
  std::shared_ptr<ui::BarButtonItem> deleteItem() const { return deleteItem_; }

  // ---- UserObjectSelector.
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) override {
    ResultsViewController::setUserObjectSelectorDelegate(std::move(delegate));
  }
  void setSelectorMode(int mode) override { ResultsViewController::setSelectorMode(mode); }
  void setObjectTypeFilter(int filter) override { filterObjType_ = filter; }
  void appendSelection(UserObject* object, int state) override;

  // The answer of the group chooser that editMove opened.
  void viewControllerDidSelectMultipleObjects(ui::ViewController* screen, const Selection& selection) override;

  // ---- Actions.
  void newGroup();
  void editSelectAll();
  void editMove();
  void editShare();
  void editDelete();
  void objectsChanged();
  // Delete, share and move act on the selection, so they wait for one.
  void adjustToolbarState();
  // "Edit" (or the new group button) as the list stands.
  void updateRightBarButton();

  // ---- The results screen's hooks.
  std::optional<std::string> stateIdentityKey() const override;
  bool showsSortOnSearch(bool searching) const override;
  void displayResultsChanged(ResultsManager* manager) override;
  // A list still being gathered or sorted says so below its sort bar, above the rows it
  // shows meanwhile.
  void updateModel() override;

  // ---- Lifecycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void setEditing(bool editing, bool animated) override;

  // ---- The table.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  std::string titleForDeleteConfirmationButton() const;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return titleForDeleteConfirmationButton();
  }
  // No row moves right in edit mode: the selection box stands where the picture was.
  bool shouldIndentWhileEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  void commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;
  // A swipe shows a row's delete button: the table is in edit mode meanwhile, without
  // the edit toolbar.
  void willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath> indexPath) override;
  bool canMoveRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  // Rows stay below the groups listed first.
  ui::IndexPath targetIndexPathForMove(ui::IndexPath from, ui::IndexPath proposed) const;
  ui::IndexPath targetIndexPathForMoveFromRowAtIndexPath(ui::TableView*, ui::IndexPath from,
                                                         ui::IndexPath proposed) override {
    return targetIndexPathForMove(from, proposed);
  }
  void moveRowAtIndexPath(ui::TableView*, ui::IndexPath from, ui::IndexPath to) override;

 protected:
  FavoritesViewController();
  friend class ui::ViewController;

 private:
  FavoritesResultsManager& favoritesManager() const;
  RefPtr<UserObject> objectAt(ui::IndexPath indexPath) const;
  std::vector<SelectionEntry>::iterator findSelected(const UserObject* object);
  void showChosenCount(ResultTableViewCell& cell, UserGroup& group, const SelectionState& entry) const;
  std::vector<RefPtr<UserObject>> selectedObjects() const;
  bool searching() const;
  void updateToolbarItems();
  // The favourites become the group shown, with the title and search words they give.
  void showFavoritesAsCurrentGroup();
  // Opened before the launch's read of the home ended: the list says the home is loading
  // and shows the favourites once they are in place, not holding the screen meanwhile.
  void waitForHome();
  void leaveEditMode();
  void reportSelection();
  template <class Method>
  std::function<void()> call(Method method);

  int filterObjType_ = -1;
  bool allowsBatchGrouping_ = false;
  bool allowsEdit_ = true;
  bool adjustsTitleTextToContent_ = true;
  bool selectionReported_ = false;
  bool waitingForHome_ = false;
  RefPtr<UserGroup> currentGroup_;
  DetailTextBlock detailTextBlock_;
  std::vector<SelectionEntry> selection_;
  std::vector<RefPtr<UserObject>> chosenFor_;
  std::shared_ptr<ui::BarButtonItem> newGroupItem_;
  std::shared_ptr<ui::Button> selectAllButton_;
  std::shared_ptr<ui::BarButtonItem> selectAllItem_;
  std::shared_ptr<ui::BarButtonItem> moveItem_;
  std::shared_ptr<ui::BarButtonItem> shareItem_;
  std::shared_ptr<ui::BarButtonItem> deleteItem_;
  std::vector<ns::NotificationCenter::Token> observers_;
};

// Asks for a group name and saves a new group with it into the favourites (an empty
// name too); the group is handed to created. Shared by the screens that offer new groups.
void PresentNewGroupPrompt(std::function<void(UserGroup* group)> created);

// Whether the object, or a group it sits in directly, is hidden on the map.
bool IsHiddenWithParents(const UserObject* object);
