// The delegate's components: what they ask of the rest of the delegate (their host
// interfaces, answered here) and the AppServices operations the delegate forwards to them.
// A screen that does not exist yet (the downloads panel) answers as a phone on which it
// is not up; the menu and the sidebar answer so until the hosting component has them.
#include <algorithm>
#include <cmath>

#include "app/UDB/AuthManager.h"
#include "app/UDB/OVWebServices.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/DatasetUpdates.h"
#include "app/datasets/OfflineAreas.h"
#include "app/guides/GuidesDataset.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/mapscreen/MapChooserViewController.h"
#include "app/mapscreen/MapViewController.h"
#include "app/objects/PlaceInfo.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/settings/ServicesConfiguration.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/AboutViewController.h"
#include "app/shell/ActivityViewController.h"
#include "app/shell/HelpViewController.h"
#include "app/shell/LanguageSettingsViewController.h"
#include "app/shell/MapScreenObjects.h"
#include "app/shell/SettingsViewController.h"
#include "app/shell/VexilAppDelegate+DataUpdates.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/shell/VexilAppDelegate+ObjectActions.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "app/shell/VexilAppDelegate+ObjectSelection.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/shell/VexilAppDelegate+RoutesFromObjects.h"
#include "app/shell/VexilAppDelegate+URLCommands.h"
#include "app/shell/VexilAppDelegate.h"
#include "base/Logging.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/Format.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Window.h"

// One object answers for all the components: each takes it as its own host interface, and an
// override such as appInitFinished serves every interface that declares it. Nothing is cached
// here; the delegate's members are read at the time of the call. Some of them, such as network_
// and mapViewController_, may still be null then, so their answers fall back to a neutral value or
// do nothing.
struct VexilAppDelegate::Hosts : URLCommandsHost, PresentationHost, NetworkHost, MapHostingHost, PresentersHost {
  explicit Hosts(VexilAppDelegate& delegate) : self(delegate) {}

  // A plain reference is enough because the delegate owns this object through hosts_ and so
  // outlives it.
  VexilAppDelegate& self;
  // What the map chooser reports; the chooser holds it weakly.
  std::shared_ptr<MapChooserDelegate> chooserReports;

  // ---- Shared by the three.
  bool appInitFinished() const override { return self.appInitFinished(); }

