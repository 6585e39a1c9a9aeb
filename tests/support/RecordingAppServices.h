// A stand-in application delegate that remembers what it was asked: each call as one line
// ("loadDatasets", "mapViewSetTransMode 2", "setPreventIdle"), in order. Questions wait
// for the test to answer them; the location service, the network and the non-syncing
// settings are plain fields the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/AppServices.h"

namespace testsupport {

class RecordingAppServices : public AppServices {
 public:
  // Makes one and installs it as the shared application delegate.
  static std::shared_ptr<RecordingAppServices> install();
  // Puts back the delegate that does nothing.
  static void uninstall();

  // A message or question that was presented.
  struct Alert {
    std::string message;
    std::optional<std::string> title;
    std::vector<std::string> buttons;  // cancel first
    ButtonHandler handler;
  };

  std::vector<std::string> calls;
  std::vector<Alert> alerts;
  // Answers the oldest unanswered question with the button index; false without one.
  bool answerAlert(int64_t buttonIndex);
  // The calls recorded since the last take, which forgets them.
  std::vector<std::string> takeCalls();
  // How many recorded calls are exactly the line.
  size_t count(const std::string& call) const;

  bool locationOn = false;
  bool network = false;
  bool wifi = false;
  std::map<std::string, ns::Value> nonSyncingSettings;
  MapView* map = nullptr;  // handed out by mapView(); recording happens either way

  // Presentation: screens shown from the menu are kept (the last one also on its own),
  // their class names recorded; closing the menu runs its completion at once.
  void presentViewControllerFromMenu(ViewControllerPtr screen) override;
  void closeMenuAnimatedCompletion(bool animated, Completion completion) override;
  std::vector<ViewControllerPtr> screensFromMenu;
  ViewControllerPtr presentedFromMenu;
  // Full-screen roots: the screen is kept; dismissing runs its completion at once.
  void presentRootViewController(ViewControllerPtr screen) override {
    record("presentRootViewController");
    rootScreen = std::move(screen);
  }
  void dismissRootViewControllerWithCompletion(Completion completion) override {
    record("dismissRootViewControllerWithCompletion");
    rootScreen.reset();
    if (completion) completion();
  }
  ViewControllerPtr rootScreen;

  // Screen presenters
  void presentContactViewController() override { record("presentContactViewController"); }
  void presentMapLegendViewController() override { record("presentMapLegendViewController"); }
  void presentLegalViewController() override { record("presentLegalViewController"); }
  void presentShareCurrentLocationViewController() override { record("presentShareCurrentLocationViewController"); }
  void presentShareMapScreenshotViewController() override { record("presentShareMapScreenshotViewController"); }
  void presentLanguagesViewController() override { record("presentLanguagesViewController"); }

  // Messages and alerts
  void playIntroHints() override { record("playIntroHints"); }
  void presentLocalizedMessage(const std::string& message) override;
  void presentLocalizedMessageWithTitle(const std::string& message, const std::optional<std::string>& title) override;
  void presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(const std::string& message,
                                                                      const std::optional<std::string>& title,
                                                                      const std::string& cancel,
                                                                      const std::string& other,
                                                                      ButtonHandler handler) override;
  void launchExternalURL(const std::string& url) override { record("launchExternalURL " + url); }

  // Screen presenters
  void presentSettingsViewController() override { record("presentSettingsViewController"); }
  void presentFavoritesViewControllerForType(int64_t kind) override {
    record("presentFavoritesViewControllerForType " + std::to_string(kind));
  }
  void presentGroupsViewController() override { record("presentGroupsViewController"); }
  void presentGuidesViewController() override { record("presentGuidesViewController"); }
  void presentSearchViewControllerAllMaps() override { record("presentSearchViewControllerAllMaps"); }
  void presentSearchViewControllerRecents() override { record("presentSearchViewControllerRecents"); }
  void presentSearchViewControllerNearby() override { record("presentSearchViewControllerNearby"); }
  void presentSearchViewControllerContacts() override { record("presentSearchViewControllerContacts"); }
  void presentSearchViewControllerCoordinates() override { record("presentSearchViewControllerCoordinates"); }
  void presentOmniSearch() override { record("presentOmniSearch"); }
  void presentExportViewController() override { record("presentExportViewController"); }
  void presentHelpManualViewController() override { record("presentHelpManualViewController"); }
  void presentAboutViewController() override { record("presentAboutViewController"); }
  void presentImportFileSelectionViewController() override { record("presentImportFileSelectionViewController"); }

