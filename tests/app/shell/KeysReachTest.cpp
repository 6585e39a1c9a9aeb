// A desktop keyboard on the launched application, through the window's input mapping as
// the desktop window feeds it: an arrow held long enough to repeat moves the map while
// it is held and stops with its release, and keys pressed while the phone menu covers
// the map leave the map alone.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "app/mapscreen/MapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "mapview/MapView.h"
#include "platform/ui/Control.h"
#include "platform/window/InputMapper.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/SdlEvents.h"

namespace {

SDL_Event Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

class KeysReachTest : public VexilAppDelegateTest {
 protected:
  void SetUp() override {
    makeSandbox();
    launchOn(ui::UserInterfaceIdiom::Phone);
    dismissLaunchAlerts();
    mapper.setModifierSource([] { return KMOD_NONE; });
  }

  // What the desktop window does with the events: each mapped, sent to the key window,
  // and the application's queue run.
  void feed(const std::vector<SDL_Event>& events) {
    const desktop::InputSink sink{ui::sendToKeyWindow, [](desktop::HostCommand) {}};
    for (const SDL_Event& event : events) {
      mapper.map(event, sink);
      settleAll();
    }
  }
  // The same, each event followed only by what it queued and what falls due within a
  // moment. While an arrow is held the map steps on a timer; on a busy machine a step can
  // outlast the interval, so the next is due as soon as one ends, and running the queue
  // until it is idle would run the held arrow until the map stood at the edge of the maps.
  void feedHeld(const std::vector<SDL_Event>& events) {
    const desktop::InputSink sink{ui::sendToKeyWindow, [](desktop::HostCommand) {}};
    for (const SDL_Event& event : events) {
      mapper.map(event, sink);
      testsupport::runFor(0.05);
    }
  }
  // A click of the left button in the middle of a view.
  void click(const ui::View& view) {
    const ui::Point middle = view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
    const int x = static_cast<int>(middle.x), y = static_cast<int>(middle.y);
    feed({testsupport::SdlButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y),
          testsupport::SdlButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y)});
  }
  MapViewController& screen() { return *current()->mapViewController(); }
  MapView& map() { return *screen().mapView(); }

  desktop::InputMapper mapper;
};

TEST_F(KeysReachTest, AHeldArrowThatRepeatsStopsWhenReleased) {
  const Vec2Cd start = map().mapCenter();
  std::vector<SDL_Event> held{Key(SDL_KEYDOWN, SDLK_RIGHT)};
  for (int i = 0; i < 12; ++i) held.push_back(Key(SDL_KEYDOWN, SDLK_RIGHT, /*repeat=*/true));
  feedHeld(held);
  EXPECT_EQ(screen().heldArrowKeys(), 1u) << "a repeat is the same press";
  feed({Key(SDL_KEYUP, SDLK_RIGHT)});
  EXPECT_EQ(screen().heldArrowKeys(), 0u);
  // The last step's animation ends; after it the map stays where it is.
  testsupport::runFor(1);
  settleAll();
  const Vec2Cd stopped = map().mapCenter();
  EXPECT_GT(stopped.x, start.x) << "the arrow moved the map to the right";
  testsupport::runFor(1.5);
  EXPECT_EQ(map().mapCenter(), stopped);
}

TEST_F(KeysReachTest, KeysWhileTheMenuCoversTheMapLeaveTheMapAlone) {
  ASSERT_TRUE(screen().menuButton());
  click(*screen().menuButton());
  answerAlerts();
  ASSERT_TRUE(current()->window()->rootViewController()->presentedViewController()) << "the menu did not open";
  const uint32_t zoom = map().zoomLevel();
  const Vec2Cd centre = map().mapCenter();
  feed({Text(" "), Text("+"), Key(SDL_KEYDOWN, SDLK_UP), Key(SDL_KEYUP, SDLK_UP)});
  testsupport::runFor(1);
  settleAll();
  EXPECT_EQ(map().zoomLevel(), zoom);
  EXPECT_EQ(map().mapCenter(), centre);
  EXPECT_FALSE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_EQ(screen().heldArrowKeys() + screen().heldZoomKeys(), 0u);
}

}  // namespace
