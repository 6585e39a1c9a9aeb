/*
 * Runs the menu screen in two forms: a full one with a search field, creation buttons and further
 * sections, and a retracted one that begins with icon rows. The table is rebuilt from the
 * retracted flag, which is read from the settings on loading and saved whenever it changes. Most
 * rows just send a call to the application delegate. While the full menu is in a window, the place
 * at the map's centre is looked up and handed to the search controller. The wait for a new pin's
 * location lives in program-wide variables, so it goes on after the menu has closed.
 */
#include "app/shell/MenuViewController.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManagement.h"
#include "app/guides/screens/GuidesListViewController.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/PDBHelper.h"
#include "app/settings/AppConstants.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/OVActivityTableViewCell.h"
#include "app/toolkit/OVButtonsTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISearchBar+OVStyle.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/String.h"
#include "platform/ns/Timer.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

// One new-pin request waits for a fix at a time, program-wide. Each request has its own
// number, so a task whose wait already ended (timed out or refused) makes no pin when a
// fix comes later.
bool gNewPinWaiting = false;
// Incremented before use, so the first request is number 1 and 0 belongs to no request.
uint64_t gNewPinRequest = 0;
// Held so that a fix or a refusal can cancel the timeout; null while no request waits.
std::shared_ptr<ns::Timer> gNewPinTimer;
// The name of new pins.
const std::string kNewPinName;

using Row = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// A disclosure row whose action sends one call to the application delegate. The delegate
// is looked up when the row is tapped, so a row outliving it does nothing harmful.
struct PresenterEntry {
  const char* name;
  const char* icon;
  // Taking the services as an argument lets an entry be either a plain member function pointer or
  // a lambda that adds arguments of its own.
  std::function<void(AppServices&)> present;
};

std::vector<Row::Ref> PresenterRows(std::initializer_list<PresenterEntry> entries) {
  std::vector<Row::Ref> rows;
  for (const PresenterEntry& entry : entries) {
    // The function is copied into the action because the entries live no longer than this call,
    // while the row is tapped later.
    rows.push_back(Row::infoWithTypeNameIconAction(DisclosureActionTableViewCellType, entry.name,
                                                   ui::Image::named(entry.icon),
                                                   [present = entry.present](Row&) { present(sharedAppDelegate()); }));
  }
  return rows;
}

}  // namespace

std::shared_ptr<MenuViewController> MenuViewController::create() { return make<MenuViewController>(); }

MenuViewController::~MenuViewController() {
  // Normally viewDidDisappear has already dropped this observer; this covers a menu destroyed
  // without it. The datasets observer stays registered from loading until here.
  if (boundsObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*boundsObserver_);
  if (datasetsObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*datasetsObserver_);
}

bool MenuViewController::IsTablet() {
  return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Tablet;
}

bool MenuViewController::newPinWaitsForFix() { return gNewPinWaiting; }

// ---- set-up and appearing

