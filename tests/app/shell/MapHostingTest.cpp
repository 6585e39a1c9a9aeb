// The delegate's hosting around the map screen: location switched off after a minute away
// from it, the world's wrap in that test, the map's insets beside the sidebar, the menu on
// tablets (sidebar) and phones (modal stack) with its close rules, and the map chooser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/settings/SettingsManager.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using Calls = std::vector<std::string>;

// A screen that names itself as the screens the close rules know.
class NamedScreen : public ui::ViewController {
 public:
  static std::shared_ptr<NamedScreen> make(std::string name) {
    auto screen = ui::ViewController::make<NamedScreen>();
    screen->name_ = std::move(name);
    return screen;
  }
  std::string className() const override { return name_; }

 protected:
  NamedScreen() = default;
  friend class ui::ViewController;

 private:
  std::string name_;
};

class FakeMenu : public HostedMenu {
 public:
  std::shared_ptr<ui::ViewController> viewController() override { return screen; }
  bool retracted() const override { return isRetracted; }
  void setRetracted(bool value) override {
    isRetracted = value;
    calls.push_back(std::string("setRetracted ") + (value ? "YES" : "NO"));
  }
  void scrollToTopAnimated(bool) override { calls.push_back("scrollToTop"); }
  void activateOmniSearch() override { calls.push_back("activateOmniSearch"); }
  void cancelOmniSearch() override { calls.push_back("cancelOmniSearch"); }
  bool searchControllerActive() const override { return searching; }

  std::shared_ptr<ui::ViewController> screen = NamedScreen::make("MenuViewController");
  bool isRetracted = false;
  bool searching = false;
  Calls calls;
};

// Shows and retracts at once; a shown sidebar ignores a show, as the real one does.
class FakeSidebar : public HostedSidebar {
 public:
  explicit FakeSidebar(std::shared_ptr<ui::ViewController> root) : nav(ui::NavigationController::create(root)) {}
  ui::NavigationController& navigation() override { return *nav; }
  bool retracted() const override { return isRetracted; }
  double width() const override { return 340; }
  double retractedWidth() const override { return retractedWidthValue; }
  void setRetractedWidth(double width) override { retractedWidthValue = width; }
  ui::EdgeInsets contentInsets() const override { return {20, 0, 30, 0}; }
  bool embedded() const override { return true; }
  void showAnimatedOffscreenAction(bool, std::function<void()> action) override {
    calls.push_back("show");
    if (!isRetracted) return;
    if (action) action();
    isRetracted = false;
  }
  void retractAnimatedCompletion(bool, std::function<void()> completion) override {
    calls.push_back("retract");
    isRetracted = true;
    if (completion) completion();
  }

  std::shared_ptr<ui::NavigationController> nav;
  bool isRetracted = false;
  double retractedWidthValue = 0;
  Calls calls;
};

class FakeMapScreen : public HostedMapScreen {
 public:
  ui::EdgeInsets overlayInsets() const override { return insets; }
  void setOverlayInsets(ui::EdgeInsets value) override { insets = value; }
  bool overlaysVisible() const override { return overlays; }
  void setOverlaysVisible(bool visible) override {
    overlays = visible;
    calls.push_back(std::string("overlays ") + (visible ? "YES" : "NO"));
  }
  void adjustOverlayFramesAnimated(bool animated) override {
    calls.push_back(std::string("adjustOverlayFrames ") + (animated ? "YES" : "NO"));
  }
  void showInfoView() override { calls.push_back("showInfoView"); }
  void hideInfoView() override { calls.push_back("hideInfoView"); }

  ui::EdgeInsets insets{40, 0, 60, 0};
  bool overlays = true;
  Calls calls;
};

