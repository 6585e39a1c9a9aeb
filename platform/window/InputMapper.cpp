#include "platform/window/InputMapper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ns/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/GLView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace desktop {

namespace {

// Points between the fingers of a wheel pinch or a rotation: a turn of kLeadInTurn moves
// each finger 125 × sin 0.09 = 11.2 points, past the map's 10, while a rotation starts
// only at 0.1 radians.
constexpr double kTwoFingerSpan = 250;
constexpr double kLeadInTurn = 0.09;       // radians a wheel pinch turns before it spreads
constexpr double kPinchFactor = 1.1;       // per wheel notch
constexpr double kRadiansPerPoint = 0.01;  // of sideways drag
constexpr double kPanSpan = 40;            // points between the fingers of a two-finger pan
constexpr double kEdgeMargin = 2;          // points a landing finger keeps from the screen's edge
constexpr double kStartStep = 10.5;        // points along an axis that start the map's track
constexpr double kSmallestSpan = 10;       // points between landing fingers, at the least
constexpr double kSpanStep = 10;           // points a landing's span shrinks by until it fits
constexpr double kWheelStep = 40;          // points a wheel notch scrolls: about three rows of text

// Two fingers `span` apart about `center`, the line between them at `angle` radians.
std::vector<ui::Point> Pair(ui::Point center, double span, double angle) {
  const double dx = std::cos(angle) * span / 2, dy = std::sin(angle) * span / 2;
  return {{center.x - dx, center.y - dy}, {center.x + dx, center.y + dy}};
}

// How much further apart two fingers on a line at `angle` go so that each moves
// kStartStep points along one axis.
double StepApart(double angle) {
  return 2 * kStartStep / std::max(std::fabs(std::cos(angle)), std::fabs(std::sin(angle)));
}

ui::Event Presses(const std::string& key, ui::Event::Phase phase, double timestamp) {
  ui::Event event;
  event.type = ui::Event::Type::Presses;
  event.phase = phase;
  event.timestamp = timestamp;
  event.presses = {ui::Press{key}};
  return event;
}

// The names the responders know for keys that type no text.
const char* KeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Return";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_ESCAPE:
      return "Escape";
    case SDLK_UP:
      return "UpArrow";
    case SDLK_DOWN:
      return "DownArrow";
    case SDLK_LEFT:
      return "LeftArrow";
    case SDLK_RIGHT:
      return "RightArrow";
    default:
      return nullptr;
  }
}

// Whether the scroll view's content can move by `delta` on either axis.
bool CanScroll(const ui::ScrollView& scroll, ui::Point delta) {
  const ui::Point at = scroll.contentOffset(), least = scroll.minimumContentOffset(),
                  most = scroll.maximumContentOffset();
  return (delta.x < 0 && at.x > least.x) || (delta.x > 0 && at.x < most.x) || (delta.y < 0 && at.y > least.y) ||
         (delta.y > 0 && at.y < most.y);
}

}  // namespace

bool WheelScroll(ui::Window& window, ui::Point pointer, ui::Point delta) {
  window.layoutIfNeeded();
  const std::shared_ptr<ui::View> hit = window.hitTest(window.convertPointFromView(pointer, nullptr), nullptr);
  ui::ScrollView* taker = nullptr;
  for (ui::View* view = hit.get(); view; view = view->superview().get()) {
    if (dynamic_cast<ui::GLView*>(view)) return false;
    auto* scroll = dynamic_cast<ui::ScrollView*>(view);
    if (!scroll || !scroll->isScrollEnabled()) continue;
    if (!taker) taker = scroll;
    if (CanScroll(*scroll, delta)) {
      taker = scroll;
      break;
    }
  }
  if (!taker) return false;
  // While the application takes no touches (a loading box), nothing moves under the wheel either.
  auto application = ui::Application::sharedApplication();
  if (application && application->isIgnoringInteractionEvents()) return true;
  if (!CanScroll(*taker, delta)) return true;
  const ui::Point at = taker->contentOffset(), least = taker->minimumContentOffset(),
                  most = taker->maximumContentOffset();
  // Held to the range, but never pulled back into it from past an edge the other way.
  auto step = [](double from, double by, double low, double high) {
    if (by < 0) return from <= low ? from : std::max(low, from + by);
    if (by > 0) return from >= high ? from : std::min(high, from + by);
    return from;
  };
  taker->setContentOffset({step(at.x, delta.x, least.x, most.x), step(at.y, delta.y, least.y, most.y)});
  return true;
}