  // ---- URLCommandsHost.
  void setLocationEnabledSafely(bool enabled, std::function<void()> then) override {
    // The map screen's switch asks before it ends a recording or a navigation.
    if (self.mapViewController_) {
      // The completion goes along with the request, and the return keeps it from being run a
      // second time below.
      self.mapViewController_->setLocationEnabledSafely(enabled, std::move(then));
      return;
    }
    // With no map screen the switch is thrown directly and the completion runs before this method
    // returns. It may be empty, and calling an empty std::function would throw.
    self.setLocationEnabled(enabled);
    if (then) then();
  }
  void clearBackgroundGeolocate() override {
    if (self.mapViewController_) self.mapViewController_->clearBackgroundGeolocate();
  }
  // Counts just the denied and restricted states as a refusal. A user who has not been asked yet
  // gives false, so the caller can still go on to ask.
  bool locationAuthorizationRefused() override {
    const loc::AuthorizationStatus status = loc::LocationManager::authorizationStatus();
    return status == loc::AuthorizationStatusDenied || status == loc::AuthorizationStatusRestricted;
  }
  void addLocationTask(std::function<void(Vec2Cd worldPosition)> task) override {
    if (!task) return;
    // The map view's location is its last fix (the world's corner before any).
    MapView* map = self.mapView();
    // Zero on both axes stands for "no fix". A position of (0, 5) runs the task at once, while (0,
    // 0) goes on to wait below, as does a call made while there is no map view.
    const Vec2Cd fix = map ? map->currentLocation() : Vec2Cd{};
    if (fix.x != 0 || fix.y != 0) {
      task(fix);
      return;
    }
    // No fix yet: the location service runs for the task until its first precise fix,
    // even with location switched off, and the task gets that position.
    LOG(INFO) << "Waiting for a position to geolocate to";
    // The task is moved into the closure because this method returns before the fix arrives. Only
    // the position is passed on; the location object is dropped.
    OVLocationManager::sharedManager()->addTask(
        [task = std::move(task)](const loc::LocationPtr&, Vec2Cd position) { task(position); });
  }
  void reverseGeocodeObject(UserObject* object) override {
    OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, true);
  }
  void presentShareCurrentLocationViewController() override {
    self.presenters_->presentShareCurrentLocationViewController();
  }
  void popAndTopMenuAnimated(bool animated) override { self.mapHosting_->popAndTopMenuAnimated(animated); }
  bool isSidebarRetracted() const override { return self.mapHosting_->isSidebarRetracted(); }
  // The action is run on either path, so a caller can put its next step in it without asking
  // whether the device has a sidebar.
  void showSidebarAnimatedOffscreenAction(std::function<void()> action) override {
    // Phones have no sidebar: the action runs at once.
    if (!self.mapHosting_->sidebar()) {
      if (action) action();
      return;
    }
    self.mapHosting_->showSidebarAnimatedOffscreenAction(std::move(action));
  }
  bool isMenuStackPresented() const override { return self.mapHosting_->isMenuStackPresented(); }
  // Goes through the delegate's modal presentation rather than straight to the window. If the
  // hosting component has no menu stack, the call does nothing.
  void presentMenuStackAnimated(bool animated) override {
    if (const auto& stack = self.mapHosting_->menuNavViewController())
      self.presentModalViewControllerAnimatedCompletion(stack, animated, nullptr);
  }
  void startAndShowTrack(std::function<void(bool shown)> completion) override {
    // Held in a RefPtr so that the new track stays alive until the call that shows it has
    // returned.
    RefPtr<UserObject> track(self.startTrack());
    if (!track) {
      // The completion is answered even when no track could be started, so a caller waiting for it
      // is not left hanging. On the other path showObjectCompletion takes over that duty.
      if (completion) completion(false);
      return;
    }
    self.showObjectCompletion(track.get(), std::move(completion));
  }
  void setRecordingActive(bool active) override {
    if (self.mapViewController_) self.mapViewController_->setRecordingActive(active);
  }
  RefPtr<UserRoute> startRoute() override { return RefPtr<UserRoute>(self.startRoute()); }
  void addCurrentLocationToRoute(UserRoute* route) override { self.addCurrentLocationToRoute(route); }
  void addObjectToRoute(UserObject* object, UserRoute* route) override { self.addObjectToRoute(object, route); }
  void setCenterLocked(bool locked) override {
    if (MapView* map = self.mapView()) map->setCenterLocked(locked);
  }

  // ---- PresentationHost.
  std::shared_ptr<ui::Window> window() const override { return self.window_; }
  std::shared_ptr<ui::ViewController> mapViewController() const override { return self.mapViewController_; }
  void resignKeyboard() override { self.resignKeyboard(); }
  bool pinDragInProgress() const override { return false; }
  // network_ is made in startNetwork, later than the other components. Until then this flag reads
  // false, setting it is dropped without a trace, and lastReachabilityStart gives 0.
  bool fgUserFlagged() const override { return self.network_ && self.network_->fgUserFlagged(); }
  void setFgUserFlagged(bool flagged) override {
    if (self.network_) self.network_->setFgUserFlagged(flagged);
  }
  double lastReachabilityStart() const override { return self.network_ ? self.network_->lastReachabilityStart() : 0; }
  void popSidebarToRootAnimated(bool animated) override {
    // Does nothing on a phone, where sidebar() is null.
    if (HostedSidebar* sidebar = self.mapHosting_->sidebar()) sidebar->navigation().popToRootViewController(animated);
  }
  void presentViewControllersFromMenuAnimated(const std::vector<std::shared_ptr<ui::ViewController>>& screens,
                                              bool animated) override {
    self.mapHosting_->presentViewControllersFromMenuAnimated(screens, animated);
  }
  void updateMapInsetsAnimated(bool animated) override { self.mapHosting_->updateMapInsetsAnimated(animated); }

  // ---- NetworkHost.
  void processUnfinishedDataChanges() override { self.processUnfinishedDataChanges(); }
  void fetchUnfinishedNetworkedContentForUserData() override { self.fetchUnfinishedNetworkedContentForUserData(); }
  void checkUpdates(bool report, bool checkNetwork, bool showsConfirm) override {
    self.checkUpdatesCheckNetworkShowsConfirm(report, checkNetwork, showsConfirm);
  }
  // Gives 0 until dataUpdates_ exists, and again once the destructor has reset it.
  int32_t updateStatus() const override { return self.dataUpdates_ ? self.dataUpdates_->updates().updateStatus() : 0; }
  // The chooser counts as active for as long as the hosting component holds its screen; there is
  // no separate flag to keep in step.
  bool chooserActive() const override { return self.mapHosting_->mapChooserViewController() != nullptr; }
  void updateDownloadsViewWithProgressForItem(double progress, const std::string& item) override {
    if (self.mapViewController_) self.mapViewController_->updateDownloadsViewWithProgressForItem(progress, item);
  }
  void hideDownloadsView() override {
    if (self.mapViewController_) self.mapViewController_->hideDownloadsView();
  }
  // Goes straight to the download manager, so it works before startNetwork too. The delegate's own
  // cancelAllDownloads is routed through here, which keeps both entrances the same.
  void cancelAllDownloads() override { DataDownloadManager::sharedManager()->cancelAllDownloads(); }

  // ---- MapHostingHost.
  MapView* mapView() override { return self.mapView(); }
  bool locationEnabled() override { return self.locationEnabled(); }
  bool locationHasSignal() override { return OVLocationManager::sharedManager()->hasSignal(); }
  void setLocationEnabled(bool enabled) override { self.setLocationEnabled(enabled); }
  // The map screen holding a recorder is what counts as recording, and likewise a navigator for
  // navigating. Without a map screen both answers are false.
  bool recordingActive() override { return self.mapViewController_ && self.mapViewController_->recorder(); }
  bool navigationActive() override { return self.mapViewController_ && self.mapViewController_->navigator(); }
  UserObject* activeObject() override { return self.activeObject(); }
  bool isWaypointNavObject(UserObject* object) override { return self.isWaypointNavObject(object); }
  void hideObject() override { self.hideObject(); }
  // The hosting component has no use for a completion, so null is passed. The screen still takes
  // the same route through presentation_ as the delegate's other modal screens.
  void presentModalViewControllerAnimated(std::shared_ptr<ui::ViewController> screen, bool animated) override {
    self.presentModalViewControllerAnimatedCompletion(std::move(screen), animated, nullptr);
  }
  void presentLocalizedHintMessage(const std::string& hint) override { self.presentLocalizedHintMessage(hint); }
  // presentation_ is checked because the host exists before it: makeComponents builds hosts_
  // first.
  bool screensWaiting() const override { return self.presentation_ && self.presentation_->screensWaiting(); }

  // ---- PresentersHost.
  AppServices& app() override { return self; }
  HostedMapScreen* mapScreen() override { return self.mapHosting_->mapScreen(); }
  HostedMenu* menu() override { return self.mapHosting_->menu(); }
  // Unlike showSidebarAnimatedOffscreenAction above, this has no branch for a device without a
  // sidebar; the action is handed to the hosting component as it is.
  void showSidebarWithOffscreenAction(std::function<void()> action) override {
    self.mapHosting_->showSidebarAnimatedOffscreenAction(std::move(action));
  }
  // Null tells the presenters that there is no sidebar to work with, as on a phone.
  std::shared_ptr<ui::View> sidebarView() override {
    HostedSidebar* sidebar = self.mapHosting_->sidebar();
    return sidebar ? sidebar->navigation().view() : nullptr;
  }
  // Walks from the manifest to its active activity and on to that activity's legend dataset. A gap
  // at any step gives null, so the caller needs a single check.
  std::shared_ptr<Dataset> legendDataset() override {
    std::shared_ptr<DataManifest> manifest = self.manifest();
    std::shared_ptr<DataActivity> activity = manifest ? manifest->activeActivity() : nullptr;
    return activity ? activity->legendDataset() : nullptr;
  }
  // An empty optional means that the titles could not be had: no data management, no guides
  // installed, or a dataset of another type. That is kept apart from a list that is present but
  // has no titles.
  std::optional<std::vector<std::string>> guideTitles() override {
    DataManagement* data = self.dataManagement();
    if (!data || !data->guidesInstalled()) return std::nullopt;
    // guidesDataset() is declared with the general Dataset type, while the titles are read from
    // GuidesDataset. The checked cast gives null for any other kind instead of reading it wrongly.
    auto guides = std::dynamic_pointer_cast<GuidesDataset>(data->guidesDataset());
    return guides ? guides->getGuidesList() : std::nullopt;
  }
};

