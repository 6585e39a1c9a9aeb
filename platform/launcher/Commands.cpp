#include "platform/launcher/Commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include "platform/dispatch/Activity.h"
#include "platform/dispatch/Queue.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/ns/Clock.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLActivity.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

struct Syntax {
  Command::Verb verb;
  size_t required;    // numbers that must follow
  size_t optional;    // numbers that may follow them
  bool text;          // a word (key or file) instead of numbers
  bool line = false;  // the text is the rest of the line
};

const std::map<std::string, Syntax>& Verbs() {
  static const std::map<std::string, Syntax> verbs = {
      {"wait", {Command::Verb::Wait, 1, 0, false}},
      {"tap", {Command::Verb::Tap, 2, 0, false}},
      {"drag", {Command::Verb::Drag, 4, 1, false}},
      {"pinch", {Command::Verb::Pinch, 3, 1, false}},
      {"key", {Command::Verb::Key, 0, 0, true}},
      {"background", {Command::Verb::Background, 0, 0, false}},
      {"foreground", {Command::Verb::Foreground, 0, 0, false}},
      {"memory-warning", {Command::Verb::MemoryWarning, 0, 0, false}},
      {"screenshot", {Command::Verb::Screenshot, 0, 0, true}},
      {"quit", {Command::Verb::Quit, 0, 0, false}},
      {"long-press", {Command::Verb::LongPress, 2, 1, false}},
      {"tap-text", {Command::Verb::TapText, 0, 0, true, true}},
      {"long-press-text", {Command::Verb::LongPressText, 0, 0, true, true}},
      {"wait-text", {Command::Verb::WaitText, 0, 0, true, true}},
      {"type", {Command::Verb::Type, 0, 0, true, true}},
      {"back", {Command::Verb::Back, 0, 0, false}},
      {"open", {Command::Verb::Open, 0, 0, true, true}},
      {"wait-idle", {Command::Verb::WaitIdle, 0, 0, false}},
      {"memory", {Command::Verb::Memory, 0, 0, true}},
      {"two-finger-long-press", {Command::Verb::TwoFingerLongPress, 2, 1, false}},
      {"press-drag", {Command::Verb::PressDrag, 4, 2, false}},
      {"two-finger-swipe", {Command::Verb::TwoFingerSwipe, 4, 1, false}},
      {"wait-order", {Command::Verb::WaitOrder, 0, 0, true, true}},
      {"wait-gone", {Command::Verb::WaitGone, 0, 0, true, true}},
      {"wait-start", {Command::Verb::WaitStart, 0, 0, true, true}},
  };
  return verbs;
}

