// The settings model: every user preference and every small piece of persistent state of
// the application, kept in the standard user defaults under a fixed key and read and
// written through the one SettingsManager.
//
// Defaults are registered, not written (registerDefaultSettings, once at launch before
// any setting is read): a key that was never written reads as its registered default,
// and a default changed in a later version applies to everyone who never touched it.
//
// Getters read the store on every call, except distanceUnit() and transliterate(), which
// return copies cached in the object: 0 until initializeAppSettings() has loaded them,
// then whatever their setters wrote. Boolean getters take any non-zero stored number as
// true. Setters store the value with the store operation of its kind.
//
// Settings that act at once do so inside their setter: the setter stores the value, then
// asks the map view, the application delegate or the service concerned (all through
// sharedAppDelegate()), then tells the observers. A setter given the value already in
// effect does nothing at all.
//
// Observation: after a setter has run, the observers of its property name (the getter's
// name, "coordDisplayMode", not the store key) hear the property's new value, read
// through its getter, on the setter's thread. Values written straight into the store,
// and the cached copies that initializeAppSettings loads, notify nobody.
//
// Thread safety: setters and the other operations with effects run on the main thread;
// the "MapCache" operations assert it in debug builds, their read-copy-write being safe
// only there. Getters may run on any thread: the map
// view's tile queue reads transliterate() (an atomic copy) for every label it lays out.
// Observers may be added and removed from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/base/DisplaySettings.h"
#include "base/Geometry.h"
#include "platform/ns/Value.h"

namespace ns {
class UserDefaults;
}

// "UpdateInterval": periods of 1, 7, 14, 30 and 60 days; a value outside 0 to 5 counts
// as daily.
enum UpdateInterval : int32_t {
  UpdateIntervalNever = 0,
  UpdateIntervalDaily = 1,
  UpdateIntervalWeekly = 2,
  UpdateIntervalTwoWeeks = 3,
  UpdateIntervalMonthly = 4,
  UpdateIntervalTwoMonths = 5,
};

// "MapRotationMode": how the map turns while it follows the location.
enum MapRotationMode : int32_t {
  MapRotationModeNone = 0,
  MapRotationModeCourse = 1,
  MapRotationModeHeading = 2,
  MapRotationModeHybrid = 3,
};

// "GPSRotationMode": how the location arrow turns.
enum GPSRotationMode : int32_t {
  GPSRotationModeNone = 0,
  GPSRotationModeCourse = 1,
  GPSRotationModeHeading = 2,
  GPSRotationModeHybrid = 3,
};

// "GPSOffsetMode": where the followed location sits on the screen.
enum GPSOffsetMode : int32_t {
  GPSOffsetModeNone = 0,
  GPSOffsetModeLookAhead = 1,
};

// "GPSInfoDisplayMode": the size of the GPS panel.
enum GPSInfoDisplayMode : int32_t {
  GPSInfoDisplayModeNone = 0,
  GPSInfoDisplayModeSmall = 1,
  GPSInfoDisplayModeLarge = 2,
  GPSInfoDisplayModeHybrid = 3,
};

// "ScreenDimming": when the screen may dim.
enum ScreenDimming : int32_t {
  ScreenDimmingNever = 0,
  ScreenDimmingSystem = 1,
  ScreenDimmingNotWhileLocating = 2,
  ScreenDimmingNotWhileCharging = 3,
};

// "ZoomControls": the on-screen zoom buttons.
enum ZoomControls : int32_t {
  ZoomControlsDisabled = 0,
  ZoomControlsLeft = 1,
  ZoomControlsRight = 2,
};

// "POIDisplayMode": whether point symbols of the map may overlap.
enum POIDisplayMode : int32_t {
  POIDisplayModeNoOverlap = 0,
  POIDisplayModeOverlap = 2,
};

// "CompassNorthMode"
enum CompassNorthMode : int32_t {
  CompassNorthModeTrue = 0,
  CompassNorthModeMagnetic = 1,
};

// "MapCache" entry status; 0 stands for "no entry" and is never stored.
enum MapCacheStatus : int32_t {
  MapCacheStatusNone = 0,
  MapCacheStatusToDownload = 1,
  MapCacheStatusDownloaded = 2,
};

