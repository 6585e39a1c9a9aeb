// The application delegate: the spine of the program. It owns the window, the root screen
// and the map view for the whole run, launches everything (VexilAppDelegate+Launch.cpp),
// answers the life cycle (VexilAppDelegate+Lifecycle.cpp) and is what every library below
// the shell reaches through sharedAppDelegate(). The data side is a component of its own
// (DataManagement), to which the delegate lends the map view through the narrow shells.
//
// The launch is a chain of blocks on the main queue: the recovery archive after an
// improper shutdown, dataset loading (with the bundled data folder as the fallback), map
// updates, the migrations, then the finishing block. Links and files that arrive before
// the finishing block are kept in order and handed to the link handler after it.
//
// Thread safety: main thread only, but for setPreventIdle and setAllowIdle, which any
// thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/DataManagement.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/OptionsDataset.h"
#include "app/shell/settings/AppServices.h"
#include "platform/ui/Application.h"

class MapView;

namespace dispatch {
class Queue;
}
namespace ui {
class Window;
}

class VexilAppDelegate : public ui::ApplicationDelegate,
                         public AppServices,
                         public DataManagementShell,
                         public OptionsShell,
                         public DatasetCleanupShell,
                         public std::enable_shared_from_this<VexilAppDelegate> {
 public:
  // Manifest versions up to this one hold data this release cannot read.
  static constexpr uint32_t kLastIncompatibleManifestVersion = 602;
  // The longest wait for a complete first frame in a headless run, in clock seconds.
  static constexpr double kPicturePatience = 60;

  VexilAppDelegate();
  ~VexilAppDelegate() override;

  // The delegate the launcher created; null before.
  static VexilAppDelegate* sharedAppDelegate();

  // ---- Options of the run, set by the entry point before the launcher starts.
  // Links and files to open once launched (--open), as the platform would hand them over.
  static void setLaunchURLs(std::vector<std::string> urls);
  // A fix file the location service replays instead of reading gpsd (--location).
  static void setLocationReplayFile(std::string path);
  // Headless and not scripted: once the launch chain has finished and the frame is
  // complete, the window's picture goes to "orvanta.png" in the home, its path to the
  // standard output, and the run ends.
  static void setWritesPicture(bool writes);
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
  bool appInitFinished() const { return appInitFinished_; }

  // The root screen of the window. Until the map screen exists the map view alone.
  std::shared_ptr<ui::ViewController> makeRootViewController();

  // ---- Links and files. Until the launch chain has finished they are kept, in order;
  // afterwards each goes to the handler at once. The handler answers whether it took the
  // link; without one nothing is taken.
  using URLHandler = std::function<bool(const std::string& url)>;
  void setURLHandler(URLHandler handler) { urlHandler_ = std::move(handler); }
  bool ovOpenURL(const std::string& url) override;
  const std::deque<std::string>& pendingURLs() const { return pendingURLs_; }

  // ---- Offers, counters and hints run at launch and on each return to the foreground.
  void checkPasteboardForCoordinates();
  void checkAndAskForReview();
  void playIntroHints();
  // What stands for the store's review request: how often it was asked for.
  int64_t reviewRequests() const { return reviewRequests_; }
  // The fingerprint of a pasted text as "LastPasteboardText" keeps it: the text itself
  // may be a password.
  static std::string pasteboardFingerprint(const std::string& text);
  // Shows a pasted text as it is (never looked up in the strings table) under the
  // localized title and buttons; the handler gets the index pressed (0 the cancel button).
  virtual void presentPastedTextAlert(const std::string& text, ButtonHandler handler);

  // ---- Life cycle helpers.
  void flushPDB();
  void printMemory();
  void resignKeyboard();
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
  void checkUpdatesCheckNetworkShowsConfirm(bool check, bool checkNetwork, bool showsConfirm);

  // ---- Accessors.
  const std::shared_ptr<ui::Window>& window() const { return window_; }
  MapView* mapView() override { return mapView_.get(); }
  const std::shared_ptr<MapView>& sharedMapView() const { return mapView_; }
  DataManagement* dataManagement() const { return dataManagement_.get(); }
  std::shared_ptr<DataManifest> manifest() override;
  bool showFavPOI() const { return showFavPOI_; }
  bool showPins() const { return showPins_; }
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
  bool locationEnabled() override { return locationEnabled_; }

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
  bool locationEnabled() const override { return locationEnabled_; }
  void setLocationEnabled(bool enabled) override { locationEnabled_ = enabled; }
  Vec2Cd currentLocationVec() const override;
  void releaseListingMapObjects() override {}
  // The place type rules follow the schema just loaded.
  void restoreListingMapObjects() override;

  // ---- OptionsShell: the map options of the active activity.
  std::optional<ns::Value> storedOptionState(const std::string& option, const std::string& activity) const override;
  void setMapTileFilter(RefPtr<Filter> filter) override;
  void setMapFrameFilter(RefPtr<Filter> filter) override;
  stylesheet_t* mapStylesheet() const override;
  void setAutoWaypoints(bool on) override;

  // ---- DatasetCleanupShell: the settings and map datasets of the clean-up passes.
  bool needsDeleteCleanupPass() const override;
  void setNeedsDeleteCleanupPass(bool needed) override;
  void setMapsDataSize(double bytes) override;
  void postDataStatusChanged() override;
  std::vector<std::shared_ptr<MapDataset>> mapDatasets() override;
  void releaseMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) override;
  // None until the saved map areas are wired in: a trim that cannot know what to spare
  // does not run.
  std::optional<std::vector<std::string>> protectedFragments(
      const std::vector<std::shared_ptr<MapDataset>>& datasets) override;

 protected:
  // A failed load's way back: the data folder moved aside (kept, its name logged) and
  // the bundled one copied in its place, the datasets marked installed. False, with the
  // reason logged and shown, when the bundled folder could not be copied.
  bool restoreBundledData();
  // The bundled data folder of the application's resources.
  static std::string bundledDataFolder();

 private:
  void finishLaunchBlock();
  void replayPendingURLs();
  void installServices();
  void startLocationSource();
  void observeKeyboard();
  void whenLaunchedWritePicture(ui::Application& application);

  bool appInitFinished_ = false;
  std::atomic<int32_t> idleRef_{0};
  bool keyboardIsResponder_ = false;
  bool offlineUserFlagged_ = false;
  bool showFavPOI_ = false;
  bool showPins_ = false;
  bool locationEnabled_ = false;
  int64_t reviewRequests_ = 0;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<MapView> mapView_;
  std::unique_ptr<DataManagement> dataManagement_;
  std::unique_ptr<DatasetCleanup> cleanup_;
  std::deque<std::string> pendingURLs_;
  URLHandler urlHandler_;
  UpdateChecker updateChecker_;
  std::vector<uint64_t> observers_;
};
