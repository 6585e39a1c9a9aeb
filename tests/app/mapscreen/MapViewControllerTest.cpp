// The main map screen in a window on the virtual clock: keys pressed as a hardware
// keyboard (or the launcher's key command) sends them, the active object hidden once the
// map has moved away from it, the attribution and the coordinate bar, and a recording
// that loses its segment.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/mapscreen/GPSView.h"
#include "app/mapscreen/MapChooserViewController.h"
#include "app/mapscreen/MapViewController.h"
#include "app/mapscreen/OverlayStackView.h"
#include "app/mapscreen/ScalelineView.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/TrackRecorder.h"
#include "app/settings/SettingReaders.h"
#include "app/settings/SettingsManager.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/app/mapscreen/InfoPanelDouble.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TouchDriver.h"

namespace {

constexpr double kWorld = 4294967296.0;
const Vec2Cd kStart{2181038080.0, 1522532352.0};

// Records what the screen asks of the delegate for the active object and the menu.
class ScreenServices : public testsupport::RecordingAppServices {
 public:
  void hideObject() override { calls.push_back("hideObject"); }
  void toggleMenu() override { calls.push_back("toggleMenu"); }
  void presentMenuWithRecovery(bool recovery) override {
    calls.push_back(std::string("presentMenuWithRecovery ") + (recovery ? "YES" : "NO"));
  }
  bool isWaypointNavObject(UserObject* object) override { return object && object == waypointNavObject; }
  UserObject* waypointNavObject = nullptr;
};

class MapViewControllerTest : public mapscreentest::MapScreenTest {
 protected:
  MapViewControllerTest() {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    startSettings();
    InstallSettingReaders();
    installAppDelegate(app);
    window = ui::Window::create({{0, 0}, {390, 844}});
    controller = MapViewController::create();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    map().moveMapToWithZoomLevelAnimated(kStart, 15, false);
    testsupport::runFor(1);
    app->calls.clear();
  }
  ~MapViewControllerTest() override {
    controller->setRecorder(nullptr);
    quit();
    controller.reset();
    DAVived::setElevationQuery({});
    installAppDelegate(nullptr);
    ui::DeviceOptions::setCurrent(saved);
  }

  MapView& map() { return *controller->mapView(); }

  // Presses (or releases) the keys together, as one event of the window.
  void Keys(std::vector<std::string> keys, ui::Event::Phase phase) {
    ui::Event event;
    event.type = ui::Event::Type::Presses;
    event.phase = phase;
    for (std::string& key : keys) event.presses.push_back(ui::Press{std::move(key)});
    window->sendEvent(event);
  }
  void Down(std::vector<std::string> keys) { Keys(std::move(keys), ui::Event::Phase::Began); }
  void Up(std::vector<std::string> keys) { Keys(std::move(keys), ui::Event::Phase::Ended); }

