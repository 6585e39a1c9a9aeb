/*
 * Checks the settings object from two sides: through its getters, setters and observers, and
 * through the raw keys it leaves in the user defaults store. The fixture gives a test an empty
 * sandbox, a new manager and a phone, and the test then calls registerDefaultSettings and, where
 * the cached copies matter, initializeAppSettings after it. Values are often written on one side
 * and read on the other, which shows where a getter changes what is stored. The manager, the
 * store, the current device and the preferred languages are shared by the whole process, so the
 * fixture resets or restores what a test changes.
 */
#include "app/settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/base/NameTransliteration.h"
#include "app/settings/AppConstants.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/Locale.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using ns::Value;

// A fresh sandbox on the application's bundle, a fresh settings object and a phone;
// everything goes back afterwards.
class SettingsManagerTest : public testing::Test {
 protected:
  // The members are built before this body runs, so the sandbox is already in place when the new
  // manager is created, and savedDevice_ has noted the device before useDevice replaces it.
  // Defaults are not registered here, because some tests must first look at or fill the untouched
  // store.
  SettingsManagerTest() {
    SettingsManager::resetSharedManager();
    settings_ = SettingsManager::sharedManager();
    useDevice(ui::UserInterfaceIdiom::Phone);
  }
  // This body runs before the members are destroyed, so savedDevice_ can still be read and the
  // sandbox still exists while the shared manager is dropped.
  ~SettingsManagerTest() override {
    SettingsManager::resetSharedManager();
    ui::DeviceOptions::setCurrent(savedDevice_);
    ns::Locale::setPreferredLanguages(std::nullopt);
  }

  // Replaces the device for the whole process. Tests may call it halfway through, since
  // device-dependent getters look at the current device when they are called.
  void useDevice(ui::UserInterfaceIdiom idiom) { ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(idiom)); }

  // The next launch: the store reads its file afresh and a new settings object starts.
  std::shared_ptr<SettingsManager> relaunch() {
    // The store is dropped before the manager so that the new manager starts on values read back
    // from the file. The member settings_ still points to the object from before, so a test has to
    // go on with the returned pointer.
    ns::UserDefaults::resetStandardUserDefaults();
    SettingsManager::resetSharedManager();
    auto settings = SettingsManager::sharedManager();
    settings->registerDefaultSettings();
    settings->initializeAppSettings();
    return settings;
  }

  // Asks for the shared store on every call instead of keeping a pointer, so that checks made
  // after resetStandardUserDefaults look at the reloaded store.
  static std::shared_ptr<ns::UserDefaults> store() { return ns::UserDefaults::standardUserDefaults(); }

  // Declared first, so it is built before settings_ and destroyed after it: the fixture's pointer
  // to the manager is gone before the sandbox is.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<SettingsManager> settings_;

 private:
  // Runs ahead of the constructor body, which is why it captures the device that was current
  // before the test and not the phone.
  ui::DeviceOptions savedDevice_ = ui::DeviceOptions::current();
};

// The comma depends on whether any text has been gathered yet, not on the position in the list. An
// empty list and a list holding one empty string therefore both give "[]".
std::string Join(const std::vector<std::string>& strings) {
  std::string text;
  for (const std::string& s : strings) text += (text.empty() ? "" : ",") + s;
  return "[" + text + "]";
}

