// The script verbs that drive screens by what they show: tap-text, wait-text, type, back,
// long-press, long-press-text, open and wait-idle, on the headless device under the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Activity.h"
#include "platform/dispatch/Queue.h"
#include "platform/launcher/ApplicationMain.h"
#include "platform/launcher/Commands.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

namespace {

using testing::HasSubstr;

TEST(CommandVerbsTest, TheGestureVerbsTakeTheirPointsAndTimesAndWaitOrderItsTexts) {
  std::string error;
  auto commands = ui::parseCommands(
      "two-finger-long-press 10 20\ntwo-finger-long-press 10 20 2\npress-drag 1 2 3 4\npress-drag 1 2 3 4 0.1 0.5\n"
      "two-finger-swipe 1 2 3 4 0.4\nwait-order Port | Casino|Larvotto\nwait-gone Le Rocher\n",
      error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 7u);
  using Verb = ui::Command::Verb;
  EXPECT_EQ((*commands)[0].verb, Verb::TwoFingerLongPress);
  EXPECT_EQ((*commands)[1].numbers, (std::vector<double>{10, 20, 2}));
  EXPECT_EQ((*commands)[2].verb, Verb::PressDrag);
  EXPECT_EQ((*commands)[3].numbers, (std::vector<double>{1, 2, 3, 4, 0.1, 0.5}));
  EXPECT_EQ((*commands)[4].verb, Verb::TwoFingerSwipe);
  EXPECT_EQ((*commands)[5].verb, Verb::WaitOrder);
  EXPECT_EQ((*commands)[5].text, "Port | Casino|Larvotto");
  EXPECT_EQ((*commands)[6].verb, Verb::WaitGone);
  EXPECT_EQ((*commands)[6].text, "Le Rocher");

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"two-finger-long-press 1", "line 1: two-finger-long-press takes 2 or 3 numbers"},
      {"press-drag 1 2 3 4 -1", "line 1: a time cannot be negative"},
      {"press-drag 1 2 3 4 0.5 -1", "line 1: a time cannot be negative"},
      {"two-finger-swipe 1 2 3", "line 1: two-finger-swipe takes 4 or 5 numbers"},
      {"wait-order Port", "line 1: wait-order needs two texts or more, a bar between each two"},
      {"wait-order Port||Casino", "line 1: wait-order needs two texts or more, a bar between each two"},
      {"wait-gone", "line 1: wait-gone needs a text"},
      {"wait-start", "line 1: wait-start needs a text"},
  };
  for (const auto& [script, message] : bad) {
    SCOPED_TRACE(script);
    error.clear();
    EXPECT_FALSE(ui::parseCommands(script, error));
    EXPECT_EQ(error, message);
  }
  // Every verb is one of the listed ones, which --help shows.
  const std::vector<std::string> verbs = ui::commandVerbs();
  for (const char* verb : {"memory", "press-drag", "two-finger-swipe", "two-finger-long-press", "wait-order",
                           "wait-gone", "wait-start", "tap-text", "quit"})
    EXPECT_NE(std::find(verbs.begin(), verbs.end(), verb), verbs.end()) << verb;
}

TEST(CommandVerbsTest, TextVerbsTakeTheRestOfTheLineAndGesturesTheirNumbers) {
  std::string error;
  auto commands = ui::parseCommands(
      "tap-text   Save the pin  \nlong-press-text Monaco-Ville\nwait-text Favorites\r\ntype Le Rocher, "
      "2\nback\nlong-press 10 20\n"
      "long-press 10 20 1.5\nopen quenmap://l/1/2/3/\nopen /tmp/my track.gpx\nwait-idle\n",
      error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 10u);
  using Verb = ui::Command::Verb;
  const std::vector<std::pair<Verb, std::string>> expected = {{Verb::TapText, "Save the pin"},
                                                              {Verb::LongPressText, "Monaco-Ville"},
                                                              {Verb::WaitText, "Favorites"},
                                                              {Verb::Type, "Le Rocher, 2"},
                                                              {Verb::Back, ""},
                                                              {Verb::LongPress, ""},
                                                              {Verb::LongPress, ""},
                                                              {Verb::Open, "quenmap://l/1/2/3/"},
                                                              {Verb::Open, "/tmp/my track.gpx"},
                                                              {Verb::WaitIdle, ""}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*commands)[i].verb, expected[i].first) << i;
    EXPECT_EQ((*commands)[i].text, expected[i].second) << i;
  }
  EXPECT_EQ((*commands)[6].numbers, (std::vector<double>{10, 20, 1.5}));

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"tap-text", "line 1: tap-text needs a text"},
      {"type   ", "line 1: type needs a text"},
      {"back now", "line 1: back takes 0 numbers"},
      {"wait-idle 2", "line 1: wait-idle takes 0 numbers"},
      {"long-press 1", "line 1: long-press takes 2 or 3 numbers"},
      {"long-press 1 2 -1", "line 1: a time cannot be negative"},
  };
  for (const auto& [script, message] : bad) {
    SCOPED_TRACE(script);
    error.clear();
    EXPECT_FALSE(ui::parseCommands(script, error));
    EXPECT_EQ(error, message);
  }
}