namespace {

// Does not own the delegate. The constructor sets it and the destructor clears it, so
// sharedAppDelegate() gives null before the first and after the last.
VexilAppDelegate* g_shared = nullptr;

}  // namespace

VexilAppDelegate::VexilAppDelegate() {
  // Set before the components are made, so that code run by their constructors can already reach
  // the delegate through sharedAppDelegate(). The object is not finished at that point, and no
  // shared_ptr owns it yet.
  g_shared = this;
  makeComponents();
}

VexilAppDelegate::~VexilAppDelegate() {
  // Cleared only if it still points here. If a second delegate was built before this one went, the
  // pointer is already the newer one's and must stay.
  if (g_shared == this) g_shared = nullptr;
  // The observers go first, so a notification posted during the teardown below no longer reaches
  // them.
  for (uint64_t token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  // The clean-up's jobs ask for the saved areas and the data, which go below: its queue
  // is drained first. Data management answers elevation queries through the map view;
  // both go before the view. The saved areas and the updater work through the clean-up.
  if (cleanup_) cleanup_->drain();
  offlineAreas_ = nullptr;
  dataUpdates_.reset();
  cleanup_.reset();
  SetPlaceCacheStatusLabel(nullptr);
  objectImages_.reset();
  dataManagement_.reset();
}

VexilAppDelegate* VexilAppDelegate::sharedAppDelegate() { return g_shared; }

// Until this has run the delegate reports no connection, and doNetworkFetches does nothing.
void VexilAppDelegate::startNetwork() {
  // Assigned before anything is started, because the host's answers about the network read
  // network_. A reachability report that came in earlier would find it null and lose what it set.
  // It is a shared_ptr because the download manager takes its delegate as one.
  network_ = std::make_shared<NetworkComponent>(*hosts_);
  DataDownloadManager::sharedManager()->setDelegate(network_);
  network_->startReachabilityNotifications();
}

namespace {

// The chooser's reports, passed on to the hosting component that showed it.
class ChooserReports : public MapChooserDelegate {
 public:
  explicit ChooserReports(MapHostingComponent& hosting) : hosting_(hosting) {}
  void mapChooserChoseObject() override { hosting_.mapChooserChoseObject(); }
  void mapChooserFinished() override { hosting_.mapChooserFinished(); }
  void mapChooserCancelled() override { hosting_.mapChooserCancelled(); }

 private:
  // Valid for as long as the delegate keeps mapHosting_. This object is itself kept alive by
  // Hosts::chooserReports, since the chooser holds its delegate weakly; without that owner the
  // reports would go nowhere.
  MapHostingComponent& hosting_;
};

}  // namespace

void VexilAppDelegate::makeComponents() {
  // A second call leaves everything as it is. Replacing hosts_ would leave the components with
  // references to a destroyed host.
  if (hosts_) return;
  // Comes first because each component below takes a reference to it. While the components are
  // being built, the later ones are still null, so a component's constructor must not ask the host
  // for anything that goes through them. URLCommandsComponent's constructor, for example, may not
  // ask about the menu, which needs mapHosting_.
  hosts_ = std::make_unique<Hosts>(*this);
  urlCommands_ = std::make_unique<URLCommandsComponent>(*hosts_);
  presentation_ = std::make_unique<PresentationComponent>(*hosts_);
  mapHosting_ = std::make_unique<MapHostingComponent>(*hosts_);
  // Has to follow mapHosting_, which it dereferences, and to come before any chooser is made,
  // since the factory below hands it out.
  hosts_->chooserReports = std::make_shared<ChooserReports>(*mapHosting_);
  // The factory runs later, each time a chooser is wanted, so it reads mapView_ as it stands then
  // and not as it is now. The map view passed to it is not used. Capturing this is sound as long
  // as the factory stays with mapHosting_, which the delegate owns.
  mapHosting_->setMapChooserFactory([this](MapView*) -> std::shared_ptr<ui::ViewController> {
    std::shared_ptr<MapChooserViewController> chooser = MapChooserViewController::create();
    chooser->setMapView(mapView_);
    chooser->setDelegate(hosts_->chooserReports);
    return chooser;
  });
  presenters_ = std::make_unique<PresentersComponent>(*hosts_);
  // These two steps come last, when the host and the four components above are all in place.
  makeObjectActions();
  installScreens();
}

// ---- Links and quick actions.

bool VexilAppDelegate::applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                                 const ui::OpenURLOptions& options) {
  return urlCommands_->applicationOpenURLOptions(application, url, options);
}