class FakeHost : public MapHostingHost {
 public:
  bool appInitFinished() const override { return true; }
  MapView* mapView() override { return map.get(); }
  std::shared_ptr<ui::ViewController> mapViewController() const override { return root; }
  bool locationEnabled() override { return location; }
  bool locationHasSignal() override { return signal; }
  void setLocationEnabled(bool enabled) override { location = enabled; }
  bool recordingActive() override { return recording; }
  bool navigationActive() override { return navigating; }
  UserObject* activeObject() override { return active.empty() ? nullptr : active.back().get(); }
  bool isWaypointNavObject(UserObject* object) override { return waypoint && object == waypoint.get(); }
  void hideObject() override {
    calls.push_back("hideObject");
    if (!active.empty()) active.pop_back();
  }
  void presentModalViewControllerAnimated(std::shared_ptr<ui::ViewController> screen, bool animated) override {
    root->presentViewController(screen, animated);
  }
  void presentLocalizedHintMessage(const std::string& hint) override { calls.push_back("hint " + hint); }
  bool screensWaiting() const override { return waiting; }
  void resignKeyboard() override { calls.push_back("resignKeyboard"); }

  std::shared_ptr<MapView> map = MapView::create({{0, 0}, {256, 256}});
  std::shared_ptr<ui::ViewController> root = ui::ViewController::create();
  bool location = true;
  bool signal = true;
  bool recording = false;
  bool navigating = false;
  bool waiting = false;
  std::vector<RefPtr<UserObject>> active;
  RefPtr<UserObject> waypoint;
  Calls calls;
};

class MapHostingTest : public testing::Test {
 protected:
  MapHostingTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    ui::Application::setSharedApplication(application_);
    window_->setRootViewController(host_.root);
    window_->makeKeyAndVisible();
  }
  ~MapHostingTest() override {
    hosting_.reset();
    ui::Application::setSharedApplication(nullptr);
    ui::DeviceOptions::setCurrent(savedDevice_);
    SettingsManager::resetSharedManager();
  }
  void useIdiom(ui::UserInterfaceIdiom idiom) { ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(idiom)); }
  // A tablet with the menu in a shown sidebar.
  void makeTablet() {
    useIdiom(ui::UserInterfaceIdiom::Tablet);
    sidebar_ = std::make_shared<FakeSidebar>(menu_->screen);
    hosting_->setMenu(menu_);
    hosting_->setSidebar(sidebar_);
    hosting_->setMapScreen(screen_);
  }
  void makePhone() {
    useIdiom(ui::UserInterfaceIdiom::Phone);
    hosting_->setMenu(menu_);
    hosting_->setMapScreen(screen_);
  }
  // A world point well outside the map's visible bounds, and one inside them.
  Vec2Cd away() const {
    const Bounds2Cd bounds = host_.map->mapBounds();
    return {bounds.max().x + 1000, bounds.max().y + 1000};
  }
  Vec2Cd inside() const {
    const Bounds2Cd bounds = host_.map->mapBounds();
    return {(bounds.min().x + bounds.max().x) / 2, (bounds.min().y + bounds.max().y) / 2};
  }
  void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock_{1000};
  ui::DeviceOptions savedDevice_ = ui::DeviceOptions::current();
  std::shared_ptr<ui::Application> application_ = std::make_shared<ui::Application>();
  std::shared_ptr<ui::Window> window_ = ui::Window::create({{0, 0}, {390, 844}});
  FakeHost host_;
  std::shared_ptr<FakeMenu> menu_ = std::make_shared<FakeMenu>();
  std::shared_ptr<FakeSidebar> sidebar_;
  std::shared_ptr<FakeMapScreen> screen_ = std::make_shared<FakeMapScreen>();
  std::unique_ptr<MapHostingComponent> hosting_ = std::make_unique<MapHostingComponent>(host_);
};

TEST_F(MapHostingTest, LocationGoesOffAfterAMinuteAwayFromIt) {
  struct Case {
    double awaySeconds;
    bool backBeforeTheEnd;
    bool locationAfter;
  };
  for (const Case& c : {Case{59, true, true}, Case{60, false, false}, Case{30, false, true}}) {
    SCOPED_TRACE(c.awaySeconds);
    host_.location = true;
    host_.map->setCurrentLocation(away());
    hosting_->mapBoundsChanged();
    ASSERT_TRUE(hosting_->gpsDisableTimerRuns());
    // A further move while away keeps the timer that runs.
    testsupport::runFor(c.awaySeconds / 2);
    hosting_->mapBoundsChanged();
    testsupport::runFor(c.awaySeconds / 2);
    if (c.backBeforeTheEnd) {
      host_.map->setCurrentLocation(inside());
      hosting_->mapBoundsChanged();
      EXPECT_FALSE(hosting_->gpsDisableTimerRuns());
      testsupport::runFor(120);
    }
    EXPECT_EQ(host_.location, c.locationAfter);
    // Leave no timer to the next case.
    host_.map->setCurrentLocation(inside());
    hosting_->mapBoundsChanged();
    EXPECT_FALSE(hosting_->gpsDisableTimerRuns());
  }
}