std::optional<double> Number(const std::string& word) {
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Whether the view and every view above it show: none hidden or transparent.
bool Shows(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

// Whether a finger at `point` (window points) reaches `view`: the point lies inside every
// clipping view above it and the front-most view there is the view, inside it or holds it.
bool Reaches(Window& window, const View& view, Point point) {
  for (const View* v = &view; v; v = v->superview().get()) {
    if (v != &view && !v->clipsToBounds()) continue;
    const Point local = v->convertPointFromView(point, nullptr);
    const Rect b = v->bounds();
    if (local.x < b.origin.x || local.y < b.origin.y || local.x >= b.origin.x + b.size.width ||
        local.y >= b.origin.y + b.size.height)
      return false;
  }
  const Rect w = window.bounds();
  if (point.x < 0 || point.y < 0 || point.x >= w.size.width || point.y >= w.size.height) return false;
  auto hit = window.hitTest(point, nullptr);
  return hit && (hit.get() == &view || hit->isDescendantOfView(&view) || view.isDescendantOfView(hit.get()));
}

// Whether a screen presented over its presenter and hiding it (full screen, or over its
// context) lies in front of `view` at `point`: what such a screen covers is out of sight,
// though its views stay in the window.
bool HiddenByPresentedScreen(Window& window, const View& view, Point point) {
  const View* base = &view;
  while (base->superview() && base->superview().get() != &window) base = base->superview().get();
  bool inFront = false;
  for (const auto& subview : window.subviews()) {
    if (subview.get() == base) {
      inFront = true;
      continue;
    }
    const auto* screen = inFront ? dynamic_cast<const ViewController*>(subview->nextResponder()) : nullptr;
    if (!screen || !screen->presentingViewController() || screen->isBeingDismissed()) continue;
    const ModalPresentationStyle style = screen->modalPresentationStyle();
    if (style != ModalPresentationStyle::FullScreen && style != ModalPresentationStyle::CurrentContext) continue;
    if (Shows(*subview) && RectContainsPoint(subview->frame(), point)) return true;
  }
  return false;
}

// A view's middle, in window points.
Point MiddleOf(const View& view) {
  const Rect b = view.bounds();
  return view.convertPointToView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
}

// Whether a view whose middle is there is in sight: inside the window, and not under a
// screen presented over it.
bool InSightAt(Window& window, const View& view, Point middle) {
  return RectContainsPoint(window.bounds(), middle) && !HiddenByPresentedScreen(window, view, middle);
}

// A text as it reads: the narrow spaces that set a unit off its number ("5.4 km/h" with
// a hair space) read as spaces, and a run of spaces as one, so a script names a label
// by what a reader sees.
std::string AsRead(const std::string& text) {
  static const char* const kNarrowSpaces[] = {"\u00A0", "\u2009", "\u200A", "\u202F"};
  std::string read;
  read.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    if (text[i] == ' ') length = 1;
    for (const char* space : kNarrowSpaces)
      if (!length && text.compare(i, std::strlen(space), space) == 0) length = std::strlen(space);
    if (!length) {
      read += text[i++];
      continue;
    }
    if (read.empty() || read.back() != ' ') read += ' ';
    i += length;
  }
  return read;
}

bool ReadsAs(const std::string& shown, const std::string& text) {
  return shown == text || AsRead(shown) == AsRead(text);
}

// What a view shows as text: a label's text, a button's title, a field's text or, while it
// is empty, its placeholder; nothing for other views.
std::string TextOf(const View& view) {
  if (auto label = dynamic_cast<const Label*>(&view)) return label->text();
  if (auto button = dynamic_cast<const Button*>(&view)) return button->currentTitle();
  if (auto field = dynamic_cast<const TextField*>(&view))
    return field->text().empty() ? field->placeholder() : field->text();
  return {};
}

bool ShowsText(const View& view, const std::string& text, bool start = false) {
  const std::string shown = TextOf(view);
  if (shown.empty()) return false;
  return start ? AsRead(shown).rfind(AsRead(text), 0) == 0 : ReadsAs(shown, text);
}

// The texts of a wait-order line, trimmed, in their order.
std::vector<std::string> OrderTexts(const std::string& line) {
  std::vector<std::string> texts;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find('|', start);
    std::string part = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const size_t first = part.find_first_not_of(" \t");
    const size_t last = part.find_last_not_of(" \t");
    texts.push_back(first == std::string::npos ? std::string() : part.substr(first, last - first + 1));
    if (bar == std::string::npos) return texts;
    start = bar + 1;
  }
}

// Front to back: the subviews last added first, each before its superview.
template <class Visit>
bool FrontToBack(const std::shared_ptr<View>& view, const Visit& visit) {
  const auto& subviews = view->subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    if (FrontToBack(*it, visit)) return true;
  return visit(view);
}

std::shared_ptr<View> RootOf(Window& window) { return std::static_pointer_cast<View>(window.shared_from_this()); }

// The enabled bar button item of that title on a navigation bar or toolbar in sight.
std::shared_ptr<BarButtonItem> BarItemShowing(const std::string& text) {
  Window* window = Window::keyWindow();
  if (!window) return nullptr;
  std::shared_ptr<BarButtonItem> found;
  FrontToBack(RootOf(*window), [&](const std::shared_ptr<View>& view) {
    std::vector<std::shared_ptr<BarButtonItem>> items;
    if (auto bar = std::dynamic_pointer_cast<NavigationBar>(view)) {
      if (auto top = bar->topItem()) {
        items = top->leftBarButtonItems();
        items.insert(items.end(), top->rightBarButtonItems().begin(), top->rightBarButtonItems().end());
      }
    } else if (auto toolbar = std::dynamic_pointer_cast<Toolbar>(view)) {
      items = toolbar->items();
    } else {
      return false;
    }
    if (!Shows(*view) || !Reaches(*window, *view, MiddleOf(*view))) return false;
    for (const auto& item : items) {
      if (item && item->isEnabled() && ReadsAs(item->title(), text)) {
        found = item;
        return true;
      }
    }
    return false;
  });
  return found;
}

