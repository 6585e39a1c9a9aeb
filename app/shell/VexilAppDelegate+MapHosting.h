// What the delegate does around the map screen: it switches location off when the user
// has looked away from it for a minute, keeps the map's insets in step with the sidebar,
// hosts the menu (in the sidebar at the right edge on tablets, in a modal navigation stack
// on phones) and lends the map to screens that pick objects on it (the map chooser).
//
// The sidebar, the menu, the map screen's overlays and the chooser screen are made
// elsewhere; the component drives them through the small interfaces below, which the
// delegate fills with the real screens (setMenu, setSidebar, setMapScreen,
// setMapChooserFactory). Until they are set it answers as a phone with no menu up.
//
// Thread safety: main thread only; timers and deferred steps run on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationController.h"

class MapView;
class UserObject;

namespace ns {
class Timer;
}  // namespace ns

namespace ui {
class View;
class ViewController;
}  // namespace ui

// The menu screen as its host drives it.
class HostedMenu {
 public:
  virtual ~HostedMenu() = default;
  virtual std::shared_ptr<ui::ViewController> viewController() = 0;
  // The narrow strip of icons the menu shows in a retracted sidebar.
  virtual bool retracted() const = 0;
  virtual void setRetracted(bool retracted) = 0;
  virtual void scrollToTopAnimated(bool animated) = 0;
  virtual void activateOmniSearch() = 0;
  virtual void cancelOmniSearch() = 0;
  virtual bool searchControllerActive() const = 0;
};

// The sidebar container of tablets: a navigation stack at the right edge of the map
// screen that is shown, retracted to a strip of retractedWidth() points, or slid away.
class HostedSidebar {
 public:
  virtual ~HostedSidebar() = default;
  virtual ui::NavigationController& navigation() = 0;
  // Also true on the way to the retracted place.
  virtual bool retracted() const = 0;
  virtual double width() const = 0;
  virtual double retractedWidth() const = 0;
  virtual void setRetractedWidth(double width) = 0;
  // Only top and bottom count: the map screen's bars.
  virtual ui::EdgeInsets contentInsets() const = 0;
  // Whether it sits in the map screen.
  virtual bool embedded() const = 0;
  // A shown sidebar does nothing, not even the action; a retracted one runs the action
  // while it is out of sight.
  virtual void showAnimatedOffscreenAction(bool animated, std::function<void()> action) = 0;
  // A retracted sidebar only runs the completion.
  virtual void retractAnimatedCompletion(bool animated, std::function<void()> completion) = 0;
};

// The map screen's overlays (buttons, panels, the info panel) and its status bar.
class HostedMapScreen {
 public:
  virtual ~HostedMapScreen() = default;
  // The room the overlays keep free at the top and bottom of the map.
  virtual ui::EdgeInsets overlayInsets() const { return {}; }
  virtual void setOverlayInsets(ui::EdgeInsets) {}
  virtual bool overlaysVisible() const { return true; }
  virtual void setOverlaysVisible(bool) {}
  virtual bool statusBarVisible() const { return false; }
  virtual void setStatusBarVisible(bool) {}
  virtual void adjustOverlayFramesAnimated(bool) {}
  virtual void showInfoView() {}
  virtual void hideInfoView() {}
};

// A screen that picks objects on the map through the chooser.
class MapChooserClient {
 public:
  virtual ~MapChooserClient() = default;
  virtual std::shared_ptr<ui::ViewController> chooserScreen() = 0;
  // screen is null: the object came from the map.
  virtual void viewControllerDidSelectObject(ui::ViewController* screen, UserObject* object) = 0;
  virtual void viewControllerDidFinishObjectSelection(ui::ViewController* screen) = 0;
};

// What the hosting asks of the rest of the delegate.
class MapHostingHost {
 public:
  virtual ~MapHostingHost() = default;
  virtual bool appInitFinished() const = 0;
  virtual MapView* mapView() = 0;
  // The window's root, which presents the phone's menu stack.
  virtual std::shared_ptr<ui::ViewController> mapViewController() const = 0;
  virtual bool locationEnabled() = 0;
  virtual bool locationHasSignal() = 0;
  virtual void setLocationEnabled(bool enabled) = 0;
  virtual bool recordingActive() = 0;
  virtual bool navigationActive() = 0;
  virtual UserObject* activeObject() = 0;
  virtual bool isWaypointNavObject(UserObject* object) = 0;
  // Drops the active object from the map.
  virtual void hideObject() = 0;
  virtual void presentModalViewControllerAnimated(std::shared_ptr<ui::ViewController> screen, bool animated) = 0;
  virtual void presentLocalizedHintMessage(const std::string& hint) = 0;
  // Whether screens asked for wait to go up (behind an alert, or one on its way out).
  virtual bool screensWaiting() const = 0;
  virtual void resignKeyboard() = 0;
};

class MapHostingComponent {
 public:
  using ViewControllerPtr = std::shared_ptr<ui::ViewController>;
  using Completion = std::function<void()>;
  using MapChooserFactory = std::function<ViewControllerPtr(MapView* mapView)>;

