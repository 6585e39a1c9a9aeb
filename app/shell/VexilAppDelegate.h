// The application delegate: the spine of the program. It owns the window, the root screen
// and the map view for the whole run, launches everything (VexilAppDelegate+Launch.cpp),
// answers the life cycle (VexilAppDelegate+Lifecycle.cpp) and is what every library below
// the shell reaches through sharedAppDelegate(). The data side is a component of its own
// (DataManagement), to which the delegate lends the map view through the narrow shells.
//
// The launch is a chain of blocks on the main queue: the recovery archive after an
// improper shutdown, dataset loading (with the bundled data folder as the fallback), map
// updates, the migrations, then the finishing block. Links and files that arrive before
// the finishing block are parked, in order, by the link component and replayed after it.
//
// The window's root is the main map screen (MapViewController), whose map view the
// delegate lends to everything below; the objects shown on it are the objects-on-the-map
// component's, which reaches the screen through MapScreenObjects. Links, presentation, the network side and object
// images are components of their own (VexilAppDelegate+X.h); the delegate owns one of
// each, answers their host interfaces (VexilAppDelegate+Components.cpp) and forwards the
// AppServices operations to them.
//
// Thread safety: main thread only, but for setPreventIdle and setAllowIdle, which any
// thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserObjectSelector.h"
#include "app/datasets/DataManagement.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/OptionsDataset.h"
#include "app/settings/AppServices.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "platform/ui/Application.h"

class MapChooserClient;
class MapHostingComponent;
class MapScreenObjects;
class MapView;
class MapViewController;
class NetworkComponent;
class DataUpdatesComponent;
class ObjectActions;
class ObjectSelection;
class ObjectsOnMap;
class OfflineAreas;
class PresentationComponent;
class PresentersComponent;
class RoutesFromObjects;
class SidebarNavigationControllerDelegate;
class URLCommandsComponent;
class UserRoute;
class UserTrack;
struct PDBPlaceRef;

namespace dispatch {
class Queue;
}
namespace ui {
class AlertController;
class Window;
}  // namespace ui

class ImportFlow;

