// Gesture recognisers fed by real touches through the window on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

struct Fixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 400, 800));
  std::shared_ptr<View> view = View::create(RectMake(0, 100, 400, 600));
  testsupport::TouchDriver touch{window};
  Log log;

  Fixture() {
    window->addSubview(view);
    window->makeKeyAndVisible();
  }
  GestureRecognizer::Action logger(std::string name) {
    return [this, name](GestureRecognizer& r) { log.push_back(name + " " + GestureRecognizerStateName(r.state())); };
  }
  Log take() { return std::exchange(log, {}); }
};

TEST(GestureTest, DoubleTapWinsAndSingleTapWaitsForItToFail) {
  Fixture f;
  auto single = TapGestureRecognizer::create(&f, f.logger("single"));
  auto twice = TapGestureRecognizer::create(&f, f.logger("double"));
  twice->setNumberOfTapsRequired(2);
  single->requireGestureRecognizerToFail(twice);
  f.view->addGestureRecognizer(single);
  f.view->addGestureRecognizer(twice);

  f.touch.doubleTap({200, 300});
  EXPECT_EQ(f.take(), Log{"double Ended"});
  f.touch.wait(1);
  EXPECT_EQ(f.take(), Log{});

  f.touch.tap({200, 300});
  EXPECT_EQ(f.take(), Log{});  // still waiting for a second tap
  f.touch.wait(0.2);
  EXPECT_EQ(f.take(), Log{});
  f.touch.wait(0.2);
  EXPECT_EQ(f.take(), Log{"single Ended"});
  EXPECT_EQ(single->state(), GestureRecognizerState::Possible);  // reset for the next

  // Removing a target by identity silences it.
  single->removeTarget(&f);
  f.touch.tap({200, 300});
  f.touch.wait(1);
  EXPECT_EQ(f.take(), Log{});
}

TEST(GestureTest, LongPressNeedsHalfASecondWithinTenPoints) {
  Fixture f;
  auto press = LongPressGestureRecognizer::create(&f, f.logger("press"));
  f.view->addGestureRecognizer(press);

  f.touch.longPress({100, 200}, 0.4);
  EXPECT_EQ(f.take(), Log{});

  f.touch.longPress({100, 200}, 0.6);
  EXPECT_EQ(f.take(), (Log{"press Began", "press Ended"}));

  // Wandering 9 points is allowed, 11 is not.
  for (const auto& [offset, expected] : {std::pair{9.0, Log{"press Began", "press Ended"}}, std::pair{11.0, Log{}}}) {
    const size_t t = f.touch.down({100, 200});
    f.touch.wait(0.2);
    f.touch.move(t, {100 + offset, 200});
    f.touch.wait(0.4);
    f.touch.up(t);
    EXPECT_EQ(f.take(), expected) << offset;
  }
}

TEST(GestureTest, PanReportsTranslationAndVelocityOverTheLastTenthOfASecond) {
  Fixture f;
  std::vector<std::pair<Point, Point>> seen;  // translation, velocity
  auto pan = PanGestureRecognizer::create(&f, [&](GestureRecognizer& r) {
    auto& p = static_cast<PanGestureRecognizer&>(r);
    seen.push_back({p.translationInView(f.view.get()), p.velocityInView(f.view.get())});
    f.log.push_back(GestureRecognizerStateName(r.state()));
  });
  f.view->addGestureRecognizer(pan);

  // 300 points down in 10 steps over 0.3 s, then 0.2 s at rest with the finger down.
  f.touch.drag({100, 200}, {100, 500}, 10, 0.3, /*lift=*/false);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(f.log.front(), "Began");
  EXPECT_DOUBLE_EQ(seen.back().first.y, 300);
  EXPECT_DOUBLE_EQ(seen.back().first.x, 0);
  EXPECT_NEAR(seen.back().second.y, 1000, 1e-6);
  pan->setTranslation({0, 0}, f.view.get());
  EXPECT_DOUBLE_EQ(pan->translationInView(f.view.get()).y, 0);
  f.touch.upAll();
  EXPECT_EQ(f.log.back(), "Ended");

  // A 5-point wobble never begins a pan.
  f.take();
  f.touch.drag({100, 200}, {105, 200}, 5, 0.1);
  EXPECT_EQ(f.take(), Log{});
}