InputMapper::Landing InputMapper::landing(ui::Point center) const {
  const Landing free{kTwoFingerSpan, 0, false};
  if (!screen_ && !landsOn_) return free;
  const ui::Size screen = screen_ ? screen_() : ui::Size{};
  auto onScreen = [&](ui::Point p) {
    return !screen_ || (p.x >= kEdgeMargin && p.x <= screen.width - kEdgeMargin && p.y >= kEdgeMargin &&
                        p.y <= screen.height - kEdgeMargin);
  };
  // A pointer off the screen (a drag that left it) has no place to land: as before.
  if (!onScreen(center)) return free;
  const LandsOn landsOn = landsOn_ ? landsOn_(center) : LandsOn();
  // Both fingers, each kept kEdgeMargin from where it would no longer land.
  auto fits = [&](double span, double angle) {
    for (const ui::Point& p : Pair(center, span + 2 * kEdgeMargin, angle)) {
      if (!onScreen(p) || (landsOn && !landsOn(p))) return false;
    }
    return true;
  };
  if (fits(kTwoFingerSpan, 0)) return free;
  if (fits(kTwoFingerSpan, std::numbers::pi / 2)) return {kTwoFingerSpan, std::numbers::pi / 2, false};
  // The widest span that fits at any angle, the angles nearest level first.
  constexpr int kAngles = 36;
  for (double span = kTwoFingerSpan; span >= kSmallestSpan; span -= kSpanStep) {
    for (int i = 0; i < kAngles; ++i) {
      const int step = (i + 1) / 2;
      const double angle = (i % 2 ? 1 : -1) * step * std::numbers::pi / kAngles;
      if (fits(span, angle)) return {span, angle, true};
    }
  }
  // Nowhere: as before.
  return free;
}

std::vector<ui::Point> InputMapper::fingers(ui::Point pointer) const {
  switch (gesture_) {
    case Gesture::Rotation:
      return Pair(start_, pair_.span, pair_.angle + (pointer.x - start_.x) * kRadiansPerPoint);
    case Gesture::TwoFingerPan:
      return {{pointer.x - kPanSpan / 2, pointer.y}, {pointer.x + kPanSpan / 2, pointer.y}};
    case Gesture::TwoFingerTap:
      // The fingers stay where they landed: a tap, however the pointer wanders.
      return {{start_.x - 10, start_.y}, {start_.x + 10, start_.y}};
    case Gesture::Touch:
    case Gesture::None:
      return {pointer};
  }
  return {pointer};
}

void InputMapper::emit(ui::TouchPhase phase, const std::vector<ui::Point>& points, const InputSink& out, int tapCount) {
  if (auto event = touches_.touches(phase, points, now_, tapCount)) out.event(*event);
}

void InputMapper::map(const SDL_Event& event, const InputSink& out) { map(event, out, ns::monotonicNow()); }

double InputMapper::stampOfServerTime(uint32_t serverMs, uint32_t localMs, double now) {
  // Unsigned: an age across the 32-bit wrap comes out right, one from the future huge.
  const uint32_t ageMs = localMs - serverMs;
  constexpr uint32_t kLongestAgeMs = 60000;
  return ageMs <= kLongestAgeMs ? now - ageMs / 1000.0 : now;
}

void InputMapper::map(const SDL_Event& event, const InputSink& out, double timestamp) {
  now_ = timestamp;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      mapButton(event.button, true, out);
      break;
    case SDL_MOUSEBUTTONUP:
      mapButton(event.button, false, out);
      break;
    case SDL_MOUSEMOTION:
      if (gesture_ != Gesture::None && gesture_ != Gesture::TwoFingerTap)
        emit(ui::TouchPhase::Moved, fingers(toPoints(event.motion.x, event.motion.y)), out);
      break;
    case SDL_MOUSEWHEEL:
      mapWheel(event.wheel, out);
      break;
    case SDL_TEXTINPUT:
      if (event.text.text[0]) {
        out.event(Presses(event.text.text, ui::Event::Phase::Began, now_));
        out.event(Presses(event.text.text, ui::Event::Phase::Ended, now_));
      }
      break;
    case SDL_KEYDOWN:
      mapKey(event.key, true, out);
      break;
    case SDL_KEYUP:
      mapKey(event.key, false, out);
      break;
    case SDL_QUIT:
      out.command(HostCommand::Quit);
      break;
    default:
      break;
  }
}