// Every getter, one line each, as the rest of the application reads them.
std::string Dump(const SettingsManager& s) {
  // Default stream formatting shapes the expected text: booleans print as 0 or 1 and
  // floating-point numbers keep six significant digits, so 2147483648.0 becomes 2.14748e+09. A
  // small change in such a large number would not show here.
  std::ostringstream out;
  out << "distanceUnit=" << s.distanceUnit() << " distanceUnitStr=" << s.distanceUnitStr() << "\n"
      << "lastPosition=" << s.lastPosition().x << "," << s.lastPosition().y << " lastZoom=" << s.lastZoom()
      << " currentMigration=" << s.currentMigration() << "\n"
      << "onscreenCompassEnabled=" << s.onscreenCompassEnabled() << " transliterate=" << s.transliterate()
      << " updateInterval=" << s.updateInterval() << " mapRotationMode=" << s.mapRotationMode() << "\n"
      << "gpsAccuracy=" << s.gpsAccuracy() << " localSearchRadius=" << s.localSearchRadius() << "\n"
      << "primaryMapLanguage=" << s.primaryMapLanguage() << " secondaryMapLanguage=" << s.secondaryMapLanguage() << "\n"
      << "showPlaceArea=" << s.showPlaceArea() << " coordDisplayMode=" << s.coordDisplayMode()
      << " locationCircle=" << s.locationCircle() << " showsCompassCalibration=" << s.showsCompassCalibration() << "\n"
      << "screenDimming=" << s.screenDimming() << " zoomControls=" << s.zoomControls() << " textSize=" << s.textSize()
      << " appExitedNormally=" << s.appExitedNormally() << " needsUpgradeUpdate=" << s.needsUpgradeUpdate() << "\n"
      << "gpsRotationMode=" << s.gpsRotationMode() << " coordEntryPage=" << s.coordEntryPage()
      << " guidesTextSize=" << s.guidesTextSize() << " gpsInfoDisplayMode=" << s.gpsInfoDisplayMode()
      << " gpsOffsetMode=" << s.gpsOffsetMode() << "\n"
      << "mapCrosshair=" << s.mapCrosshair() << " poiDisplayMode=" << s.poiDisplayMode() << "\n"
      << "gpsTrackMinDistance=" << s.gpsTrackMinDistance() << " gpsTrackMinTime=" << s.gpsTrackMinTime()
      << " gpsTrackMinAccuracy=" << s.gpsTrackMinAccuracy() << " gpsTrackMinSpeed=" << s.gpsTrackMinSpeed() << "\n"
      << "transportMode=" << s.transportMode() << " showsTimestamps=" << s.showsTimestamps()
      << " autoWaypoints=" << s.autoWaypoints() << "\n"
      << "avoidsTollways=" << s.avoidsTollways() << " avoidsFerries=" << s.avoidsFerries()
      << " avoidsUphill=" << s.avoidsUphill() << " avoidsDownhill=" << s.avoidsDownhill()
      << " avoidsUnpaved=" << s.avoidsUnpaved() << "\n"
      << "needsDeleteCleanupPass=" << s.needsDeleteCleanupPass() << " voiceNav=" << s.voiceNav() << "\n"
      << "cachedUserId=" << s.cachedUserId() << " cachedDeviceToken=" << s.cachedDeviceToken() << "\n"
      << "activeActivity=" << s.activeActivity() << " compassNorthMode=" << s.compassNorthMode()
      << " routeColor=" << s.routeColor() << " trackColor=" << s.trackColor() << "\n"
      << "rotationGesture=" << s.rotationGesture() << " syncEnabled=" << s.syncEnabled()
      << " syncProposed=" << s.syncProposed() << "\n"
      << "manifest=" << s.manifest() << " mapsDataSize=" << s.mapsDataSize()
      << " automaticDownloadOptionalMaps=" << s.automaticDownloadOptionalMaps() << "\n"
      << "indicatorColor=" << s.indicatorColor() << " lastPasteboardText=" << s.lastPasteboardText() << "\n"
      << "menuRetracted=" << s.menuRetracted() << " clustering=" << s.clustering()
      << " allowMenuRetract=" << s.allowMenuRetract() << " allowCellularMapDownload=" << s.allowCellularMapDownload()
      << "\n"
      << "appOpenCount=" << s.appOpenCount() << " navCorrectionAutoFetch=" << s.navCorrectionAutoFetch() << "\n"
      << "activeObjects=" << Join(s.activeObjects()) << " trackAutoHidden=" << s.trackAutoHidden()
      << " routeAutoHidden=" << s.routeAutoHidden() << " routeAutoSave=" << s.routeAutoSave() << "\n"
      << "recentPinIconText=" << Join(s.recentPinIconText()) << " recentPinIconEmoji=" << Join(s.recentPinIconEmoji())
      << "\n";
  return out.str();
}