// A busy main thread handles a gesture's touches late, all at once: a swipe and a pan's
// velocity go by when the touches happened, as their source stamped them.
TEST(GestureTest, TouchesHandledLateCountByWhenTheyHappened) {
  // Two fingers down, then, after the handler was held up for a second, five moves of 12
  // points stamped over `seconds` from the touch-down, and the lift.
  auto play = [](Fixture& f, double seconds) {
    const double start = ns::Clock::current()->now();
    std::vector<std::shared_ptr<Touch>> fingers{Touch::create({180, 200}, start), Touch::create({220, 200}, start)};
    auto send = [&] {
      Event event;
      event.type = Event::Type::Touches;
      event.timestamp = fingers.front()->timestamp();
      event.touches = fingers;
      f.window->sendEvent(event);
    };
    send();
    f.clock.advance(1);
    for (int i = 1; i <= 5; ++i) {
      for (auto& finger : fingers) {
        const Point p = finger->locationInView(nullptr);
        finger->update(TouchPhase::Moved, {p.x, p.y + 12}, start + seconds * i / 5);
      }
      send();
    }
    for (auto& finger : fingers) finger->update(TouchPhase::Ended, finger->locationInView(nullptr), start + seconds);
    send();
    testsupport::runUntilIdle();
  };
  for (const auto& [seconds, expected] : std::vector<std::pair<double, Log>>{{0.3, {"swipe Ended"}}, {0.6, {}}}) {
    SCOPED_TRACE(seconds);
    Fixture f;
    auto swipe = SwipeGestureRecognizer::create(&f, f.logger("swipe"));
    swipe->setNumberOfTouchesRequired(2);
    swipe->setDirection(SwipeGestureRecognizerDirectionDown);
    f.view->addGestureRecognizer(swipe);
    play(f, seconds);
    EXPECT_EQ(f.take(), expected);

    Fixture g;
    std::vector<double> speeds;
    auto pan = PanGestureRecognizer::create(&g, [&](GestureRecognizer& r) {
      if (r.state() == GestureRecognizerState::Changed)
        speeds.push_back(static_cast<PanGestureRecognizer&>(r).velocityInView(g.view.get()).y);
    });
    pan->setMaximumNumberOfTouches(2);
    g.view->addGestureRecognizer(pan);
    play(g, seconds);
    ASSERT_FALSE(speeds.empty());
    EXPECT_NEAR(speeds.back(), 12 / (seconds / 5), 1e-6);
  }
}

TEST(GestureTest, PinchScalesByTheDistanceBetweenTheFingers) {
  Fixture f;
  double scale = 0;
  auto pinch = PinchGestureRecognizer::create(&f, [&](GestureRecognizer& r) {
    scale = static_cast<PinchGestureRecognizer&>(r).scale();
    f.log.push_back(GestureRecognizerStateName(r.state()));
  });
  f.view->addGestureRecognizer(pinch);
  f.touch.pinch({200, 300}, 100, 250, 10, 0.3);
  EXPECT_DOUBLE_EQ(scale, 2.5);
  EXPECT_EQ(f.log.front(), "Began");
  EXPECT_EQ(f.log.back(), "Ended");
}

// The map's set: one-finger pan, pinch, rotation together, plus a two-finger tap.
class Together : public GestureRecognizerDelegate {
 public:
  bool shouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&) override { return true; }
};

TEST(GestureTest, MapStyleTwoTouchSequenceRunsPanPinchAndRotationTogether) {
  Fixture f;
  auto together = std::make_shared<Together>();
  auto pan = PanGestureRecognizer::create(&f, f.logger("pan"));
  auto pinch = PinchGestureRecognizer::create(&f, f.logger("pinch"));
  auto rotation = RotationGestureRecognizer::create(&f, f.logger("rotation"));
  auto twoFingerTap = TapGestureRecognizer::create(&f, f.logger("tap2"));
  twoFingerTap->setNumberOfTouchesRequired(2);
  for (const std::shared_ptr<GestureRecognizer>& r :
       std::vector<std::shared_ptr<GestureRecognizer>>{pan, pinch, rotation, twoFingerTap}) {
    r->setDelegate(together);
    f.view->addGestureRecognizer(r);
  }

  f.touch.twoFingerTap({200, 300});
  EXPECT_EQ(f.take(), Log{"tap2 Ended"});

  // Two fingers spread and turn; then one lifts and the other drags on.
  const size_t a = f.touch.down({150, 300});
  const size_t b = f.touch.down({250, 300});
  for (int i = 1; i <= 5; ++i) {
    f.touch.wait(0.02);
    const double angle = 0.1 * i, d = 50 + 10 * i, x = 200 + 5 * i;
    f.touch.moveAll({{a, {x - d * std::cos(angle), 300 - d * std::sin(angle)}},
                     {b, {x + d * std::cos(angle), 300 + d * std::sin(angle)}}});
  }
  EXPECT_NEAR(pinch->scale(), 2 * 100.0 / 100, 1e-9);
  EXPECT_NEAR(rotation->rotation(), 0.5, 1e-9);
  EXPECT_EQ(pan->state(), GestureRecognizerState::Changed);
  const Point before = pan->translationInView(nullptr);
  f.touch.up(a);
  EXPECT_EQ(pinch->state(), GestureRecognizerState::Ended);  // reset once both fingers are up
  EXPECT_EQ(pan->state(), GestureRecognizerState::Changed);
  EXPECT_EQ(pan->translationInView(nullptr), before);  // no jump when a finger lifts
  f.touch.wait(0.02);
  f.touch.move(b, {260, 350});
  f.touch.up(b);
  const Log log = f.take();
  EXPECT_NE(std::find(log.begin(), log.end(), "pinch Began"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "rotation Began"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "pinch Ended"), log.end());
  EXPECT_EQ(log.back(), "pan Ended");
  EXPECT_EQ(std::find(log.begin(), log.end(), "tap2 Ended"), log.end());
}

