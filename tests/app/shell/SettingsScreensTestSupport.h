// What the tests of the settings screens share: a fresh sandbox on the application's
// bundle with fresh settings, the recording application delegate, a device (phone or
// tablet, with or without a compass) with the application's look, the screen pushed from
// the menu in a window as wide as the application gives it, taps through the touch
// driver and golden pictures of the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ActionTableViewCell.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/SelectionTableViewController.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "data/Director.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/LocationManager.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"
#include "tools/manifest_writer/ManifestWriter.h"

namespace settings_screens {

// The names of the section's rows, in order.
inline std::vector<std::string> Names(const ActionTableViewSectionInfo& section) {
  std::vector<std::string> names;
  for (const auto& item : section.items()) names.push_back(item->name());
  return names;
}

// A location source that only says whether the device has a compass.
class CompassSource : public loc::LocationSource {
 public:
  explicit CompassSource(bool compass) : compass_(compass) {}
  void start(const std::shared_ptr<loc::LocationManager>&) override {}
  void stop() override {}
  bool headingAvailable() const override { return compass_; }

 private:
  bool compass_;
};

// A switch row and how to read the setting it stands for.
struct SwitchCase {
  const char* name;
  std::function<bool()> stored;
};

class SettingsScreenTest : public testing::Test {
 protected:
  SettingsScreenTest() {
    SettingsManager::resetSharedManager();
    settings().registerDefaultSettings();
    useDevice(ui::UserInterfaceIdiom::Phone, true);
  }
  ~SettingsScreenTest() override {
    window_.reset();
    if (dataFolderMade_) DataManager::resetForTesting();
    testsupport::RecordingAppServices::uninstall();
    loc::LocationManager::setSource(savedSource_);
    SettingsManager::resetSharedManager();
  }

  static SettingsManager& settings() { return *SettingsManager::sharedManager(); }

  // A phone of 390 x 844 points at scale 3, or a tablet of 1024 x 768 at scale 2, with
  // the application's look.
  void useDevice(ui::UserInterfaceIdiom idiom, bool compass) {
    look_.use(idiom);
    loc::LocationManager::setSource(std::make_shared<CompassSource>(compass));
  }

  // The screen pushed from the menu, in a window as wide as the application gives it and
  // as high as the device's screen, or of the given height (tall enough to show every
  // row without scrolling).
  void show(std::shared_ptr<ActionTableViewController> screen, double height = 0) {
    screen_ = std::move(screen);
    navigation_ = testsupport::ApplicationStack(screen_);
    window_ = ui::Window::create(testsupport::ScreenFrame());
    if (height > 0) window_->setFrame({{0, 0}, {window_->frame().width(), height}});
    window_->makeKeyAndVisible();
    window_->setRootViewController(navigation_);
    settle();
  }
  // Writes the manifest into a fresh data folder, loads it and hands it to the screens
  // as the application delegate's.
  std::shared_ptr<DataManifest> installManifest(const ns::Value& json) {
    if (!dataFolderMade_) {
      DataManager::resetForTesting();
      DataManager::initializeDataManager();
      director_init();
      dataFolderMade_ = true;
    }
    const std::string path = DataManager::dataFolder() + "/manifest.json";
    EXPECT_TRUE(manifest::Write(path, json));
    app_->manifestForScreens = DataManifest::manifestWithPath(path);
    EXPECT_TRUE(app_->manifestForScreens);
    return app_->manifestForScreens;
  }

  void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }

  ui::TableView& table() { return *screen_->tableView(); }

  // The top-level row of that name, as the screen shows it.
  std::optional<ui::IndexPath> pathOf(const std::string& name) {
    for (int64_t s = 0; s < table().numberOfSections(); ++s) {
      for (int64_t r = 0; r < table().numberOfRowsInSection(s); ++r) {
        auto info = screen_->infoForIndexPath({s, r});
        if (info && info->name() == name) return ui::IndexPath::forRow(r, s);
      }
    }
    return std::nullopt;
  }
  ActionTableViewCellInfo::Ref row(const std::string& name) {
    auto path = pathOf(name);
    return path ? screen_->infoForIndexPath(*path) : nullptr;
  }

