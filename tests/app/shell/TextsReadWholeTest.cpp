// The texts users found cut, as the launched application shows them on a phone and in the
// tablet's sidebar of 340 points: each reads whole in its label's frame. Measured, not
// looked at: the layout the label draws is neither truncated nor wider or taller than the
// frame, and the frame stands inside the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "app/UDB/UserPath.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/NameTransliteration.h"
#include "app/objects/screens/RouteSegmentDetailViewController.h"
#include "app/shell/HelpViewController.h"
#include "app/settings/SettingReaders.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/toolkit/ActionTableViewController.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/TextFit.h"
#include "tests/support/TouchDriver.h"

namespace {

struct Device {
  const char* name;
  ui::UserInterfaceIdiom idiom;
};

class TextsReadWholeTest : public VexilAppDelegateTest, public testing::WithParamInterface<Device> {
 protected:
  // The other tests of this program run without the entry point's setting readers.
  ~TextsReadWholeTest() override {
    DAVived::setDistanceUnitReader(nullptr);
    DAVived::setCoordDisplayModeReader(nullptr);
    SetTransliterationSettingReader(nullptr);
  }

  // Launches on the device (a phone of 390 x 844, a tablet of 1024 x 768), the launch's
  // questions answered and, on a phone, the menu open. The entry point's setting readers
  // are installed as the application's main installs them: without them no coordinates
  // are written, and a pin's "Coordinates" row is missing.
  void launchDevice() {
    InstallSettingReaders();
    launchForPictures(GetParam().idiom);
    if (!tablet()) openMenu();
  }
  bool tablet() const { return GetParam().idiom == ui::UserInterfaceIdiom::Tablet; }

  // The stack the menu's screens are pushed on: the phone's menu stack, the tablet's sidebar.
  ui::NavigationController& stack() {
    if (tablet()) return current()->mapHosting()->sidebar()->navigation();
    return *current()->mapHosting()->menuNavViewController();
  }
  ui::Window& window() { return *current()->window(); }

  // The row of the screen named by the key, scrolled into view; none when it has no such row.
  std::optional<ui::IndexPath> showRow(ActionTableViewController& screen, const std::string& key) {
    const auto& sections = screen.sections();
    for (size_t s = 0; s < sections.size(); ++s) {
      const auto& items = sections[s]->items();
      for (size_t r = 0; r < items.size(); ++r) {
        if (items[r]->name() != key) continue;
        const ui::IndexPath path{int64_t(s), int64_t(r)};
        // Rows measure themselves as they come into view, which moves the ones below.
        for (int pass = 0; pass < 3; ++pass) {
          screen.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
          settleAll();
        }
        return path;
      }
    }
    return std::nullopt;
  }
  // Taps the row named by the key, as a finger would.
  void tapRow(ActionTableViewController& screen, const std::string& key) {
    const std::optional<ui::IndexPath> path = showRow(screen, key);
    ASSERT_TRUE(path) << key;
    ui::TableView& table = *screen.tableView();
    const ui::Rect r = table.rectForRowAtIndexPath(*path);
    testsupport::TouchDriver(current()->window()).tap(table.convertPointToView({r.midX(), r.midY()}, nullptr));
    settleAll();
  }
  std::shared_ptr<ActionTableViewController> top() {
    return std::dynamic_pointer_cast<ActionTableViewController>(stack().topViewController());
  }
  // Each row's name reads whole once the row is in view.
  void expectRowsReadWhole(const std::vector<std::string>& keys) {
    auto screen = top();
    ASSERT_TRUE(screen);
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(showRow(*screen, key));
      EXPECT_TRUE(testsupport::TextReadsWhole(window(), LocalizedString(key)));
    }
  }
  // A route of one segment between two places of the sample city.
  static RefPtr<UserRoute> harbourWalk() {
    RefPtr<UserRoute> route(new UserRoute);
    route->InitIdentity(true);
    route->name = "Harbour walk";
    for (auto [lon, lat] : {std::pair{7.4250, 43.7350}, std::pair{7.4200, 43.7310}}) {
      RefPtr<UserPin> stop(CreateUserPin(4, LonLatToWorldCi(lon, lat), ""));
      route->AppendDestination(stop.get(), nullptr);
    }
    route->segmentAt(0)->name = "Port Hercule to the Prince's Palace";
    return route;
  }
  void expectTitleReadsWhole(const std::string& key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(stack().topViewController()->title(), LocalizedString(key));
    EXPECT_TRUE(testsupport::TextReadsWhole(*stack().navigationBar(), LocalizedString(key)));
  }
};

