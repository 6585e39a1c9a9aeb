// What the settings do besides storing a value: the effects of their setters on the map
// view and the application delegate (seen by a recording delegate), the screen-dimming
// holds, the sync switch, the saved map areas and the location indicator's images.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using ns::Value;
using Calls = std::vector<std::string>;
using testsupport::RecordingAppServices;
using ui::DeviceBatteryState;

// Each test runs against a temporary sandbox, a delegate that records the calls it gets, and a
// shared settings manager of its own. A test changes a setting or the battery, then compares what
// takeCalls() hands over with the exact calls expected, in order. takeCalls() also empties the
// record, so each check sees only what happened since the one before.
class SettingsEffectsTest : public testing::Test {
 protected:
  // The members are made before this body runs, so the sandbox and the recording delegate are in
  // place when the manager is created. The battery state and the shared manager outlive a single
  // test, hence both are reset here. Defaults are registered but the launch is not run: a test
  // that needs it calls launch() or initializeAppSettings() itself.
  SettingsEffectsTest() {
    ui::testingSetBatteryState(DeviceBatteryState::Unplugged);
    SettingsManager::resetSharedManager();
    settings_ = SettingsManager::sharedManager();
    settings_->registerDefaultSettings();
  }
  // Runs before the members are destroyed, so the shared manager is reset while the delegate and
  // the sandbox still exist.
  ~SettingsEffectsTest() override {
    SettingsManager::resetSharedManager();
    RecordingAppServices::uninstall();
    ui::testingSetBatteryState(DeviceBatteryState::Unplugged);
  }

  // Launch, then forget what the launch asked for.
  void launch() {
    // The launch makes map view calls of its own. Without taking them here, they would stand in
    // front of the calls a test expects from its setter.
    settings_->initializeAppSettings();
    app_->takeCalls();
  }

  // Asked for anew at each use and not kept, because some tests reset the standard defaults and a
  // kept pointer would go on showing the old object.
  static std::shared_ptr<ns::UserDefaults> store() { return ns::UserDefaults::standardUserDefaults(); }

  // The order of these members matters: they are made from top to bottom and destroyed from bottom
  // to top, so the sandbox comes before and goes after the delegate and the manager.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<RecordingAppServices> app_ = RecordingAppServices::install();
  std::shared_ptr<SettingsManager> settings_;
};

struct SetterCase {
  const char* name;
  std::function<void(SettingsManager&)> set;  // to a value other than the default
  // The full list of delegate calls in their order; an empty list means that the setter must call
  // nothing.
  Calls effect;
};