TEST_F(MapHostingTest, WhatKeepsLocationOnWhileAway) {
  RefPtr<UserObject> pin(CreateUserPin(0, {10, 10}, "Waypoint"));
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> set;
  };
  const Case cases[] = {
      {"nothing", [](FakeHost&) {}},
      {"no signal", [](FakeHost& h) { h.signal = false; }},
      {"recording", [](FakeHost& h) { h.recording = true; }},
      {"navigating", [](FakeHost& h) { h.navigating = true; }},
      {"centre locked", [](FakeHost& h) { h.map->setCenterLocked(true); }},
      {"waypoint active",
       [&](FakeHost& h) {
         h.active = {pin};
         h.waypoint = pin;
       }},
      {"another pin active", [&](FakeHost& h) { h.active = {pin}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.location = host_.signal = true;
    host_.recording = host_.navigating = false;
    host_.active.clear();
    host_.waypoint = nullptr;
    host_.map->setCenterLocked(false);
    c.set(host_);
    host_.map->setCurrentLocation(away());
    const bool expectOff = std::string(c.what) == "nothing" || std::string(c.what) == "another pin active";
    EXPECT_EQ(hosting_->shouldDisableGPS(), expectOff);
    hosting_->mapBoundsChanged();
    testsupport::runFor(61);
    EXPECT_EQ(host_.location, !expectOff);
  }
}

TEST_F(MapHostingTest, TheWorldWrapsOnceInTheBoundsTest) {
  constexpr double kWorld = 4294967296.0;
  // Bounds reaching past the world's right edge.
  const Bounds2Cd bounds{{{kWorld - 1000, 500}, {kWorld + 1000, 1500}}};
  struct Case {
    Vec2Cd location;
    bool inside;
  };
  const Case cases[] = {
      {{kWorld - 10, 1000}, true},  // plainly inside
      {{500, 1000}, true},          // just right of the world's left edge: x + 2^32 inside
      {{5000, 1000}, false},        // further in: outside
      {{500, 2000}, false},         // wrapped x inside, y outside
      {{kWorld - 2000, 1000}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapHostingComponent::locationInsideBounds(c.location, bounds), c.inside)
        << c.location.x << "," << c.location.y;
  }
  // And past the left edge: a location near the right edge, x - 2^32 inside.
  const Bounds2Cd left{{{-1000, 500}, {1000, 1500}}};
  EXPECT_TRUE(MapHostingComponent::locationInsideBounds({kWorld - 10, 1000}, left));
  EXPECT_FALSE(MapHostingComponent::locationInsideBounds({kWorld - 5000, 1000}, left));
}

TEST_F(MapHostingTest, MapInsetsFollowTheSidebar) {
  makeTablet();
  ASSERT_EQ(sidebar_->retractedWidth(), 52);  // "AllowMenuRetract" is on by default
  struct Case {
    bool retracted;
    double fraction;
    double right;
  };
  // Half way either way: (1 - 0.5) * 340 + 0.5 * 52.
  for (const Case& c :
       {Case{false, 0.5, 196}, Case{true, 0.5, 196}, Case{false, 0, 340}, Case{true, 0, 52}, Case{false, 1, 52}}) {
    sidebar_->isRetracted = c.retracted;
    hosting_->updateRetractableTransition(c.fraction);
    EXPECT_DOUBLE_EQ(host_.map->mapInsets().right, c.right);
    EXPECT_EQ(host_.map->dragInsets(), (ui::EdgeInsets{117 + 40, 65, 65 + 60, c.right + 65}));
  }
  // Shown and retracted: the map's insets slide there (animated); the drag band is set.
  hosting_->willShowSidebar();
  EXPECT_EQ(hosting_->sidebarPercentRetracted(), 0);
  EXPECT_DOUBLE_EQ(host_.map->dragInsets().right, 340 + 65);
  hosting_->willRetractSidebar();
  EXPECT_EQ(hosting_->sidebarPercentRetracted(), 1);
  EXPECT_DOUBLE_EQ(host_.map->dragInsets().right, 52 + 65);
  EXPECT_EQ(host_.calls.back(), "resignKeyboard");

  // The sidebar's bars become the overlays' insets.
  hosting_->updateSidebarInsets();
  EXPECT_EQ(screen_->insets, (ui::EdgeInsets{20, 0, 30, 0}));

  // Phones: the map's insets are left alone, the drag band is narrower.
  makePhone();
  host_.map->setMapInsets({});
  hosting_->updateMapInsetsAnimated(false);
  EXPECT_EQ(host_.map->mapInsets(), ui::EdgeInsets{});
  EXPECT_EQ(host_.map->dragInsets(), (ui::EdgeInsets{102 + 20, 50, 50 + 30, 50}));
}

TEST_F(MapHostingTest, RetractionFollowsTheSetting) {
  makeTablet();
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    SettingsManager::sharedManager()->setAllowMenuRetract(allow);
    hosting_->configureSidebarRetraction();
    EXPECT_EQ(sidebar_->retractedWidth(), allow ? 52 : 0);
    sidebar_->nav->pushViewController(NamedScreen::make("PinListViewController"), false);
    menu_->isRetracted = false;
    hosting_->didRetractSidebar();
    settle();
    // Only with retraction allowed: the strip, at the root, without a bar.
    EXPECT_EQ(menu_->isRetracted, allow);
    EXPECT_EQ(sidebar_->nav->viewControllers().size(), allow ? 1u : 2u);
    EXPECT_EQ(sidebar_->nav->isNavigationBarHidden(), allow);
    sidebar_->nav->popToRootViewController(false);
    sidebar_->nav->setNavigationBarHidden(false);
  }
  // A pan that starts on the strip shows the full menu, a cancelled one puts it back.
  menu_->isRetracted = true;
  sidebar_->isRetracted = true;
  hosting_->beginRetractableTransition();
  EXPECT_FALSE(menu_->isRetracted);
  hosting_->cancelRetractableTransition();
  EXPECT_TRUE(menu_->isRetracted);
  // Shown again with the menu on top: the full layout.
  hosting_->didShowSidebar();
  EXPECT_EQ(menu_->calls.back(), "setRetracted NO");
}