// The message of the question asked before sync is switched on again: switching it on
// after it has once been on makes a new account user, which resets the content of every
// synced device.
inline constexpr char kRecreateUserWarning[] =
    "Recreating User Identity will propagate to other synced devices and reset all of your content on the Sync "
    "server. Only do this if you need to reset Sync. Only do this on 1 device, do not press multiple times. Reset "
    "sync may cause freezes while analysing and re-uploading all your Favorites to Sync server!";

class SettingsManager {
 public:
  // The one settings object, made on the first call.
  static std::shared_ptr<SettingsManager> sharedManager();
  // Test hook: forgets the shared object (its cached copies and observers), so the next
  // sharedManager() makes a new one. The store and its registered defaults stay.
  static void resetSharedManager();

  SettingsManager() = default;
  ~SettingsManager();
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;

  // Registers the default of every setting, then fills two first-run values: the
  // bundle's short version under "VersionInstalled" when none is stored, and the
  // user's first preferred localization as "name:<language>" when primaryMapLanguage
  // is empty.
  void registerDefaultSettings();
  // Applies the settings at launch: loads the cached copies of "DistanceUnit" and
  // "Transliteration", sets up the map view (transliteration, kinetic panning, double-tap
  // zoom, location circle, point overlaps) and the location indicator, starts following
  // the battery, and takes the idle-timer hold that the screen-dimming mode owes. Runs
  // once per launch, after registerDefaultSettings, once the map view exists.
  void initializeAppSettings();
  // Writes the store to disk: now on this thread, or later on a background queue.
  void saveSettings(bool now);

  // Observation by property name; see the header comment.
  using Observer = std::function<void(const ns::Value& newValue)>;
  // Returns a token for removeObserver.
  uint64_t addObserver(const std::string& property, Observer observer);
  void removeObserver(uint64_t token);

  // "DistanceUnit", DistanceUnit: the cached copy. The setter sets the copy first.
  int32_t distanceUnit() const;
  void setDistanceUnit(int32_t unit);
  // The localized short name of the unit: kilometres for 0, miles for 1, nautical miles
  // for any other value.
  std::string distanceUnitStr() const;

  // "LastX" and "LastY": the world position of the last map centre.
  Vec2Cd lastPosition() const;
  void setLastPosition(Vec2Cd position);
  // "LastZ"
  uint32_t lastZoom() const;
  void setLastZoom(uint32_t zoom);

  // "Migration": the number of the last data migration run. The setter writes the store
  // to disk at once.
  uint32_t currentMigration() const;
  void setCurrentMigration(uint32_t migration);

  // "HintDisplayed": the keys of the one-time hints already shown.
  bool hintDisplayed(const std::string& hint) const;
  void setHintDisplayed(const std::string& hint);
  void resetHints();

  // "CompassEnabled"
  bool onscreenCompassEnabled() const;
  void setOnscreenCompassEnabled(bool enabled);

  // "Transliteration", Transliteration: the cached copy, atomic for the tile queue. The
  // setter sets the copy first.
  int32_t transliterate() const;
  void setTransliterate(int32_t mode);

  // "UpdateInterval", UpdateInterval
  int32_t updateInterval() const;
  void setUpdateInterval(int32_t interval);

  // "MapRotationMode", MapRotationMode
  int32_t mapRotationMode() const;
  void setMapRotationMode(int32_t mode);

  // "GPSAccuracy": metres, or one of the location service's accuracy constants.
  double gpsAccuracy() const;
  void setGpsAccuracy(double accuracy);

  // "LocalSearchRadius": the index of the nearby screen's search radius.
  int64_t localSearchRadius() const;
  void setLocalSearchRadius(int64_t index);

  // "PrimaryMapLanguage" and "SecondaryMapLanguage": tag keys of the map label
  // languages ("name:de", "name", "int_name", "loc_name").
  std::string primaryMapLanguage() const;
  void setPrimaryMapLanguage(const std::string& key);
  std::string secondaryMapLanguage() const;
  void setSecondaryMapLanguage(const std::string& key);

  // "ShowPlaceArea"
  bool showPlaceArea() const;
  void setShowPlaceArea(bool show);

  // "CoordDisplayMode", CoordDisplayMode
  int32_t coordDisplayMode() const;
  void setCoordDisplayMode(int32_t mode);