// All rows run on one manager, so each starts from what the rows before it left. Transliteration
// goes to 1 and then to 0, and cellular downloads must be switched on by one row before the next
// can switch them off. Moving or removing a row can therefore turn a change into no change and
// lose its effect.
TEST_F(SettingsEffectsTest, EachSetterHasItsEffectOnceAndNoneWhenTheValueStays) {
  const std::vector<SetterCase> cases = {
      {"distanceUnit", [](SettingsManager& s) { s.setDistanceUnit(1); }, {"loadDatasets"}},
      {"transliterate to Latin",
       [](SettingsManager& s) { s.setTransliterate(1); },
       {"mapViewClearTileCacheAndQueue", "mapViewSetTransMode 1"}},
      {"transliterate off",
       [](SettingsManager& s) { s.setTransliterate(0); },
       {"mapViewClearTileCacheAndQueue", "mapViewSetTransMode 2"}},
      {"currentMigration", [](SettingsManager& s) { s.setCurrentMigration(4); }, {}},
      {"gpsAccuracy", [](SettingsManager& s) { s.setGpsAccuracy(10); }, {"restartLocationService"}},
      {"locationCircle", [](SettingsManager& s) { s.setLocationCircle(false); }, {"mapViewSetLocationCircle NO"}},
      {"primaryMapLanguage", [](SettingsManager& s) { s.setPrimaryMapLanguage("name:fr"); }, {"activateMapLanguages"}},
      {"secondaryMapLanguage",
       [](SettingsManager& s) { s.setSecondaryMapLanguage("int_name"); },
       {"activateMapLanguages"}},
      {"screenDimming never", [](SettingsManager& s) { s.setScreenDimming(ScreenDimmingNever); }, {"setPreventIdle"}},
      {"zoomControls",
       [](SettingsManager& s) { s.setZoomControls(ZoomControlsRight); },
       {"adjustOverlayFramesAnimated NO"}},
      {"textSize", [](SettingsManager& s) { s.setTextSize(1.5f); }, {"reloadStylesheet YES"}},
      {"mapCrosshair", [](SettingsManager& s) { s.setMapCrosshair(true); }, {"mapViewSetNeedsDisplay"}},
      {"poiDisplayMode overlap",
       [](SettingsManager& s) { s.setPoiDisplayMode(POIDisplayModeOverlap); },
       {"mapViewSetAllowPOIColisions YES", "mapViewSetNeedsDisplay"}},
      {"poiDisplayMode no overlap",
       [](SettingsManager& s) { s.setPoiDisplayMode(POIDisplayModeNoOverlap); },
       {"mapViewSetAllowPOIColisions NO", "mapViewSetNeedsDisplay"}},
      {"autoWaypoints", [](SettingsManager& s) { s.setAutoWaypoints(true); }, {"refreshInfoPanel"}},
      {"clustering",
       [](SettingsManager& s) { s.setClustering(false); },
       {"mapViewSetNeedsDisplay", "mapViewUpdateContent"}},
      {"allowMenuRetract", [](SettingsManager& s) { s.setAllowMenuRetract(false); }, {"configureSidebarRetraction"}},
      {"automaticDownloadOptionalMaps",
       [](SettingsManager& s) { s.setAutomaticDownloadOptionalMaps(true); },
       {"mapViewClearTileCacheAndQueue", "mapViewSetNeedsDisplay", "mapViewUpdateContent"}},
      {"allowCellularMapDownload on",
       [](SettingsManager& s) { s.setAllowCellularMapDownload(true); },
       {"doNetworkFetches"}},
      {"allowCellularMapDownload off, not on Wi-Fi",
       [](SettingsManager& s) { s.setAllowCellularMapDownload(false); },
       {"cancelAllDownloads", "doNetworkFetches"}},
      {"indicatorColor",
       [](SettingsManager& s) { s.setIndicatorColor("#ff0000"); },
       {"mapViewLoadLocatorDotWithImageLocatorArrowWithImage", "mapViewSetNeedsDisplay"}},
      {"syncEnabled first time", [](SettingsManager& s) { s.setSyncEnabled(true); }, {"resetSync", "updateSync"}},
      {"a setting without effect", [](SettingsManager& s) { s.setUpdateInterval(2); }, {}},
  };
  launch();
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(*settings_);
    EXPECT_EQ(app_->takeCalls(), c.effect);
    // The same value a second time: the setter has to notice that nothing changes and leave the
    // delegate alone.
    c.set(*settings_);
    EXPECT_EQ(app_->takeCalls(), Calls{});
  }
  // Switching sync on for the first time, as a row above does, must not ask the user anything.
  EXPECT_TRUE(app_->alerts.empty());
}

TEST_F(SettingsEffectsTest, CellularDownloadsSwitchedOffOnWiFiLeaveTheDownloadsAlone) {
  launch();
  // Switched on first, since the setter does nothing when the value stays. Without this step the
  // test would pass without reaching the Wi-Fi check.
  settings_->setAllowCellularMapDownload(true);
  app_->takeCalls();
  app_->wifi = true;
  // Off Wi-Fi the same change gives cancelAllDownloads and doNetworkFetches; on Wi-Fi neither is
  // called, yet the value is still stored.
  settings_->setAllowCellularMapDownload(false);
  EXPECT_EQ(app_->takeCalls(), Calls{});
  EXPECT_FALSE(settings_->allowCellularMapDownload());
}

TEST_F(SettingsEffectsTest, ActivityOptionsApplyTheActiveActivityAgain) {
  launch();
  settings_->setOptionNamedForActivityToState("contours", "osm.standard", Value(1));
  settings_->resetActivityOptions();
  // One call for the option that was set and one for the reset.
  EXPECT_EQ(app_->takeCalls(), (Calls{"applyActiveActivityOptions", "applyActiveActivityOptions"}));
  // After the reset the options read as an empty dictionary, not as a missing value.
  EXPECT_EQ(store()->objectForKey("ActivityOptions"), Value(Value::Dictionary{}));
}

