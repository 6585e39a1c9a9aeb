// The mouse on `orvanta --map`: the desktop window's mapping of a wheel notch and a right
// drag, sent to the key window the map-only delegate shows, as the window sends them,
// zooms and turns the map view itself. No display is opened: the mapping takes
// synthetic SDL events.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/maponly/MapOnlyAppDelegate.h"
#include "mapview/MapView.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/launcher/TouchInjector.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/window/InputMapper.h"
#include "tests/support/DeviceScreen.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using testsupport::SdlMotion;
using testsupport::SdlWheel;

SDL_Event RightButton(Uint32 type, int x, int y) { return testsupport::SdlButton(type, SDL_BUTTON_RIGHT, x, y); }

struct MapOnlyInputTest : ::testing::Test {
  // The recognisers' timers (a press held still is a long press) wait for the test, not
  // for a machine slow to deliver the next event.
  testsupport::VirtualClock clock;
  testsupport::DeviceScreen screen{800, 600, 1};
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  desktop::InputMapper mapper{1};
  double time = ns::monotonicNow();

  void SetUp() override {
    mapper.setModifierSource([] { return KMOD_NONE; });
    // As in the desktop window: the map stays until the run ends.
    maponly::MapOnlyAppDelegate::setStaysOpen(true);
    application->setDelegate(std::make_shared<maponly::MapOnlyAppDelegate>());
    ui::Application::setSharedApplication(application);
    application->finishLaunching({});
  }
  void TearDown() override {
    application->terminate();
    ns::RunLoop::main().runUntilIdle();
    ui::Application::setSharedApplication(nullptr);
    maponly::MapOnlyAppDelegate::setStaysOpen(false);
    ui::setFrameCompleteCheck(nullptr);
  }

  MapView* map() const {
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return nullptr;
    for (const auto& view : window->subviews()) {
      if (auto* found = dynamic_cast<MapView*>(view.get())) return found;
    }
    return nullptr;
  }

  // What the window does with the desktop's events, a twentieth of a second apart by
  // their timestamps.
  void feed(const std::vector<SDL_Event>& events) {
    const desktop::InputSink sink{ui::sendToKeyWindow, [](desktop::HostCommand) {}};
    for (const SDL_Event& event : events) {
      time += 0.05;
      mapper.map(event, sink, time);
      ns::RunLoop::main().runUntilIdle();
    }
  }
};

TEST_F(MapOnlyInputTest, AWheelNotchZoomsAboutThePointer) {
  MapView* view = map();
  ASSERT_NE(view, nullptr) << "the map-only delegate shows no map view";
  const ui::Point pointer{300, 200};
  const Vec2Cd under = view->convertViewPointToMapPoint(pointer);
  const double scale = view->scale();
  const Vec2Cd center = view->mapCenter();

  feed({SdlWheel(1, 300, 200)});
  EXPECT_NEAR(view->scale(), scale / 1.1, scale * 1e-9);
  // The place under the pointer stays under it; the centre moves towards it.
  const ui::Point stays = view->convertMapPointToViewPoint(under);
  EXPECT_NEAR(stays.x, pointer.x, 0.5);
  EXPECT_NEAR(stays.y, pointer.y, 0.5);
  EXPECT_NE(view->mapCenter().x, center.x);
  EXPECT_EQ(view->rotation(), 0);

  feed({SdlWheel(-1, 300, 200)});
  EXPECT_NEAR(view->scale(), scale, scale * 1e-9);
}

TEST_F(MapOnlyInputTest, ARightDragTurnsTheMap) {
  MapView* view = map();
  ASSERT_NE(view, nullptr) << "the map-only delegate shows no map view";
  const Vec2Cd center = view->mapCenter();
  const double scale = view->scale();

  // 60 points to the right in steps of 6 turn the fingers by 0.6 radians; the rotation
  // starts at the step that passes 0.1 radians (0.12), and the map turns by the rest.
  std::vector<SDL_Event> drag = {RightButton(SDL_MOUSEBUTTONDOWN, 400, 300)};
  for (int i = 1; i <= 10; ++i) drag.push_back(SdlMotion(400 + 6 * i, 300));
  drag.push_back(RightButton(SDL_MOUSEBUTTONUP, 460, 300));
  feed(drag);
  const double turned = std::remainder(view->rotation(), 360);
  EXPECT_NEAR(turned, -0.48 * 180 / std::numbers::pi, 1e-6);
  // Turning about the press point's midpoint neither moves nor zooms the map.
  EXPECT_NEAR(view->scale(), scale, scale * 1e-9);
  EXPECT_NEAR(view->mapCenter().x, center.x, view->scale());
  EXPECT_NEAR(view->mapCenter().y, center.y, view->scale());
}

}  // namespace
