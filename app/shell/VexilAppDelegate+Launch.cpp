// The launch: what the delegate does when the platform says launching finished, and the
// chain of main-queue blocks that follows it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Export/ExportHelper.h"
#include "app/Import/ZipImport.h"
#include "app/UDB/Migrator.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/Dataset.h"
#include "app/datasets/OptionsDataset.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/maponly/MapOnlyScene.h"
#include "app/mapscreen/MapViewController.h"
#include "app/objects/PlaceTypes.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/settings/ServicesConfiguration.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/GlobalLook.h"
#include "app/shell/HostedScreens.h"
#include "app/shell/InfoViewPanel.h"
#include "app/shell/MapScreenObjects.h"
#include "app/shell/MenuViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/shell/VexilAppDelegate+URLCommands.h"
#include "app/shell/VexilAppDelegate.h"
#include "platform/launcher/TerminationSignals.h"
#include "base/CompassPoints.h"
#include "base/Logging.h"
#include "data/Director.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/loc/FixReplay.h"
#include "platform/loc/GpsdSource.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/URL.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_launchURLs;
std::string g_locationReplayFile;
bool g_writesPicture = false;
bool g_opensLinksOnDesktop = false;
bool g_failed = false;

std::shared_ptr<SettingsManager> Settings() { return SettingsManager::sharedManager(); }

std::string InfoString(const char* key) {
  const std::string* text = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(key).asString();
  return text ? *text : "";
}

// Says why the launch's fallback could not go on, on the terminal and to the user.
void ReportDataFailure(AppServices& services, const std::string& text) {
  LOG(ERROR) << text;
  services.presentLocalizedErrorMessage(text);
}

// A free name beside the folder for keeping it: "<folder>.unloadable-1", "-2", ...
fs::path AsideName(const fs::path& folder) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    fs::path aside = folder;
    aside += ".unloadable-" + std::to_string(n);
    if (!fs::exists(aside, ec)) return aside;
  }
}

}  // namespace

void VexilAppDelegate::setLaunchURLs(std::vector<std::string> urls) {
  // A file named by its path is handed over as the platform hands over files: as its
  // file URL.
  for (std::string& url : urls) {
    std::error_code error;
    if (url.find("://") == std::string::npos && std::filesystem::is_regular_file(url, error))
      url = ns::URL::fileURLWithPath(std::filesystem::absolute(url, error).string()).absoluteString();
  }
  g_launchURLs = std::move(urls);
}

const std::vector<std::string>& VexilAppDelegate::launchURLs() { return g_launchURLs; }

void VexilAppDelegate::setLocationReplayFile(std::string path) { g_locationReplayFile = std::move(path); }

void VexilAppDelegate::setWritesPicture(bool writes) { g_writesPicture = writes; }

void VexilAppDelegate::setOpensLinksOnDesktop(bool desktop) { g_opensLinksOnDesktop = desktop; }

bool VexilAppDelegate::failed() { return g_failed; }

std::string VexilAppDelegate::bundledDataFolder() { return ns::Sandbox::resourcesDirectory() + "/sample-data/data"; }