// A navigation stack: the first screen has a "Next" button, a long-press area and a
// "Covered" label under a view that takes its touches; the second a title label, a name
// field and a "Save" bar item.
class VerbsDelegate : public ui::ApplicationDelegate {
 public:
  std::vector<std::string> log;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<ui::NavigationController> stack;
  // Shared with the work, which may outlive the delegate by a moment.
  std::shared_ptr<std::atomic<bool>> workDone = std::make_shared<std::atomic<bool>>(false);
  bool startsWork = false;
  // When the application takes no touches for a second of clock time: from its launch, or
  // from the moment a finger comes down on "Next" (a loading box that goes up meanwhile).
  enum class Busy { Never, AtLaunch, OnTouchDown } busy = Busy::Never;

  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::LaunchOptions&) override {
    window_ = ui::Window::create();
    auto first = ui::ViewController::create();
    auto view = first->view();
    auto next = ui::Button::create();
    next->setFrame({{50, 150}, {120, 44}});
    next->setTitle("Next", ui::ControlStateNormal);
    next->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { pushSecond(); });
    if (busy == Busy::OnTouchDown)
      next->addTarget(this, ui::ControlEventTouchDown, [](ui::Control&) { IgnoreTouchesForASecond(); });
    if (busy == Busy::AtLaunch) IgnoreTouchesForASecond();
    view->addSubview(next);
    auto hold = ui::Label::create({{200, 400}, {100, 30}});
    hold->setText("Hold me");
    view->addSubview(hold);
    auto covered = ui::Label::create({{50, 250}, {120, 30}});
    covered->setText("Covered");
    view->addSubview(covered);
    // A unit text as the panels set it: a hair space before each unit, parts three
    // spaces apart.
    auto units = ui::Label::create({{50, 320}, {300, 30}});
    units->setText("Speed: 5.4\u200Akm/h   Altitude: 16\u200Am \u00B13");
    view->addSubview(units);
    auto cover = ui::View::create({{40, 240}, {200, 60}});
    view->addSubview(cover);
    auto press = ui::LongPressGestureRecognizer::create();
    press->addTarget(this, [this](ui::GestureRecognizer& r) {
      if (r.state() != ui::GestureRecognizerState::Began) return;
      const ui::Point p = r.locationInView(nullptr);
      log.push_back("long press " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    });
    view->addGestureRecognizer(press);
    stack = ui::NavigationController::create(first);
    window_->setRootViewController(stack);
    window_->makeKeyAndVisible();
    if (startsWork) {
      auto tap = ui::TapGestureRecognizer::create();
      tap->addTarget(this, [this](ui::GestureRecognizer&) { log.push_back(*workDone ? "tap after work" : "tap"); });
      view->addGestureRecognizer(tap);
      // Work off the main thread that ends only once the main thread has let it, a
      // second of clock time on.
      auto go = std::make_shared<std::atomic<bool>>(false);
      dispatch::after(1, dispatch::mainQueue(), [go] { *go = true; });
      dispatch::async(dispatch::globalQueue(), [done = workDone, go] {
        while (!*go) std::this_thread::yield();
        *done = true;
      });
    }
    return true;
  }
  bool applicationOpenURLOptions(ui::Application&, const std::string& url, const ui::OpenURLOptions&) override {
    log.push_back("open " + url);
    return true;
  }

 private:
  static void IgnoreTouchesForASecond() {
    ui::Application::sharedApplication()->beginIgnoringInteractionEvents();
    dispatch::after(1, dispatch::mainQueue(),
                    [] { ui::Application::sharedApplication()->endIgnoringInteractionEvents(); });
  }
  void pushSecond() {
    auto second = ui::ViewController::create();
    second->navigationItem()->setTitle("Second");
    auto title = ui::Label::create({{50, 150}, {200, 30}});
    title->setText("The second screen");
    second->view()->addSubview(title);
    field = ui::TextField::create({{50, 250}, {250, 34}});
    field->setPlaceholder("Name");
    second->view()->addSubview(field);
    second->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithTitle(
        "Save", ui::BarButtonItemStyle::Done, [this](ui::BarButtonItem&) { log.push_back("save " + field->text()); }));
    stack->pushViewController(second, true);
  }
  std::shared_ptr<ui::Window> window_;
};

