/*
 * Keeps the menu, the map's insets and the location switch in step with what is on screen. A
 * tablet shows the menu in a sidebar beside the map and a phone presents it as a navigation stack
 * over the map, so most operations branch on the idiom first. The sidebar's callbacks set one
 * retracted share from 0 to 1, which the map insets are computed from, while changes of the map's
 * bounds drive the timer that turns location off. Picking an object on the map borrows the same
 * navigation stack on a phone: a chooser is shown, reports choices to its client, and is then
 * finished, which restores the overlays. Deferred callbacks hold a weak reference to a shared flag
 * and do nothing once the component is gone.
 */
#include "app/shell/VexilAppDelegate+MapHosting.h"

#include <array>
#include <string_view>

#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/settings/SettingsManager.h"
#include "base/Logging.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// The world is 2^32 units across; the visible bounds may reach once past either edge.
constexpr double kWorldSize = 4294967296.0;

// While a screen is up over the map, the menu's hint looks again after this long.
constexpr double kHintRetrySeconds = 0.25;

// Screens a phone's menu keeps on top of its stack when it closes.
constexpr std::array<std::string_view, 2> kReturnableScreens = {"ResultsViewController",
                                                                "AddressResultsViewController"};
// These stay on the stack through a close, so the next opening shows them again unless it first
// pops to the root, as presentMenuWithRecovery(false) does.
constexpr std::array<std::string_view, 4> kKeptOnClose = {"ResultsViewController", "AddressResultsViewController",
                                                          "PDBPlaceDetailViewController", "GroupDetailViewController"};

// Matches the exact class name, so a screen whose className() differs in any way is not found. A
// null screen matches nothing.
template <size_t N>
bool IsOneOf(const ui::ViewController* screen, const std::array<std::string_view, N>& names) {
  if (!screen) return false;
  const std::string name = screen->className();
  for (std::string_view each : names) {
    if (name == each) return true;
  }
  return false;
}

// Whether anything is up over the map screen, or on its way (a loading box stands for the
// screen it is making; a screen asked for waits while the one before it goes; a sheet's
// choice runs once the sheet has gone). A hint let up beside what is on its way would go
// up first, over it or in its way.
bool ScreenOverMap(const MapHostingHost& host) {
  // Waiting screens count even though nothing is presented yet, so this is asked before any look
  // at the view hierarchy.
  if (host.screensWaiting()) return true;
  std::shared_ptr<ui::ViewController> map = host.mapViewController();
  // Uses the view only if it is already loaded, so that asking the question does not itself build
  // the map screen.
  std::shared_ptr<ui::View> view = map ? map->viewIfLoaded() : nullptr;
  ui::Window* window = view ? view->window() : nullptr;
  // A screen may be presented from the window's root rather than from the map, so the root is what
  // gets asked. Without a window the map screen stands in for it.
  std::shared_ptr<ui::ViewController> root = window ? window->rootViewController() : map;
  if (root && (root->presentedViewController() || root->isFinishingDismissal())) return true;
  auto application = ui::Application::sharedApplication();
  return application && application->isIgnoringInteractionEvents();
}

// The hint of a closed menu is about the map: it waits until what the user went to the
// menu for (a sheet, a screen, an alert) is gone, rather than covering it.
void OfferMenuDismissedHint(MapHostingHost& host, std::weak_ptr<bool> alive) {
  // The flag is tested first because host is held by reference through the delayed retry: once the
  // component has gone, neither it nor the settings are consulted. A hint already displayed ends
  // the retries too.
  if (!alive.lock() || SettingsManager::sharedManager()->hintDisplayed(MapHostingComponent::kMenuDismissedHint)) return;
  if (ScreenOverMap(host)) {
    // Each retry goes through the whole test again, so the wait lasts as long as the screens do,
    // and a hint displayed elsewhere meanwhile stops it.
    dispatch::after(kHintRetrySeconds, dispatch::mainQueue(), [&host, alive] { OfferMenuDismissedHint(host, alive); });
    return;
  }
  host.presentLocalizedHintMessage(MapHostingComponent::kMenuDismissedHint);
}

}  // namespace