TEST_F(MapHostingTest, ScreensFromTheMenuOnTablets) {
  makeTablet();
  // A retracted strip holding only the menu: the screen gets a way back, and is pushed
  // while the sidebar is out of sight.
  menu_->isRetracted = true;
  sidebar_->isRetracted = true;
  auto first = NamedScreen::make("SettingsViewController");
  hosting_->presentViewControllerFromMenu(first);
  EXPECT_EQ(sidebar_->calls, (Calls{"show"}));
  EXPECT_EQ(sidebar_->nav->topViewController(), first);
  auto close = first->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->title(), LocalizedString("Close"));
  // Close retracts the sidebar: the map screen presents nothing.
  sidebar_->calls.clear();
  close->press();
  EXPECT_EQ(sidebar_->calls, (Calls{"retract"}));

  // A shown sidebar takes the screens at once, without a close button.
  sidebar_->isRetracted = false;
  menu_->isRetracted = false;
  auto second = NamedScreen::make("HelpViewController");
  hosting_->presentViewControllersFromMenuAnimated({second}, false);
  EXPECT_EQ(sidebar_->nav->topViewController(), second);
  EXPECT_FALSE(second->navigationItem()->leftBarButtonItem());

  // Toggle: a shown sidebar retracts; a retracted one shows, back at the menu's top.
  sidebar_->calls.clear();
  hosting_->toggleMenu();
  hosting_->toggleMenu();
  EXPECT_EQ(sidebar_->calls, (Calls{"retract", "show"}));
  EXPECT_EQ(sidebar_->nav->viewControllers().size(), 1u);
  EXPECT_EQ(menu_->calls.back(), "cancelOmniSearch");

  // The bar: hidden over the menu, shown over other screens.
  hosting_->navigationControllerWillShowViewControllerAnimated(sidebar_->nav.get(), menu_->screen.get(), false);
  EXPECT_TRUE(sidebar_->nav->isNavigationBarHidden());
  hosting_->navigationControllerWillShowViewControllerAnimated(sidebar_->nav.get(), second.get(), false);
  EXPECT_FALSE(sidebar_->nav->isNavigationBarHidden());
}

