// The base map screen in a window on the virtual clock, over a sandbox with registered
// settings, a user database of its own and a recording application delegate; launch()
// shows it, relaunch() starts it again as the next run of the application would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/settings/SettingsManager.h"
#include "data/DataProvider.h"
#include "data/TileGrid.h"
#include "mapview/MapView.h"
#include "platform/ns/Format.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace mapscreentest {

// Also records what the map screen asks of the delegate.
class MapScreenServices : public testsupport::RecordingAppServices {
 public:
  void resignKeyboard() override { calls.push_back("resignKeyboard"); }
  Vec2Cd mapViewInsetCenter() override {
    calls.push_back("mapViewInsetCenter");
    return insetCenter;
  }
  void downloadMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) override {
    calls.push_back(Describe("downloadMapsForTile", tile, provider));
  }
  void deleteMapsForTileAndProvider(const tile_descriptor_t& tile, DataProvider* provider) override {
    calls.push_back(Describe("deleteMapsForTile", tile, provider));
  }
  Vec2Cd insetCenter{0, 0};

 private:
  static std::string Describe(const char* call, const tile_descriptor_t& tile, DataProvider* provider) {
    return ns::format("%s %i_%i_%i %@", call, tile.zoom, tile.x, tile.y, provider ? provider->name : "(null)");
  }
};

// Remembers the locations taps select at.
class SelectingController : public CoreMapViewController {
 public:
  static std::shared_ptr<SelectingController> create() { return make<SelectingController>(); }
  UserObject* selectObjectAtLocation(Vec2Ci location) override {
    selected.push_back(location);
    return nullptr;
  }
  std::vector<Vec2Ci> selected;

 protected:
  SelectingController() = default;
  friend class ui::ViewController;
};

class MapScreenTest : public testing::Test {
 protected:
  MapScreenTest() {
    startSettings();
    OVLocationManager::resetSharedManager();
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    installAppDelegate(app);
  }
  ~MapScreenTest() override {
    quit();
    UDBHelper::setSharedHelperForTesting(nullptr);
    OVLocationManager::resetSharedManager();
    SettingsManager::resetSharedManager();
    installAppDelegate(nullptr);
  }

  static void startSettings() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
  }

  // The screen as the window's root, shown.
  void launch() {
    window = ui::Window::create({{0, 0}, {400, 600}});
    controller = SelectingController::create();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
  }
  void quit() {
    if (window) window->setRootViewController(nullptr);
    controller.reset();
    window.reset();
    testsupport::runUntilIdle();
  }
  // The next run: the settings read from their file afresh and a new screen. The user
  // database is the same folder's.
  void relaunch() {
    quit();
    ns::UserDefaults::resetStandardUserDefaults();
    startSettings();
    launch();
  }

  MapView& map() { return *controller->mapView(); }

  testsupport::VirtualClock clock{10};
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::TempDir dir;
  std::shared_ptr<MapScreenServices> app = std::make_shared<MapScreenServices>();
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<SelectingController> controller;
};

}  // namespace mapscreentest