class VexilAppDelegate : public ui::ApplicationDelegate,
                         public AppServices,
                         public DataManagementShell,
                         public OptionsShell,
                         public UserObjectSelectorDelegate,
                         public std::enable_shared_from_this<VexilAppDelegate> {
 public:
  // Manifest versions up to this one hold data this release cannot read.
  static constexpr uint32_t kLastIncompatibleManifestVersion = 602;
  // The longest wait for a complete first frame in a headless run, in clock seconds:
  // minutes, for a machine with every core busy.
  static constexpr double kPicturePatience = 300;

  VexilAppDelegate();
  ~VexilAppDelegate() override;

  // The delegate the launcher created; null before.
  static VexilAppDelegate* sharedAppDelegate();

  // ---- Options of the run, set by the entry point before the launcher starts.
  // Links and files to open once launched (--open), as the platform would hand them over.
  static void setLaunchURLs(std::vector<std::string> urls);
  // Those links, files as their file URLs: what a start hands to a run already going.
  static const std::vector<std::string>& launchURLs();
  // A fix file the location service replays instead of reading gpsd (--location).
  static void setLocationReplayFile(std::string path);
  // Headless and not scripted: once the launch chain has finished and the frame is
  // complete, the window's picture goes to "orvanta.png" in the home, its path to the
  // standard output, and the run ends.
  static void setWritesPicture(bool writes);
  // In a desktop window, links that leave the application open with the desktop's opener;
  // otherwise the device records them.
  static void setOpensLinksOnDesktop(bool desktop);
  // Whether the last run could not launch or give its picture (exit status 1).
  static bool failed();

  // ---- The platform's application delegate.
  bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                const ui::LaunchOptions& options) override;
  void applicationWillResignActive(ui::Application& application) override;
  void applicationDidEnterBackground(ui::Application& application) override;
  void applicationWillEnterForeground(ui::Application& application) override;
  void applicationDidBecomeActive(ui::Application& application) override;
  void applicationWillTerminate(ui::Application& application) override;
  void applicationDidReceiveMemoryWarning(ui::Application& application) override;
  bool applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                 const ui::OpenURLOptions& options) override;

  // ---- The launch chain, in this order.
  void launchBackupUserDataAndContinue();
  void launchLoadDatasetsAndContinue();
  void launchMapViewFinishLoad();
  void launchAppFinishLoad();
  // Starts reading the home (the user database) on its queue, said on the map until it is
  // in place; what needs the home at launch waits for it.
  void launchLoadHome();
  bool appInitFinished() const { return appInitFinished_; }

  // The root screen of the window: the map screen, its map view with the renderer and
  // the default fonts; style and data come with the datasets.
  std::shared_ptr<ui::ViewController> makeRootViewController();

  // ---- Links, files and quick actions go to the link component, which parks them
  // until the launch chain has finished.
  bool ovOpenURL(const std::string& url) override;

  // ---- Import: forwarded to the import flow, made on first use.
  bool presentImportViewController(const std::string& path) override;
  void presentImportFileSelectionViewController() override;
  const std::shared_ptr<ImportFlow>& importFlow();
  void applicationPerformActionForShortcutItemCompletionHandler(ui::Application& application,
                                                                const ui::ApplicationShortcutItem& item,
                                                                std::function<void(bool)> completion) override;

  // ---- Presentation: forwarded to the presentation component.
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool animated,
                                                    Completion completion) override;
  void dismissViewControllerAnimated(ViewControllerPtr screen, bool animated) override;
  void presentLoadingIndicatorImmediate(bool immediate) override;
  void dismissLoadingIndicator() override;
  void presentLocalizedMessage(const std::string& message) override;
  void presentLocalizedMessageWithTitle(const std::string& message, const std::optional<std::string>& title) override;
  void presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(const std::string& message,
                                                                      const std::optional<std::string>& title,
                                                                      const std::string& cancelButton,
                                                                      const std::string& otherButton,
                                                                      ButtonHandler handler) override;
  void presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
      const std::string& otherButton, const std::string& otherOtherButton, ButtonHandler handler) override;
  void presentLocalizedWarningMessage(const std::string& message) override;
  void presentLocalizedErrorMessage(const std::string& message) override;
  void presentLocalizedHintMessage(const std::string& hint) override;
  bool presentLocalizedNetworkErrorMessageIfNeeded(const std::optional<std::string>& prompt) override;
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override;
  void presentLocalizedMapsNetworkErrorMessage() override;
  void launchExternalURL(const std::string& url) override;

  // ---- The menu, the sidebar and the map's insets: forwarded to the hosting component.
  void presentViewControllerFromMenu(ViewControllerPtr screen) override;
  void presentViewControllerFromMenuAnimated(ViewControllerPtr screen, bool animated) override;
  void closeModalViewController() override;
  void closeModalViewControllerAnimated(bool animated) override;
  void toggleMenu() override;
  void closeMenuAnimatedCompletion(bool animated, Completion completion) override;
  void configureSidebarRetraction() override;
  bool chooserDelegateSet() override;

  // ---- Screen presenters: forwarded to the presenters component.
  void presentOfflineMapsViewController() override;
  void presentSearchViewControllerAllMaps() override;
  void presentSearchViewControllerRecents() override;
  void presentSearchViewControllerNearby() override;
  void presentSearchViewControllerAddress() override;
  void presentSearchViewControllerContacts() override;
  void presentSearchViewControllerCoordinates() override;
  void presentFavoritesViewControllerForType(int64_t kind) override;
  void presentGroupsViewController() override;
  void presentGuidesViewController() override;
  void presentOmniSearch() override;
  void presentMenu() override;
  void presentExportViewController() override;
  void presentContactViewController() override;
  void presentMapLegendViewController() override;
  void presentLegalViewController() override;
  void presentShareCurrentLocationViewController() override;
  void presentShareMapScreenshotViewController() override;
  // The shell's own screens, each made anew and shown from the menu.
  void presentSettingsViewController() override;
  void presentLanguagesViewController() override;
  void presentActivityViewController() override;
  void presentHelpManualViewController() override;
  void presentAboutViewController() override;
  void presentMenuWithRecovery(bool recovery) override;
  // Full-screen roots: forwarded to the presentation component.
  void presentRootViewController(ViewControllerPtr screen) override;
  void dismissRootViewControllerWithCompletion(Completion completion) override;

  // ---- Network: forwarded to the network component.
  bool hasNetworkConnection() override;
  bool hasNetworkConnectionWiFi() override;
  void doNetworkFetches() override;
  void cancelAllDownloads() override;

  // ---- Object images: forwarded to the object images component.
  std::shared_ptr<ui::Image> imageForObjectSize(UserObject* object, int64_t size) override;
  bool isWikiObject(UserObject* object) override;
  std::shared_ptr<ui::Image> imageForObject(UserObject* object) override;
  std::shared_ptr<ui::Image> imageForPDBPlace(const PDBPlace* place) override;
  std::shared_ptr<ui::Image> imageForMapObj(const map_obj_t* object) override;
  void addRecent(UserObject* object) override;
  std::shared_ptr<const PDBPlace> getCurrentCity() override;

  // ---- Objects on the map: forwarded to the objects-on-the-map component once the map
  // screen exists.
  UserObject* activeObject() override;
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override;
  void hideObject() override;
  void hideObjectOnMap(UserObject* object) override;
  void setNavigationActive(bool active) override;
  void refreshInfoPanel() override;
  void adjustOverlayFramesAnimated(bool animated) override;
  void showObjectAndFinalize(UserObject* object) override;
  bool isWaypointNavObject(UserObject* object) override;
  bool infoPanelCanReshowObject() override;
  void presentUnsavedMessageWithCompletion(std::function<void(bool)> completion) override;
  bool isPointObject(UserObject* object) override;
  // A dragged pin put down: its height, place and address follow it and it is written; a
  // route's point has the legs through it fetched again (VexilAppDelegate+ObjectActions.cpp).
  void pinLocationChanged(UserObject* object) override;
  std::optional<std::string> wikiTextForListing(UserObject* object) override;

  // ---- Object actions: forwarded to the object actions component (the screen argument
  // is not used: the delegate presents the question itself).
  void confirmDeleteObjectFromViewControllerCompletion(UserObject* object, ViewControllerPtr screen,
                                                       std::function<void(bool)> completion) override;
  void savePinWithCustomizationPrompt(UserObject* pin) override;
  void editObjectWithName(UserObject* object, const std::string& name) override;
  // Called by the network fetches.
  void fetchUnfinishedNetworkedContentForUserData();
  // The city nearest the map centre for its size, holding the places tree it lives in.

  // ---- Selection and detail screens: forwarded to the selection component once the map
  // screen exists; before, nothing is selected.
  void selectObjectDismissModalCompletion(UserObject* object, bool dismissModal,
                                          std::function<void(bool)> completion) override;
  bool selectObjectInternal(UserObject* object, bool dismissModal);
  void moveMapToObjectAnimated(UserObject* object, bool animated) override;
  void showInfoViewController() override;
  void detailViewControllerWillDisappearWithObject(ViewControllerPtr screen, UserObject* object) override;

  // ---- Routes and tracks from objects: forwarded to their component once the map
  // screen exists.
  UserObject* startTrack() override;
  UserRoute* startRoute() override;
  void addObjectToTrack(UserObject* object, UserTrack* track) override;
  void addWaypointToTrackCompletion(UserObject* object, std::function<void(bool)> completion) override;
  void resetTrackColors(UserTrack* track);
  void addObjectToRoute(UserObject* object, UserRoute* route) override;
  void addCurrentLocationToRoute(UserRoute* route) override;
  void showNavToObjectAlertFromViewController(UserObject* object, ViewControllerPtr screen) override;
  void navWithObjectFromCurrentLocation(UserObject* object, bool fromCurrentLocation);
  UserTrack* recordingTrack() override;
  bool recordingActive() override;
  void toggleTrackRecording() override;
  UserRoute* navigatingRoute() override;
  bool navigationActive() override;

  // ---- The map screen's requests.
  Vec2Cd mapViewInsetCenter() override;
  // Without a sidebar the map counts as fully uncovered (1).
  double sidebarPercentRetracted() override;
  void updateSidebarInsets() override;
  void retractShownSidebar() override;
  void updateMapInsetsAnimated(bool animated) override;
  bool findClosestPointOnRoad(Vec2Ci* point) override;
  // Says once why the map did not move there, offering the region browser: not again
  // while the message is up, nor for the same place again.
  void mapMoveRefusedOutsideMaps(Vec2Cd target) override;
  // The region browser, from the menu: on a phone the menu's stack comes up with it.
  void presentRegionBrowser();
  // Forwarded to the dataset updater; nothing before launch made it.
  void datasetLanguageChangedForSet(const std::shared_ptr<Dataset>& dataset) override;
  void datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>& dataset) override;
  std::shared_ptr<Dataset> guidesDataset() override;
  // The sync manager forgets its state and starts a pass: switching sync on or off.
  void resetSync() override;
  void updateSync() override;
  void recreateUserWithCompletion(std::function<void(bool)> completion) override;
  void downloadMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) override;
  void deleteMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) override;
  // The saved map areas that answer the two tile requests; until set they only log.
  void setOfflineAreas(OfflineAreas* areas) { offlineAreas_ = areas; }
  // The saved map areas and the dataset updater; null before launch.
  DataUpdatesComponent* dataUpdates() const { return dataUpdates_.get(); }

  // ---- The components; null before the launch made them.
  URLCommandsComponent* urlCommands() const { return urlCommands_.get(); }
  PresentationComponent* presentation() const { return presentation_.get(); }
  const std::shared_ptr<NetworkComponent>& network() const { return network_; }
  ObjectImages* objectImages() const { return objectImages_.get(); }
  MapHostingComponent* mapHosting() const { return mapHosting_.get(); }
  PresentersComponent* presenters() const { return presenters_.get(); }
  ObjectsOnMap* objectsOnMap() const { return objectsOnMap_.get(); }
  ObjectActions* objectActions() const { return objectActions_.get(); }
  ObjectSelection* objectSelection() const { return objectSelection_.get(); }
  RoutesFromObjects* routesFromObjects() const { return routesFromObjects_.get(); }
  const std::shared_ptr<MapViewController>& mapViewController() const { return mapViewController_; }

  // ---- Saved map areas, sizes and the updater's state (VexilAppDelegate+MapAreas.cpp).
  int32_t mapCacheStatus() override;
  std::string mapsDataSizeText() override;
  int32_t updateStatus() override;
  std::string updateStatusString() override;
  int32_t cacheStatusForPDB(const PDBPlace* place) override;
  std::optional<std::string> cacheStatusLabelForPDB(const PDBPlace* place) override;
  int32_t estimateMapSizeForPlace(const PDBPlace* place) override;
  int32_t estimateMapSizeForPlaceForOption(const PDBPlace* place, const MapPackageOption& option) override;
  std::vector<std::shared_ptr<MapDataset>> mapDatasetsWithRetainedPMaps() override;
  void releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) override;
  void cancelMapDownloadForKey(const std::string& key) override;
  void queueCacheCheck() override;
  void removeMapDataForKey(const std::string& key, const std::vector<std::string>& packages) override;
  void processUnfinishedDataChanges() override;

  // ---- Screens other libraries build (VexilAppDelegate+Screens.cpp).
  ViewControllerPtr viewControllerForObject(UserObject* object) override;
  ViewControllerPtr viewControllerForResultInfo(const ResultInfoScreen& info) override;
  // The delegate as the selector of the screens it makes: a picked object is shown and
  // selected on the map.
  std::shared_ptr<UserObjectSelectorDelegate> objectSelector();
  // The screens that pick a route's or a track's objects, and picking on the map.
  void showMapChooserForScreen(ViewControllerPtr screen) override;
  ViewControllerPtr mapChooserViewController() override;
  ViewControllerPtr makeAddressFormViewController() override;
  ViewControllerPtr makeFavoritesViewControllerWithFilter(std::function<bool(UserObject*)> filter) override;
  ViewControllerPtr makeContactsViewController() override;
  bool respondsToDidSelectSingleObject() const override { return true; }
  void viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object) override;

  // ---- Offers, counters and hints run at launch and on each return to the foreground.
  void checkPasteboardForCoordinates();
  void checkAndAskForReview();
  void playIntroHints();
  // What stands for the store's review request: how often it was asked for.
  int64_t reviewRequests() const { return reviewRequests_; }
  // Shows a pasted text as it is (never looked up in the strings table) under the
  // localized title and buttons; the handler gets the index pressed (0 the cancel button).
  virtual void presentPastedTextAlert(const std::string& text, ButtonHandler handler);

  // ---- Life cycle helpers.
  void flushPDB();
  void printMemory();
  void resignKeyboard() override;
  bool keyboardIsResponder() const { return keyboardIsResponder_; }
  void reloadStylesheet(bool clearTiles) override;
  bool loadStylesheet() override;
  // The stylesheet's text sizes times the "TextSize" setting, rounded half away from
  // zero; shield texts keep theirs.
  static void scaleTextSymbolizers(stylesheet_t* stylesheet, float factor);

  // ---- Idle-timer holds: the timer is off while any hold is taken.
  void setPreventIdle() override;
  void setAllowIdle() override;
  int32_t idleHolds() const { return idleRef_.load(); }

  // ---- The update check of the data manager; without an updater it does nothing.
  using UpdateChecker = std::function<void(bool check, bool checkNetwork, bool showsConfirm)>;
  void setUpdateChecker(UpdateChecker checker) { updateChecker_ = std::move(checker); }
  void checkUpdatesCheckNetworkShowsConfirm(bool check, bool checkNetwork, bool showsConfirm) override;

  // ---- Accessors.
  const std::shared_ptr<ui::Window>& window() const { return window_; }
  MapView* mapView() override { return mapView_.get(); }
  const std::shared_ptr<MapView>& sharedMapView() const { return mapView_; }
  DataManagement* dataManagement() const { return dataManagement_.get(); }
  std::shared_ptr<DataManifest> manifest() override;
  bool showFavPOI() override { return showFavPOI_; }
  bool showPins() override { return showPins_; }
  void setShowFavPOI(bool show) override { showFavPOI_ = show; }
  void setShowPins(bool show) override { showPins_ = show; }
  // The queue of dataset deletion, cache trims and install refreshes; null before launch.
  std::shared_ptr<dispatch::Queue> processQueue() const;
  DatasetCleanup* datasetCleanup() const { return cleanup_.get(); }
  bool offlineUserFlagged() const { return offlineUserFlagged_; }
  void setOfflineUserFlagged(bool flagged) { offlineUserFlagged_ = flagged; }

  // ---- AppServices: data and style.
  void loadDatasets() override;
  void activateMapLanguages() override;
  void applyActiveActivityOptions() override;
  // The settings kept out of sync (saved map areas among them), in the data manager's file.
  std::optional<ns::Value> nonSyncingSettingForKey(const std::string& key) override;
  void setObjectForNonSyncingSettingKey(const ns::Value& value, const std::string& key) override;
  bool locationEnabled() override { return static_cast<const VexilAppDelegate&>(*this).locationEnabled(); }

  // ---- DataManagementShell: the map view and the settings, for data management.
  std::string primaryMapLanguage() const override;
  std::string secondaryMapLanguage() const override;
  void redrawMap() override;
  std::string activeActivity() const override;
  void setActiveActivity(const std::string& name) override;
  void setMapProviders(std::vector<RefPtr<DataProvider>> providers) override;
  void setMapStylesheet(stylesheet_t* stylesheet) override;
  float mapContentScale() const override;
  void setMapTextFilters(std::optional<std::string> way, std::optional<std::string> poi) override;
  void registerMapFonts(const std::vector<std::string>& paths) override;
  void setMapUseProperRenderingOrder(bool proper) override;
  void setMapBoundingBox(const Bounds2Cd& bounds) override;
  void setMapZoomRange(int minZoom, int maxZoom) override;
  void setMapNeedsDisplay() override;
  double mapScale() const override;
  uint32_t mapZoomLevel() const override;
  RefPtr<MapData> mapTileData(const TileID& tile, bool cacheOnly) override;
  // The location service's switch, which the map screen follows.
  bool locationEnabled() const override;
  void setLocationEnabled(bool enabled) override;
  Vec2Cd currentLocationVec() const override;
  void releaseListingMapObjects() override {}
  // The place type rules follow the schema just loaded, and listings read before it make
  // their map objects.
  void restoreListingMapObjects() override;

  // ---- OptionsShell: the map options of the active activity.
  std::optional<ns::Value> storedOptionState(const std::string& option, const std::string& activity) const override;
  void setMapTileFilter(RefPtr<Filter> filter) override;
  void setMapFrameFilter(RefPtr<Filter> filter) override;
  stylesheet_t* mapStylesheet() const override;
  void setAutoWaypoints(bool on) override;

  // What the clean-up asks: the settings and map datasets of its passes.
  DatasetCleanupShell& cleanupShell();

 protected:
  // A failed load's way back: the data folder moved aside (kept, its name logged) and
  // the bundled one copied in its place, the datasets marked installed. False, with the
  // reason logged and shown, when the bundled folder could not be copied.
  bool restoreBundledData();
  // The bundled data folder of the application's resources.
  static std::string bundledDataFolder();

 private:
  struct Hosts;

  void finishLaunchBlock();
  // The menu, and on tablets the sidebar holding it, handed to the hosting component.
  void hostMenu();
  // Rebuilds the data model and hands the new manifest to the saved areas.
  bool reloadDatasets();
  void makeDataUpdates();
  void makeComponents();
  // Fills the presenters' makers and the screens of search results.
  void installScreens();
  // Installs every process-wide hook of the libraries below (VexilAppDelegate+Hooks.cpp):
  // the one place the application is wired, at each launch.
  void installHooks();
  // The object actions, which work before the map screen exists; the selection and the
  // routes from objects, over the map screen's objects.
  void makeObjectActions();
  void makeObjectComponents();
  void startNetwork();
  void startLocationSource();
  void observeKeyboard();
  void whenLaunchedWritePicture(ui::Application& application);
  // Every failure of the user database a user's action met is said in an alert.
  void observeUserDatabaseFailures();
  // A sync that fails is said once, when it starts failing or fails for another reason.
  void observeSyncFailures();
  // Once a launch, when the user database could not be opened: why, and that nothing
  // saved will be kept; or when it was read with saved objects lost to damage: how many,
  // and where the damaged copy is kept.
  void reportUnopenedUserDatabase();
  // The title is a localization key; the message is said as it stands.
  void presentUserDatabaseAlert(const std::string& title, const std::string& message);

  bool appInitFinished_ = false;
  // The datasets asked the listings to make their map objects while the home was still
  // being read: the pass runs once the home is in place.
  bool listingsAwaitHome_ = false;
  std::atomic<int32_t> idleRef_{0};
  bool keyboardIsResponder_ = false;
  bool offlineUserFlagged_ = false;
  bool showFavPOI_ = false;
  bool showPins_ = false;
  int64_t reviewRequests_ = 0;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<MapViewController> mapViewController_;
  std::unique_ptr<MapScreenObjects> mapScreenObjects_;
  std::unique_ptr<ObjectsOnMap> objectsOnMap_;
  std::unique_ptr<ObjectActions> objectActions_;
  std::unique_ptr<ObjectSelection> objectSelection_;
  std::unique_ptr<RoutesFromObjects> routesFromObjects_;
  std::shared_ptr<MapView> mapView_;
  std::unique_ptr<Hosts> hosts_;
  std::unique_ptr<URLCommandsComponent> urlCommands_;
  std::unique_ptr<PresentationComponent> presentation_;
  std::unique_ptr<MapHostingComponent> mapHosting_;
  // The sidebar holds its delegate weakly.
  std::shared_ptr<SidebarNavigationControllerDelegate> sidebarReports_;
  std::unique_ptr<PresentersComponent> presenters_;
  // The import screens hold it weakly as their delegate.
  std::shared_ptr<ImportFlow> importFlow_;
  // The download manager holds its delegate weakly.
  std::shared_ptr<NetworkComponent> network_;
  std::unique_ptr<ObjectImages> objectImages_;
  // What the object images ask of the map screen; installHooks fills it before the launch
  // makes the component.
  ObjectImages::Hooks objectImagesHooks_;
  OfflineAreas* offlineAreas_ = nullptr;
  std::shared_ptr<DataUpdatesComponent> dataUpdates_;
  std::unique_ptr<DataManagement> dataManagement_;
  // Its own object, not the delegate: the clean-up's jobs ask it on the process queue,
  // and a virtual call on the delegate there would meet the delegate's destruction,
  // which drains that queue only once it has begun. It outlives the clean-up.
  class CleanupShell;
  std::shared_ptr<CleanupShell> cleanupShell_;  // shared: its deleter is made where it is whole
  std::unique_ptr<DatasetCleanup> cleanup_;
  UpdateChecker updateChecker_;
  std::vector<uint64_t> observers_;
  std::weak_ptr<ui::AlertController> userDatabaseAlert_;
  // The makers of the screens a search result opens, by the result's screen class name.
  std::map<std::string, std::function<ViewControllerPtr(const ResultInfoScreen&)>> resultScreens_;
  std::shared_ptr<UserObjectSelectorDelegate> objectSelector_;
  std::shared_ptr<MapChooserClient> chooserClient_;
  // The message that a place lies outside the maps, while it is up or about to be; the
  // location it was last said for.
  std::weak_ptr<ui::AlertController> outsideMapsMessage_;
  bool outsideMapsMessagePending_ = false;
  std::optional<Vec2Cd> refusedLocation_;
};