bool VexilAppDelegate::ovOpenURL(const std::string& url) { return urlCommands_->ovOpenURL(url); }

void VexilAppDelegate::applicationPerformActionForShortcutItemCompletionHandler(ui::Application& application,
                                                                                const ui::ApplicationShortcutItem& item,
                                                                                std::function<void(bool)> completion) {
  urlCommands_->applicationPerformActionForShortcutItemCompletionHandler(application, item, std::move(completion));
}

// ---- Presentation.

void VexilAppDelegate::presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool animated,
                                                                    Completion completion) {
  // The host's presentModalViewControllerAnimated and presentMenuStackAnimated end here too. Modal
  // screens from the menu and from links thus pass through the one component that also answers
  // screensWaiting().
  presentation_->presentModalViewControllerAnimatedCompletion(std::move(screen), animated, std::move(completion));
}

void VexilAppDelegate::dismissViewControllerAnimated(ViewControllerPtr screen, bool animated) {
  presentation_->dismissViewControllerAnimated(std::move(screen), animated);
}

void VexilAppDelegate::presentLoadingIndicatorImmediate(bool immediate) {
  presentation_->presentLoadingIndicatorImmediate(immediate);
}

void VexilAppDelegate::dismissLoadingIndicator() { presentation_->dismissLoadingIndicator(); }

void VexilAppDelegate::presentLocalizedMessage(const std::string& message) {
  presentation_->presentLocalizedMessage(message);
}

void VexilAppDelegate::presentLocalizedMessageWithTitle(const std::string& message,
                                                        const std::optional<std::string>& title) {
  presentation_->presentLocalizedMessageWithTitle(message, title);
}

void VexilAppDelegate::presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
    const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
    const std::string& otherButton, ButtonHandler handler) {
  presentation_->presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(message, title, cancelButton,
                                                                                otherButton, std::move(handler));
}