void MenuViewController::viewDidLoad() {
  ActionTableViewController::viewDidLoad();
  setClearsSelectionOnViewWillAppear(true);
  setTitle(LocalizedString("Sidebar.Title"));
  searchController_ = ui::SearchController::create(nullptr);

  // Phones get a title label and a button that closes the menu and returns to the map; tablets
  // keep the plain title set above.
  if (!IsTablet()) {
    auto bar = navigationController() ? navigationController()->navigationBar() : nullptr;
    auto label = ui::Label::create(bar ? bar->bounds() : ui::Rect{});
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin);
    const auto font = ui::Font::boldSystemFontOfSize(kTitleFontSize);
    // The title is one text in two colours: the application's name in the tint colour, then a
    // space and the menu's title in white.
    ui::AttributedString title(ns::uppercase(kApplicationName), {font, ovTintColor()});
    title.appendString(" " + ns::uppercase(LocalizedString("Sidebar.Title")), {font, ui::Color::whiteColor()});
    label->setAttributedText(title);
    label->sizeToFit();
    navigationItem()->setTitleView(label);
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::createWithTitle(LocalizedString("Map"), ui::BarButtonItemStyle::Plain,
                                           [](ui::BarButtonItem&) { sharedAppDelegate().closeModalViewController(); }));
  }

  searchController_->setHidesNavigationBarDuringPresentation(false);
  auto searchBar = searchController_->searchBar();
  searchBar->setPlaceholder(LocalizedString("Sidebar.Searchbar.Placeholder"));
  makeOVStyleOutline(*searchBar);
  searchBar->setShowsBookmarkButton(true);
  searchBar->setBookmarkButtonImage(ui::Image::named("info-coordinates"));
  searchBar->setDelegate(std::dynamic_pointer_cast<ui::SearchBarDelegate>(shared_from_this()));
  // The search works in this menu's own table view, so viewWillAppear must not build the menu's
  // contents while a search is active.
  omniController_ =
      OmniSearchController::create(searchController_, shared_from_this(), tableView(), OmniSearchController::kAllTypes);
  omniController_->setDelegate(std::dynamic_pointer_cast<OmniSearchControllerDelegate>(shared_from_this()));
  omniController_->setCurrentMapPlace(currentMapPlace_);
  omniController_->setGuidesDataset(GuidesDatasetTitles::ofInstalledGuides());
  // The datasets are loaded anew right after this is posted, on this turn of the main
  // queue: the activity row looks at them on the next.
  std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
  datasetsObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
      kUpdateInvalidatedDataNotification, nullptr, [weakSelf](const ns::Notification&) {
        dispatch::async(dispatch::mainQueue(), [weakSelf] {
          auto self = std::static_pointer_cast<MenuViewController>(weakSelf.lock());
          // The menu may be gone by the next turn, and a retracted menu has no activity cell.
          if (self && self->activityCell_) self->activityCell_->refresh();
        });
      });

  // Set directly and not through setRetracted, which would save the value again and build the
  // contents too early. The first viewWillAppear builds them from this flag.
  retracted_ = SettingsManager::sharedManager()->menuRetracted();
}

void MenuViewController::viewWillAppear(bool animated) {
  ActionTableViewController::viewWillAppear(animated);
  // The contents are built at the first appearance and kept for later ones; after that
  // setRetracted rebuilds them.
  if (sections().empty() && !searchController_->isActive()) loadContents();
  if (activityCell_) activityCell_->refresh();
  updateCurrentMapInfo();
  // The observer exists from here until viewDidDisappear, so a hidden menu starts no place
  // lookups. The check prevents a second registration if this method runs twice in between.
  if (!boundsObserver_) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    boundsObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        kMapViewDidChangeBounds, nullptr, [weak](const ns::Notification& notification) {
          if (auto self = std::static_pointer_cast<MenuViewController>(weak.lock()))
            self->mapBoundsChanged(notification);
        });
  }
}

void MenuViewController::viewDidAppear(bool animated) {
  ActionTableViewController::viewDidAppear(animated);
  sharedAppDelegate().presentLocalizedHintMessage(IsTablet() ? "Hint.Menu.iPad" : "Hint.Menu.iPhone");
  if (IsTablet()) {
    // A recognizer left from an earlier appearance is removed first, so that one tap does not call
    // singleTap twice.
    if (tapRecognizer_) view()->removeGestureRecognizer(tapRecognizer_.get());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    tapRecognizer_ = ui::TapGestureRecognizer::create(this, [weak](ui::GestureRecognizer& recognizer) {
      if (auto self = std::static_pointer_cast<MenuViewController>(weak.lock())) self->singleTap(recognizer);
    });
    // As the recognizer's delegate, the menu decides in gestureRecognizerShouldBegin which taps
    // count.
    tapRecognizer_->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this()));
    view()->addGestureRecognizer(tapRecognizer_);
  }
}

void MenuViewController::viewDidDisappear(bool animated) {
  ActionTableViewController::viewDidDisappear(animated);
  if (boundsObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*boundsObserver_);
  boundsObserver_.reset();
  if (tapRecognizer_) view()->removeGestureRecognizer(tapRecognizer_.get());
  tapRecognizer_.reset();
}