// Holds what the getters return, which is not always what is stored: indicatorColor is stored
// empty but reads #00aaff, and automaticDownloadOptionalMaps is stored as -1 but reads 0. It is
// compared with Dump's result as one string, so the order, spaces and line breaks of the two must
// change together.
const char kFreshPhone[] =
    "distanceUnit=0 distanceUnitStr=km\n"
    "lastPosition=2.14748e+09,2.14748e+09 lastZoom=2 currentMigration=0\n"
    "onscreenCompassEnabled=0 transliterate=0 updateInterval=5 mapRotationMode=2\n"
    "gpsAccuracy=-1 localSearchRadius=0\n"
    "primaryMapLanguage=name:en secondaryMapLanguage=name\n"
    "showPlaceArea=0 coordDisplayMode=1 locationCircle=1 showsCompassCalibration=0\n"
    "screenDimming=1 zoomControls=0 textSize=1 appExitedNormally=1 needsUpgradeUpdate=0\n"
    "gpsRotationMode=2 coordEntryPage=0 guidesTextSize=18 gpsInfoDisplayMode=1 gpsOffsetMode=0\n"
    "mapCrosshair=0 poiDisplayMode=0\n"
    "gpsTrackMinDistance=1 gpsTrackMinTime=1 gpsTrackMinAccuracy=200 gpsTrackMinSpeed=0.56\n"
    "transportMode=0 showsTimestamps=0 autoWaypoints=0\n"
    "avoidsTollways=0 avoidsFerries=0 avoidsUphill=0 avoidsDownhill=0 avoidsUnpaved=0\n"
    "needsDeleteCleanupPass=0 voiceNav=1\n"
    "cachedUserId= cachedDeviceToken=\n"
    "activeActivity=osm.standard compassNorthMode=0 routeColor=#001aff trackColor=#001aff\n"
    "rotationGesture=0 syncEnabled=0 syncProposed=0\n"
    "manifest=manifest mapsDataSize=0 automaticDownloadOptionalMaps=0\n"
    "indicatorColor=#00aaff lastPasteboardText=\n"
    "menuRetracted=0 clustering=1 allowMenuRetract=1 allowCellularMapDownload=0\n"
    "appOpenCount=0 navCorrectionAutoFetch=1\n"
    "activeObjects=[] trackAutoHidden=1 routeAutoHidden=1 routeAutoSave=0\n"
    "recentPinIconText=[] recentPinIconEmoji=[]\n";

TEST_F(SettingsManagerTest, AFreshInstallRegistersEveryKeyWithItsKindAndDefault) {
  // The type of a literal matters as well as its number: 0, 0.0 and false build their Value from
  // an integer, a double and a Boolean. Keep the type when editing a default.
  const std::pair<const char*, Value> kRegistered[] = {
      {"DistanceUnit", 0},
      {"LastX", 2147483648.0},
      {"LastY", 2147483648.0},
      {"LastZ", 2},
      {"VersionInstalled", "1.0"},  // written: the running version
      {"Migration", 0},
      {"HintDisplayed", Value::Array{}},
      {"CompassEnabled", false},
      {"Transliteration", 0},
      {"LastVersion", ""},
      {"UpdateInterval", 5},
      {"LastCheck", 0.0},
      {"MapRotationMode", 2},
      {"GPSAccuracy", -1.0},
      {"LocalSearchRadius", 0},
      {"PrimaryMapLanguage", "name:en"},  // written: the first preferred localization
      {"SecondaryMapLanguage", "name"},
      {"ShowPlaceArea", false},
      {"CoordDisplayMode", 1},
      {"LocationCircle", true},
      {"ShowCompassCalibration", false},
      {"ScreenDimming", 1},
      {"ZoomControls", 0},
      {"TextSize", 1.0},
      {"AppExitedNormally", true},
      {"NeedsUpgradeUpdate", false},
      {"GPSRotationMode", 2},
      {"CoordEntryPage", 0},
      {"GuidesTextSize", 18},
      {"GPSInfoDisplayMode", 1},
      {"GPSOffsetMode", 0},
      {"MapCrosshair", false},
      {"POIDisplayMode", 0},
      {"GPSTrackMinDistance", 1.0},
      {"GPSTrackMinTime", 1},
      {"GPSTrackMinAccuracy", 200.0},
      {"TransportMode", 0},
      {"DetailShowsTimestamps", false},
      {"AutoWaypoints", false},
      {"TransportOptions.AvoidTollways", false},
      {"TransportOptions.AvoidFerries", false},
      {"TransportOptions.AvoidUphill", false},
      {"TransportOptions.AvoidDownhill", false},
      {"TransportOptions.AvoidUnpaved", false},
      {"NeedsDeleteCleanupPass", false},
      {"VoiceNavigation", true},
      {"CachedUserId", ""},
      {"MapQuestKey", ""},
      {"GraphHopperKey", ""},
      {"GraphHopperURL", "https://graphhopper.com"},
      {"MapQuestURL", "https://www.mapquestapi.com"},
      {"CachedDeviceToken", ""},
      {"ActiveActivity", "osm.standard"},
      {"CompassNorthMode", 0},
      {"RouteColor", "#001aff"},
      {"TrackColor", "#001aff"},
      {"UseBundleResources", true},
      {"RotationGesture", false},
      {"SyncEnabled", false},
      {"SyncProposed", false},
      {"Manifest", "manifest"},
      {"MapsDataSize", 0.0},
      {"AutomaticDownloadOptionalMaps", -1},
      {"IndicatorColor", ""},
      {"LastPasteboardText", ""},
      {"ActivityOptions", Value::Dictionary{}},
      {"MenuRetracted", false},
      {"Clustering", true},
      {"AllowMenuRetract", true},
      {"AllowCellularMapDownload", false},
      {"AppOpenCount", 0},
      {"NavigationCorrectionAutoFetch", true},
      {"GPSTrackMinSpeed", 0.56},
      {"SyncEverEnabled", false},
      {"ActiveObjects", Value::Array{}},
      {"TrackAutoHidden", true},
      {"RouteAutoHidden", true},
      {"RouteAutoSave", false},
      {"RecentPinIconText", Value::Array{}},
      {"RecentPinIconEmoji", Value::Array{}},
  };
  // 80 different keys, none of which the store knew before the registration.
  std::set<std::string> keys;
  // Has to run before registerDefaultSettings. The manager already exists at this point, so the
  // null checks also show that creating it puts none of these keys in the store.
  for (const auto& [key, expected] : kRegistered) {
    keys.insert(key);
    EXPECT_TRUE(store()->objectForKey(key).isNull()) << key;
  }
  // The set swallows repeats, so a row pasted twice brings the count below 80 instead of passing
  // unnoticed. A new setting needs both a row and a higher number here.
  EXPECT_EQ(keys.size(), 80u);
  settings_->registerDefaultSettings();
  for (const auto& [key, expected] : kRegistered)
    EXPECT_EQ(store()->objectForKey(key), expected) << key << " is " << store()->objectForKey(key).description();
}

