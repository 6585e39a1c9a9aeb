// What the desktop's mouse and keyboard become on the phone the launcher plays:
//
//   left button down, move, up      one touch (a double click's second press is a touch
//                                   with tap count 2; holding still is a long press)
//   wheel notch                     over a scroll view (a list, a text, a page): scrolls
//                                   it 40 points, up or down (Shift + wheel, or a
//                                   sideways wheel: left or right), as far as its content
//                                   goes; elsewhere (the map) a pinch about the pointer:
//                                   two fingers 250 points apart turn a little, then
//                                   spread to × 1.1 (up) or close to ÷ 1.1 (down)
//   right drag                      two fingers 250 points apart about the press point,
//                                   turned by 0.01 radians per point dragged sideways
//
// The two fingers of a pinch or a rotation land on the screen, as fingers do, and on the
// view the pointer is over where that view holds them to itself (the map: a finger put
// down on a bar over it, or beside it, would reach another view, and the other would pan
// the map on its own). They lie level and 250 points apart where they fit, else upright
// (beside a phone's side). Where neither fits (a corner, beside a bar or a sidebar) they
// lie at the first angle where they do, closer if they must, and spread first by a step
// that starts the map's track: a turn short of a rotation would not carry an aslant or
// closer finger 10 points along either axis. Once down they may move past the edge or
// over another view: a touch stays with the view it landed on.
//   Shift + drag                    two fingers 40 points apart, moved together
//   Ctrl + click                    two fingers down and up: a two-finger tap
//   typed text, Return, Backspace,  key presses to the first responder (a text field
//   arrows, Escape                  edits through its delegate); a held key repeats its
//                                   press, as typing does, and is released once, so a
//                                   responder that holds keys counts each key once
//   F2, F3, F4, F12, Ctrl+Q         commands for the host: background or foreground,
//                                   memory warning, rotate, screenshot, quit
//
// A pure mapping: SDL events in, window events and host commands out, so it is tested
// with synthetic SDL events and needs no display. Positions are window pixels from the
// screen's corner (the screen may lie centred in a larger window) divided by the zoom; times come from the current clock, or from the script that made the event.
//
// A recogniser takes a movement as begun only once a finger has moved some points (the
// map's track: 10 on either axis, counting nothing before), and a rotation once the
// fingers have turned 0.1 radians. The two-finger gestures are laid out so that the
// first comes before the second: the fingers are far enough apart that a turn short of a
// rotation's start carries each finger past 10 points. A wheel notch turns its fingers
// that far before it spreads them, so the whole spread counts for every recogniser and
// nothing turns; a right drag has started the track by the time it starts a rotation.
//
// Thread safety: one thread at a time.
#pragma once

#include <SDL2/SDL.h>

#include <functional>
#include <vector>

#include "platform/launcher/TouchInjector.h"
#include "platform/ui/Responder.h"

namespace ui {
class Window;
}

namespace desktop {

enum class HostCommand { ToggleBackground, MemoryWarning, Rotate, Screenshot, Quit };

// Where mapped input goes, each piece as it is made: a wheel notch is a whole pinch, and
// its touches must reach the window in each phase before they move on to the next.
struct InputSink {
  std::function<void(const ui::Event&)> event;  // for the key window
  std::function<void(HostCommand)> command;
};

// The wheel over the key window's views: the innermost scroll view under `pointer` that
// can move by `delta` (points of content) moves by it, held to its content's range; one
// that cannot move takes the wheel all the same, so that nothing under it is touched.
// False where no scroll view lies under the pointer, or a GL view (the map) does.
bool WheelScroll(ui::Window& window, ui::Point pointer, ui::Point delta);

class InputMapper {
 public:
  explicit InputMapper(double zoom = 1) : zoom_(zoom) {}
  // Window pixels per point, from now on (the window was resized).
  void setZoom(double zoom) { zoom_ = zoom; }
  // Where the screen's top left corner lies in the window, in pixels, from now on.
  void setOrigin(ui::Point pixels) { origin_ = pixels; }

  // The keyboard's modifiers when a button goes down; SDL's state unless a test sets it.
  void setModifierSource(std::function<SDL_Keymod()> source) { modifiers_ = std::move(source); }
  // The screen's size in points, where fingers may land; none (the default) lets them
  // land anywhere.
  void setScreenSource(std::function<ui::Size()> source) { screen_ = std::move(source); }
  // For two fingers about a pointer: whether a finger put down at a point (in points)
  // reaches the view under the pointer, where that view is to have both; null where any
  // place on the screen will do. None (the default) asks nothing.
  using LandsOn = std::function<bool(ui::Point finger)>;
  void setLandingSource(std::function<LandsOn(ui::Point pointer)> source) { landsOn_ = std::move(source); }
  // For the wheel: scrolls what lies under a pointer (points) by `delta` points of its
  // content and says whether anything there scrolls (then no pinch is made); none (the
  // default) scrolls nothing. WheelScroll is the window's.
  using Scroller = std::function<bool(ui::Point pointer, ui::Point delta)>;
  void setScrollSource(Scroller source) { scroll_ = std::move(source); }

  // Hands what one SDL event becomes to `out`, stamped with the current clock's time.
  void map(const SDL_Event& event, const InputSink& out);
  // The same, stamped with `timestamp` (clock seconds): a scripted event's own time.
  void map(const SDL_Event& event, const InputSink& out, double timestamp);

  // When a pointer event happened, on the current clock (`now`), from the X server's
  // stamp `serverMs` and the machine's monotonic clock in milliseconds (`localMs`), both
  // of 32 bits: a local server stamps by that clock, so however late the event is
  // handled, it keeps its age. A stamp from elsewhere (too old, or ahead of the local
  // clock) says nothing, and the event counts as happening now.
  static double stampOfServerTime(uint32_t serverMs, uint32_t localMs, double now);

  // Fingers down from the current gesture (0 between gestures).
  size_t fingersDown() const { return touches_.fingersDown(); }

 private:
  enum class Gesture { None, Touch, TwoFingerTap, Rotation, TwoFingerPan };
  ui::Point toPoints(int x, int y) const { return {(x - origin_.x) / zoom_, (y - origin_.y) / zoom_}; }
  std::vector<ui::Point> fingers(ui::Point pointer) const;
  // Where two fingers about `center` land: the span and the angle of the line between them.
  struct Landing {
    double span;
    double angle;
    bool stepped;  // the track is started by a step apart rather than by a turn
  };
  Landing landing(ui::Point center) const;
  void emit(ui::TouchPhase phase, const std::vector<ui::Point>& points, const InputSink& out, int tapCount = 1);
  void mapButton(const SDL_MouseButtonEvent& button, bool down, const InputSink& out);
  void mapWheel(const SDL_MouseWheelEvent& wheel, const InputSink& out);
  void mapKey(const SDL_KeyboardEvent& key, bool down, const InputSink& out);

  double zoom_;
  ui::Point origin_;
  std::function<SDL_Keymod()> modifiers_ = [] { return SDL_GetModState(); };
  ui::TouchInjector touches_;
  Gesture gesture_ = Gesture::None;
  Uint8 button_ = 0;           // the button that started the gesture
  ui::Point start_;            // where it started, in points
  Landing pair_{0, 0, false};  // a rotation's fingers as they landed
  std::function<ui::Size()> screen_;
  std::function<LandsOn(ui::Point)> landsOn_;
  Scroller scroll_;
  double now_ = 0;  // the time of the event being mapped
};

}  // namespace desktop
