/*
 * Calls ui::ApplicationMain inside the test process with made-up command lines and checks the exit
 * status, the error output and the state the run leaves behind. Tests register a delegate class
 * under a name, then pass that name through Launch(), which builds argv and captures stderr.
 * Status 2 stands for a wrong command line, 1 for a run that could not start or failed at its
 * screenshot, and 0 for a good run. Locale, device options, class names and program usage are
 * process-wide, so they outlast a run unless they are put back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/launcher/ApplicationMain.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Locale.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

namespace {

using testing::HasSubstr;

struct Result {
  int status;
  std::string err;
};

// Takes the arguments by value because it puts a program path in front of them and hands out
// pointers to their characters. Errors are expected to start with "orvanta: ", so only the last
// part of that path is used as the program's name.
Result Launch(std::vector<std::string> args, const char* applicationClass, const char* delegateClass) {
  args.insert(args.begin(), "/some/where/orvanta");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here until
  // ApplicationMain returns.
  for (auto& arg : args) argv.push_back(arg.data());
  // As in a real main(), argv ends with a null pointer that argc does not count: one option gives
  // an argc of 2 and three entries.
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  const int status = ui::ApplicationMain(static_cast<int>(args.size()), argv.data(), applicationClass, delegateClass);
  return {status, testing::internal::GetCapturedStderr()};
}

// Counts newlines, not pieces of text, so a result of 1 also proves that the message ends its
// line.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Adds nothing to the base class. Having a type of its own lets the delegate tell by dynamic_cast
// that the registered class was created and not a plain Application.
class TestApplication : public ui::Application {};

// Records the callbacks with the clock time and ticks a 2-second timer while it runs.
class LaunchDelegate : public ui::ApplicationDelegate {
 public:
  std::string log;
  int ticks = 0;
  bool sharedApplicationWasOurs = false;

  bool applicationDidFinishLaunchingWithOptions(ui::Application& app, const ui::LaunchOptions& options) override {
    note("launch");
    // Three things must hold during the launch callback: the shared application is already set to
    // this very object, it has the registered class, and a start from the command line carries no
    // launch options.
    sharedApplicationWasOurs = ui::Application::sharedApplication().get() == &app &&
                               dynamic_cast<TestApplication*>(&app) != nullptr && options.empty();
    // The block uses this object, so the timer is kept in a field and stopped in the terminate
    // callback.
    timer_ = ns::Timer::scheduledTimer(2, true, [this](ns::Timer&) { ++ticks; });
    return true;
  }
  void applicationDidBecomeActive(ui::Application&) override { note("active"); }
  void applicationWillTerminate(ui::Application&) override {
    note("terminate");
    timer_->invalidate();
  }

 private:
  // The time is cut to whole seconds, so a call at 5.0 is written as "terminate@5 ", with a space
  // that separates it from the next entry.
  void note(const char* what) { log += std::string(what) + "@" + std::to_string(int(ns::monotonicNow())) + " "; }
  std::shared_ptr<ns::Timer> timer_;
};

class ApplicationMainTest : public testing::Test {
 protected:
  // Lets work still waiting on the main queue finish first, then drops the locale, languages and
  // device a run has set. Without this a later test would start as a German tablet.
  void TearDown() override {
    testsupport::runUntilIdle();
    ns::Locale::setCurrentLocaleIdentifier(std::nullopt);
    ns::Locale::setPreferredLanguages(std::nullopt);
    ui::DeviceOptions::setCurrent({});
  }
};

TEST_F(ApplicationMainTest, UsageErrorsPrintTheUsageAndExitWithStatus2) {
  // The cases cover unknown options, missing values, values of the wrong form and values out of
  // range. "390x844" lacks the scale after "@", and "0x10" and "inf" are refused although C's
  // strtod would read both as numbers.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--open-url", "quenmap://l/1/2/3/"},
      {"stray"},
      {"--home"},
      {"--home="},
      {"--device", "watch"},
      {"--screen", "12"},
      {"--screen", "390x844"},
      {"--screen", "0x844@3"},
      {"--screen", "axb@c"},
      {"--screen", "390x844@-1"},
      {"--run-for", "soon"},
      {"--run-for", "-1"},
      {"--run-for", "0x10"},
      {"--run-for", "inf"},
      {"--locale", "x"},
      {"--locale", "de__DE"},
      {"--locale", "de_DE.UTF-8"},
      {"--window=yes"},
      {"--window-zoom", "0"},
      {"--window-zoom", "9"},
      {"--window-zoom", "two"},
      {"--commands="},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    // The delegate name is not registered either, which alone would give status 1. Getting 2 shows
    // that the command line is checked before the classes are looked up.
    Result result = Launch(args, "TestApplication", "NoSuchDelegate");
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("orvanta: "));
    EXPECT_THAT(result.err, HasSubstr("usage: orvanta [options]"));
  }
}

TEST_F(ApplicationMainTest, MissingClassesPrintOneLineAndExitWithStatus1) {
  // This test registers neither class. The one line printed is about the delegate and quotes its
  // name, so a missing delegate is reported ahead of a missing application class.
  Result noDelegate = Launch({"--run-for", "1"}, "VexilApplication", "VexilAppDelegate");
  EXPECT_EQ(noDelegate.status, 1);
  EXPECT_EQ(Lines(noDelegate.err), 1u);
  EXPECT_THAT(noDelegate.err, HasSubstr("no application delegate"));
  EXPECT_THAT(noDelegate.err, HasSubstr("\"VexilAppDelegate\""));

  // With a delegate that exists, the next two launches can fail only for the reason each is about:
  // first the application class, then the resources folder.
  ui::registerDelegateClass<ui::ApplicationDelegate>("PlainDelegate");
  Result noApplication = Launch({}, "NoSuchApplication", "PlainDelegate");
  EXPECT_EQ(noApplication.status, 1);
  EXPECT_EQ(Lines(noApplication.err), 1u);
  EXPECT_THAT(noApplication.err, HasSubstr("\"NoSuchApplication\""));

  // A null application class is allowed and means the default one, so the missing folder is what
  // stops this run.
  Result noResources = Launch({"--resources", "/no/such/folder"}, nullptr, "PlainDelegate");
  EXPECT_EQ(noResources.status, 1);
  EXPECT_EQ(Lines(noResources.err), 1u);
}

TEST_F(ApplicationMainTest, RunsTheRegisteredClassesOnTheDeviceUntilRunForHasPassed) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  const std::string home = (dir.path() / "home").string();
  auto delegate = std::make_shared<LaunchDelegate>();
  ui::registerApplicationClass<TestApplication>("TestApplication");
  // The factory returns the object the test already holds instead of a new one, so its log and
  // ticks can be read after the run is over.
  ui::registerDelegateClass("LaunchDelegate", [delegate] { return delegate; });

  // Options are given both ways, with the value as the next argument ("--home") and joined by "="
  // ("--resources="), and both must work.
  Result result = Launch({"--home", home, "--resources=" + dir.path().string(), "--run-for", "5", "--device", "tablet",
                          "--screen", "1024x768@2", "--locale", "de-DE"},
                         "TestApplication", "LaunchDelegate");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(delegate->log, "launch@0 active@0 terminate@5 ");
  // A repeating 2-second timer in a 5-second run fires at 2 and 4. The next time would be 6, after
  // the end.
  EXPECT_EQ(delegate->ticks, 2);
  EXPECT_TRUE(delegate->sharedApplicationWasOurs);
  EXPECT_EQ(clock.now(), 5);
  EXPECT_EQ(ui::Application::sharedApplication(), nullptr);

  // The test never creates the home folder itself, so the launcher has to make it along with these
  // folders.
  for (const char* sub : {"Library/Caches", "Library/Preferences", "Documents", "tmp"})
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(home) / sub)) << sub;
  EXPECT_EQ(ns::Sandbox::home(), home);
  EXPECT_EQ(ns::Sandbox::resourcesDirectory(), dir.path().string());
  // The one "--locale" value is kept in two forms: the locale identifier has an underscore, while
  // the preferred language keeps the hyphen as typed.
  EXPECT_EQ(ns::Locale::currentLocaleIdentifier(), "de_DE");
  EXPECT_EQ(ns::Locale::preferredLanguages(), std::vector<std::string>{"de-DE"});
  const ui::DeviceOptions device = ui::DeviceOptions::current();
  EXPECT_EQ(device.idiom, ui::UserInterfaceIdiom::Tablet);
  EXPECT_EQ(device.screenWidth, 1024);
  EXPECT_EQ(device.screenHeight, 768);
  EXPECT_EQ(device.screenScale, 2);
}

TEST_F(ApplicationMainTest, DeviceDefaultsToTheBuildsBundleAndTheIdiomsScreen) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  ui::registerDelegateClass<ui::ApplicationDelegate>("PlainDelegate");
  Result result = Launch({"--home", dir.path().string(), "--device", "phone", "--run-for", "0"}, "", "PlainDelegate");
  EXPECT_EQ(result.status, 0);
  // No "--resources" was given, so the folder is the one the build passes in through this macro.
  EXPECT_EQ(ns::Sandbox::resourcesDirectory(), ORVANTA_BUNDLE_DIR);
  const ui::DeviceOptions device = ui::DeviceOptions::current();
  EXPECT_EQ(device.idiom, ui::UserInterfaceIdiom::Phone);
  // Without "--screen" the size and scale follow from the idiom, here a phone 390 points wide at
  // scale 3.
  EXPECT_EQ(device.screenWidth, 390);
  EXPECT_EQ(device.screenScale, 3);
}

// Quits from its launch callback.
class QuittingDelegate : public ui::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(ui::Application& app, const ui::LaunchOptions&) override {
    app.terminate();
    return true;
  }
  // terminate() was called during launch, so the application must go straight to its end without
  // becoming active.
  void applicationDidBecomeActive(ui::Application&) override { ADD_FAILURE() << "active after terminate"; }
};

TEST_F(ApplicationMainTest, ApplicationThatTerminatesEndsTheRunOnTheRealClock) {
  testsupport::TempDir dir;
  ui::registerDelegateClass<QuittingDelegate>("QuittingDelegate");
  // With neither "--run-for" nor a virtual clock, only the delegate's terminate() can end this
  // run. If it were lost, the test would hang instead of failing.
  Result result = Launch({"--home", dir.path().string()}, nullptr, "QuittingDelegate");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace

#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {

// Shows a window with a red square in its top left corner.
class WindowDelegate : public ui::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::LaunchOptions&) override {
    window = ui::Window::create();
    window->setBackgroundColor(ui::Color::whiteColor());
    auto square = ui::View::create(ui::RectMake(0, 0, 10, 10));
    square->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    window->addSubview(square);
    window->makeKeyAndVisible();
    return true;
  }
  // Held in a field so that the window outlives the launch callback and is still there to be drawn
  // at exit.
  std::shared_ptr<ui::Window> window;
};

TEST_F(ApplicationMainTest, ScreenshotDrawsTheKeyWindowAtExit) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  ui::registerDelegateClass<WindowDelegate>("WindowDelegate");
  const std::string shot = dir.file("shot.png");
  Result result = Launch({"--home", dir.path().string(), "--screen", "40x30@2", "--run-for", "0", "--screenshot", shot},
                         nullptr, "WindowDelegate");
  EXPECT_EQ(result.status, 0) << result.err;
  auto image = ui::Image::imageWithContentsOfFile(shot);
  ASSERT_TRUE(image);
  // The screen is 40x30 points at scale 2, so the picture is 80x60 pixels.
  EXPECT_EQ(80, image->pixelWidth());
  EXPECT_EQ(60, image->pixelHeight());
  // The square is 10 points wide and so covers pixels 0 to 19. Pixel (5, 5) is inside it and (50,
  // 50) is on the white window. Red is in the highest byte and alpha in the lowest.
  EXPECT_EQ(0xff0000ffu, image->rgbaAt(5, 5));
  EXPECT_EQ(0xffffffffu, image->rgbaAt(50, 50));

  // A file that cannot be written is an error.
  Result bad = Launch({"--home", dir.path().string(), "--run-for", "0", "--screenshot", dir.file("no/such/dir/x.png")},
                      nullptr, "WindowDelegate");
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("cannot write the screenshot"));
}

// A window whose frame never completes: the picture at the end is not the one asked for.
class NeverCompleteDelegate : public WindowDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(ui::Application& app, const ui::LaunchOptions& options) override {
    // The check is installed before the window is shown, so no frame of this run can count as
    // complete.
    ui::setFrameCompleteCheck([] { return false; });
    return WindowDelegate::applicationDidFinishLaunchingWithOptions(app, options);
  }
};

TEST_F(ApplicationMainTest, AFrameThatNeverCompletesFailsTheRunButKeepsThePicture) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  ui::registerDelegateClass<NeverCompleteDelegate>("NeverCompleteDelegate");
  const std::string shot = dir.file("shot.png");
  Result result = Launch({"--home", dir.path().string(), "--screen", "40x30@1", "--run-for", "0", "--screenshot", shot},
                         nullptr, "NeverCompleteDelegate");
  // The check belongs to the process and not to the run. If it stayed, later runs that take a
  // screenshot would fail too.
  ui::setFrameCompleteCheck(nullptr);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("the frame was still incomplete after " + std::to_string(int(ui::kFramePatience)) + " s"));
  // Status 1 does not mean there is no file: the incomplete picture is still written, for someone
  // to look at.
  EXPECT_TRUE(std::filesystem::is_regular_file(shot));
}

// A screenshot the script asks for is part of what the run was for.
TEST_F(ApplicationMainTest, AScriptsScreenshotThatCannotBeWrittenFailsTheRun) {
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  ui::registerDelegateClass<WindowDelegate>("WindowDelegate");
  const std::string script = dir.file("script");
  const std::string good = dir.file("good.png");
  const std::string bad = dir.file("no/such/dir/x.png");
  // The good screenshot comes first, so its file shows that the script really ran. "quit" ends the
  // run, as there is no "--run-for".
  testsupport::WriteFile(script, "screenshot " + good + "\nscreenshot " + bad + "\nquit\n");
  Result result =
      Launch({"--home", dir.path().string(), "--screen", "40x30@1", "--commands", script}, nullptr, "WindowDelegate");
  EXPECT_EQ(result.status, 1);
  // The whole error output is compared, so the failed file is reported once and the good one not
  // at all.
  EXPECT_EQ(result.err, "cannot write the screenshot to " + bad + "\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(good));

  // The same script without the bad line must give 0, which ties the status 1 above to the failed
  // screenshot.
  testsupport::WriteFile(script, "screenshot " + good + "\nquit\n");
  Result fine =
      Launch({"--home", dir.path().string(), "--screen", "40x30@1", "--commands", script}, nullptr, "WindowDelegate");
  EXPECT_EQ(fine.status, 0) << fine.err;
}

// The program's own options are listed with the launcher's, on both ways to the usage.
TEST_F(ApplicationMainTest, TheProgramsOwnOptionsArePartOfTheUsage) {
  // This text is kept for the whole process, so it is cleared again below, before the checks.
  ui::setProgramUsage("  --map               the map alone\n");
  testing::internal::CaptureStdout();
  // Help counts as success: it goes to stdout, leaves stderr empty and gives status 0, even though
  // the delegate class does not exist.
  Result help = Launch({"--help"}, nullptr, "NoSuchDelegate");
  const std::string out = testing::internal::GetCapturedStdout();
  Result wrong = Launch({"--bogus"}, nullptr, "NoSuchDelegate");
  ui::setProgramUsage("");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option : {"--home", "--commands", "--window", "--map"}) EXPECT_THAT(out, HasSubstr(option));
  // The program's lines are placed among the launcher's own, directly before "--help", and the
  // check on stderr below expects the same place.
  EXPECT_LT(out.find("--map"), out.find("--help"));
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, HasSubstr("  --map               the map alone\n  --help"));
}

// What a program that reads arguments of its own before the launcher asks: which of the
// launcher's options take the next argument as their value.
TEST_F(ApplicationMainTest, TellsWhichOptionsTakeTheNextArgument) {
  for (const char* option : {"--home", "--resources", "--device", "--screen", "--locale", "--run-for", "--screenshot",
                             "--commands", "--window-zoom"})
    EXPECT_TRUE(ui::launcherOptionTakesValue(option)) << option;
  // "--window" and "--help" are plain switches, and "--home=x" already carries its value. Saying
  // true for these would make a caller skip an argument that stands for itself.
  for (const char* option : {"--window", "--help", "--home=x", "--map", "quenmap://l/1/2/3/", "-", ""})
    EXPECT_FALSE(ui::launcherOptionTakesValue(option)) << option;
}

}  // namespace