// One instance serves both the phone's menu stack and the tablet's sidebar stack, which is why the
// navigation controller is passed along for the handler to tell them apart.
class MapHostingComponent::NavigationDelegate : public ui::NavigationControllerDelegate {
 public:
  explicit NavigationDelegate(MapHostingComponent& hosting) : hosting_(hosting) {}
  void willShowViewController(ui::NavigationController* navigation, ui::ViewController* screen,
                              bool animated) override {
    hosting_.navigationControllerWillShowViewControllerAnimated(navigation, screen, animated);
  }

 private:
  MapHostingComponent& hosting_;
};

MapHostingComponent::MapHostingComponent(MapHostingHost& host)
    : host_(host), navigationDelegate_(std::make_shared<NavigationDelegate>(*this)) {}

MapHostingComponent::~MapHostingComponent() {
  *alive_ = false;
  // The run loop may still hold a scheduled timer, so it is stopped here rather than left to fire
  // for a component that is gone.
  if (gpsDisableTimer_) gpsDisableTimer_->invalidate();
}

std::shared_ptr<ui::NavigationControllerDelegate> MapHostingComponent::navigationDelegate() const {
  return navigationDelegate_;
}

bool MapHostingComponent::tablet() const {
  return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Tablet;
}

// Only a phone gets a navigation stack here; on a tablet menuNav_ stays null and the sidebar's own
// navigation is used. The old stack is dropped first, so a null menu leaves none behind.
void MapHostingComponent::setMenu(std::shared_ptr<HostedMenu> menu) {
  menu_ = std::move(menu);
  menuNav_.reset();
  if (!menu_ || tablet()) return;
  menuNav_ = ui::NavigationController::create(menu_->viewController());
  menuNav_->setDelegate(navigationDelegate_);
}

void MapHostingComponent::setSidebar(std::shared_ptr<HostedSidebar> sidebar) {
  sidebar_ = std::move(sidebar);
  if (!sidebar_) return;
  sidebar_->navigation().setDelegate(navigationDelegate_);
  // The retracted width is a property of the sidebar object, so each new sidebar has to be given
  // it again.
  configureSidebarRetraction();
}

// ---- GPS auto-off.

bool MapHostingComponent::locationInsideBounds(Vec2Cd location, const Bounds2Cd& bounds) {
  // Bounds may run past the world's edge while the location does not, so a value failing one side
  // is tried again one world over. With bounds from -100 to 200 and v = 4294967246, v passes the
  // lower test, fails the upper one, and v - 2^32 = -50 lies within, so it counts as inside.
  auto inAxis = [](double v, double lo, double hi) {
    auto within = [&](double u) { return u >= lo && u <= hi; };
    return (v >= lo || within(v + kWorldSize)) && (v <= hi || within(v - kWorldSize));
  };
  return inAxis(location.x, bounds.min().x, bounds.max().x) && inAxis(location.y, bounds.min().y, bounds.max().y);
}

// True only when location is on with a signal, the map is not locked to it, nothing is being
// recorded or navigated, the location is out of view, and the active object is not a waypoint
// navigation object. Any one of these failing keeps location on.
bool MapHostingComponent::shouldDisableGPS() {
  MapView* map = host_.mapView();
  if (!map || !host_.locationEnabled() || !host_.locationHasSignal() || map->centerLocked()) return false;
  if (host_.recordingActive() || host_.navigationActive()) return false;
  if (locationInsideBounds(map->currentLocation(), map->mapBounds())) return false;
  UserObject* active = host_.activeObject();
  return !(active && host_.isWaypointNavObject(active));
}

void MapHostingComponent::mapBoundsChanged() {
  if (!host_.appInitFinished()) return;
  if (shouldDisableGPS()) {
    // A running timer is left alone: moving the map around while still away from the location does
    // not restart the count. Only a change of bounds that makes the condition false cancels it.
    if (gpsDisableTimer_) return;
    std::weak_ptr<bool> alive = alive_;
    gpsDisableTimer_ = ns::Timer::scheduledTimer(kGPSDisableSeconds, false, [this, alive](ns::Timer&) {
      if (alive.lock()) gpsDisableTimer();
    });
  } else if (gpsDisableTimer_) {
    gpsDisableTimer_->invalidate();
    gpsDisableTimer_.reset();
  }
}

