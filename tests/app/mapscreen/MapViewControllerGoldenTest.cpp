// The whole main map screen over the built Monaco sample, through the real renderer, as
// golden pictures for a person to look at: a phone in portrait and in landscape and a
// tablet, with the GPS panel on one line and in three columns, the scale bar and the
// coordinates in the bottom bar and the controls around the map.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/maponly/MapOnlyScene.h"
#include "app/mapscreen/GPSView.h"
#include "app/mapscreen/MapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/settings/SettingReaders.h"
#include "app/settings/SettingsManager.h"
#include "base/CompassPoints.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/Location.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// The screen on a map view of the sample's data, as the application's would be once its
// datasets are loaded.
class SampleMapScreen : public MapViewController {
 public:
  static std::shared_ptr<SampleMapScreen> create() { return make<SampleMapScreen>(); }
  void loadView() override {
    const ui::Rect bounds = ui::Screen::mainScreen()->bounds();
    std::shared_ptr<ui::View> root = ui::View::create(bounds);
    maponly::Sources sources;
    std::string error;
    if (!maponly::SourcesFromDataFolder(SAMPLE_DATA_FOLDER, &sources, &error)) ADD_FAILURE() << error;
    testing::internal::CaptureStdout();
    mapView_ = maponly::ShowMap(*root, sources, maponly::kSampleHarbour, &error);
    testing::internal::GetCapturedStdout();
    if (!mapView_) {
      ADD_FAILURE() << error;
      mapView_ = MapView::create({{0, 0}, bounds.size});
      root->addSubview(mapView_);
    }
    mapView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setView(root);
  }

 protected:
  SampleMapScreen() = default;
  friend class ui::ViewController;
};

struct Screen {
  const char* name;
  ui::UserInterfaceIdiom idiom;
  double width, height, scale;
};

// On the real clock, unlike the fixture of the other map screen tests: the renderer's
// queues finish in real time.
class MapViewControllerGoldenTest : public testing::TestWithParam<Screen> {
 protected:
  MapViewControllerGoldenTest() {
    const Screen& screen = GetParam();
    ui::DeviceOptions device = ui::DeviceOptions::forIdiom(screen.idiom);
    device.screenWidth = screen.width;
    device.screenHeight = screen.height;
    device.screenScale = screen.scale;
    ui::DeviceOptions::setCurrent(device);
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    InstallSettingReaders();
    // As the launch names them: the course carries its compass point.
    SetCompassPointLetters("N", "E", "S", "W");
    OVLocationManager::resetSharedManager();
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    installAppDelegate(app);
  }
  ~MapViewControllerGoldenTest() override {
    app->map = nullptr;
    if (window) window->setRootViewController(nullptr);
    controller.reset();
    window.reset();
    testsupport::runUntilIdle();
    UDBHelper::setSharedHelperForTesting(nullptr);
    OVLocationManager::resetSharedManager();
    SettingsManager::resetSharedManager();
    installAppDelegate(nullptr);
    ui::DeviceOptions::setCurrent(saved);
  }

  // The screen at the harbour with the location on, a fix in the GPS panel for the
  // "gpsInfoDisplayMode" setting and the zoom controls on the right.
  void Show(int32_t gpsInfoDisplayMode) {
    std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
    const Vec2Ci harbour = LonLatToWorldCi(maponly::kSampleHarbour.lon, maponly::kSampleHarbour.lat);
    settings->setLastPosition({double(harbour.x), double(harbour.y)});
    settings->setLastZoom(16);
    settings->setZoomControls(2);
    settings->setCoordDisplayMode(1);
    const Screen& screen = GetParam();
    window = ui::Window::create({{0, 0}, {screen.width, screen.height}});
    controller = SampleMapScreen::create();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    app->map = controller->mapView();
    OVLocationManager::sharedManager()->setLocationEnabled(true);
    settings->setGpsInfoDisplayMode(gpsInfoDisplayMode);
    const loc::Location fix({43.7350, 7.4250}, 12.5, 5, 4, 135, 1.6);
    controller->gpsView()->updateLocation(&fix);
    // The first move of the map puts the scale bar and the coordinates in the bar.
    controller->updateMapInfoBar();
    controller->adjustOverlayFramesAnimated(false);
    testsupport::runUntilIdle();
  }

  void ExpectGolden(const std::string& name) {
    MapView& map = *controller->mapView();
    map.setNeedsDisplay();
    EXPECT_TRUE(maponly::RunUntilFrameComplete(map, 120)) << name;
    std::shared_ptr<ui::Image> image = ui::renderView(*window, GetParam().scale);
    ASSERT_NE(image, nullptr);
    testsupport::RgbaImage pixels(image->pixelWidth(), image->pixelHeight());
    pixels.pixels = image->rgbaPixels();
    EXPECT_TRUE(testsupport::MatchesGolden(pixels, ORVANTA_TEST_DATA_DIR "/golden/" + name + ".png", {3, 400})) << name;
  }

  ui::DeviceOptions saved = ui::DeviceOptions::current();
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::TempDir dir;
  std::shared_ptr<testsupport::RecordingAppServices> app = std::make_shared<testsupport::RecordingAppServices>();
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<SampleMapScreen> controller;
};

// The GPS panel on one line ("gpsInfoDisplayMode" 1) and in three columns (2); a tablet
// always has the three columns.
TEST_P(MapViewControllerGoldenTest, TheMapWithItsPanelsAndControls) {
  const bool tablet = GetParam().idiom == ui::UserInterfaceIdiom::Tablet;
  for (int32_t setting : tablet ? std::vector<int32_t>{2} : std::vector<int32_t>{1, 2}) {
    Show(setting);
    EXPECT_TRUE(controller->gpsView()->visible());
    EXPECT_EQ(controller->gpsView()->mode(), setting - 1);
    ExpectGolden(std::string("map_screen_") + GetParam().name + (tablet ? "" : "_gps" + std::to_string(setting - 1)));
    app->map = nullptr;
    window->setRootViewController(nullptr);
    controller.reset();
    window.reset();
    testsupport::runUntilIdle();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, MapViewControllerGoldenTest,
                         testing::Values(Screen{"phone", ui::UserInterfaceIdiom::Phone, 390, 844, 3},
                                         Screen{"phone_landscape", ui::UserInterfaceIdiom::Phone, 844, 390, 3},
                                         Screen{"tablet", ui::UserInterfaceIdiom::Tablet, 1024, 768, 2}),
                         [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
