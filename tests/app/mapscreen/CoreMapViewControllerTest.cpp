// The base map screen on the real map view: bounds-change notifications under gestures
// driven through the window and under programmatic moves, the saved position and zoom,
// taps, unlocking the centre and the data-tile questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/support/TouchDriver.h"

namespace {

using mapscreentest::MapScreenTest;

// On whole pixels of zoom levels 9 to 11, so that snapping the centre moves nothing.
const Vec2Cd kStart{32768.0 * 61035, 32768.0 * 45776};

// Each post as its flags, "F1 P1" for {Final: YES, Pan: YES}; absent flags are left out.
std::string Flags(const ns::Value& info) {
  static const std::pair<const char*, const char*> kKeys[] = {{kMapViewDidChangeBoundsFinal, "F"},
                                                              {kMapViewDidChangeBoundsPan, "P"},
                                                              {kMapViewDidChangeBoundsScale, "S"},
                                                              {kMapViewDidChangeBoundsRotate, "R"}};
  std::string text;
  for (const auto& [key, letter] : kKeys) {
    const ns::Value& flag = info[key];
    if (flag.isNull()) continue;
    if (!text.empty()) text += ' ';
    text += std::string(letter) + (flag.boolValue() ? "1" : "0");
  }
  return text.empty() ? "-" : text;
}

// The bounds-change posts in order, "F0 P1 | F1 P1".
class BoundsPosts {
 public:
  BoundsPosts() {
    token_ = ns::NotificationCenter::defaultCenter().addObserver(
        kMapViewDidChangeBounds, nullptr, [this](const ns::Notification& n) { posts_.push_back(Flags(n.userInfo)); });
  }
  ~BoundsPosts() { ns::NotificationCenter::defaultCenter().removeObserver(token_); }
  // The posts since the last take.
  std::string take() {
    std::string text;
    for (const std::string& post : posts_) text += (text.empty() ? "" : " | ") + post;
    posts_.clear();
    return text;
  }

 private:
  std::vector<std::string> posts_;
  ns::NotificationCenter::Token token_ = 0;
};

class CoreMapViewControllerTest : public MapScreenTest {
 protected:
  void SetUp() override {
    SettingsManager::sharedManager()->setLastPosition(kStart);
    SettingsManager::sharedManager()->setLastZoom(10);
    launch();
  }
  testsupport::TouchDriver& touch() {
    if (!touch_) touch_ = std::make_unique<testsupport::TouchDriver>(window);
    return *touch_;
  }
  // A finger down, past the pan's hysteresis with its first move, then moved 1 point
  // every 0.01 s for `seconds`; returns the finger, still down.
  size_t pan(ui::Point from, double seconds) {
    const size_t finger = touch().down(from);
    touch().wait(0.01);
    ui::Point at{from.x + 15, from.y};
    touch().move(finger, at);
    const int steps = static_cast<int>(seconds * 100 + 0.5);
    for (int i = 0; i < steps; ++i) {
      touch().wait(0.01);
      at.x += 1;
      touch().move(finger, at);
    }
    return finger;
  }

