// The application delegate launched in the test process as the launcher would launch it,
// on a fresh home and the built bundle, with the presentation it asks for recorded: the
// fixture of every test that drives the whole application.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/datasets/DataManager.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/settings/SettingsManager.h"
#include "base/Logging.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"

inline int Count(const std::vector<std::string>& list, const std::string& item) {
  return static_cast<int>(std::count(list.begin(), list.end(), item));
}

// The delegate with what it shows recorded instead of presented.
class RecordingDelegate : public VexilAppDelegate {
 public:
  void presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(const std::string& message,
                                                                      const std::optional<std::string>&,
                                                                      const std::string&, const std::string&,
                                                                      ButtonHandler) override {
    alerts.push_back(message);
  }
  void presentLocalizedErrorMessage(const std::string& message) override { errors.push_back(message); }
  void presentLocalizedHintMessage(const std::string& hint) override { hints.push_back(hint); }
  void presentLoadingIndicatorImmediate(bool) override { events.push_back("loading box"); }
  void dismissLoadingIndicator() override { events.push_back("loading box gone"); }
  void doNetworkFetches() override { ++fetches; }
  void selectObjectDismissModalCompletion(UserObject* object, bool, std::function<void(bool)> completion) override {
    selected.push_back(object ? object->kind : -1);
    if (completion) completion(true);
  }
  // The pin a link drops, with the state of the launch when it came.
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    shown.push_back((object ? object->name : "null") + (appInitFinished() ? " after launch" : " during launch") +
                    " with " + std::to_string(Count(alerts, "Sync.EnableSyncProposal")) + " sync proposal shown");
    if (completion) completion(false);
  }

  std::vector<std::string> alerts, errors, hints, events, shown;
  std::vector<int> selected;
  int fetches = 0;
};

class VexilAppDelegateTest : public testing::Test {
 protected:
  // The platform log and the warnings and errors of the program's log, as lines in `log`.
  VexilAppDelegateTest() {
    previousSink_ = ns::Log::setSink([this](std::string_view text) { appendToLog(text); });
    logTarget() = this;
    logging::SetLogHandler([](const logging::LogEntry& entry) {
      if (entry.level() >= logging::LOG_WARNING && logTarget()) logTarget()->appendToLog(entry.text());
    });
  }
  ~VexilAppDelegateTest() override {
    quit();
    sandbox.reset();
    if (savedDevice) {
      ui::DeviceOptions::setCurrent(*savedDevice);
      // The palette is built from the device of the time: the later tests get theirs back.
      ovColorsRebuildForTesting();
    }
    ns::Log::setSink(previousSink_);
    logging::SetLogHandler(nullptr);
    logTarget() = nullptr;
  }

  // A fresh home on the bundle.
  void makeSandbox(const std::string& bundle = ORVANTA_BUNDLE_DIR) {
    quit();
    sandbox.reset();
    sandbox = std::make_unique<testsupport::TemporarySandbox>(bundle);
  }

  // The launcher's part: the application, the delegate, the launch on the main thread.
  // Without recording, what the delegate shows goes to the window.
  void launch(bool recording = true) {
    application = std::make_shared<ui::Application>();
    delegate = recording ? std::make_shared<RecordingDelegate>() : nullptr;
    plain = recording ? nullptr : std::make_shared<VexilAppDelegate>();
    application->setDelegate(current());
    ui::Application::setSharedApplication(application);
    application->finishLaunching({});
  }

  // Runs the main queue until the launch chain has finished and what it queued has run.
  void runChain() {
    ASSERT_TRUE(testsupport::waitFor([this] { return current()->appInitFinished(); }, 300)) << log;
    testsupport::runUntilIdle();
  }

  // Launches on a phone or a tablet; the device goes back to what it was at the end.
  void launchOn(ui::UserInterfaceIdiom idiom) {
    if (!savedDevice) savedDevice = ui::DeviceOptions::current();
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(idiom));
    launch(/*recording=*/false);
    runChain();
  }

  // A fresh home, launched on the screen of the pictures (a phone of 390 x 844 at scale 3,
  // a tablet of 1024 x 768 at scale 2) with the idiom's palette, the launch's questions
  // answered.
  void launchForPictures(ui::UserInterfaceIdiom idiom) {
    makeSandbox();
    if (!savedDevice) savedDevice = ui::DeviceOptions::current();
    ui::DeviceOptions::setCurrent(testsupport::PictureDevice(idiom));
    ovColorsRebuildForTesting();
    launch(/*recording=*/false);
    runChain();
    dismissLaunchAlerts();
    answerAlerts();
  }

  // Animations, queued work, then the animations those started.
  static void settleAll() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }

  // Answers the launch's alerts with their first button until none is up, nor queued
  // behind the one answered, and nothing covers the map screen.
  void dismissLaunchAlerts() {
    for (;;) {
      settleAll();
      std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert();
      // One queued behind the answered alert tries again a moment later.
      if (!alert && testsupport::waitFor([] { return ui::testing::topmostAlert() != nullptr; }, 1.0))
        alert = ui::testing::topmostAlert();
      if (!alert) break;
      ASSERT_TRUE(alert->pressActionAtIndex(0));
    }
    ASSERT_FALSE(current()->window()->rootViewController()->presentedViewController());
  }

  // Answers whatever alerts are up (the menu's first appearance brings its hint).
  void answerAlerts() {
    while (std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert()) {
      ASSERT_TRUE(alert->pressActionAtIndex(0));
      settleAll();
    }
  }

  // Phones: opens the menu, its hint answered; the menu's stack, on which the presenters
  // push their screens.
  std::shared_ptr<ui::NavigationController> openMenu() {
    sharedAppDelegate().toggleMenu();
    settleAll();
    answerAlerts();
    return current()->mapHosting()->menuNavViewController();
  }

  // The process ends: nothing that lived in memory only is there for the next launch.
  void quit() {
    if (application) application->setDelegate(nullptr);
    installAppDelegate(nullptr);
    ui::Application::setSharedApplication(nullptr);
    delegate.reset();
    plain.reset();
    application.reset();
    SettingsManager::resetSharedManager();
    ns::UserDefaults::resetStandardUserDefaults();
    DataManager::resetForTesting();
    UDBHelper::setSharedHelperForTesting(nullptr);
    SyncManager::setSharedManagerForTesting(nullptr);
    loc::LocationManager::setSource(nullptr);
    ui::Pasteboard::generalPasteboard()->setString("");
    // The launch set the global look, which lives as long as the process.
    ui::Appearance::shared().reset();
  }

  std::unique_ptr<testsupport::TemporarySandbox> sandbox;
  std::optional<ui::DeviceOptions> savedDevice;
  std::string log;
  std::shared_ptr<ui::Application> application;
  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<VexilAppDelegate> plain;

  std::shared_ptr<VexilAppDelegate> current() const {
    return delegate ? std::static_pointer_cast<VexilAppDelegate>(delegate) : plain;
  }

 private:
  static VexilAppDelegateTest*& logTarget() {
    static VexilAppDelegateTest* target = nullptr;
    return target;
  }
  void appendToLog(std::string_view text) {
    std::lock_guard lock(logMutex_);
    log += text;
    log += '\n';
  }

  ns::Log::Sink previousSink_;
  std::mutex logMutex_;
};
