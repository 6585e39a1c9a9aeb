/*
 * Keeps the application's settings in the user defaults store and carries their changes to the map
 * view, the location service, sync and the idle timer through sharedAppDelegate(). The defaults
 * have to be registered before initializeAppSettings reads the settings and applies them. From
 * then on a setter stores its value, carries out its effect if it has one, and tells the
 * property's observers through didChange, in that order. The distance unit and the transliteration
 * mode are also held in atomics, which their getters read instead of the store. The map cache is
 * kept apart, as one dictionary among the application's non-syncing settings, and is rewritten
 * whole on each change.
 */
#include "app/settings/SettingsManager.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/DisplaySettings.h"
#include "app/base/Localization.h"
#include "app/settings/AppConstants.h"
#include "app/settings/AppServices.h"
#include "base/Color.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace {

// The location service's constant for the best accuracy it can give.
constexpr double kLocationAccuracyBest = -1.0;

// Recent pin icons kept per list.
constexpr size_t kMaxRecentPinIcons = 9;

// Stands in for an empty "IndicatorColor", which is that setting's registered default. The
// replacement happens in indicatorColor() on reading, so the store keeps the empty string.
const char kIndicatorColorDefault[] = "#00aaff";

// The two-colour indicator's setting.
const char kIndicatorTwoColors[] = "!xcolor";

// One dictionary under this key holds the whole map cache: each cache key leads to an entry with
// an "options" array and a "status" number.
const char kMapCacheKey[] = "MapCache";
// Posted by setMapCacheStatusForKey with the cache key as its object, even when the key has no
// entry. Setting the options does not post it.
const char kMapCacheStatusChanged[] = "OVMapCacheStatusChanged";

// Guards g_shared. Callers get a shared_ptr of their own, so a model taken before
// resetSharedManager lives on until they let go of it, while later calls get a new one.
std::mutex g_sharedMutex;
std::shared_ptr<SettingsManager> g_shared;

ns::Value StringsValue(const std::vector<std::string>& strings) {
  ns::Value::Array array;
  array.reserve(strings.size());
  for (const std::string& text : strings) array.emplace_back(text);
  return array;
}

// The activity comes first: option "contours" of the activity "osm.standard" is kept under
// "osm.standard.contours". Reading and writing both go through here, as a key built in another way
// would not be found.
std::string OptionKey(const std::string& option, const std::string& activity) { return activity + "." + option; }

// Full counts as being on power too: a plugged-in device moves from Charging to Full when its
// battery is charged, and must not lose its hold on the idle timer for that.
bool OnPower(int64_t batteryState) {
  return batteryState == static_cast<int64_t>(ui::DeviceBatteryState::Charging) ||
         batteryState == static_cast<int64_t>(ui::DeviceBatteryState::Full);
}

int64_t CurrentBatteryState() { return static_cast<int64_t>(ui::Device::currentDevice()->batteryState()); }

// The read-copy-write of "MapCache" is one step only because everything that changes it
// runs on the main thread.
void AssertMainThread() { assert(dispatch::isMainThread() && "MapCache is read and written on the main thread only"); }

std::shared_ptr<const ui::Color> UIColor(const Color& color) {
  return ui::Color::colorWithRedGreenBlueAlpha(color.r, color.g, color.b, color.a);
}

// The image filled with the colour where it is opaque, its own alpha kept.
std::shared_ptr<ui::Image> Tinted(const ui::Image& image, const Color& color) {
  const ui::Rect rect = ui::RectMake(0, 0, image.size().width, image.size().height);
  return ui::ImageRenderer(image.size(), image.scale(), false).image([&](ui::GraphicsContext& context) {
    context.drawImage(rect, image);
    // SourceIn keeps the fill only where something is already drawn, scaled by the alpha found
    // there. The image therefore has to be drawn first; with ordinary blending the fill would
    // cover the whole rectangle.
    context.setBlendMode(ui::BlendMode::SourceIn);
    context.setFillColor(*UIColor(color));
    context.fillRect(rect);
  });
}

// The layers stacked, the first at the bottom, on the first one's canvas; a tint of
// nullopt leaves a layer as it is. Null when the first image is missing.
std::shared_ptr<ui::Image> Stacked(const std::vector<std::pair<const char*, std::optional<Color>>>& layers) {
  std::vector<std::shared_ptr<ui::Image>> images;
  for (const auto& [name, tint] : layers) {
    std::shared_ptr<ui::Image> image = ui::Image::named(name);
    if (image && tint) image = Tinted(*image, *tint);
    // A missing image is kept as null instead of being left out. Otherwise the next layer would
    // move to the front and its size would become the canvas.
    images.push_back(std::move(image));
  }
  if (images.empty() || !images.front()) return nullptr;
  const ui::Image& canvas = *images.front();
  const ui::Rect rect = ui::RectMake(0, 0, canvas.size().width, canvas.size().height);
  return ui::ImageRenderer(canvas.size(), canvas.scale(), false).image([&](ui::GraphicsContext& context) {
    // The layers share the canvas rectangle whatever their own size, so the pieces of one marker
    // have to be drawn on the same layout to line up.
    for (const auto& image : images)
      if (image) context.drawImage(rect, *image);
  });
}

}  // namespace

// The check and the creation happen under one lock, so threads that come here first at the same
// time get the same model. The constructor runs with the lock held and must not call sharedManager
// itself, since std::mutex cannot be locked twice by one thread.
std::shared_ptr<SettingsManager> SettingsManager::sharedManager() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_shared) g_shared = std::make_shared<SettingsManager>();
  return g_shared;
}

// The observer's closure holds a bare `this`, so it has to be gone before the object is. The token
// is 0 when initializeAppSettings never registered one.
SettingsManager::~SettingsManager() {
  if (batteryObserver_ != 0) ns::NotificationCenter::defaultCenter().removeObserver(batteryObserver_);
}

void SettingsManager::resetSharedManager() {
  std::shared_ptr<SettingsManager> previous;  // released outside the lock
  // Locals are destroyed in reverse order, so this lock goes before `previous` does. If that was
  // the last reference, the destructor runs with the mutex free; swapping the two declarations
  // would run it under the lock.
  std::lock_guard lock(g_sharedMutex);
  previous = std::exchange(g_shared, nullptr);
}

std::shared_ptr<ns::UserDefaults> SettingsManager::store() { return ns::UserDefaults::standardUserDefaults(); }

