// The launcher's scripted input: the script's syntax, and a script run on the headless
// device on the virtual clock, into a window with recognisers and a text field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/launcher/ApplicationMain.h"
#include "platform/launcher/Commands.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

namespace {

using testing::HasSubstr;

TEST(CommandsTest, ScriptsParseOrNameTheirFirstBadLine) {
  std::string error;
  auto commands = ui::parseCommands(
      "# a comment\n\n  wait 0.5\ntap 10 20\ndrag 1 2 3 4\ndrag 1 2 3 4 0.5\npinch 5 6 1.5\nkey Space\nkey +\n"
      "background\nforeground\nmemory-warning\nscreenshot /tmp/x.png\nquit\n",
      error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 12u);
  EXPECT_EQ((*commands)[0].numbers, std::vector<double>{0.5});
  EXPECT_EQ((*commands)[3].numbers, (std::vector<double>{1, 2, 3, 4, 0.5}));
  EXPECT_EQ((*commands)[5].text, " ");
  EXPECT_EQ((*commands)[10].text, "/tmp/x.png");

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"jump 1 2", "line 1: unknown command \"jump\""},        {"wait 1\ntap 10", "line 2: tap takes 2 numbers"},
      {"drag 1 2 3", "line 1: drag takes 4 or 5 numbers"},     {"tap 10 y", "line 1: \"y\" is not a number"},
      {"tap 10 nan", "line 1: \"nan\" is not a number"},       {"wait -1", "line 1: a time cannot be negative"},
      {"pinch 1 2 0", "line 1: a scale must be positive"},     {"key", "line 1: key takes one word"},
      {"screenshot a b", "line 1: screenshot takes one word"}, {"quit now", "line 1: quit takes 0 numbers"},
  };
  for (const auto& [script, message] : bad) {
    SCOPED_TRACE(script);
    error.clear();
    EXPECT_FALSE(ui::parseCommands(script, error));
    EXPECT_EQ(error, message);
  }
}

// A script saved with CR LF line ends reads as the same script; a text verb followed only
// by white space, a lone CR included, is refused rather than run with an empty text.
TEST(CommandsTest, ACarriageReturnIsWhiteSpaceAtBothEndsOfALine) {
  std::string error;
  auto commands = ui::parseCommands("tap-text OK\r\nkey a\r\nwait-text  Saved \t\r\n", error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 3u);
  EXPECT_EQ((*commands)[0].text, "OK");
  EXPECT_EQ((*commands)[1].text, "a");
  EXPECT_EQ((*commands)[2].text, "Saved");
  for (const std::string verb : {"tap-text", "wait-text", "type", "open", "wait-gone"}) {
    for (const std::string tail : {"\r", "\r\n", " \r", "\t\r\n", " \r "}) {
      SCOPED_TRACE(verb + " followed by a tail of " + std::to_string(tail.size()) + " bytes");
      error.clear();
      EXPECT_FALSE(ui::parseCommands("wait 1\n" + verb + tail, error));
      EXPECT_EQ(error, "line 2: " + verb + " needs a text");
    }
  }
}