struct ScriptRun {
  int status = -1;
  std::string err;
};

ScriptRun Launch(const testsupport::TempDir& dir, const std::string& script,
                 const char* delegateName = "VerbsDelegate") {
  testsupport::WriteFile(dir.file("script"), script);
  std::vector<std::string> args = {"orvanta",    "--home",           dir.file("home"), "--screen", "400x700@1",
                                   "--commands", dir.file("script"), "--run-for",      "600"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  testing::internal::CaptureStderr();
  ScriptRun run;
  run.status = ui::ApplicationMain(static_cast<int>(args.size()), argv.data(), nullptr, delegateName);
  run.err = testing::internal::GetCapturedStderr();
  ui::DeviceOptions::setCurrent({});
  return run;
}

class CommandVerbsRun : public testing::Test {
 protected:
  void SetUp() override {
    ui::registerDelegateClass("VerbsDelegate", [delegate = delegate] { return delegate; });
  }
  void TearDown() override { ui::registerDelegateClass<ui::ApplicationDelegate>("VerbsDelegate"); }
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  std::shared_ptr<VerbsDelegate> delegate = std::make_shared<VerbsDelegate>();
};

TEST_F(CommandVerbsRun, AScriptFindsWhatTheScreensShowTypesGoesBackAndOpens) {
  const ScriptRun run = Launch(
      dir,
      "tap-text Next\nwait-text The second screen\ntap-text Name\ntype Le Rocher\n"
      "tap-text Save\nback\nwait-text Next\nlong-press 300 500\nlong-press-text Hold me\nopen quenmap://l/1/2/3/\n"
      "open relative/file.gpx\nquit\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(delegate->field->text(), "Le Rocher");
  const std::string file = "file://" + (std::filesystem::current_path() / "relative/file.gpx").string();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"save Le Rocher", "long press 300,500", "long press 250,415",
                                                     "open quenmap://l/1/2/3/", "open " + file}));
  EXPECT_EQ(delegate->stack->viewControllers().size(), 1u);
}

TEST_F(CommandVerbsRun, ATextThatNeverShowsOrACoveredOneFailsTheScriptThere) {
  for (const std::string missing : {"Nowhere", "Covered"}) {
    SCOPED_TRACE(missing);
    delegate = std::make_shared<VerbsDelegate>();
    SetUp();
    const ScriptRun run = Launch(dir, "tap-text " + missing + "\nopen quenmap://never\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("no view shows \"" + missing + "\""));
    // The failure says what stood on screen instead, units read as a reader reads them.
    EXPECT_THAT(run.err, HasSubstr("screens: NavigationController>"));
    EXPECT_THAT(run.err, HasSubstr("\"Hold me\""));
    EXPECT_THAT(run.err, HasSubstr("\"Speed: 5.4 km/h Altitude: 16 m \u00B13\""));
    EXPECT_THAT(run.err, HasSubstr("0 blocks off the main thread, 0 requests on the wire"));
    EXPECT_TRUE(delegate->log.empty());
  }
}

// Waiting asks only that the text is in sight: a label under a view that takes its touches
// (a panel's text under the panel's button) still shows it.
TEST_F(CommandVerbsRun, WaitTextSeesACoveredLabelThatTapTextCannotReach) {
  const ScriptRun run = Launch(dir, "wait-text Covered\nopen quenmap://seen\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(delegate->log, std::vector<std::string>{"open quenmap://seen"});
}

// A label is named by what a reader sees: narrow spaces read as spaces and a run of
// spaces as one; a text that reads otherwise still fails.
TEST_F(CommandVerbsRun, ALabelWithUnitsIsFoundByWhatItReads) {
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"Speed: 5.4 km/h Altitude: 16 m \u00B13", true},
      {"Speed: 5.4 km/h   Altitude: 16 m \u00B13", true},
      {"Speed: 5.4\u200Akm/h   Altitude: 16\u200Am \u00B13", true},
      {"Speed: 5.4km/h Altitude: 16m \u00B13", false},
      {"Speed: 5.4 km/h", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    delegate = std::make_shared<VerbsDelegate>();
    SetUp();
    const ScriptRun run = Launch(dir, std::string("wait-text ") + c.text + "\nopen quenmap://seen\n");
    EXPECT_EQ(run.status, c.found ? 0 : 1) << run.err;
    EXPECT_EQ(delegate->log, c.found ? std::vector<std::string>{"open quenmap://seen"} : std::vector<std::string>{});
  }
}

