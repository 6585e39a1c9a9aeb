// The route segment screen: its sections, the instruction rows, choosing an instruction
// on the map, and its picture.
#include "app/objects/screens/RouteSegmentDetailViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/OVGraphView.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/objects/screens/DetailScreenStage.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using Keys = std::vector<std::string>;

// Keeps the object it was asked to select as the map's active object.
class SelectingDelegate : public testsupport::RecordingAppServices {
 public:
  // The recorded text holds the dismiss flag alone, so a test tells a screen that closes from one
  // that stays by the last entry of calls. The object is stored before the completion runs, so a
  // completion that asks for activeObject() already gets the new choice. An empty std::function
  // would throw when called, hence the check.
  void selectObjectDismissModalCompletion(UserObject* object, bool dismiss,
                                          std::function<void(bool)> completion) override {
    calls.push_back(std::string("select ") + (dismiss ? "dismissing" : "staying"));
    active = object;
    if (completion) completion(true);
  }
  UserObject* activeObject() override { return active.get(); }
  // Holds a reference, so a chosen instruction stays valid for the test after the screen's own
  // pointer has gone. TearDown clears it while the UDB helper is still installed.
  RefPtr<UserObject> active;
};

class RouteSegmentDetailViewControllerTest : public ::testing::Test,
                                             public testsupport::DetailScreenWindow<RouteSegmentDetailViewController> {
 protected:
  // The distance unit is set right after the settings are reset, because the expected row texts
  // such as "850.0m" and "1.3km" depend on it. The helper gets a store inside the temporary
  // directory.
  void SetUp() override {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->setDistanceUnit(0);
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    installAppDelegate(delegate_);
    route_ = new UserRoute;
    route_->name = "Along the Seine";
    for (double lon : {2.2945, 2.3376}) {
      RefPtr<UserPin> pin(CreateUserPin(4, LonLatToWorldCi(lon, 48.858), ""));
      route_->AppendDestination(pin.get(), nullptr);
    }
    // Two destinations give one segment between them. segment_ is a plain pointer into the route,
    // so route_ has to stay alive for as long as it is used.
    segment_ = route_->segmentAt(0);
    Fill();
  }
  // The segment's line, elevations and instructions, as a fetch leaves them; a screen that
  // lets go of the segment unloads its instructions.
  void Fill() {
    // The points and samples are appended below, so a second call without this clearing would
    // leave ten of each instead of five.
    segment_->points.clear();
    segment_->samples.clear();
    segment_->name = "Eiffel Tower to the Louvre";
    for (int i = 0; i < 5; ++i) {
      segment_->points.push_back(LonLatToWorldCi(2.2945 + 0.01 * i, 48.858 + 0.001 * (i % 2)));
      segment_->samples.push_back({35.0f + 4.0f * static_cast<float>(i % 3)});
    }
    // The first number is the index into points, which need not match the row: row 2 stands at
    // point 3. The fourth is the step's length, and 850 + 420 + 1300 + 0 gives the 2570 set as the
    // segment's distance.
    segment_->instructions = {{0, 1, "Head east on Quai Branly", 850, 120},
                              {1, 7, "Turn right onto Pont d'Iéna", 420, 60},
                              {3, 4, "Turn left onto Quai des Tuileries", 1300, 180},
                              {4, 2, "Arrive at your destination", 0, 0}};
    segment_->distance = 2570;
    segment_->status = UserRouteSegment::kReady;
    segment_->auxLoaded = true;
  }
  // The screens are released first, then the main queue runs until it is idle while the delegate
  // and the helper are still in place for any work left in it. After that the shared objects are
  // taken away, and the window goes last.
  void TearDown() override {
    navigation_.reset();
    screen_.reset();
    if (window_) window_->setRootViewController(nullptr);
    testsupport::runUntilIdle();
    delegate_->active = nullptr;
    installAppDelegate(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
    SettingsManager::resetSharedManager();
    window_.reset();
  }

  void Show() { DetailScreenWindow::Show(RouteSegmentDetailViewController::create(), segment_); }
  // Looked up by key on each call, since the section's index depends on which sections the object
  // brings before it.
  int64_t InstructionsSection() const {
    return screen_->model()->indexOfSectionWithKey(RouteSegmentDetailViewController::kInstructionsSection);
  }
  // The table scrolls and settles before it is asked for the cell, so a row that began below the
  // visible part has one too.
  std::shared_ptr<ui::TableViewCell> Row(int64_t row) {
    const ui::IndexPath path{InstructionsSection(), row};
    screen_->tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
    Settle();
    return screen_->tableView()->cellForRowAtIndexPath(path);
  }
  // The row's colour: tablets paint it on a background view behind the clear cell.
  std::shared_ptr<const ui::Color> RowColor(int64_t row) {
    auto cell = Row(row);
    if (auto background = cell->viewWithTag(OVTableViewCell::kBackgroundViewTag)) return background->backgroundColor();
    return cell->backgroundColor();
  }
  // A finger on the row, as a person taps it.
  void TapRow(int64_t row) {
    auto cell = Row(row);
    // A failed ASSERT returns from TapRow alone; the calling test is marked as failed but carries
    // on with its next line.
    ASSERT_TRUE(cell);
    const ui::Rect frame = cell->convertRectToView(cell->bounds(), nullptr);
    testsupport::TouchDriver(window_).tap({frame.midX(), frame.midY()});
    Settle();
  }

  // Members are built in this order and destroyed in reverse, so the sandbox is there before the
  // directory, the delegate and the route, and outlives them.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look_;
  testsupport::VirtualClock clock_;
  testsupport::TempDir dir_;
  std::shared_ptr<SelectingDelegate> delegate_ = std::make_shared<SelectingDelegate>();
  RefPtr<UserRoute> route_;
  UserRouteSegment* segment_ = nullptr;
};

TEST_F(RouteSegmentDetailViewControllerTest, TheGraphAndTheInstructionsShowWhenTheSegmentHasThem) {
  Show();
  EXPECT_EQ(screen_->object(), segment_);
  Keys keys = SectionKeys();
  ASSERT_GE(keys.size(), 2u);
  // Just the last two keys are compared, so the sections placed before them can change freely. The
  // size check above must be an ASSERT, because keys.end() - 2 is undefined for a shorter list.
  EXPECT_EQ(Keys(keys.end() - 2, keys.end()), (Keys{"_graph-section", "_instructions-section"}));
  EXPECT_EQ(screen_->model()->rowCountForSection(InstructionsSection()), 4);
  EXPECT_FALSE(screen_->showsGroups());
  EXPECT_FALSE(screen_->showsNotes());
  EXPECT_EQ(screen_->titleForHeaderInSection(screen_->tableView().get(), InstructionsSection()), "Directions");

  segment_->samples.clear();
  screen_->reloadData(true);
  keys = SectionKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "_graph-section"), 0);
  // A straight or failed segment has no instructions either.
  segment_->instructions.clear();
  screen_->reloadData(true);
  keys = SectionKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "_instructions-section"), 0);

  // Another kind of object leaves the screen without a segment.
  RefPtr<UserPin> pin(CreateUserPin(0, LonLatToWorldCi(2.3, 48.86), "Pin"));
  screen_->setObject(pin.get());
  EXPECT_EQ(screen_->object(), nullptr);
}

