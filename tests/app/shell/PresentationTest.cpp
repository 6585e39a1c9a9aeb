// Presentation on a real window: screens land on the topmost screen and wait for an alert
// to go, the message family's buttons and indices, hints once, the loading box and the
// interaction it blocks, the network warnings, and links that leave the application
// (asked about for every scheme, opened without a shell).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/base/Localization.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "app/toolkit/DismissibleNavigationController.h"
#include "base/Logging.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/shell/RecordingPresentationHost.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using Calls = std::vector<std::string>;
using shelltest::RecordingPresentationHost;
using testsupport::RecordingAppServices;

class PresentationTest : public testing::Test {
 protected:
  PresentationTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    ui::Application::setSharedApplication(application_);
    host_.window_ = ui::Window::create({{0, 0}, {390, 844}});
    host_.map = ui::ViewController::create();
    host_.window_->setRootViewController(host_.map);
    host_.window_->makeKeyAndVisible();
  }
  ~PresentationTest() override {
    presentation_.reset();
    ui::Application::setSharedApplication(nullptr);
    ui::DeviceOptions::setCurrent(savedDevice_);
    SettingsManager::resetSharedManager();
    RecordingAppServices::uninstall();
  }

  std::shared_ptr<ui::AlertController> alert() { return ui::testing::topmostAlert(); }
  // The alert's title, message and button titles in their order.
  static std::string Describe(const ui::AlertController& alert) {
    std::string text = alert.title() + "|" + alert.message();
    for (const auto& action : alert.actions()) text += "|" + action->title();
    return text;
  }
  // The same from the keys, "|"-separated, each through the strings table.
  static std::string Keys(const std::string& keys) {
    std::string text;
    size_t start = 0;
    while (true) {
      const size_t bar = keys.find('|', start);
      const std::string key = keys.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (start > 0) text += "|";
      text += key.empty() ? key : LocalizedString(key);
      if (bar == std::string::npos) return text;
      start = bar + 1;
    }
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock_{1000};
  ui::DeviceOptions savedDevice_ = ui::DeviceOptions::current();
  std::shared_ptr<RecordingAppServices> app_ = RecordingAppServices::install();
  std::shared_ptr<ui::Application> application_ = std::make_shared<ui::Application>();
  RecordingPresentationHost host_;
  std::unique_ptr<PresentationComponent> presentation_ = std::make_unique<PresentationComponent>(host_);
};

TEST_F(PresentationTest, ButtonsGiveTheirIndices) {
  const std::vector<std::pair<std::string, int64_t>> cases = {{"Cancel", 0}, {"Yes", 1}, {"Maybe", 2}};
  for (const auto& [button, index] : cases) {
    SCOPED_TRACE(button);
    std::vector<int64_t> pressed;
    auto shown = presentation_->presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
        "Question.Text", std::string("Question.Title"), "Cancel", "Yes", "Maybe",
        [&](int64_t i) { pressed.push_back(i); });
    ASSERT_EQ(alert(), shown);
    // Other, second other, then the cancel button.
    EXPECT_EQ(Describe(*shown), Keys("Question.Title|Question.Text|Yes|Maybe|Cancel"));
    EXPECT_EQ(shown->actions().back()->style(), ui::AlertActionStyle::Cancel);
    ASSERT_TRUE(shown->pressActionWithTitle(LocalizedString(button)));
    testsupport::runUntilIdle();
    EXPECT_EQ(pressed, std::vector<int64_t>{index});
    EXPECT_EQ(alert(), nullptr);
  }

  // Buttons not given are left out.
  auto two = presentation_->presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler("M", std::nullopt, "No", "",
                                                                                           nullptr);
  EXPECT_EQ(Describe(*two), Keys("|M|No"));
}

