// The main menu: each row reaches its screen through the application delegate, the strip
// layout of tablets, new pins (one at a time, and a wait that ends), routes and tracks, and
// its pictures on phones and tablets.
#include "app/shell/MenuViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/routing/OVLocationManager.h"
#include "app/shell/GlobalLook.h"
#include "app/shell/SidebarNavigationController.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/OVActivityTableViewCell.h"
#include "app/toolkit/OVButtonsTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/FixReplay.h"
#include "platform/loc/LocationManager.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using Calls = std::vector<std::string>;

// The recording delegate, also answering what the menu's creation actions ask for.
class MenuServices : public testsupport::RecordingAppServices {
 public:
  // The completion runs at once, after the call is noted, so whatever the menu does once closed
  // lands in calls right behind this entry and its order can be compared exactly.
  void closeMenuAnimatedCompletion(bool animated, Completion completion) override {
    calls.push_back(std::string("closeMenuAnimated ") + (animated ? "YES" : "NO"));
    if (completion) completion();
  }
  void closeModalViewController() override { calls.push_back("closeModalViewController"); }
  void presentMenu() override { calls.push_back("presentMenu"); }
  void presentLocalizedHintMessage(const std::string& hint) override { calls.push_back("hint " + hint); }
  // Holds a reference to the object in shown, so a test can inspect it after the menu has let go
  // of it, then answers synchronously with showSucceeds.
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("showObject");
    shown.emplace_back(object);
    if (completion) completion(showSucceeds);
  }
  void selectObjectDismissModalCompletion(UserObject* object, bool dismiss,
                                          std::function<void(bool)> completion) override {
    calls.push_back(std::string("selectObject dismiss ") + (dismiss ? "YES" : "NO"));
    shown.emplace_back(object);
    if (completion) completion(showSucceeds);
  }
  // Leaves no entry in calls, so the expected lists name only the showing and the presenting
  // around it. A null screenForObject answers that the object has no screen.
  ViewControllerPtr viewControllerForObject(UserObject*) override { return screenForObject; }
  void presentViewControllerFromMenu(ViewControllerPtr screen) override {
    calls.push_back("presentViewControllerFromMenu");
    presentedFromMenu = std::move(screen);
  }

  // The answer given to the completions of both showObject and selectObject; set it to false
  // before the tap to play a failed showing.
  bool showSucceeds = true;
  // Objects from both showObject and selectObject, in order. Taking the calls does not empty it,
  // so counts over it run from the start of the test.
  std::vector<RefPtr<UserObject>> shown;
  ViewControllerPtr screenForObject;
  ViewControllerPtr presentedFromMenu;
};

// The menu as the application shows it: on phones at the root of a navigation stack that
// fills the screen, on tablets at the root of a shown sidebar at the right of the map.
class MenuScreen {
 public:
  // The member initializers have already run here: the delegate is installed and the menu
  // controller exists. The body sets up what the menu's view depends on (device, colours,
  // settings, authorization, application) before a window shows it, and settles last, so a test
  // starts with the first appearance finished.
  explicit MenuScreen(ui::UserInterfaceIdiom idiom) {
    const ui::DeviceOptions device = testsupport::PictureDevice(idiom);
    ui::DeviceOptions::setCurrent(device);
    ovColorsRebuildForTesting();
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
    ui::Application::setSharedApplication(application);
    // The activity row as over an activity with options: it offers to configure them.
    ActivityRowServices activityRow;
    // Has to be set before the window is shown, since the row is built from these services. The
    // destructor puts empty ones back.
    activityRow.activityHasOptions = [] { return true; };
    SetActivityRowServices(std::move(activityRow));
    window = ui::Window::create({{0, 0}, {device.screenWidth, device.screenHeight}});
    configureGlobalOVStyle();
    if (idiom == ui::UserInterfaceIdiom::Phone) {
      navigation = ui::NavigationController::create(menu);
      navigation->navigationBar()->setTranslucent(false);
      window->setRootViewController(navigation);
    } else {
      map->view()->setBackgroundColor(ui::Color::colorWithWhiteAlpha(0.5, 1));
      window->setRootViewController(map);
      sidebar = SidebarNavigationController::create(menu);
      sidebar->setDefaultWidth(340);
      sidebar->setRetractedWidth(52);
      // The sidebar becomes a child of the map, which is already the window's root, and is then
      // shown without animation so that its width is final when the constructor settles.
      sidebar->embedInParentViewController(*map);
      sidebar->setNavigationBarHidden(true);
      sidebar->showAnimated(false);
    }
    window->makeKeyAndVisible();
    settle();
  }
  // Undoes the process-wide state the constructor set, so that the next test starts afresh. Queued
  // work is drained first, while the delegate and the application are still in place, and again
  // after the location state is reset. The device options go back before the colours are rebuilt,
  // as in the constructor. The members are destroyed only after this body, in reverse order of
  // declaration: the controllers and the window go before the delegate, the clock and the sandbox.
  ~MenuScreen() {
    testsupport::runUntilIdle();
    OVLocationManager::resetSharedManager();
    loc::LocationManager::setSource(nullptr);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
    testsupport::runUntilIdle();
    ui::Application::setSharedApplication(nullptr);
    testsupport::RecordingAppServices::uninstall();
    SetActivityRowServices({});
    SettingsManager::resetSharedManager();
    ui::DeviceOptions::setCurrent(saved);
    ovColorsRebuildForTesting();
    ui::Appearance::shared().reset();
  }