TEST_F(SettingsManagerTest, AFreshInstallReadsEveryDefaultThroughTheGetters) {
  settings_->registerDefaultSettings();
  settings_->initializeAppSettings();
  EXPECT_EQ(Dump(*settings_), kFreshPhone);
  // Compares the position exactly, because the text from Dump has rounded it to six digits.
  EXPECT_EQ(settings_->lastPosition(), kDefaultMapPosition);
  EXPECT_EQ(settings_->lastPosition(), (Vec2Cd{2147483648.0, 2147483648.0}));
  EXPECT_FALSE(settings_->hintDisplayed("Hint.Anything"));
  // An option that was never set comes back as nullopt, so a caller can tell it from one that was
  // set to false.
  EXPECT_EQ(settings_->optionNamedForActivity("hiking", "osm.standard"), std::nullopt);
}

TEST_F(SettingsManagerTest, TheCachedCopiesWaitForInitializeAppSettings) {
  // Written before the registration to show two things at once: registering defaults leaves
  // existing values alone, and the two getters still answer 0 until the stored 2 and 1 are loaded
  // into the copies.
  store()->setIntegerForKey(2, "DistanceUnit");
  store()->setIntegerForKey(1, "Transliteration");
  settings_->registerDefaultSettings();
  EXPECT_EQ(settings_->distanceUnit(), 0);
  EXPECT_EQ(settings_->transliterate(), 0);

  settings_->initializeAppSettings();
  EXPECT_EQ(settings_->distanceUnit(), 2);
  EXPECT_EQ(settings_->transliterate(), 1);

  // Only the setters move the copies.
  store()->setIntegerForKey(0, "Transliteration");
  // The store now says 0 and the getter still says 1, so a direct write to this key goes unseen by
  // a running manager.
  EXPECT_EQ(settings_->transliterate(), 1);
  settings_->setTransliterate(2);
  settings_->setDistanceUnit(1);
  EXPECT_EQ(settings_->transliterate(), 2);
  EXPECT_EQ(settings_->distanceUnit(), 1);
  // The setters write both places: the copy that the getter returns and the key that the next
  // launch loads.
  EXPECT_EQ(store()->integerForKey("Transliteration"), 2);
  EXPECT_EQ(store()->integerForKey("DistanceUnit"), 1);
}

// The model once had no place for the last battery state the dimming rule compares with.
TEST_F(SettingsManagerTest, TheLastBatteryStateIsInstanceStateNotAStoredSetting) {
  settings_->registerDefaultSettings();
  EXPECT_EQ(settings_->lastBatteryState(), 0);
  settings_->setLastBatteryState(2);
  EXPECT_EQ(settings_->lastBatteryState(), 2);
  // Needs more than 32 bits; cut to 32 bits, this number would read back as 0.
  settings_->setLastBatteryState(int64_t(1) << 40);
  EXPECT_EQ(settings_->lastBatteryState(), int64_t(1) << 40);
  // Looks under both likely spellings, since the stored keys start with a capital while the
  // property names do not.
  EXPECT_TRUE(store()->objectForKey("lastBatteryState").isNull());
  EXPECT_TRUE(store()->objectForKey("LastBatteryState").isNull());
}

