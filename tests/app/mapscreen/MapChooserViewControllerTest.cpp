// The map chooser: its bar buttons, the reports to its delegate, the borrowed recognisers
// driving the map through its transparent view, and its picture over the map.
#include "app/mapscreen/MapChooserViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/maponly/MapOnlyScene.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "mapview/MapView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

class Reports : public MapChooserDelegate {
 public:
  void mapChooserChoseObject() override { calls.push_back("chose"); }
  void mapChooserFinished() override { calls.push_back("finished"); }
  void mapChooserCancelled() override { calls.push_back("cancelled"); }
  std::vector<std::string> calls;
};

// A map stand-in: a view whose tap recogniser counts the taps it gets.
class MapChooserTest : public testing::Test {
 protected:
  MapChooserTest() {
    map = ui::View::create(ui::RectMake(0, 0, 390, 844));
    map->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0.55, 0.75, 0.6, 1));
    mapTap = ui::TapGestureRecognizer::create(nullptr, [this](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Ended) ++mapTaps;
    });
    map->addGestureRecognizer(mapTap);

    window = ui::Window::create(ui::RectMake(0, 0, 390, 844));
    root = OVViewController::create();
    root->setTitle("Route");
    nav = ui::NavigationController::create(root);
    nav->view()->setBackgroundColor(ui::Color::clearColor());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The map lies under the screens, as the main map screen's view does.
    window->insertSubviewAtIndex(map, 0);
    testsupport::runUntilIdle();

    chooser = MapChooserViewController::create();
    chooser->setMapView(map);
    chooser->setDelegate(reports);
    nav->pushViewController(chooser, false);
    testsupport::runUntilIdle();
  }
  ~MapChooserTest() override {
    window->setRootViewController(nullptr);
    testsupport::runUntilIdle();
  }

  std::shared_ptr<ui::BarButtonItem> accept() { return chooser->navigationItem()->rightBarButtonItem(); }
  std::shared_ptr<ui::BarButtonItem> done() { return chooser->navigationItem()->leftBarButtonItem(); }

  testsupport::VirtualClock clock{10};
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<ui::View> map;
  std::shared_ptr<ui::TapGestureRecognizer> mapTap;
  int mapTaps = 0;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<OVViewController> root;
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<MapChooserViewController> chooser;
  std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

TEST_F(MapChooserTest, SetUpBorrowsTheMapsRecognisersAndDressesTheBar) {
  EXPECT_EQ(chooser->title(), "Choose on the Map");
  ASSERT_TRUE(accept());
  EXPECT_EQ(accept()->systemItem(), ui::BarButtonSystemItem::Add);
  EXPECT_FALSE(accept()->isEnabled());
  EXPECT_FALSE(done());
  EXPECT_EQ(*chooser->view()->backgroundColor(), *ui::Color::clearColor());
  EXPECT_TRUE(map->gestureRecognizers().empty());
  ASSERT_EQ(chooser->view()->gestureRecognizers().size(), 1u);
  EXPECT_EQ(chooser->view()->gestureRecognizers()[0], mapTap);
  EXPECT_TRUE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ(*nav->navigationBar()->backgroundColor(), *ovOverlayBackgroundColor());

  // A tap on the transparent screen reaches the map's recogniser.
  testsupport::TouchDriver touches(window);
  ASSERT_EQ(window->hitTest({200, 400}, nullptr), chooser->view());
  touches.tap({200, 400});
  touches.wait(1);
  testsupport::runUntilIdle();
  EXPECT_EQ(mapTaps, 1);

  chooser->setAcceptButtonVisible(true);
  EXPECT_TRUE(accept()->isEnabled());
  chooser->setAcceptButtonVisible(false);
  EXPECT_FALSE(accept()->isEnabled());
}

TEST_F(MapChooserTest, LeavingWithoutAChoiceCancels) {
  nav->popViewController(false);
  testsupport::runUntilIdle();
  EXPECT_EQ(reports->calls, (std::vector<std::string>{"cancelled"}));
  // The recognisers are back on the map and the bar is plain again.
  ASSERT_EQ(map->gestureRecognizers().size(), 1u);
  EXPECT_EQ(map->gestureRecognizers()[0], mapTap);
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ(*nav->navigationBar()->backgroundColor(), *ovBarBackgroundColor());
}

TEST_F(MapChooserTest, EachAcceptReportsAndDoneComesOnce) {
  chooser->setAcceptButtonVisible(true);
  accept()->press();
  ASSERT_TRUE(done());
  auto first = done();
  EXPECT_EQ(first->title(), "Done");
  EXPECT_EQ(first->style(), ui::BarButtonItemStyle::Done);
  accept()->press();
  EXPECT_EQ(done(), first);
  EXPECT_EQ(chooser->navigationItem()->leftBarButtonItems().size(), 1u);
  done()->press();
  nav->popViewController(false);
  testsupport::runUntilIdle();
  EXPECT_EQ(reports->calls, (std::vector<std::string>{"chose", "chose", "finished"}));
}

// The chooser as a user sees it: over the sample's map at the harbour, pushed from a
// route's screen opened from the map, in the application's look. On the real clock: the
// renderer's queues finish in real time.
TEST(MapChooserPictureTest, GoldenOverTheSampleMap) {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look;
  auto window = ui::Window::create(testsupport::ScreenFrame());
  auto mapLayer = ui::View::create(window->bounds());
  maponly::Sources sources;
  std::string error;
  ASSERT_TRUE(maponly::SourcesFromDataFolder(SAMPLE_DATA_FOLDER, &sources, &error)) << error;
  testing::internal::CaptureStdout();
  std::shared_ptr<MapView> map = maponly::ShowMap(*mapLayer, sources, maponly::kSampleHarbour, &error);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(map) << error;

  auto route = OVViewController::create();
  route->setTitle("Coast walk");
  auto chooser = MapChooserViewController::create();
  chooser->setMapView(map);
  auto nav = testsupport::ApplicationStack(std::vector<std::shared_ptr<ui::ViewController>>{route, chooser},
                                           testsupport::Arrival::FromMap);
  nav->view()->setBackgroundColor(ui::Color::clearColor());
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // The map lies under the screens, as the main map screen's view does.
  window->insertSubviewAtIndex(mapLayer, 0);
  testsupport::runUntilIdle();
  chooser->setAcceptButtonVisible(true);
  window->layoutIfNeeded();
  map->setNeedsDisplay();
  ASSERT_TRUE(maponly::RunUntilFrameComplete(*map, 120));
  auto image = ui::renderView(*window, 3);
  testsupport::RgbaImage pixels(image->pixelWidth(), image->pixelHeight());
  pixels.pixels = image->rgbaPixels();
  EXPECT_TRUE(testsupport::MatchesGolden(pixels, ORVANTA_TEST_DATA_DIR "/golden/map_chooser_phone.png", {3, 400}));
  window->setRootViewController(nullptr);
  testsupport::runUntilIdle();
}

}  // namespace