TEST_P(TextsReadWholeTest, SettingsRowsAndTheTitlesOfTheScreensBelowThem) {
  launchDevice();
  sharedAppDelegate().presentSettingsViewController();
  settleAll();
  std::vector<std::string> rows = {"Settings.DataCache.UpdateInterval", "Settings.AllowCellularMapDownload",
                                   "Settings.RotationGesture", "Sidebar.Settings.GPSCompass"};
  // The sidebar's retraction is a tablet's setting.
  if (tablet()) rows.push_back("Settings.AllowMenuRetract");
  expectRowsReadWhole(rows);

  tapRow(*top(), "Sidebar.Settings.GPSCompass");
  expectTitleReadsWhole("Sidebar.Settings.GPSCompass");
  expectRowsReadWhole({"Sidebar.Settings.GPSTrackMinDistance"});
  stack().popViewController(false);
  settleAll();

  tapRow(*top(), "Settings.CoordUnit");
  expectTitleReadsWhole("Settings.CoordUnit.Title");
  stack().popViewController(false);
  settleAll();

  sharedAppDelegate().presentHelpManualViewController();
  settleAll();
  ASSERT_TRUE(std::dynamic_pointer_cast<HelpViewController>(stack().topViewController()));
  tapRow(*top(), "HelpManual.ImportExport.Title");
  expectTitleReadsWhole("HelpManual.ImportExport.Title");
}

TEST_P(TextsReadWholeTest, APinsInformationLabelsAndARouteSegmentsTitle) {
  launchDevice();
  UDBHelper& udb = UDBHelper::sharedHelper();
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(7.4250, 43.7350), "Harbour");
  EXPECT_TRUE(udb.addObjectToGroup(pin.get(), udb.favorites()));
  sharedAppDelegate().presentViewControllerFromMenu(sharedAppDelegate().viewControllerForObject(pin.get()));
  settleAll();
  EXPECT_TRUE(testsupport::TextReadsWhole(window(), LocalizedString("PlaceInfo.CoordinatesLabel")));
  stack().popViewController(false);
  settleAll();

  RefPtr<UserRoute> route = harbourWalk();
  UserRouteSegment* segment = route->segmentAt(0);
  sharedAppDelegate().presentViewControllerFromMenu(sharedAppDelegate().viewControllerForObject(segment));
  settleAll();
  ASSERT_NE(stack().topViewController()->title(), "");
  EXPECT_TRUE(testsupport::TextReadsWhole(*stack().navigationBar(), stack().topViewController()->title()));
  stack().popViewController(false);
  settleAll();
}

TEST_P(TextsReadWholeTest, ARouteSegmentsInstructionsStayClearOfTheirDistances) {
  launchDevice();
  RefPtr<UserRoute> route = harbourWalk();
  UserRouteSegment* segment = route->segmentAt(0);
  // The segment as a fetch leaves it: its line and its turns.
  for (auto [lon, lat] : {std::pair{7.4250, 43.7350}, std::pair{7.4230, 43.7330}, std::pair{7.4200, 43.7310}}) {
    segment->points.push_back(LonLatToWorldCi(lon, lat));
  }
  segment->instructions = {{0, 1, "Head west on Quai Antoine 1er", 250, 180},
                           {1, 7, "Turn right onto Boulevard Albert 1er", 420, 300},
                           {2, 2, "Arrive at your destination", 0, 0}};
  segment->distance = 670;
  segment->status = UserRouteSegment::kReady;
  segment->auxLoaded = true;
  sharedAppDelegate().presentViewControllerFromMenu(sharedAppDelegate().viewControllerForObject(segment));
  settleAll();
  auto screen = std::dynamic_pointer_cast<RouteSegmentDetailViewController>(stack().topViewController());
  ASSERT_TRUE(screen);
  const int64_t section =
      screen->model()->indexOfSectionWithKey(RouteSegmentDetailViewController::kInstructionsSection);
  ui::TableView& table = *screen->tableView();
  for (int64_t row = 0; row < int64_t(segment->instructions.size()); ++row) {
    SCOPED_TRACE(segment->instructions[size_t(row)].text);
    table.scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
    settleAll();
    auto cell = table.cellForRowAtIndexPath({section, row});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(testsupport::TextReadsWhole(*cell, segment->instructions[size_t(row)].text));
    const std::string distance = cell->detailTextLabel()->text();
    if (distance.empty()) continue;
    EXPECT_TRUE(testsupport::TextReadsWhole(*cell, distance));
    auto inWindow = [](const ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    EXPECT_LE(inWindow(*cell->textLabel()).maxX(), inWindow(*cell->detailTextLabel()).minX());
  }
  stack().popViewController(false);
  settleAll();
}

INSTANTIATE_TEST_SUITE_P(Devices, TextsReadWholeTest,
                         testing::Values(Device{"phone", ui::UserInterfaceIdiom::Phone},
                                         Device{"tablet", ui::UserInterfaceIdiom::Tablet}),
                         [](const testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
