#include "platform/launcher/Commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "platform/dispatch/Queue.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"

namespace ui {

namespace {

struct Syntax {
  Command::Verb verb;
  size_t required;  // numbers that must follow
  size_t optional;  // numbers that may follow them
  bool text;        // a word (key or file) instead of numbers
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
  };
  return verbs;
}

std::optional<double> Number(const std::string& word) {
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// One step of a script: what to do, and when, in seconds from the script's start.
struct Step {
  std::function<void(CommandTarget&, double timestamp)> action;
  double at = 0;
  bool needsCompleteFrame = false;  // a screenshot
};

constexpr int kGestureSteps = 10;

void AddTouches(std::vector<Step>& steps, TouchPhase phase, std::vector<Point> points, double at) {
  steps.push_back(
      {[phase, points](CommandTarget& target, double timestamp) { target.sendTouches(phase, points, timestamp); }, at});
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
        AddTouches(steps, TouchPhase::Began, {{n[0], n[1]}}, t);
        t += 0.05;
        AddTouches(steps, TouchPhase::Ended, {{n[0], n[1]}}, t);
        break;
      case Command::Verb::Drag: {
        const double seconds = n.size() > 4 ? n[4] : 0.3;
        const double start = t;
        AddTouches(steps, TouchPhase::Began, {{n[0], n[1]}}, start);
        for (int i = 1; i <= kGestureSteps; ++i) {
          const double f = static_cast<double>(i) / kGestureSteps;
          const Point p{n[0] + (n[2] - n[0]) * f, n[1] + (n[3] - n[1]) * f};
          AddTouches(steps, TouchPhase::Moved, {p}, start + seconds * f);
        }
        t = start + seconds;
        AddTouches(steps, TouchPhase::Ended, {{n[2], n[3]}}, t);
        break;
      }
      case Command::Verb::Pinch: {
        const double seconds = n.size() > 3 ? n[3] : 0.3;
        const double from = 200, to = 200 * n[2];
        const double start = t;
        auto fingers = [&](double d) { return std::vector<Point>{{n[0] - d / 2, n[1]}, {n[0] + d / 2, n[1]}}; };
        AddTouches(steps, TouchPhase::Began, fingers(from), start);
        for (int i = 1; i <= kGestureSteps; ++i) {
          const double f = static_cast<double>(i) / kGestureSteps;
          AddTouches(steps, TouchPhase::Moved, fingers(from + (to - from) * f), start + seconds * f);
        }
        t = start + seconds;
        AddTouches(steps, TouchPhase::Ended, fingers(to), t);
        break;
      }
      case Command::Verb::Key:
        steps.push_back({[key = command.text](CommandTarget& target, double) { target.pressKey(key); }, t});
        break;
      case Command::Verb::Screenshot:
        steps.push_back({[path = command.text](CommandTarget& target, double) {
                           if (!target.writeScreenshot(path))
                             std::fprintf(stderr, "cannot write the screenshot to %s\n", path.c_str());
                         },
                         t, true});
        break;
      case Command::Verb::Background:
      case Command::Verb::Foreground:
      case Command::Verb::MemoryWarning:
      case Command::Verb::Quit:
        steps.push_back({[verb = command.verb](CommandTarget&, double) {
                           auto application = Application::sharedApplication();
                           if (!application) return;
                           if (verb == Command::Verb::Background) application->enterBackground();
                           if (verb == Command::Verb::Foreground) application->enterForeground();
                           if (verb == Command::Verb::MemoryWarning) application->receiveMemoryWarning();
                           if (verb == Command::Verb::Quit) application->terminate();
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

// Runs the steps from `index` that are due, then waits for the next one. A step that is
// late runs at once, with the steps due before it: lateness never adds up. `frameSeen`
// says the step at `index` has had its complete frame.
void RunFrom(const std::shared_ptr<Script>& script, size_t index, bool frameSeen = false) {
  while (index < script->steps.size()) {
    const Step& step = script->steps[index];
    const double due = script->origin + step.at;
    const double now = ns::Clock::current()->now();
    if (due > now) {
      dispatch::after(due - now, dispatch::mainQueue(), [script, index] { RunFrom(script, index); });
      return;
    }
    if (step.needsCompleteFrame && !frameSeen) {
      whenFrameComplete([script, index](bool complete) {
        if (!complete) std::fprintf(stderr, "the frame was still incomplete after %g s\n", kFramePatience);
        RunFrom(script, index, true);
      });
      return;
    }
    auto live = script->target.lock();
    if (!live) return;
    // Nothing after quit: late steps must not reach an application that is ending.
    if (auto application = Application::sharedApplication(); application && application->isTerminating()) return;
    step.action(*live, due);
    ++index;
    frameSeen = false;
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
    if (syntax.text) {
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
      const bool timed = command.verb == Command::Verb::Wait ||
                         (command.verb == Command::Verb::Drag && command.numbers.size() > 4) ||
                         (command.verb == Command::Verb::Pinch && command.numbers.size() > 3);
      if (timed && command.numbers.back() < 0) return fail("a time cannot be negative");
      if (command.verb == Command::Verb::Pinch && command.numbers[2] <= 0) return fail("a scale must be positive");
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

void runCommands(const std::vector<Command>& commands, std::weak_ptr<CommandTarget> target) {
  auto script = std::make_shared<Script>();
  script->steps = Expand(commands);
  script->origin = ns::Clock::current()->now();
  script->target = std::move(target);
  dispatch::async(dispatch::mainQueue(), [script] { RunFrom(script, 0); });
}

}  // namespace ui