  // Insets, in points, of tablets and phones.
  static constexpr double kTabletDragInsetTop = 117;
  static constexpr double kPhoneDragInsetTop = 102;
  static constexpr double kTabletDragInset = 65;
  static constexpr double kPhoneDragInset = 50;
  static constexpr double kSidebarWidth = 340;
  static constexpr double kSidebarRetractedWidth = 52;
  // How long the map may stay away from the location before location goes off.
  static constexpr double kGPSDisableSeconds = 60;
  static constexpr double kChooserFadeSeconds = 0.3;
  static constexpr const char* kMenuDismissedHint = "Hint.Menu.iPhone.Dismissed";

  explicit MapHostingComponent(MapHostingHost& host);
  ~MapHostingComponent();
  MapHostingComponent(const MapHostingComponent&) = delete;
  MapHostingComponent& operator=(const MapHostingComponent&) = delete;

  // ---- The screens it hosts. On phones setMenu also makes the menu's navigation stack.
  void setMenu(std::shared_ptr<HostedMenu> menu);
  void setSidebar(std::shared_ptr<HostedSidebar> sidebar);
  void setMapScreen(std::shared_ptr<HostedMapScreen> screen) { mapScreen_ = std::move(screen); }
  void setMapChooserFactory(MapChooserFactory factory) { chooserFactory_ = std::move(factory); }
  HostedMenu* menu() const { return menu_.get(); }
  HostedSidebar* sidebar() const { return sidebar_.get(); }
  HostedMapScreen* mapScreen() const { return mapScreen_.get(); }
  const std::shared_ptr<ui::NavigationController>& menuNavViewController() const { return menuNav_; }
  // Answers the sidebar's and the phone menu stack's navigation: the bar rule.
  std::shared_ptr<ui::NavigationControllerDelegate> navigationDelegate() const;

  // ---- GPS auto-off.
  // The map screen's bounds-change notification.
  void mapBoundsChanged();
  void gpsDisableTimer();
  bool shouldDisableGPS();
  bool gpsDisableTimerRuns() const { return gpsDisableTimer_ != nullptr; }
  // Whether the world point lies in the bounds, the world wrapping around once.
  static bool locationInsideBounds(Vec2Cd location, const Bounds2Cd& bounds);

  // ---- Insets.
  void updateMapInsetsAnimated(bool animated);
  void updateSidebarInsets();
  Vec2Cd mapViewInsetCenter();
  double sidebarPercentRetracted() const { return sidebarPercentRetracted_; }

  // ---- The menu.
  void presentViewControllerFromMenu(ViewControllerPtr screen) { presentViewControllerFromMenuAnimated(screen, true); }
  void presentViewControllerFromMenuAnimated(ViewControllerPtr screen, bool animated) {
    presentViewControllersFromMenuAnimated({std::move(screen)}, animated);
  }
  void presentViewControllersFromMenuAnimated(const std::vector<ViewControllerPtr>& screens, bool animated);
  void closeModalViewController() { closeModalViewControllerAnimated(true); }
  void closeModalViewControllerAnimated(bool animated);
  void toggleMenu();
  void presentMenuWithRecovery(bool recovery);
  void closeMenuAnimated(bool animated) { closeMenuAnimatedCompletion(animated, nullptr); }
  void closeMenuAnimatedCompletion(bool animated, Completion completion);
  void popAndTopMenuAnimated(bool animated);
  void configureSidebarRetraction();
  // Tablets: the sidebar shown, and while out of sight the action (a shown sidebar does
  // nothing). Phones: nothing.
  void showSidebarAnimatedOffscreenAction(Completion action);
  bool isSidebarRetracted() const;
  // Phones: whether the map screen presents the menu stack.
  bool isMenuStackPresented() const;
  void navigationControllerWillShowViewControllerAnimated(ui::NavigationController* navigation,
                                                          ui::ViewController* screen, bool animated);
  // Screens the phone's menu keeps when it closes, so that reopening it returns to them.
  bool isViewControllerReturnable(const ui::ViewController* screen) const;
  void prepareNextScreenshotScene() {}

  // ---- The sidebar's callbacks.
  void willShowSidebar();
  void didShowSidebar();
  void willRetractSidebar();
  void didRetractSidebar();
  void beginRetractableTransition();
  void updateRetractableTransition(double fraction);
  void cancelRetractableTransition();

  // ---- The map chooser (phones).
  void showMapChooser(std::shared_ptr<MapChooserClient> client);
  void mapChooserChoseObject();
  void mapChooserFinished();
  void mapChooserCancelled() { mapChooserFinished(); }
  void mapChooserHideNonPaths();
  const ViewControllerPtr& mapChooserViewController() const { return mapChooser_; }
  bool chooserDelegateSet() const { return !chooserDelegate_.expired(); }

 private:
  class NavigationDelegate;

  bool tablet() const;
  void adjustOverlayFrames(bool animated);
  void setMapNeedsDisplay();

  MapHostingHost& host_;
  std::shared_ptr<HostedMenu> menu_;
  std::shared_ptr<HostedSidebar> sidebar_;
  std::shared_ptr<HostedMapScreen> mapScreen_;
  std::shared_ptr<ui::NavigationController> menuNav_;
  std::shared_ptr<NavigationDelegate> navigationDelegate_;
  MapChooserFactory chooserFactory_;
  std::shared_ptr<ns::Timer> gpsDisableTimer_;
  double sidebarPercentRetracted_ = 0;
  ViewControllerPtr mapChooser_;
  std::weak_ptr<MapChooserClient> chooserDelegate_;
  std::weak_ptr<ui::View> chooserCoveredView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