void InputMapper::mapButton(const SDL_MouseButtonEvent& button, bool down, const InputSink& out) {
  const ui::Point point = toPoints(button.x, button.y);
  if (down) {
    // One gesture at a time: another button while one is held changes nothing.
    if (gesture_ != Gesture::None) return;
    const SDL_Keymod modifiers = modifiers_();
    if (button.button == SDL_BUTTON_RIGHT) {
      gesture_ = Gesture::Rotation;
    } else if (button.button != SDL_BUTTON_LEFT) {
      return;
    } else if (modifiers & KMOD_CTRL) {
      gesture_ = Gesture::TwoFingerTap;
    } else if (modifiers & KMOD_SHIFT) {
      gesture_ = Gesture::TwoFingerPan;
    } else {
      gesture_ = Gesture::Touch;
    }
    button_ = button.button;
    start_ = point;
    if (gesture_ == Gesture::Rotation) pair_ = landing(point);
    const int tapCount = gesture_ == Gesture::Touch ? std::max<int>(button.clicks, 1) : 1;
    emit(ui::TouchPhase::Began, fingers(point), out, tapCount);
    if (gesture_ == Gesture::Rotation && pair_.stepped) {
      pair_.span += StepApart(pair_.angle);
      emit(ui::TouchPhase::Moved, fingers(point), out);
    }
    return;
  }
  if (gesture_ == Gesture::None || button.button != button_) return;
  emit(ui::TouchPhase::Ended, fingers(point), out);
  gesture_ = Gesture::None;
  button_ = 0;
}

void InputMapper::mapWheel(const SDL_MouseWheelEvent& wheel, const InputSink& out) {
  // A pinch needs both fingers to itself; a held button's gesture goes on undisturbed.
  if (gesture_ != Gesture::None) return;
  int notches = wheel.y, across = wheel.x;
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
    notches = -notches;
    across = -across;
  }
  const ui::Point center = toPoints(wheel.mouseX, wheel.mouseY);
  // Up (away from the hand) shows what lies above; Shift turns it sideways, up to the left.
  const bool sideways = (modifiers_() & KMOD_SHIFT) != 0;
  const ui::Point delta{(across - (sideways ? notches : 0)) * kWheelStep, sideways ? 0 : -notches * kWheelStep};
  if ((delta.x != 0 || delta.y != 0) && scroll_ && scroll_(center, delta)) return;
  const Landing land = landing(center);
  for (int i = 0; i < std::abs(notches); ++i) {
    emit(ui::TouchPhase::Began, Pair(center, land.span, land.angle), out);
    // The turn starts every recogniser that waits for a finger to move, and is too small
    // to be a rotation: the spread after it counts whole, from the distance they began at.
    // Aslant, a step apart starts the track instead, and the spread counts from there.
    const double from = land.stepped ? land.span + StepApart(land.angle) : land.span;
    const double angle = land.stepped ? land.angle : land.angle + kLeadInTurn;
    const double to = notches > 0 ? from * kPinchFactor : from / kPinchFactor;
    emit(ui::TouchPhase::Moved, Pair(center, from, angle), out);
    emit(ui::TouchPhase::Moved, Pair(center, to, angle), out);
    emit(ui::TouchPhase::Ended, Pair(center, to, angle), out);
  }
}

void InputMapper::mapKey(const SDL_KeyboardEvent& key, bool down, const InputSink& out) {
  const SDL_Keycode code = key.keysym.sym;
  if (down && !key.repeat) {
    switch (code) {
      case SDLK_F2:
        out.command(HostCommand::ToggleBackground);
        return;
      case SDLK_F3:
        out.command(HostCommand::MemoryWarning);
        return;
      case SDLK_F4:
        out.command(HostCommand::Rotate);
        return;
      case SDLK_F12:
        out.command(HostCommand::Screenshot);
        return;
      case SDLK_q:
        if (key.keysym.mod & KMOD_CTRL) {
          out.command(HostCommand::Quit);
          return;
        }
        break;
      default:
        break;
    }
  }
  // Text keys arrive as text input; only the named keys are presses of their own.
  if (const char* name = KeyName(code))
    out.event(Presses(name, down ? ui::Event::Phase::Began : ui::Event::Phase::Ended, now_));
}

}  // namespace desktop