  ui::DeviceOptions saved = ui::DeviceOptions::current();
  std::shared_ptr<ScreenServices> app = std::make_shared<ScreenServices>();
  // The screen under test (the fixture's own controller stays unused).
  std::shared_ptr<MapViewController> controller;
};

TEST_F(MapViewControllerTest, TheScreenTakesTheKeysOnceShown) { EXPECT_EQ(window->firstResponder(), controller.get()); }

// Each held zoom key counts once per step, so "+" and "=" together zoom two levels every
// 0.2 s, and "-" with "+" cancel out.
TEST_F(MapViewControllerTest, HeldZoomKeysAddUpPerStep) {
  struct Case {
    std::vector<std::string> keys;
    double held;  // seconds between press and release
    int levels;
  };
  const Case cases[] = {
      {{"+", "="}, 0, 2}, {{"+", "="}, 0.3, 4}, {{"-"}, 0.3, -2}, {{"_", "-"}, 0, -2}, {{"+", "-"}, 0.3, 0},
  };
  for (const Case& c : cases) {
    map().zoomMapToAnimated(12, false);
    Down(c.keys);
    testsupport::runFor(c.held);
    Up(c.keys);
    testsupport::runFor(1);
    EXPECT_EQ(static_cast<int>(map().zoomLevel()), 12 + c.levels) << c.keys[0] << " held " << c.held;
    EXPECT_EQ(controller->heldZoomKeys(), 0u);
  }
}

// Up and right together move by one step on both axes; with the map turned by 90°, the
// right arrow moves along the screen's right, which is the world's down.
TEST_F(MapViewControllerTest, ArrowKeysMoveAlongTheScreenTurnedWithTheMap) {
  struct Case {
    std::vector<std::string> keys;
    double rotation;
    double dx, dy;  // in steps
  };
  const Case cases[] = {
      {{"UpArrow", "RightArrow"}, 0, 1, 1},
      {{"LeftArrow"}, 0, -1, 0},
      {{"RightArrow"}, 90, 0, -1},
      {{"UpArrow"}, 90, 1, 0},
  };
  for (const Case& c : cases) {
    map().setRotation(c.rotation);
    map().moveMapToAnimated(kStart, false);
    const double step = 100 * map().scale();
    Down(c.keys);
    Up(c.keys);
    testsupport::runFor(1);
    const Vec2Cd moved = map().mapCenter() - kStart;
    EXPECT_NEAR(moved.x / step, c.dx, 1e-6) << c.keys[0] << " at " << c.rotation;
    EXPECT_NEAR(moved.y / step, c.dy, 1e-6) << c.keys[0] << " at " << c.rotation;
  }
  map().setRotation(0);
  map().moveMapToAnimated(kStart, false);
  Down({"UpArrow", "RightArrow"});
  Up({"UpArrow", "RightArrow"});
  testsupport::runFor(1);
  const Vec2Cd moved = map().mapCenter() - kStart;
  EXPECT_NEAR(std::hypot(moved.x, moved.y) / (100 * map().scale()), std::sqrt(2.0), 1e-6);
}

// A held arrow repeats every 0.2 s and stops with its release; it also releases a
// centre that followed the location.
TEST_F(MapViewControllerTest, AHeldArrowRepeatsUntilReleased) {
  map().setCenterLocked(true);
  const double step = 100 * map().scale();
  Down({"DownArrow"});
  EXPECT_FALSE(map().centerLocked());
  testsupport::runFor(0.5);
  Up({"DownArrow"});
  testsupport::runFor(1);
  // Steps at 0, 0.2 and 0.4 s, each a step from wherever the last one's animation got.
  const double steps = (kStart.y - map().mapCenter().y) / step;
  EXPECT_GT(steps, 2.5);
  EXPECT_LE(steps, 3 + 1e-6);
  EXPECT_EQ(controller->heldArrowKeys(), 0u);
  const Vec2Cd stopped = map().mapCenter();
  testsupport::runFor(1);
  EXPECT_EQ(map().mapCenter(), stopped);
}

TEST_F(MapViewControllerTest, SpaceSwitchesTheLocationOnAsTheGeolocateButtonDoes) {
  ASSERT_FALSE(OVLocationManager::sharedManager()->locationEnabled());
  Down({" "});
  Up({" "});
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
}

TEST_F(MapViewControllerTest, OtherKeysAndKeysWhileAnotherViewIsFirstResponderAreLeftAlone) {
  const uint32_t zoom = map().zoomLevel();
  Down({"a", "Return"});
  Up({"a", "Return"});
  EXPECT_EQ(controller->heldZoomKeys() + controller->heldArrowKeys(), 0u);
  controller->resignFirstResponder();
  controller->pressesBegan({ui::Press{"+"}}, ui::Event{});
  testsupport::runFor(1);
  EXPECT_EQ(map().zoomLevel(), zoom);
  EXPECT_EQ(controller->heldZoomKeys(), 0u);
}

// A final bounds change hides the active pin once it lies more than 20 points outside the
// map; routes, tracks, their segments and groups stay; the world wraps at 2^32.
TEST_F(MapViewControllerTest, AFinalBoundsChangeHidesAnActivePinFarOutsideTheMap) {
  struct Case {
    const char* name;
    double centerX;         // the map's centre
    double pinBeyondRight;  // points beyond the map's right edge (world units = points × scale)
    bool route;
    bool hidden;
  };
  const Case cases[] = {
      {"just inside the margin", kStart.x, 19, false, false},
      {"beyond the margin", kStart.x, 21, false, true},
      {"a route beyond the margin", kStart.x, 400, true, false},
      // The map reaches past x = 2^32; a pin at small x lies just after that edge.
      {"across the wrap, inside", kWorld - 50000, 19, false, false},
      {"across the wrap, beyond", kWorld - 50000, 21, false, true},
  };
  for (const Case& c : cases) {
    map().moveMapToAnimated({c.centerX, kStart.y}, false);
    testsupport::runFor(1);
    const double scale = map().scale();
    double x = map().mapBounds().max().x + c.pinBeyondRight * scale;
    if (x >= kWorld) x -= kWorld;
    const Vec2Ci at{static_cast<uint32_t>(x), static_cast<uint32_t>(kStart.y)};
    RefPtr<UserObject> object;
    if (c.route) {
      RefPtr<UserRoute> route(new UserRoute());
      route->InitIdentity(true);
      route->AppendDestination(CreateUserPin(UserPin::kRouteControlPoint, at, "stop"), nullptr);
      object = route;
    } else {
      object = CreateUserPin(UserPin::kNewPin, at, "pin");
    }
    controller->addActiveObject(object.get());
    app->calls.clear();
    // A small move that ends at once: a final pan.
    map().moveMapToAnimated(map().mapCenter(), false);
    map().moveMapToAnimated({map().mapCenter().x + 0.25, kStart.y}, false);
    testsupport::runUntilIdle();
    EXPECT_EQ(app->count("hideObject") > 0, c.hidden) << c.name;
    controller->removeActiveObject(object.get());
  }
}

TEST_F(MapViewControllerTest, AWaypointNavigationTargetStaysWhereverTheMapGoes) {
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {static_cast<uint32_t>(kStart.x), 10}, "target"));
  controller->addActiveObject(pin.get());
  app->waypointNavObject = pin.get();
  app->calls.clear();
  map().moveMapToAnimated({kStart.x + 1000, kStart.y}, false);
  testsupport::runUntilIdle();
  EXPECT_EQ(app->count("hideObject"), 0u);
  controller->removeActiveObject(pin.get());
}