TEST_F(SettingsManagerTest, ATabletReadsItsOwnPanelAndZoomButtons) {
  useDevice(ui::UserInterfaceIdiom::Tablet);
  settings_->registerDefaultSettings();
  // The registered default itself depends on the device: 2 on a tablet, 1 on a phone. The device
  // must therefore be chosen before the defaults are registered.
  EXPECT_EQ(store()->objectForKey("GPSInfoDisplayMode"), Value(2));
  EXPECT_EQ(settings_->gpsInfoDisplayMode(), 2);
  settings_->setGpsInfoDisplayMode(1);
  EXPECT_EQ(store()->integerForKey("GPSInfoDisplayMode"), 1);
  // On a tablet the getter answers 2 even though the setter has just stored 1. The setter still
  // writes the value it was given, which the phone reads further down.
  EXPECT_EQ(settings_->gpsInfoDisplayMode(), 2);

  // Pairs of stored and read values on a tablet: 0 stays 0, while 1 and 2 both read as 1.
  const std::pair<int32_t, int32_t> kZoomControls[] = {{0, 0}, {1, 1}, {2, 1}};
  for (auto [stored, read] : kZoomControls) {
    settings_->setZoomControls(stored);
    EXPECT_EQ(settings_->zoomControls(), read) << "stored " << stored;
  }

  // The same store read on a phone.
  useDevice(ui::UserInterfaceIdiom::Phone);
  // The store still holds the last values written on the tablet, 1 for the panel and 2 for the
  // zoom buttons, and the phone returns both as they are. The adjustment is made on reading and
  // never saved.
  EXPECT_EQ(settings_->gpsInfoDisplayMode(), 1);
  EXPECT_EQ(settings_->zoomControls(), 2);
}

TEST_F(SettingsManagerTest, GetterRules) {
  settings_->registerDefaultSettings();
  // Unlike the zoom buttons, the entry page folds a stored 2 into 1 on both kinds of device.
  for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Tablet}) {
    useDevice(idiom);
    const std::pair<int32_t, int32_t> kPages[] = {{0, 0}, {1, 1}, {2, 1}};
    for (auto [stored, read] : kPages) {
      settings_->setCoordEntryPage(stored);
      EXPECT_EQ(settings_->coordEntryPage(), read) << "stored " << stored;
    }
  }

  EXPECT_FALSE(settings_->automaticDownloadOptionalMaps());  // -1: not chosen yet
  // Only the positive values in this table count as yes. A plain non-zero test would turn the
  // registered -1, which stands for no choice, into true.
  const std::pair<int64_t, bool> kDownloads[] = {{-1, false}, {0, false}, {1, true}, {5, true}};
  for (auto [stored, read] : kDownloads) {
    store()->setIntegerForKey(stored, "AutomaticDownloadOptionalMaps");
    EXPECT_EQ(settings_->automaticDownloadOptionalMaps(), read) << "stored " << stored;
  }
  settings_->setAutomaticDownloadOptionalMaps(true);
  // The setter stores the integers 1 and 0 rather than Booleans, which keeps the key able to hold
  // -1 as a third state.
  EXPECT_EQ(store()->objectForKey("AutomaticDownloadOptionalMaps"), Value(1));
  settings_->setAutomaticDownloadOptionalMaps(false);
  EXPECT_EQ(store()->objectForKey("AutomaticDownloadOptionalMaps"), Value(0));

  // Nothing but an empty string brings up the fallback colour here. Other text is handed back
  // unchecked, as "!xcolor" shows, and storing an empty string again returns to the fallback.
  EXPECT_EQ(settings_->indicatorColor(), "#00aaff");
  settings_->setIndicatorColor("!xcolor");
  EXPECT_EQ(settings_->indicatorColor(), "!xcolor");
  settings_->setIndicatorColor("");
  EXPECT_EQ(settings_->indicatorColor(), "#00aaff");

  // Only 0 and 1 have names of their own in this table; 2 and the out-of-range 7 and -1 all end in
  // the last branch and give "nmi".
  const std::pair<int32_t, const char*> kUnits[] = {{0, "km"}, {1, "mi"}, {2, "nmi"}, {7, "nmi"}, {-1, "nmi"}};
  for (auto [unit, name] : kUnits) {
    settings_->setDistanceUnit(unit);
    EXPECT_EQ(settings_->distanceUnitStr(), name) << "unit " << unit;
  }

  // Boolean settings take any non-zero number; the two sync flags read a Boolean.
  store()->setIntegerForKey(7, "MapCrosshair");
  // A fraction below one reads as false, as if it were first cut to the whole number 0. The
  // registered default is true, so the false cannot come from the default.
  store()->setDoubleForKey(0.5, "Clustering");
  EXPECT_TRUE(settings_->mapCrosshair());
  EXPECT_FALSE(settings_->clustering());
  // Stored as text, not as a Boolean or a number, and still read as true.
  store()->setObjectForKey("YES", "SyncProposed");
  EXPECT_TRUE(settings_->syncProposed());

  // The integer settings are 32-bit.
  store()->setIntegerForKey(int64_t{1} << 32 | 3, "CoordDisplayMode");
  // The stored number is 4294967299, that is 2 to the power 32 plus 3. Its low 32 bits are 3, and
  // the getter returns just those.
  EXPECT_EQ(settings_->coordDisplayMode(), 3);
}