  // "LocationCircle"
  bool locationCircle() const;
  void setLocationCircle(bool show);

  // "ShowCompassCalibration"
  bool showsCompassCalibration() const;
  void setShowsCompassCalibration(bool show);

  // "ScreenDimming", ScreenDimming
  int32_t screenDimming() const;
  void setScreenDimming(int32_t mode);
  // The setter moves the idle-timer hold: the model owes one hold in mode 0 always, in
  // mode 2 while the location service is on, in mode 3 while the battery is charging or
  // full, never in mode 1.
  // The last battery state seen, in the platform's values (2 charging and 3 full mean
  // connected to power), for the screen-dimming rule; instance state, not stored. 0
  // until first written.
  int64_t lastBatteryState() const;
  void setLastBatteryState(int64_t state);
  // The battery changed: in mode 3 the hold follows it (released for the last state,
  // taken for the new one when it is charging or full).
  void batteryStateChanged();

  // "ZoomControls", ZoomControls. On a tablet a stored 2 (right) reads as 1 (left).
  int32_t zoomControls() const;
  void setZoomControls(int32_t controls);

  // "TextSize": the scale factor of map label text.
  float textSize() const;
  void setTextSize(float size);

  // "AppExitedNormally"
  bool appExitedNormally() const;
  void setAppExitedNormally(bool normally);

  // "NeedsUpgradeUpdate"
  bool needsUpgradeUpdate() const;
  void setNeedsUpgradeUpdate(bool needed);

  // "GPSRotationMode", GPSRotationMode
  int32_t gpsRotationMode() const;
  void setGpsRotationMode(int32_t mode);

  // "CoordEntryPage": the coordinate entry screen shows page 0 or 1, so a stored 2
  // reads as 1.
  int32_t coordEntryPage() const;
  void setCoordEntryPage(int32_t page);

  // "GuidesTextSize"
  int32_t guidesTextSize() const;
  void setGuidesTextSize(int32_t size);

  // "GPSInfoDisplayMode", GPSInfoDisplayMode. A tablet always reads 2 (large).
  int32_t gpsInfoDisplayMode() const;
  void setGpsInfoDisplayMode(int32_t mode);

  // "GPSOffsetMode", GPSOffsetMode
  int32_t gpsOffsetMode() const;
  void setGpsOffsetMode(int32_t mode);

  // "MapCrosshair"
  bool mapCrosshair() const;
  void setMapCrosshair(bool show);

  // "POIDisplayMode", POIDisplayMode
  int32_t poiDisplayMode() const;
  void setPoiDisplayMode(int32_t mode);

  // "GPSTrackMinDistance", "GPSTrackMinTime", "GPSTrackMinAccuracy", "GPSTrackMinSpeed":
  // the filters of track recording.
  double gpsTrackMinDistance() const;
  void setGpsTrackMinDistance(double metres);
  int32_t gpsTrackMinTime() const;
  void setGpsTrackMinTime(int32_t seconds);
  double gpsTrackMinAccuracy() const;
  void setGpsTrackMinAccuracy(double metres);
  double gpsTrackMinSpeed() const;
  void setGpsTrackMinSpeed(double metresPerSecond);

  // "TransportMode": the transport mode of new routes.
  int32_t transportMode() const;
  void setTransportMode(int32_t mode);

  // "DetailShowsTimestamps"
  bool showsTimestamps() const;
  void setShowsTimestamps(bool show);

  // "AutoWaypoints"
  bool autoWaypoints() const;
  void setAutoWaypoints(bool on);

  // "TransportOptions.Avoid...": what new routes avoid.
  bool avoidsTollways() const;
  void setAvoidsTollways(bool avoid);
  bool avoidsFerries() const;
  void setAvoidsFerries(bool avoid);
  bool avoidsUphill() const;
  bool avoidsDownhill() const;
  bool avoidsUnpaved() const;
  void setAvoidsUnpaved(bool avoid);

  // "NeedsDeleteCleanupPass"
  bool needsDeleteCleanupPass() const;
  void setNeedsDeleteCleanupPass(bool needed);

  // "VoiceNavigation"
  bool voiceNav() const;
  void setVoiceNav(bool on);

