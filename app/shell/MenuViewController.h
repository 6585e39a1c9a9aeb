// The application's main menu: rows that open the main screens, three buttons that make a
// new pin, route or track, the map-activity switcher and the search bar. On tablets it is
// the root of the sidebar and may be retracted to a strip of icons; on phones it is the
// root of a modal navigation stack over the map.
//
// Each row sends its presenter to the application delegate (sharedAppDelegate()), which
// owns the one menu of the run, opens and closes it and switches its layout.
//
// New pins wait for an accurate location fix. One request waits at a time; the wait ends
// with the fix, after kNewPinFixWait seconds, or at once when location is refused, and the
// last two end it with a message, so a later request can try again.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/UDB/UserObjectSelector.h"
#include "app/search/PDBPlace.h"
#include "app/search/screens/OmniSearchController.h"
#include "app/shell/SidebarNavigationController.h"
#include "app/toolkit/ActionTableViewController.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/SearchController.h"

class OVActivityTableViewCell;

class MenuViewController : public ActionTableViewController,
                           public SidebarContentDelegate,
                           public ui::SearchBarDelegate,
                           public ui::GestureRecognizerDelegate,
                           public OmniSearchControllerDelegate {
 public:
  static std::shared_ptr<MenuViewController> create();
  ~MenuViewController() override;
  std::string className() const override { return "MenuViewController"; }

  static constexpr double kNewButtonsRowHeight = 68;
  static constexpr double kNewPinFixWait = 30;
  static constexpr double kTitleFontSize = 16;
  static constexpr double kRetractedTableWhite = 1;
  static constexpr double kRetractedTableAlpha = 0.4;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Builds the rows of the current layout and hands them to the table.
  void loadContents();
  bool retracted() const { return retracted_; }
  // Also stored in the "MenuRetracted" setting.
  void setRetracted(bool retracted);

  void newPin();
  void newRoute();
  void newTrack();
  // Whether a new-pin request waits for a location fix (one for the whole program).
  static bool newPinWaitsForFix();

  void updateContentInsets();
  // Looks up the place the map shows, for the search; only while on screen and full.
  void updateCurrentMapInfo();
  void mapBoundsChanged(const ns::Notification& notification);
  void singleTap(ui::GestureRecognizer& recognizer);
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
  // The place the last lookup found, for the search to start from.
  const PDBPlaceRef& currentMapPlace() const { return currentMapPlace_; }

  // Leaves the strip and puts the keyboard into the search bar.
  void activateOmniSearch();
  void cancelOmniSearch();
  // The search hooks: while searching the bookmark button hides.
  void omniSearchControllerActivate();
  void omniSearchControllerDeactivate();
  void searchBarBookmarkButtonClicked(ui::SearchBar* searchBar) override;
  // The omni search's reports.
  void omniSearchControllerActivate(OmniSearchController*) override { omniSearchControllerActivate(); }
  void omniSearchControllerDeactivate(OmniSearchController*) override { omniSearchControllerDeactivate(); }
  bool implementsDidSelectSingleObject() const override { return true; }
  void omniSearchControllerDidSelectSingleObject(OmniSearchController*, RefPtr<UserObject> object) override;
  const std::shared_ptr<OmniSearchController>& omniController() const { return omniController_; }
  // Who receives the objects picked in the search: the application delegate.
  const std::shared_ptr<UserObjectSelectorDelegate>& userObjectSelectorDelegate() const { return selectorDelegate_; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) {
    selectorDelegate_ = std::move(delegate);
  }

  void willDisplayCell(ui::TableView* tableView, ui::TableViewCell* cell, ui::IndexPath indexPath) override;

  const std::shared_ptr<OVActivityTableViewCell>& activityCell() const { return activityCell_; }

  std::shared_ptr<ui::SearchController> searchController() const { return searchController_; }
  void setSearchController(std::shared_ptr<ui::SearchController> controller) {
    searchController_ = std::move(controller);
  }
  const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tapRecognizer_; }

 protected:
  MenuViewController() = default;
  friend class ui::ViewController;

 private:
  static bool IsTablet();
  static void endNewPinWait(bool withMessage);

  std::shared_ptr<ui::SearchController> searchController_;
  std::shared_ptr<OmniSearchController> omniController_;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
  std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer_;
  bool retracted_ = false;
  std::optional<ns::NotificationCenter::Token> boundsObserver_;
  // The activity row, shown anew when the datasets behind it are loaded again.
  std::shared_ptr<OVActivityTableViewCell> activityCell_;
  std::optional<ns::NotificationCenter::Token> datasetsObserver_;
  PDBPlaceRef currentMapPlace_;
};