void VexilAppDelegate::presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
    const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
    const std::string& otherButton, const std::string& otherOtherButton, ButtonHandler handler) {
  presentation_->presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      message, title, cancelButton, otherButton, otherOtherButton, std::move(handler));
}

void VexilAppDelegate::presentLocalizedWarningMessage(const std::string& message) {
  presentation_->presentLocalizedWarningMessage(message);
}

void VexilAppDelegate::presentLocalizedErrorMessage(const std::string& message) {
  presentation_->presentLocalizedErrorMessage(message);
}

void VexilAppDelegate::presentLocalizedHintMessage(const std::string& hint) {
  presentation_->presentLocalizedHintMessage(hint);
}

bool VexilAppDelegate::presentLocalizedNetworkErrorMessageIfNeeded(const std::optional<std::string>& prompt) {
  return presentation_->presentLocalizedNetworkErrorMessageIfNeeded(prompt);
}

bool VexilAppDelegate::presentLocalizedDefaultNetworkErrorMessageIfNeeded() {
  return presentation_->presentLocalizedDefaultNetworkErrorMessageIfNeeded();
}

void VexilAppDelegate::presentLocalizedMapsNetworkErrorMessage() {
  presentation_->presentLocalizedMapsNetworkErrorMessage();
}

void VexilAppDelegate::launchExternalURL(const std::string& url) { presentation_->launchExternalURL(url); }

// ---- Network.

bool VexilAppDelegate::hasNetworkConnection() { return network_ && network_->hasNetworkConnection(); }

bool VexilAppDelegate::hasNetworkConnectionWiFi() { return network_ && network_->hasNetworkConnectionWiFi(); }

void VexilAppDelegate::doNetworkFetches() {
  // A request made before startNetwork is dropped, not kept for later.
  if (network_) network_->doNetworkFetches();
}

void VexilAppDelegate::cancelAllDownloads() { hosts_->cancelAllDownloads(); }

// ---- Object images.

std::shared_ptr<ui::Image> VexilAppDelegate::imageForObjectSize(UserObject* object, int64_t size) {
  // Null means there is no image to give; until objectImages_ is made, and after the destructor
  // resets it, that is the answer for every object. The other image methods below follow the same
  // rule.
  return objectImages_ ? objectImages_->imageForObjectSize(object, size) : nullptr;
}

bool VexilAppDelegate::isWikiObject(UserObject* object) { return objectImages_ && objectImages_->isWikiObject(object); }

std::optional<std::string> VexilAppDelegate::wikiTextForListing(UserObject* object) {
  // The kind is checked before the cast because static_cast checks nothing at run time: an object
  // of another kind would be read as a listing. A null object and other kinds give no text, the
  // same answer as when objectImages_ is missing.
  if (!objectImages_ || !object || object->kind != UK_LISTING) return std::nullopt;
  return objectImages_->wikiTextForListing(static_cast<UserListing*>(object));
}

std::shared_ptr<Dataset> VexilAppDelegate::guidesDataset() {
  return dataManagement_ ? dataManagement_->guidesDataset() : nullptr;
}

std::shared_ptr<ui::Image> VexilAppDelegate::imageForObject(UserObject* object) {
  return objectImages_ ? objectImages_->imageForObject(object) : nullptr;
}

std::shared_ptr<ui::Image> VexilAppDelegate::imageForPDBPlace(const PDBPlace* place) {
  return objectImages_ ? objectImages_->imageForPDBPlace(place) : nullptr;
}

std::shared_ptr<ui::Image> VexilAppDelegate::imageForMapObj(const map_obj_t* object) {
  return objectImages_ ? objectImages_->imageForMapObj(object) : nullptr;
}

void VexilAppDelegate::addRecent(UserObject* object) {
  if (objectsOnMap_) objectsOnMap_->addRecent(object);
}

// ---- The map screen's requests.

// ---- Objects on the map.

UserObject* VexilAppDelegate::activeObject() { return objectsOnMap_ ? objectsOnMap_->activeObject() : nullptr; }

void VexilAppDelegate::showObjectCompletion(UserObject* object, std::function<void(bool)> completion) {
  if (objectsOnMap_) {
    // The raw pointer is wrapped in a RefPtr, so the object is held while it is being shown, even
    // if its last other owner lets go during the call.
    objectsOnMap_->showObjectCompletion(RefPtr<UserObject>(object), std::move(completion));
  } else if (completion) {
    // Without objectsOnMap_ nothing can be shown, but the caller is still told. startAndShowTrack,
    // for one, passes its own completion through here and depends on an answer.
    completion(false);
  }
}

void VexilAppDelegate::hideObject() {
  if (objectsOnMap_) objectsOnMap_->hideObject();
}

void VexilAppDelegate::hideObjectOnMap(UserObject* object) {
  if (objectsOnMap_) objectsOnMap_->hideObjectOnMap(RefPtr<UserObject>(object));
}