TEST_F(RouteSegmentDetailViewControllerTest, InstructionRowsShowSignTextAndStepDistance) {
  Show();
  // The details follow the lengths given in Fill: 850 reads "850.0m", 1300 switches to kilometres
  // as "1.3km", and the arrival's 0 leaves the text empty instead of showing a zero.
  struct Expected {
    const char* title;
    const char* detail;
  } rows[] = {{"Head east on Quai Branly", "850.0m"},
              {"Turn right onto Pont d'Iéna", "420.0m"},
              {"Turn left onto Quai des Tuileries", "1.3km"},
              {"Arrive at your destination", ""}};
  for (int64_t i = 0; i < 4; ++i) {
    auto cell = Row(i);
    ASSERT_TRUE(cell) << i;
    EXPECT_EQ(cell->className(), "RouteInstructionTableViewCell");
    EXPECT_EQ(cell->textLabel()->text(), rows[i].title) << i;
    EXPECT_EQ(cell->detailTextLabel()->text(), rows[i].detail) << i;
    EXPECT_TRUE(cell->imageView()->image()) << i;
  }
}

TEST_F(RouteSegmentDetailViewControllerTest, ChoosingAnInstructionShowsItsPointAndTurnsItsRowGreen) {
  Show();
  TapRow(2);
  ASSERT_EQ(delegate_->calls.back(), "select dismissing");
  ASSERT_TRUE(delegate_->active);
  // The static_cast below checks nothing at run time, so the kind has to be certain before it.
  ASSERT_EQ(delegate_->active->kind, UK_ROUTE_INST);
  auto* chosen = static_cast<UserRouteInstruction*>(delegate_->active.get());
  EXPECT_EQ(chosen->segment.get(), segment_);
  EXPECT_EQ(chosen->index, 2);
  // Row 2 carries pointIndex 3, so this would fail if the row number were used as the point index.
  EXPECT_EQ(chosen->location, segment_->points[3]);

  // Back on the screen, another instruction becomes active on the map: the green row moves.
  delegate_->active = new UserRouteInstruction(segment_, 1);
  ns::NotificationCenter::defaultCenter().post("OVObjectBecameActive");
  Settle();
  EXPECT_TRUE(*RowColor(1) == *ovCellGreenBackgroundColor());
  // The row tapped earlier must lose its green again; checking row 1 alone would miss a highlight
  // left behind. The colours are dereferenced to compare values, not pointers.
  EXPECT_TRUE(*RowColor(2) == *ovCellBackgroundColor());
  EXPECT_TRUE(*Row(1)->detailTextLabel()->textColor() == *ui::Color::blackColor());
}

