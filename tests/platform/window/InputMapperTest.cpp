// The desktop's mouse and keys, as synthetic SDL events, through the mapping into a real
// window with recognisers, on the virtual clock. No display is opened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/window/InputMapper.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/VirtualClock.h"

namespace desktop {
namespace {

using testsupport::SdlWheel;

SDL_Event Button(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
  return testsupport::SdlButton(type, button, x, y, clicks);
}

SDL_Event Motion(int x, int y) { return testsupport::SdlMotion(x, y); }

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  return e;
}

// A touch event as "phase:count@x,y;x,y", a press as "press:key" or "release:key".
std::string Describe(const ui::Event& event) {
  static const char* const kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
  if (event.type == ui::Event::Type::Presses)
    return std::string(event.phase == ui::Event::Phase::Began ? "press:" : "release:") + event.presses[0].key;
  std::string out = std::string(kPhases[static_cast<int>(event.touches[0]->phase())]) + ":" +
                    std::to_string(event.touches.size()) + "@";
  for (size_t i = 0; i < event.touches.size(); ++i) {
    const ui::Point p = event.touches[i]->locationInView(nullptr);
    char text[64];
    std::snprintf(text, sizeof text, "%s%g,%g", i ? ";" : "", std::round(p.x * 10) / 10, std::round(p.y * 10) / 10);
    out += text;
  }
  return out;
}

struct Fixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {400, 600}});
  std::shared_ptr<ui::View> view = ui::View::create({{0, 0}, {400, 600}});
  InputMapper mapper{2};  // two window pixels per point
  SDL_Keymod modifiers = KMOD_NONE;
  std::vector<std::string> events;  // each described as the window got it
  std::vector<HostCommand> commands;

  Fixture() {
    window->addSubview(view);
    window->makeKeyAndVisible();
    mapper.setModifierSource([this] { return modifiers; });
  }
  // Maps the events and sends what they become to the window, as the host does.
  void feed(const std::vector<SDL_Event>& sdlEvents) {
    const InputSink sink{[this](const ui::Event& event) {
                           events.push_back(Describe(event));
                           window->sendEvent(event);
                         },
                         [this](HostCommand command) { commands.push_back(command); }};
    for (const auto& e : sdlEvents) {
      mapper.map(e, sink);
      testsupport::runUntilIdle();
    }
  }
  std::string take() {
    std::string out;
    for (const auto& e : events) out += (out.empty() ? "" : " ") + e;
    events.clear();
    return out;
  }
};