void MenuViewController::viewDidLayoutSubviews() {
  ActionTableViewController::viewDidLayoutSubviews();
  // The strip's centring depends on the table's height, so it is worked out again after each
  // layout.
  updateContentInsets();
}

// ---- contents

void MenuViewController::loadContents() {
  std::vector<Section::Ref> sections;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Turns a member function into a callable that holds the menu weakly and does nothing once the
  // menu is gone.
  auto menuAction = [weak](void (MenuViewController::*action)()) {
    return [weak, action] {
      if (auto self = std::static_pointer_cast<MenuViewController>(weak.lock())) ((*self).*action)();
    };
  };

  // The cell belongs to the contents being replaced. Without the reset, a retracted menu would go
  // on refreshing a cell that is no longer shown.
  activityCell_.reset();
  if (retracted_) {
    // Makes an icon row with an empty title and fits an action without arguments to the signature
    // that rows expect.
    auto strip = [&](const char* icon, std::function<void()> action) {
      return Row::infoWithTypeNameIconAction(DefaultActionTableViewCellType, "", ui::Image::named(icon),
                                             [action](Row&) { action(); });
    };
    sections.push_back(Section::infoWithTitleAndItems(
        std::nullopt, {strip("info-search", [] { sharedAppDelegate().presentOmniSearch(); }),
                       strip("info-pin", menuAction(&MenuViewController::newPin)),
                       strip("info-route", menuAction(&MenuViewController::newRoute)),
                       strip("info-track", menuAction(&MenuViewController::newTrack))}));
  } else {
    auto activity = OVActivityTableViewCell::create("__activityCell");
    activityCell_ = activity;
    auto buttons = OVButtonsTableViewCell::create("__newButtonsCell");
    buttons->addButtonWithTitleImageAction("Sidebar.NewPin", ui::Image::named("overlay-pin"),
                                           menuAction(&MenuViewController::newPin));
    buttons->addButtonWithTitleImageAction("Sidebar.NewRoute", ui::Image::named("overlay-route"),
                                           menuAction(&MenuViewController::newRoute));
    buttons->addButtonWithTitleImageAction("Sidebar.NewTrack", ui::Image::named("overlay-track"),
                                           menuAction(&MenuViewController::newTrack));
    // The activity row takes its height from the cell's own frame, while the buttons row has a
    // fixed one.
    sections.push_back(Section::infoWithTitleAndItems(
        std::nullopt, {Row::infoWithCustomCellFullyCustomHeight(activity, true, activity->frame().height()),
                       Row::infoWithCustomCellFullyCustomHeight(buttons, true, kNewButtonsRowHeight)}));
  }

  // This section appears in both forms of the menu. Favorites needs a lambda because its call
  // takes an argument.
  sections.push_back(Section::infoWithTitleAndItems(
      std::nullopt,
      PresenterRows({{"Sidebar.Maps", "info-map", &AppServices::presentSearchViewControllerAllMaps},
                     {"Sidebar.Guides", "info-guide", &AppServices::presentGuidesViewController},
                     {"Sidebar.Favorites", "info-all-favs",
                      [](AppServices& app) { app.presentFavoritesViewControllerForType(-1); }},
                     {"Sidebar.Groups", "info-by-type", &AppServices::presentGroupsViewController},
                     {"Sidebar.Search.Nearby", "info-nearby", &AppServices::presentSearchViewControllerNearby},
                     {"Sidebar.Search.Contacts", "info-contacts", &AppServices::presentSearchViewControllerContacts},
                     {"Sidebar.Search.Recents", "info-recent", &AppServices::presentSearchViewControllerRecents},
                     {"Sidebar.Settings.Header", "info-settings", &AppServices::presentSettingsViewController}})));
  // The tools and information sections belong to the full menu alone.
  if (!retracted_) {
    sections.push_back(Section::infoWithTitleAndItems(
        "Sidebar.Tools.Header",
        PresenterRows(
            {{"Sidebar.ExportImport.ShareMapCurrentLocation", "info-share",
              &AppServices::presentShareCurrentLocationViewController},
             {"Sidebar.ExportImport.ShareMapScreenshot", "info-screenshot",
              &AppServices::presentShareMapScreenshotViewController},
             {"Sidebar.ExportImport.Export", "info-export", &AppServices::presentExportViewController},
             {"Sidebar.ExportImport.Import", "info-import", &AppServices::presentImportFileSelectionViewController}})));
    sections.push_back(Section::infoWithTitleAndItems(
        "Sidebar.Info.Header",
        PresenterRows({{"Sidebar.Info.HelpManual", "info-guide", &AppServices::presentHelpManualViewController},
                       {"Sidebar.Info.MapLegend", "info-map-legend", &AppServices::presentMapLegendViewController},
                       {"Sidebar.Info.Contact", "info-contact", &AppServices::presentContactViewController},
                       {"Sidebar.Info.About", "info-about", &AppServices::presentAboutViewController}})));
  }

  auto table = tableView();
  // The search field is the table's header, so the retracted menu has none. Scrolling and bouncing
  // are turned off with it, because updateContentInsets holds the strip centred.
  table->setTableHeaderView(retracted_ ? nullptr : searchController_->searchBar());
  table->setScrollEnabled(!retracted_);
  table->setBounces(!retracted_);
  setSections(sections);
  // Comes after the new sections are set, since the centring uses the height of the table's
  // content.
  updateContentInsets();
}