// Registered defaults answer only for keys without a stored value, so they never replace what the
// user chose. The two values settled on the first run, the installed version and the primary map
// language, are written to the store for real. Call this before initializeAppSettings.
void SettingsManager::registerDefaultSettings() {
  // Some of these values are marks that the getters translate: "AutomaticDownloadOptionalMaps" at
  // -1 means that nobody has answered yet and reads as off, and an empty "IndicatorColor" reads as
  // kIndicatorColorDefault. An empty "VersionInstalled" or "PrimaryMapLanguage" is filled in
  // below.
  const ns::Value::Dictionary defaults = {
      {"DistanceUnit", 0},
      {"LastX", kDefaultMapPosition.x},
      {"LastY", kDefaultMapPosition.y},
      {"LastZ", kDefaultMapZoom},
      {"VersionInstalled", ""},
      {"Migration", 0},
      {"HintDisplayed", ns::Value::Array{}},
      {"CompassEnabled", false},
      {"Transliteration", 0},
      {"LastVersion", ""},
      {"UpdateInterval", 5},
      {"LastCheck", 0.0},
      {"MapRotationMode", 2},
      {"GPSAccuracy", kLocationAccuracyBest},
      {"LocalSearchRadius", 0},
      {"PrimaryMapLanguage", ""},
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
      {"GPSInfoDisplayMode", IsPadDevice() ? 2 : 1},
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
      // The web API's application credential and base address ("https://host/api/v1/");
      // assigned by the API server's operator at deployment. Empty: sync is not configured.
      {"WebServicesUser", ""},
      {"WebServicesPassword", ""},
      {"WebServicesBaseURL", ""},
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
      {"ActivityOptions", ns::Value::Dictionary{}},
      {"MenuRetracted", false},
      {"Clustering", true},
      {"AllowMenuRetract", true},
      {"AllowCellularMapDownload", false},
      {"AppOpenCount", 0},
      {"NavigationCorrectionAutoFetch", true},
      {"GPSTrackMinSpeed", 0.56},
      {"SyncEverEnabled", false},
      {"ActiveObjects", ns::Value::Array{}},
      {"TrackAutoHidden", true},
      {"RouteAutoHidden", true},
      {"RouteAutoSave", false},
      {"RecentPinIconText", ns::Value::Array{}},
      {"RecentPinIconEmoji", ns::Value::Array{}},
  };
  auto defaultsStore = store();
  defaultsStore->registerDefaults(defaults);

  std::shared_ptr<ns::Bundle> bundle = ns::Bundle::mainBundle();
  // Written only while empty, so the setting keeps the version first installed and an update does
  // not change it. If the bundle has no version string the setting stays empty, and the next call
  // tries again.
  if (stringSetting("VersionInstalled").empty()) {
    if (const std::string* version = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").asString())
      defaultsStore->setObjectForKey(*version, "VersionInstalled");
  }
  // The names of the map in the user's own language, from the first run on.
  // Stored before anything is loaded, so the languages are not applied yet.
  if (primaryMapLanguage().empty()) {
    // With "de" as the first preferred localization this stores "name:de". Going past
    // setPrimaryMapLanguage avoids its call of activateMapLanguages, which is why the observers
    // have to be told by hand on the next line.
    defaultsStore->setObjectForKey("name:" + bundle->preferredLocalizations().front(), "PrimaryMapLanguage");
    didChange("primaryMapLanguage", primaryMapLanguage());
  }
}

void SettingsManager::initializeAppSettings() {
  auto defaultsStore = store();
  // transliterate() and distanceUnit() answer from these atomics and not from the store, so both
  // are filled before anything below, such as the map view's transliteration mode, asks for them.
  transliterateMode_.store(static_cast<int32_t>(defaultsStore->integerForKey("Transliteration")),
                           std::memory_order_relaxed);
  distanceUnit_.store(static_cast<int32_t>(defaultsStore->integerForKey("DistanceUnit")), std::memory_order_relaxed);

  AppServices& app = sharedAppDelegate();
  // Mode 0 is passed on as 2 and any other mode as 1. setTransliterate uses the same mapping;
  // change both together, or the map would differ between a launch and a switch of the setting.
  app.mapViewSetTransMode(transliterate() == 0 ? 2 : 1);
  app.mapViewSetKineticPan(true);
  app.mapViewSetTapZoom(true);
  app.mapViewSetLocationCircle(locationCircle());
  app.mapViewSetAllowPOIColisions(poiDisplayMode() == POIDisplayModeOverlap);

  applyIndicatorColorSetting();

  // The three-word address chosen where its word lists were at hand (or by an older
  // version that offered it without them) shows no position here: decimal degrees take
  // its place, said this once since the choice is rewritten.
  const int32_t coordMode = coordDisplayMode();
  if (coordMode == CoordDisplayModeThreeWordAddress && !DAVived::coordFormatAvailable(coordMode)) {
    setCoordDisplayMode(CoordDisplayModeDecimalDegrees);
    app.presentLocalizedMessage("Settings.CoordUnit.Unavailable");
  }

  // Monitoring goes on before the state is read, because UIKit's device reports an unknown state
  // without it. The state kept here is the one that the first batteryStateChanged takes as the
  // previous state.
  ui::Device::currentDevice()->setBatteryMonitoringEnabled(true);
  setLastBatteryState(CurrentBatteryState());
  // The token stays 0 until the observer is registered, so a second call of initializeAppSettings
  // adds no second one. Two observers would run batteryStateChanged twice for one notification.
  if (batteryObserver_ == 0) {
    batteryObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        ui::DeviceBatteryStateDidChangeNotification, {}, [this](const ns::Notification&) { batteryStateChanged(); });
  }

  // Mode 2 takes its hold when the location service switches on, not here.
  const int32_t mode = screenDimming();
  // setScreenDimming acts only on a change of mode, so a mode that was stored in an earlier run
  // has to take its hold here: ScreenDimmingNever in any case, ScreenDimmingNotWhileCharging only
  // if the device is on power now.
  if (mode != ScreenDimmingNotWhileLocating && modeHoldsIdleTimer(mode)) app.setPreventIdle();
}