// The navigation stack in front with a screen to go back from, searched from `controller`.
NavigationController* StackToPop(ViewController& controller) {
  const auto& children = controller.childViewControllers();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(*it)->isViewLoaded() || !(*it)->view()->window() || !Shows(*(*it)->view())) continue;
    if (auto stack = StackToPop(**it)) return stack;
  }
  auto navigation = dynamic_cast<NavigationController*>(&controller);
  return navigation && navigation->viewControllers().size() > 1 ? navigation : nullptr;
}

// The top screen goes; false when there is none to go back from.
bool GoBack() {
  Window* window = Window::keyWindow();
  auto top = window ? window->rootViewController() : nullptr;
  if (!top) return false;
  while (top->presentedViewController()) top = top->presentedViewController();
  if (auto stack = StackToPop(*top)) {
    stack->popViewController(true);
    return true;
  }
  if (top == window->rootViewController()) return false;
  top->dismissViewController(true);
  return true;
}

// A path is handed over as the device hands over files: as its file URL.
std::string AsURL(const std::string& text) {
  if (text.find(':') != std::string::npos && text[0] != '/' && text[0] != '.') return text;
  std::error_code error;
  return ns::URL::fileURLWithPath(std::filesystem::absolute(text, error).string()).absoluteString();
}

// Whether a finger reaches anything: while the application takes no touches (a loading
// box, a sliding menu) a tap goes nowhere, however plainly its text shows.
bool TakesTouches() {
  auto application = Application::sharedApplication();
  return !application || !application->isIgnoringInteractionEvents();
}

// Idle is seen on two looks in a row, so work that one block hands to the next counts.
bool Settled(const std::shared_ptr<int>& quietLooks) {
  const bool quiet = dispatch::backgroundBlocks() == 0 && ns::urlTasksInProgress() == 0 && isFrameComplete();
  *quietLooks = quiet ? *quietLooks + 1 : 0;
  return *quietLooks >= 2;
}

// What the step waits for before it runs.
enum class Gate { None, Frame, Condition };

// One step of a script: what to do, and when, in seconds from the script's start.
// An action returns false when the script cannot go on.
struct Step {
  std::function<bool(CommandTarget&, double timestamp)> action;
  double at = 0;
  Gate gate = Gate::None;
  std::function<bool()> condition{};  // Gate::Condition
  std::string timeout{};              // what a condition that never held means
  bool failsOnTimeout = false;        // and whether the script stops for it
};

constexpr int kGestureSteps = 10;
constexpr double kTapSeconds = 0.05;
constexpr double kLongPressSeconds = 0.8;
constexpr double kMoveSeconds = 0.3;
constexpr double kSwipeSeconds = 0.2;
// Points between the fingers of the two-finger verbs, side by side about their point.
constexpr double kFingerSpan = 100;

std::vector<Point> TwoFingers(Point center) {
  return {{center.x - kFingerSpan / 2, center.y}, {center.x + kFingerSpan / 2, center.y}};
}

void AddTouches(std::vector<Step>& steps, TouchPhase phase, std::vector<Point> points, double at) {
  steps.push_back({[phase, points](CommandTarget& target, double timestamp) {
                     target.sendTouches(phase, points, timestamp);
                     return true;
                   },
                   at});
}

void AddHold(std::vector<Step>& steps, std::vector<Point> points, double& t, double seconds) {
  AddTouches(steps, TouchPhase::Began, points, t);
  t += seconds;
  AddTouches(steps, TouchPhase::Ended, points, t);
}

// Fingers down where `at(0)` puts them, held still for `hold`, moved in even steps to
// `at(1)` over `seconds` without lifting, then lifted there.
void AddMove(std::vector<Step>& steps, const std::function<std::vector<Point>(double)>& at, double& t, double seconds,
             double hold = 0) {
  AddTouches(steps, TouchPhase::Began, at(0), t);
  const double start = t + hold;
  for (int i = 1; i <= kGestureSteps; ++i) {
    const double f = static_cast<double>(i) / kGestureSteps;
    AddTouches(steps, TouchPhase::Moved, at(f), start + seconds * f);
  }
  t = start + seconds;
  AddTouches(steps, TouchPhase::Ended, at(1), t);
}

// A point on the way from (n[i], n[i+1]) to (n[i+2], n[i+3]).
Point Along(const std::vector<double>& n, double f) { return {n[0] + (n[2] - n[0]) * f, n[1] + (n[3] - n[1]) * f}; }