void MenuViewController::setRetracted(bool retracted) {
  // An unchanged value ends here, so activateOmniSearch can ask for the full menu each time
  // without a rebuild.
  if (retracted == retracted_) return;
  // The search ends before the flag changes, because loadContents takes the search bar out of the
  // table when the menu retracts.
  cancelOmniSearch();
  retracted_ = retracted;
  SettingsManager::sharedManager()->setMenuRetracted(retracted);
  loadContents();
  // A retracted menu does no lookups, so one that has just been expanded catches up with the map
  // here.
  updateCurrentMapInfo();
  if (IsTablet()) {
    auto table = tableView();
    table->setBackgroundColor(retracted ? ui::Color::colorWithWhiteAlpha(kRetractedTableWhite, kRetractedTableAlpha)
                                        : nullptr);
    // Cells already on screen are recoloured at once; those that appear later get the same colour
    // in willDisplayCell.
    for (const auto& cell : table->visibleCells())
      cell->setBackgroundColor(retracted ? ui::Color::clearColor() : ovCellBackgroundColor());
  }
}

void MenuViewController::willDisplayCell(ui::TableView* tableView, ui::TableViewCell* cell, ui::IndexPath indexPath) {
  ActionTableViewController::willDisplayCell(tableView, cell, indexPath);
  // Set after the base class has prepared the cell, so that this colour is the one that stays.
  if (IsTablet()) cell->setBackgroundColor(retracted_ ? ui::Color::clearColor() : ovCellBackgroundColor());
}

void MenuViewController::updateContentInsets() {
  if (!IsTablet() || !isViewLoaded()) return;
  auto table = tableView();
  if (retracted_) {
    // Centres the strip of icons vertically.
    scrollToTopAnimated(false);
    // Half of the free height becomes the top inset: a table 800 high with 500 of content gets
    // 150.
    table->setContentInset({(table->bounds().height() - table->contentSize().height) * 0.5, 0, 0, 0});
  } else {
    table->setContentInset({});
    // The sidebar hides its bar over the menu, so the list starts under the status bar: a
    // list resting at its top keeps the search field below it.
    const double top = -table->adjustedContentInset().top;
    const ui::Point offset = table->contentOffset();
    // With an adjusted top inset of 20, top is -20: a list at offset 0 moves to -20, while one
    // scrolled to 35 stays put. Comparing with top avoids setting the same offset again on each
    // layout.
    if (offset.y <= 0 && offset.y != top) table->setContentOffset({offset.x, top}, false);
  }
}

// ---- the strip's tap (tablets)