  // The second UI pass picks up layout changes made by the work that the main queue ran in
  // between.
  void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }
  ui::TableView& table() { return *menu->tableView(); }
  // Brings the row into view and taps its middle.
  void tapRow(int64_t section, int64_t row) {
    // The rectangle is in the table's content coordinates, so it stays valid across the scroll.
    // The conversion to window coordinates depends on the offset and therefore comes after the
    // scroll has settled.
    const ui::Rect r = table().rectForRowAtIndexPath({section, row});
    table().scrollRectToVisible(r, false);
    settle();
    testsupport::TouchDriver(window).tap(table().convertPointToView({r.midX(), r.midY()}, nullptr));
    settle();
  }
  void tapView(ui::View& view) {
    const ui::Rect b = view.bounds();
    testsupport::TouchDriver(window).tap(view.convertPointToView({b.midX(), b.midY()}, nullptr));
    settle();
  }
  // The new-object button at the index (pin, route, track).
  ui::View& newButton(size_t index) {
    // Needs the full layout, where row 1 of section 0 holds the buttons, with that row's cell
    // loaded. An index past the last button makes at() throw.
    auto cell = std::dynamic_pointer_cast<OVButtonsTableViewCell>(table().cellForRowAtIndexPath({0, 1}));
    return *cell->buttonView()->arrangedSubviews().at(index);
  }
  // Empties the delegate's list, so each comparison covers only what happened since the previous
  // one. Hints are lost here too: count them through app before the first call.
  Calls takeCalls() {
    Calls calls = app->takeCalls();
    // The hint of the first appearance is not what these tests look at.
    calls.erase(
        std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("hint ", 0) == 0; }),
        calls.end());
    return calls;
  }
  ::testing::AssertionResult matchesGolden(ui::View& view, const std::string& name, double scale) {
    // The scale multiplies points into pixels: a view 100 points wide gives 300 pixels at scale 3.
    // The stored picture has to be of the same scale.
    auto image = ui::renderView(view, scale);
    testsupport::RgbaImage rgba(image->pixelWidth(), image->pixelHeight());
    rgba.pixels = image->rgbaPixels();
    return testsupport::MatchesGolden(rgba, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
  }

  // Declared first so that it is read before the constructor body replaces the current options.
  ui::DeviceOptions saved = ui::DeviceOptions::current();
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock{1000};
  // The delegate is installed while the members are being initialized, ahead of the menu's
  // creation further down. Moving this member below menu would create the menu without it.
  std::shared_ptr<MenuServices> app = [] {
    auto services = std::make_shared<MenuServices>();
    installAppDelegate(services);
    return services;
  }();
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<MenuViewController> menu = MenuViewController::create();
  std::shared_ptr<ui::NavigationController> navigation;
  std::shared_ptr<ui::ViewController> map = ui::ViewController::create();
  std::shared_ptr<SidebarNavigationController> sidebar;
};