TEST_F(CommandVerbsRun, BackWithNothingToGoBackFromFailsTheScript) {
  const ScriptRun run = Launch(dir, "back\nopen quenmap://never\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("there is no screen to go back from"));
  EXPECT_TRUE(delegate->log.empty());
}

// The tap after wait-idle comes once the work off the main thread has ended, however
// long that takes; without the wait it comes while the work still runs.
TEST_F(CommandVerbsRun, WaitIdleWaitsForWorkOffTheMainThread) {
  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle);
    delegate = std::make_shared<VerbsDelegate>();
    delegate->startsWork = true;
    SetUp();
    const ScriptRun run = Launch(dir, std::string(idle ? "wait-idle\n" : "") + "tap 300 600\nwait 2\nquit\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(delegate->log, std::vector<std::string>{idle ? "tap after work" : "tap"});
    if (idle) {
      EXPECT_EQ(dispatch::backgroundBlocks(), 0u);
    }
  }
}

// A tap on a text waits until the application takes touches, and a tap it took ends even
// when it stops taking them meanwhile: neither the touch nor its lift is lost.
TEST_F(CommandVerbsRun, TapTextWaitsWhileTheApplicationTakesNoTouches) {
  for (const auto busy : {VerbsDelegate::Busy::AtLaunch, VerbsDelegate::Busy::OnTouchDown}) {
    SCOPED_TRACE(static_cast<int>(busy));
    delegate = std::make_shared<VerbsDelegate>();
    delegate->busy = busy;
    SetUp();
    const ScriptRun run = Launch(dir, "tap-text Next\nwait-text The second screen\nquit\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(delegate->stack->viewControllers().size(), 2u);
  }
}

// A screen for the gesture verbs: a map-like area with a two-finger long press, a long
// press whose finger then drags, and a two-finger downward swipe; labels at known heights;
// and a button under a label of the same text.
class GestureVerbsDelegate : public ui::ApplicationDelegate {
 public:
  std::vector<std::string> log;
  std::shared_ptr<ui::Label> gone;

  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::LaunchOptions&) override {
    window_ = ui::Window::create();
    auto screen = ui::ViewController::create();
    auto view = screen->view();
    auto area = ui::View::create({{0, 300}, {400, 400}});
    view->addSubview(area);
    auto point = [](ui::GestureRecognizer& r, size_t touch) {
      const ui::Point p = r.locationOfTouch(touch, nullptr);
      return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    };
    auto twoFingers = ui::LongPressGestureRecognizer::create();
    twoFingers->setNumberOfTouchesRequired(2);
    twoFingers->addTarget(this, [this, point](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Began)
        log.push_back("two-finger long press " + point(r, 0) + " " + point(r, 1));
    });
    area->addGestureRecognizer(twoFingers);
    auto press = ui::LongPressGestureRecognizer::create();
    press->addTarget(this, [this, point](ui::GestureRecognizer& r) {
      if (r.state() == ui::GestureRecognizerState::Began) log.push_back("grabbed at " + point(r, 0));
      if (r.state() == ui::GestureRecognizerState::Ended) log.push_back("dropped at " + point(r, 0));
    });
    area->addGestureRecognizer(press);
    auto swipe = ui::SwipeGestureRecognizer::create();
    swipe->setNumberOfTouchesRequired(2);
    swipe->setDirection(ui::SwipeGestureRecognizerDirectionDown);
    swipe->addTarget(this, [this](ui::GestureRecognizer&) { log.push_back("two-finger swipe down"); });
    area->addGestureRecognizer(swipe);

    auto button = ui::Button::create();
    button->setFrame({{50, 100}, {120, 44}});
    button->setTitle("Import", ui::ControlStateNormal);
    button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) {
      log.push_back("import pressed");
      gone->setHidden(true);
    });
    view->addSubview(button);
    // The screen's title reads the same, in front of everything.
    auto title = ui::Label::create({{50, 20}, {200, 30}});
    title->setText("Import");
    for (const auto& [text, y] : std::vector<std::pair<const char*, double>>{{"Port", 160}, {"Casino", 200}}) {
      auto label = ui::Label::create({{200, y}, {150, 30}});
      label->setText(text);
      view->addSubview(label);
    }
    gone = ui::Label::create({{200, 240}, {150, 30}});
    gone->setText("Larvotto");
    view->addSubview(gone);
    view->addSubview(title);
    window_->setRootViewController(screen);
    window_->makeKeyAndVisible();
    return true;
  }
  // quenmap://present/full and quenmap://present/over put a screen in front, hiding the
  // one under it or letting it show through.
  bool applicationOpenURLOptions(ui::Application&, const std::string& url, const ui::OpenURLOptions&) override {
    log.push_back("open " + url);
    if (url.rfind("quenmap://present/", 0) == 0) {
      auto front = ui::ViewController::create();
      front->setModalPresentationStyle(url.ends_with("full") ? ui::ModalPresentationStyle::FullScreen
                                                             : ui::ModalPresentationStyle::OverFullScreen);
      auto label = ui::Label::create({{200, 500}, {150, 30}});
      label->setText("In front");
      front->view()->addSubview(label);
      window_->rootViewController()->presentViewController(front, true);
    }
    return true;
  }

 private:
  std::shared_ptr<ui::Window> window_;
};