TEST_F(MapHostingTest, ThePhoneMenuKeepsOnlyResultsWhenItCloses) {
  makePhone();
  ASSERT_TRUE(hosting_->menuNavViewController());
  struct Case {
    const char* top;
    bool kept;
  };
  for (const Case& c : {Case{"PinListViewController", false}, Case{"ResultsViewController", true},
                        Case{"AddressResultsViewController", true}, Case{"PDBPlaceDetailViewController", true},
                        Case{"GroupDetailViewController", true}, Case{"SettingsViewController", false}}) {
    SCOPED_TRACE(c.top);
    // Reopened with recovery: the screen left open is still there.
    hosting_->presentMenuWithRecovery(true);
    settle();
    ASSERT_TRUE(hosting_->isMenuStackPresented());
    auto screen = NamedScreen::make(c.top);
    hosting_->presentViewControllerFromMenuAnimated(screen, false);
    EXPECT_EQ(hosting_->menuNavViewController()->topViewController(), screen);
    host_.calls.clear();
    bool completed = false;
    hosting_->closeMenuAnimatedCompletion(false, [&] { completed = true; });
    settle();
    EXPECT_FALSE(hosting_->isMenuStackPresented());
    EXPECT_TRUE(completed);
    EXPECT_EQ(host_.calls, (Calls{"hint Hint.Menu.iPhone.Dismissed"}));
    EXPECT_EQ(hosting_->menuNavViewController()->topViewController() == screen, c.kept);
    hosting_->menuNavViewController()->popToRootViewController(false);
  }
  // A screen pushed while the menu closes (a link's, on its way up) is not the close's
  // to take away.
  hosting_->presentMenuWithRecovery(true);
  settle();
  hosting_->presentViewControllerFromMenuAnimated(NamedScreen::make("PinListViewController"), false);
  hosting_->closeMenuAnimatedCompletion(false, nullptr);
  auto linked = NamedScreen::make("SettingsViewController");
  hosting_->menuNavViewController()->pushViewController(linked, false);
  settle();
  EXPECT_EQ(hosting_->menuNavViewController()->topViewController(), linked);
  hosting_->menuNavViewController()->popToRootViewController(false);
  // Toggle opens at the menu's top and closes.
  hosting_->menuNavViewController()->pushViewController(NamedScreen::make("ResultsViewController"), false);
  hosting_->toggleMenu();
  settle();
  EXPECT_TRUE(hosting_->isMenuStackPresented());
  EXPECT_EQ(hosting_->menuNavViewController()->viewControllers().size(), 1u);
  hosting_->toggleMenu();
  settle();
  EXPECT_FALSE(hosting_->isMenuStackPresented());

  // A screen the map screen presents besides the menu is what "close" dismisses.
  auto other = ui::NavigationController::create(NamedScreen::make("ImportViewController"));
  host_.root->presentViewController(other, false);
  settle();
  auto pushed = NamedScreen::make("FileSelectionViewController");
  hosting_->presentViewControllerFromMenuAnimated(pushed, false);
  EXPECT_EQ(other->topViewController(), pushed);
  hosting_->closeModalViewControllerAnimated(false);
  settle();
  EXPECT_EQ(host_.root->presentedViewController(), nullptr);
}