TEST_F(SettingsEffectsTest, ObserversHearTheNewValueAfterTheEffect) {
  launch();
  Calls heard;
  // The observer notes the last call recorded at the moment it is told, which shows the order of
  // effect and notice. That works only for a setting whose effect makes a call, because back()
  // needs a list that is not empty.
  settings_->addObserver("clustering", [&](const Value& value) {
    heard.push_back("clustering=" + value.toJSON().value_or("?") + " after " + app_->calls.back());
  });
  settings_->setClustering(false);
  // No change, so the observer must not hear a second time.
  settings_->setClustering(false);
  EXPECT_EQ(heard, Calls{"clustering=false after mapViewUpdateContent"});
}

TEST_F(SettingsEffectsTest, TheLaunchSetsUpTheMapView) {
  // Values are written straight to the store before the launch, so that no setter adds calls and
  // the launch has to read them. Each differs in its result from the usual case: transliteration
  // 0, for one, becomes mode 2.
  store()->setIntegerForKey(0, "Transliteration");
  store()->setIntegerForKey(POIDisplayModeOverlap, "POIDisplayMode");
  store()->setBoolForKey(false, "LocationCircle");
  // Called directly and not through launch(), which would throw away the very calls this test
  // checks.
  settings_->initializeAppSettings();
  EXPECT_EQ(app_->takeCalls(),
            (Calls{"mapViewSetTransMode 2", "mapViewSetKineticPan YES", "mapViewSetTapZoom YES",
                   "mapViewSetLocationCircle NO", "mapViewSetAllowPOIColisions YES",
                   "mapViewLoadLocatorDotWithImageLocatorArrowWithImage", "mapViewSetNeedsDisplay"}));
  EXPECT_TRUE(ui::Device::currentDevice()->isBatteryMonitoringEnabled());
  // The launch also notes the present battery state, the starting point for later changes.
  EXPECT_EQ(settings_->lastBatteryState(), static_cast<int64_t>(DeviceBatteryState::Unplugged));
}

// ---- Screen dimming: the holds on the idle timer.

struct DimmingCase {
  int32_t mode;
  bool locationOn;
  // Holds after the launch, then after the battery goes charging, full, unplugged.
  std::vector<int64_t> holds;
};

// Holds are counted, so taking and releasing must balance. In the charging mode the count is 0
// after an unplugged launch, 1 when charging begins, still 1 when full, and 0 again when
// unplugged. In the locating mode it stays 0 even with location on.
TEST_F(SettingsEffectsTest, TheDimmingHoldFollowsTheModeAndTheBattery) {
  const std::vector<DimmingCase> cases = {
      {ScreenDimmingNever, false, {1, 1, 1, 1}},
      {ScreenDimmingNotWhileLocating, true, {0, 0, 0, 0}},  // the map screen takes it
      {ScreenDimmingNotWhileCharging, false, {0, 1, 1, 0}},
  };
  for (const DimmingCase& c : cases) {
    SCOPED_TRACE(c.mode);
    ui::testingSetBatteryState(DeviceBatteryState::Unplugged);
    // Each case needs a new manager to have a launch of its own. The mode is stored before that
    // launch, which reads it.
    SettingsManager::resetSharedManager();
    settings_ = SettingsManager::sharedManager();
    store()->setIntegerForKey(c.mode, "ScreenDimming");
    // The delegate is shared by all the cases, so holds left by the one before, such as the 1 of
    // the first case, would be counted again.
    app_->idleHolds = 0;
    app_->locationOn = c.locationOn;
    settings_->initializeAppSettings();
    std::vector<int64_t> holds{app_->idleHolds};
    for (DeviceBatteryState state :
         {DeviceBatteryState::Charging, DeviceBatteryState::Full, DeviceBatteryState::Unplugged}) {
      // The count is read straight after this call, so the manager must have moved its hold by the
      // time the call returns.
      ui::testingSetBatteryState(state);
      holds.push_back(app_->idleHolds);
    }
    EXPECT_EQ(holds, c.holds);
  }
}