TEST_F(SettingsManagerTest, ValuesWrittenSurviveARestart) {
  // The values written below differ from the registered defaults, so a setting that was lost on
  // the way would show up as its default. Some also test the width or the precision: 1 << 40 needs
  // 64 bits, and 1.25 is exact in a float, so it can be compared with ==.
  settings_->registerDefaultSettings();
  settings_->setDistanceUnit(2);
  settings_->setTransliterate(1);
  settings_->setLastPosition({123.0, 456.5});
  settings_->setLastZoom(14);
  settings_->setCurrentMigration(35);
  settings_->setHintDisplayed("Hint.Pins");
  settings_->setOnscreenCompassEnabled(true);
  settings_->setGpsAccuracy(10.0);
  settings_->setLocalSearchRadius(int64_t{1} << 40);
  settings_->setSecondaryMapLanguage("int_name");
  settings_->setTextSize(1.25f);
  settings_->setGpsInfoDisplayMode(3);
  settings_->setAvoidsFerries(true);
  settings_->setCachedUserId("user-1");
  settings_->setActiveActivity("osm.hiking");
  settings_->setSyncProposed(true);
  settings_->setAppOpenCount(20);
  settings_->setActiveObjects({"00000000-0000-0000-0000-00000000000A"});
  settings_->setRecentPinIconEmoji({"pin-emoji-1F600"});
  settings_->setOptionNamedForActivityToState("contours", "osm.hiking", Value(true));
  // Goes straight to the store and replaces the "1.0" that the registration wrote. If the relaunch
  // filled the key again, the check at the end would find "1.0".
  store()->setObjectForKey("0.9", "VersionInstalled");  // as if installed by an older version

  auto settings = relaunch();
  // These first two getters answer from the cached copies, so they also prove that relaunch loaded
  // the copies from the file.
  EXPECT_EQ(settings->distanceUnit(), 2);
  EXPECT_EQ(settings->transliterate(), 1);
  EXPECT_EQ(settings->lastPosition(), (Vec2Cd{123.0, 456.5}));
  EXPECT_EQ(settings->lastZoom(), 14u);
  EXPECT_EQ(settings->currentMigration(), 35u);
  EXPECT_TRUE(settings->hintDisplayed("Hint.Pins"));
  EXPECT_TRUE(settings->onscreenCompassEnabled());
  EXPECT_EQ(settings->gpsAccuracy(), 10.0);
  EXPECT_EQ(settings->localSearchRadius(), int64_t{1} << 40);
  EXPECT_EQ(settings->secondaryMapLanguage(), "int_name");
  EXPECT_EQ(settings->textSize(), 1.25f);
  EXPECT_EQ(settings->gpsInfoDisplayMode(), 3);
  EXPECT_TRUE(settings->avoidsFerries());
  EXPECT_EQ(settings->cachedUserId(), "user-1");
  EXPECT_EQ(settings->activeActivity(), "osm.hiking");
  EXPECT_TRUE(settings->syncProposed());
  EXPECT_EQ(settings->appOpenCount(), 20);
  EXPECT_EQ(settings->activeObjects(), std::vector<std::string>{"00000000-0000-0000-0000-00000000000A"});
  EXPECT_EQ(settings->recentPinIconEmoji(), std::vector<std::string>{"pin-emoji-1F600"});
  EXPECT_EQ(settings->optionNamedForActivity("contours", "osm.hiking"), Value(true));
  // The first-run values are not filled again.
  EXPECT_EQ(store()->stringForKey("VersionInstalled"), "0.9");
  EXPECT_EQ(settings->primaryMapLanguage(), "name:en");
}