void MapHostingComponent::gpsDisableTimer() {
  // The spent timer is cleared before anything else, so that a later change of bounds can start a
  // new one. The condition is tested again because a recording or navigation may have begun since
  // without the bounds changing.
  gpsDisableTimer_.reset();
  if (!shouldDisableGPS()) return;
  LOG(INFO) << "Location off: the map stayed away from it";
  host_.setLocationEnabled(false);
}

// ---- Insets.

void MapHostingComponent::updateMapInsetsAnimated(bool animated) {
  // The drag insets are set on every idiom, the map insets only where there is a sidebar. Call
  // this whenever the retracted share or the overlay insets change.
  MapView* map = host_.mapView();
  if (!map) return;
  const bool isTablet = tablet();
  double sidebarInset = 0;
  if (isTablet && sidebar_) {
    const double p = sidebarPercentRetracted_;
    // Blends the two widths by the retracted share. With a width of 320, a retracted width of 60
    // and a share of 0.25, the inset is 240 + 15 = 255.
    sidebarInset = (1 - p) * sidebar_->width() + p * sidebar_->retractedWidth();
    map->setMapInsetsAnimated({0, 0, 0, sidebarInset}, animated);
  }
  const ui::EdgeInsets overlay = mapScreen_ ? mapScreen_->overlayInsets() : ui::EdgeInsets{};
  const double edge = isTablet ? kTabletDragInset : kPhoneDragInset;
  const double top = isTablet ? kTabletDragInsetTop : kPhoneDragInsetTop;
  map->setDragInsets({top + overlay.top, edge, edge + overlay.bottom, sidebarInset + edge});
}

void MapHostingComponent::updateSidebarInsets() {
  if (!tablet() || !sidebar_ || !mapScreen_) return;
  mapScreen_->setOverlayInsets(sidebar_->contentInsets());
}

Vec2Cd MapHostingComponent::mapViewInsetCenter() {
  MapView* map = host_.mapView();
  if (!map) return {0, 0};
  const ui::Point centre = map->centerViewPoint();
  const ui::Point offset = map->contentOffset();
  // The centre is given in content coordinates, so the scroll offset is taken off first: a centre
  // at x = 500 with an offset of 200 is converted from x = 300.
  return map->convertViewPointToMapPointNormalizePixelSnap({centre.x - offset.x, centre.y - offset.y}, false, true);
}

void MapHostingComponent::adjustOverlayFrames(bool animated) {
  if (mapScreen_) mapScreen_->adjustOverlayFramesAnimated(animated);
}

void MapHostingComponent::setMapNeedsDisplay() {
  if (MapView* map = host_.mapView()) map->setNeedsDisplay();
}

// ---- The menu.

bool MapHostingComponent::isSidebarRetracted() const { return tablet() && sidebar_ && sidebar_->retracted(); }

// Compares with this very stack, so another screen presented over the map does not count as the
// menu. It is false on a tablet, where menuNav_ is null.
bool MapHostingComponent::isMenuStackPresented() const {
  auto map = host_.mapViewController();
  return map && menuNav_ && map->presentedViewController() == menuNav_;
}

void MapHostingComponent::showSidebarAnimatedOffscreenAction(Completion action) {
  if (tablet() && sidebar_) sidebar_->showAnimatedOffscreenAction(true, std::move(action));
}

