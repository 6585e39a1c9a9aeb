// A stage for the detail screens of one kind: the application's look on a phone (or a
// tablet), a user database in a temporary folder, a delegate that records and presents
// modal screens on the window, the screen shown as the application shows one opened from
// the map, and helpers that find rows by key and the titles of the buttons row. Fixtures
// that need their own delegate and services keep those and take the window part alone
// (DetailScreenWindow).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/search/OVGeocoder.h"
#include "app/settings/SettingsManager.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace testsupport {

class ScreenDelegate : public RecordingAppServices {
 public:
  std::shared_ptr<ui::ViewController> presenter;
  std::vector<std::shared_ptr<ui::ViewController>> presented;
  std::vector<std::string> errors;
  // Objects of these kinds count as points.
  std::vector<int32_t> pointKinds{UK_PIN};

  bool isPointObject(UserObject* object) override {
    return object && std::find(pointKinds.begin(), pointKinds.end(), object->kind) != pointKinds.end();
  }
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr controller, bool, Completion done) override {
    presented.push_back(controller);
    if (presenter) presenter->presentViewController(controller, false, done);
  }
  void presentLocalizedErrorMessage(const std::string& message) override { errors.push_back(message); }
  ViewControllerPtr viewControllerForObject(UserObject* object) override {
    return DetailViewController::screenForObject(object, nullptr);
  }
};

// A geocoder service that takes requests and never answers.
class QuietGeocoderBackend : public GeocoderBackend {
 public:
  bool isGeocoding() const override { return false; }
  void geocodeAddressString(const std::string&, GeocodeHandler) override {}
  void geocodePostalAddress(const GeocoderPostalAddress&, GeocodeHandler) override {}
  void reverseGeocodeLocation(const loc::Location&, GeocodeHandler) override {}
  void cancelGeocode() override {}
};

// A detail screen shown as the application shows one opened from the map (on a phone the
// first screen of its own stack with the "Map" button, on a tablet in the sidebar above
// the menu), and readers of its sections, rows and buttons.
template <class Screen = DetailViewController>
class DetailScreenWindow {
 public:
  virtual ~DetailScreenWindow() = default;

  // The screen in its stack in the window, on screen; a new window when there is none or
  // the device gives the screen another size than the window has.
  void Show(std::shared_ptr<Screen> screen, UserObject* object) {
    const ui::Rect frame = ScreenFrame();
    if (!window_ || window_->frame() != frame) {
      if (window_) window_->setRootViewController(nullptr);
      window_ = ui::Window::create(frame);
    }
    window_->makeKeyAndVisible();
    screen_ = std::move(screen);
    screen_->setObject(object);
    navigation_ = ApplicationStack(screen_, Arrival::FromMap);
    WillShow();
    window_->setRootViewController(navigation_);
    Settle();
  }
  void Settle() {
    runUntilIdle();
    window_->layoutIfNeeded();
    ui::testing::settle();
  }

  std::vector<std::string> SectionKeys() const {
    std::vector<std::string> keys;
    if (!screen_->model()) return keys;
    for (const auto& section : screen_->model()->sections()) keys.push_back(section->key().value_or(""));
    return keys;
  }
  std::vector<std::string> ButtonTitles() const {
    std::vector<std::string> titles;
    auto cell = screen_->buttonsCell();
    if (!cell) return titles;
    for (const auto& view : cell->buttonView()->arrangedSubviews()) {
      if (auto button = std::dynamic_pointer_cast<ui::Button>(view))
        titles.push_back(button->titleForState(ui::ControlStateNormal));
    }
    return titles;
  }
  // The row of a row key, or the first row of a section key.
  std::optional<ui::IndexPath> PathOf(const std::string& key) const {
    if (!screen_->model()) return std::nullopt;
    if (auto path = screen_->model()->indexPathForKey(key)) return path;
    const int64_t section = screen_->model()->indexOfSectionWithKey(key);
    if (section == QVTableViewModelSection::NotFound) return std::nullopt;
    return ui::IndexPath{section, 0};
  }
  std::shared_ptr<ui::TableViewCell> Cell(const std::string& key) {
    auto path = PathOf(key);
    if (!path) return nullptr;
    return screen_->cellForRowAtIndexPath(screen_->tableView().get(), *path);
  }

 protected:
  // Between making the stack and putting it in the window.
  virtual void WillShow() {}

 public:
  // Made by the fixture or by Show; a fixture lets go of it at its tear-down, before its
  // sandbox goes.
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<ui::NavigationController> navigation_;
};

class DetailScreenStage : public ::testing::Test, public DetailScreenWindow<> {
 protected:
  void SetUp() override {
    SettingsManager::resetSharedManager();
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    OVGeocoder::setSharedGeocoderForTesting(std::make_shared<OVGeocoder>(std::make_shared<QuietGeocoderBackend>()));
    delegate_ = std::make_shared<ScreenDelegate>();
    installAppDelegate(delegate_);
    window_ = ui::Window::create(ScreenFrame());
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    delegate_->presenter.reset();
    delegate_->presented.clear();
    navigation_.reset();
    if (screen_) screen_->setObject(nullptr);
    screen_.reset();
    window_->setRootViewController(nullptr);
    runUntilIdle();
    installAppDelegate(nullptr);
    OVGeocoder::setSharedGeocoderForTesting(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
    SettingsManager::resetSharedManager();
    window_.reset();
  }

  UDBHelper& helper() { return UDBHelper::sharedHelper(); }
  void Save(UserObject* object) { EXPECT_TRUE(helper().addObjectToGroup(object, helper().favorites())); }

  void WillShow() override { delegate_->presenter = navigation_; }

  TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  ApplicationLook look_;
  VirtualClock clock_;
  TempDir dir_;
  std::shared_ptr<ScreenDelegate> delegate_;
};

}  // namespace testsupport