class GestureVerbsRun : public testing::Test {
 protected:
  void SetUp() override {
    ui::registerDelegateClass("GestureVerbsDelegate", [delegate = delegate] { return delegate; });
  }
  void TearDown() override { ui::registerDelegateClass<ui::ApplicationDelegate>("GestureVerbsDelegate"); }
  ScriptRun run(const std::string& script) { return Launch(dir, script, "GestureVerbsDelegate"); }
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  std::shared_ptr<GestureVerbsDelegate> delegate = std::make_shared<GestureVerbsDelegate>();
};

TEST_F(GestureVerbsRun, TwoFingersPressAndSwipeAndAFingerHeldDrags) {
  const ScriptRun result =
      run("two-finger-long-press 200 400\npress-drag 100 500 300 600\npress-drag 100 500 300 600 0.1\n"
          "two-finger-swipe 200 350 200 550\nquit\n");
  EXPECT_EQ(result.status, 0) << result.err;
  // Held too short, the last drag grabs nothing.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"two-finger long press 150,400 250,400", "grabbed at 100,500",
                                                     "dropped at 300,600", "two-finger swipe down"}));
}

// tap-text takes the button, not the title in front that reads the same; wait-order
// passes for texts from top to bottom, wait-gone once the text has gone and wait-start
// for a text that begins so (not one that holds it further in).
TEST_F(GestureVerbsRun, TapTextPrefersTheButtonAndTheWaitsSeeOrderAndAbsence) {
  const ScriptRun result =
      run("wait-order Import|Port|Casino|Larvotto\nwait-gone Nowhere\ntap-text Import\nwait-gone Larvotto\n"
          "wait-order Port | Casino\nwait-start Cas\nwait-start Por\nopen quenmap://done\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"import pressed", "open quenmap://done"}));

  for (const auto& [script, message] : std::vector<std::pair<std::string, std::string>>{
           {"wait-order Casino|Port", "the texts never showed from top to bottom as Casino|Port"},
           {"wait-gone Casino", "\"Casino\" was still shown"},
           {"wait-start asino", "no view shows a text beginning \"asino\""}}) {
    SCOPED_TRACE(script);
    delegate = std::make_shared<GestureVerbsDelegate>();
    SetUp();
    const ScriptRun failed = run(script + "\nopen quenmap://never\n");
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.err, HasSubstr(message));
    EXPECT_TRUE(delegate->log.empty());
  }
}

// The texts of a screen under one presented full screen are out of sight for the waits,
// though its views stay in the window; under a screen that lets it show through they are
// still seen.
TEST_F(GestureVerbsRun, TheWaitsSeeNothingUnderAScreenPresentedFullScreen) {
  const struct {
    const char* script;
    const char* failure;  // null when the script passes
  } cases[] = {
      {"open quenmap://present/full\nwait-text In front\nwait-gone Casino\n", nullptr},
      {"open quenmap://present/full\nwait-text In front\nwait-text Casino\n", "no view shows \"Casino\""},
      {"open quenmap://present/full\nwait-text In front\nwait-order Port|In front\n",
       "the texts never showed from top to bottom as Port|In front"},
      {"open quenmap://present/over\nwait-text In front\nwait-order Port|Casino|In front\n", nullptr},
      {"open quenmap://present/over\nwait-text In front\nwait-gone Casino\n", "\"Casino\" was still shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    delegate = std::make_shared<GestureVerbsDelegate>();
    SetUp();
    const ScriptRun result = run(std::string(c.script) + "open quenmap://done\n");
    EXPECT_EQ(result.status, c.failure ? 1 : 0) << result.err;
    if (c.failure) {
      EXPECT_THAT(result.err, HasSubstr(c.failure));
    }
    // A failed wait stops the script before its last line.
    EXPECT_EQ(delegate->log.size(), c.failure ? 1u : 2u);
  }
}

}  // namespace