// Full counts as charging, but the change is handled as a release followed by a new hold. The two
// cancel out, so the count is the same before and after; a change that dropped just one of them
// would leave the screen timer wrong.
TEST_F(SettingsEffectsTest, ChargingToFullReleasesOneHoldAndTakesOne) {
  store()->setIntegerForKey(ScreenDimmingNotWhileCharging, "ScreenDimming");
  // Set before the launch, so the manager starts out charging and the next change is from charging
  // to full.
  ui::testingSetBatteryState(DeviceBatteryState::Charging);
  launch();
  ui::testingSetBatteryState(DeviceBatteryState::Full);
  EXPECT_EQ(app_->takeCalls(), (Calls{"setAllowIdle", "setPreventIdle"}));
  ui::testingSetBatteryState(DeviceBatteryState::Unplugged);
  EXPECT_EQ(app_->takeCalls(), Calls{"setAllowIdle"});
  EXPECT_EQ(settings_->lastBatteryState(), static_cast<int64_t>(DeviceBatteryState::Unplugged));
}

struct ModeChange {
  const char* name;
  int32_t from, to;
  DeviceBatteryState battery;
  bool locationOn;
  Calls effect;
};

// The rows show one rule: a hold the old mode had is released first, then the new mode takes its
// own if its condition is met. Mode 0 holds whatever the battery does, mode 1 does not hold, mode
// 2 holds while location is on and mode 3 while the battery is charging or full. From 2 to 3 with
// both conditions met, this gives a release and then a hold, not silence.
TEST_F(SettingsEffectsTest, ChangingTheModeMovesTheHold) {
  const std::vector<ModeChange> cases = {
      {"same mode", ScreenDimmingNever, ScreenDimmingNever, DeviceBatteryState::Unplugged, false, {}},
      {"3 to 1 charging", 3, 1, DeviceBatteryState::Charging, false, {"setAllowIdle"}},
      {"1 to 3 charging", 1, 3, DeviceBatteryState::Charging, false, {"setPreventIdle"}},
      {"3 to 1 unplugged", 3, 1, DeviceBatteryState::Unplugged, false, {}},
      {"0 to 2 location off", 0, 2, DeviceBatteryState::Unplugged, false, {"setAllowIdle"}},
      {"0 to 2 location on", 0, 2, DeviceBatteryState::Unplugged, true, {"setAllowIdle", "setPreventIdle"}},
      {"2 to 3 full, location on", 2, 3, DeviceBatteryState::Full, true, {"setAllowIdle", "setPreventIdle"}},
  };
  for (const ModeChange& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testingSetBatteryState(c.battery);
    app_->locationOn = c.locationOn;
    // The old mode goes straight into the store, so that only the setter below moves a hold. Calls
    // caused by this preparation are then dropped.
    store()->setIntegerForKey(c.from, "ScreenDimming");
    app_->takeCalls();
    settings_->setScreenDimming(c.to);
    EXPECT_EQ(app_->takeCalls(), c.effect);
    EXPECT_EQ(settings_->screenDimming(), c.to);
  }
}

// ---- The sync switch.

std::string SyncFlags(const SettingsManager& settings) {
  // Two digits: whether sync is on now, then whether it was ever on. "01" is sync that is off but
  // was used before, the state in which switching it on must ask first.
  return std::to_string(settings.syncEnabled()) +
         std::to_string(ns::UserDefaults::standardUserDefaults()->boolForKey("SyncEverEnabled"));
}

// The first time on needs no question, because no earlier account use is recorded. Switching off
// clears the first flag but keeps the second, which is what a later switching on is judged by.
TEST_F(SettingsEffectsTest, FirstEnablingAndDisablingResetAndUpdateTheSyncPass) {
  launch();
  settings_->setSyncEnabled(true);
  EXPECT_EQ(app_->takeCalls(), (Calls{"resetSync", "updateSync"}));
  EXPECT_EQ(SyncFlags(*settings_), "11");
  settings_->setSyncEnabled(false);
  EXPECT_EQ(app_->takeCalls(), (Calls{"resetSync", "updateSync"}));
  EXPECT_EQ(SyncFlags(*settings_), "01");
  // On the disk at once.
  ns::UserDefaults::resetStandardUserDefaults();
  // The defaults object has been reset, so these values are loaded again; one held only in memory
  // would be lost here.
  EXPECT_EQ(SyncFlags(*settings_), "01");
  EXPECT_TRUE(app_->alerts.empty());
}