// Works out three colours from the setting, draws the locator's arrow and dot with them and hands
// both images to the map view. It reads the setting through indicatorColor(), so a new value has
// to be stored before this is called.
void SettingsManager::applyIndicatorColorSetting() {
  const std::string setting = indicatorColor();
  // These are the colours of the two-colour indicator: left half red, right half green, outline
  // black. For any other setting all three are replaced below.
  Color main(1, 0, 0, 1), second(0, 1, 0, 1), outline(0, 0, 0, 1);
  if (setting != kIndicatorTwoColors) {
    Color parsed;
    parsed.Parse(setting.data(), setting.data() + setting.size());
    main = parsed;
    // Black and white are handled apart because they have no hue. The full saturation used in the
    // general case would give their right half a real colour instead of a grey.
    if (parsed.r == 0 && parsed.g == 0 && parsed.b == 0) {
      second = Color(0.35f, 0.35f, 0.35f, 1);
      outline = Color(1, 1, 1, 1);
    } else if (parsed.r == 1 && parsed.g == 1 && parsed.b == 1) {
      second = Color(0.85f, 0.85f, 0.85f, 1);
      outline = Color(0, 0, 0, 1);
    } else {
      // The right half takes the main colour's hue at full saturation and a lightness of 0.375.
      // The default #00aaff has a hue of 200 degrees, which gives about (0, 0.5, 0.75), a darker
      // blue. The outline goes white on a dark main colour and black on a light one.
      second = Color::FromHSL(parsed.ToHSL().h, 1.0f, 0.375f, 1);
      outline = parsed.Luminance() < 0.6f ? Color(1, 1, 1, 1) : Color(0, 0, 0, 1);
    }
  }
  // The shadow comes first: it lies at the bottom, keeps its own colours, and its size is the
  // canvas. The outline comes last so that the tinted halves do not paint over it.
  std::shared_ptr<ui::Image> arrow = Stacked({{"marker-locator-arrow-shadow", std::nullopt},
                                              {"marker-locator-arrow-left", main},
                                              {"marker-locator-arrow-right", second},
                                              {"marker-locator-arrow-outline", outline}});
  // The dot is one piece and shows the main colour only; the second colour appears in the arrow
  // alone.
  std::shared_ptr<ui::Image> dot = Stacked({{"marker-locator-circle-shadow", std::nullopt},
                                            {"marker-locator-circle", main},
                                            {"marker-locator-circle-outline", outline}});
  AppServices& app = sharedAppDelegate();
  app.mapViewLoadLocatorDotWithImageLocatorArrowWithImage(std::move(dot), std::move(arrow));
  app.mapViewSetNeedsDisplay();
}

// With `now` the store is synchronized before this returns, as a change of the sync switch or of
// the migration number needs. Otherwise the work goes to a background queue and may still be
// waiting when the caller goes on.
void SettingsManager::saveSettings(bool now) {
  if (now) {
    store()->synchronize();
    return;
  }
  // The block holds the store and not `this`, so it can still run after the manager has been
  // destroyed.
  dispatch::async(dispatch::globalQueue(dispatch::Priority::Background),
                  [defaultsStore = store()] { defaultsStore->synchronize(); });
}

// The property is the getter's name as didChange gets it, not the key in the store:
// "onscreenCompassEnabled" is heard, "CompassEnabled" never is. Keep the returned token, as it is
// the only way to remove the observer.
uint64_t SettingsManager::addObserver(const std::string& property, Observer observer) {
  std::lock_guard lock(observersMutex_);
  const uint64_t token = nextObserverToken_++;
  // Held by shared_ptr so that didChange can keep an observer alive through its call even if the
  // observer removes itself meanwhile.
  observers_.emplace(token, std::make_pair(property, std::make_shared<Observer>(std::move(observer))));
  return token;
}

// An unknown token does nothing. A didChange already under way on another thread may have picked
// the observer up and can still call it after this returns, so what the observer uses has to
// outlive that call.
void SettingsManager::removeObserver(uint64_t token) {
  std::lock_guard lock(observersMutex_);
  observers_.erase(token);
}

// Calls the property's observers on the thread of the caller, one after another, before the setter
// returns. The name is compared by its text, so a misspelt one reaches nobody and gives no error.
void SettingsManager::didChange(const char* property, const ns::Value& value) {
  // Called outside the lock: an observer may add or remove observers.
  std::vector<std::shared_ptr<Observer>> called;
  {
    std::lock_guard lock(observersMutex_);
    for (const auto& [token, entry] : observers_)
      if (entry.first == property) called.push_back(entry.second);
  }
  for (const auto& observer : called)
    if (*observer) (*observer)(value);
}

// Reads a number and not a bool, so any stored value other than 0 counts as true. A key with
// neither a stored nor a registered value reads as false.
bool SettingsManager::boolSetting(const char* key) const { return store()->integerForKey(key) != 0; }

int32_t SettingsManager::intSetting(const char* key) const { return static_cast<int32_t>(store()->integerForKey(key)); }

// A missing value and a stored empty string look the same to the caller, which is what the checks
// for "not set yet" in registerDefaultSettings rely on.
std::string SettingsManager::stringSetting(const char* key) const { return store()->stringForKey(key).value_or(""); }

// Elements that are not strings are left out and a missing array gives an empty list, so the
// result can be shorter than what is stored.
std::vector<std::string> SettingsManager::stringsSetting(const char* key) const {
  std::vector<std::string> strings;
  if (std::optional<ns::Value::Array> array = store()->arrayForKey(key)) {
    for (const ns::Value& value : *array)
      if (const std::string* text = value.asString()) strings.push_back(*text);
  }
  return strings;
}

void SettingsManager::storeStrings(const char* key, const std::vector<std::string>& strings) {
  store()->setObjectForKey(StringsValue(strings), key);
}