// A wait that passes once `condition` holds, and stops the script when it never does.
void AddCondition(std::vector<Step>& steps, std::function<bool()> condition, std::string timeout, double t) {
  Step wait{[](CommandTarget&, double) { return true; }, t, Gate::Condition};
  wait.condition = std::move(condition);
  wait.timeout = std::move(timeout);
  wait.failsOnTimeout = true;
  steps.push_back(std::move(wait));
}

// Where a tap-text found its text: a place to touch, or a bar item to press.
struct Found {
  std::optional<Point> point;
  std::shared_ptr<BarButtonItem> item;
  bool look(const std::string& text, bool toTouch) {
    if (toTouch && !TakesTouches()) {
      point.reset();
      item = nullptr;
      return false;
    }
    point = pointShowingText(text, toTouch);
    item = point ? nullptr : BarItemShowing(text);
    return point || item;
  }
};

// A wait for the text, then (when `hold` is set) a finger down on it and up after that
// long, or the item pressed.
void AddTextSteps(std::vector<Step>& steps, const std::string& text, std::optional<double> hold, double& t) {
  auto found = std::make_shared<Found>();
  AddCondition(
      steps, [found, text, toTouch = hold.has_value()] { return found->look(text, toTouch); },
      "no view shows \"" + text + "\"", t);
  if (!hold) return;
  steps.push_back({[found](CommandTarget& target, double timestamp) {
                     if (found->item) {
                       found->item->press();
                       return true;
                     }
                     target.sendTouches(TouchPhase::Began, {*found->point}, timestamp);
                     return true;
                   },
                   t});
  t += *hold;
  steps.push_back({[found](CommandTarget& target, double timestamp) {
                     if (!found->item) target.sendTouches(TouchPhase::Ended, {*found->point}, timestamp);
                     return true;
                   },
                   t});
}

// The text's characters (UTF-8 code points) as keys.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    characters.push_back(text.substr(i, n));
    i += n;
  }
  return characters;
}