TEST_F(PresentationTest, TheMessageFamily) {
  struct Case {
    std::function<void()> present;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {[&] { presentation_->presentLocalizedMessage("Plain"); }, Keys("|Plain|Okay")},
      {[&] { presentation_->presentLocalizedMessageWithTitle("Body", std::string("Head")); }, Keys("Head|Body|Okay")},
      {[&] { presentation_->presentLocalizedWarningMessage("Careful"); }, Keys("Warning|Careful|Okay")},
      {[&] { presentation_->presentLocalizedErrorMessage("Broken"); }, Keys("Error|Broken|Okay")},
      {[&] { presentation_->presentLocalizedMessageWithTitleCancelButtonOtherButton("Q", std::nullopt, "No", "Yes"); },
       Keys("|Q|Yes|No")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    c.present();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(Describe(*alert()), c.shown);
    alert()->pressActionAtIndex(alert()->actions().size() - 1);
    testsupport::runUntilIdle();
  }
}

std::string* g_errorLines = nullptr;
void CaptureErrorLine(const logging::LogEntry& entry) {
  if (g_errorLines && entry.text().starts_with("ErrorMessage: ")) *g_errorLines += entry.text() + "\n";
}

// The alert says what it was given; the log line it leaves names any address in it
// without its user part and query.
TEST_F(PresentationTest, TheErrorLogLineNamesAddressesWithoutTheirSecrets) {
  struct Case {
    std::string message;
    std::string logged;
  } cases[] = {
      {"the routing service at http://walker:SECRETPW@127.0.0.1:9 did not answer",
       "ErrorMessage: the routing service at http://127.0.0.1:9 did not answer\n"},
      {"see https://sync.example.org/api/v1/?token=SECRET now",
       "ErrorMessage: see https://sync.example.org/api/v1/ now\n"},
      {"Broken", "ErrorMessage: Broken\n"},
  };
  const int threshold = logging::LogThreshold();
  logging::SetLogThreshold(logging::LOG_INFO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string lines;
    g_errorLines = &lines;
    logging::SetLogHandler(CaptureErrorLine);
    presentation_->presentLocalizedErrorMessage(c.message);
    logging::SetLogHandler(nullptr);
    g_errorLines = nullptr;
    EXPECT_EQ(lines, c.logged);
    ASSERT_NE(alert(), nullptr);
    alert()->pressActionAtIndex(alert()->actions().size() - 1);
    testsupport::runUntilIdle();
  }
  logging::SetLogThreshold(threshold);
}

TEST_F(PresentationTest, AScreenWaitsForTheAlertThatIsUp) {
  presentation_->presentLocalizedMessage("First");
  presentation_->presentLocalizedMessage("Second");
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "First");
  testsupport::runFor(1);
  EXPECT_EQ(alert()->message(), "First");
  EXPECT_EQ(alert()->presentedViewController(), nullptr);

  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runFor(0.15);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "Second");

  // A screen goes on the topmost screen that is not an alert.
  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runFor(0.15);
  host_.calls.clear();
  auto first = ui::ViewController::create();
  auto second = ui::ViewController::create();
  presentation_->presentModalViewControllerAnimatedCompletion(first, false, nullptr);
  presentation_->presentModalViewControllerAnimatedCompletion(second, false, nullptr);
  EXPECT_EQ(second->presentingViewController(), first);
  EXPECT_EQ(host_.calls, (Calls{"resignKeyboard", "resignKeyboard"}));

  presentation_->dismissViewControllerAnimated(second, false);
  EXPECT_EQ(first->presentedViewController(), nullptr);
  EXPECT_EQ(app_->takeCalls(), (Calls{"mapViewSetNeedsDisplay", "adjustOverlayFramesAnimated YES"}));
}

// An alert is up; a question and then a screen are asked for while it is. The alert goes
// between the question's look and the screen's: the question still goes up first, and the
// screen only once it is answered.
TEST_F(PresentationTest, ScreensThatWaitedGoUpInTheOrderAskedFor) {
  presentation_->presentLocalizedMessage("Hint");
  presentation_->presentLocalizedMessage("Question");
  testsupport::runFor(0.05);
  auto screen = ui::ViewController::create();
  presentation_->presentModalViewControllerAnimatedCompletion(screen, false, nullptr);
  // Past the question's first look, before the screen's.
  testsupport::runFor(0.07);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "Hint");
  alert()->pressActionWithTitle(LocalizedString("Okay"));

  testsupport::runFor(0.3);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "Question");
  EXPECT_TRUE(screen->presentingViewController() == nullptr) << "the screen went up before the question";

  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runFor(0.3);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(screen->presentingViewController() == host_.map) << "the screen did not go up after the question";
  testsupport::runUntilIdle();
}

TEST_F(PresentationTest, MessagesFromOtherThreadsAndDuringADrag) {
  std::thread([this] { presentation_->presentLocalizedMessage("From a worker"); }).join();
  EXPECT_EQ(alert(), nullptr);
  testsupport::runUntilIdle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "From a worker");
  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runUntilIdle();

  host_.dragging = true;
  presentation_->presentLocalizedMessage("After the drag");
  testsupport::runFor(2.5);
  EXPECT_EQ(alert(), nullptr);
  host_.dragging = false;
  testsupport::runFor(1);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "After the drag");
}