std::shared_ptr<ui::ViewController> VexilAppDelegate::makeRootViewController() {
  mapViewController_ = MapViewController::create();
  mapViewController_->view();
  mapScreenObjects_ = std::make_unique<MapScreenObjects>(*mapViewController_);
  std::weak_ptr<VexilAppDelegate> weakSelf = weak_from_this();
  mapScreenObjects_->setChooserSource([weakSelf]() -> std::shared_ptr<ui::ViewController> {
    auto self = weakSelf.lock();
    return self && self->mapHosting() ? self->mapHosting()->mapChooserViewController() : nullptr;
  });
  std::shared_ptr<InfoView> infoView = InfoView::create();
  infoView->setController(mapViewController_);
  std::weak_ptr<MapViewController> weakScreen = mapViewController_;
  infoView->hooks().setRecordingActive = [weakScreen](bool active) {
    if (auto screen = weakScreen.lock()) screen->setRecordingActive(active);
  };
  infoView->hooks().setNavigationActive = [weakScreen](bool active) {
    if (auto screen = weakScreen.lock()) screen->setNavigationActive(active);
  };
  mapViewController_->setInfoPanel(std::make_shared<InfoViewPanel>(infoView));
  ObjectsOnMap::Hooks hooks;
  hooks.reverseGeocodeObject = [](UserObject* object, bool invalidateCurrentAddress) {
    OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, invalidateCurrentAddress);
  };
  hooks.reverseGeocodeUnqueueObject = [](UserObject* object) {
    OVGeocoder::sharedGeocoder()->reverseGeocodeUnqueueObject(object);
  };
  hooks.hasChooserDelegate = [this] { return mapHosting_ && mapHosting_->chooserDelegateSet(); };
  hooks.mapChooserShown = [this] { return mapHosting_ && mapHosting_->mapChooserViewController() != nullptr; };
  hooks.sidebarOpen = [this] { return mapHosting_ && mapHosting_->sidebar() && !mapHosting_->isSidebarRetracted(); };
  objectsOnMap_ = std::make_unique<ObjectsOnMap>(mapScreenObjects_.get(), std::move(hooks));
  makeObjectComponents();
  mapView_ = mapViewController_->sharedMapView();
  mapView_->initRenderer();
  // Font datasets of the data add to these.
  mapView_->registerFonts(
      std::vector<std::string>(std::begin(maponly::kDefaultFonts), std::end(maponly::kDefaultFonts)));
  return mapViewController_;
}

namespace {

// The location service's reports the delegate answers: a refusal ends what waits for a
// fix (the share-location request). The service outlives any one delegate, so it holds
// this and this holds the delegate weakly.
// The location service has one delegate, the map screen: this one stands in front of it,
// passes every report on and also hears a refusal, which ends the wait for a fix to share.
class LocationReports : public OVLocationManagerDelegate {
 public:
  LocationReports(std::weak_ptr<VexilAppDelegate> delegate, std::shared_ptr<OVLocationManagerDelegate> next)
      : delegate_(std::move(delegate)), next_(std::move(next)) {}
  void locationManagerLocationEnabled(OVLocationManager& manager, bool enabled) override {
    if (next_) next_->locationManagerLocationEnabled(manager, enabled);
  }
  void locationManagerUpdateLocation(OVLocationManager& manager, const loc::LocationPtr& location) override {
    if (next_) next_->locationManagerUpdateLocation(manager, location);
  }
  void locationManagerUpdateHeading(OVLocationManager& manager, double heading) override {
    if (next_) next_->locationManagerUpdateHeading(manager, heading);
  }
  void locationManagerHasSignal(OVLocationManager& manager, bool signal) override {
    if (next_) next_->locationManagerHasSignal(manager, signal);
  }
  void locationManagerDidFailWithError(OVLocationManager& manager, const loc::Error& error) override {
    if (next_) next_->locationManagerDidFailWithError(manager, error);
  }
  void locationManagerAuthorizationDenied(OVLocationManager& manager) override {
    if (next_) next_->locationManagerAuthorizationDenied(manager);
    refused();
  }
  void locationManagerAuthorizationRestricted(OVLocationManager& manager) override {
    if (next_) next_->locationManagerAuthorizationRestricted(manager);
    refused();
  }

 private:
  void refused() {
    auto delegate = delegate_.lock();
    if (delegate && delegate->presenters()) delegate->presenters()->locationRefused();
  }

  std::weak_ptr<VexilAppDelegate> delegate_;
  std::shared_ptr<OVLocationManagerDelegate> next_;
};

}  // namespace

void VexilAppDelegate::startLocationSource() {
  if (!g_locationReplayFile.empty()) {
    std::string error;
    if (std::shared_ptr<loc::FixReplay> replay = loc::FixReplay::load(g_locationReplayFile, &error)) {
      // A run on a virtual clock (--virtual-clock) has no time to wait for between fixes.
      if (dynamic_cast<const ns::VirtualClock*>(ns::Clock::current().get())) replay->deliverAsTaken();
      loc::LocationManager::setSource(replay);
      return;
    }
    LOG(ERROR) << "Cannot replay the locations of " << g_locationReplayFile << ": " << error;
    loc::LocationManager::setSource(nullptr);
    return;
  }
  // Without a running gpsd the service reports no position, as a device without a fix.
  loc::LocationManager::setSource(std::make_shared<loc::GpsdSource>());
}