  // Objects on the map
  // Answers startedTrack.
  UserObject* startTrack() override {
    record("startTrack");
    return startedTrack;
  }
  UserObject* startedTrack = nullptr;
  void savePinWithCustomizationPrompt(UserObject*) override { record("savePinWithCustomizationPrompt"); }
  void refreshInfoPanel() override { record("refreshInfoPanel"); }
  void adjustOverlayFramesAnimated(bool animated) override { record("adjustOverlayFramesAnimated", animated); }
  void configureSidebarRetraction() override { record("configureSidebarRetraction"); }
  void retractShownSidebar() override { record("retractShownSidebar"); }
  bool infoPanelCanReshowObject() override { return canReshowObject; }
  // Kept for the test to answer.
  void presentUnsavedMessageWithCompletion(std::function<void(bool)> completion) override {
    record("presentUnsavedMessageWithCompletion");
    unsavedCompletions.push_back(std::move(completion));
  }
  void showInfoViewController() override { record("showInfoViewController"); }
  bool canReshowObject = false;
  std::vector<std::function<void(bool)>> unsavedCompletions;
  // Route destinations and navigation: recorded with the object's name; the answers and
  // the made screens are fields (the favourites' filter is kept).
  void addObjectToRoute(UserObject* object, UserRoute* route) override;
  void addCurrentLocationToRoute(UserRoute*) override { record("addCurrentLocationToRoute"); }
  void showMapChooserForScreen(ViewControllerPtr screen) override {
    record("showMapChooserForScreen");
    mapChooserScreen = screen;
  }
  bool navigationActive() override { return navigationOn; }
  UserRoute* navigatingRoute() override { return navigatedRoute; }
  void setNavigationActive(bool active) override {
    record("setNavigationActive", active);
    navigationOn = active;
  }
  ViewControllerPtr makeAddressFormViewController() override {
    record("makeAddressFormViewController");
    return addressFormScreen;
  }
  ViewControllerPtr makeFavoritesViewControllerWithFilter(std::function<bool(UserObject*)> filter) override {
    record("makeFavoritesViewControllerWithFilter");
    favoritesFilter = std::move(filter);
    return favoritesScreen;
  }
  ViewControllerPtr makeContactsViewController() override {
    record("makeContactsViewController");
    return contactsScreen;
  }
  ViewControllerPtr mapChooserViewController() override { return shownMapChooser; }
  // Kept weakly: the chooser does not own the screen that asked for it.
  std::weak_ptr<ui::ViewController> mapChooserScreen;
  // The chooser the delegate answers as shown; none by default.
  ViewControllerPtr shownMapChooser;
  ViewControllerPtr addressFormScreen, favoritesScreen, contactsScreen;
  std::function<bool(UserObject*)> favoritesFilter;
  bool navigationOn = false;
  UserRoute* navigatedRoute = nullptr;
  void hideObjectOnMap(UserObject*) override { record("hideObjectOnMap"); }
  // Answered by the hook (not recorded: lists ask once per feature); none without one.
  std::shared_ptr<ui::Image> imageForMapObj(const map_obj_t* object) override {
    return mapObjImage ? mapObjImage(object) : nullptr;
  }
  std::function<std::shared_ptr<ui::Image>(const map_obj_t*)> mapObjImage;
  // Recorded; the objects are kept by address only (newest last).
  void addRecent(UserObject* object) override {
    record("addRecent");
    recents.push_back(object);
  }
  std::vector<const UserObject*> recents;
  std::shared_ptr<const PDBPlace> getCurrentCity() override { return currentCity; }
  std::shared_ptr<const PDBPlace> currentCity;
  // Track recording answers the fields; toggling flips recording into recordedTrack.
  bool recordingActive() override { return recording; }
  UserTrack* recordingTrack() override { return recording ? recordedTrack : nullptr; }
  void toggleTrackRecording() override {
    record("toggleTrackRecording");
    recording = !recording;
  }
  bool recording = false;
  UserTrack* recordedTrack = nullptr;
  void addObjectToTrack(UserObject*, UserTrack*) override { record("addObjectToTrack"); }