TEST(MenuTest, EachRowReachesItsScreenThroughTheDelegate) {
  MenuScreen s(ui::UserInterfaceIdiom::Phone);
  EXPECT_EQ(s.app->count("hint Hint.Menu.iPhone"), 1u);
  // Phones have no strip to tap and nothing to centre.
  EXPECT_FALSE(s.menu->tapRecognizer());
  EXPECT_EQ(s.table().contentInset(), ui::EdgeInsets{});
  EXPECT_EQ(s.takeCalls(), Calls{});
  struct Case {
    int64_t section, row;
    std::string call;
  };
  // Section 0, with the creation buttons, is left out; the tests of new pins, routes and tracks
  // cover it.
  const Case cases[] = {
      {1, 0, "presentSearchViewControllerAllMaps"},
      {1, 1, "presentGuidesViewController"},
      {1, 2, "presentFavoritesViewControllerForType -1"},
      {1, 3, "presentGroupsViewController"},
      {1, 4, "presentSearchViewControllerNearby"},
      {1, 5, "presentSearchViewControllerContacts"},
      {1, 6, "presentSearchViewControllerRecents"},
      {1, 7, "presentSettingsViewController"},
      {2, 0, "presentShareCurrentLocationViewController"},
      {2, 1, "presentShareMapScreenshotViewController"},
      {2, 2, "presentExportViewController"},
      {2, 3, "presentImportFileSelectionViewController"},
      {3, 0, "presentHelpManualViewController"},
      {3, 1, "presentMapLegendViewController"},
      {3, 2, "presentContactViewController"},
      {3, 3, "presentAboutViewController"},
  };
  ASSERT_EQ(s.table().numberOfSections(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each tap is judged alone because takeCalls empties the list. A row that made two calls, or
    // none, would fail the comparison too.
    s.tapRow(c.section, c.row);
    EXPECT_EQ(s.takeCalls(), Calls{c.call});
  }
  // The phone's bar: the product's name and a button back to the map.
  auto item = s.menu->navigationItem();
  ASSERT_TRUE(item->titleView());
  ASSERT_TRUE(item->leftBarButtonItem());
  EXPECT_EQ(item->leftBarButtonItem()->title(), LocalizedString("Map"));
  // The search bar's coordinates button.
  s.table().setContentOffset({0, 0});
  s.settle();
  auto bookmark = s.menu->searchController()->searchBar()->bookmarkButton();
  // Checked before the tap because the touch goes to a window position: a button that is hidden or
  // outside the window could not receive it.
  ASSERT_TRUE(bookmark && !bookmark->isHidden() && bookmark->window());
  s.tapView(*bookmark);
  EXPECT_EQ(s.takeCalls(), Calls{"presentSearchViewControllerCoordinates"});
}

TEST(MenuTest, TheStripHasFourIconsAndNoSearchNorTools) {
  MenuScreen s(ui::UserInterfaceIdiom::Tablet);
  EXPECT_EQ(s.app->count("hint Hint.Menu.iPad"), 1u);
  EXPECT_TRUE(s.menu->tapRecognizer());
  EXPECT_EQ(s.table().numberOfSections(), 4);
  EXPECT_TRUE(s.table().tableHeaderView());
  // Changes the table's layout and also stores the choice in the settings, which is what the last
  // part of this test relies on.
  s.menu->setRetracted(true);
  s.settle();
  EXPECT_TRUE(SettingsManager::sharedManager()->menuRetracted());
  ASSERT_EQ(s.table().numberOfSections(), 2);
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 4);
  EXPECT_EQ(s.table().numberOfRowsInSection(1), 8);
  EXPECT_FALSE(s.table().tableHeaderView());
  EXPECT_FALSE(s.table().isScrollEnabled());
  // The icons sit in the middle of the table's height.
  EXPECT_NEAR(s.table().contentInset().top, (768 - s.table().contentSize().height) / 2, 0.5);

  // Drops everything recorded so far, the first hint and anything from the change of layout, so
  // that the next comparison starts from an empty list.
  s.app->takeCalls();
  s.tapRow(0, 0);
  EXPECT_EQ(s.takeCalls(), Calls{"presentOmniSearch"});
  // No startedTrack is set in this test, so starting a track is followed by neither a showing nor
  // a closing of the menu.
  s.tapRow(0, 3);
  EXPECT_EQ(s.takeCalls(), Calls{"startTrack"});
  s.tapRow(1, 7);
  EXPECT_EQ(s.takeCalls(), Calls{"presentSettingsViewController"});
  // A tap below the icons opens the menu.
  testsupport::TouchDriver(s.window).tap({1000, 760});
  s.settle();
  EXPECT_EQ(s.takeCalls(), Calls{"presentMenu"});

  // Setting the same layout again does nothing.
  SettingsManager::sharedManager()->setMenuRetracted(false);
  // The menu is already retracted while the setting was just turned to false behind its back. Had
  // this call gone through, it would have stored true again; the setting staying false proves the
  // early return.
  s.menu->setRetracted(true);
  EXPECT_FALSE(SettingsManager::sharedManager()->menuRetracted());
  s.menu->setRetracted(false);
  s.settle();
  EXPECT_EQ(s.table().numberOfSections(), 4);
  EXPECT_TRUE(s.table().isScrollEnabled());
  EXPECT_EQ(s.table().contentInset(), ui::EdgeInsets{});
  // The full layout's taps on empty space do not open anything.
  EXPECT_EQ(s.takeCalls(), Calls{});
}

