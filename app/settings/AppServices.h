// What the libraries below the shell ask of the application delegate. The delegate sits on
// top of everything and implements this; the screens, models and settings below it reach
// it through sharedAppDelegate() without including anything above them.
//
// Every operation has a body that does nothing and answers an empty value (nothing, NO,
// 0, null), so a program or test that installs no delegate runs without one. Alerts take
// localization keys (or texts) for title, message and buttons; a handler receives the
// pressed button's index: 0 the cancel button, 1 the other, 2 the second other.
//
// Thread safety: main thread only, but for presentLocalizedMessageWithTitle, which the
// delegate moves to the main queue itself. Install before other threads start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "platform/ns/Value.h"

class DataManifest;
class DataProvider;
class Dataset;
class MapDataset;
class MapPackageOption;
class MapView;
class UserObject;
class UserRoute;
class UserTrack;
struct PDBPlace;
struct ResultInfoScreen;
struct map_obj_t;
struct tile_descriptor_t;

namespace ui {
class Image;
class ViewController;
}  // namespace ui

class AppServices {
 public:
  using ButtonHandler = std::function<void(int64_t buttonIndex)>;
  using Completion = std::function<void()>;
  using ViewControllerPtr = std::shared_ptr<ui::ViewController>;

  virtual ~AppServices() = default;

  // ---- Presentation: modal screens, the menu's navigation, the sidebar.
  virtual void presentModalViewControllerAnimatedCompletion(ViewControllerPtr, bool, Completion) {}
  virtual void dismissViewControllerAnimated(ViewControllerPtr, bool) {}
  virtual void presentViewControllerFromMenu(ViewControllerPtr) {}
  virtual void presentViewControllerFromMenuAnimated(ViewControllerPtr, bool) {}
  virtual void closeModalViewController() {}
  virtual void closeModalViewControllerAnimated(bool) {}
  virtual void presentMenu() {}
  virtual void toggleMenu() {}
  virtual void closeMenuAnimatedCompletion(bool, Completion) {}
  virtual void configureSidebarRetraction() {}
  // The menu, offering the recovery of the user data first when asked.
  virtual void presentMenuWithRecovery(bool) {}
  // A screen that takes the whole window as its root (the guide viewer's full screen);
  // dismissing brings the map screen back as root, then runs the completion.
  virtual void presentRootViewController(ViewControllerPtr) {}
  virtual void dismissRootViewControllerWithCompletion(Completion) {}

  // ---- Screen presenters: one per main screen.
  virtual void presentSettingsViewController() {}
  virtual void presentLanguagesViewController() {}
  virtual void presentActivityViewController() {}
  virtual void presentOfflineMapsViewController() {}
  virtual void presentFavoritesViewControllerForType(int64_t) {}
  virtual void presentGroupsViewController() {}
  virtual void presentGuidesViewController() {}
  virtual void presentSearchViewControllerAllMaps() {}
  virtual void presentSearchViewControllerRecents() {}
  virtual void presentSearchViewControllerNearby() {}
  virtual void presentSearchViewControllerAddress() {}
  virtual void presentSearchViewControllerContacts() {}
  virtual void presentSearchViewControllerCoordinates() {}
  virtual void presentOmniSearch() {}
  virtual void presentExportViewController() {}
  virtual void presentHelpManualViewController() {}
  virtual void presentAboutViewController() {}
  // The contact table, the map legend, the legal notices.
  virtual void presentContactViewController() {}
  virtual void presentMapLegendViewController() {}
  virtual void presentLegalViewController() {}
  // The share flows of the current location and of a picture of the map.
  virtual void presentShareCurrentLocationViewController() {}
  virtual void presentShareMapScreenshotViewController() {}
  // The file chooser that starts an import.
  virtual void presentImportFileSelectionViewController() {}