// The resident set a "memory" step notes comes from the status text's VmRSS line alone.
TEST(CommandsTest, TheResidentSetIsReadFromTheVmRSSLine) {
  const std::vector<std::pair<std::string, std::optional<long>>> cases = {
      {"Name:\torvanta\nVmPeak:\t  900000 kB\nVmRSS:\t   81234 kB\nRssAnon:\t 5000 kB\n", 81234},
      {"VmRSS: 0 kB", 0},
      {"VmHWM:\t 5 kB\nRssFile:\t 7 kB\n", std::nullopt},
      {"VmRSS:\t 12 MB\n", std::nullopt},
      {"VmRSS:\t kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [status, kilobytes] : cases) {
    SCOPED_TRACE(status);
    EXPECT_EQ(ui::residentKilobytes(status), kilobytes);
  }
  std::string error;
  auto commands = ui::parseCommands("memory /tmp/rss.txt\n", error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 1u);
  EXPECT_EQ((*commands)[0].verb, ui::Command::Verb::Memory);
  EXPECT_EQ((*commands)[0].text, "/tmp/rss.txt");
  EXPECT_FALSE(ui::parseCommands("memory", error));
  EXPECT_EQ(error, "line 1: memory takes one word");
}

// A window whose view logs its gestures and holds a text field that takes the keys.
class ScriptedDelegate : public ui::ApplicationDelegate {
 public:
  std::vector<std::string> log;
  std::shared_ptr<ui::TextField> field;

  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::LaunchOptions&) override {
    window_ = ui::Window::create();
    auto root = ui::ViewController::create();
    auto view = root->view();
    auto tap = ui::TapGestureRecognizer::create();
    tap->addTarget(this, [this](ui::GestureRecognizer& r) {
      const ui::Point p = r.locationInView(nullptr);
      log.push_back("tap " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    });
    auto pan = ui::PanGestureRecognizer::create();
    pan->addTarget(this, [this, pan = pan.get()](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Ended)
        log.push_back("pan " + std::to_string(int(pan->translationInView(nullptr).x)));
    });
    auto pinch = ui::PinchGestureRecognizer::create();
    pinch->addTarget(this, [this, pinch = pinch.get()](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Ended)
        log.push_back("pinch " + std::to_string(std::lround(pinch->scale() * 100)) + "%");
    });
    for (const auto& r : std::vector<std::shared_ptr<ui::GestureRecognizer>>{tap, pan, pinch})
      view->addGestureRecognizer(r);
    field = ui::TextField::create({{10, 600}, {200, 30}});
    view->addSubview(field);
    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    field->becomeFirstResponder();
    return true;
  }
  void applicationDidEnterBackground(ui::Application&) override { note("background"); }
  void applicationWillEnterForeground(ui::Application&) override { note("foreground"); }
  void applicationDidReceiveMemoryWarning(ui::Application&) override { note("memory warning"); }
  void applicationWillTerminate(ui::Application&) override { note("terminate"); }

 private:
  void note(const std::string& what) { log.push_back(what + "@" + std::to_string(ns::monotonicNow())); }
  std::shared_ptr<ui::Window> window_;
};

int Launch(std::vector<std::string> args) {
  args.insert(args.begin(), "orvanta");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ui::ApplicationMain(static_cast<int>(args.size()), argv.data(), nullptr, "ScriptedDelegate");
}

TEST(CommandsTest, AScriptDrivesTheHeadlessDeviceInOrderAndOnTime) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  auto delegate = std::make_shared<ScriptedDelegate>();
  ui::registerDelegateClass("ScriptedDelegate", [delegate] { return delegate; });
  const std::string shot = dir.file("shot.png");
  testsupport::WriteFile(dir.file("script"),
                         "tap 100 200\nwait 1\ndrag 100 300 250 300 0.5\nwait 1\npinch 200 400 1.5\nwait 1\n"
                         "key h\nkey i\nkey Backspace\nkey Space\n"
                         "background\nwait 2\nforeground\nmemory-warning\nscreenshot " +
                             shot + "\nmemory " + dir.file("rss") + "\nmemory " + dir.file("rss") +
                             "\nquit\ntap 1 1\n");

  const int status = Launch(
      {"--home", dir.file("home"), "--screen", "400x700@1", "--commands", dir.file("script"), "--run-for", "60"});

  EXPECT_EQ(status, 0);
  // 0.05 s of tap, 0.5 s of drag, 0.3 s of pinch and three waits of 1 s before the keys;
  // the tap after quit never comes.
  // The screenshot waits a look for a complete frame before the script goes on.
  EXPECT_EQ(delegate->log,
            (std::vector<std::string>{"tap 100,200", "pan 150", "pinch 150%", "background@3.850000",
                                      "foreground@5.850000", "memory warning@5.850000", "terminate@5.900000"}));
  EXPECT_EQ(delegate->field->text(), "h ");
  auto image = ui::Image::imageWithContentsOfFile(shot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 400);
  EXPECT_EQ(image->pixelHeight(), 700);
  // Each memory step appends the resident set of this very process.
  std::istringstream rss(testsupport::ReadFile(dir.file("rss")));
  long first = 0, second = 0, more = 0;
  EXPECT_TRUE(rss >> first >> second);
  EXPECT_FALSE(rss >> more);
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  ui::DeviceOptions::setCurrent({});
  // The registry's factory holds the delegate and with it the delegate's window: later
  // tests of this process count the windows still alive.
  ui::registerDelegateClass<ui::ApplicationDelegate>("ScriptedDelegate");
}