bool VexilAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                                const ui::LaunchOptions&) {
  g_failed = false;
  installAppDelegate(shared_from_this());

  const std::string stars(79, '*');
  LOG(INFO) << "\n" << stars << "\n" << stars << "\n* This is Orvanta\n" << stars << "\n" << stars;
  LOG(INFO) << "CFBundleVersion: " << InfoString("CFBundleVersion");
  LOG(INFO) << "CFBundleShortVersionString: " << InfoString("CFBundleShortVersionString");

  director_init();
  installHooks();
  std::weak_ptr<VexilAppDelegate> weakSelf = weak_from_this();
  if (g_opensLinksOnDesktop) presentation_->setURLOpener([](const std::string& url) { OpenURLWithXdgOpen(url); });
  // The phone's detail stack goes back to the map with its "Map" button.
  presentation_->setCloseModalAction([weakSelf] {
    if (auto self = weakSelf.lock()) self->closeModalViewControllerAnimated(true);
  });
  Settings()->registerDefaultSettings();
  // The services the user set up in the configuration folder, beneath what the home's
  // settings say.
  RegisterServicesConfiguration(*ns::UserDefaults::standardUserDefaults());

  LOG(INFO) << "VersionInstalled: "
            << ns::UserDefaults::standardUserDefaults()->stringForKey("VersionInstalled").value_or("");

  DataManager::setManifestName(Settings()->manifest());
  DataManager::initializeDataManager();
  // What a zip import unpacked is read during that import alone; a run that ended in the
  // middle of one left it behind, as it may have left an export's or an archive's copy of
  // the user's data.
  ClearZipImportFolder();
  DataManager::removeLeftoverScratchFolders();
  DataManager::setDefaultLanguage(ns::Bundle::mainBundle()->preferredLocalizations().front());

  // The map screen reads the user database as it appears: the data manager has made its
  // folders first, and what fails there is said from the first save on.
  observeUserDatabaseFailures();
  observeSyncFailures();
  window_ = ui::Window::create();
  window_->setRootViewController(makeRootViewController());
  window_->makeKeyAndVisible();

  // Made now so that its timer runs from launch, and before the network monitors start:
  // their first report of the network is posted once, and sync (and its account) would
  // otherwise never learn that there is a network to sync over.
  SyncManager::sharedManager();
  // Reachability monitoring starts before the chain, and the network side hears the
  // download manager from now on.
  startNetwork();
  mapHosting_->updateMapInsetsAnimated(true);

  const std::string north = LocalizedStringWithFallback("Headings.N", "N");
  const std::string east = LocalizedStringWithFallback("Headings.E", "E");
  const std::string south = LocalizedStringWithFallback("Headings.S", "S");
  const std::string west = LocalizedStringWithFallback("Headings.W", "W");
  SetCompassPointLetters(north.c_str(), east.c_str(), south.c_str(), west.c_str());

  hostMenu();
  configureGlobalOVStyle();

  setShowFavPOI(true);
  setShowPins(true);
  // Its queue is the delegate's process queue.
  cleanup_ = std::make_unique<DatasetCleanup>(cleanupShell());
  observeKeyboard();
  // The platform has no notification permission to ask for; the request is only logged.
  LOG(INFO) << "Notification permission requested (alerts, sounds, badges)";
  startLocationSource();
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  location->setDelegate(std::make_shared<LocationReports>(weak_from_this(), location->delegate()));

  dataManagement_ = std::make_unique<DataManagement>(*this);
  dataManagement_->setOptionsShell(this);
  objectImages_ = std::make_unique<ObjectImages>(*dataManagement_, objectImagesHooks_);
  makeDataUpdates();

  // Links given on the command line arrive as the platform hands them over: after launch.
  std::weak_ptr<ui::Application> weakApplication = application.weak_from_this();
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  for (const std::string& url : g_launchURLs) {
    dispatch::async(dispatch::mainQueue(), [weak, weakApplication, url] {
      auto self = weak.lock();
      auto app = weakApplication.lock();
      if (self && app) self->applicationOpenURLOptions(*app, url, {});
    });
  }
  if (g_writesPicture) whenLaunchedWritePicture(application);

  launchBackupUserDataAndContinue();
  return true;
}

