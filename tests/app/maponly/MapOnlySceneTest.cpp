// The map view alone on the built Monaco sample: whole frames over the harbour at every
// zoom from 12 to 17, kept as golden pictures for a person to look at (the coastline, the
// sea, roads with their names and number plates, buildings and points of interest with
// their icons; no label cut at a tile's edge).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <filesystem>

#include "app/maponly/MapOnlyAppDelegate.h"
#include "app/maponly/MapOnlyScene.h"
#include "mapview/MapView.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tests/support/DeviceScreen.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

struct MapOnlySceneTest : ::testing::Test {
  testsupport::DeviceScreen screen{800, 600, 2};
};

testsupport::RgbaImage Pixels(const ui::Image& image) {
  testsupport::RgbaImage out(image.pixelWidth(), image.pixelHeight());
  out.pixels = image.rgbaPixels();
  return out;
}

TEST_F(MapOnlySceneTest, MonacoHarbourFromZoom12To17) {
  maponly::Sources sources;
  std::string error;
  ASSERT_TRUE(maponly::SourcesFromDataFolder(SAMPLE_DATA_FOLDER, &sources, &error)) << error;
  EXPECT_EQ(sources.datasetPaths.size(), 2u) << "the base and city maps; contours need the dataset layer";
  EXPECT_TRUE(sources.properRenderingOrder) << "the sample's manifest asks for it";
  for (uint32_t zoom : {12u, 13u, 14u, 15u, 16u, 17u}) {
    auto parent = ui::View::create({{0, 0}, {800, 600}});
    maponly::Camera camera = maponly::kSampleHarbour;
    camera.zoom = zoom;
    testing::internal::CaptureStdout();
    std::shared_ptr<MapView> view = maponly::ShowMap(*parent, sources, camera, &error);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(view, nullptr) << error;
    EXPECT_TRUE(maponly::RunUntilFrameComplete(*view, 120)) << zoom;
    std::shared_ptr<ui::Image> image = maponly::Snapshot(*view);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 1600);
    EXPECT_EQ(image->pixelHeight(), 1200);
    const std::string name = "monaco_harbour_z" + std::to_string(zoom);
    EXPECT_TRUE(testsupport::MatchesGolden(Pixels(*image), ORVANTA_TEST_DATA_DIR "/golden/" + name + ".png", {3, 200}))
        << name;
  }
}

// What `orvanta --map` does once launched: a complete frame of the bundled sample into
// "map.png" in the home, its path on the standard output, then the end of the run.
TEST_F(MapOnlySceneTest, TheMapOnlyDelegateWritesTheSnapshotIntoTheHomeAndEndsTheRun) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  auto application = std::make_shared<ui::Application>();
  application->setDelegate(std::make_shared<maponly::MapOnlyAppDelegate>());
  ui::Application::setSharedApplication(application);
  // A run that never ends fails the test rather than hanging it.
  auto guard = ns::Timer::scheduledTimer(300, false, [application](ns::Timer&) { application->terminate(); });
  testing::internal::CaptureStdout();
  application->finishLaunching({});
  while (!application->isTerminating()) ns::RunLoop::main().run();
  const std::string out = testing::internal::GetCapturedStdout();
  guard->invalidate();
  ui::Application::setSharedApplication(nullptr);
  EXPECT_FALSE(maponly::MapOnlyAppDelegate::failed());
  const std::string path = sandbox.home() + "/map.png";
  // The path alone: what the renderer tells about itself goes to the log.
  EXPECT_EQ(out, path + "\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// A frame that is not complete when patience runs out is not the map asked for: the
// picture is kept, but the run fails with one line instead of the path.
TEST_F(MapOnlySceneTest, AFrameStillIncompleteWhenPatienceRunsOutFailsTheRun) {
  testsupport::VirtualClock clock;
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  auto application = std::make_shared<ui::Application>();
  application->setDelegate(std::make_shared<maponly::MapOnlyAppDelegate>());
  ui::Application::setSharedApplication(application);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  application->finishLaunching({});
  // The first look at the frame comes after the patience: a frame counts as complete
  // only after several looks in a row.
  clock.advance(maponly::MapOnlyAppDelegate::kPatience + 1);
  testsupport::runUntilIdle();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  const bool terminated = application->isTerminating();
  if (!terminated) application->terminate();
  ui::Application::setSharedApplication(nullptr);
  EXPECT_TRUE(terminated);
  EXPECT_TRUE(maponly::MapOnlyAppDelegate::failed());
  EXPECT_EQ(out, "");
  const std::string path = sandbox.home() + "/map.png";
  EXPECT_EQ(err, "orvanta: --map: the frame was still incomplete after " +
                     std::to_string(int(maponly::MapOnlyAppDelegate::kPatience)) + " s; what did draw is in " + path +
                     "\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(MapOnlySceneTest, AFolderWithoutAManifestIsRefusedWithItsPath) {
  maponly::Sources sources;
  std::string error;
  EXPECT_FALSE(maponly::SourcesFromDataFolder("/nonexistent/data", &sources, &error));
  EXPECT_NE(error.find("/nonexistent/data/manifest.json"), std::string::npos) << error;
}

}  // namespace