  // "CachedUserId" and "CachedDeviceToken": kept for the web API client.
  std::string cachedUserId() const;
  void setCachedUserId(const std::string& userId);
  std::string cachedDeviceToken() const;
  void setCachedDeviceToken(const std::string& token);

  // "MapQuestKey": the account key of the address geocoding service; empty (the
  // default) turns address geocoding off.
  std::string mapQuestKey() const;
  void setMapQuestKey(const std::string& key);

  // The route services: "GraphHopperKey" (the primary route service's key) and the base
  // addresses (scheme and host) of the two route services, "GraphHopperURL" and
  // "MapQuestURL"; the secondary service takes its key from "MapQuestKey". An empty key
  // makes that service fail at once.
  std::string graphHopperKey() const;
  void setGraphHopperKey(const std::string& key);
  std::string graphHopperURL() const;
  void setGraphHopperURL(const std::string& url);
  std::string mapQuestURL() const;
  void setMapQuestURL(const std::string& url);

  // "ActiveActivity": the name of the active map activity.
  std::string activeActivity() const;
  void setActiveActivity(const std::string& name);

  // "CompassNorthMode", CompassNorthMode
  int32_t compassNorthMode() const;
  void setCompassNorthMode(int32_t mode);

  // "RouteColor" and "TrackColor": colour text given to new routes and tracks.
  std::string routeColor() const;
  void setRouteColor(const std::string& color);
  std::string trackColor() const;
  void setTrackColor(const std::string& color);

  // "UseBundleResources"
  void setUseBundleResources(bool use);

  // "RotationGesture"
  bool rotationGesture() const;
  void setRotationGesture(bool on);

  // "SyncEnabled", read as a stored Boolean. Turning sync off, or on for the first time,
  // also sets "SyncEverEnabled", writes the store to disk, and resets and updates the
  // sync pass. Turning it on again after that makes a new account user, which resets the
  // synced content of every device: the user is asked first (kRecreateUserWarning), and
  // on "No" sync stays off, the account is left alone and the observers hear NO.
  bool syncEnabled() const;
  void setSyncEnabled(bool enabled);
  // Switches sync on for an account user that was just made anew: without the question
  // and without making yet another user, which setSyncEnabled would.
  void enableSyncForRecreatedUser();
  // "SyncProposed", read as a stored Boolean.
  bool syncProposed() const;
  void setSyncProposed(bool proposed);

  // "Manifest": the base name of the manifest in use.
  std::string manifest() const;
  void setManifest(const std::string& name);

  // "MapsDataSize": bytes.
  double mapsDataSize() const;
  void setMapsDataSize(double bytes);

  // "AutomaticDownloadOptionalMaps": -1 not chosen yet, 0 no, 1 yes; true only for a
  // choice of yes. The setter stores 1 or 0.
  bool automaticDownloadOptionalMaps() const;
  void setAutomaticDownloadOptionalMaps(bool on);

  // "IndicatorColor": colour text, or "!xcolor" for the two-colour indicator; an empty
  // setting reads as "#00aaff".
  std::string indicatorColor() const;
  void setIndicatorColor(const std::string& color);
  // Makes the location indicator's arrow and dot in the indicator colour and gives them
  // to the map view, which redraws.
  void applyIndicatorColorSetting();

  // "LastPasteboardText"
  std::string lastPasteboardText() const;
  void setLastPasteboardText(const std::string& text);

  // "ActivityOptions": option states by "<activity>.<option>". The state stored for the
  // option, or nothing when it was never set. Setting or resetting applies the active
  // activity's options again.
  std::optional<ns::Value> optionNamedForActivity(const std::string& option, const std::string& activity) const;
  void setOptionNamedForActivityToState(const std::string& option, const std::string& activity, const ns::Value& state);
  void resetActivityOptions();

  // "MenuRetracted"
  bool menuRetracted() const;
  void setMenuRetracted(bool retracted);

  // "Clustering"
  bool clustering() const;
  void setClustering(bool on);

  // "AllowMenuRetract"
  bool allowMenuRetract() const;
  void setAllowMenuRetract(bool allow);

  // "AllowCellularMapDownload"
  bool allowCellularMapDownload() const;
  void setAllowCellularMapDownload(bool allow);

  // "AppOpenCount": openings counted for the review prompt.
  int64_t appOpenCount() const;
  void setAppOpenCount(int64_t count);