// Switching sync on again makes a new account user, which resets every synced device's
// content; it once did so without a word.
TEST_F(SettingsEffectsTest, ReEnablingAsksBeforeTheAccountIsRecreated) {
  launch();
  settings_->setSyncEnabled(true);
  // On and then off leaves "01", so the next switching on is no longer the first.
  settings_->setSyncEnabled(false);
  app_->takeCalls();
  Calls heard;
  // Added after the preparation, so it hears only what follows the question.
  settings_->addObserver("syncEnabled", [&](const Value& value) { heard.push_back(value.toJSON().value_or("?")); });

  // "No": sync stays off, the account is left alone, the switch hears NO.
  settings_->setSyncEnabled(true);
  ASSERT_EQ(app_->alerts.size(), 1u);
  EXPECT_EQ(app_->alerts[0].message, kRecreateUserWarning);
  EXPECT_EQ(app_->alerts[0].title, "Are you sure?");
  EXPECT_EQ(app_->alerts[0].buttons, (Calls{"No", "Yes"}));
  // While the question is open nothing has happened yet: no new user is made and the stored flags
  // stay as they were.
  EXPECT_EQ(app_->count("recreateUserWithCompletion"), 0u);
  EXPECT_EQ(SyncFlags(*settings_), "01");
  // The answer is the index of the button: 0 is "No" and 1 is "Yes", in the order checked above.
  ASSERT_TRUE(app_->answerAlert(0));
  EXPECT_EQ(app_->takeCalls(), Calls{"presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler"});
  EXPECT_EQ(SyncFlags(*settings_), "01");
  // The observer is told false although the stored value never changed. A control that has already
  // moved to on needs this to move back.
  EXPECT_EQ(heard, Calls{"false"});

  // "Yes": sync on, a new user, and the sync pass is not reset.
  settings_->setSyncEnabled(true);
  ASSERT_TRUE(app_->answerAlert(1));
  EXPECT_EQ(app_->takeCalls(),
            (Calls{"presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler", "recreateUserWithCompletion"}));
  EXPECT_EQ(SyncFlags(*settings_), "11");
  // Only the answers are heard. Opening the question told the observer nothing, or there would be
  // more than these two entries.
  EXPECT_EQ(heard, (Calls{"false", "true"}));
  ns::UserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(SyncFlags(*settings_), "11");
}

// ---- Saved map areas.

Value Entry(Value::Array options, int32_t status) {
  // The form in which one saved area is stored, so that a test can compare the whole "MapCache"
  // value and would notice an extra or missing field.
  return Value::Dictionary{{"options", std::move(options)}, {"status", status}};
}

// The flag is set when an entry shrinks or goes away. The steps take one entry from 2 options to
// 3, to 3 others, to 1 and then to none; only the last two steps set it.
TEST_F(SettingsEffectsTest, MapCacheOptionsSetTheCleanupPassOnlyWhenPackagesAreLeftBehind) {
  launch();
  EXPECT_TRUE(settings_->mapCacheInfo().empty());
  EXPECT_EQ(settings_->mapCacheStatusForKey("[1]"), 0);
  EXPECT_EQ(settings_->mapCacheOptionsForKey("[1]"), std::nullopt);

  // A new entry starts with status 1.
  settings_->setMapCacheOptionsForKey({"a", "b"}, "[1]");
  EXPECT_EQ(app_->nonSyncingSettings["MapCache"], Value(Value::Dictionary{{"[1]", Entry({"a", "b"}, 1)}}));
  EXPECT_FALSE(settings_->needsDeleteCleanupPass());
  settings_->setMapCacheStatusForKey(2, "[1]");
  settings_->setMapCacheOptionsForKey({"a", "b", "c"}, "[1]");  // more: status back to 1
  EXPECT_EQ(settings_->mapCacheStatusForKey("[1]"), 1);
  // The comparison is by number and not by content: three options replaced by three different ones
  // do not set the flag.
  settings_->setMapCacheOptionsForKey({"x", "y", "z"}, "[1]");  // as many
  EXPECT_FALSE(settings_->needsDeleteCleanupPass());
  settings_->setMapCacheOptionsForKey({"x"}, "[1]");  // fewer
  EXPECT_TRUE(settings_->needsDeleteCleanupPass());
  EXPECT_EQ(settings_->mapCacheOptionsForKey("[1]"), (Value::Array{"x"}));

  // The flag stays set until it is cleared, so it is cleared here to let the removal below show
  // that it sets it by itself.
  settings_->setNeedsDeleteCleanupPass(false);
  settings_->setMapCacheOptionsForKey({"p"}, "[2]");
  settings_->setMapCacheOptionsForKey({}, "[1]");  // empty: removed
  EXPECT_TRUE(settings_->needsDeleteCleanupPass());
  EXPECT_EQ(settings_->mapCacheKeys(), Calls{"[2]"});
}