TEST_F(PresentationTest, AHintIsShownOnceUntilTheHintsAreReset) {
  presentation_->presentLocalizedHintMessage("Hint.MarkLocation");
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(Describe(*alert()), Keys("Hint.Title|Hint.MarkLocation|Okay"));
  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runUntilIdle();
  presentation_->presentLocalizedHintMessage("Hint.MarkLocation");
  EXPECT_EQ(alert(), nullptr);

  SettingsManager::sharedManager()->resetHints();
  presentation_->presentLocalizedHintMessage("Hint.MarkLocation");
  EXPECT_NE(alert(), nullptr);
}

TEST_F(PresentationTest, TheLoadingBoxBlocksInteractionFromTheRequestOn) {
  int taps = 0;
  auto target = ui::View::create({{0, 0}, {390, 844}});
  target->addGestureRecognizer(ui::TapGestureRecognizer::create(nullptr, [&](ui::GestureRecognizer& recognizer) {
    if (recognizer.state() == ui::GestureRecognizerState::Ended) ++taps;
  }));
  host_.window_->addSubview(target);
  testsupport::TouchDriver touches(host_.window_);
  touches.tap({30, 30});
  ASSERT_EQ(taps, 1);

  // Dismissed within 0.2 s: never shown, and blocked only in between.
  presentation_->presentLoadingIndicatorImmediate(false);
  EXPECT_TRUE(application_->isIgnoringInteractionEvents());
  touches.tap({30, 30});
  EXPECT_EQ(taps, 1);
  testsupport::runFor(0.1);
  presentation_->dismissLoadingIndicator();
  EXPECT_FALSE(application_->isIgnoringInteractionEvents());
  testsupport::runFor(0.5);
  EXPECT_EQ(presentation_->loadingBox(), nullptr);
  touches.tap({30, 30});
  EXPECT_EQ(taps, 2);

  // Delayed: shown after 0.2 s.
  presentation_->presentLoadingIndicatorImmediate(false);
  testsupport::runFor(0.15);
  EXPECT_EQ(presentation_->loadingBox(), nullptr);
  testsupport::runFor(0.1);
  auto box = presentation_->loadingBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->superview(), host_.window_);
  presentation_->dismissLoadingIndicator();
  EXPECT_EQ(box->superview(), nullptr);

  // Immediate: an 80-point dark box with rounded corners in the window's middle, its
  // spinner turning.
  presentation_->presentLoadingIndicatorImmediate(true);
  box = presentation_->loadingBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->frame(), (ui::Rect{{155, 382}, {80, 80}}));
  EXPECT_EQ(box->layer().cornerRadius(), 20);
  ASSERT_EQ(box->subviews().size(), 1u);
  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(box->subviews().front());
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->center(), (ui::Point{40, 40}));
  presentation_->dismissLoadingIndicator();
  EXPECT_FALSE(spinner->isAnimating());
  EXPECT_FALSE(application_->isIgnoringInteractionEvents());
}