// Every touch's time and place, as the recognisers of the window see them.
class TouchLog : public ui::GestureRecognizer {
 public:
  static std::shared_ptr<TouchLog> create() { return make<TouchLog>(nullptr, {}); }
  std::vector<std::pair<double, double>> timesAndX;
  void touchesBegan(const std::vector<ui::Touch*>& touches) override { note(touches); }
  void touchesMoved(const std::vector<ui::Touch*>& touches) override { note(touches); }
  void touchesEnded(const std::vector<ui::Touch*>& touches) override { note(touches); }

 private:
  void note(const std::vector<ui::Touch*>& touches) {
    for (const ui::Touch* touch : touches) timesAndX.emplace_back(touch->timestamp(), touch->locationInView(nullptr).x);
  }
};

// A launch that keeps the main thread for two seconds, as on a busy machine.
class SlowDelegate : public ui::ApplicationDelegate {
 public:
  explicit SlowDelegate(testsupport::VirtualClock& clock) : clock_(clock) {}
  std::vector<std::string> log;
  std::shared_ptr<TouchLog> touches = TouchLog::create();

  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::LaunchOptions&) override {
    window_ = ui::Window::create();
    window_->addGestureRecognizer(touches);
    window_->makeKeyAndVisible();
    clock_.advance(2);
    return true;
  }
  void applicationWillTerminate(ui::Application&) override {
    log.push_back("terminate@" + std::to_string(ns::monotonicNow()));
  }

 private:
  testsupport::VirtualClock& clock_;
  std::shared_ptr<ui::Window> window_;
};

// The script keeps its own time: steps that come due while the machine is busy all run
// when it is free again, in order and with the times the script gave them, before the
// run's end (due at 1 s) takes its picture.
TEST(CommandsTest, ABusyMachineDelaysAScriptButNeitherCutsNorRetimesIt) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  auto delegate = std::make_shared<SlowDelegate>(clock);
  ui::registerDelegateClass("SlowDelegate", [delegate] { return delegate; });
  testsupport::WriteFile(dir.file("script"), "wait 0.1\ndrag 100 300 250 300 0.5\nwait 0.3\n");
  std::vector<std::string> args = {"orvanta",   "--home",       dir.file("home"),    "--screen",
                                   "400x700@1", "--commands",   dir.file("script"),  "--run-for",
                                   "1",         "--screenshot", dir.file("shot.png")};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  EXPECT_EQ(ui::ApplicationMain(static_cast<int>(args.size()), argv.data(), nullptr, "SlowDelegate"), 0);

  EXPECT_EQ(delegate->log, std::vector<std::string>{"terminate@2.050000"});
  // Down at 0.1 s, ten moves of 15 points 0.05 s apart, up where the last move went.
  std::vector<std::pair<double, double>> expected;
  for (int i = 0; i <= 10; ++i) expected.emplace_back(0.1 + 0.05 * i, 100 + 15 * i);
  expected.emplace_back(0.6, 250);
  const auto& seen = delegate->touches->timesAndX;
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(seen[i].first, expected[i].first, 1e-9) << i;
    EXPECT_NEAR(seen[i].second, expected[i].second, 1e-9) << i;
  }
  ui::DeviceOptions::setCurrent({});
  ui::registerDelegateClass<ui::ApplicationDelegate>("SlowDelegate");
}

TEST(CommandsTest, ABadScriptStopsTheLaunchWithItsLine) {
  testsupport::TempDir dir;
  ui::registerDelegateClass<ui::ApplicationDelegate>("ScriptedDelegate");
  testsupport::WriteFile(dir.file("script"), "wait 1\nfly 2\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Launch({"--home", dir.file("home"), "--commands", dir.file("script")}), 2);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("line 2: unknown command \"fly\""));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Launch({"--home", dir.file("home"), "--commands", dir.file("missing")}), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("cannot read the commands"));
  // Without an installed desktop host a window cannot be had.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Launch({"--home", dir.file("home"), "--window"}), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("no desktop window"));
  ui::DeviceOptions::setCurrent({});
}

}  // namespace