std::vector<Step> Expand(const std::vector<Command>& commands) {
  std::vector<Step> steps;
  double t = 0;  // the script's time
  for (const Command& command : commands) {
    const auto& n = command.numbers;
    switch (command.verb) {
      case Command::Verb::Wait:
        t += n[0];
        break;
      case Command::Verb::Tap:
        AddHold(steps, {{n[0], n[1]}}, t, kTapSeconds);
        break;
      case Command::Verb::LongPress:
        AddHold(steps, {{n[0], n[1]}}, t, n.size() > 2 ? n[2] : kLongPressSeconds);
        break;
      case Command::Verb::TwoFingerLongPress:
        AddHold(steps, TwoFingers({n[0], n[1]}), t, n.size() > 2 ? n[2] : kLongPressSeconds);
        break;
      case Command::Verb::Drag:
        AddMove(
            steps, [n](double f) { return std::vector<Point>{Along(n, f)}; }, t, n.size() > 4 ? n[4] : kMoveSeconds);
        break;
      case Command::Verb::PressDrag:
        AddMove(
            steps, [n](double f) { return std::vector<Point>{Along(n, f)}; }, t, n.size() > 5 ? n[5] : kMoveSeconds,
            n.size() > 4 ? n[4] : kLongPressSeconds);
        break;
      case Command::Verb::TwoFingerSwipe:
        AddMove(
            steps, [n](double f) { return TwoFingers(Along(n, f)); }, t, n.size() > 4 ? n[4] : kSwipeSeconds);
        break;
      case Command::Verb::Pinch: {
        const double from = 200, to = 200 * n[2];
        AddMove(
            steps,
            [n, from, to](double f) {
              const double d = from + (to - from) * f;
              return std::vector<Point>{{n[0] - d / 2, n[1]}, {n[0] + d / 2, n[1]}};
            },
            t, n.size() > 3 ? n[3] : kMoveSeconds);
        break;
      }
      case Command::Verb::Key:
        steps.push_back({[key = command.text](CommandTarget& target, double) {
                           target.pressKey(key);
                           return true;
                         },
                         t});
        break;
      case Command::Verb::Type:
        for (const std::string& key : Characters(command.text))
          steps.push_back({[key](CommandTarget& target, double) {
                             target.pressKey(key);
                             return true;
                           },
                           t});
        break;
      case Command::Verb::TapText:
        AddTextSteps(steps, command.text, kTapSeconds, t);
        break;
      case Command::Verb::LongPressText:
        AddTextSteps(steps, command.text, kLongPressSeconds, t);
        break;
      case Command::Verb::WaitText:
        AddTextSteps(steps, command.text, std::nullopt, t);
        break;
      case Command::Verb::WaitOrder:
        AddCondition(
            steps, [texts = OrderTexts(command.text)] { return textsShownInOrder(texts); },
            "the texts never showed from top to bottom as " + command.text, t);
        break;
      case Command::Verb::WaitGone:
        AddCondition(
            steps, [text = command.text] { return !pointShowingText(text, false) && !BarItemShowing(text); },
            "\"" + command.text + "\" was still shown", t);
        break;
      case Command::Verb::WaitStart:
        AddCondition(
            steps, [text = command.text] { return textStartingShown(text); },
            "no view shows a text beginning \"" + command.text + "\"", t);
        break;
      case Command::Verb::WaitIdle: {
        auto quietLooks = std::make_shared<int>(0);
        Step wait{[](CommandTarget&, double) { return true; }, t, Gate::Condition};
        wait.condition = [quietLooks] { return Settled(quietLooks); };
        wait.timeout = "the application was still busy after " + std::to_string(int(kSettlePatience)) + " s";
        steps.push_back(std::move(wait));
        break;
      }
      case Command::Verb::Back:
        steps.push_back({[](CommandTarget& target, double) {
                           if (GoBack()) return true;
                           target.fail("there is no screen to go back from");
                           return false;
                         },
                         t});
        break;
      case Command::Verb::Open:
        steps.push_back({[url = AsURL(command.text)](CommandTarget& target, double) {
                           auto application = Application::sharedApplication();
                           auto delegate = application ? application->delegate() : nullptr;
                           if (delegate && delegate->applicationOpenURLOptions(*application, url, {})) return true;
                           target.fail("the application did not open " + url);
                           return false;
                         },
                         t});
        break;
      case Command::Verb::Screenshot:
        steps.push_back({[path = command.text](CommandTarget& target, double) {
                           if (!target.writeScreenshot(path))
                             std::fprintf(stderr, "cannot write the screenshot to %s\n", path.c_str());
                           return true;
                         },
                         t, Gate::Frame});
        break;
      case Command::Verb::Memory:
        steps.push_back({[path = command.text](CommandTarget&, double) {
                           std::ifstream in("/proc/self/status");
                           const std::string status((std::istreambuf_iterator<char>(in)), {});
                           const auto kilobytes = residentKilobytes(status);
                           std::ofstream out(path, std::ios::app);
                           if (kilobytes) out << *kilobytes << "\n";
                           if (!kilobytes || !out.flush())
                             std::fprintf(stderr, "cannot note the resident set in %s\n", path.c_str());
                           return true;
                         },
                         t});
        break;
      case Command::Verb::Background:
      case Command::Verb::Foreground:
      case Command::Verb::MemoryWarning:
      case Command::Verb::Quit:
        steps.push_back({[verb = command.verb](CommandTarget&, double) {
                           auto application = Application::sharedApplication();
                           if (!application) return true;
                           if (verb == Command::Verb::Background) application->enterBackground();
                           if (verb == Command::Verb::Foreground) application->enterForeground();
                           if (verb == Command::Verb::MemoryWarning) application->receiveMemoryWarning();
                           if (verb == Command::Verb::Quit) application->terminate();
                           return true;
                         },
                         t});
        break;
    }
  }
  return steps;
}

struct Script {
  std::vector<Step> steps;
  double origin = 0;  // the clock's time at the script's start
  std::weak_ptr<CommandTarget> target;
};

// The screens, from the window's root up through what each presents, with the top of a
// navigation stack and a screen on its way out marked.
void DescribeScreens(std::ostringstream& out) {
  Window* window = Window::keyWindow();
  out << "screens:";
  for (auto screen = window ? window->rootViewController() : nullptr; screen;
       screen = screen->presentedViewController()) {
    out << ' ' << screen->className();
    if (auto* stack = dynamic_cast<NavigationController*>(screen.get()); stack && stack->topViewController())
      out << '>' << stack->topViewController()->className();
    if (screen->isBeingDismissed()) out << " (going)";
  }
}