void VexilAppDelegate::launchBackupUserDataAndContinue() {
  const bool exitedNormally = Settings()->appExitedNormally();
  // Cleared at launch as well as on each return to the foreground: a run that ends before
  // its first trip to the background is found out at the next launch. Written at once,
  // since a crash would lose a change kept only in memory.
  Settings()->setAppExitedNormally(false);
  Settings()->saveSettings(true);
  if (!exitedNormally) {
    presentLoadingIndicatorImmediate(true);
    std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
    dispatch::async(dispatch::mainQueue(), [weak] {
      LOG(INFO) << "Crash or improper app shutdown detected. Attempting to archive user data.";
      // The compression of a big home takes minutes: the launch goes on beside it.
      ExportHelper::exportUDBRecoveryInBackground([weak](std::optional<std::string> path) {
        if (path)
          LOG(INFO) << "Successfully written to file: " << *path;
        else
          LOG(INFO) << "Export failed!";
        if (auto self = weak.lock()) self->dismissLoadingIndicator();
      });
    });
  }
  launchLoadDatasetsAndContinue();
}

void VexilAppDelegate::launchLoadDatasetsAndContinue() {
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    Settings()->initializeAppSettings();
    // Behind the recovery archive's snapshot, which holds the store while it is taken; the
    // map and its data come meanwhile.
    self->launchLoadHome();
    // Without a manifest (a first launch) there is nothing to load but the bundled data:
    // no failure, so not said as one.
    const bool installed = DataManager::isManifestInstalled();
    if (installed && self->reloadDatasets()) {
      // A home an earlier version made has its bundled maps recorded now, once.
      // Its pending areas are looked at once the launch is done: their files are found
      // on the device, or what a clean-up took is fetched again.
      std::shared_ptr<DataManifest> current = self->manifest();
      if (current && PDBPlaceDetailViewController::RecordBundledAreasOnce(
                         *current, PDBHelper::sharedHelper()->world().get(),
                         bundledDataFolder() + "/" + DataManager::manifestName() + ".json"))
        self->queueCacheCheck();
      self->launchMapViewFinishLoad();
      self->launchAppFinishLoad();
      return;
    }
    if (installed)
      ns::Log::write("Unable to load datasets, invoking setup actions!\n");
    else
      ns::Log::write("First launch: copying the bundled data into " + DataManager::dataFolder() + "\n");
    // The map stays empty: the terminal says why.
    if (self->restoreBundledData()) {
      if (!self->reloadDatasets()) {
        LOG(ERROR) << "Unable to load the default datasets of " << bundledDataFolder();
      } else if (std::shared_ptr<DataManifest> copied = self->manifest()) {
        // The copied maps are on the device: their places say so, and can be removed.
        PDBPlaceDetailViewController::RecordInstalledAreas(*copied, PDBHelper::sharedHelper()->world().get());
      }
    }
    dispatch::async(dispatch::mainQueue(), [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->checkUpdatesCheckNetworkShowsConfirm(false, false, false);
      self->launchMapViewFinishLoad();
      self->launchAppFinishLoad();
    });
  });
}