// Pushes the screens in order, so the last one ends on top. On a tablet they go into the sidebar,
// which is shown first if retracted; on a phone they go onto a navigation stack already presented
// over the map, or else onto the menu's own stack, which this does not present.
void MapHostingComponent::presentViewControllersFromMenuAnimated(const std::vector<ViewControllerPtr>& screens,
                                                                 bool animated) {
  if (screens.empty()) return;
  if (tablet()) {
    if (!sidebar_) {
      LOG(INFO) << "No sidebar to show a screen in";
      return;
    }
    ui::NavigationController& navigation = sidebar_->navigation();
    // A stack of one means only the menu itself is there. With more screens below, the ordinary
    // back button already leads somewhere.
    if (menu_ && menu_->retracted() && navigation.viewControllers().size() == 1) {
      // The strip has no way back to the map: the first screen gets one.
      std::weak_ptr<bool> alive = alive_;
      screens.front()->navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle(
          LocalizedString("Close"), ui::BarButtonItemStyle::Plain, [this, alive](ui::BarButtonItem&) {
            if (alive.lock()) closeModalViewController();
          }));
    }
    if (sidebar_->retracted()) {
      std::weak_ptr<HostedSidebar> weakSidebar = sidebar_;
      // The pushes wait for the sidebar's offscreen step and are not animated, so the screens come
      // in with the sidebar rather than sliding inside it. The sidebar is held weakly, as it may
      // be replaced before then.
      sidebar_->showAnimatedOffscreenAction(true, [weakSidebar, screens] {
        auto sidebar = weakSidebar.lock();
        if (!sidebar) return;
        for (const auto& screen : screens) sidebar->navigation().pushViewController(screen, false);
      });
    } else {
      for (const auto& screen : screens) navigation.pushViewController(screen, animated);
    }
    return;
  }
  std::shared_ptr<ui::NavigationController> target = menuNav_;
  if (auto map = host_.mapViewController()) {
    if (auto presented = std::dynamic_pointer_cast<ui::NavigationController>(map->presentedViewController()))
      target = presented;
  }
  if (!target) {
    LOG(INFO) << "No menu stack to show a screen in";
    return;
  }
  for (const auto& screen : screens) target->pushViewController(screen, animated);
}

void MapHostingComponent::closeModalViewControllerAnimated(bool animated) {
  auto map = host_.mapViewController();
  auto presented = map ? map->presentedViewController() : nullptr;
  // Something other than the menu is dismissed on its own and the menu is left as it was; the next
  // call then closes the menu.
  if (presented && presented != menuNav_) {
    map->dismissViewController(animated);
    return;
  }
  closeMenuAnimated(animated);
}

void MapHostingComponent::toggleMenu() {
  if (tablet()) {
    if (!sidebar_) return;
    if (!sidebar_->retracted())
      sidebar_->retractAnimatedCompletion(true, nullptr);
    else
      presentMenuWithRecovery(false);
    return;
  }
  if (isMenuStackPresented())
    closeMenuAnimated(true);
  else
    presentMenuWithRecovery(false);
}

// With recovery the stack is shown as it was left; without it the menu is first popped to its
// root, scrolled up and its search cancelled. On a tablet that reset waits for the sidebar's
// offscreen step.
void MapHostingComponent::presentMenuWithRecovery(bool recovery) {
  if (tablet()) {
    if (!sidebar_) return;
    std::weak_ptr<bool> alive = alive_;
    sidebar_->showAnimatedOffscreenAction(true, recovery ? Completion{} : Completion{[this, alive] {
                                            if (alive.lock()) popAndTopMenuAnimated(false);
                                          }});
    return;
  }
  if (!menuNav_) {
    LOG(INFO) << "No menu to present";
    return;
  }
  if (!recovery) popAndTopMenuAnimated(false);
  host_.presentModalViewControllerAnimated(menuNav_, true);
}

// The completion runs at once when there is nothing to close. On a phone with the menu up it runs
// one main queue turn after the dismissal ends, and not at all if the component has gone by then.
void MapHostingComponent::closeMenuAnimatedCompletion(bool animated, Completion completion) {
  if (tablet()) {
    if (sidebar_ && sidebar_->embedded())
      sidebar_->retractAnimatedCompletion(animated, std::move(completion));
    else if (completion)
      completion();
  } else if (isMenuStackPresented()) {
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ui::NavigationController> weakNav = menuNav_;
    // The screen on top as the menu closes; one pushed since (a link's screen, the menu
    // opened again) is not this closing's to take away.
    std::weak_ptr<ui::ViewController> closing = menuNav_->topViewController();
    host_.mapViewController()->dismissViewController(animated, [this, alive, weakNav, closing, completion] {
      // The extra turn lets the dismissal finish, so that isMenuStackPresented() below tells a
      // menu opened again from the one just closed.
      dispatch::async(dispatch::mainQueue(), [this, alive, weakNav, closing, completion] {
        if (!alive.lock()) return;
        if (auto nav = weakNav.lock()) {
          auto top = nav->topViewController();
          // Lists of results stay, so that reopening the menu returns to them.
          if (top && top == closing.lock() && !isMenuStackPresented() && !IsOneOf(top.get(), kKeptOnClose))
            nav->popViewController(false);
        }
        if (completion) completion();
        OfferMenuDismissedHint(host_, alive);
      });
    });
  } else if (completion) {
    completion();
  }
  // This does not wait for the dismissal: the map and its overlays are brought up to date while
  // the menu is still leaving.
  setMapNeedsDisplay();
  adjustOverlayFrames(animated);
}