bool MenuViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  // Other recognizers that ask this delegate are let through unchanged.
  if (&recognizer != tapRecognizer_.get()) return true;
  if (!retracted_) return false;
  auto table = tableView();
  // A tap on a row is left to that row. Just the space around the icons begins the gesture, with
  // the point taken in the table's coordinates.
  return !table->indexPathForRowAtPoint(recognizer.locationInView(table.get())).has_value();
}

void MenuViewController::singleTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() == ui::GestureRecognizerState::Recognized) sharedAppDelegate().presentMenu();
}

// ---- the current map place

void MenuViewController::updateCurrentMapInfo() {
  // There is no lookup before the view is loaded, outside a window, or in the retracted form,
  // which shows no search field.
  if (!isViewLoaded() || !view()->window() || retracted_) return;
  MapView* map = sharedAppDelegate().mapView();
  if (!map) return;
  const Vec2Cd center = map->mapCenter();
  // The conversion drops the fraction, so a centre at 1234.9 is looked up at 1234.
  const Vec2Ci location{static_cast<unsigned int>(center.x), static_cast<unsigned int>(center.y)};
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  PDBHelper::sharedHelper()->currentPlaceForLocationZoomLevelCompletion(
      location, static_cast<int>(map->zoomLevel()), [weak](PDBPlaceRef place) {
        auto self = std::static_pointer_cast<MenuViewController>(weak.lock());
        if (!self) return;
        // Kept in the menu as well as passed on, since viewDidLoad hands this member to the search
        // controller it creates.
        self->currentMapPlace_ = std::move(place);
        if (self->omniController_) self->omniController_->setCurrentMapPlace(self->currentMapPlace_);
      });
}

void MenuViewController::mapBoundsChanged(const ns::Notification& notification) {
  // A notification without the final flag, or with a false one, is ignored, so a map still in
  // motion does not set off a lookup each time.
  const ns::Value* final = notification.userInfo.find(kMapViewDidChangeBoundsFinal);
  if (final && final->boolValue()) updateCurrentMapInfo();
}

// ---- search

void MenuViewController::activateOmniSearch() {
  // The search field exists in the full menu alone, so the menu is expanded before the field is
  // given focus.
  setRetracted(false);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Focus is left to the next turn of the main queue, after the work of the current turn, which
  // may have just rebuilt the table.
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = std::static_pointer_cast<MenuViewController>(weak.lock()))
      self->searchController_->searchBar()->becomeFirstResponder();
  });
}

void MenuViewController::cancelOmniSearch() {
  // The null check allows a call before viewDidLoad has created the search controller.
  if (searchController_ && searchController_->isActive()) searchController_->setActive(false);
}

void MenuViewController::omniSearchControllerActivate() {
  searchController_->searchBar()->setShowsBookmarkButton(false);
}

void MenuViewController::omniSearchControllerDeactivate() {
  searchController_->searchBar()->setShowsBookmarkButton(true);
  scrollToTopAnimated(false);
}

void MenuViewController::omniSearchControllerDidSelectSingleObject(OmniSearchController*, RefPtr<UserObject> object) {
  // Without a delegate that takes single objects, the selection is dropped here.
  if (selectorDelegate_ && selectorDelegate_->respondsToDidSelectSingleObject())
    selectorDelegate_->viewControllerDidSelectSingleObject(this, std::move(object));
}

void MenuViewController::searchBarBookmarkButtonClicked(ui::SearchBar*) {
  cancelOmniSearch();
  sharedAppDelegate().presentSearchViewControllerCoordinates();
}

// ---- new pin, route and track

void MenuViewController::endNewPinWait(bool withMessage) {
  // Clears the flag and the timer together, so the next newPin starts afresh. A timeout and a
  // refused location ask for the message; a fix that arrived does not.
  gNewPinWaiting = false;
  if (gNewPinTimer) gNewPinTimer->invalidate();
  gNewPinTimer.reset();
  if (withMessage) sharedAppDelegate().presentLocalizedMessage("Sidebar.NewPin.NoLocation");
}