bool VexilAppDelegate::restoreBundledData() {
  const fs::path folder = DataManager::dataFolder();
  const std::string bundled = bundledDataFolder();
  std::error_code ec;
  // Without bundled data there is nothing to put in the folder's place: it stays as it is.
  if (!fs::is_directory(bundled, ec)) {
    ReportDataFailure(*this, "Unable to copy the bundled data: there is no folder " + bundled);
    return false;
  }
  // Datasets live in folders and are listed by manifests; the other files at the top are
  // the device's own state (its non-syncing settings, the sync tracking), which moves
  // into the new folder.
  std::vector<std::pair<std::string, std::string>> deviceFiles;
  bool holdsData = false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (it->is_directory(ec) || path.extension() == ".json") {
      holdsData = true;
    } else if (std::optional<std::string> bytes = ns::FileManager::contentsAtPath(path.string())) {
      deviceFiles.emplace_back(path.filename().string(), std::move(*bytes));
    }
  }
  if (holdsData) {
    // Downloaded maps are kept: the folder goes aside, never away.
    const fs::path aside = AsideName(folder);
    fs::rename(folder, aside, ec);
    if (ec) {
      ReportDataFailure(*this, "Unable to move the data folder " + folder.string() + " aside: " + ec.message());
      return false;
    }
    // The user's downloaded maps are not lost: the terminal says where they are.
    LOG(WARNING) << "The data folder that did not load is kept as " << aside.string();
  } else {
    fs::remove_all(folder, ec);
  }
  fs::copy(bundled, folder, fs::copy_options::recursive, ec);
  const std::error_code copyError = ec;
  // The copy has the bundle's modes, readable by everyone.
  ns::FileManager::makePrivate(folder.string());
  // Whatever the copy did, the device's files go back into a folder of that name: the
  // sync tracking and the settings are written there for the rest of the run.
  // Without them the device would sync as a new one and forget its own settings: a
  // failure is said as the copy's is.
  fs::create_directories(folder, ec);
  if (ec) {
    ReportDataFailure(
        *this, "Unable to create the data folder " + folder.string() + " for this device's files: " + ec.message());
  } else {
    for (const auto& [name, bytes] : deviceFiles) {
      if (fs::exists(folder / name, ec)) continue;
      std::string error;
      if (!ns::FileManager::writeFileAtomically((folder / name).string(), bytes, &error))
        ReportDataFailure(*this, "Unable to write this device's file " + (folder / name).string() + ": " + error);
    }
  }
  if (copyError) {
    ReportDataFailure(*this, "Unable to copy the bundled data from " + bundled + " to " + folder.string() + ": " +
                                 copyError.message());
    return false;
  }
  DataManager::assignDataFolderAttributes();
  if (std::shared_ptr<DataManifest> standard = DataManifest::standardManifest()) {
    for (const std::shared_ptr<Dataset>& dataset : standard->datasets())
      if (dataset->kind() != Dataset::kOptional) dataset->baseFilesInstalled();
  }
  return true;
}

void VexilAppDelegate::launchMapViewFinishLoad() {
  if (mapView_) mapView_->setUpdateEnabled(true);
  // Location goes off when the map stays away from it for a while.
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  observers_.push_back(
      ns::NotificationCenter::defaultCenter().addObserver(kMapViewDidChangeBounds, {}, [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->mapHosting_->mapBoundsChanged();
      }));
}

namespace {

// A test that needs the launch's read of the home under way at a moment of its choosing
// names a file: the read begins only when it exists (or the run ends).
void HoldHomeReadForTesting() {
  static const char* const file = std::getenv("ORVANTA_HOLD_HOME_READ");
  if (!file || !*file) return;
  UDBHelper::SetHomeReadHookForTesting([path = std::string(file)] {
    LOG(INFO) << "Launch: the home's read waits for " << path;
    std::error_code error;
    while (!std::filesystem::exists(path, error) && !ui::TerminationSignals::received())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
}

}  // namespace

void VexilAppDelegate::launchLoadHome() {
  if (UDBHelper::isSharedHelperLoaded()) return;
  HoldHomeReadForTesting();
  const std::string loading = LocalizedString("Launch.LoadingHome");
  // The downloads panel is where the map says what goes on behind it; the read tells no
  // progress, so its bar stays at its start.
  if (mapViewController_) mapViewController_->updateDownloadsViewWithProgressForItem(0.02, loading);
  LOG(INFO) << "Launch: the home is being read";
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  // Said for the launch's measures: the map's first complete frame, which does not wait
  // for the home. A look fewer than the picture a launch may write waits for, so that it
  // is said before such a launch ends.
  ui::whenSatisfied(
      [weak, watch = maponly::FrameWatch(4)]() mutable {
        auto self = weak.lock();
        return !self || (self->mapView_ && watch.look(*self->mapView_));
      },
      [](bool drawn) {
        if (drawn) LOG(INFO) << "Launch: the first picture is drawn";
      },
      ui::kFramePatience);
  UDBHelper::loadSharedInBackground([weak, loading] {
    auto self = weak.lock();
    if (!self) return;
    LOG(INFO) << "Launch: the home is loaded";
    // Datasets that loaded before the home did left its listings' map objects for now.
    if (self->listingsAwaitHome_) self->restoreListingMapObjects();
    // Done: the item leaves the panel, which hides when nothing else is in it.
    if (self->mapViewController_) self->mapViewController_->updateDownloadsViewWithProgressForItem(1, loading);
  });
}

void VexilAppDelegate::launchAppFinishLoad() {
  // The migrations and what the launch's last block does need the home: they wait for its
  // read. The migrations run one block each; the finishing block comes after the last.
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  UDBHelper::loadSharedInBackground([weak] {
    if (!weak.lock()) return;
    Migrator::runMigrations([weak] {
      if (auto self = weak.lock()) self->finishLaunchBlock();
    });
  });
}

void VexilAppDelegate::finishLaunchBlock() {
  appInitFinished_ = true;
  reportUnopenedUserDatabase();
  Settings()->setNeedsDeleteCleanupPass(true);
  cleanup_->runMapDeletionCleanupPass();
  playIntroHints();
  doNetworkFetches();
  // A saved area left pending by an earlier run (its download failed, or its files came
  // by another way) is looked at again now, not only when the network changes: the pass
  // ends at once when every area is complete.
  queueCacheCheck();
  std::shared_ptr<DataManifest> current = manifest();
  if (current && current->version() <= kLastIncompatibleManifestVersion) {
    std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
    presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
        "Dataset.IncompatibleData", std::string("Warning"), "Cancel", "Dataset.IncompatibleData.CheckNow",
        [weak](int64_t button) {
          auto self = weak.lock();
          if (self && button == 1) self->checkUpdatesCheckNetworkShowsConfirm(true, false, false);
        });
  }
  if (!Settings()->syncProposed()) {
    // Proposed once per installation, whatever the answer.
    Settings()->setSyncProposed(true);
    presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
        "Sync.EnableSyncProposal", std::string("Sync.EnableSyncProposal.Title"), "No", "Yes", [](int64_t button) {
          if (button == 1) Settings()->setSyncEnabled(true);
        });
  }
  urlCommands_->replayParkedURLs();
  checkPasteboardForCoordinates();
  if (mapHosting_->sidebar()) {
    if (Settings()->menuRetracted())
      mapHosting_->sidebar()->retractAnimatedCompletion(true, nullptr);
    else
      mapHosting_->sidebar()->showAnimatedOffscreenAction(true, nullptr);
  }
  checkAndAskForReview();
}

