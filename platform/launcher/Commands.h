// The launcher's scripted input (--commands FILE): a line per event, run in order on the
// main run loop by the current clock, starting right after the launch. Blank lines and
// lines starting with "#" are skipped. Points are in window points.
//
// A script keeps its own time: each event is due at its time from the script's start,
// however late the step before it ran, and carries that time as its timestamp. A busy
// machine may deliver events late and several at once, but never fewer of them, never in
// another order and never with other times, so a gesture means the same on any machine.
// A screenshot waits for a complete frame (see FrameCompletion.h).
//
//   wait SECONDS                  let the application run for a while
//   tap X Y                       one finger down and up 0.05 s later
//   drag X1 Y1 X2 Y2 [SECONDS]    one finger moved in 10 even steps (default 0.3 s)
//   pinch X Y SCALE [SECONDS]     two fingers 200 points apart about X Y, spread to
//                                 200 × SCALE in 10 steps (default 0.3 s)
//   key NAME                      a key press: its text ("a", "+") or a name such as
//                                 UpArrow, Return, Backspace, Escape, Space
//   long-press X Y [SECONDS]      one finger held still (default 0.8 s), then lifted
//   two-finger-long-press X Y [SECONDS]
//                                 two fingers 100 points apart side by side about X Y,
//                                 held still (default 0.8 s), then lifted
//   press-drag X1 Y1 X2 Y2 [HOLD] [SECONDS]
//                                 one finger down at X1 Y1 held still for HOLD (default
//                                 0.8 s), then moved without lifting to X2 Y2 in 10 even
//                                 steps (default 0.3 s), then lifted: a pin dragged after
//                                 its long press, a row moved by its reorder control
//   two-finger-swipe X1 Y1 X2 Y2 [SECONDS]
//                                 two fingers 100 points apart side by side, moved
//                                 together from about X1 Y1 to about X2 Y2 in 10 steps
//                                 (default 0.2 s)
//   tap-text LABEL                a tap on the middle of the front-most view showing the
//                                 text (a label, a button's title, a field's text or
//                                 placeholder; a control before a label of the same
//                                 text), or a press of the bar button item of that
//                                 title on a navigation bar or toolbar in sight, once
//                                 the application takes touches (no loading box up)
//   long-press-text LABEL         a long press (0.8 s) on the middle of such a view
//   wait-text LABEL               until such a view or item shows
//   wait-order LABEL|LABEL...     until views show these texts from top to bottom in this
//                                 order (each one lower on the screen than the one before)
//   wait-gone LABEL               until no view or item in sight shows the text
//   wait-start LABEL              until a view in sight shows a text that begins so (a
//                                 text ending in what a script cannot know, a time)
//   type TEXT                     the text's characters as key presses, one at a time
//   back                          the top screen goes: the front navigation stack pops,
//                                 else the screen presented on top is dismissed
//   open URL_OR_FILE              the link or file handed to the application, as the
//                                 device hands over what the user opens elsewhere
//   wait-idle                     until the application has settled: its frame is
//                                 complete, no work is queued off the main thread and no
//                                 request is on the wire
//   background | foreground | memory-warning
//   screenshot FILE               the window as it shows now
//   memory FILE                   the process's resident set in kB appended to FILE as a
//                                 line, for measuring growth over repeated rounds
//   quit                          the application terminates
//
// LABEL, TEXT and URL_OR_FILE are the rest of the line, spaces and all (a wait-order line
// is cut at its bars). A LABEL matches a text as it reads: a narrow space (a hair space
// between a number and its unit) reads as a space and a run of spaces as one, so
// "Speed: 5.4 km/h" names what a reader sees. The waits of tap-text, wait-text,
// wait-order, wait-gone, wait-start and wait-idle last as long as the machine needs (up to
// kSettlePatience seconds); the steps after them keep their times from where the wait
// ended, so a gesture after a wait is the same gesture on any machine. A text that never
// shows (or never goes, or never stands in its order), or nothing to go back from, fails
// the script: the message goes to stderr and the application terminates.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

enum class TouchPhase;

struct Command {
  enum class Verb {
    Wait,
    Tap,
    Drag,
    Pinch,
    Key,
    Background,
    Foreground,
    MemoryWarning,
    Screenshot,
    Quit,
    LongPress,
    TapText,
    LongPressText,
    WaitText,
    Type,
    Back,
    Open,
    WaitIdle,
    Memory,
    TwoFingerLongPress,
    PressDrag,
    TwoFingerSwipe,
    WaitOrder,
    WaitGone,
    WaitStart
  };
  Verb verb = Verb::Wait;
  std::vector<double> numbers;  // the verb's numbers in their order
  std::string text;             // the key, the file, the label or the text to type
};

// The commands of a script, or an error naming the first bad line ("line 3: ...").
std::optional<std::vector<Command>> parseCommands(const std::string& script, std::string& error);

// Where commands go: touches and keys as the device would deliver them, and screenshots.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // `timestamp` is the touches' time: when the script says they happen, in clock seconds.
  virtual void sendTouches(TouchPhase phase, const std::vector<Point>& points, double timestamp) = 0;
  virtual void pressKey(const std::string& key) = 0;
  virtual bool writeScreenshot(const std::string& path) = 0;
  // A step could not be done; the script stops after it. Says so on stderr by default.
  virtual void fail(const std::string& message);
};

// The resident set in kB from the text of /proc/self/status (its "VmRSS:" line), or
// nothing when the text has no such line.
std::optional<long> residentKilobytes(const std::string& status);

// The longest a script waits for a text to show or for the application to settle:
// minutes, for a machine with every core busy.
inline constexpr double kSettlePatience = 300;

// Where the front-most view showing `text` can be tapped, in window points, or nothing
// when no such view is in sight in the key window. Unless `toTouch`, a view counts while
// something a finger would hit lies over it (a label under its panel's clear button).
std::optional<Point> pointShowingText(const std::string& text, bool toTouch = true);

// Whether views in sight in the key window show the texts from top to bottom in this
// order: for each text a view lower than the one found for the text before it.
bool textsShownInOrder(const std::vector<std::string>& texts);

// Whether a view in sight in the key window shows a text that begins with `start`.
bool textStartingShown(const std::string& start);

// Every verb a script may use, in alphabetical order.
std::vector<std::string> commandVerbs();

// Starts running commands against target; each step is scheduled on the main queue, so
// the run loop keeps serving timers, the display link and drawing in between. The run
// stops where it is when the target goes away.
void runCommands(const std::vector<Command>& commands, std::weak_ptr<CommandTarget> target);

}  // namespace ui