void VexilAppDelegate::setNavigationActive(bool active) {
  // Passed to the map screen, which is also where navigationActive() looks for a navigator. With
  // no map screen the request is dropped.
  if (mapViewController_) mapViewController_->setNavigationActive(active);
}

void VexilAppDelegate::refreshInfoPanel() {
  if (objectsOnMap_) objectsOnMap_->refreshInfoPanel();
}

void VexilAppDelegate::adjustOverlayFramesAnimated(bool animated) {
  if (objectsOnMap_) objectsOnMap_->adjustOverlayFramesAnimated(animated);
}

void VexilAppDelegate::showObjectAndFinalize(UserObject* object) {
  if (objectsOnMap_) objectsOnMap_->showObjectAndFinalize(RefPtr<UserObject>(object));
}

bool VexilAppDelegate::isWaypointNavObject(UserObject* object) {
  // False both for an object that is not a navigation waypoint and for a delegate that has no
  // objects on the map yet.
  return objectsOnMap_ && objectsOnMap_->isWaypointNavObject(object);
}

bool VexilAppDelegate::infoPanelCanReshowObject() { return objectsOnMap_ && objectsOnMap_->infoPanelCanReshowObject(); }

void VexilAppDelegate::presentUnsavedMessageWithCompletion(std::function<void(bool)> completion) {
  if (objectsOnMap_) {
    objectsOnMap_->presentUnsavedMessageWithCompletion(std::move(completion));
  } else if (completion) {
    // Nothing is on the map, so nothing unsaved stands in the way.
    completion(true);
  }
}

bool VexilAppDelegate::isPointObject(UserObject* object) {
  return objectsOnMap_ && objectsOnMap_->isPointObject(object);
}

Vec2Cd VexilAppDelegate::mapViewInsetCenter() { return mapHosting_->mapViewInsetCenter(); }

double VexilAppDelegate::sidebarPercentRetracted() {
  // With no sidebar the answer is 1, as for one that is fully out of the way, so callers that lay
  // out around it need no special case for phones.
  return mapHosting_ && mapHosting_->sidebar() ? mapHosting_->sidebarPercentRetracted() : 1;
}

void VexilAppDelegate::retractShownSidebar() {
  HostedSidebar* sidebar = mapHosting_ ? mapHosting_->sidebar() : nullptr;
  // A sidebar that is already retracted is left alone, so calling this again does not start the
  // animation anew.
  if (sidebar && !sidebar->retracted()) sidebar->retractAnimatedCompletion(true, nullptr);
}

void VexilAppDelegate::updateSidebarInsets() {
  if (mapHosting_) mapHosting_->updateSidebarInsets();
}

void VexilAppDelegate::updateMapInsetsAnimated(bool animated) {
  if (mapHosting_) mapHosting_->updateMapInsetsAnimated(animated);
}

bool VexilAppDelegate::findClosestPointOnRoad(Vec2Ci* point) {
  // The point is passed by address, so the data management can move it onto the road. Without data
  // management the answer is false and the point keeps its value.
  return dataManagement_ && dataManagement_->findClosestPointOnRoad(point);
}

void VexilAppDelegate::datasetLanguageChangedForSet(const std::shared_ptr<Dataset>& dataset) {
  // Without dataUpdates_ the change is not noted anywhere and is not replayed later.
  if (dataUpdates_) dataUpdates_->updates().datasetLanguageChangedForSet(dataset);
}

void VexilAppDelegate::datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>& dataset) {
  if (dataUpdates_) dataUpdates_->updates().datasetUserRequiredChangedForSet(dataset);
}

void VexilAppDelegate::resetSync() { SyncManager::sharedManager()->reset(); }

void VexilAppDelegate::updateSync() {
  // Switched on with no sync service set up, nothing would ever leave the device: the
  // user learns where the service is set up instead of waiting for a sync that never runs.
  if (SettingsManager::sharedManager()->syncEnabled() && !OVWebServicesManager::sharedManager()->isConfigured())
    presentLocalizedErrorMessage(
        SettingsViewController::syncFailureMessage(static_cast<int>(OVWebServicesFailure::NotConfigured), {}));
  // Runs whether or not the message was shown, and also with sync switched off, so the manager
  // hears of a change in either direction.
  SyncManager::sharedManager()->update();
}