TEST_F(SettingsEffectsTest, MapCacheStatusPostsEvenWhenNothingChanges) {
  launch();
  std::vector<std::string> posted;
  // The notification's object is the key of the area, which is what gets collected.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      "OVMapCacheStatusChanged", {}, [&](const ns::Notification& n) { posted.push_back(*n.object.text()); });
  settings_->setMapCacheOptionsForKey({"a"}, "[1]");
  // Storing options gives the entry a status but posts nothing; the posts come from the status
  // setter.
  EXPECT_TRUE(posted.empty());

  settings_->setMapCacheStatusForKey(2, "[9]");  // no entry: nothing added
  EXPECT_EQ(app_->nonSyncingSettings["MapCache"], Value(Value::Dictionary{{"[1]", Entry({"a"}, 1)}}));
  settings_->setMapCacheStatusForKey(2, "[1]");
  EXPECT_EQ(settings_->mapCacheStatusForKey("[1]"), 2);
  EXPECT_FALSE(settings_->needsDeleteCleanupPass());
  // Status 0 removes the whole entry, which leaves packages behind and so sets the cleanup flag.
  settings_->setMapCacheStatusForKey(0, "[1]");
  EXPECT_TRUE(settings_->mapCacheInfo().empty());
  EXPECT_TRUE(settings_->needsDeleteCleanupPass());
  // One post for each call of the status setter, in order, including "[9]", which has no entry.
  EXPECT_EQ(posted, (Calls{"[9]", "[1]", "[1]"}));
  // A stored status other than 1 or 2 reads as none.
  app_->nonSyncingSettings["MapCache"] = Value::Dictionary{{"[3]", Entry({"a"}, 7)}};
  EXPECT_EQ(settings_->mapCacheStatusForKey("[3]"), 0);
  // The observer holds a reference to the local list, and the notification centre outlives this
  // test. Left registered, it would write to a list that no longer exists.
  ns::NotificationCenter::defaultCenter().removeObserver(token);
}

#ifndef NDEBUG
// The read-copy-write is one step only on the main thread.
TEST_F(SettingsEffectsTest, MapCacheChangesOffTheMainThreadStopADebugBuild) {
  // The threadsafe style starts the test program anew for the child process, where the default
  // style only forks; the statement below starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The worker is joined inside the statement, so the process has to die before the statement
  // ends, or the check fails. The text is looked for in what the child writes to its error output.
  EXPECT_DEATH(
      {
        std::thread worker([] { SettingsManager::sharedManager()->setMapCacheStatusForKey(2, "[1]"); });
        worker.join();
      },
      "main thread only");
}
#endif

// ---- The route options of new routes.

struct RouteOptions {
  // The starting values of mode, avoidFerries, avoidTollways and avoidUphill differ from what the
  // test expects, so one of these fields left unfilled is noticed. For example, mode would still
  // be -1 instead of 2.
  int32_t mode = -1;
  bool avoidFerries = false, avoidUnpaved = false, avoidTollways = false, avoidUphill = true, avoidDownhill = true;
};

