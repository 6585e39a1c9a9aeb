// The delegate's components: what they ask of the rest of the delegate (their host
// interfaces, answered here) and the AppServices operations the delegate forwards to them.
// Screens that do not exist yet (the sidebar and menu, routes and tracks built from
// objects, the downloads panel, the GPS auto-off) answer as a phone on which none of them
// is up.
#include <algorithm>
#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/OfflineAreas.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/search/OVGeocoder.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "app/shell/VexilAppDelegate+URLCommands.h"
#include "app/shell/VexilAppDelegate.h"
#include "base/Logging.h"
#include "mapview/MapView.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Window.h"

struct VexilAppDelegate::Hosts : URLCommandsHost, PresentationHost, NetworkHost {
  explicit Hosts(VexilAppDelegate& delegate) : self(delegate) {}

  VexilAppDelegate& self;

  // ---- Shared by the three.
  bool appInitFinished() const override { return self.appInitFinished(); }

  // ---- URLCommandsHost.
  void setLocationEnabledSafely(bool enabled) override {
    const auto& map = self.mapViewController_;
    if (!enabled && map && (map->recorder() || map->navigator())) {
      // Stopping the location would end the recording or the navigation; only the map
      // screen's switch may do that, after asking.
      LOG(INFO) << "Location left on: a recording or a navigation runs";
      return;
    }
    self.setLocationEnabled(enabled);
  }
  void clearBackgroundGeolocate() override {}
  void addLocationTask(std::function<void(Vec2Cd worldPosition)> task) override {
    // The map view's location is its last fix (the world's corner before any). Without a
    // fix the task is dropped, as a one-shot geolocation on a device that finds no
    // position, rather than move the map to that corner.
    MapView* map = self.mapView();
    const Vec2Cd fix = map ? map->currentLocation() : Vec2Cd{};
    if (!task || (fix.x == 0 && fix.y == 0)) {
      LOG(INFO) << "No position to geolocate to";
      return;
    }
    task(fix);
  }
  void reverseGeocodeObject(UserObject* object) override {
    OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, true);
  }
  void presentShareCurrentLocationViewController() override {}
  void popAndTopMenuAnimated(bool) override {}
  bool isSidebarRetracted() const override { return false; }
  void showSidebarAnimatedOffscreenAction(std::function<void()> action) override {
    if (action) action();
  }
  bool isMenuStackPresented() const override { return false; }
  void presentMenuStackAnimated(bool) override { self.presentMenu(); }
  void startAndShowTrack(std::function<void(bool shown)> completion) override {
    if (completion) completion(false);
  }
  void setRecordingActive(bool) override {}
  RefPtr<UserRoute> startRoute() override { return nullptr; }
  void addCurrentLocationToRoute(UserRoute*) override {}
  void addObjectToRoute(UserObject*, UserRoute*) override {}
  void setCenterLocked(bool locked) override {
    if (MapView* map = self.mapView()) map->setCenterLocked(locked);
  }

  // ---- PresentationHost.
  std::shared_ptr<ui::Window> window() const override { return self.window_; }
  std::shared_ptr<ui::ViewController> mapViewController() const override { return self.mapViewController_; }
  void resignKeyboard() override { self.resignKeyboard(); }
  bool pinDragInProgress() const override { return false; }
  bool fgUserFlagged() const override { return self.network_ && self.network_->fgUserFlagged(); }
  void setFgUserFlagged(bool flagged) override {
    if (self.network_) self.network_->setFgUserFlagged(flagged);
  }
  double lastReachabilityStart() const override { return self.network_ ? self.network_->lastReachabilityStart() : 0; }
  void popSidebarToRootAnimated(bool) override {}
  void presentViewControllersFromMenuAnimated(const std::vector<std::shared_ptr<ui::ViewController>>&, bool) override {}
  void updateMapInsetsAnimated(bool) override {}

  // ---- NetworkHost.
  void processUnfinishedDataChanges() override {
    if (self.cleanup_) self.cleanup_->runMapDeletionCleanupPass();
  }
  void fetchUnfinishedNetworkedContentForUserData() override {}
  void checkUpdates(bool report, bool checkNetwork, bool showsConfirm) override {
    self.checkUpdatesCheckNetworkShowsConfirm(report, checkNetwork, showsConfirm);
  }
  int32_t updateStatus() const override { return 0; }
  bool chooserActive() const override { return false; }
  void updateDownloadsViewWithProgressForItem(double, const std::string&) override {}
  void hideDownloadsView() override {}
  void cancelAllDownloads() override { DataDownloadManager::sharedManager()->cancelAllDownloads(); }
};

namespace {

VexilAppDelegate* g_shared = nullptr;

}  // namespace

VexilAppDelegate::VexilAppDelegate() {
  g_shared = this;
  makeComponents();
}

VexilAppDelegate::~VexilAppDelegate() {
  if (g_shared == this) g_shared = nullptr;
  for (uint64_t token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  // The clean-up waits for its queue, whose jobs ask the data; data management answers
  // elevation queries through the map view. Both go before the view.
  cleanup_.reset();
  objectImages_.reset();
  dataManagement_.reset();
}

VexilAppDelegate* VexilAppDelegate::sharedAppDelegate() { return g_shared; }

void VexilAppDelegate::startNetwork() {
  network_ = std::make_shared<NetworkComponent>(*hosts_);
  DataDownloadManager::sharedManager()->setDelegate(network_);
  network_->startReachabilityNotifications();
}

void VexilAppDelegate::makeComponents() {
  if (hosts_) return;
  hosts_ = std::make_unique<Hosts>(*this);
  urlCommands_ = std::make_unique<URLCommandsComponent>(*hosts_);
  presentation_ = std::make_unique<PresentationComponent>(*hosts_);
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
  if (network_) network_->doNetworkFetches();
}

void VexilAppDelegate::cancelAllDownloads() { hosts_->cancelAllDownloads(); }

// ---- Object images.

std::shared_ptr<ui::Image> VexilAppDelegate::imageForObjectSize(UserObject* object, int64_t size) {
  return objectImages_ ? objectImages_->imageForObjectSize(object, size) : nullptr;
}

bool VexilAppDelegate::isWikiObject(UserObject* object) { return objectImages_ && objectImages_->isWikiObject(object); }

std::shared_ptr<ui::Image> VexilAppDelegate::imageForObject(UserObject* object) {
  return objectImages_ ? objectImages_->imageForObject(object) : nullptr;
}

std::shared_ptr<ui::Image> VexilAppDelegate::imageForPDBPlace(const PDBPlace* place) {
  return objectImages_ ? objectImages_->imageForPDBPlace(place) : nullptr;
}

// ---- The map screen's requests.

Vec2Cd VexilAppDelegate::mapViewInsetCenter() {
  // No overlay covers a part of the map yet: the centre of the uncovered map is the map's.
  return AppServices::mapViewInsetCenter();
}

void VexilAppDelegate::downloadMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) {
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