// Call this once a shared_ptr owns the delegate: inside the constructor weak_from_this() is empty
// and would stay so in the captured copy, and every failure would be ignored. Each call adds
// another observer, so a second one would show each failure twice.
void VexilAppDelegate::observeSyncFailures() {
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  // The token goes into observers_, from which the destructor removes the observer.
  observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
      kSyncFailedNotification, {}, [weak](const ns::Notification& notification) {
        // Holding the delegate weakly keeps the notification centre from prolonging its life. If
        // it is already gone, the failure is dropped.
        auto self = weak.lock();
        if (!self) return;
        const int failure = static_cast<int>(notification.userInfo["Failure"].integerValue());
        // Switching sync on without a service says so already (updateSync).
        if (failure == static_cast<int>(OVWebServicesFailure::NotConfigured)) return;
        // Null when the notification carries no reason as a string; the message is then built with
        // an empty one.
        const std::string* reason = notification.userInfo["Reason"].asString();
        self->presentLocalizedMessageWithTitle(
            SettingsViewController::syncFailureMessage(failure, reason ? *reason : std::string()),
            std::string("Sync.Failed.Title"));
      }));
}

void VexilAppDelegate::recreateUserWithCompletion(std::function<void(bool)> completion) {
  AuthManager::sharedManager()->recreateUserWithCompletion(std::move(completion));
}

void VexilAppDelegate::downloadMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) {
  // The destructor clears offlineAreas_ before the other components, so having no saved areas is a
  // state this must bear. The request is then logged and dropped.
  if (offlineAreas_)
    offlineAreas_->downloadMapsForTile(tile, provider);
  else
    LOG(INFO) << "No saved map areas to download a tile's maps";
}

void VexilAppDelegate::deleteMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) {
  if (offlineAreas_)
    offlineAreas_->deleteMapsForTile(tile, provider);
  else
    LOG(INFO) << "No saved map areas to delete a tile's maps";
}

// Two members cover the life of the message. outsideMapsMessagePending_ holds from the request
// until the main queue's next turn, and after that the weak outsideMapsMessage_ holds for as long
// as the alert exists.
void VexilAppDelegate::mapMoveRefusedOutsideMaps(Vec2Cd target) {
  // One message says it for every refusal while it is up or on its way: a link moves the
  // map and then shows its pin, View moves the map and then selects the object.
  if (outsideMapsMessagePending_ || outsideMapsMessage_.lock()) return;
  // The location is refused at every fix while it lies outside the maps: said once for a
  // place, and again only once it has moved on.
  constexpr double kSamePlaceUnits = 1 << 17;  // about a kilometre at the equator
  // Compares each axis by itself, which makes a square and not a circle. 1 << 17 is 131072 units:
  // points 100000 apart on both axes are near, though about 141000 apart in a straight line, while
  // a gap of exactly 131072 on one axis is not near.
  auto near = [&](Vec2Cd a, Vec2Cd b) {
    return std::fabs(a.x - b.x) < kSamePlaceUnits && std::fabs(a.y - b.y) < kSamePlaceUnits;
  };
  const std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  // The once-per-place rule holds just for targets close to the user's own position. Any other
  // target, such as the place in a link, gets the message at each new refusal once the last alert
  // is gone.
  if (location->locationEnabled() && near(target, location->currentLocationVec())) {
    // The comparison is with the place of the last message and not with the last fix, so small
    // steps add up. After a message at x = 1000000, a fix at 1100000 stays silent, and one at
    // 1140000 is 140000 away and speaks again, becoming the new reference.
    if (refusedLocation_ && near(*refusedLocation_, target)) return;
    refusedLocation_ = target;
  }
  // Set before the block is queued, so a second refusal in this same turn stops at the check at
  // the top instead of queueing another alert.
  outsideMapsMessagePending_ = true;
  // Said on the next turn: the screen the request came from (a detail screen in the menu)
  // closes in this one, and a message put over it would go with it unseen.
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    // The flag's work ends here, and the weak reference set next takes over in the same turn. Once
    // the alert has been released, a later refusal may speak again.
    self->outsideMapsMessagePending_ = false;
    self->outsideMapsMessage_ = self->presentation_->presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
        "Map.OutsideInstalledMaps", std::string("Map.OutsideInstalledMaps.Title"), "Okay",
        "Map.OutsideInstalledMaps.Browse", [weak](int64_t button) {
          // Locked again from the weak pointer. Capturing the strong self of the outer block would
          // let the alert's handler keep the delegate alive.
          auto self = weak.lock();
          // Button 1 is the browse button; any other answer just closes the message.
          if (self && button == 1) self->presentRegionBrowser();
        });
  });
}

void VexilAppDelegate::presentRegionBrowser() {
  // With a sidebar the search screen has a place that is already there, so no menu stack has to be
  // brought up.
  if (mapHosting_->sidebar()) {
    presentSearchViewControllerAllMaps();
    return;
  }
  // On a phone the menu is first taken back to its top without animation, so that the search
  // screen does not land on whatever screens were left open in it.
  mapHosting_->popAndTopMenuAnimated(false);
  presentSearchViewControllerAllMaps();
  // Asked after the search screen has been put in place, so the answer covers anything that step
  // did. A menu that is already up must not be presented a second time; one that is not comes up
  // with the search screen already in it.
  if (!mapHosting_->isMenuStackPresented()) hosts_->presentMenuStackAnimated(true);
}