TEST_F(SettingsEffectsTest, NewRoutesTakeTheirOptionsFromTheSettings) {
  settings_->setTransportMode(2);
  settings_->setAvoidsFerries(true);
  settings_->setAvoidsTollways(true);
  // Written by its key and not through a setter, which also fixes the name under which the value
  // is read. Uphill is not written at all and has to come out false.
  store()->setBoolForKey(true, "TransportOptions.AvoidDownhill");
  const RouteOptions options = settings_->defaultTransportationOptions<RouteOptions>();
  EXPECT_EQ(options.mode, 2);
  EXPECT_TRUE(options.avoidFerries);
  EXPECT_FALSE(options.avoidUnpaved);
  EXPECT_TRUE(options.avoidTollways);
  EXPECT_FALSE(options.avoidUphill);
  EXPECT_TRUE(options.avoidDownhill);
}

// ---- The location indicator.

struct Rgba {
  int r, g, b, a;
};

// The pixel at a point of the image.
Rgba PixelAt(const ui::Image& image, double x, double y) {
  const std::vector<uint8_t> pixels = image.rgbaPixels();
  // Drawing positions are in points and the buffer is in pixels, so both coordinates are scaled
  // and cut to whole numbers. The point must lie inside the image.
  const int px = static_cast<int>(x * image.scale()), py = static_cast<int>(y * image.scale());
  // Rows follow one another without gaps, four bytes to a pixel. At scale 2 and a width of 60
  // pixels, the point (13, 19) is pixel (26, 38) and begins at byte (38 * 60 + 26) * 4 = 9224.
  const size_t i = (static_cast<size_t>(py) * image.pixelWidth() + px) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::string Describe(Rgba c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// Within 2 of the expected channels, opaque.
::testing::AssertionResult Near(Rgba actual, Rgba expected) {
  // Each channel is compared by itself, so small rounding in the drawing passes. Alpha is
  // included: with 255 expected, anything below 253 fails.
  if (std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 &&
      std::abs(actual.b - expected.b) <= 2 && std::abs(actual.a - expected.a) <= 2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(actual) << " is not " << Describe(expected);
}

struct IndicatorCase {
  const char* color;
  Rgba main, second, outline;
};

// Apart from the first row, the second colour is derived from the main one: the coloured rows have
// three quarters of each channel, as 170 * 0.75 = 127.5 gives 128, while black is lightened to 89
// and white darkened to 217. The outline is white on darker colours and black on light ones.
// #00aaff has a luminance of about 0.587 * 170 / 255 + 0.114 = 0.505 and still gets white.
TEST_F(SettingsEffectsTest, TheIndicatorIsDrawnInItsColourWithAFittingSecondColourAndOutline) {
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255}, white{255, 255, 255, 255};
  // The default colour must not come first. Setting the value that is already there draws nothing,
  // and as no launch is run here, there would be no images to look at.
  const std::vector<IndicatorCase> cases = {
      {"!xcolor", red, green, black},
      {"#000000", black, {89, 89, 89, 255}, white},
      {"#ffffff", white, {217, 217, 217, 255}, black},
      {"#ffff00", {255, 255, 0, 255}, {191, 191, 0, 255}, black},  // luminance 0.886
      {"#0000ff", {0, 0, 255, 255}, {0, 0, 191, 255}, white},      // luminance 0.114
      {"#00aaff", {0, 170, 255, 255}, {0, 128, 191, 255}, white},  // the default
  };
  for (const IndicatorCase& c : cases) {
    SCOPED_TRACE(c.color);
    settings_->setIndicatorColor(c.color);
    // The setter hands its images to the delegate, which keeps them. An assert and not an
    // expectation, because the lines below dereference both.
    ASSERT_TRUE(app_->locatorArrow && app_->locatorDot);
    const ui::Image& arrow = *app_->locatorArrow;
    const ui::Image& dot = *app_->locatorDot;
    EXPECT_TRUE(Near(PixelAt(arrow, 13, 19), c.main));     // the left half
    EXPECT_TRUE(Near(PixelAt(arrow, 19, 19), c.second));   // the right half
    EXPECT_TRUE(Near(PixelAt(arrow, 11, 15), c.outline));  // on the left edge
    EXPECT_TRUE(Near(PixelAt(dot, 11, 11), c.main));
    // The dot's fill is read at (11, 11) and its outline 7 points away from there along y.
    EXPECT_TRUE(Near(PixelAt(dot, 11, 4), c.outline));
  }
}

}  // namespace