class NewPinTest : public testing::Test {
 protected:
  MenuScreen s{ui::UserInterfaceIdiom::Phone};
  // The number that opens the line is when the fix arrives, in seconds of the virtual clock: "5
  // fix 5 ..." is delivered within runFor(6). Call it before asking for a pin, so the request
  // meets this source. A failed parse leaves the source unset and marks the test failed.
  void replay(const char* text) {
    std::string error;
    auto replay = loc::FixReplay::parse(text, &error);
    ASSERT_TRUE(replay) << error;
    loc::LocationManager::setSource(replay);
  }
  // Counts by kind, so other objects that were shown do not matter. The number can only grow
  // during a test.
  size_t pins() const {
    return static_cast<size_t>(std::count_if(s.app->shown.begin(), s.app->shown.end(),
                                             [](const auto& object) { return object->kind == UK_PIN; }));
  }
};

TEST_F(NewPinTest, TwoTapsBeforeTheFixMakeOnePin) {
  replay("5 fix 5 48.1 11.5 10\n");
  s.tapView(s.newButton(0));
  s.tapView(s.newButton(0));
  // The wait belongs to the class, not to one menu, so a test that left it pending could affect
  // the next one.
  EXPECT_TRUE(MenuViewController::newPinWaitsForFix());
  testsupport::runFor(6);
  EXPECT_FALSE(MenuViewController::newPinWaitsForFix());
  ASSERT_EQ(pins(), 1u);
  auto* pin = static_cast<UserPin*>(s.app->shown.front().get());
  EXPECT_EQ(pin->pinType, 0);
  EXPECT_TRUE(pin->name.empty());
  // The second tap was dropped whole: the menu closed once.
  EXPECT_EQ(s.takeCalls(),
            (Calls{"closeMenuAnimated YES", "selectObject dismiss NO", "savePinWithCustomizationPrompt"}));
}

TEST_F(NewPinTest, WithoutAFixTheWaitEndsAfterThirtySeconds) {
  replay("100 fix 100 48.1 11.5 10\n");
  s.menu->newPin();
  // Half a second short of the limit: 29.5 is still waiting, and the following second makes 30.5,
  // past the thirty.
  testsupport::runFor(29.5);
  EXPECT_TRUE(MenuViewController::newPinWaitsForFix());
  EXPECT_TRUE(s.app->alerts.empty());
  testsupport::runFor(1);
  EXPECT_FALSE(MenuViewController::newPinWaitsForFix());
  ASSERT_EQ(s.app->alerts.size(), 1u);
  EXPECT_EQ(s.app->alerts[0].message, "Sidebar.NewPin.NoLocation");
  // A fix after the wait makes no pin; a new request then gets one at once.
  OVLocationManager::sharedManager()->setLocationEnabled(true);
  // Brings the total to 29.5 + 1 + 75 = 105.5 seconds, past the fix at 100. The ended wait must
  // not pick it up.
  testsupport::runFor(75);
  EXPECT_EQ(pins(), 0u);
  s.menu->newPin();
  // No time is run between the request and this check, so the pin has to come from the fix already
  // known, within the call itself.
  EXPECT_EQ(pins(), 1u);
  EXPECT_FALSE(MenuViewController::newPinWaitsForFix());
}