// ---- The menu, the sidebar and the map's insets.

void VexilAppDelegate::presentViewControllerFromMenu(ViewControllerPtr screen) {
  mapHosting_->presentViewControllerFromMenu(std::move(screen));
}

void VexilAppDelegate::presentViewControllerFromMenuAnimated(ViewControllerPtr screen, bool animated) {
  mapHosting_->presentViewControllerFromMenuAnimated(std::move(screen), animated);
}

void VexilAppDelegate::closeModalViewController() { mapHosting_->closeModalViewController(); }

void VexilAppDelegate::closeModalViewControllerAnimated(bool animated) {
  mapHosting_->closeModalViewControllerAnimated(animated);
}

void VexilAppDelegate::toggleMenu() { mapHosting_->toggleMenu(); }

void VexilAppDelegate::closeMenuAnimatedCompletion(bool animated, Completion completion) {
  mapHosting_->closeMenuAnimatedCompletion(animated, std::move(completion));
}

void VexilAppDelegate::configureSidebarRetraction() { mapHosting_->configureSidebarRetraction(); }

bool VexilAppDelegate::chooserDelegateSet() { return mapHosting_->chooserDelegateSet(); }

// ---- Screen presenters.

void VexilAppDelegate::presentOfflineMapsViewController() { presenters_->presentOfflineMapsViewController(); }

void VexilAppDelegate::presentSearchViewControllerAllMaps() { presenters_->presentSearchViewControllerAllMaps(); }

void VexilAppDelegate::presentSearchViewControllerRecents() { presenters_->presentSearchViewControllerRecents(); }

void VexilAppDelegate::presentSearchViewControllerNearby() { presenters_->presentSearchViewControllerNearby(); }

void VexilAppDelegate::presentSearchViewControllerAddress() { presenters_->presentSearchViewControllerAddress(); }

void VexilAppDelegate::presentSearchViewControllerContacts() { presenters_->presentSearchViewControllerContacts(); }

void VexilAppDelegate::presentSearchViewControllerCoordinates() {
  presenters_->presentSearchViewControllerCoordinates();
}

void VexilAppDelegate::presentFavoritesViewControllerForType(int64_t kind) {
  presenters_->presentFavoritesViewControllerForType(kind);
}

void VexilAppDelegate::presentGroupsViewController() { presenters_->presentGroupsViewController(); }

void VexilAppDelegate::presentGuidesViewController() { presenters_->presentGuidesViewController(); }

void VexilAppDelegate::presentOmniSearch() { presenters_->presentOmniSearch(); }

void VexilAppDelegate::presentMenu() { presenters_->presentMenu(); }

void VexilAppDelegate::presentSettingsViewController() {
  // This and the language, activity, help and about screens are built here and go straight to the
  // hosting component, without passing through presenters_. Each call makes a new screen, and the
  // delegate keeps no reference to it.
  presentViewControllerFromMenu(SettingsViewController::create());
}

void VexilAppDelegate::presentLanguagesViewController() {
  presentViewControllerFromMenu(LanguageSettingsViewController::create());
}

void VexilAppDelegate::presentActivityViewController() {
  presentViewControllerFromMenu(ActivityViewController::create());
}

void VexilAppDelegate::presentHelpManualViewController() {
  presentViewControllerFromMenu(HelpViewController::create());
}

void VexilAppDelegate::presentAboutViewController() { presentViewControllerFromMenu(AboutViewController::create()); }

// Handled by the hosting component, whereas the plain presentMenu goes through presenters_. A
// change to how the menu opens has to consider both routes.
void VexilAppDelegate::presentMenuWithRecovery(bool recovery) { mapHosting_->presentMenuWithRecovery(recovery); }

void VexilAppDelegate::presentRootViewController(ViewControllerPtr screen) {
  presentation_->presentRootViewController(std::move(screen));
}

void VexilAppDelegate::dismissRootViewControllerWithCompletion(Completion completion) {
  presentation_->dismissRootViewControllerWithCompletion(std::move(completion));
}

void VexilAppDelegate::presentExportViewController() { presenters_->presentExportViewController(); }

void VexilAppDelegate::presentContactViewController() { presenters_->presentContactViewController(); }

void VexilAppDelegate::presentMapLegendViewController() { presenters_->presentMapLegendViewController(); }

void VexilAppDelegate::presentLegalViewController() { presenters_->presentLegalViewController(); }

void VexilAppDelegate::presentShareCurrentLocationViewController() {
  // The URL commands reach this same presenter through their host, so a link and a tap in the app
  // open the same screen.
  presenters_->presentShareCurrentLocationViewController();
}

void VexilAppDelegate::presentShareMapScreenshotViewController() {
  presenters_->presentShareMapScreenshotViewController();
}