  // "NavigationCorrectionAutoFetch"
  bool navCorrectionAutoFetch() const;
  void setNavCorrectionAutoFetch(bool on);

  // "ActiveObjects": the UUID texts of the map screen's saved stack of active objects.
  std::vector<std::string> activeObjects() const;
  void setActiveObjects(const std::vector<std::string>& objects);

  // "TrackAutoHidden", "RouteAutoHidden", "RouteAutoSave"
  bool trackAutoHidden() const;
  void setTrackAutoHidden(bool hidden);
  bool routeAutoHidden() const;
  void setRouteAutoHidden(bool hidden);
  bool routeAutoSave() const;
  void setRouteAutoSave(bool save);

  // "MapCache", the saved map areas: kept in the data manager's non-syncing settings, a
  // dictionary from area key to {"options": the chosen map options, "status":
  // MapCacheStatus}; missing reads as empty. Main thread only.
  ns::Value::Dictionary mapCacheInfo() const;
  std::vector<std::string> mapCacheKeys() const;
  std::optional<ns::Value::Array> mapCacheOptionsForKey(const std::string& key) const;
  int32_t mapCacheStatusForKey(const std::string& key) const;
  // Non-empty options make the entry anew with status 1, setting "NeedsDeleteCleanupPass"
  // when they are fewer than before; empty options remove the entry and set it. Posts
  // nothing.
  void setMapCacheOptionsForKey(const ns::Value::Array& options, const std::string& key);
  // Sets an existing entry's status (adds no entry); 0 removes the entry and sets
  // "NeedsDeleteCleanupPass". Posts OVMapCacheStatusChanged with the key as object.
  void setMapCacheStatusForKey(int32_t status, const std::string& key);

  // The options of new routes from the settings: the transport mode, then what they
  // avoid. Filled into the caller's option record (the user objects' TransportOptions,
  // which sit above the settings), whose fields carry these names.
  template <class Options>
  Options defaultTransportationOptions() const {
    Options options{};
    options.mode = transportMode();
    options.avoidFerries = avoidsFerries();
    options.avoidUnpaved = avoidsUnpaved();
    options.avoidTollways = avoidsTollways();
    options.avoidUphill = avoidsUphill();
    options.avoidDownhill = avoidsDownhill();
    return options;
  }

  // "RecentPinIconText" and "RecentPinIconEmoji": recently used pin icons, oldest first.
  // add... appends an icon that is not in the list yet and then keeps the newest 9.
  std::vector<std::string> recentPinIconText() const;
  void setRecentPinIconText(const std::vector<std::string>& icons);
  void addRecentPinIconText(const std::string& icon);
  std::vector<std::string> recentPinIconEmoji() const;
  void setRecentPinIconEmoji(const std::vector<std::string>& icons);
  void addRecentPinIconEmoji(const std::string& icon);

 private:
  static std::shared_ptr<ns::UserDefaults> store();

  bool boolSetting(const char* key) const;
  int32_t intSetting(const char* key) const;
  std::string stringSetting(const char* key) const;
  std::vector<std::string> stringsSetting(const char* key) const;
  void storeStrings(const char* key, const std::vector<std::string>& strings);
  void addRecentIcon(const char* key, const std::string& icon);
  void storeActivityOptions(ns::Value::Dictionary options);
  void storeMapCache(ns::Value::Dictionary mapCache);
  // Whether the screen-dimming mode owes an idle-timer hold right now.
  bool modeHoldsIdleTimer(int32_t mode) const;
  void storeSyncEnabled(bool enabled);
  // Stores the switch, then resets and updates the sync pass and tells the observers.
  void switchSync(bool enabled);

  // Tells the observers of property its new value.
  void didChange(const char* property, const ns::Value& value);

  std::atomic<int32_t> distanceUnit_{0};
  std::atomic<int32_t> transliterateMode_{0};
  std::atomic<int64_t> lastBatteryState_{0};
  uint64_t batteryObserver_ = 0;  // 0 until initializeAppSettings

  mutable std::mutex observersMutex_;
  uint64_t nextObserverToken_ = 1;
  std::map<uint64_t, std::pair<std::string, std::shared_ptr<Observer>>> observers_;
};