  std::unique_ptr<testsupport::TouchDriver> touch_;
};

TEST_F(CoreMapViewControllerTest, AppearingMovesTheMapToTheSavedPositionAndZoom) {
  EXPECT_EQ(map().mapCenter(), kStart);
  EXPECT_EQ(map().zoomLevel(), 10u);
  EXPECT_EQ(map().delegate().lock().get(), static_cast<QVMapViewDelegate*>(controller.get()));
}

TEST_F(CoreMapViewControllerTest, APanPostsAtOnceOnEveryTickAndOnceAtItsEnd) {
  BoundsPosts posts;
  const size_t finger = pan({100, 300}, 0.40);
  // Begun, then the timer's two ticks of 0.4 s; the map view's own pan calls post nothing.
  EXPECT_EQ(posts.take(), "F0 P1 | F0 P1 | F0 P1");
  EXPECT_TRUE(controller->boundsChangeTimerRuns());
  touch().up(finger);
  // The final post still carries Pan; it is cleared only after it, and the centre saved.
  EXPECT_EQ(posts.take(), "F1 P1");
  EXPECT_FALSE(controller->boundsChangeTimerRuns());
  EXPECT_EQ(Flags(ns::Value(controller->boundsChangedInfo())), "F1 P0");
  EXPECT_NE(map().mapCenter(), kStart);
  EXPECT_EQ(SettingsManager::sharedManager()->lastPosition(), map().mapCenter());
  // Nothing more: the timer is gone.
  testsupport::runFor(1);
  EXPECT_EQ(posts.take(), "");
}

TEST_F(CoreMapViewControllerTest, MovesOutsideAGesturePostTheirFinalKindAtOnce) {
  BoundsPosts posts;
  map().moveMapToAnimated({kStart.x + 1000 * 16384, kStart.y}, false);
  EXPECT_EQ(posts.take(), "F1 P1");
  // A new zoom level: the live flags (nothing set yet), then the scale's fixed flags.
  map().zoomMapToAnimated(12, false);
  EXPECT_EQ(posts.take(), "- | F1 S1");
  map().setRotation(30);
  EXPECT_EQ(posts.take(), "F1 R1");
  EXPECT_FALSE(controller->boundsChangeTimerRuns());
  // None of them is the end of a pan or a pinch: nothing is saved.
  EXPECT_EQ(SettingsManager::sharedManager()->lastPosition(), kStart);
  EXPECT_EQ(SettingsManager::sharedManager()->lastZoom(), 10u);
}

// The centre and the zoom are saved together: a pan after a zoom no gesture made keeps
// that zoom too, and so does the program's end after a move no gesture made.
TEST_F(CoreMapViewControllerTest, APanOrTheProgramsEndSavesTheZoomWithTheCentre) {
  map().zoomMapToAnimated(12, false);
  const size_t finger = pan({100, 300}, 0.05);
  touch().up(finger);
  EXPECT_EQ(SettingsManager::sharedManager()->lastZoom(), 12u);
  EXPECT_EQ(SettingsManager::sharedManager()->lastPosition(), map().mapCenter());

  map().moveMapToWithZoomLevelAnimated(kStart, 14, false);
  EXPECT_EQ(SettingsManager::sharedManager()->lastZoom(), 12u);
  controller->saveMapPlace();
  EXPECT_EQ(SettingsManager::sharedManager()->lastZoom(), 14u);
  EXPECT_EQ(SettingsManager::sharedManager()->lastPosition(), kStart);
}

// The map view brackets its animated moves as a pan of its own: they are reported, and
// their end saved, as a pan's.
TEST_F(CoreMapViewControllerTest, AnAnimatedMoveIsReportedAsAPan) {
  BoundsPosts posts;
  const Vec2Cd target{kStart.x + 1000 * 16384, kStart.y};
  map().moveMapToAnimated(target, true);
  EXPECT_EQ(posts.take(), "F0 P1");
  EXPECT_TRUE(controller->boundsChangeTimerRuns());
  testsupport::runFor(1);
  const std::string seen = posts.take();
  EXPECT_EQ(seen.substr(seen.size() - 5), "F1 P1") << seen;
  EXPECT_EQ(seen.find("F1"), seen.size() - 5) << seen;
  EXPECT_FALSE(controller->boundsChangeTimerRuns());
  EXPECT_EQ(map().mapCenter(), target);
  EXPECT_EQ(SettingsManager::sharedManager()->lastPosition(), target);
}

TEST_F(CoreMapViewControllerTest, AMoveDuringAPanIsCarriedByTheTimerAndAZoomChangePostsTheLiveFlags) {
  BoundsPosts posts;
  const size_t finger = pan({100, 300}, 0.05);
  EXPECT_EQ(posts.take(), "F0 P1");
  // A programmatic move while the finger is down posts nothing of its own...
  map().moveMapToAnimated({kStart.x + 500 * 16384, kStart.y}, false);
  map().setScale(map().scale() * 0.9);
  EXPECT_EQ(posts.take(), "");
  // ...but a new integer zoom level posts the live flags at once.
  map().zoomMapToAnimated(11, false);
  EXPECT_EQ(posts.take(), "F0 P1");
  touch().wait(0.2);
  EXPECT_EQ(posts.take(), "F0 P1");
  touch().up(finger);
  EXPECT_EQ(posts.take(), "F1 P1");
}

// The map view's pinch moves the map as well: the pan and the pinch share one timer, and
// the pan, which ends first, posts the final notification with Scale still set.
TEST_F(CoreMapViewControllerTest, APinchSharesTheTimerWithItsPan) {
  BoundsPosts posts;
  // Fingers 100 points apart moved to 400: two zoom levels in, over 0.4 s.
  touch().pinch({200, 300}, 100, 400, 40, 0.4);
  EXPECT_EQ(map().zoomLevel(), 12u);
  EXPECT_EQ(SettingsManager::sharedManager()->lastZoom(), 12u);
  EXPECT_EQ(SettingsManager::sharedManager()->lastPosition(), map().mapCenter());
  EXPECT_EQ(Flags(ns::Value(controller->boundsChangedInfo())), "F1 P0 S0");
  EXPECT_FALSE(controller->boundsChangeTimerRuns());
  // Begun once (Final NO), ended once (the last post); nothing final in between.
  const std::string seen = posts.take();
  EXPECT_EQ(seen.find("F0"), 0u) << seen;
  EXPECT_EQ(seen.find("F1"), seen.size() - std::string("F1 P1 S1").size()) << seen;
  EXPECT_EQ(seen.substr(seen.size() - 8), "F1 P1 S1") << seen;
}

// A pinch alone: the zoom is saved before the final post, so its observers read it.
TEST_F(CoreMapViewControllerTest, APinchEndSavesTheZoomBeforeItsFinalPost) {
  uint32_t zoomSeenByFinalPost = 0;
  std::string finalFlags;
  const ns::NotificationCenter::Token token = ns::NotificationCenter::defaultCenter().addObserver(
      kMapViewDidChangeBounds, nullptr, [&](const ns::Notification& n) {
        if (!n.userInfo[kMapViewDidChangeBoundsFinal].boolValue()) return;
        zoomSeenByFinalPost = SettingsManager::sharedManager()->lastZoom();
        finalFlags = Flags(n.userInfo);
      });
  controller->mapViewDidBeginScale();
  map().setZoomLevel(12);
  controller->mapViewDidEndScale();
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(finalFlags, "F1 S1");
  EXPECT_EQ(zoomSeenByFinalPost, 12u);
}

// The order in which the map view's callbacks come when a pan ends while a pinch goes
// on: no touch sequence of today's map view gives it, so the callbacks come directly.
TEST_F(CoreMapViewControllerTest, APinchThatOutlivesItsPanPostsFinalMovesOfItsOwn) {
  BoundsPosts posts;
  controller->mapViewDidBeginPan();
  controller->mapViewDidBeginScale();
  EXPECT_EQ(posts.take(), "F0 P1");
  controller->mapViewDidEndPan();
  EXPECT_EQ(posts.take(), "F1 P1 S1");
  controller->mapViewDidScale();
  EXPECT_EQ(posts.take(), "F1 S1");
  map().setZoomLevel(11);
  controller->mapViewDidEndScale();
  EXPECT_EQ(posts.take(), "F1 P0 S1 | F1 S1");  // the zoom change alone: the end posts nothing
  EXPECT_EQ(SettingsManager::sharedManager()->lastZoom(), 11u);
  EXPECT_EQ(Flags(ns::Value(controller->boundsChangedInfo())), "F1 P0 S0");
  // The next gesture starts from clear flags.
  controller->mapViewDidBeginRotate();
  EXPECT_EQ(posts.take(), "F0 P0 S0 R1");
  controller->mapViewDidEndRotate();
  EXPECT_EQ(posts.take(), "F1 P0 S0 R1");
}

TEST_F(CoreMapViewControllerTest, PositionAndZoomSurviveARestart) {
  touch().up(pan({100, 300}, 0.2));
  touch().pinch({200, 300}, 100, 200, 20, 0.2);
  const Vec2Cd center = map().mapCenter();
  const uint32_t zoom = map().zoomLevel();
  ASSERT_EQ(zoom, 11u);
  relaunch();
  EXPECT_EQ(map().mapCenter(), center);
  EXPECT_EQ(map().zoomLevel(), zoom);
}

// A move made while a screen covers the map (a place shown from the menu) is where the
// map stands once the cover goes: the saved place brings the map back at the start only.
TEST_F(CoreMapViewControllerTest, ShowingTheScreenAgainKeepsAMoveMadeMeanwhile) {
  auto cover = ui::ViewController::create();
  controller->presentViewController(cover, false);
  testsupport::runUntilIdle();
  const Vec2Cd asked{kStart.x + 100 * 16384, kStart.y};
  map().moveMapToWithZoomLevelAnimated(asked, 13, false);
  controller->dismissViewController(false);
  testsupport::runUntilIdle();
  EXPECT_EQ(map().mapCenter(), asked);
  EXPECT_EQ(map().zoomLevel(), 13u);
  controller->saveMapPlace();
  relaunch();
  EXPECT_EQ(map().mapCenter(), asked);
  EXPECT_EQ(map().zoomLevel(), 13u);
}

// The stored zoom reaches the map view clamped to its range, not as its low 8 bits.
TEST_F(CoreMapViewControllerTest, SavedZoomOutsideTheMapsRangeIsClamped) {
  struct Case {
    uint32_t saved, minimum, maximum, shown;
  };
  const Case cases[] = {{256, 0, 19, 19}, {300, 0, 19, 19}, {4294967295u, 0, 19, 19}, {2, 5, 19, 5}, {15, 0, 19, 15}};
  for (const Case& each : cases) {
    SettingsManager::sharedManager()->setLastZoom(each.saved);
    quit();
    // The map view's range is set before the screen first shows, when the saved zoom
    // comes back.
    window = ui::Window::create({{0, 0}, {400, 600}});
    controller = mapscreentest::SelectingController::create();
    controller->view();
    map().setMinZoomLevel(each.minimum);
    map().setMaxZoomLevel(each.maximum);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    EXPECT_EQ(map().zoomLevel(), each.shown) << "saved " << each.saved;
  }
}

TEST_F(CoreMapViewControllerTest, ATapSelectsAtTheWrappedWorldPointAndRedraws) {
  touch().tap({200, 300});
  touch().wait(1);  // past the wait for a second tap
  ASSERT_EQ(controller->selected.size(), 1u);
  const Vec2Cd world = map().convertViewPointToMapPointNormalize({200, 300}, true);
  EXPECT_EQ(controller->selected[0].x, static_cast<uint32_t>(world.x));
  EXPECT_EQ(controller->selected[0].y, static_cast<uint32_t>(world.y));
  EXPECT_EQ(app->count("resignKeyboard"), 1u);

  // Past the world's east edge the point comes back from the west.
  controller->selected.clear();
  map().moveMapToAnimated({4294967296.0 - 10 * 16384, kStart.y}, false);
  controller->mapViewDidTapPoint({300, 300});
  ASSERT_EQ(controller->selected.size(), 1u);
  EXPECT_LT(controller->selected[0].x, 200u * 16384);
}

TEST_F(CoreMapViewControllerTest, UnlockingTheCentreMovesItToTheUncoveredMiddleOnlyWhileLocating) {
  app->insetCenter = {kStart.x + 64 * 16384, kStart.y};
  map().setShowCurrentLocation(true);
  map().setCenterLocked(true);
  map().setCenterLocked(false);
  EXPECT_EQ(app->count("adjustOverlayFramesAnimated NO"), 0u);
  EXPECT_EQ(map().mapCenter(), kStart);

  OVLocationManager::sharedManager()->setLocationEnabled(true);
  ASSERT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  map().setContentOffset({0, -64});
  map().setCenterLocked(true);
  map().setCenterLocked(false);
  EXPECT_EQ(app->count("adjustOverlayFramesAnimated NO"), 1u);
  EXPECT_EQ(map().mapCenter(), app->insetCenter);
  EXPECT_EQ(map().contentOffset(), (ui::Point{0, 0}));

  map().setShowCurrentLocation(false);
  map().setCenterLocked(true);
  map().setCenterLocked(false);
  EXPECT_EQ(app->count("adjustOverlayFramesAnimated NO"), 1u);
}

TEST_F(CoreMapViewControllerTest, DataTilesAreAskedForByNetworkRequiredFlagAndSetting) {
  struct Case {
    bool network, required, automatic, answer;
  };
  const Case cases[] = {
      {false, false, false, false}, {false, false, true, false}, {false, true, false, true}, {false, true, true, true},
      {true, false, false, false},  {true, false, true, true},   {true, true, false, true},  {true, true, true, true},
  };
  RefPtr<DataProvider> provider(new DataProvider);
  provider->name = "ov_osm";
  for (const Case& each : cases) {
    app->network = each.network;
    provider->required = each.required;
    SettingsManager::sharedManager()->setAutomaticDownloadOptionalMaps(each.automatic);
    EXPECT_EQ(controller->mapViewShouldRequireTileForProvider({9, 3, 4}, provider.get()), each.answer)
        << "network " << each.network << " required " << each.required << " automatic " << each.automatic;
  }
  // Only with a connection is a needed tile fetched, even a required one.
  app->takeCalls();
  app->network = false;
  controller->mapViewNeedsTileForProvider({9, 3, 4}, provider.get());
  EXPECT_EQ(app->takeCalls(), std::vector<std::string>{});
  app->network = true;
  controller->mapViewNeedsTileForProvider({9, 3, 4}, provider.get());
  EXPECT_EQ(app->takeCalls(), std::vector<std::string>{"downloadMapsForTile 9_3_4 ov_osm"});
}

TEST_F(CoreMapViewControllerTest, ACachedTileIsAnnouncedAndAFailedOneLoggedAndHandedToDeletion) {
  int cached = 0;
  const ns::NotificationCenter::Token token = ns::NotificationCenter::defaultCenter().addObserver(
      kMapViewDidCacheData, nullptr, [&](const ns::Notification& n) { cached += n.userInfo.isNull(); });
  RefPtr<DataProvider> provider(new DataProvider);
  provider->name = "ov_osm";
  controller->mapViewFinishedCachingTileForProvider({9, 3, 4}, provider.get());
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(cached, 1);

  app->takeCalls();
  ns::LogCapture log;
  controller->mapViewFailedLoadingTileForProvider({9, 3, 4}, provider.get());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Warning: Failed to load tile (9, 3, 4) for provider: ov_osm"});
  EXPECT_EQ(app->takeCalls(), std::vector<std::string>{"deleteMapsForTile 9_3_4 ov_osm"});
}

}  // namespace
