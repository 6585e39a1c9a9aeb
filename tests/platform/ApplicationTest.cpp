/*
 * Drives ui::Application directly, without the launcher, through its life cycle, URL opening,
 * ignored touches and background tasks. A recording delegate and notification observers write into
 * one log, so the order between them can be checked as well as the states. Completions of openURL
 * wait for the main queue, which a test has to run before it reads the answers. Tests that set the
 * shared application clear it at the end, because it is global to the process.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// Writes each callback with the application's state at the time of the call.
class RecordingDelegate : public ui::ApplicationDelegate {
 public:
  std::string log;

  bool applicationDidFinishLaunchingWithOptions(ui::Application& app, const ui::LaunchOptions&) override {
    note("launch", app);
    return true;
  }
  void applicationWillResignActive(ui::Application& app) override { note("resign", app); }
  void applicationDidEnterBackground(ui::Application& app) override { note("background", app); }
  void applicationWillEnterForeground(ui::Application& app) override { note("foreground", app); }
  void applicationDidBecomeActive(ui::Application& app) override { note("active", app); }
  void applicationWillTerminate(ui::Application& app) override { note("terminate", app); }
  void applicationDidReceiveMemoryWarning(ui::Application& app) override { note("memory", app); }

 private:
  void note(const char* what, ui::Application& app) {
    // Indexed by the number of the state, so the letters must stay in the order of the enum:
    // active, inactive, background.
    static const char* const kStates[] = {"A", "I", "B"};
    log += std::string(what) + "(" + kStates[static_cast<int>(app.applicationState())] + ") ";
  }
};

TEST(ApplicationTest, LifeCycleCallbacksComeInThePhonesOrderWithItsStates) {
  auto app = std::make_shared<ui::Application>();
  auto delegate = std::make_shared<RecordingDelegate>();
  app->setDelegate(delegate);
  auto& center = ns::NotificationCenter::defaultCenter();
  std::vector<ns::NotificationCenter::Token> tokens;
  for (const char* name :
       {ui::ApplicationDidEnterBackgroundNotification, ui::ApplicationWillEnterForegroundNotification,
        ui::ApplicationDidReceiveMemoryWarningNotification})
    tokens.push_back(center.addObserver(name, app, [&](const ns::Notification& n) {
      // Skips the 13 characters of the common prefix; the next five are enough to tell the three
      // names apart.
      delegate->log += n.name.substr(13, 5) + " ";  // "DidEn", "WillE" or "DidRe"
    }));
  app->finishLaunching({});
  app->receiveMemoryWarning();
  app->enterBackground();
  app->enterBackground();  // already there
  app->enterForeground();
  app->enterForeground();  // already there
  app->terminate();
  app->terminate();
  app->enterBackground();  // nothing after termination
  app->receiveMemoryWarning();
  // For each event the delegate hears first and the notification follows, as in "memory(A) DidRe".
  // The state changes between callbacks: "resign" still sees the active state, and "foreground"
  // still sees the background one. The repeated calls and those after terminate() add nothing.
  EXPECT_EQ(delegate->log,
            "launch(I) active(A) memory(A) DidRe resign(A) background(B) DidEn foreground(B) WillE active(A) "
            "terminate(A) ");
  EXPECT_TRUE(app->isTerminating());
  // The center outlives this test and the observers refer to its local delegate, so they must be
  // removed before it goes.
  for (auto token : tokens) center.removeObserver(token);
}

TEST(ApplicationTest, DefaultDelegateDeclinesURLsAndShortcuts) {
  ui::Application app;
  ui::ApplicationDelegate delegate;
  EXPECT_TRUE(delegate.applicationDidFinishLaunchingWithOptions(app, {}));
  EXPECT_FALSE(delegate.applicationOpenURLOptions(app, "quenmap://l/1/2/3/", {}));
  int answers = 0;
  // A yes adds 10 and a no adds 1, so a total of 1 means the handler was called exactly once, with
  // false. No call would give 0 and two refusals 2.
  delegate.applicationPerformActionForShortcutItemCompletionHandler(app, ui::ApplicationShortcutItem("any"),
                                                                    [&](bool handled) { answers += handled ? 10 : 1; });
  EXPECT_EQ(answers, 1);
}

TEST(ApplicationTest, TerminateFromTheRunLoopStopsIt) {
  auto app = std::make_shared<ui::Application>();
  ui::Application::setSharedApplication(app);
  EXPECT_EQ(ui::Application::sharedApplication(), app);
  // Queued before the loop starts, so terminate() is called from inside run(). If it did not stop
  // the loop, the next line would never return.
  dispatch::async(dispatch::mainQueue(), [app] { app->terminate(); });
  ns::RunLoop::main().run();
  EXPECT_TRUE(app->isTerminating());
  ui::Application::setSharedApplication(nullptr);
  EXPECT_EQ(ui::Application::sharedApplication(), nullptr);
}

TEST(ApplicationTest, OpenURLKeepsWhatItOpensAndAnswersOnTheMainQueue) {
  ns::LogCapture log;
  ui::Application app;
  std::vector<std::string> answers;
  auto answer = [&](const std::string& url) {
    // The completion runs later, when the url parameter is gone, so it keeps a copy. The list is
    // held by reference and has to live until the queue has been run.
    return [&answers, url](bool opened) { answers.push_back(url + (opened ? " yes" : " no")); };
  };
  app.openURL("https://example.org/a?b=c", {}, answer("web"));
  app.openURL("mailto:help@example.org");
  // These three are refused: one has no scheme, one has nothing before the colon, and one has a
  // scheme that starts with a digit. They are neither logged nor kept, but their completions still
  // get an answer.
  app.openURL("not a url", {}, answer("text"));
  app.openURL(":no-scheme", {}, answer("colon"));
  app.openURL("1http://x", {}, answer("digit"));
  EXPECT_TRUE(answers.empty()) << "completions wait for the main queue";
  testsupport::runUntilIdle();

  EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.org/a?b=c", "mailto:help@example.org"}));
  EXPECT_EQ(answers, (std::vector<std::string>{"web yes", "text no", "colon no", "digit no"}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Opening URL https://example.org/a?b=c", "Opening URL mailto:help@example.org"}));
}

}  // namespace

TEST(ApplicationTest, IgnoredInteractionDropsTouchesUntilEveryBeginHasItsEnd) {
  testsupport::VirtualClock clock(10);
  auto app = std::make_shared<ui::Application>();
  ui::Application::setSharedApplication(app);
  auto window = ui::Window::create({{0, 0}, {100, 100}});
  window->makeKeyAndVisible();
  int taps = 0;
  window->addGestureRecognizer(ui::TapGestureRecognizer::create(nullptr, [&](ui::GestureRecognizer& recognizer) {
    // Counts only the end of the gesture, so one tap adds one whatever other states the action is
    // called for.
    if (recognizer.state() == ui::GestureRecognizerState::Ended) ++taps;
  }));
  testsupport::TouchDriver touches(window);

  // Begins are counted: two begins and one end leave a count of 1, so the second tap is dropped as
  // well.
  app->beginIgnoringInteractionEvents();
  app->beginIgnoringInteractionEvents();
  touches.tap({50, 50});
  app->endIgnoringInteractionEvents();
  EXPECT_TRUE(app->isIgnoringInteractionEvents());
  touches.tap({50, 50});
  EXPECT_EQ(taps, 0);
  app->endIgnoringInteractionEvents();
  app->endIgnoringInteractionEvents();  // one too many does not count ahead
  EXPECT_FALSE(app->isIgnoringInteractionEvents());
  touches.tap({50, 50});
  EXPECT_EQ(taps, 1);
  // Had the surplus end taken the count to -1, this begin would only bring it back to 0 and
  // touches would still get through.
  app->beginIgnoringInteractionEvents();
  EXPECT_TRUE(app->isIgnoringInteractionEvents());
  ui::Application::setSharedApplication(nullptr);
}

TEST(ApplicationTest, BackgroundTasksEndOrExpire) {
  ui::Application app;
  std::vector<std::string> heard;
  // Declared ahead of the call because the handler needs the identifier that the call returns. It
  // is captured by reference and read only when the task expires.
  ui::BackgroundTaskIdentifier second = ui::BackgroundTaskInvalid;
  const auto first = app.beginBackgroundTaskWithExpirationHandler([&] { heard.push_back("first"); });
  second = app.beginBackgroundTaskWithExpirationHandler([&] {
    heard.push_back("second");
    app.endBackgroundTask(second);
  });
  EXPECT_NE(first, ui::BackgroundTaskInvalid);
  EXPECT_NE(first, second);
  EXPECT_EQ(app.backgroundTaskCount(), 2u);
  app.endBackgroundTask(first);
  app.endBackgroundTask(first);  // ending twice does nothing
  app.endBackgroundTask(12345);
  // The first task has ended, so its handler stays silent. The second ends itself from inside its
  // handler, so the list of tasks must withstand a change while it is being expired.
  app.expireBackgroundTasks();
  EXPECT_EQ(heard, std::vector<std::string>{"second"});
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
}
