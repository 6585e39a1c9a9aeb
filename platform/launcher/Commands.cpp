#include "platform/launcher/Commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "platform/dispatch/Queue.h"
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

// One step of a script: what to do, then how long to let the run loop run before the next.
struct Step {
  std::function<void(CommandTarget&)> action;
  double then = 0;
};

constexpr int kGestureSteps = 10;

void AddTouches(std::vector<Step>& steps, TouchPhase phase, std::vector<Point> points, double then) {
  steps.push_back({[phase, points](CommandTarget& target) { target.sendTouches(phase, points); }, then});
}

std::vector<Step> Expand(const std::vector<Command>& commands) {
  std::vector<Step> steps;
  for (const Command& command : commands) {
    const auto& n = command.numbers;
    switch (command.verb) {
      case Command::Verb::Wait:
        steps.push_back({nullptr, n[0]});
        break;
      case Command::Verb::Tap:
        AddTouches(steps, TouchPhase::Began, {{n[0], n[1]}}, 0.05);
        AddTouches(steps, TouchPhase::Ended, {{n[0], n[1]}}, 0);
        break;
      case Command::Verb::Drag: {
        const double seconds = n.size() > 4 ? n[4] : 0.3;
        AddTouches(steps, TouchPhase::Began, {{n[0], n[1]}}, seconds / kGestureSteps);
        for (int i = 1; i <= kGestureSteps; ++i) {
          const double f = static_cast<double>(i) / kGestureSteps;
          const Point p{n[0] + (n[2] - n[0]) * f, n[1] + (n[3] - n[1]) * f};
          AddTouches(steps, TouchPhase::Moved, {p}, i < kGestureSteps ? seconds / kGestureSteps : 0);
        }
        AddTouches(steps, TouchPhase::Ended, {{n[2], n[3]}}, 0);
        break;
      }
      case Command::Verb::Pinch: {
        const double seconds = n.size() > 3 ? n[3] : 0.3;
        const double from = 200, to = 200 * n[2];
        auto fingers = [&](double d) { return std::vector<Point>{{n[0] - d / 2, n[1]}, {n[0] + d / 2, n[1]}}; };
        AddTouches(steps, TouchPhase::Began, fingers(from), seconds / kGestureSteps);
        for (int i = 1; i <= kGestureSteps; ++i) {
          AddTouches(steps, TouchPhase::Moved, fingers(from + (to - from) * i / kGestureSteps),
                     i < kGestureSteps ? seconds / kGestureSteps : 0);
        }
        AddTouches(steps, TouchPhase::Ended, fingers(to), 0);
        break;
      }
      case Command::Verb::Key:
        steps.push_back({[key = command.text](CommandTarget& target) { target.pressKey(key); }, 0});
        break;
      case Command::Verb::Screenshot:
        steps.push_back({[path = command.text](CommandTarget& target) {
                           if (!target.writeScreenshot(path))
                             std::fprintf(stderr, "cannot write the screenshot to %s\n", path.c_str());
                         },
                         0});
        break;
      case Command::Verb::Background:
      case Command::Verb::Foreground:
      case Command::Verb::MemoryWarning:
      case Command::Verb::Quit:
        steps.push_back({[verb = command.verb](CommandTarget&) {
                           auto application = Application::sharedApplication();
                           if (!application) return;
                           if (verb == Command::Verb::Background) application->enterBackground();
                           if (verb == Command::Verb::Foreground) application->enterForeground();
                           if (verb == Command::Verb::MemoryWarning) application->receiveMemoryWarning();
                           if (verb == Command::Verb::Quit) application->terminate();
                         },
                         0});
        break;
    }
  }
  return steps;
}

void RunFrom(std::shared_ptr<std::vector<Step>> steps, size_t index, std::weak_ptr<CommandTarget> target) {
  // Steps without a pause between them run in one turn; a pause lets the run loop work.
  while (index < steps->size()) {
    auto live = target.lock();
    if (!live) return;
    const Step& step = (*steps)[index++];
    if (step.action) step.action(*live);
    if (step.then > 0) {
      dispatch::after(step.then, dispatch::mainQueue(), [steps, index, target] { RunFrom(steps, index, target); });
      return;
    }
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
  auto steps = std::make_shared<std::vector<Step>>(Expand(commands));
  dispatch::async(dispatch::mainQueue(), [steps, target] { RunFrom(steps, 0, target); });
}

}  // namespace ui