TEST_F(SettingsManagerTest, ASecondLaunchKeepsTheChosenMapLanguage) {
  settings_->registerDefaultSettings();
  settings_->setPrimaryMapLanguage("name:fr");
  // Changed after the first registration, so that a relaunch which chose the language again would
  // do so under a different preference. The stored "name:fr" must win over it.
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"de"});
  auto settings = relaunch();
  EXPECT_EQ(settings->primaryMapLanguage(), "name:fr");
  EXPECT_EQ(store()->stringForKey("VersionInstalled"), "1.0");

  // Emptied, it is filled again from the bundle's localizations (English only here).
  settings->setPrimaryMapLanguage("");
  // An empty language counts as not chosen. German is still preferred at this point, but the
  // bundle offers only English, so the result is "name:en" and not "name:de".
  settings = relaunch();
  EXPECT_EQ(settings->primaryMapLanguage(), "name:en");
}

TEST_F(SettingsManagerTest, ObserversHearTheirPropertyAfterItsSetter) {
  settings_->registerDefaultSettings();
  useDevice(ui::UserInterfaceIdiom::Tablet);
  std::vector<std::string> heard;
  auto listen = [&](const std::string& property) {
    // The property name is captured by value because the observer outlives the call to listen. The
    // list is captured by reference, so setters with observers may only run while this test's
    // local variables exist. The "?" would mark a value that toJSON could not write.
    return settings_->addObserver(property, [&heard, property](const Value& value) {
      heard.push_back(property + "=" + value.toJSON().value_or("?"));
    });
  };
  // Only this identifier is kept, because it is the only observer removed later on.
  const uint64_t coord = listen("coordDisplayMode");
  listen("gpsInfoDisplayMode");
  listen("rotationGesture");
  listen("lastPosition");

  settings_->setCoordDisplayMode(3);
  // The observer is told what the getter returns, not what the setter was passed: 1 goes in, 2 is
  // heard.
  settings_->setGpsInfoDisplayMode(1);  // a tablet reads 2
  settings_->setRotationGesture(true);
  settings_->setLastPosition({1, 2});
  settings_->setMapCrosshair(true);                  // nobody listens
  store()->setIntegerForKey(5, "CoordDisplayMode");  // the store notifies nobody
  settings_->initializeAppSettings();                // nor do the cached copies
  settings_->removeObserver(coord);
  settings_->setCoordDisplayMode(4);

  // Comparing the whole list checks order and number too. Four entries mean that the direct store
  // write, the reload of the copies and the setter call after removeObserver added nothing. The
  // position arrives as an array of two doubles, x first.
  EXPECT_EQ(heard, (std::vector<std::string>{"coordDisplayMode=3", "gpsInfoDisplayMode=2", "rotationGesture=true",
                                             "lastPosition=[1.0,2.0]"}));
}

TEST_F(SettingsManagerTest, HintsRecentIconsAndActivityOptions) {
  settings_->registerDefaultSettings();
  settings_->setHintDisplayed("Hint.A");
  settings_->setHintDisplayed("Hint.B");
  EXPECT_TRUE(settings_->hintDisplayed("Hint.A"));
  EXPECT_TRUE(settings_->hintDisplayed("Hint.B"));
  EXPECT_FALSE(settings_->hintDisplayed("Hint.C"));
  settings_->resetHints();
  EXPECT_FALSE(settings_->hintDisplayed("Hint.A"));
  // Resetting leaves an empty array under the key, the same value that a fresh install registers.
  EXPECT_EQ(store()->objectForKey("HintDisplayed"), Value(Value::Array{}));

  // Nine is the full length of the list: t1 to t9 all fit, and the next new name pushes one out at
  // the front.
  for (int i = 1; i <= 9; ++i) settings_->addRecentPinIconText("t" + std::to_string(i));
  settings_->addRecentPinIconText("t1");  // already there, even as the oldest: nothing changes
  EXPECT_EQ(Join(settings_->recentPinIconText()), "[t1,t2,t3,t4,t5,t6,t7,t8,t9]");
  // The list is now t2 to t10. That t1 is the one to go confirms that adding it a second time did
  // not move it to the newest end.
  settings_->addRecentPinIconText("t10");  // the tenth drops the oldest
  EXPECT_EQ(Join(settings_->recentPinIconText()), "[t2,t3,t4,t5,t6,t7,t8,t9,t10]");
  settings_->addRecentPinIconEmoji("e1");
  EXPECT_EQ(Join(settings_->recentPinIconEmoji()), "[e1]");

  // The option name comes first in the call, but the stored key starts with the activity:
  // "contours" for "osm.standard" is kept as "osm.standard.contours". All activities share this
  // one dictionary, so the prefix is what keeps their options apart.
  settings_->setOptionNamedForActivityToState("contours", "osm.standard", Value(1));
  settings_->setOptionNamedForActivityToState("hillshade", "osm.standard", Value(false));
  EXPECT_EQ(store()->objectForKey("ActivityOptions"),
            Value(Value::Dictionary{{"osm.standard.contours", 1}, {"osm.standard.hillshade", false}}));
  EXPECT_EQ(settings_->optionNamedForActivity("contours", "osm.standard"), Value(1));
  EXPECT_EQ(settings_->optionNamedForActivity("contours", "osm.hiking"), std::nullopt);
  settings_->resetActivityOptions();
  EXPECT_EQ(settings_->optionNamedForActivity("contours", "osm.standard"), std::nullopt);
  EXPECT_EQ(store()->objectForKey("ActivityOptions"), Value(Value::Dictionary{}));
}

