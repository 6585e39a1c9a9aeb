// The base of every detail screen of a user object (pins, listings, routes, tracks, their
// segments, groups). It owns the object's life on the screen: one load of its bulk data
// per object shown, released when the object is replaced and when the screen goes; the
// table is built from a keyed model of standard sections (buttons, overview with name,
// groups and map switch, notes, photos) to which subclasses append their own.
//
// Making one: screenForObject makes the screen installed for the object's kind, gives it
// the object and its selector delegate. A subclass stores the objects of the kinds it
// shows in setObjectInternal and answers them from object; its owner installs a maker
// for each of those kinds with setScreenMakerForKind.
//
// Thread safety: main thread only; the notifications it observes are posted there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/UDB/UserObjectSelector.h"
#include "app/toolkit/EditableNameInfoGridTableViewCell.h"
#include "app/toolkit/OVButtonsTableViewCell.h"
#include "app/toolkit/OVTableViewController.h"
#include "app/toolkit/QVTableViewModel.h"
#include "app/toolkit/UITableView+LongPress.h"
#include "platform/ns/NotificationCenter.h"

class ImageTableViewCell;
class TypeLabelTableViewCell;
class UserObject;

namespace ui {
class SearchController;
class Switch;
}  // namespace ui

class DetailViewController : public OVTableViewController,
                             public EditableTableViewCellDelegate,
                             public UserObjectSelectorDelegate {
 public:
  // Section and row keys of the standard sections.
  static constexpr const char* kButtonsSection = "_buttons-section";
  static constexpr const char* kOverviewSection = "_overview-section";
  static constexpr const char* kOverviewHeader = "_overview-header";
  static constexpr const char* kOverviewName = "_overview-name";
  static constexpr const char* kOverviewGroups = "_overview-groups";
  static constexpr const char* kOverviewHidden = "_overview-hidden";
  static constexpr const char* kNotesSection = "_notes-section";
  static constexpr const char* kImagesSection = "_images-section";

  // Makes the screen that chooses the object's groups; it must also be a
  // UserObjectSelector. Without one the groups row opens nothing.
  using GroupChooserFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  static void setGroupChooserFactory(GroupChooserFactory factory);
  static bool hasGroupChooserFactory();

  // Makes an empty screen of the subclass that shows a kind of object.
  using ScreenMaker = std::function<std::shared_ptr<DetailViewController>()>;
  // A null maker takes the kind's screen away.
  static void setScreenMakerForKind(int32_t kind, ScreenMaker maker);
  // For kinds whose screen depends on the object (a listing of a transit stop, a pin of a
  // type without screen): the maker sees the object and may answer null.
  using ObjectScreenMaker = std::function<std::shared_ptr<DetailViewController>(UserObject* object)>;
  static void setObjectScreenMakerForKind(int32_t kind, ObjectScreenMaker maker);
  // Whether a screen maker of either form is installed for the kind.
  static bool hasScreenMakerForKind(int32_t kind);
  // A new screen showing the object, which hands selected objects to the selector; null
  // for null or for a kind no screen shows.
  static std::shared_ptr<DetailViewController> screenForObject(UserObject* object,
                                                               std::shared_ptr<UserObjectSelectorDelegate> selector);

  ~DetailViewController() override;
  std::string className() const override { return "DetailViewController"; }

  // ---- The object.
  // The shown object, of the subclass's kinds; null in the base.
  virtual UserObject* object() const { return nullptr; }
  // The one way to give the screen its object (null lets go of the current one).
  void setObject(UserObject* object);

  // ---- Template methods.
  virtual bool showsButtonHeader() const;
  virtual bool showsOverview() const;
  virtual bool showsSearch() const { return false; }
  virtual bool showsHidden() const { return false; }
  virtual bool showsImages() const { return false; }
  virtual bool showsImagesAddable() const { return false; }
  virtual bool showsNotes() const;
  virtual bool showsGroups() const { return isFav(); }
  virtual bool isFav() const;
  virtual bool isNameEditable() const { return true; }
  // Photos are loaded by the photo row's screens; none in the base.
  virtual bool hasImageAssets() const { return false; }
  // Adds the subclass's buttons; the base adds none, so it shows no buttons row.
  virtual void updateButtonsCell(OVButtonsTableViewCell& cell);
  virtual std::shared_ptr<QVTableViewModelSection> overviewSection() const;
  QVTableViewModel::Sections standardSections() const;
  virtual std::shared_ptr<QVTableViewModel> createModel();

  // ---- Rebuilding.
  virtual void reloadData(bool force);
  void reloadData() override { reloadData(false); }
  // Ends a search, then hands the object to the selector delegate.
  void selectObject(UserObject* object);
  // Pops the screen, or closes the modal presentation when it is the stack's first.
  void back();

  // ---- Rows for subclasses.
  std::shared_ptr<ImageTableViewCell> imageCellForTableView(ui::TableView* tableView,
                                                            const std::optional<std::string>& reuseIdentifier = {});
  std::shared_ptr<TypeLabelTableViewCell> typeLabelCellForTableView(
      ui::TableView* tableView, const std::optional<std::string>& reuseIdentifier = {});

  // ---- Name and information.
  void updateName();
  void updateNameCellInfo();
  void updateNameCellIcon();
  const std::string& name() const { return name_; }
  void setName(std::string name);
  std::shared_ptr<EditableNameInfoGridTableViewCell> nameCell() const { return nameCell_; }

  // ---- Buttons and their actions.
  void updateButtonsCell();
  void updateButtonsCellAddShareButton(OVButtonsTableViewCell& cell);
  void updateButtonsCellAddObjStarButton(OVButtonsTableViewCell& cell);
  void updateButtonsCellAddDeleteButton(OVButtonsTableViewCell& cell);
  void updateButtonsCellAddViewButton(OVButtonsTableViewCell& cell);
  void updateButtonsCellAddPointObjectButtons(OVButtonsTableViewCell& cell);
  std::shared_ptr<OVButtonsTableViewCell> buttonsCell() const { return buttonsCell_; }
  void shareButtonClicked();
  void routeButtonClicked();
  void trackButtonClicked();
  void confirmDeleteButtonClicked();
  void saveButtonClicked();
  void save();
  void viewButtonClicked();

  // ---- Groups, map switch, notes.
  std::shared_ptr<ui::TableViewCell> groupsCellForTableView(ui::TableView* tableView);
  // The names of the object's groups under the favourites, in parent order.
  std::vector<std::string> groupNames() const;
  void showGroupChooser();
  void updateHiddenOptionCell();
  std::shared_ptr<ImageTableViewCell> hiddenOptionCell() const { return hiddenOptionCell_; }
  void hiddenOptionSwitchFired(ui::Switch& control);
  std::shared_ptr<ui::TableViewCell> notesCellForTableView(ui::TableView* tableView);
  void showNotesEditor();

  // ---- State.
  std::shared_ptr<QVTableViewModel> model() const { return model_; }
  std::shared_ptr<ui::SearchController> searchController() const { return searchController_; }
  bool searchActive() const;
  std::shared_ptr<UserObjectSelectorDelegate> userObjectSelectorDelegate() const { return selectorDelegate_; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) {
    selectorDelegate_ = std::move(delegate);
  }
  bool keyboardShowing() const { return keyboardShowing_; }
  bool isReordering() const { return isReordering_; }

  // ---- Life and notifications.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void setEditing(bool editing, bool animated) override;
  void viewWillTransitionToSize(ui::Size size) override;
  void locationChanged();
  void objectsChanged(const ns::Notification& notification);
  void favoritesReloaded();
  void keyboardWillShow();
  void keyboardWillHide();
  void keyboardWillChangeFrame(const ns::Notification& notification);

  // ---- Table.
  int64_t numberOfSectionsInTableView(ui::TableView*) override;
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  bool implementsHeightForRow() const override { return true; }
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  bool implementsEstimatedHeightForRow() const override { return true; }
  double estimatedHeightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  double heightForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) override;
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  // Reordering rows sets the flag that keeps the table from reloading under the finger.
  void willBeginReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) override;
  void didEndReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) override;
  void didCancelReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) override;

  // Name row editing.
  void tableCellWillEditItemAtIndexPath(EditableTableViewCell& cell, ui::IndexPath indexPath) override;
  void tableCellDidEditItemAtIndexPath(EditableTableViewCell& cell, ui::IndexPath indexPath) override;

  // The group chooser's answer.
  void viewControllerDidSelectMultipleObjects(ui::ViewController* screen, const Selection& selection) override;

 protected:
  DetailViewController() : OVTableViewController(ui::TableViewStyle::Plain) {}
  friend class ui::ViewController;

  // The key of the model's section at the index; empty past the sections.
  std::string sectionKey(int64_t section) const;
  // A subclass whose search bar it makes itself; searchActive follows this one.
  void setSearchController(std::shared_ptr<ui::SearchController> controller) {
    searchController_ = std::move(controller);
  }
  // The search bar of an add menu the screen pushes, as the menu table's header, with the
  // sidebar's placeholder; searchActive follows it. The caller builds the search on it.
  std::shared_ptr<ui::SearchController> makeMenuSearch(ui::TableView& menuTable);
  // Stores the object when it is of a kind the subclass shows, else null.
  virtual void setObjectInternal(UserObject* /*object*/) {}
  // What a screen's photo row answers; the base has none.
  virtual std::shared_ptr<ui::TableViewCell> imagesCellForTableView(ui::TableView*) { return nullptr; }
  virtual void reloadImagesAssets() {}
  virtual void showPhotoMenu() {}

 private:
  std::shared_ptr<DetailViewController> self();
  // A control action that calls the method while the screen lives.
  ui::Control::Action buttonAction(void (DetailViewController::*method)());
  std::shared_ptr<ui::TableViewCell> overviewHeaderCell(ui::TableView* tableView);
  void observe();
  void stopObserving();
  bool isGroupOfObject(const UserObject* group) const;

  bool keyboardShowing_ = false;
  bool isReordering_ = false;
  std::shared_ptr<OVButtonsTableViewCell> buttonsCell_;
  std::shared_ptr<ImageTableViewCell> hiddenOptionCell_;
  std::shared_ptr<ui::Switch> hiddenSwitch_;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
  std::shared_ptr<ui::SearchController> searchController_;
  std::shared_ptr<QVTableViewModel> model_;
  std::string name_;
  std::shared_ptr<EditableNameInfoGridTableViewCell> nameCell_;
  // The object whose load this screen holds; compared by identity only.
  UserObject* loaded_ = nullptr;
  std::vector<ns::NotificationCenter::Token> observers_;
};