TEST(InputMapperTest, MouseGesturesBecomeTheirTouches) {
  struct Case {
    const char* name;
    SDL_Keymod modifiers;
    Uint8 button;
    std::string expected;
  };
  // Pressed at pixel (200, 400) = point (100, 200), moved 40 pixels right, released there.
  const Case cases[] = {
      {"drag", KMOD_NONE, SDL_BUTTON_LEFT, "began:1@100,200 moved:1@120,200 ended:1@120,200"},
      {"shift drag", KMOD_LSHIFT, SDL_BUTTON_LEFT,
       "began:2@80,200;120,200 moved:2@100,200;140,200 ended:2@100,200;140,200"},
      // 20 points sideways turn the fingers, 250 points apart, by 0.2 radians about the
      // press point.
      {"right drag", KMOD_NONE, SDL_BUTTON_RIGHT,
       "began:2@-25,200;225,200 moved:2@-22.5,175.2;222.5,224.8 ended:2@-22.5,175.2;222.5,224.8"},
      {"ctrl click", KMOD_LCTRL, SDL_BUTTON_LEFT, "began:2@90,200;110,200 ended:2@90,200;110,200"},
      {"middle button", KMOD_NONE, SDL_BUTTON_MIDDLE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.modifiers = c.modifiers;
    f.feed({Button(SDL_MOUSEBUTTONDOWN, c.button, 200, 400), Motion(240, 400),
            Button(SDL_MOUSEBUTTONUP, c.button, 240, 400)});
    EXPECT_EQ(f.take(), c.expected);
    EXPECT_EQ(f.mapper.fingersDown(), 0u);
  }
}

TEST(InputMapperTest, GesturesReachTheRecognisers) {
  Fixture f;
  auto pan = ui::PanGestureRecognizer::create();
  auto pinch = ui::PinchGestureRecognizer::create();
  auto rotation = ui::RotationGestureRecognizer::create();
  auto twoFingerTap = ui::TapGestureRecognizer::create();
  twoFingerTap->setNumberOfTouchesRequired(2);
  pan->setMaximumNumberOfTouches(1);
  std::vector<std::string> log;
  ui::Point translation;
  double scale = 0, turn = 0;
  pan->addTarget(&f, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::Ended) translation = pan->translationInView(f.view.get());
  });
  pinch->addTarget(&f, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::Ended) scale = pinch->scale();
  });
  rotation->addTarget(&f, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::Ended) turn = rotation->rotation();
  });
  twoFingerTap->addTarget(&f, [&](ui::GestureRecognizer&) { log.push_back("two-finger tap"); });
  for (const auto& r : std::vector<std::shared_ptr<ui::GestureRecognizer>>{pan, pinch, rotation, twoFingerTap}) {
    r->setDelegate({});
    f.view->addGestureRecognizer(r);
  }

  // A drag of 100 points in ten moves is one pan.
  std::vector<SDL_Event> drag = {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 400)};
  for (int i = 1; i <= 10; ++i) drag.push_back(Motion(200 + 20 * i, 400));
  drag.push_back(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 400, 400));
  f.feed(drag);
  EXPECT_NEAR(translation.x, 100, 1e-9);
  EXPECT_NEAR(translation.y, 0, 1e-9);

  // A wheel notch up is a pinch of 1.1 about the pointer, after a turn too small to be a
  // rotation; two down are two of 1 / 1.1.
  f.take();
  turn = 0;
  f.feed({SdlWheel(1, 300, 500)});
  EXPECT_EQ(f.take(),
            "began:2@25,250;275,250 moved:2@25.5,238.8;274.5,261.2 moved:2@13.1,237.6;286.9,262.4 "
            "ended:2@13.1,237.6;286.9,262.4");
  EXPECT_NEAR(scale, 1.1, 1e-9);
  f.feed({SdlWheel(-2, 300, 500)});
  EXPECT_EQ(f.events.size(), 8u);
  EXPECT_NEAR(scale, 1 / 1.1, 1e-9);
  EXPECT_EQ(turn, 0);

  // A right drag of 30 points sideways turns by 0.3 radians.
  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 400, 400), Motion(430, 400), Motion(460, 400),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 460, 400)});
  EXPECT_NEAR(turn, 0.3, 1e-9);

  f.modifiers = KMOD_LCTRL;
  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 400, 400)});
  f.clock.advance(0.05);
  f.feed({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 400, 400)});
  EXPECT_EQ(log, std::vector<std::string>{"two-finger tap"});
}

// In a window larger than the screen (maximised), the screen lies centred: the pointer is
// read from the screen's corner.
TEST(InputMapperTest, ThePointerIsReadFromTheScreensCorner) {
  Fixture f;
  f.mapper.setOrigin({100, 50});
  // Pixel (300, 450) is 200 and 400 pixels from the corner: point (100, 200).
  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 450), Motion(340, 450),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 340, 450)});
  EXPECT_EQ(f.take(), "began:1@100,200 moved:1@120,200 ended:1@120,200");
}