TEST_F(SettingsManagerTest, TheSyncSwitchRemembersThatItWasEverSet) {
  // Installed before the sync switch is touched, because the alert raised along the way is
  // answered through this recorder.
  auto app = testsupport::RecordingAppServices::install();
  settings_->registerDefaultSettings();
  // Packs two flags into one string, the current switch first and the lasting one second. "01"
  // therefore reads as off now but switched on at some time. The store is fetched inside the
  // lambda, so the last check sees the reloaded one.
  auto flags = [&] {
    return std::to_string(settings_->syncEnabled()) + std::to_string(store()->boolForKey("SyncEverEnabled"));
  };
  EXPECT_EQ(flags(), "00");
  settings_->setSyncEnabled(true);
  EXPECT_EQ(flags(), "11");
  settings_->setSyncEnabled(false);
  EXPECT_EQ(flags(), "01");
  settings_->setSyncEnabled(true);
  EXPECT_TRUE(app->answerAlert(1));  // yes, make a new account user
  EXPECT_EQ(flags(), "11");
  // On the disk at once.
  ns::UserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(flags(), "11");
  // The checks above are EXPECT, which carry on after a failure, so this line is still reached. An
  // ASSERT would leave the test early and keep the recorder installed.
  testsupport::RecordingAppServices::uninstall();
}

TEST_F(SettingsManagerTest, TransliterateNameFollowsTheSettingOnTwoThreads) {
  settings_->registerDefaultSettings();
  settings_->initializeAppSettings();
  struct Row {
    int32_t setting;
    const char* cyrillic;
    const char* greek;
    const char* latin;
  };
  // Setting 0 leaves all three names alone, 1 turns Cyrillic and Greek into Latin letters, and 2
  // turns Latin into Cyrillic while the Greek name stays as it is.
  const Row kRows[] = {
      {0, "Москва", "Αθήνα", "Berlin"},
      {1, "Moskva", "Athḗna", "Berlin"},
      {2, "Москва", "Αθήνα", "Берлин"},
  };
  for (const Row& row : kRows) {
    // Set before the threads start and after those of the previous row were joined. The test thus
    // covers two readers at once, not a reader running against a change of the setting.
    settings_->setTransliterate(row.setting);
    // Both threads count into this, hence the atomic. One row makes 600 calls: two threads, 100
    // rounds, three names.
    std::atomic<int> failures{0};
    auto work = [&] {
      for (int i = 0; i < 100; ++i) {
        if (TransliterateName("Москва") != row.cyrillic) ++failures;
        if (TransliterateName("Αθήνα") != row.greek) ++failures;
        if (TransliterateName("Berlin") != row.latin) ++failures;
      }
    };
    std::thread first(work), second(work);
    // Both joins must come before the count is read and before the loop body ends, since the
    // threads use the row, the counter and the lambda's captures by reference.
    first.join();
    second.join();
    EXPECT_EQ(failures, 0) << "setting " << row.setting;
  }
}

TEST_F(SettingsManagerTest, SharedManagerIsOneObjectUntilTheTestHookForgetsIt) {
  EXPECT_EQ(SettingsManager::sharedManager(), settings_);
  settings_->setTransliterate(1);
  SettingsManager::resetSharedManager();
  auto next = SettingsManager::sharedManager();
  // The comparison is sound because settings_ keeps the old object alive, so the new one cannot be
  // given the same address.
  EXPECT_NE(next, settings_);
  // The new manager has not run initializeAppSettings, so its copy is still 0 whatever the old
  // manager stored.
  EXPECT_EQ(next->transliterate(), 0);
  // With the old object, set to 1, the result would have been "Moskva".
  EXPECT_EQ(TransliterateName("Москва"), "Москва");  // the reader follows the new object
}

}  // namespace