void VexilAppDelegate::hostMenu() {
  std::shared_ptr<MenuViewController> menu = MenuViewController::create();
  menu->setUserObjectSelectorDelegate(objectSelector());
  mapHosting_->setMapScreen(std::make_shared<HostedMapScreenAdapter>(
      mapViewController_, [this]() -> ObjectsOnMap* { return objectsOnMap_.get(); }));
  if (IsPadDevice()) {
    std::shared_ptr<SidebarNavigationController> sidebar = SidebarNavigationController::create(menu);
    sidebarReports_ = std::make_shared<SidebarReports>(*mapHosting_);
    sidebar->setSidebarDelegate(sidebarReports_);
    sidebar->setDefaultWidth(MapHostingComponent::kSidebarWidth);
    // Sets the navigation delegate and the retraction.
    mapHosting_->setSidebar(std::make_shared<HostedSidebarScreen>(sidebar));
    sidebar->embedInParentViewController(*mapViewController_);
  }
  // On phones this makes the menu's own navigation stack.
  mapHosting_->setMenu(std::make_shared<HostedMenuScreen>(menu));
}

void VexilAppDelegate::whenLaunchedWritePicture(ui::Application& application) {
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  std::weak_ptr<ui::Application> weakApplication = application.weak_from_this();
  ui::whenFrameComplete(
      [weak, weakApplication](bool complete) {
        auto self = weak.lock();
        const std::string path = ns::Sandbox::home() + "/orvanta.png";
        std::shared_ptr<ui::Image> image = self && self->window_ ? ui::renderView(*self->window_) : nullptr;
        if (!image || !image->writePNG(path)) {
          std::fprintf(stderr, "orvanta: cannot write the picture to %s\n", path.c_str());
          g_failed = true;
        } else if (!complete) {
          std::fprintf(stderr,
                       "orvanta: the launch or its frame was still unfinished after %g s; what did draw is in %s\n",
                       kPicturePatience, path.c_str());
          g_failed = true;
        } else {
          std::printf("%s\n", path.c_str());
          std::fflush(stdout);
        }
        if (auto app = weakApplication.lock()) app->terminate();
      },
      kPicturePatience);
}