  // ---- Messages and alerts: the loading box, messages, questions, external links.
  virtual void presentLoadingIndicatorImmediate(bool) {}
  virtual void dismissLoadingIndicator() {}
  virtual void presentLocalizedMessage(const std::string&) {}
  virtual void presentLocalizedMessageWithTitle(const std::string&, const std::optional<std::string>&) {}
  virtual void presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(const std::string&,
                                                                              const std::optional<std::string>&,
                                                                              const std::string&, const std::string&,
                                                                              ButtonHandler) {}
  virtual void presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      const std::string&, const std::optional<std::string>&, const std::string&, const std::string&, const std::string&,
      ButtonHandler) {}
  virtual void presentLocalizedWarningMessage(const std::string&) {}
  virtual void presentLocalizedErrorMessage(const std::string&) {}
  virtual void presentLocalizedHintMessage(const std::string&) {}
  virtual bool presentLocalizedNetworkErrorMessageIfNeeded(const std::optional<std::string>&) { return false; }
  virtual bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() { return false; }
  virtual void presentLocalizedMapsNetworkErrorMessage() {}
  virtual void launchExternalURL(const std::string&) {}
  // Plays the map screen's introductory hints again from the first.
  virtual void playIntroHints() {}

  // ---- Objects on the map: the active object, selection, routes and tracks from objects.
  virtual UserObject* activeObject() { return nullptr; }
  virtual void showObjectCompletion(UserObject*, std::function<void(bool)>) {}
  virtual void hideObject() {}
  // Selects the object on the map, closing the modal screens when asked; the completion
  // hears whether it was selected.
  virtual void selectObjectDismissModalCompletion(UserObject*, bool, std::function<void(bool)>) {}
  virtual void moveMapToObjectAnimated(UserObject*, bool) {}
  virtual ViewControllerPtr viewControllerForObject(UserObject*) { return nullptr; }
  virtual void confirmDeleteObjectFromViewControllerCompletion(UserObject*, ViewControllerPtr,
                                                               std::function<void(bool)>) {}
  virtual void refreshInfoPanel() {}
  virtual void adjustOverlayFramesAnimated(bool) {}
  // A new track or route, not saved, which nobody holds yet; null when none was started.
  virtual UserObject* startTrack() { return nullptr; }
  virtual UserRoute* startRoute() { return nullptr; }
  // The object as the route's next destination, as a waypoint of the track; the current
  // location as the route's next destination once a precise fix exists.
  virtual void addObjectToRoute(UserObject*, UserRoute*) {}
  virtual void addObjectToTrack(UserObject*, UserTrack*) {}
  virtual void addCurrentLocationToRoute(UserRoute*) {}
  virtual std::shared_ptr<ui::Image> imageForObjectSize(UserObject*, int64_t) { return nullptr; }
  virtual bool isWikiObject(UserObject*) { return false; }
  virtual void setShowFavPOI(bool) {}
  virtual void setShowPins(bool) {}
  // Whether pins and favourite places are drawn on the map.
  virtual bool showFavPOI() { return false; }
  virtual bool showPins() { return false; }
  // Whether another screen is choosing an object on the map (it has a chooser delegate).
  virtual bool chooserDelegateSet() { return false; }
  // Shows the object the map's hit test chose and selects it.
  virtual void showObjectAndFinalize(UserObject*) {}
  // Whether the object is the waypoint navigation leads to (the map joins it to the
  // current location).
  virtual bool isWaypointNavObject(UserObject*) { return false; }
  // Whether closing the info panel brings back the object below the active one.
  virtual bool infoPanelCanReshowObject() { return false; }
  // Warns about an unsaved route or track before it is displaced; YES to go on.
  virtual void presentUnsavedMessageWithCompletion(std::function<void(bool)>) {}
  // Opens the detail screens of the active objects.
  virtual void showInfoViewController() {}
  // Asks for a new pin's name and saves it.
  virtual void savePinWithCustomizationPrompt(UserObject*) {}
  // Whether the object is a single point (a pin or a point place) whose address is looked up.
  virtual bool isPointObject(UserObject*) { return false; }
  // Renames the object, writing it when it is saved.
  virtual void editObjectWithName(UserObject*, const std::string&) {}
  // The quick route menu for the object, shown over the screen.
  virtual void showNavToObjectAlertFromViewController(UserObject*, ViewControllerPtr) {}
  // Adds the object to the recorded track as a waypoint; the completion hears whether it was.
  virtual void addWaypointToTrackCompletion(UserObject*, std::function<void(bool)>) {}
  // A detail screen is leaving the screen with its object (null when it has none).
  virtual void detailViewControllerWillDisappearWithObject(ViewControllerPtr, UserObject*) {}
  // The list icon of a user object, and of a place of the places database.
  virtual std::shared_ptr<ui::Image> imageForObject(UserObject*) { return nullptr; }
  virtual std::shared_ptr<ui::Image> imageForPDBPlace(const PDBPlace*) { return nullptr; }
  // The screen a search result opens (a place, a guide ...), made by name.
  virtual ViewControllerPtr viewControllerForResultInfo(const ResultInfoScreen&) { return nullptr; }
  // A pin dragged on the map was put down at its new location: saves it and whatever
  // it belongs to (a route fetched again, a track's marker).
  virtual void pinLocationChanged(UserObject*) {}
  // Phones: the map chooser, whose picks go to the screen (a UserObjectSelectorDelegate).
  virtual void showMapChooserForScreen(ViewControllerPtr) {}
  // The map chooser while one is shown (the map screen lays its panels out below its bar).
  virtual ViewControllerPtr mapChooserViewController() { return nullptr; }
  // Navigation along a route: whether it runs, on which route, and the switch.
  virtual bool navigationActive() { return false; }
  virtual UserRoute* navigatingRoute() { return nullptr; }
  virtual void setNavigationActive(bool) {}
  // Makers of the screens that pick a route's destinations; each is a UserObjectSelector.
  // The favourites' filter keeps the objects for which it answers YES.
  virtual ViewControllerPtr makeAddressFormViewController() { return nullptr; }
  virtual ViewControllerPtr makeFavoritesViewControllerWithFilter(std::function<bool(UserObject*)>) { return nullptr; }
  virtual ViewControllerPtr makeContactsViewController() { return nullptr; }
  // Takes the object off the map's active objects, closing or refilling the info panel.
  virtual void hideObjectOnMap(UserObject*) {}
  // The wiki mark-up of the encyclopedia article of a listing, none without one.
  virtual std::optional<std::string> wikiTextForListing(UserObject*) { return std::nullopt; }
  // The list icon of a map feature; one image per look, so lists may compare by identity.
  virtual std::shared_ptr<ui::Image> imageForMapObj(const map_obj_t*) { return nullptr; }
  // Puts the object at the top of the recents.
  virtual void addRecent(UserObject*) {}
  // The city of the places database at the map centre, sharing in the ownership of the
  // places tree (a reload leaves it valid); null without one.
  virtual std::shared_ptr<const PDBPlace> getCurrentCity() { return nullptr; }
  // Track recording: whether a recording runs, into which track, and switching it on or off.
  virtual bool recordingActive() { return false; }
  virtual UserTrack* recordingTrack() { return nullptr; }
  virtual void toggleTrackRecording() {}

  // ---- The map view: the main map screen's view, and what the settings change on it
  // (these forward to mapView() unless a delegate does otherwise).
  virtual MapView* mapView() { return nullptr; }
  virtual void mapViewClearTileCacheAndQueue();
  virtual void mapViewSetNeedsDisplay();
  virtual void mapViewUpdateContent();
  virtual void mapViewSetTransMode(int32_t mode);
  virtual void mapViewSetLocationCircle(bool circle);
  virtual void mapViewSetAllowPOIColisions(bool allow);
  virtual void mapViewSetKineticPan(bool kinetic);
  virtual void mapViewSetTapZoom(bool tapZoom);
  virtual void mapViewLoadLocatorDotWithImageLocatorArrowWithImage(std::shared_ptr<ui::Image> dot,
                                                                   std::shared_ptr<ui::Image> arrow);
  // Throws away the map data the map view has read, so it reads it again.
  virtual void mapViewClearDataCache();

  // ---- The map screen's own requests: the keyboard, the centre of the uncovered map, and
  // the data tiles the map view lacks or could not load (the last may come on the map
  // view's data queue).
  virtual void resignKeyboard() {}
  // The world point at the centre of the part of the map no overlay covers; the map
  // view's centre unless a delegate knows its overlays.
  virtual Vec2Cd mapViewInsetCenter();
  virtual void downloadMapsForTileAndProvider(const tile_descriptor_t&, DataProvider*) {}
  virtual void deleteMapsForTileAndProvider(const tile_descriptor_t&, DataProvider*) {}
  // How far the tablet's sidebar is retracted, 0 shown to 1 away (1 without a sidebar).
  virtual double sidebarPercentRetracted() { return 1; }
  // The map's insets follow the panels the map screen just placed (sidebar, overlays).
  virtual void updateSidebarInsets() {}
  // The tablet's sidebar, when shown, slides to its strip with animation.
  virtual void retractShownSidebar() {}
  virtual void updateMapInsetsAnimated(bool) {}
  // Moves the point onto the nearest road of the loaded maps; NO, leaving it, when none.
  virtual bool findClosestPointOnRoad(Vec2Ci*) { return false; }
  // The map view refused to move to the world point: it lies outside the installed maps.
  virtual void mapMoveRefusedOutsideMaps(Vec2Cd) {}

  // ---- Style and languages: the active activity's style sheet and map label languages.
  virtual bool loadStylesheet() { return false; }
  virtual void reloadStylesheet(bool) {}
  virtual void activateMapLanguages() {}

  // ---- Location and the idle timer: the location service and the holds on dimming.
  virtual bool locationEnabled() { return false; }
  virtual void restartLocationService() {}
  virtual void setPreventIdle() {}
  virtual void setAllowIdle() {}

  // ---- Data management: the manifest, datasets, activity options, downloads.
  virtual std::shared_ptr<DataManifest> manifest() { return nullptr; }
  virtual void loadDatasets() {}
  virtual void applyActiveActivityOptions() {}
  virtual void cancelAllDownloads() {}
  virtual std::optional<ns::Value> nonSyncingSettingForKey(const std::string&) { return std::nullopt; }
  virtual void setObjectForNonSyncingSettingKey(const ns::Value&, const std::string&) {}
  // The data manager's update check: report, checkNetwork, showsConfirm.
  virtual void checkUpdatesCheckNetworkShowsConfirm(bool, bool, bool) {}
  // A dataset's language or its wanted flag changed: its downloads and install state follow.
  virtual void datasetLanguageChangedForSet(const std::shared_ptr<Dataset>&) {}
  virtual void datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>&) {}
  // The saved map areas: the saved-map pass's status (0 idle) and the installed maps' size
  // text; the update check's status (0 idle) and its text.
  virtual int32_t mapCacheStatus() { return 0; }
  virtual std::string mapsDataSizeText() { return {}; }
  virtual int32_t updateStatus() { return 0; }
  virtual std::string updateStatusString() { return {}; }
  // A place's saved-area status (0 none) and the label of that status.
  virtual int32_t cacheStatusForPDB(const PDBPlace*) { return 0; }
  virtual std::optional<std::string> cacheStatusLabelForPDB(const PDBPlace*) { return std::nullopt; }
  // Megabytes of map data for the place: all its packages, or one package option.
  virtual int32_t estimateMapSizeForPlace(const PDBPlace*) { return 0; }
  virtual int32_t estimateMapSizeForPlaceForOption(const PDBPlace*, const MapPackageOption&) { return 0; }
  // The map datasets with their tile maps retained, released again by the second call.
  virtual std::vector<std::shared_ptr<MapDataset>> mapDatasetsWithRetainedPMaps() { return {}; }
  virtual void releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>&) {}
  // Stops a saved area's downloads; starts or restarts the saved-map pass.
  virtual void cancelMapDownloadForKey(const std::string&) {}
  virtual void queueCacheCheck() {}
  // Deletes the map data of those packages over a saved area's place that no saved area
  // still wants, once the user has dropped them from the area.
  virtual void removeMapDataForKey(const std::string&, const std::vector<std::string>&) {}
  // Runs the deletions and the clean-up pass the user's changes left pending.
  virtual void processUnfinishedDataChanges() {}
  // The travel guides' dataset, null while none is known.
  virtual std::shared_ptr<Dataset> guidesDataset() { return nullptr; }

  // ---- Sync and the account: the sync pass and the account's user identity.
  virtual void resetSync() {}
  virtual void updateSync() {}
  virtual void recreateUserWithCompletion(std::function<void(bool)>) {}

  // ---- Network: reachability and the fetches that wait for a connection.
  virtual bool hasNetworkConnection() { return false; }
  virtual bool hasNetworkConnectionWiFi() { return false; }
  virtual void doNetworkFetches() {}

  // ---- Import: links and files handed to the application.
  virtual bool ovOpenURL(const std::string&) { return false; }
  // A file to import handed over: whether an import screen was shown.
  virtual bool presentImportViewController(const std::string&) { return false; }
};

// The installed delegate, or one that does nothing when none is installed.
AppServices& sharedAppDelegate();
// Installs the delegate (null goes back to the one that does nothing); it is held until
// the next install.
void installAppDelegate(std::shared_ptr<AppServices> delegate);