// The attribution is shown whenever the screen comes back; the first movement of the map
// gives the bar to the coordinates and the scale bar.
TEST_F(MapViewControllerTest, TheAttributionGivesWayToTheCoordinatesOnTheFirstMove) {
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillEnterForegroundNotification);
  EXPECT_EQ(controller->legalLabel()->text(), "Data \u24d2 OpenStreetMap contributors");
  EXPECT_EQ(controller->legalLabel()->alpha(), 1);
  EXPECT_TRUE(controller->coordLabel()->isHidden());
  EXPECT_TRUE(controller->scalelineView()->isHidden());

  map().moveMapToAnimated({kStart.x + 5000, kStart.y}, false);
  testsupport::runUntilIdle();
  EXPECT_EQ(controller->legalLabel()->alpha(), 0);
  EXPECT_FALSE(controller->coordLabel()->isHidden());
  EXPECT_FALSE(controller->scalelineView()->isHidden());
  EXPECT_EQ(controller->scalelineView()->scale(), map().scale());
}

// The bar as the screen shows it on coming back: the attribution alone.
TEST_F(MapViewControllerTest, TheAttributionIsDrawnWithItsCircledC) {
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillEnterForegroundNotification);
  std::shared_ptr<ui::Image> image = ui::renderView(*controller->bottomInfoView(), 3);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(overlay_testing::MatchesGolden(*image, "map_screen_attribution"));
}

// The coordinates carry the elevation only where one is cached.
TEST_F(MapViewControllerTest, TheCoordinateLabelShowsACachedElevationOnly) {
  SettingsManager::sharedManager()->setCoordDisplayMode(1);
  controller->updateMapInfoBar();
  const std::string coordinates = controller->coordLabel()->text();
  ASSERT_FALSE(coordinates.empty());
  EXPECT_EQ(coordinates.find("  "), std::string::npos) << coordinates;

  bool askedCacheOnly = false;
  DAVived::setElevationQuery([&](Vec2Cd, bool approximation, bool cacheOnly) {
    askedCacheOnly = approximation && cacheOnly;
    return 123.0;
  });
  controller->updateMapInfoBar();
  EXPECT_TRUE(askedCacheOnly);
  const std::string withElevation = controller->coordLabel()->attributedText().string();
  EXPECT_EQ(withElevation.rfind(coordinates + "  ", 0), 0u) << withElevation;
  EXPECT_NE(withElevation.find("123"), std::string::npos) << withElevation;
}

// The settings the screen follows take effect at once.
TEST_F(MapViewControllerTest, TheGPSPanelFollowsItsSettingWhileTheLocationIsOn) {
  OVLocationManager::sharedManager()->setLocationEnabled(true);
  SettingsManager::sharedManager()->setGpsInfoDisplayMode(2);
  EXPECT_TRUE(controller->gpsView()->visible());
  EXPECT_EQ(controller->gpsView()->mode(), 1);
  SettingsManager::sharedManager()->setGpsInfoDisplayMode(0);
  EXPECT_FALSE(controller->gpsView()->visible());
}