void MenuViewController::newPin() {
  // A second tap during the wait is ignored, so it neither adds another task nor restarts the
  // timeout.
  if (gNewPinWaiting) return;
  gNewPinWaiting = true;
  // Suppose request 3 times out and the user asks again, which makes request 4. When a fix then
  // reaches both tasks, the first sees that 3 is not 4 and returns, and one pin is made.
  const uint64_t request = ++gNewPinRequest;
  // The menu closes before the fix arrives, so the timer and the task below capture the request
  // number and not the menu.
  sharedAppDelegate().closeMenuAnimatedCompletion(true, nullptr);

  // Without a fix in time the wait ends, so that the user can ask again.
  gNewPinTimer = ns::Timer::scheduledTimer(kNewPinFixWait, false, [request](ns::Timer&) {
    if (gNewPinWaiting && request == gNewPinRequest) endNewPinWait(true);
  });

  auto location = OVLocationManager::sharedManager();
  location->addTask([request](const loc::LocationPtr&, Vec2Cd position) {
    if (!gNewPinWaiting || request != gNewPinRequest) return;
    // The wait ends before the pin is made, so another pin can be requested while this one is
    // still being shown or saved.
    endNewPinWait(false);
    RefPtr<UserObject> pin(
        CreateUserPin(0, {static_cast<unsigned int>(position.x), static_cast<unsigned int>(position.y)}, kNewPinName));
    AppServices& app = sharedAppDelegate();
    MapView* map = app.mapView();
    // The map's centre lock decides how the pin is presented. In both cases the completion holds a
    // reference that keeps the pin alive, and saving is offered just when the presentation
    // succeeded.
    if (map && map->centerLocked()) {
      app.showObjectCompletion(pin.get(), [pin](bool shown) {
        if (shown) sharedAppDelegate().savePinWithCustomizationPrompt(pin.get());
      });
    } else {
      app.selectObjectDismissModalCompletion(pin.get(), false, [pin](bool selected) {
        if (selected) sharedAppDelegate().savePinWithCustomizationPrompt(pin.get());
      });
    }
  });
  // Location refused: the service did not start, and no fix will come.
  if (gNewPinWaiting && request == gNewPinRequest && !location->locationEnabled() &&
      !location->locationEnabledMomentary()) {
    // Reached while this very request still waits; a fix delivered during addTask would have ended
    // it already. Ending it here spares the user the full timeout before newPin works again.
    endNewPinWait(true);
  }
}

void MenuViewController::newRoute() {
  RefPtr<UserRoute> route(new UserRoute);
  route->InitIdentity(true);
  const auto settings = SettingsManager::sharedManager();
  const auto options = settings->defaultTransportationOptions<TransportOptions>();
  route->options = options;
  // Segments the route already has get the same options as the route itself, so that both start
  // from the user's defaults. Segments of other types are left alone.
  for (const auto& segment : route->segments()) {
    if (auto* routeSegment = dynamic_cast<UserRouteSegment*>(segment.get())) routeSegment->options = options;
  }
  route->color = settings->routeColor();
  // The completion's reference keeps the route alive until it has been shown. The route's own
  // screen opens after that, and not at all if showing failed or no screen exists for it.
  sharedAppDelegate().showObjectCompletion(route.get(), [route](bool shown) {
    if (!shown) return;
    AppServices& app = sharedAppDelegate();
    if (auto screen = app.viewControllerForObject(route.get())) app.presentViewControllerFromMenu(screen);
  });
}

void MenuViewController::newTrack() {
  AppServices& app = sharedAppDelegate();
  RefPtr<UserObject> track(app.startTrack());
  // When the delegate starts no track there is nothing to show, and the menu stays open.
  if (!track) return;
  app.showObjectCompletion(track.get(), [](bool shown) {
    // Unlike newPin, this closes the menu after the object has been shown, so a failure leaves the
    // menu where it was.
    if (shown) sharedAppDelegate().closeMenuAnimatedCompletion(true, nullptr);
  });
}
