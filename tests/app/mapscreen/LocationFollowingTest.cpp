// The main map screen following replayed fixes: the effective rotation mode over speed,
// course, heading and accuracy; the first fix's zoom; the map following the location when
// a recording starts; the marker gliding or jumping; the location errors; location across
// a background period.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/mapscreen/MapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/TrackRecorder.h"
#include "app/settings/SettingReaders.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/FixReplay.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Format.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"

namespace {

// Runs a MapViewController in a 390 by 844 window and feeds it location data from short replay
// texts. In most tests Replay installs a text as the source of a new OVLocationManager,
// setLocationEnabled(true) starts it, and running the main queue carries the fixes, headings or
// errors to the screen, whose map view is then checked. The location source, shared manager,
// authorization status and device options are shared beyond one test object, so each loop round
// starts with a new manager and switches location off at its end, and the fixture's destructor
// clears up the rest.
constexpr double kLatitude = 48.1;
constexpr double kLongitude = 11.5;

// Keeps the messages in the order they come, so a test can compare the whole list and notice a
// second message as well as a wrong one.
class FollowingServices : public mapscreentest::MapScreenServices {
 public:
  void presentLocalizedErrorMessage(const std::string& message) override { errors.push_back(message); }
  std::vector<std::string> errors;
};

// Owns the screen under test and the services it reports to. The window and the settings helpers
// come from the base fixture.
class LocationFollowingTest : public mapscreentest::MapScreenTest {
 protected:
  // The phone options are set before the settings, the window and the screen are made, so all of
  // these are set up with a phone as the current device.
  LocationFollowingTest() {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    startSettings();
    InstallSettingReaders();
    installAppDelegate(services);
    window = ui::Window::create({{0, 0}, {390, 844}});
    screen = MapViewController::create();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
  }
  // The recorder goes before the screen, and the screen before the shared location manager. The
  // queue then runs once more while the app delegate and the location source are still installed,
  // so work queued by the teardown still finds them.
  ~LocationFollowingTest() override {
    screen->setRecorder(nullptr);
    quit();
    screen.reset();
    OVLocationManager::resetSharedManager();
    testsupport::runUntilIdle();
    loc::LocationManager::setSource(nullptr);
    installAppDelegate(nullptr);
    ui::DeviceOptions::setCurrent(saved);
  }

  // A fresh location service replaying the text, with the screen as its delegate.
  std::shared_ptr<OVLocationManager> Replay(const std::string& text) {
    // Dropping the old manager first means the one made after setSource reads the new text and
    // holds no fix from an earlier round.
    OVLocationManager::resetSharedManager();
    std::string error;
    auto replay = loc::FixReplay::parse(text, &error);
    EXPECT_TRUE(replay) << error;
    loc::LocationManager::setSource(replay);
    screen->attachLocationService();
    return OVLocationManager::sharedManager();
  }

  // A fix delivered now, at the world position.
  void Deliver(Vec2Cd world, double accuracy) {
    // The conversion overwrites its argument with longitude in x and latitude in y, while
    // Coordinate takes latitude first, hence the swap below. If it fails, ASSERT_TRUE leaves this
    // helper but not the calling test.
    Vec2Cd lonLat = world;
    ASSERT_TRUE(WorldToLonLatInPlace(&lonLat));
    // The three -1 values mark vertical accuracy, course and speed as not valid, so such a fix
    // tests position alone.
    auto fix = std::make_shared<loc::Location>(loc::Coordinate{lonLat.y, lonLat.x}, 0, accuracy, -1, -1, -1,
                                               ns::wallClockNow());
    // Hands the fix straight to the platform manager, past the replay, so a test can choose a
    // position worked out from the map's current state.
    OVLocationManager::sharedManager()->platformManager()->deliverLocations({fix});
    testsupport::runUntilIdle();
  }