// A view that records the touches that reach it.
class TouchView : public View {
 public:
  static std::shared_ptr<TouchView> create(Rect frame) {
    auto v = make<TouchView>();
    v->setFrame(frame);
    return v;
  }
  void touchesBegan(const std::vector<Touch*>&, const Event&) override { log.push_back("began"); }
  void touchesEnded(const std::vector<Touch*>&, const Event&) override { log.push_back("ended"); }
  void touchesCancelled(const std::vector<Touch*>&, const Event&) override { log.push_back("cancelled"); }
  bool canBecomeFirstResponder() const override { return true; }
  void pressesBegan(const std::vector<Press>& presses, const Event&) override {
    log.push_back("key " + presses[0].key);
  }
  Log log;

 private:
  friend class View;
};

TEST(GestureTest, RecognisingCancelsTheViewsTouchesAndKeysGoToTheFirstResponder) {
  Fixture f;
  auto inner = TouchView::create(RectMake(0, 0, 400, 600));
  f.view->addSubview(inner);
  auto pan = PanGestureRecognizer::create();
  f.view->addGestureRecognizer(pan);  // on the ancestor: still offered the touch

  f.touch.tap({50, 150});
  EXPECT_EQ(inner->log, (Log{"began", "ended"}));
  inner->log.clear();
  f.touch.drag({50, 150}, {50, 350});
  EXPECT_EQ(inner->log, (Log{"began", "cancelled"}));
  inner->log.clear();
  pan->setCancelsTouchesInView(false);
  f.touch.drag({50, 150}, {50, 350});
  EXPECT_EQ(inner->log, (Log{"began", "ended"}));
  inner->log.clear();

  inner->setUserInteractionEnabled(false);  // the touch goes to f.view, not inner
  f.touch.tap({50, 150});
  EXPECT_TRUE(inner->log.empty());
  inner->setUserInteractionEnabled(true);

  ASSERT_TRUE(inner->becomeFirstResponder());
  f.touch.pressKey("+");
  EXPECT_EQ(inner->log, Log{"key +"});
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A main thread held up handles a press and its lift together, after the timer could run:
// the hold counts by the touches' own stamps, and a press recognised on its lift reaches
// the view as cancelled, never as a tap.
TEST(GestureTest, APressAndLiftHandledLateTogetherCountTheirOwnHold) {
  for (const auto& [held, pressLog, viewLog] :
       std::vector<std::tuple<double, Log, Log>>{{0.8, {"press Began", "press Ended"}, {"began", "cancelled"}},
                                                 {0.3, {}, {"began", "ended"}}}) {
    SCOPED_TRACE(held);
    Fixture f;
    auto inner = TouchView::create(RectMake(0, 0, 400, 600));
    f.view->addSubview(inner);
    f.view->addGestureRecognizer(LongPressGestureRecognizer::create(&f, f.logger("press")));
    const double start = ns::Clock::current()->now();
    auto finger = Touch::create({100, 200}, start);
    auto send = [&] {
      Event event;
      event.type = Event::Type::Touches;
      event.timestamp = finger->timestamp();
      event.touches = {finger};
      f.window->sendEvent(event);
    };
    send();
    finger->update(TouchPhase::Ended, {100, 200}, start + held);
    send();
    testsupport::runUntilIdle();
    EXPECT_EQ(f.take(), pressLog);
    EXPECT_EQ(inner->log, viewLog);
  }
}

}  // namespace
}  // namespace ui
