// What the track and track segment screen tests share: a user database in a temporary
// folder, a delegate that records what the screens ask and answers the track
// operations for real, a window on a phone or a tablet, and readers of the screen's
// sections, rows and buttons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/routing/GraphDataSource.h"
#include "app/routing/OVGraphView.h"
#include "app/settings/SettingsManager.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "tests/app/objects/screens/DetailScreenStage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace testsupport {

// Gives a segment read from a file the distance and duration its graph measures, as a
// recording keeps them.
inline void MeasureSegment(UserTrackSegment* segment) {
  auto measure = std::make_shared<TrackGraphDataSource>(segment);
  auto line = OVGraphView::create({{0, 0}, {390, 200}});
  line->setDatasource(measure);
  line->reloadData();
  segment->distance = measure->numSamples() ? measure->xForIndex(measure->numSamples() - 1) : 0;
  const bool timed = !segment->samples.empty() && std::isfinite(segment->samples.back().time);
  segment->duration = timed ? segment->samples.back().time - segment->samples.front().time : 0;
}

class TrackScreenDelegate : public RecordingAppServices {
 public:
  UserObject* active = nullptr;
  // showObjectCompletion's answer; null keeps the completion for the test.
  std::optional<bool> showAnswer = true;
  std::function<void(bool)> pendingShow;
  std::function<void(bool)> pendingSelect;
  std::vector<bool> selectDismissals;

  Vec2Cd center{0, 0};
  bool offline = false;

  UserObject* activeObject() override { return active; }
  Vec2Cd mapViewInsetCenter() override { return center; }
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override {
    calls.push_back("networkErrorIfNeeded");
    return offline;
  }
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("showObject " + object->name);
    if (showAnswer) {
      completion(*showAnswer);
    } else {
      pendingShow = std::move(completion);
    }
  }
  void selectObjectDismissModalCompletion(UserObject* object, bool dismiss,
                                          std::function<void(bool)> completion) override {
    calls.push_back("selectObject " + object->name);
    selectDismissals.push_back(dismiss);
    active = object;
    pendingSelect = std::move(completion);
  }
  ViewControllerPtr viewControllerForObject(UserObject* object) override {
    return DetailViewController::screenForObject(object, nullptr);
  }
  // Adds a waypoint pin as the delegate does.
  void addObjectToTrack(UserObject* object, UserTrack* track) override {
    calls.push_back("addObjectToTrack " + object->name);
    RefPtr<UserPin> pin(CreateUserPin(6, object->Location(), object->kind == UK_PIN ? "" : object->name));
    if (object->kind == UK_PIN) pin->name = object->name;
    track->AddWaypoint(pin.get());
  }
};

class TrackScreenTest : public ::testing::Test, public DetailScreenWindow<> {
 protected:
  using Keys = std::vector<std::string>;

  TrackScreenTest() { SettingsManager::resetSharedManager(); }
  void SetUp() override {
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    delegate_ = std::make_shared<TrackScreenDelegate>();
    installAppDelegate(delegate_);
  }
  void TearDown() override {
    navigation_.reset();
    screen_.reset();
    if (window_) window_->setRootViewController(nullptr);
    runUntilIdle();
    installAppDelegate(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
    SettingsManager::resetSharedManager();
    window_.reset();
  }

  UDBHelper& helper() { return UDBHelper::sharedHelper(); }

  // The device, with the application's look.
  void UseDevice(ui::UserInterfaceIdiom idiom) { look_.use(idiom); }

  // Scrolls until the row stands at the bottom; twice, as rows measured on the way
  // replace their estimates.
  void ScrollToBottomOf(const std::string& section, int64_t row = 0) {
    for (int pass = 0; pass < 2; ++pass) {
      screen_->tableView()->scrollToRowAtIndexPath(PathOf(section, row), ui::TableViewScrollPosition::Bottom, false);
      Settle();
    }
  }

  std::shared_ptr<ui::Button> ButtonTitled(const std::string& title) const {
    for (const auto& view : screen_->buttonsCell()->buttonView()->arrangedSubviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(view);
      if (button && button->titleForState(ui::ControlStateNormal) == title) return button;
    }
    return nullptr;
  }
  // The row of a section key.
  ui::IndexPath PathOf(const std::string& section, int64_t row = 0) const {
    return ui::IndexPath{screen_->model()->indexOfSectionWithKey(section), row};
  }
  std::shared_ptr<ui::TableViewCell> Cell(const std::string& section, int64_t row = 0) {
    return screen_->cellForRowAtIndexPath(screen_->tableView().get(), PathOf(section, row));
  }
  void Tap(const std::string& section, int64_t row = 0) {
    screen_->didSelectRowAtIndexPath(screen_->tableView().get(), PathOf(section, row));
  }
  std::shared_ptr<ui::ViewController> Top() const { return navigation_->topViewController(); }

  TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  ApplicationLook look_;
  VirtualClock clock_;
  TempDir dir_;
  std::shared_ptr<TrackScreenDelegate> delegate_;
};

}  // namespace testsupport