TEST_F(RouteSegmentDetailViewControllerTest, OnATabletTheScreenStaysAndShowsTheChoice) {
  look_.use(ui::UserInterfaceIdiom::Tablet);
  Show();
  TapRow(1);
  EXPECT_EQ(delegate_->calls.back(), "select staying");
  // The test posts no notification here, unlike the one above: the tap by itself has to repaint
  // the row.
  EXPECT_TRUE(*RowColor(1) == *ovCellGreenBackgroundColor());
}

TEST_F(RouteSegmentDetailViewControllerTest, AnInstructionPastTheLineIsNotShownOnTheMap) {
  // The line has five points, so valid indices run from 0 to 4 and 9 lies past its end. Row 1,
  // with pointIndex 1, is tapped afterwards to show that the screen still answers.
  segment_->instructions[2].pointIndex = 9;
  Show();
  TapRow(2);
  EXPECT_EQ(delegate_->active, nullptr);
  TapRow(1);
  EXPECT_NE(delegate_->active, nullptr);
}

TEST_F(RouteSegmentDetailViewControllerTest, PictureOfASegmentWithInstructions) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    double scale;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, 3, "route_segment_phone"},
                        Case{ui::UserInterfaceIdiom::Tablet, 2, "route_segment_tablet"}}) {
    look_.use(c.idiom);
    Fill();
    // Set before the screen is made, so the picture has row 1 highlighted from the start.
    delegate_->active = new UserRouteInstruction(segment_, 1);
    Show();
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, c.scale,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"));
    // The screen lets go of the segment now, before the next pass calls Fill. Letting go later
    // could unload the instructions that were just filled in.
    screen_->setObject(nullptr);
  }
}

}  // namespace