// Plain settings: the getter reads the store, the setter stores the value and tells the
// property's observers. The _EFFECT forms run `effect` (with `value` in scope) between the
// two, and do nothing when the value is the one already in effect.
#define BOOL_SETTING(getter, setter, key)                           \
  bool SettingsManager::getter() const { return boolSetting(key); } \
  void SettingsManager::setter(bool value) {                        \
    store()->setBoolForKey(value, key);                             \
    didChange(#getter, getter());                                   \
  }
// #getter turns the getter's name into the property name for didChange, so renaming a getter also
// renames the property that observers have to ask for. The value sent is read back through the
// getter.
#define INT_SETTING(getter, setter, key)                              \
  int32_t SettingsManager::getter() const { return intSetting(key); } \
  void SettingsManager::setter(int32_t value) {                       \
    store()->setIntegerForKey(value, key);                            \
    didChange(#getter, getter());                                     \
  }
// There is no comparison with the old value in the plain forms: setting the same value again
// stores it and tells the observers once more.
#define DOUBLE_SETTING(getter, setter, key)                                     \
  double SettingsManager::getter() const { return store()->doubleForKey(key); } \
  void SettingsManager::setter(double value) {                                  \
    store()->setDoubleForKey(value, key);                                       \
    didChange(#getter, getter());                                               \
  }
// The effect is pasted in as a statement after the store has the new value, so code it calls can
// read the setting and find it changed. The observers come last and see the effect already done.
#define BOOL_SETTING_EFFECT(getter, setter, key, effect)            \
  bool SettingsManager::getter() const { return boolSetting(key); } \
  void SettingsManager::setter(bool value) {                        \
    if (value == getter()) return;                                  \
    store()->setBoolForKey(value, key);                             \
    effect;                                                         \
    didChange(#getter, getter());                                   \
  }
#define STRING_SETTING(getter, setter, key)                                  \
  std::string SettingsManager::getter() const { return stringSetting(key); } \
  void SettingsManager::setter(const std::string& value) {                   \
    store()->setObjectForKey(value, key);                                    \
    didChange(#getter, getter());                                            \
  }

// The effect is a macro argument: a comma in it is fine inside parentheses, as between a call's
// arguments, but one outside them would split it into two arguments.
#define STRING_SETTING_EFFECT(getter, setter, key, effect)                   \
  std::string SettingsManager::getter() const { return stringSetting(key); } \
  void SettingsManager::setter(const std::string& value) {                   \
    if (value == getter()) return;                                           \
    store()->setObjectForKey(value, key);                                    \
    effect;                                                                  \
    didChange(#getter, getter());                                            \
  }

// Reads the atomic alone, so formatting code can call it often and from any thread. A value
// written straight to the store under "DistanceUnit" is not seen until initializeAppSettings runs
// again.
int32_t SettingsManager::distanceUnit() const { return distanceUnit_.load(std::memory_order_relaxed); }

void SettingsManager::setDistanceUnit(int32_t unit) {
  if (unit == distanceUnit()) return;
  // The atomic and the store both get the new unit before loadDatasets is called, so whatever
  // reads the setting during the reload finds the new one.
  distanceUnit_.store(unit, std::memory_order_relaxed);
  store()->setIntegerForKey(unit, "DistanceUnit");
  sharedAppDelegate().loadDatasets();
  didChange("distanceUnit", unit);
}

std::string SettingsManager::distanceUnitStr() const {
  switch (distanceUnit()) {
    case DistanceUnitKilometers:
      return LocalizedString("Settings.DistanceUnit.KilometersShort");
    case DistanceUnitMiles:
      return LocalizedString("Settings.DistanceUnit.MilesShort");
    // Nautical miles are the default branch, so a stored number that matches no unit gets their
    // label too.
    default:
      return LocalizedString("Settings.DistanceUnit.NauticalMilesShort");
  }
}

Vec2Cd SettingsManager::lastPosition() const {
  auto defaultsStore = store();
  return {defaultsStore->doubleForKey("LastX"), defaultsStore->doubleForKey("LastY")};
}

// One property on two keys: the observers are told once, after both coordinates are stored, and
// get them as an array of x and y.
void SettingsManager::setLastPosition(Vec2Cd position) {
  auto defaultsStore = store();
  defaultsStore->setDoubleForKey(position.x, "LastX");
  defaultsStore->setDoubleForKey(position.y, "LastY");
  didChange("lastPosition", ns::Value::Array{position.x, position.y});
}

uint32_t SettingsManager::lastZoom() const { return static_cast<uint32_t>(store()->integerForKey("LastZ")); }

void SettingsManager::setLastZoom(uint32_t zoom) {
  store()->setIntegerForKey(zoom, "LastZ");
  didChange("lastZoom", zoom);
}

uint32_t SettingsManager::currentMigration() const {
  return static_cast<uint32_t>(store()->integerForKey("Migration"));
}

void SettingsManager::setCurrentMigration(uint32_t migration) {
  if (migration == currentMigration()) return;
  store()->setIntegerForKey(migration, "Migration");
  // The number is synchronized at once, before the observers hear of it. Left to a later save, it
  // could be lost if the process ended early, and the next launch would find the old migration
  // number.
  saveSettings(true);
  didChange("currentMigration", migration);
}

bool SettingsManager::hintDisplayed(const std::string& hint) const {
  const std::vector<std::string> shown = stringsSetting("HintDisplayed");
  return std::find(shown.begin(), shown.end(), hint) != shown.end();
}

void SettingsManager::setHintDisplayed(const std::string& hint) {
  ns::Value::Array shown = store()->arrayForKey("HintDisplayed").value_or(ns::Value::Array{});
  // The hint is added without looking for it first. A hint reported twice is listed twice, which
  // hintDisplayed does not mind, and resetHints empties the list in one go. Observers are not told
  // of either change.
  shown.emplace_back(hint);
  store()->setObjectForKey(std::move(shown), "HintDisplayed");
}

void SettingsManager::resetHints() { store()->setObjectForKey(ns::Value::Array{}, "HintDisplayed"); }

BOOL_SETTING(onscreenCompassEnabled, setOnscreenCompassEnabled, "CompassEnabled")

int64_t SettingsManager::lastBatteryState() const { return lastBatteryState_.load(std::memory_order_relaxed); }

// Kept in memory only: the state is neither stored nor announced, and initializeAppSettings reads
// it from the device anew.
void SettingsManager::setLastBatteryState(int64_t state) { lastBatteryState_.store(state, std::memory_order_relaxed); }

int32_t SettingsManager::transliterate() const { return transliterateMode_.load(std::memory_order_relaxed); }

// Tiles already drawn carry names in the old mode, so the cache and the queue are cleared before
// the map view gets the new mode. Setting the mode in effect returns early and spares that work.
void SettingsManager::setTransliterate(int32_t mode) {
  if (mode == transliterate()) return;
  transliterateMode_.store(mode, std::memory_order_relaxed);
  store()->setIntegerForKey(mode, "Transliteration");
  AppServices& app = sharedAppDelegate();
  app.mapViewClearTileCacheAndQueue();
  app.mapViewSetTransMode(mode == 0 ? 2 : 1);
  didChange("transliterate", mode);
}

INT_SETTING(updateInterval, setUpdateInterval, "UpdateInterval")
INT_SETTING(mapRotationMode, setMapRotationMode, "MapRotationMode")
double SettingsManager::gpsAccuracy() const { return store()->doubleForKey("GPSAccuracy"); }

void SettingsManager::setGpsAccuracy(double accuracy) {
  // Setting the accuracy already in effect returns here, so the location service is not
  // interrupted for nothing. Otherwise it restarts with the new value already stored.
  if (accuracy == gpsAccuracy()) return;
  store()->setDoubleForKey(accuracy, "GPSAccuracy");
  sharedAppDelegate().restartLocationService();
  didChange("gpsAccuracy", gpsAccuracy());
}

int64_t SettingsManager::localSearchRadius() const { return store()->integerForKey("LocalSearchRadius"); }

void SettingsManager::setLocalSearchRadius(int64_t index) {
  store()->setIntegerForKey(index, "LocalSearchRadius");
  didChange("localSearchRadius", index);
}

STRING_SETTING_EFFECT(primaryMapLanguage, setPrimaryMapLanguage, "PrimaryMapLanguage",
                      sharedAppDelegate().activateMapLanguages())
STRING_SETTING_EFFECT(secondaryMapLanguage, setSecondaryMapLanguage, "SecondaryMapLanguage",
                      sharedAppDelegate().activateMapLanguages())
BOOL_SETTING(showPlaceArea, setShowPlaceArea, "ShowPlaceArea")

int32_t SettingsManager::coordDisplayMode() const {
  return static_cast<int32_t>(store()->objectForKey("CoordDisplayMode").integerValue());
}

void SettingsManager::setCoordDisplayMode(int32_t mode) {
  store()->setIntegerForKey(mode, "CoordDisplayMode");
  didChange("coordDisplayMode", coordDisplayMode());
}

BOOL_SETTING_EFFECT(locationCircle, setLocationCircle, "LocationCircle",
                    sharedAppDelegate().mapViewSetLocationCircle(value))
BOOL_SETTING(showsCompassCalibration, setShowsCompassCalibration, "ShowCompassCalibration")

int32_t SettingsManager::screenDimming() const {
  return static_cast<int32_t>(store()->objectForKey("ScreenDimming").integerValue());
}

// Tells whether the mode keeps the screen awake at this moment, not in general. Two of the modes
// depend on the location service or the battery, so the same mode can give another answer later.
// An unknown mode holds nothing.
bool SettingsManager::modeHoldsIdleTimer(int32_t mode) const {
  switch (mode) {
    case ScreenDimmingNever:
      return true;
    case ScreenDimmingNotWhileLocating:
      return sharedAppDelegate().locationEnabled();
    case ScreenDimmingNotWhileCharging:
      return OnPower(CurrentBatteryState());
    default:
      return false;
  }
}

void SettingsManager::setScreenDimming(int32_t mode) {
  // The old mode is read before it is overwritten, because its hold has to be released below.
  const int32_t old = screenDimming();
  store()->setIntegerForKey(mode, "ScreenDimming");
  if (mode == old) return;
  AppServices& app = sharedAppDelegate();
  // The old mode's hold is given back before the new one takes its own. From ScreenDimmingNever to
  // ScreenDimmingNotWhileCharging on battery, only the release happens and the screen may dim; on
  // a charger the release is followed by a new hold.
  if (modeHoldsIdleTimer(old)) app.setAllowIdle();
  if (modeHoldsIdleTimer(mode)) app.setPreventIdle();
  didChange("screenDimming", screenDimming());
}

void SettingsManager::batteryStateChanged() {
  if (screenDimming() != ScreenDimmingNotWhileCharging) return;
  AppServices& app = sharedAppDelegate();
  // The same question is asked before and after the state is updated, first of the old state and
  // then of the new one. Charging to unplugged only releases the hold, unplugged to Charging only
  // takes it, and Charging to Full releases it and takes it again.
  if (OnPower(lastBatteryState())) app.setAllowIdle();
  setLastBatteryState(CurrentBatteryState());
  if (OnPower(lastBatteryState())) app.setPreventIdle();
}

int32_t SettingsManager::zoomControls() const {
  const int32_t stored = intSetting("ZoomControls");
  // A pad shows right-hand controls on the left. Only the answer is changed, not the store.
  return IsPadDevice() && stored == ZoomControlsRight ? ZoomControlsLeft : stored;
}

void SettingsManager::setZoomControls(int32_t controls) {
  // Compares with the stored number and not with zoomControls(). On a pad with ZoomControlsRight
  // stored, the getter already answers ZoomControlsLeft, and a real change to the left would be
  // taken for no change.
  if (controls == intSetting("ZoomControls")) return;
  store()->setIntegerForKey(controls, "ZoomControls");
  sharedAppDelegate().adjustOverlayFramesAnimated(false);
  didChange("zoomControls", zoomControls());
}

float SettingsManager::textSize() const { return store()->floatForKey("TextSize"); }

void SettingsManager::setTextSize(float size) {
  if (size == textSize()) return;
  store()->setFloatForKey(size, "TextSize");
  sharedAppDelegate().reloadStylesheet(true);
  didChange("textSize", textSize());
}

BOOL_SETTING(appExitedNormally, setAppExitedNormally, "AppExitedNormally")
BOOL_SETTING(needsUpgradeUpdate, setNeedsUpgradeUpdate, "NeedsUpgradeUpdate")
INT_SETTING(gpsRotationMode, setGpsRotationMode, "GPSRotationMode")

int32_t SettingsManager::coordEntryPage() const {
  const int32_t stored = intSetting("CoordEntryPage");
  // Page 2 reads as page 1, other numbers as they are stored. The setter does not translate:
  // setCoordEntryPage(2) stores 2, and the observers, told through this getter, hear 1.
  return stored == 2 ? 1 : stored;
}

void SettingsManager::setCoordEntryPage(int32_t page) {
  store()->setIntegerForKey(page, "CoordEntryPage");
  didChange("coordEntryPage", coordEntryPage());
}

INT_SETTING(guidesTextSize, setGuidesTextSize, "GuidesTextSize")

int32_t SettingsManager::gpsInfoDisplayMode() const {
  // A pad gets the large display whatever is stored. The setter still stores the chosen mode
  // there, but its observers hear GPSInfoDisplayModeLarge.
  return IsPadDevice() ? GPSInfoDisplayModeLarge : intSetting("GPSInfoDisplayMode");
}

void SettingsManager::setGpsInfoDisplayMode(int32_t mode) {
  store()->setIntegerForKey(mode, "GPSInfoDisplayMode");
  didChange("gpsInfoDisplayMode", gpsInfoDisplayMode());
}

INT_SETTING(gpsOffsetMode, setGpsOffsetMode, "GPSOffsetMode")
BOOL_SETTING_EFFECT(mapCrosshair, setMapCrosshair, "MapCrosshair", sharedAppDelegate().mapViewSetNeedsDisplay())

int32_t SettingsManager::poiDisplayMode() const { return intSetting("POIDisplayMode"); }

void SettingsManager::setPoiDisplayMode(int32_t mode) {
  if (mode == poiDisplayMode()) return;
  store()->setIntegerForKey(mode, "POIDisplayMode");
  AppServices& app = sharedAppDelegate();
  // Symbols may collide in the overlap mode only, the same rule that initializeAppSettings applies
  // at launch. The redraw is asked for after the rule has changed.
  app.mapViewSetAllowPOIColisions(mode == POIDisplayModeOverlap);
  app.mapViewSetNeedsDisplay();
  didChange("poiDisplayMode", poiDisplayMode());
}
DOUBLE_SETTING(gpsTrackMinDistance, setGpsTrackMinDistance, "GPSTrackMinDistance")
INT_SETTING(gpsTrackMinTime, setGpsTrackMinTime, "GPSTrackMinTime")
DOUBLE_SETTING(gpsTrackMinAccuracy, setGpsTrackMinAccuracy, "GPSTrackMinAccuracy")
DOUBLE_SETTING(gpsTrackMinSpeed, setGpsTrackMinSpeed, "GPSTrackMinSpeed")
INT_SETTING(transportMode, setTransportMode, "TransportMode")
BOOL_SETTING(showsTimestamps, setShowsTimestamps, "DetailShowsTimestamps")
BOOL_SETTING_EFFECT(autoWaypoints, setAutoWaypoints, "AutoWaypoints", sharedAppDelegate().refreshInfoPanel())
BOOL_SETTING(avoidsTollways, setAvoidsTollways, "TransportOptions.AvoidTollways")
BOOL_SETTING(avoidsFerries, setAvoidsFerries, "TransportOptions.AvoidFerries")

bool SettingsManager::avoidsUphill() const { return boolSetting("TransportOptions.AvoidUphill"); }

bool SettingsManager::avoidsDownhill() const { return boolSetting("TransportOptions.AvoidDownhill"); }

BOOL_SETTING(avoidsUnpaved, setAvoidsUnpaved, "TransportOptions.AvoidUnpaved")
BOOL_SETTING(needsDeleteCleanupPass, setNeedsDeleteCleanupPass, "NeedsDeleteCleanupPass")
BOOL_SETTING(voiceNav, setVoiceNav, "VoiceNavigation")
STRING_SETTING(cachedUserId, setCachedUserId, "CachedUserId")
STRING_SETTING(mapQuestKey, setMapQuestKey, "MapQuestKey")
STRING_SETTING(graphHopperKey, setGraphHopperKey, "GraphHopperKey")
STRING_SETTING(graphHopperURL, setGraphHopperURL, "GraphHopperURL")
STRING_SETTING(mapQuestURL, setMapQuestURL, "MapQuestURL")
STRING_SETTING(cachedDeviceToken, setCachedDeviceToken, "CachedDeviceToken")
STRING_SETTING(activeActivity, setActiveActivity, "ActiveActivity")
INT_SETTING(compassNorthMode, setCompassNorthMode, "CompassNorthMode")
STRING_SETTING(routeColor, setRouteColor, "RouteColor")
STRING_SETTING(trackColor, setTrackColor, "TrackColor")

void SettingsManager::setUseBundleResources(bool use) {
  store()->setBoolForKey(use, "UseBundleResources");
  didChange("useBundleResources", use);
}

BOOL_SETTING(rotationGesture, setRotationGesture, "RotationGesture")

bool SettingsManager::syncEnabled() const { return store()->boolForKey("SyncEnabled"); }

// Switching off takes effect at once, and so does the first switching on. Once "SyncEverEnabled"
// is set, switching on only asks the question and returns: syncEnabled() is still false then, and
// the rest happens in the handler when the user answers.
void SettingsManager::setSyncEnabled(bool enabled) {
  if (enabled == syncEnabled()) return;
  if (enabled && store()->boolForKey("SyncEverEnabled")) {
    // A new account user resets the synced content of every device: only on "Yes".
    // The observers hear the answer, so a switch that asked goes back on "No".
    sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
        kRecreateUserWarning, std::string("Are you sure?"), "No", "Yes", [](int64_t button) {
          // The manager is looked up when the answer comes, not captured when the question is put.
          // The dialog can stay open for long, and a captured `this` might be gone by then.
          std::shared_ptr<SettingsManager> settings = sharedManager();
          if (button == 1) {
            // "Yes" does not go through switchSync: the mark that sync was on before is already
            // set on this path, and recreating the user takes the place of the plain reset and
            // update.
            settings->storeSyncEnabled(true);
            sharedAppDelegate().recreateUserWithCompletion({});
          }
          settings->didChange("syncEnabled", settings->syncEnabled());
        });
    return;
  }
  switchSync(enabled);
}

// Switches sync on without the question that setSyncEnabled puts once sync has been on before. It
// does nothing when sync is on already, so a repeated call causes no second reset.
void SettingsManager::enableSyncForRecreatedUser() {
  if (syncEnabled()) return;
  switchSync(true);
}

void SettingsManager::switchSync(bool enabled) {
  // Set in both directions and never cleared here, so any later switching on has to ask. It is
  // written before storeSyncEnabled because the immediate save there then covers both values.
  store()->setBoolForKey(true, "SyncEverEnabled");
  storeSyncEnabled(enabled);
  AppServices& app = sharedAppDelegate();
  app.resetSync();
  app.updateSync();
  didChange("syncEnabled", syncEnabled());
}

// Stores and saves but does not tell the observers; both callers call didChange themselves once
// the rest of their work is done.
void SettingsManager::storeSyncEnabled(bool enabled) {
  store()->setBoolForKey(enabled, "SyncEnabled");
  saveSettings(true);
}

bool SettingsManager::syncProposed() const { return store()->boolForKey("SyncProposed"); }

void SettingsManager::setSyncProposed(bool proposed) {
  store()->setBoolForKey(proposed, "SyncProposed");
  didChange("syncProposed", syncProposed());
}

STRING_SETTING(manifest, setManifest, "Manifest")
DOUBLE_SETTING(mapsDataSize, setMapsDataSize, "MapsDataSize")

bool SettingsManager::automaticDownloadOptionalMaps() const {
  // Both 0 (declined) and -1 (not answered) read as off. The getter therefore cannot tell whether
  // the user was ever asked.
  const int64_t stored = store()->integerForKey("AutomaticDownloadOptionalMaps");
  return stored != 0 && stored != -1;
}

void SettingsManager::setAutomaticDownloadOptionalMaps(bool on) {
  // -1, "not chosen yet", differs from both answers.
  if (store()->integerForKey("AutomaticDownloadOptionalMaps") == (on ? 1 : 0)) return;
  // A first "no" gets this far although the getter's answer stays false: the store goes from -1 to
  // 0, the map is refreshed and the observers are told.
  store()->setIntegerForKey(on ? 1 : 0, "AutomaticDownloadOptionalMaps");
  AppServices& app = sharedAppDelegate();
  app.mapViewClearTileCacheAndQueue();
  app.mapViewSetNeedsDisplay();
  app.mapViewUpdateContent();
  didChange("automaticDownloadOptionalMaps", automaticDownloadOptionalMaps());
}

std::string SettingsManager::indicatorColor() const {
  std::string color = stringSetting("IndicatorColor");
  return color.empty() ? kIndicatorColorDefault : color;
}

void SettingsManager::setIndicatorColor(const std::string& color) {
  // Compares with the stored text and not with indicatorColor(). Choosing "#00aaff" while the
  // store is empty is thus a change and is stored, although the colour on screen stays the same.
  if (color == stringSetting("IndicatorColor")) return;
  store()->setObjectForKey(color, "IndicatorColor");
  applyIndicatorColorSetting();
  didChange("indicatorColor", indicatorColor());
}

// Despite the name, what RememberPasteboardText passes in is a fingerprint. Do not store or
// compare a plain text here, as it would never match one.
STRING_SETTING(lastPasteboardText, setLastPasteboardText, "LastPasteboardText")

std::optional<ns::Value> SettingsManager::optionNamedForActivity(const std::string& option,
                                                                 const std::string& activity) const {
  // No value means that the option was never set for this activity or was reset. The caller has to
  // choose the default, as none is registered for single options.
  std::optional<ns::Value::Dictionary> options = store()->dictionaryForKey("ActivityOptions");
  if (!options) return std::nullopt;
  auto found = options->find(OptionKey(option, activity));
  if (found == options->end()) return std::nullopt;
  return found->second;
}

void SettingsManager::setOptionNamedForActivityToState(const std::string& option, const std::string& activity,
                                                       const ns::Value& state) {
  // The dictionary for all activities is copied, changed in one place and stored back whole. Two
  // overlapping calls would each start from the old copy, and the later one would undo the
  // earlier.
  ns::Value::Dictionary options = store()->dictionaryForKey("ActivityOptions").value_or(ns::Value::Dictionary{});
  options[OptionKey(option, activity)] = state;
  storeActivityOptions(std::move(options));
}

void SettingsManager::resetActivityOptions() { storeActivityOptions({}); }

// The options are applied to the running application from here, also when the changed option
// belongs to an activity that is not active. Observers are not told.
void SettingsManager::storeActivityOptions(ns::Value::Dictionary options) {
  store()->setObjectForKey(std::move(options), "ActivityOptions");
  sharedAppDelegate().applyActiveActivityOptions();
}

// Returns a copy, so changing it has no effect until storeMapCache puts it back. A missing value,
// or one that is no dictionary, gives an empty cache.
ns::Value::Dictionary SettingsManager::mapCacheInfo() const {
  AssertMainThread();
  std::optional<ns::Value> stored = sharedAppDelegate().nonSyncingSettingForKey(kMapCacheKey);
  if (!stored || !stored->asDictionary()) return {};
  return *stored->asDictionary();
}

std::vector<std::string> SettingsManager::mapCacheKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : mapCacheInfo()) keys.push_back(key);
  return keys;
}

std::optional<ns::Value::Array> SettingsManager::mapCacheOptionsForKey(const std::string& key) const {
  const ns::Value::Dictionary cache = mapCacheInfo();
  auto found = cache.find(key);
  if (found == cache.end()) return std::nullopt;
  // An unknown key and an entry without an options array give the same answer. An empty array is
  // not to be expected from setMapCacheOptionsForKey, which removes the entry instead.
  if (const ns::Value::Array* options = found->second["options"].asArray()) return *options;
  return std::nullopt;
}

int32_t SettingsManager::mapCacheStatusForKey(const std::string& key) const {
  const ns::Value::Dictionary cache = mapCacheInfo();
  auto found = cache.find(key);
  if (found == cache.end()) return MapCacheStatusNone;
  const ns::Value& status = found->second["status"];
  if (!status.isNumber()) return MapCacheStatusNone;
  const int64_t value = status.integerValue();
  // Only the two known statuses get through. Any other number, like a missing or non-numeric
  // status above, reads as MapCacheStatusNone, so callers need to handle three values and no more.
  return value == MapCacheStatusToDownload || value == MapCacheStatusDownloaded ? static_cast<int32_t>(value)
                                                                                : MapCacheStatusNone;
}

// Replaces the whole dictionary, so the caller has to pass the full cache as read by mapCacheInfo
// with its change made, not the changed entry alone.
void SettingsManager::storeMapCache(ns::Value::Dictionary mapCache) {
  sharedAppDelegate().setObjectForNonSyncingSettingKey(ns::Value(std::move(mapCache)), kMapCacheKey);
}

void SettingsManager::setMapCacheOptionsForKey(const ns::Value::Array& options, const std::string& key) {
  ns::Value::Dictionary cache = mapCacheInfo();
  // An empty list removes the entry and asks for the cleanup pass, even if the key had no entry.
  if (options.empty()) {
    cache.erase(key);
    storeMapCache(std::move(cache));
    setNeedsDeleteCleanupPass(true);
    return;
  }
  // Fewer options than before leave packages behind that the cleanup pass deletes.
  if (auto found = cache.find(key); found != cache.end()) {
    // Only the number of options is compared: going from three to two sets the mark, going from
    // two to three does not.
    const ns::Value::Array* present = found->second["options"].asArray();
    if (present && present->size() > options.size()) setNeedsDeleteCleanupPass(true);
  }
  // The entry is replaced and not merged, so its status goes back to MapCacheStatusToDownload even
  // if the package was marked as downloaded or the options are the same as before.
  cache[key] = ns::Value::Dictionary{{"options", options}, {"status", int32_t{MapCacheStatusToDownload}}};
  storeMapCache(std::move(cache));
}

// Changes the status of an entry that exists; for an unknown key it creates none.
// MapCacheStatusNone is not stored as a status but removes the entry and asks for the cleanup
// pass.
void SettingsManager::setMapCacheStatusForKey(int32_t status, const std::string& key) {
  ns::Value::Dictionary cache = mapCacheInfo();
  if (status != MapCacheStatusNone) {
    if (auto found = cache.find(key); found != cache.end()) {
      // The entry is copied so that its options stay as they are beside the new status. An entry
      // that is no dictionary is replaced by one with the status alone.
      ns::Value::Dictionary entry =
          found->second.asDictionary() ? *found->second.asDictionary() : ns::Value::Dictionary{};
      entry["status"] = status;
      found->second = std::move(entry);
    }
  } else {
    cache.erase(key);
    setNeedsDeleteCleanupPass(true);
  }
  storeMapCache(std::move(cache));
  // Posted after the store, so a listener that asks mapCacheStatusForKey for the key it was given
  // gets the new status.
  ns::NotificationCenter::defaultCenter().post(kMapCacheStatusChanged, ns::NotificationObject(key));
}

BOOL_SETTING(menuRetracted, setMenuRetracted, "MenuRetracted")

bool SettingsManager::clustering() const { return boolSetting("Clustering"); }

void SettingsManager::setClustering(bool on) {
  if (on == clustering()) return;
  store()->setBoolForKey(on, "Clustering");
  AppServices& app = sharedAppDelegate();
  app.mapViewSetNeedsDisplay();
  app.mapViewUpdateContent();
  didChange("clustering", clustering());
}

BOOL_SETTING_EFFECT(allowMenuRetract, setAllowMenuRetract, "AllowMenuRetract",
                    sharedAppDelegate().configureSidebarRetraction())

bool SettingsManager::allowCellularMapDownload() const { return boolSetting("AllowCellularMapDownload"); }

void SettingsManager::setAllowCellularMapDownload(bool allow) {
  if (allow == allowCellularMapDownload()) return;
  store()->setBoolForKey(allow, "AllowCellularMapDownload");
  AppServices& app = sharedAppDelegate();
  // Allowing starts the fetches at once. Forbidding changes nothing on Wi-Fi; without it the
  // running downloads are cancelled first and the fetches are then started again, with the setting
  // already stored as off.
  if (allow) {
    app.doNetworkFetches();
  } else if (!app.hasNetworkConnectionWiFi()) {
    app.cancelAllDownloads();
    app.doNetworkFetches();
  }
  didChange("allowCellularMapDownload", allowCellularMapDownload());
}

int64_t SettingsManager::appOpenCount() const { return store()->integerForKey("AppOpenCount"); }

void SettingsManager::setAppOpenCount(int64_t count) {
  store()->setIntegerForKey(count, "AppOpenCount");
  didChange("appOpenCount", count);
}

BOOL_SETTING(navCorrectionAutoFetch, setNavCorrectionAutoFetch, "NavigationCorrectionAutoFetch")

std::vector<std::string> SettingsManager::activeObjects() const { return stringsSetting("ActiveObjects"); }

void SettingsManager::setActiveObjects(const std::vector<std::string>& objects) {
  storeStrings("ActiveObjects", objects);
  didChange("activeObjects", StringsValue(objects));
}

BOOL_SETTING(trackAutoHidden, setTrackAutoHidden, "TrackAutoHidden")
BOOL_SETTING(routeAutoHidden, setRouteAutoHidden, "RouteAutoHidden")
BOOL_SETTING(routeAutoSave, setRouteAutoSave, "RouteAutoSave")

std::vector<std::string> SettingsManager::recentPinIconText() const { return stringsSetting("RecentPinIconText"); }

// Takes the list as it is given: the limit of kMaxRecentPinIcons applies only when an icon is
// added through addRecentIcon.
void SettingsManager::setRecentPinIconText(const std::vector<std::string>& icons) {
  storeStrings("RecentPinIconText", icons);
  didChange("recentPinIconText", StringsValue(icons));
}

void SettingsManager::addRecentPinIconText(const std::string& icon) { addRecentIcon("RecentPinIconText", icon); }

std::vector<std::string> SettingsManager::recentPinIconEmoji() const { return stringsSetting("RecentPinIconEmoji"); }

void SettingsManager::setRecentPinIconEmoji(const std::vector<std::string>& icons) {
  storeStrings("RecentPinIconEmoji", icons);
  didChange("recentPinIconEmoji", StringsValue(icons));
}

void SettingsManager::addRecentPinIconEmoji(const std::string& icon) { addRecentIcon("RecentPinIconEmoji", icon); }

// Keeps the list from oldest to newest. An icon already in it keeps its place and nothing is
// stored, so using it again does not make it newer. Unlike the setters of the two lists, this
// tells no observers.
void SettingsManager::addRecentIcon(const char* key, const std::string& icon) {
  std::vector<std::string> icons = stringsSetting(key);
  if (std::find(icons.begin(), icons.end(), icon) != icons.end()) return;
  icons.push_back(icon);
  // Drops from the front whatever is over the limit. A tenth icon pushes out one; a list of twelve
  // put there by a setter becomes thirteen here and loses its first four.
  if (icons.size() > kMaxRecentPinIcons) icons.erase(icons.begin(), icons.end() - kMaxRecentPinIcons);
  storeStrings(key, icons);
}

#undef BOOL_SETTING
#undef INT_SETTING
#undef DOUBLE_SETTING
#undef STRING_SETTING
#undef BOOL_SETTING_EFFECT
#undef STRING_SETTING_EFFECT