// A recording whose segment was deleted stops; a change to another object does not stop it.
TEST_F(MapViewControllerTest, ARecordingStopsWhenItsSegmentIsNoLongerSaved) {
  UDBHelper& udb = UDBHelper::sharedHelper();
  RefPtr<UserTrack> track(new UserTrack());
  track->InitIdentity(true);
  track->setName("walk");
  EXPECT_TRUE(udb.saveObject(track.get()));
  controller->addActiveObject(track.get());
  controller->setRecordingActive(true);
  ASSERT_TRUE(controller->recorder());
  ASSERT_NE(controller->recorder()->currentSegment(), nullptr);

  RefPtr<UserPin> other(CreateUserPin(UserPin::kNewPin, {1, 1}, "other"));
  EXPECT_TRUE(udb.saveObject(other.get()));
  testsupport::runUntilIdle();
  EXPECT_TRUE(controller->recorder());

  udb.deleteObject(controller->recorder()->currentSegment());
  testsupport::runUntilIdle();
  EXPECT_FALSE(controller->recorder());
}

// A tap zooms one level; a held control zooms at once and every 0.2 s until released,
// and is highlighted meanwhile.
TEST_F(MapViewControllerTest, ZoomControlsZoomOnATapAndRepeatWhileHeld) {
  SettingsManager::sharedManager()->setZoomControls(2);
  controller->adjustOverlayFramesAnimated(false);
  testsupport::TouchDriver touch(window);
  map().zoomMapToAnimated(12, false);
  touch.tap(controller->zoomInButton()->center());
  testsupport::runFor(1);
  EXPECT_EQ(map().zoomLevel(), 13u);

  const size_t finger = touch.down(controller->zoomOutButton()->center());
  touch.wait(0.3);
  EXPECT_TRUE(controller->zoomOutButton()->isHighlighted());
  touch.wait(0.4);
  touch.up(finger);
  EXPECT_FALSE(controller->zoomOutButton()->isHighlighted());
  testsupport::runFor(1);
  // Down at 0.25 s, then at 0.45 and 0.65 s.
  EXPECT_EQ(map().zoomLevel(), 10u);
}

TEST_F(MapViewControllerTest, TheMenuButtonTogglesTheMenuAndALongPressOffersRecovery) {
  testsupport::TouchDriver touch(window);
  touch.tap(controller->menuButton()->center());
  testsupport::runUntilIdle();
  EXPECT_EQ(app->count("toggleMenu"), 1u);
  touch.longPress(controller->menuButton()->center(), 1);
  testsupport::runUntilIdle();
  EXPECT_EQ(app->count("presentMenuWithRecovery YES"), 1u);
}

// A tap on the geolocate button switches the location on, a double tap off; while a
// track is recorded that needs a "Yes" first.
TEST_F(MapViewControllerTest, ADoubleTapOnGeolocateSwitchesTheLocationOffAskingFirstWhileRecording) {
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  testsupport::TouchDriver touch(window);
  touch.tap(controller->geolocateButton()->center());
  testsupport::runFor(1);
  ASSERT_TRUE(location->locationEnabled());
  touch.doubleTap(controller->geolocateButton()->center());
  testsupport::runUntilIdle();
  EXPECT_FALSE(location->locationEnabled());

  RefPtr<UserTrack> track(new UserTrack());
  track->InitIdentity(true);
  EXPECT_TRUE(UDBHelper::sharedHelper().saveObject(track.get()));
  controller->addActiveObject(track.get());
  controller->setRecordingActive(true);
  ASSERT_TRUE(location->locationEnabled());
  app->alerts.clear();
  touch.doubleTap(controller->geolocateButton()->center());
  testsupport::runUntilIdle();
  ASSERT_EQ(app->alerts.size(), 1u);
  EXPECT_EQ(app->alerts[0].message, "Warning.ActionWillStopRecording");
  EXPECT_TRUE(location->locationEnabled());
  ASSERT_TRUE(app->answerAlert(1));
  EXPECT_FALSE(location->locationEnabled());
}