void MapHostingComponent::popAndTopMenuAnimated(bool animated) {
  ui::NavigationController* navigation = tablet() ? (sidebar_ ? &sidebar_->navigation() : nullptr) : menuNav_.get();
  // Popping comes before the menu is scrolled and its search cancelled, and both of those happen
  // even when there is no stack to pop.
  if (navigation) navigation->popToRootViewController(animated);
  if (menu_) {
    menu_->scrollToTopAnimated(false);
    menu_->cancelOmniSearch();
  }
}

void MapHostingComponent::configureSidebarRetraction() {
  if (!sidebar_) return;
  // A width of 0 makes the sidebar retract fully, without leaving a strip. This has to run again
  // when the setting changes.
  sidebar_->setRetractedWidth(SettingsManager::sharedManager()->allowMenuRetract() ? kSidebarRetractedWidth : 0);
}

void MapHostingComponent::navigationControllerWillShowViewControllerAnimated(ui::NavigationController* navigation,
                                                                             ui::ViewController* screen,
                                                                             bool animated) {
  if (!navigation) return;
  const bool isMenu = menu_ && screen && screen == menu_->viewController().get();
  if (tablet()) {
    // In the sidebar the menu goes without a navigation bar, while every other screen gets one
    // back. On a phone only the menu's arrival touches the bar.
    navigation->setNavigationBarHidden(isMenu, animated);
    // A screen opened from the strip shows the sidebar over the strip's layout; the menu
    // that comes back in the shown sidebar (a pop, the edge swipe) shows whole again, as
    // the sidebar shown over the menu itself makes it.
    if (isMenu && menu_->retracted() && sidebar_ && navigation == &sidebar_->navigation() && !sidebar_->retracted())
      menu_->setRetracted(false);
  } else if (isMenu) {
    navigation->setNavigationBarHidden(false, false);
  }
}

bool MapHostingComponent::isViewControllerReturnable(const ui::ViewController* screen) const {
  if (IsOneOf(screen, kReturnableScreens)) return true;
  // The menu itself is worth returning to only while a search is active in it.
  if (menu_ && screen && screen == menu_->viewController().get()) return menu_->searchControllerActive();
  return false;
}

// ---- The sidebar's callbacks.

void MapHostingComponent::willShowSidebar() {
  // The share is set before the insets are updated, as they are computed from it; the overlays
  // follow last.
  sidebarPercentRetracted_ = 0;
  updateMapInsetsAnimated(true);
  adjustOverlayFrames(true);
}

void MapHostingComponent::didShowSidebar() {
  if (!sidebar_ || !menu_) return;
  // The menu is laid out whole only when it is on top; under another screen it keeps the strip's
  // layout until navigation brings it back.
  if (sidebar_->navigation().topViewController() == menu_->viewController()) menu_->setRetracted(false);
}

void MapHostingComponent::willRetractSidebar() {
  sidebarPercentRetracted_ = 1;
  updateMapInsetsAnimated(true);
  adjustOverlayFrames(true);
  host_.resignKeyboard();
}

void MapHostingComponent::didRetractSidebar() {
  // When no strip is allowed the sidebar is gone altogether, so its stack is left as it stands.
  if (!SettingsManager::sharedManager()->allowMenuRetract() || !sidebar_) return;
  sidebar_->navigation().popToRootViewController(false);
  if (menu_) menu_->setRetracted(true);
  std::weak_ptr<HostedSidebar> weakSidebar = sidebar_;
  // Hiding the bar waits for the next turn, after the pop above has had its own effect on the bar.
  dispatch::async(dispatch::mainQueue(), [weakSidebar] {
    if (auto sidebar = weakSidebar.lock()) sidebar->navigation().setNavigationBarHidden(true, false);
  });
}