// The wheel over a scroll view scrolls it, 40 points a notch and no further than its
// content goes (Shift + wheel sideways), and no finger touches what lies under the
// pointer; beside it, where no scroll view is, a notch is still the map's pinch.
TEST(InputMapperTest, TheWheelScrollsTheScrollViewUnderThePointer) {
  Fixture f;
  auto list = ui::ScrollView::create({{0, 0}, {400, 500}});
  list->setContentSize({800, 1000});
  auto row = ui::View::create({{0, 0}, {800, 1000}});
  int touched = 0;
  auto tap = ui::TapGestureRecognizer::create(&f, [&](ui::GestureRecognizer&) { ++touched; });
  row->addGestureRecognizer(tap);
  list->addSubview(row);
  f.view->addSubview(list);
  f.mapper.setScrollSource([&](ui::Point pointer, ui::Point delta) { return WheelScroll(*f.window, pointer, delta); });
  struct Step {
    const char* what;
    int notches;
    SDL_Keymod modifiers;
    ui::Point offset;  // the list's, after the step
  };
  // At pixel (400, 600): point (200, 300), over the list.
  const Step steps[] = {{"one notch down", -1, KMOD_NONE, {0, 40}},
                        {"three more", -3, KMOD_NONE, {0, 160}},
                        {"twenty more: held at the end", -20, KMOD_NONE, {0, 500}},
                        {"one up", 1, KMOD_NONE, {0, 460}},
                        {"Shift + one down: to the right", -1, KMOD_LSHIFT, {40, 460}},
                        {"Shift + twenty up: held at the left", 20, KMOD_LSHIFT, {0, 460}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    f.modifiers = step.modifiers;
    f.feed({SdlWheel(step.notches, 400, 600)});
    EXPECT_EQ(f.take(), "");
    EXPECT_EQ(list->contentOffset().x, step.offset.x);
    EXPECT_EQ(list->contentOffset().y, step.offset.y);
  }
  EXPECT_EQ(touched, 0);
  // Below the list: a pinch, as before.
  f.modifiers = KMOD_NONE;
  f.feed({SdlWheel(1, 400, 1100)});
  EXPECT_NE(f.take().find("began:2@"), std::string::npos);
  EXPECT_EQ(list->contentOffset().y, 460);
}

// Fingers land on the screen wherever the pointer is: level in the middle, upright beside
// a side, aslant in a corner; and where the view under the pointer is to have them both
// (the map between its bars and beside a sidebar), on that view. Each wheel notch still
// zooms about the pointer by 1.1 (where the fingers lie aslant or closer the step that
// starts the track comes first, and counts for a pinch recogniser too), and a right drag
// still turns. There the step starts a pinch recogniser before the turn starts a
// rotation: the drag turns where, as on the map, none competes.
TEST(InputMapperTest, TwoFingersLandOnTheScreenNearItsEdges) {
  struct Case {
    const char* name;
    int x, y;  // window pixels; the screen is 400 x 600 points
    bool level;
    bool corner;
    bool barred;  // only 100 < x and 40 < y < 560 (points) is the pointer's view
  };
  // Whether a finger lands on the pointer's view, for a barred case.
  auto onMap = [](ui::Point p) { return p.x > 100 && p.y > 40 && p.y < 560; };
  const Case cases[] = {{"middle", 400, 600, true, false, false},
                        {"left side", 40, 600, false, false, false},
                        {"right side", 760, 600, false, false, false},
                        {"bottom left corner", 30, 1170, false, true, false},
                        {"below the top bar, beside the sidebar", 230, 100, false, true, true},
                        {"above the bottom bar, on the right", 770, 1100, false, true, true},
                        {"above the bottom bar, in the middle", 500, 1100, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.mapper.setScreenSource([] { return ui::Size{400, 600}; });
    if (c.barred) f.mapper.setLandingSource([&](ui::Point) { return InputMapper::LandsOn(onMap); });
    auto pinch = ui::PinchGestureRecognizer::create();
    auto rotation = ui::RotationGestureRecognizer::create();
    double scale = 0, turn = 0;
    ui::Point pinchedAt{-1, -1};
    pinch->addTarget(&f, [&](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Began) pinchedAt = pinch->locationInView(f.view.get());
      if (r.state() == ui::GestureRecognizerState::Ended) scale = pinch->scale();
    });
    rotation->addTarget(&f, [&](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Ended) turn = rotation->rotation();
    });
    for (const auto& r : std::vector<std::shared_ptr<ui::GestureRecognizer>>{pinch, rotation}) {
      r->setDelegate({});
      f.view->addGestureRecognizer(r);
    }
    // Every landing finger on the screen, and both landed.
    std::vector<ui::Point> landed;
    const InputSink sink{[&](const ui::Event& event) {
                           for (const auto& touch : event.touches)
                             if (touch->phase() == ui::TouchPhase::Began)
                               landed.push_back(touch->locationInView(nullptr));
                           f.window->sendEvent(event);
                         },
                         [](HostCommand) {}};
    auto feed = [&](const std::vector<SDL_Event>& events) {
      for (const auto& e : events) {
        f.mapper.map(e, sink);
        testsupport::runUntilIdle();
      }
    };
    feed({SdlWheel(1, c.x, c.y)});
    ASSERT_EQ(landed.size(), 2u);
    for (const ui::Point& p : landed) {
      EXPECT_GT(p.x, 0);
      EXPECT_LT(p.x, 400);
      EXPECT_GT(p.y, 0);
      EXPECT_LT(p.y, 600);
      if (c.barred) {
        EXPECT_TRUE(onMap(p)) << p.x << "," << p.y;
      }
    }
    if (c.level) {
      EXPECT_EQ(landed[0].y, landed[1].y);
    }
    // About the pointer: the fingers' middle.
    EXPECT_NEAR(pinchedAt.x, c.x / 2.0, 1e-9);
    EXPECT_NEAR(pinchedAt.y, c.y / 2.0, 1e-9);
    EXPECT_GT(scale, 1.09);
    landed.clear();
    if (c.corner) f.view->removeGestureRecognizer(pinch.get());
    // 30 points sideways, from wherever the drag starts.
    feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, c.x, c.y), Motion(c.x + 30, c.y), Motion(c.x + 60, c.y),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, c.x + 60, c.y)});
    ASSERT_EQ(landed.size(), 2u);
    for (const ui::Point& p : landed) {
      EXPECT_GT(p.x, 0);
      EXPECT_LT(p.x, 400);
      EXPECT_GT(p.y, 0);
      EXPECT_LT(p.y, 600);
      if (c.barred) {
        EXPECT_TRUE(onMap(p)) << p.x << "," << p.y;
      }
    }
    EXPECT_NEAR(turn, 0.3, 1e-9);
    EXPECT_EQ(f.mapper.fingersDown(), 0u);
  }
}