// What stood on screen when a wait gave up: a failure seen far from its cause (a sheet
// kept waiting behind an alert, a loading box left up, work that never ended) then says
// what was in the way.
std::string InSight() {
  constexpr size_t kMostTexts = 16;
  constexpr size_t kLongestText = 40;
  std::ostringstream out;
  out << " (";
  DescribeScreens(out);
  out << "; texts in sight, front first:";
  if (Window* window = Window::keyWindow()) {
    size_t listed = 0;
    FrontToBack(RootOf(*window), [&](const std::shared_ptr<View>& view) {
      const std::string text = TextOf(*view);
      if (text.empty() || !Shows(*view) || !InSightAt(*window, *view, MiddleOf(*view))) return false;
      std::string read = AsRead(text);
      if (read.size() > kLongestText) {
        size_t cut = kLongestText;
        while (cut > 0 && (static_cast<unsigned char>(read[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        read = read.substr(0, cut) + "...";
      }
      out << (listed ? ", \"" : " \"") << read << '"';
      return ++listed == kMostTexts;
    });
  }
  if (!TakesTouches()) out << "; the application takes no touches";
  out << "; " << dispatch::backgroundBlocks() << " blocks off the main thread, " << ns::urlTasksInProgress()
      << " requests on the wire)";
  return out.str();
}

void Stop(const std::shared_ptr<Script>& script, const std::string& message) {
  if (auto live = script->target.lock()) live->fail(message);
  if (auto application = Application::sharedApplication()) application->terminate();
}

// Runs the steps from `index` that are due, then waits for the next one. A step that is
// late runs at once, with the steps due before it: lateness never adds up. `gatePassed`
// says the step at `index` has had what it waits for (a complete frame, its condition).
// After a condition the script's time starts again where the wait ended: the steps after
// it keep their distances from it, however long it took.
void RunFrom(const std::shared_ptr<Script>& script, size_t index, bool gatePassed = false) {
  while (index < script->steps.size()) {
    const Step& step = script->steps[index];
    const double due = script->origin + step.at;
    const double now = ns::Clock::current()->now();
    if (due > now) {
      dispatch::after(due - now, dispatch::mainQueue(), [script, index] { RunFrom(script, index); });
      return;
    }
    if (step.gate == Gate::Frame && !gatePassed) {
      whenFrameComplete([script, index](bool complete) {
        if (!complete) std::fprintf(stderr, "the frame was still incomplete after %g s\n", kFramePatience);
        RunFrom(script, index, true);
      });
      return;
    }
    if (step.gate == Gate::Condition && !gatePassed) {
      whenSatisfied(
          step.condition,
          [script, index](bool satisfied) {
            const Step& waited = script->steps[index];
            if (!satisfied && waited.failsOnTimeout) return Stop(script, waited.timeout + InSight());
            if (!satisfied) std::fprintf(stderr, "%s%s\n", waited.timeout.c_str(), InSight().c_str());
            script->origin = ns::Clock::current()->now() - waited.at;
            RunFrom(script, index, true);
          },
          kSettlePatience);
      return;
    }
    auto live = script->target.lock();
    if (!live) return;
    // Nothing after quit: late steps must not reach an application that is ending.
    if (auto application = Application::sharedApplication(); application && application->isTerminating()) return;
    if (!step.action(*live, script->origin + step.at)) {
      if (auto application = Application::sharedApplication()) application->terminate();
      return;
    }
    ++index;
    gatePassed = false;
  }
}

}  // namespace

std::optional<std::vector<Command>> parseCommands(const std::string& script, std::string& error) {
  std::vector<Command> commands;
  std::istringstream lines(script);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    auto found = Verbs().find(verb);
    if (found == Verbs().end()) return fail("unknown command \"" + verb + "\"");
    const Syntax& syntax = found->second;
    Command command;
    command.verb = syntax.verb;
    std::vector<std::string> rest;
    for (std::string word; words >> word;) rest.push_back(word);
    if (syntax.line) {
      // The rest of the line as it stands, spaces and all.
      // White space is the same at both ends: a CR (a script saved with CR LF line ends)
      // is no text, wherever it stands.
      static constexpr char kBlank[] = " \t\r\v\f";
      std::string text = line.substr(line.find(verb) + verb.size());
      const size_t first = text.find_first_not_of(kBlank);
      const size_t last = text.find_last_not_of(kBlank);
      if (first == std::string::npos) return fail(verb + " needs a text");
      command.text = text.substr(first, last - first + 1);
      if (command.verb == Command::Verb::WaitOrder) {
        const std::vector<std::string> texts = OrderTexts(command.text);
        if (texts.size() < 2 || std::find(texts.begin(), texts.end(), "") != texts.end())
          return fail("wait-order needs two texts or more, a bar between each two");
      }
    } else if (syntax.text) {
      if (rest.size() != 1) return fail(verb + " takes one word");
      command.text = rest[0];
      if (command.verb == Command::Verb::Key && command.text == "Space") command.text = " ";
    } else {
      if (rest.size() < syntax.required || rest.size() > syntax.required + syntax.optional)
        return fail(verb + " takes " + std::to_string(syntax.required) +
                    (syntax.optional ? " or " + std::to_string(syntax.required + syntax.optional) : "") + " numbers");
      for (const auto& word : rest) {
        auto value = Number(word);
        if (!value) return fail("\"" + word + "\" is not a number");
        command.numbers.push_back(*value);
      }
      // The numbers after the required ones are times, as is a wait's.
      const size_t firstTime = command.verb == Command::Verb::Wait ? 0 : syntax.required;
      for (size_t i = firstTime; i < command.numbers.size(); ++i)
        if (command.numbers[i] < 0) return fail("a time cannot be negative");
      if (command.verb == Command::Verb::Pinch && command.numbers[2] <= 0) return fail("a scale must be positive");
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

std::optional<long> residentKilobytes(const std::string& status) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    long kilobytes = 0;
    std::string unit;
    if (fields >> kilobytes >> unit && unit == "kB" && kilobytes >= 0) return kilobytes;
    return std::nullopt;
  }
  return std::nullopt;
}

void CommandTarget::fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

namespace {

// The middles (window points) of the views in sight that show the text, front to back.
// With `toTouch` only those a finger there reaches, and the controls first: a button
// reads as its label does, and it is the button a tap means.
std::vector<Point> MiddlesShowingText(const std::string& text, bool toTouch, bool first, bool start = false) {
  std::vector<Point> controls, others;
  Window* window = Window::keyWindow();
  if (!window) return {};
  // Where the next frame puts the text, as a touch sent there is hit-tested: a view changed
  // since the last frame (an alert given its message) is laid out first.
  window->layoutIfNeeded();
  FrontToBack(RootOf(*window), [&](const std::shared_ptr<View>& view) {
    if (!ShowsText(*view, text, start) || !Shows(*view)) return false;
    const Point middle = MiddleOf(*view);
    if (toTouch ? !Reaches(*window, *view, middle) : !InSightAt(*window, *view, middle)) return false;
    (toTouch && dynamic_cast<const Control*>(view.get()) ? controls : others).push_back(middle);
    return first && !controls.empty();
  });
  controls.insert(controls.end(), others.begin(), others.end());
  return controls;
}

}  // namespace

std::optional<Point> pointShowingText(const std::string& text, bool toTouch) {
  const std::vector<Point> middles = MiddlesShowingText(text, toTouch, true);
  if (middles.empty()) return std::nullopt;
  return middles.front();
}

bool textStartingShown(const std::string& start) { return !MiddlesShowingText(start, false, true, true).empty(); }

bool textsShownInOrder(const std::vector<std::string>& texts) {
  // Each text shown below the one before it: the highest such view of each in turn.
  double above = -std::numeric_limits<double>::infinity();
  for (const std::string& text : texts) {
    std::optional<double> next;
    for (const Point& middle : MiddlesShowingText(text, false, false))
      if (middle.y > above && (!next || middle.y < *next)) next = middle.y;
    if (!next) return false;
    above = *next;
  }
  return true;
}

std::vector<std::string> commandVerbs() {
  std::vector<std::string> verbs;
  for (const auto& [verb, syntax] : Verbs()) verbs.push_back(verb);
  return verbs;
}

void runCommands(const std::vector<Command>& commands, std::weak_ptr<CommandTarget> target) {
  auto script = std::make_shared<Script>();
  script->steps = Expand(commands);
  script->origin = ns::Clock::current()->now();
  script->target = std::move(target);
  dispatch::async(dispatch::mainQueue(), [script] { RunFrom(script, 0); });
}

}  // namespace ui