// A screen asked for from the menu may wait to go up while the one before it goes (an
// export's sheet behind its format sheet): the closed menu's hint waits for it too, since
// let up beside it the hint would go up over the sheet.
TEST_F(MapHostingTest, TheClosedMenusHintWaitsForAWaitingScreen) {
  makePhone();
  hosting_->presentMenuWithRecovery(true);
  settle();
  host_.calls.clear();
  host_.waiting = true;
  hosting_->closeMenuAnimatedCompletion(false, nullptr);
  settle();
  testsupport::runFor(2);
  EXPECT_EQ(host_.calls, Calls{});
  host_.waiting = false;
  testsupport::runFor(1);
  EXPECT_EQ(host_.calls, (Calls{"hint Hint.Menu.iPhone.Dismissed"}));
}

TEST_F(MapHostingTest, ReturnableScreens) {
  makePhone();
  EXPECT_TRUE(hosting_->isViewControllerReturnable(NamedScreen::make("ResultsViewController").get()));
  EXPECT_TRUE(hosting_->isViewControllerReturnable(NamedScreen::make("AddressResultsViewController").get()));
  EXPECT_FALSE(hosting_->isViewControllerReturnable(NamedScreen::make("PDBPlaceDetailViewController").get()));
  EXPECT_FALSE(hosting_->isViewControllerReturnable(nullptr));
  EXPECT_FALSE(hosting_->isViewControllerReturnable(menu_->screen.get()));
  menu_->searching = true;
  EXPECT_TRUE(hosting_->isViewControllerReturnable(menu_->screen.get()));
}

class FakeChooserClient : public MapChooserClient {
 public:
  std::shared_ptr<ui::ViewController> chooserScreen() override { return screen; }
  void viewControllerDidSelectObject(ui::ViewController* from, UserObject* object) override {
    calls.push_back(std::string("didSelect ") + (from ? "screen" : "map") + " " + (object ? object->name : "none"));
  }
  void viewControllerDidFinishObjectSelection(ui::ViewController*) override { calls.push_back("didFinish"); }

  std::shared_ptr<ui::ViewController> screen = NamedScreen::make("RouteEditViewController");
  Calls calls;
};

TEST_F(MapHostingTest, TheMapChooserLendsTheMapOnPhones) {
  makePhone();
  auto client = std::make_shared<FakeChooserClient>();
  auto nav = ui::NavigationController::create(client->screen);
  host_.root->presentViewController(nav, false);
  settle();
  MapView* lent = nullptr;
  auto chooser = NamedScreen::make("MapChooserViewController");
  hosting_->setMapChooserFactory([&](MapView* map) {
    lent = map;
    return chooser;
  });
  RefPtr<UserObject> route(new UserRoute());
  RefPtr<UserObject> pin(CreateUserPin(0, {1, 1}, "Cafe"));
  host_.active = {route, pin};

  hosting_->showMapChooser(client);
  settle();
  testsupport::runFor(1);
  settle();
  EXPECT_EQ(lent, host_.map.get());
  EXPECT_EQ(nav->topViewController(), chooser);
  EXPECT_EQ(hosting_->mapChooserViewController(), chooser);
  EXPECT_TRUE(hosting_->chooserDelegateSet());
  EXPECT_FALSE(screen_->overlays);
  EXPECT_DOUBLE_EQ(client->screen->view()->alpha(), 0);
  // The pin went, the route stays.
  EXPECT_EQ(host_.active.size(), 1u);
  EXPECT_EQ(screen_->calls.front(), "overlays NO");

  host_.active.push_back(pin);
  hosting_->mapChooserChoseObject();
  EXPECT_EQ(client->calls, (Calls{"didSelect map Cafe"}));
  EXPECT_EQ(host_.active.size(), 1u);

  nav->popViewController(false);
  hosting_->mapChooserFinished();
  EXPECT_EQ(client->calls.back(), "didFinish");
  EXPECT_DOUBLE_EQ(client->screen->view()->alpha(), 1);
  EXPECT_TRUE(screen_->overlays);
  EXPECT_EQ(hosting_->mapChooserViewController(), nullptr);
  EXPECT_FALSE(hosting_->chooserDelegateSet());
  EXPECT_EQ(screen_->calls.back(), "showInfoView");

  // Tablets have no chooser.
  useIdiom(ui::UserInterfaceIdiom::Tablet);
  hosting_->showMapChooser(client);
  EXPECT_EQ(hosting_->mapChooserViewController(), nullptr);
}

}  // namespace