TEST(InputMapperTest, ADoubleClickIsTwoTapsAndHoldingStillALongPress) {
  Fixture f;
  auto doubleTap = ui::TapGestureRecognizer::create();
  doubleTap->setNumberOfTapsRequired(2);
  auto longPress = ui::LongPressGestureRecognizer::create();
  std::vector<std::string> log;
  doubleTap->addTarget(&f, [&](ui::GestureRecognizer&) { log.push_back("double tap"); });
  longPress->addTarget(&f, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::Began) log.push_back("long press");
  });
  f.view->addGestureRecognizer(doubleTap);
  f.view->addGestureRecognizer(longPress);

  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100, 1),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100)});
  f.clock.advance(0.1);
  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100, 2),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100)});
  EXPECT_EQ(log, std::vector<std::string>{"double tap"});

  log.clear();
  testsupport::runFor(1);
  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100)});
  testsupport::runFor(1);
  f.feed({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100)});
  EXPECT_EQ(log, std::vector<std::string>{"long press"});
}

// Ctrl + click held still keeps two fingers down: a two-finger long press, which the
// map's measuring line takes.
TEST(InputMapperTest, CtrlClickHeldStillIsATwoFingerLongPress) {
  Fixture f;
  auto press = ui::LongPressGestureRecognizer::create();
  press->setNumberOfTouchesRequired(2);
  std::vector<std::string> log;
  press->addTarget(&f, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::Began) log.push_back("began with " + std::to_string(r.numberOfTouches()));
    if (r.state() == ui::GestureRecognizerState::Ended) log.push_back("ended");
  });
  f.view->addGestureRecognizer(press);
  f.modifiers = KMOD_LCTRL;
  f.feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 300)});
  testsupport::runFor(1);
  f.feed({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 300)});
  EXPECT_EQ(log, (std::vector<std::string>{"began with 2", "ended"}));
}

TEST(InputMapperTest, KeysGoToTheFirstResponderAndFunctionKeysToTheHost) {
  Fixture f;
  auto field = ui::TextField::create({{10, 10}, {200, 30}});
  f.view->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());

  // Text comes as text input; the key-down of a text key adds nothing of its own.
  f.feed({Key(SDL_KEYDOWN, SDLK_a), Text("a"), Key(SDL_KEYUP, SDLK_a), Text("+"), Text(" "), Text("é"),
          Key(SDL_KEYDOWN, SDLK_BACKSPACE), Key(SDL_KEYUP, SDLK_BACKSPACE), Text("_"), Key(SDL_KEYDOWN, SDLK_LEFT),
          Key(SDL_KEYUP, SDLK_LEFT)});
  EXPECT_EQ(field->text(), "a+ _");
  EXPECT_EQ(f.events.size(), 14u);
  f.take();
  f.feed({Key(SDL_KEYDOWN, SDLK_UP), Key(SDL_KEYDOWN, SDLK_RETURN)});
  EXPECT_EQ(f.take(), "press:UpArrow press:Return");

  f.feed({Key(SDL_KEYDOWN, SDLK_F2), Key(SDL_KEYDOWN, SDLK_F3), Key(SDL_KEYDOWN, SDLK_F4), Key(SDL_KEYDOWN, SDLK_F12),
          Key(SDL_KEYDOWN, SDLK_q), Key(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL)});
  EXPECT_EQ(f.commands, (std::vector<HostCommand>{HostCommand::ToggleBackground, HostCommand::MemoryWarning,
                                                  HostCommand::Rotate, HostCommand::Screenshot, HostCommand::Quit}));
  EXPECT_TRUE(f.events.empty());
}

// A pointer event keeps its age on the X server's clock however late it is handled; a
// stamp the local clock cannot place (from the future, or a minute old) counts as now.
TEST(InputMapperTest, AServerStampKeepsItsEventsAgeAcrossTheWrap) {
  struct Case {
    uint32_t server, local;
    double expected;
  };
  for (const Case& c : {Case{1000, 1800, 99.2}, Case{4294967000u, 504, 99.2}, Case{5000, 5000, 100},
                        Case{5001, 5000, 100}, Case{1000, 70000, 100}}) {
    SCOPED_TRACE(std::to_string(c.server) + " at " + std::to_string(c.local));
    EXPECT_NEAR(InputMapper::stampOfServerTime(c.server, c.local, 100), c.expected, 1e-9);
  }
}

}  // namespace
}  // namespace desktop