  ui::Point inWindow(const ui::View& view, ui::Point point) { return view.convertPointToView(point, nullptr); }
  void tap(ui::Point point) {
    testsupport::TouchDriver(window_).tap(point);
    settle();
  }
  // Taps the middle of a table's row, scrolled into view first.
  void tapRow(ui::TableView& tableView, ui::IndexPath path) {
    tableView.scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
    settle();
    const ui::Rect r = tableView.rectForRowAtIndexPath(path);
    tap(inWindow(tableView, {r.midX(), r.midY()}));
  }
  void tapRow(const std::string& name) {
    auto path = pathOf(name);
    ASSERT_TRUE(path) << name;
    tapRow(table(), *path);
  }
  // The cell of the row of that name, scrolled into view, as the cell class; null when
  // the row is missing or of another class.
  template <class Cell>
  std::shared_ptr<Cell> visibleCell(const std::string& name) {
    auto path = pathOf(name);
    if (!path) return nullptr;
    table().scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, false);
    settle();
    return std::dynamic_pointer_cast<Cell>(table().cellForRowAtIndexPath(*path));
  }
  // Taps the switch of a switch row.
  void tapSwitch(const std::string& name) {
    auto cell = visibleCell<OnOffSwitchActionTableViewCell>(name);
    ASSERT_TRUE(cell) << name;
    auto& control = *cell->switchControl();
    tap(inWindow(control, {control.bounds().midX(), control.bounds().midY()}));
  }
  // Taps segment `index` of a segment row.
  void tapSegment(const std::string& name, size_t index) {
    auto cell = visibleCell<SegmentActionTableViewCell>(name);
    ASSERT_TRUE(cell) << name;
    auto& bar = *cell->segmentedControl();
    ASSERT_LT(index, bar.numberOfSegments()) << name;
    const double width = bar.bounds().width() / static_cast<double>(bar.numberOfSegments());
    tap(inWindow(bar, {width * (static_cast<double>(index) + 0.5), bar.bounds().midY()}));
  }
  // Taps swatch `index` of a colour row.
  void tapSwatch(const std::string& name, int64_t index) {
    auto cell = visibleCell<SwatchColorPickerCell>(name);
    ASSERT_TRUE(cell) << name;
    auto& grid = *cell->colorPickerControl();
    const auto columns = static_cast<int64_t>(grid.columnCount());
    ASSERT_GT(columns, 0) << name;
    const double width = grid.bounds().width() / static_cast<double>(columns);
    const double height = grid.bounds().height() / static_cast<double>(grid.rowCount());
    const ui::Point point{width * (static_cast<double>(index % columns) + 0.5),
                          height * (static_cast<double>(index / columns) + 0.5)};
    ASSERT_EQ(grid.indexForPoint(point), index) << name;
    tap(inWindow(grid, point));
  }
  // Each switch shows its setting, and a tap on it flips the setting and a second tap
  // flips it back.
  void expectSwitchesFlipTheirSettings(const std::vector<SwitchCase>& cases) {
    for (const SwitchCase& c : cases) {
      SCOPED_TRACE(c.name);
      auto info = row(c.name);
      ASSERT_TRUE(info);
      ASSERT_EQ(info->type(), OnOffSwitchActionTableViewCellType);
      const bool before = c.stored();
      EXPECT_EQ(info->value() != 0, before);
      tapSwitch(c.name);
      EXPECT_EQ(c.stored(), !before);
      tapSwitch(c.name);
      EXPECT_EQ(c.stored(), before);
    }
  }
  // The single-choice list on top of the stack; null when another screen is on top.
  std::shared_ptr<SelectionTableViewController> topList() {
    return std::dynamic_pointer_cast<SelectionTableViewController>(navigation_->topViewController());
  }
  // Taps the entry of the list on top.
  void tapListEntry(const std::string& item) {
    auto list = topList();
    ASSERT_TRUE(list);
    const auto& items = list->items();
    const auto found = std::find(items.begin(), items.end(), item);
    ASSERT_NE(found, items.end()) << item;
    tapRow(*list->tableView(), ui::IndexPath::forRow(found - items.begin(), 0));
  }
  void goBack() {
    navigation_->popViewController(false);
    settle();
  }

  // The screen `open` makes on a phone and then on a tablet (without a compass unless
  // asked), against "<prefix>_phone" and "<prefix>_tablet".
  void expectGoldensOnPhoneAndTablet(const std::string& prefix, const std::function<void()>& open,
                                     bool tabletCompass = true) {
    open();
    EXPECT_TRUE(matchesGolden(prefix + "_phone"));
    useDevice(ui::UserInterfaceIdiom::Tablet, tabletCompass);
    open();
    EXPECT_TRUE(matchesGolden(prefix + "_tablet"));
  }

  ::testing::AssertionResult matchesGolden(const std::string& name) {
    return testsupport::ViewMatchesGolden(*window_, ui::DeviceOptions::current().screenScale,
                                          std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look_;
  testsupport::VirtualClock clock_;
  std::shared_ptr<testsupport::RecordingAppServices> app_ = testsupport::RecordingAppServices::install();
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ActionTableViewController> screen_;
  std::shared_ptr<ui::NavigationController> navigation_;

 private:
  std::shared_ptr<loc::LocationSource> savedSource_ = loc::LocationManager::source();
  bool dataFolderMade_ = false;
};

}  // namespace settings_screens