  MapView& view() { return *screen->mapView(); }
  // Finds the marker's own animation by address among the running ones, so a map move under way at
  // the same time doesn't count.
  bool MarkerAnimates() {
    const auto& running = view().animations();
    return std::find(running.begin(), running.end(), &view().gpsAnimation()) != running.end();
  }

  // Initialised before the constructor body runs, so it holds the options from before the switch
  // to a phone.
  ui::DeviceOptions saved = ui::DeviceOptions::current();
  std::shared_ptr<FollowingServices> services = std::make_shared<FollowingServices>();
  std::shared_ptr<MapViewController> screen;
};

// Writes one replay line stamped 0.5. A course or speed of -1 makes that value invalid, as tests
// do when only the position matters.
std::string FixLine(double accuracy, double course, double speed) {
  return ns::format("0.5 fix 0.5 %f %f %f 0 -1 %f %f\n", kLatitude, kLongitude, accuracy, course, speed);
}

// Speeds in km/h, as people speak of them.
double Kmh(double kmh) { return kmh / 3.6; }

TEST_F(LocationFollowingTest, TheEffectiveRotationModeFollowsSpeedCourseHeadingAndAccuracy) {
  // The modes are 0 for no rotation, 1 for course, 2 for heading and 3 for automatic. A last of -1
  // means no mode was in effect before.
  struct Case {
    const char* name;
    bool fix;
    double accuracy, course, speed;
    bool heading;
    int mode, last;
    int expected;
  };
  // Automatic takes the course at 8 km/h and the heading at 4 km/h. At 6 km/h, in between, it
  // keeps the last mode, so the map doesn't flip back and forth around a single limit: last 1
  // gives 1, last 2 gives 2, and -1 gives 0.
  const Case cases[] = {
      {"no fix yet", false, 20, 90, Kmh(6), true, 3, 1, 0},
      {"6 km/h automatic keeps the course", true, 20, 90, Kmh(6), true, 3, 1, 1},
      {"6 km/h automatic keeps the heading", true, 20, 90, Kmh(6), true, 3, 2, 2},
      {"6 km/h automatic without a last mode", true, 20, 90, Kmh(6), true, 3, -1, 0},
      {"8 km/h automatic turns by course", true, 20, 90, Kmh(8), true, 3, -1, 1},
      {"4 km/h automatic turns by heading", true, 20, 90, Kmh(4), true, 3, 1, 2},
      {"4 km/h automatic without a compass", true, 20, 90, Kmh(4), false, 3, 1, 0},
      {"automatic without a valid course", true, 20, -1, Kmh(8), true, 3, 1, 2},
      {"4 km/h course", true, 20, 90, Kmh(4), true, 1, -1, 1},
      {"4 km/h course after course", true, 20, 90, Kmh(4), true, 1, 1, 1},
      {"4 km/h course after no rotation", true, 20, 90, Kmh(4), true, 1, 0, 0},
      {"2 km/h course: no valid course", true, 20, 90, Kmh(2), true, 1, 1, 0},
      {"heading", true, 20, 90, Kmh(2), true, 2, -1, 2},
      {"heading without a compass", true, 20, 90, Kmh(2), false, 2, -1, 0},
      {"no rotation", true, 20, 90, Kmh(8), true, 0, 1, 0},
      {"low accuracy never gives course", true, 500, 90, Kmh(8), true, 1, 1, 0},
      {"low accuracy automatic gives heading", true, 500, 90, Kmh(8), true, 3, 1, 2},
  };
  SettingsManager::sharedManager()->setOnscreenCompassEnabled(true);
  for (const Case& c : cases) {
    std::string text = c.fix ? FixLine(c.accuracy, c.course, c.speed) : "";
    if (c.heading) text += "0.6 heading 80 80 5\n0.7 heading 80 80 5\n";
    if (text.empty()) text = "9 pause\n";
    std::shared_ptr<OVLocationManager> location = Replay(text);
    location->setLocationEnabled(true);
    testsupport::runFor(1);
    // Checks the setup before the result. The fixes with accuracy 500 must be accepted as current
    // locations too, or their cases would only repeat the one without a fix.
    ASSERT_EQ(location->currentLocation() != nullptr, c.fix) << c.name;
    EXPECT_EQ(screen->effectiveOrientationMode(c.mode, c.last), c.expected) << c.name;
    location->setLocationEnabled(false);
  }
}

// The first fix locks the centre and zooms in to 13 from far out; a coarse fix then shows
// its whole accuracy circle.
TEST_F(LocationFollowingTest, TheFirstFixZoomsInThenFitsACoarseAccuracy) {
  struct Case {
    uint32_t zoom;
    double accuracy;
    bool fits;  // the accuracy box's zoom applies
  };
  const Case cases[] = {{5, 20, false}, {5, 5000, true}, {11, 20, false}, {11, 5000, true}};
  for (const Case& c : cases) {
    view().zoomMapToAnimated(c.zoom, false);
    // Unlocked on purpose, so the lock checked below must come from the fix.
    view().setCenterLocked(false);
    std::shared_ptr<OVLocationManager> location = Replay(FixLine(c.accuracy, -1, -1));
    location->setLocationEnabled(true);
    testsupport::runFor(2);
    ASSERT_TRUE(location->currentLocation());
    const Vec2Cd p = location->currentLocationVec();
    const double cosLatitude = MercatorMetersCosLatitude(WorldToMercator(p.x), WorldToMercator(p.y));
    // Turns metres on the ground into world units. Mercator stretches lengths by 1 /
    // cos(latitude): at 48.1 degrees the cosine is about 0.668, so 5000 m become about 7490
    // Mercator metres, which are then divided by the Mercator metres in one world unit.
    const double r = c.accuracy / (cosLatitude * kMercatorWorldWidth / kWorldSize);
    const int32_t fitting = view().zoomLevelFittingBounds(Bounds2Cd{{{p.x - r, p.y - r}, {p.x + r, p.y + r}}});
    const std::string name = ns::format("zoom %u accuracy %f", c.zoom, c.accuracy);
    // Makes sure the table's flag agrees with the zoom worked out for this window, since the
    // expected value below depends on it.
    ASSERT_EQ(fitting <= 12, c.fits) << name << " fits at " << fitting;
    // With accuracy 20, zoom 5 becomes 13 and zoom 11 stays. With accuracy 5000 both starts end at
    // the fitting zoom, even where that means zooming out from 13.
    const uint32_t expected = c.fits ? static_cast<uint32_t>(fitting) : (c.zoom <= 9 ? 13 : c.zoom);
    EXPECT_EQ(view().zoomLevel(), expected) << name;
    EXPECT_TRUE(view().centerLocked()) << name;
    EXPECT_TRUE(view().showCurrentLocation()) << name;
    EXPECT_EQ(view().currentLocation(), p) << name;
    location->setLocationEnabled(false);
  }
}

// Starting a recording follows the location: with a fix already there the map goes to it
// at once, without one it goes there with the first fix; from far out it zooms in to 13,
// closer in the zoom stays.
TEST_F(LocationFollowingTest, StartingARecordingCentresOnTheLocationAndZoomsInFromFarOut) {
  struct Case {
    bool locationOn;  // a fix is there before the recording starts
    uint32_t zoom;
    uint32_t expected;
  };
  const Case cases[] = {{true, 5, 13}, {true, 12, 12}, {false, 5, 13}, {false, 12, 12}};
  RefPtr<UserTrack> track(new UserTrack());
  // One saved track serves all the rounds as the active object while recordings start and stop.
  track->InitIdentity(true);
  EXPECT_TRUE(UDBHelper::sharedHelper().saveObject(track.get()));
  screen->addActiveObject(track.get());
  for (const Case& c : cases) {
    const std::string name = ns::format("location %s, zoom %u", c.locationOn ? "on" : "off", c.zoom);
    std::shared_ptr<OVLocationManager> location = Replay(FixLine(20, -1, -1));
    if (c.locationOn) {
      location->setLocationEnabled(true);
      testsupport::runFor(2);
      ASSERT_TRUE(location->currentLocation()) << name;
    }
    // Taken from the constants and not from the manager, which has no fix yet in the rounds that
    // start with location off.
    const Vec2Cd p = LonLatToWorldCd(kLongitude, kLatitude);
    // Elsewhere, not following.
    view().setCenterLocked(false);
    // An eighth of the world is 45 degrees of longitude, so the centre check below can't pass
    // unless the map really moves.
    view().moveMapToWithZoomLevelAnimated({p.x + kWorldSize / 8, p.y}, c.zoom, false);
    testsupport::runUntilIdle();

    screen->setRecordingActive(true);
    testsupport::runFor(2);
    ASSERT_TRUE(screen->recorder()) << name;
    // In the rounds with location off, nothing but the start of the recording has switched it on.
    EXPECT_TRUE(location->locationEnabled()) << name;
    EXPECT_TRUE(view().centerLocked()) << name;
    EXPECT_NEAR(view().mapCenter().x, p.x, 1) << name;
    EXPECT_NEAR(view().mapCenter().y, p.y, 1) << name;
    EXPECT_EQ(view().zoomLevel(), c.expected) << name;
    screen->setRecordingActive(false);
    location->setLocationEnabled(false);
  }
  screen->removeActiveObject(track.get());
}

// A fix 150 points (at the map's scale) from the marker glides it there; 250 points away
// it jumps.
TEST_F(LocationFollowingTest, TheMarkerGlidesToANearFixAndJumpsToAFarOne) {
  view().zoomMapToAnimated(14, false);
  std::shared_ptr<OVLocationManager> location = Replay(FixLine(20, -1, -1));
  location->setLocationEnabled(true);
  testsupport::runFor(2);
  ASSERT_TRUE(location->currentLocation());
  for (double points : {150.0, 250.0}) {
    // Lets earlier movement end, so the second round measures its distance from a marker at rest.
    testsupport::runFor(2);
    const Vec2Cd from = view().currentLocation();
    // The scale is in world units per point, so the distance on the screen is the same whatever
    // the zoom.
    const Vec2Cd to{from.x + points * view().scale(), from.y};
    Deliver(to, 20);
    const Vec2Cd p = location->currentLocationVec();
    // The position went to degrees and back, so it is compared with a tolerance. The marker checks
    // below use p, the position the manager really holds.
    EXPECT_NEAR(p.x, to.x, 2) << points;
    EXPECT_EQ(MarkerAnimates(), points == 150.0) << points;
    // Right after delivery a jumping marker is already at the fix, while a gliding one is still on
    // its way. Both must be exactly there 2 seconds later.
    EXPECT_EQ(view().currentLocation() == p, points == 250.0) << points;
    testsupport::runFor(2);
    EXPECT_EQ(view().currentLocation(), p) << points;
  }
}

// Each location problem shows its message and leaves location off.
TEST_F(LocationFollowingTest, LocationProblemsShowTheirMessages) {
  struct Case {
    const char* replay;
    loc::AuthorizationStatus status;
    const char* message;
  };
  // The first two are authorized and fail through an error in the replay. The last replays nothing
  // within the second the test runs, so its message can come from the status alone.
  const Case cases[] = {
      {"0.5 error 1\n", loc::AuthorizationStatusAuthorizedAlways, "LocationManager.DetectionDeniedByUser"},
      {"0.5 error 2\n", loc::AuthorizationStatusAuthorizedAlways, "LocationManager.DetectionFailedPrompt"},
      {"9 pause\n", loc::AuthorizationStatusRestricted, "LocationManager.DetectionRestricted"},
  };
  for (const Case& c : cases) {
    services->errors.clear();
    // Set before Replay, so the new manager meets this status from its start.
    loc::LocationManager::setAuthorizationStatus(c.status);
    std::shared_ptr<OVLocationManager> location = Replay(c.replay);
    location->setLocationEnabled(true);
    testsupport::runFor(1);
    EXPECT_EQ(services->errors, std::vector<std::string>{c.message}) << c.replay;
    EXPECT_FALSE(location->locationEnabled()) << c.replay;
    location->setLocationEnabled(false);
  }
  // The status is static and outlives the fixture, so it must not stay Restricted for the tests
  // that follow.
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
}

// Location goes off in the background; it comes back on return only when the map was
// following it or showing it, and a URL command's decision in between stands.
TEST_F(LocationFollowingTest, ABackgroundPeriodRestoresLocationOnlyWhenTheMapShowedIt) {
  struct Case {
    const char* name;
    bool locked;
    bool onScreen;
    bool urlCommandInBetween;
    bool backOn;
  };
  const Case cases[] = {
      {"following", true, true, false, true},
      {"shown, not followed", false, true, false, true},
      {"off-screen", false, false, false, false},
      {"following, then a URL command", true, true, true, false},
  };
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  for (const Case& c : cases) {
    std::shared_ptr<OVLocationManager> location = Replay(FixLine(20, -1, -1));
    location->setLocationEnabled(true);
    testsupport::runFor(2);
    ASSERT_TRUE(location->currentLocation()) << c.name;
    screen->setCenterLocked(c.locked);
    const Vec2Cd p = location->currentLocationVec();
    // Half a world to the west is as far from the location as the map can go, which puts the
    // marker out of view.
    view().moveMapToAnimated(c.onScreen ? p : Vec2Cd{p.x - kWorldSize / 2, p.y}, false);
    center.post(ui::ApplicationDidEnterBackgroundNotification);
    testsupport::runUntilIdle();
    EXPECT_FALSE(location->locationEnabled()) << c.name;
    // Drops the note that location was on when the app left, so the return to the foreground has
    // nothing to restore.
    if (c.urlCommandInBetween) screen->clearBackgroundGeolocate();
    center.post(ui::ApplicationWillEnterForegroundNotification);
    testsupport::runUntilIdle();
    EXPECT_EQ(location->locationEnabled(), c.backOn) << c.name;
    // The note is used up by the return in every case, so it can't switch location on after a
    // later background period.
    EXPECT_FALSE(screen->bgGeolocateWasActive()) << c.name;
    location->setLocationEnabled(false);
  }
}

// Automatic rotation switched on before the background period is on again afterwards.
TEST_F(LocationFollowingTest, AutomaticRotationComesBackWithTheLocation) {
  SettingsManager::sharedManager()->setMapRotationMode(1);
  // A course of 90 at 20 km/h, about 5.6 m/s, is well above the speeds at which the course counts,
  // so the map should turn to 90.
  std::shared_ptr<OVLocationManager> location = Replay(FixLine(20, 90, Kmh(20)));
  location->setLocationEnabled(true);
  testsupport::runFor(2);
  screen->toggleAutoRotation();
  ASSERT_TRUE(screen->autoRotationEnabled());
  testsupport::runFor(1);
  EXPECT_NEAR(view().rotation(), 90, 1e-6);
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
  testsupport::runUntilIdle();
  // Checked in the background, so that the check after the return proves a restart and not a
  // setting that was never touched.
  EXPECT_FALSE(screen->autoRotationEnabled());
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillEnterForegroundNotification);
  testsupport::runUntilIdle();
  EXPECT_TRUE(location->locationEnabled());
  EXPECT_TRUE(screen->autoRotationEnabled());
  // The button must show the restored state too, or the next press would seem to do the opposite.
  EXPECT_TRUE(screen->rotationButton()->isSelected());
}

}  // namespace