TEST_F(PresentationTest, NetworkWarnings) {
  app_->network = false;
  EXPECT_TRUE(presentation_->presentLocalizedDefaultNetworkErrorMessageIfNeeded());
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(Describe(*alert()), Keys("Warning|Downloads.NetworkErrorPrompt|Okay"));
  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runUntilIdle();
  EXPECT_TRUE(presentation_->presentLocalizedNetworkErrorMessageIfNeeded(std::string("Search.Offline")));
  EXPECT_EQ(alert()->message(), LocalizedString("Search.Offline"));
  alert()->pressActionWithTitle(LocalizedString("Okay"));
  testsupport::runUntilIdle();

  app_->network = true;
  EXPECT_FALSE(presentation_->presentLocalizedDefaultNetworkErrorMessageIfNeeded());
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(PresentationTest, TheMapsNetworkErrorOncePerLoss) {
  const double now = CurrentReferenceTime();
  struct Case {
    const char* name;
    bool initFinished;
    bool flagged;
    double startedAgo;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"during the launch", false, false, 60, false},
      {"already shown for this loss", true, true, 60, false},
      {"monitoring just started", true, false, 3, false},
      {"shown", true, false, 3.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.initFinished = c.initFinished;
    host_.flagged = c.flagged;
    host_.reachabilityStart = now - c.startedAgo;
    presentation_->presentLocalizedMapsNetworkErrorMessage();
    EXPECT_EQ(alert() != nullptr, c.shown);
    EXPECT_EQ(host_.flagged, c.flagged || c.shown);
  }
  EXPECT_EQ(Describe(*alert()), Keys("Error|Downloads.MapsNetworkErrorPrompt|Okay"));
}

TEST_F(PresentationTest, ExternalLinksAreAskedAboutForEveryScheme) {
  std::vector<std::string> opened;
  presentation_->setURLOpener([&](const std::string& url) { opened.push_back(url); });
  for (const std::string url : {"mailto:someone@example.com", "tel:+41445551234", "https://example.com/a"}) {
    SCOPED_TRACE(url);
    opened.clear();
    presentation_->launchExternalURL(url);
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(alert()->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    EXPECT_EQ(Describe(*alert()), Keys("ExternalLink.OpenPrompt||ExternalLink.OpenButton|ExternalLink.CancelButton"));
    alert()->pressActionWithTitle(LocalizedString("ExternalLink.CancelButton"));
    testsupport::runUntilIdle();
    EXPECT_TRUE(opened.empty());
    presentation_->launchExternalURL(url);
    alert()->pressActionWithTitle(LocalizedString("ExternalLink.OpenButton"));
    testsupport::runUntilIdle();
    EXPECT_EQ(opened, std::vector<std::string>{url});
  }
  // A scheme the device cannot open asks nothing.
  presentation_->launchExternalURL("otherapp://x");
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(PresentationTest, HeadlessTheOpenedLinkIsRecorded) {
  presentation_->launchExternalURL("https://example.com/page");
  alert()->pressActionWithTitle(LocalizedString("ExternalLink.OpenButton"));
  testsupport::runUntilIdle();
  EXPECT_EQ(application_->openedURLs(), std::vector<std::string>{"https://example.com/page"});
}

TEST_F(PresentationTest, TheDesktopOpenerTakesTheLinkAsOneArgumentWithoutAShell) {
  testsupport::TempDir dir;
  const std::string bin = dir.file("bin");
  const std::string out = dir.file("arguments");
  const std::string marker = dir.file("pwned");
  ASSERT_EQ(std::system(("mkdir -p '" + bin + "'").c_str()), 0);
  {
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
  }
  ASSERT_EQ(std::system(("chmod +x '" + bin + "/xdg-open'").c_str()), 0);
  const char* previous = std::getenv("PATH");
  const std::string savedPath = previous ? previous : "";
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

  const std::string url = "https://example.com/a b;touch " + marker + " $(touch " + marker + ")&x='1'";
  const bool started = OpenURLWithXdgOpen(url);
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_TRUE(started);
  ASSERT_TRUE(testsupport::waitFor([&] { return std::ifstream(out).good(); }));
  std::stringstream written;
  written << std::ifstream(out).rdbuf();
  EXPECT_EQ(written.str(), "1\n" + url + "\n");
  EXPECT_FALSE(std::ifstream(marker).good());
}

TEST_F(PresentationTest, DetailStacks) {
  // Phones: a dismissible stack presented modally, its first screen with a "Map" button.
  bool closed = false;
  presentation_->setCloseModalAction([&] { closed = true; });
  auto a = ui::ViewController::create();
  auto b = ui::ViewController::create();
  presentation_->presentInfoViewControllerStack({});
  EXPECT_EQ(host_.map->presentedViewController(), nullptr);
  presentation_->presentInfoViewControllerStack({a, b});
  auto stack = std::dynamic_pointer_cast<DismissibleNavigationController>(host_.map->presentedViewController());
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{a, b}));
  auto button = a->navigationItem()->leftBarButtonItem();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->title(), LocalizedString("Map"));
  button->press();
  EXPECT_TRUE(closed);
  EXPECT_EQ(app_->count("closeModalViewControllerAnimated NO"), 0u);  // recorded fake does not take it

  // Tablets: pushed from the sidebar's menu.
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  host_.calls.clear();
  presentation_->presentInfoViewControllerStack({ui::ViewController::create()});
  EXPECT_EQ(host_.calls,
            (Calls{"resignKeyboard", "popSidebarToRoot", "presentViewControllersFromMenu 1", "updateMapInsets"}));
}

TEST_F(PresentationTest, RootSwapAndBack) {
  auto other = ui::ViewController::create();
  presentation_->presentRootViewController(other);
  EXPECT_EQ(host_.window_->rootViewController(), other);
  bool done = false;
  presentation_->dismissRootViewControllerWithCompletion([&] { done = true; });
  EXPECT_EQ(host_.window_->rootViewController(), host_.map);
  testsupport::runFor(0.5);
  EXPECT_TRUE(done);
  EXPECT_EQ(app_->count("mapViewSetNeedsDisplay"), 1u);
}

}  // namespace