// On a phone the info panel is a row of the stack at the top; on a tablet it floats over
// the map with round corners.
TEST_F(MapViewControllerTest, TheInfoPanelSitsInTheStackOnPhonesAndFloatsOnTablets) {
  auto panel = std::make_shared<mapscreentest::InfoPanelDouble>();
  controller->setInfoPanel(panel);
  EXPECT_EQ(panel->view->superview(), controller->overlayStackView());
  EXPECT_EQ(panel->view->layer().cornerRadius(), 0);

  quit();
  controller.reset();
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  window = ui::Window::create({{0, 0}, {1024, 768}});
  controller = MapViewController::create();
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  testsupport::runUntilIdle();
  panel = std::make_shared<mapscreentest::InfoPanelDouble>();
  controller->setInfoPanel(panel);
  EXPECT_EQ(panel->view->superview(), controller->view());
  EXPECT_EQ(panel->view->layer().cornerRadius(), 8);
  EXPECT_TRUE(panel->view->layer().masksToBounds());
}

// A turned map selects the rotation button and turns it the other way; upright it is
// deselected. Switching the rotation gesture off turns the map upright.
TEST_F(MapViewControllerTest, TheRotationButtonFollowsTheMapsRotation) {
  map().setRotation(30);
  testsupport::runUntilIdle();
  EXPECT_TRUE(controller->rotationButton()->isSelected());
  EXPECT_EQ(controller->rotationButton()->transform(), ui::AffineTransformMakeRotation(-30 * M_PI / 180));

  SettingsManager::sharedManager()->setRotationGesture(!SettingsManager::sharedManager()->rotationGesture());
  testsupport::runFor(1);
  EXPECT_EQ(map().rotation(), 0);
  EXPECT_FALSE(controller->rotationButton()->isSelected());
}

// While a map chooser is shown over the map on a phone, the panel stack starts right
// below the chooser's bar; once it has gone, below the status bar again.
TEST_F(MapViewControllerTest, AShownMapChooserPutsThePanelsBelowItsBar) {
  controller->adjustOverlayFramesAnimated(false);
  const double belowStatusBar = controller->overlayStackView()->frame().origin.y;
  ASSERT_EQ(belowStatusBar, ui::Window::statusBarHeight());

  auto chooser = MapChooserViewController::create();
  auto navigation = ui::NavigationController::create(chooser);
  controller->presentViewController(navigation, false);
  testsupport::runUntilIdle();
  // Its bar reaches up under the status bar once laid out in the window.
  navigation->view()->setNeedsLayout();
  navigation->view()->layoutIfNeeded();
  app->shownMapChooser = chooser;
  controller->adjustOverlayFramesAnimated(false);
  const std::shared_ptr<ui::NavigationBar> bar = navigation->navigationBar();
  const double barBottom = bar->convertRectToView(bar->bounds(), nullptr).maxY();
  EXPECT_GT(barBottom, belowStatusBar);
  EXPECT_EQ(controller->overlayStackView()->frame().origin.y, barBottom);

  app->shownMapChooser = nullptr;
  controller->dismissViewController(false);
  testsupport::runUntilIdle();
  controller->adjustOverlayFramesAnimated(false);
  EXPECT_EQ(controller->overlayStackView()->frame().origin.y, belowStatusBar);
}

// Keys pressed while an alert is up are the alert's: the map neither zooms, moves nor
// switches the location on, and takes keys again once the alert has gone. A key held
// before the alert came still ends when released.
TEST_F(MapViewControllerTest, KeysWhileAnAlertIsUpDoNotReachTheMap) {
  map().zoomMapToAnimated(12, false);
  testsupport::runFor(1);
  const Vec2Cd centre = map().mapCenter();
  Down({"-"});
  auto alert = ui::AlertController::create("Title", "Message", ui::AlertControllerStyle::Alert);
  alert->addAction(ui::AlertAction::create("OK", ui::AlertActionStyle::Default));
  controller->presentViewController(alert, false);
  // Before the alert's appearance has finished too.
  Down({"+", "="});
  Up({"+", "=", "-"});
  EXPECT_EQ(controller->heldZoomKeys(), 0u);
  testsupport::runUntilIdle();
  Down({"UpArrow", " "});
  Up({"UpArrow", " "});
  EXPECT_EQ(controller->heldZoomKeys() + controller->heldArrowKeys(), 0u);
  testsupport::runFor(1);
  EXPECT_EQ(static_cast<int>(map().zoomLevel()), 11) << "only the step of the key held before";
  EXPECT_FALSE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_EQ(map().mapCenter(), centre);

  ASSERT_TRUE(alert->pressActionWithTitle("OK"));
  testsupport::runUntilIdle();
  Down({"+"});
  Up({"+"});
  testsupport::runFor(1);
  EXPECT_EQ(static_cast<int>(map().zoomLevel()), 12);
}

}  // namespace