  // The map view
  MapView* mapView() override { return map; }
  void mapViewClearTileCacheAndQueue() override;
  void mapViewSetNeedsDisplay() override;
  void mapViewClearDataCache() override;
  void mapViewUpdateContent() override;
  void mapViewSetTransMode(int32_t mode) override;
  void mapViewSetLocationCircle(bool circle) override;
  void mapViewSetAllowPOIColisions(bool allow) override;
  void mapViewSetKineticPan(bool kinetic) override;
  void mapViewSetTapZoom(bool tapZoom) override;
  void mapViewLoadLocatorDotWithImageLocatorArrowWithImage(std::shared_ptr<ui::Image> dot,
                                                           std::shared_ptr<ui::Image> arrow) override;
  // The images of the last mapViewLoadLocatorDot... call.
  std::shared_ptr<ui::Image> locatorDot, locatorArrow;

  // Style and languages
  void reloadStylesheet(bool force) override { record("reloadStylesheet", force); }
  void activateMapLanguages() override { record("activateMapLanguages"); }

  // Location and the idle timer
  bool locationEnabled() override { return locationOn; }
  void restartLocationService() override { record("restartLocationService"); }
  void setPreventIdle() override;
  void setAllowIdle() override;
  // Holds taken minus holds released.
  int64_t idleHolds = 0;

  // Data management
  void loadDatasets() override { record("loadDatasets"); }
  void applyActiveActivityOptions() override { record("applyActiveActivityOptions"); }
  void cancelAllDownloads() override { record("cancelAllDownloads"); }
  std::optional<ns::Value> nonSyncingSettingForKey(const std::string& key) override;
  void setObjectForNonSyncingSettingKey(const ns::Value& value, const std::string& key) override;
  void checkUpdatesCheckNetworkShowsConfirm(bool report, bool checkNetwork, bool showsConfirm) override;
  // Handed out by manifest().
  std::shared_ptr<DataManifest> manifestForScreens;
  std::shared_ptr<DataManifest> manifest() override { return manifestForScreens; }
  // Recorded with the dataset's name.
  void datasetLanguageChangedForSet(const std::shared_ptr<Dataset>& dataset) override;
  void datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>& dataset) override;
  // Saved map areas: the answers are fields; statuses and sizes by place (a package
  // option's size by its package name, for every place); the retained datasets are handed
  // out and their release recorded with their count.
  int32_t mapCacheStatusAnswer = 0;
  std::string mapsDataSizeTextAnswer;
  int32_t updateStatusAnswer = 0;
  std::string updateStatusStringAnswer;
  std::map<const PDBPlace*, int32_t> cacheStatusByPlace;
  std::map<const PDBPlace*, int32_t> mapSizeByPlace;
  std::map<std::string, int32_t> mapSizeByPackage;
  std::vector<std::shared_ptr<MapDataset>> retainedMapDatasets;
  int32_t mapCacheStatus() override { return mapCacheStatusAnswer; }
  std::string mapsDataSizeText() override { return mapsDataSizeTextAnswer; }
  int32_t updateStatus() override { return updateStatusAnswer; }
  std::string updateStatusString() override { return updateStatusStringAnswer; }
  int32_t cacheStatusForPDB(const PDBPlace* place) override;
  std::optional<std::string> cacheStatusLabelForPDB(const PDBPlace* place) override;
  int32_t estimateMapSizeForPlace(const PDBPlace* place) override;
  int32_t estimateMapSizeForPlaceForOption(const PDBPlace* place, const MapPackageOption& option) override;
  std::vector<std::shared_ptr<MapDataset>> mapDatasetsWithRetainedPMaps() override;
  void releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) override;
  void cancelMapDownloadForKey(const std::string& key) override { record("cancelMapDownloadForKey " + key); }
  void queueCacheCheck() override { record("queueCacheCheck"); }
  void processUnfinishedDataChanges() override { record("processUnfinishedDataChanges"); }

  // Sync and the account
  void resetSync() override { record("resetSync"); }
  void updateSync() override { record("updateSync"); }
  void recreateUserWithCompletion(std::function<void(bool)> completion) override;
  // What recreateUserWithCompletion answers, at once.
  bool recreateUserSucceeds = true;

  // Network
  bool hasNetworkConnection() override { return network || wifi; }
  bool hasNetworkConnectionWiFi() override { return wifi; }
  void doNetworkFetches() override { record("doNetworkFetches"); }

 private:
  void record(const std::string& call) { calls.push_back(call); }
  void record(const std::string& call, bool flag) { calls.push_back(call + (flag ? " YES" : " NO")); }
  size_t answered_ = 0;
};

}  // namespace testsupport