// The menu takes its whole layout as soon as the drag begins, so what is uncovered is the full
// menu and not the strip.
void MapHostingComponent::beginRetractableTransition() {
  if (menu_ && menu_->retracted()) menu_->setRetracted(false);
}

void MapHostingComponent::updateRetractableTransition(double fraction) {
  const bool retracted = sidebar_ && sidebar_->retracted();
  // The fraction is progress away from the resting state. At 0.25, a retracted sidebar gives a
  // share of 0.75 and a shown one gives 0.25.
  sidebarPercentRetracted_ = retracted ? 1 - fraction : fraction;
  updateMapInsetsAnimated(false);
  adjustOverlayFrames(false);
}

void MapHostingComponent::cancelRetractableTransition() {
  // Puts the menu's layout back to match the sidebar, undoing what the start of the drag changed.
  if (menu_ && sidebar_) menu_->setRetracted(sidebar_->retracted());
}

// ---- The map chooser.

void MapHostingComponent::showMapChooser(std::shared_ptr<MapChooserClient> client) {
  if (tablet() || !client) return;
  auto screen = client->chooserScreen();
  ui::NavigationController* navigation = screen ? screen->navigationController() : nullptr;
  if (!navigation || !chooserFactory_) {
    LOG(INFO) << "No chooser to pick objects on the map with";
    return;
  }
  // The covered view is taken before the chooser is pushed, since afterwards the chooser would be
  // on top.
  std::shared_ptr<ui::View> covered;
  if (auto top = navigation->topViewController()) covered = top->view();
  chooserCoveredView_ = covered;
  // The client is held weakly from here on, so its owner has to keep it alive while the user
  // picks.
  chooserDelegate_ = std::move(client);
  mapChooser_ = chooserFactory_(host_.mapView());
  if (mapChooser_) navigation->pushViewController(mapChooser_, true);
  if (mapScreen_) mapScreen_->setOverlaysVisible(false);
  mapChooserHideNonPaths();
  std::weak_ptr<bool> alive = alive_;
  ui::View::animate(kChooserFadeSeconds, [this, alive, covered] {
    if (covered) covered->setAlpha(0);
    if (alive.lock()) adjustOverlayFrames(false);
  });
}

void MapHostingComponent::mapChooserHideNonPaths() {
  // Each hide drops the top of the active stack; stop when it does not.
  UserObject* last = nullptr;
  // A path on top ends the loop with the path still active. The check against the last object
  // prevents an endless loop when hiding leaves the same one in place.
  while (UserObject* active = host_.activeObject()) {
    if (active == last || IsPathKind(active->kind)) break;
    last = active;
    host_.hideObject();
  }
  if (mapScreen_) mapScreen_->hideInfoView();
}

void MapHostingComponent::mapChooserChoseObject() {
  // The client is told before the hiding below, which may change which object is active.
  if (auto client = chooserDelegate_.lock()) client->viewControllerDidSelectObject(nullptr, host_.activeObject());
  mapChooserHideNonPaths();
}

void MapHostingComponent::mapChooserFinished() {
  mapChooserHideNonPaths();
  // Held strongly for the rest of the call, because the weak reference is cleared before the
  // client is told that the selection has ended.
  std::shared_ptr<MapChooserClient> former = chooserDelegate_.lock();
  if (former) {
    auto screen = former->chooserScreen();
    ui::NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    if (auto top = navigation ? navigation->topViewController() : nullptr) top->view()->setAlpha(1);
  }
  // The covered view is restored on its own as well, since the screen now on top need not be the
  // one that was faded.
  if (auto covered = chooserCoveredView_.lock()) covered->setAlpha(1);
  chooserDelegate_.reset();
  chooserCoveredView_.reset();
  if (former) former->viewControllerDidFinishObjectSelection(nullptr);
  if (mapScreen_) mapScreen_->setOverlaysVisible(true);
  mapChooser_.reset();
  if (mapScreen_) mapScreen_->showInfoView();
}