TEST_F(NewPinTest, RefusedLocationEndsTheWaitAtOnce) {
  replay("1 fix 1 48.1 11.5 10\n");
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusDenied);
  s.menu->newPin();
  EXPECT_FALSE(MenuViewController::newPinWaitsForFix());
  ASSERT_EQ(s.app->alerts.size(), 1u);
  EXPECT_EQ(s.app->alerts[0].message, "Sidebar.NewPin.NoLocation");
  // Forty seconds cover both the fix due at 1 second and the thirty-second limit, so neither a
  // late pin nor a second alert from a leftover timer can slip by.
  testsupport::runFor(40);
  EXPECT_EQ(pins(), 0u);
  EXPECT_EQ(s.app->alerts.size(), 1u);
}

TEST(MenuTest, NewRouteTakesTheSettingsAndOpensItsScreen) {
  MenuScreen s(ui::UserInterfaceIdiom::Phone);
  auto settings = SettingsManager::sharedManager();
  // Set after the menu is on the screen, so the route has to read the settings at the moment of
  // the tap rather than when the menu was made.
  settings->setRouteColor("#123456");
  settings->setTransportMode(2);
  s.app->screenForObject = ui::ViewController::create();
  s.tapView(s.newButton(1));
  ASSERT_EQ(s.app->shown.size(), 1u);
  auto* route = dynamic_cast<UserRoute*>(s.app->shown[0].get());
  ASSERT_TRUE(route);
  EXPECT_EQ(route->color, "#123456");
  EXPECT_EQ(route->options.mode, 2);
  EXPECT_FALSE(route->uuid.IsNull());
  EXPECT_EQ(s.takeCalls(), (Calls{"showObject", "presentViewControllerFromMenu"}));
  EXPECT_EQ(s.app->presentedFromMenu, s.app->screenForObject);

  // Not shown: no screen.
  s.app->showSucceeds = false;
  // screenForObject is still set, so only the false answer to showObject keeps the screen from
  // being presented.
  s.tapView(s.newButton(1));
  EXPECT_EQ(s.takeCalls(), Calls{"showObject"});
}

TEST(MenuTest, NewTrackShowsTheStartedTrackAndClosesTheMenu) {
  MenuScreen s(ui::UserInterfaceIdiom::Phone);
  s.tapView(s.newButton(2));
  EXPECT_EQ(s.takeCalls(), Calls{"startTrack"});  // no track: nothing else
  // The local reference keeps the track alive; startedTrack is given the bare pointer.
  RefPtr<UserTrack> track(new UserTrack);
  s.app->startedTrack = track.get();
  s.tapView(s.newButton(2));
  EXPECT_EQ(s.takeCalls(), (Calls{"startTrack", "showObject", "closeMenuAnimated YES"}));
}

TEST(MenuTest, GoldenOnPhone) {
  MenuScreen s(ui::UserInterfaceIdiom::Phone);
  EXPECT_TRUE(s.matchesGolden(*s.window, "menu_phone", 3));
}

TEST(MenuTest, GoldenOnTabletFullAndRetracted) {
  MenuScreen s(ui::UserInterfaceIdiom::Tablet);
  EXPECT_TRUE(s.matchesGolden(*s.window, "menu_tablet_full", 2));
  // The sidebar's width and the menu's layout are separate states. The picture needs both:
  // retracting only the sidebar would leave the full rows in a narrow strip.
  s.sidebar->retractAnimated(false);
  s.menu->setRetracted(true);
  s.settle();
  EXPECT_TRUE(s.matchesGolden(*s.window, "menu_tablet_retracted", 2));
}

}  // namespace
