/*
 * Drives the toolkit's table cells directly: a test creates a cell, gives it data and a frame,
 * fires control events at its buttons and reads back titles, colours, frames or settings. The
 * activity row gets its names, option flag and callbacks from functions registered through
 * SetActivityRowServices, so these are registered before such a row is stepped or read. The active
 * activity lives in the shared SettingsManager, which the tests both set and read. The golden
 * tests render finished cells and compare them with stored pictures, so content, frame and layout
 * must all be in place before the render.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/Localization.h"
#include "app/datasets/DataManifest.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/EditableTableViewCell.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVActivityTableViewCell.h"
#include "app/toolkit/OVButtonsTableViewCell.h"
#include "app/toolkit/OVSortTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/VerticalContentButton.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextLayout.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// Reads the index back from the cell inside the callback, so a recorded value also proves that the
// cell's own selection was up to date before the delegate was told.
class SortRecorder : public OVSortTableViewCellDelegate {
 public:
  void sortOptionChanged(OVSortTableViewCell& cell) override { picked.push_back(cell.selectedIndex()); }
  std::vector<int64_t> picked;
};

TEST(OVSortTableViewCellTest, SegmentsFollowTheGivenModesAndTellTheDelegate) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  auto cell = OVSortTableViewCell::create(ui::TableViewCellStyle::Default, "sort");
  EXPECT_EQ(cell->minHeight(), 36);
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
  auto bar = cell->sortBar();
  EXPECT_EQ(bar->numberOfSegments(), 0u);

  // The numbers are sort modes, not positions: mode 1 sorts by distance and mode 0 by name, and
  // the segments keep the order of the list.
  cell->reloadWithOptions({1, 0});
  ASSERT_EQ(bar->numberOfSegments(), 2u);
  EXPECT_EQ(bar->titleForSegmentAtIndex(0), "\u25BC " + LocalizedString("SortOrder.ByDistance"));
  EXPECT_EQ(bar->titleForSegmentAtIndex(1), "\u25BC " + LocalizedString("SortOrder.ByName"));
  // Modes without a key get no segment.
  cell->reloadWithOptions({6, 9, -1, 3});
  // Four modes go in and two segments come out, so a skipped mode leaves no empty segment. The
  // count also shows that a reload replaces the two earlier segments instead of adding to them.
  ASSERT_EQ(bar->numberOfSegments(), 2u);
  EXPECT_EQ(bar->titleForSegmentAtIndex(1), "\u25BC " + LocalizedString("SortOrder.ByDate"));
  cell->reloadWithOptions({});
  EXPECT_EQ(bar->numberOfSegments(), 0u);

  cell->reloadWithOptions({1, 0});
  // Segment widths follow the titles' widths.
  cell->setFrame(ui::RectMake(0, 0, 320, 44));
  // Layout is forced here so that the new frame is applied before the segment rectangles are read.
  cell->layoutIfNeeded();
  const std::vector<ui::Rect> segments = bar->segmentRects();
  ASSERT_EQ(segments.size(), 2u);
  // This has to be the font the bar measures its titles with; a different size or weight here
  // would give other widths and break the ratio below.
  const ui::TextAttributes font{ui::Font::boldSystemFontOfSize(12), nullptr};
  const double distance = ui::sizeWithAttributes(bar->titleForSegmentAtIndex(0), font).width;
  const double name = ui::sizeWithAttributes(bar->titleForSegmentAtIndex(1), font).width;
  // The ratio and the sum together fix both widths. Were the titles 90 and 60 points wide, a bar
  // of 300 would split into 180 and 120.
  EXPECT_NEAR(segments[0].width() / segments[1].width(), distance / name, 1e-9);
  EXPECT_NEAR(segments[0].width() + segments[1].width(), bar->bounds().width(), 1e-9);
  auto recorder = std::make_shared<SortRecorder>();
  cell->setDelegate(recorder);
  // The haptics log is shared, so it is emptied first; the exact comparison below then sees only
  // what this selection caused.
  ui::HapticsLog::clear();
  // Setting the index from code must not notify by itself. The event is sent by hand, as a tap
  // would send it, and exactly one entry in the recorder shows that only the event counts.
  bar->setSelectedSegmentIndex(1);
  bar->sendActionsForControlEvents(ui::ControlEventValueChanged);
  EXPECT_EQ(recorder->picked, (std::vector<int64_t>{1}));
  EXPECT_EQ(cell->selectedIndex(), 1);
  EXPECT_EQ(ui::HapticsLog::entries(), (std::vector<std::string>{"impact medium"}));
  // The other direction: a selection made on the cell has to reach the bar.
  cell->setSelectedIndex(0);
  EXPECT_EQ(bar->selectedSegmentIndex(), 0);
}

TEST(OVButtonsTableViewCellTest, ButtonsShareTheRowAndRunTheirActions) {
  auto cell = OVButtonsTableViewCell::create("buttons");
  EXPECT_EQ(cell->buttonCount(), 0u);
  int tapped = 0;
  auto first = cell->addButtonWithTitleImageAction("Menu.Share", nullptr, [&] { ++tapped; });
  int targeted = 0;
  // The target here is just the address of the counter. The counting is done by the closure
  // through its own capture, and the closure also receives the control that fired.
  auto second =
      cell->addButtonWithTitleImageTargetAction("Menu.Route", nullptr, &targeted, [&](ui::Control&) { ++targeted; });
  EXPECT_EQ(cell->buttonCount(), 2u);
  EXPECT_EQ(first->backgroundColor(), ovTintColorDarkBlueLighter());
  EXPECT_EQ(second->backgroundColor(), ovBarBackgroundColor());
  EXPECT_TRUE(std::dynamic_pointer_cast<VerticalContentButton>(first));
  first->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  second->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(tapped, 1);
  EXPECT_EQ(targeted, 1);

  cell->setFrame(ui::RectMake(0, 0, 320, 80));
  cell->layoutIfNeeded();
  // 8 points all round and between: two buttons of (320 - 24) / 2.
  EXPECT_NEAR(first->frame().width(), 148, 0.5);
  EXPECT_NEAR(second->frame().width(), 148, 0.5);

  cell->removeAllButtons();
  EXPECT_EQ(cell->buttonCount(), 0u);
  // The test still owns the button, so it can ask for its parent after the removal. Resetting the
  // count is not enough; the button must leave the view tree as well.
  EXPECT_FALSE(first->superview());
}

TEST(OVButtonsTableViewCellTest, RowBackgroundsOnPhonesAndTablets) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  const auto saved = ui::DeviceOptions::current();
  auto phone = OVButtonsTableViewCell::create("buttons");
  EXPECT_EQ(phone->backgroundColor(), ovTintColorOffwhite());
  // The idiom is switched before the next cells are made. Their backgrounds are read straight
  // after creation, with no layout or refresh between, so creation itself must take the idiom into
  // account.
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  // The casts give both list entries the same type; a range-for over a braced list cannot deduce
  // one from two different pointer types.
  for (std::shared_ptr<ui::TableViewCell> cell :
       {std::shared_ptr<ui::TableViewCell>(OVButtonsTableViewCell::create("buttons")),
        std::shared_ptr<ui::TableViewCell>(OVActivityTableViewCell::create("activity"))}) {
    // Stops the test on a missing colour, because the next line dereferences it.
    ASSERT_TRUE(cell->contentView()->backgroundColor());
    // Compared by value, since the half-transparent colour is built here for the comparison. The
    // phone check above compares pointers and so asks for the very same object.
    EXPECT_EQ(*cell->contentView()->backgroundColor(), *ovTintColorOffwhite()->colorWithAlphaComponent(0.5));
  }
  ui::DeviceOptions::setCurrent(saved);
}

TEST(VerticalContentButtonTest, ImageAboveTitle) {
  // Four bytes for each of the 20 by 10 pixels, 800 in all; 255 throughout makes an opaque white
  // image.
  std::vector<uint8_t> pixels(20 * 10 * 4, 255);
  auto button = VerticalContentButton::create();
  button->setImage(ui::Image::imageWithRGBA(20, 10, pixels.data()), ui::ControlStateNormal);
  button->setTitle("Share", ui::ControlStateNormal);
  button->setFrame(ui::RectMake(0, 0, 101, 60));
  button->layoutSubviews();
  // The odd width shows the rounding: (101 - 20) / 2 is 40.5, and the image must start at the
  // whole point 40. Its top edge sits 5 points down.
  EXPECT_EQ(button->imageView()->frame(), ui::RectMake(40, 5, 20, 10));
  const ui::Rect title = button->titleLabel()->frame();
  EXPECT_EQ(title.origin.x, 0);
  EXPECT_EQ(title.width(), 101);
  // The title ends 5 points above the bottom edge, 60 - 5 = 55, matching the margin above the
  // image.
  EXPECT_NEAR(title.maxY(), 55, 1e-9);
  EXPECT_EQ(button->titleLabel()->textAlignment(), ui::TextAlignment::Center);
}

// Activities and reloads as the application delegate would hand them over.
struct ActivityServices {
  // The row gets functions rather than a snapshot, so a test can change names or options later and
  // the next call sees the new value.
  explicit ActivityServices(std::vector<std::string> names, bool options = true)
      : names(std::move(names)), options(options) {
    // Inside the lambdas the members need this->, because the bare names would mean the
    // constructor's parameters, and the names parameter has already been moved from.
    SetActivityRowServices({[this] { return this->names; }, [this] { ++reloads; }, [this] { ++presented; },
                            [this] { return this->options; }});
  }
  // The registered lambdas hold a pointer to this object, so they are replaced before it goes
  // away. For the same reason it must stay where it was built while registered. Cells declared
  // after it in a test are destroyed first.
  ~ActivityServices() { SetActivityRowServices({}); }
  std::vector<std::string> names;
  bool options;
  int reloads = 0, presented = 0;
};

TEST(OVActivityTableViewCellTest, ArrowsStepThroughTheManifestsActivities) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  auto settings = SettingsManager::sharedManager();
  ActivityServices services({"A", "B", "C"});
  // Set before the cell is created, because the title is checked right after creation without a
  // refresh.
  settings->setActiveActivity("C");
  auto cell = OVActivityTableViewCell::create("activity");
  EXPECT_EQ(cell->frame().height(), 58);
  EXPECT_EQ(cell->buttonView()->arrangedSubviews().size(), 3u);
  EXPECT_EQ(cell->activityButton()->titleLabel()->text(), "C\n" + LocalizedString("Activities.ConfigureHint"));

  // C is at index 2 of 3, so a step to the right wraps to index 0, which is A. Each step stores
  // the new name, asks for one reload and renews the title.
  cell->rightButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(settings->activeActivity(), "A");
  EXPECT_EQ(services.reloads, 1);
  EXPECT_EQ(cell->activityButton()->titleLabel()->text(), "A\n" + LocalizedString("Activities.ConfigureHint"));
  // Stepping left from index 0 wraps to the last entry, C; the next step left is an ordinary one,
  // from 2 to 1.
  cell->leftButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(settings->activeActivity(), "C");
  cell->leftButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(settings->activeActivity(), "B");
  // The middle button presents the options and does not step.
  cell->activityButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(services.presented, 1);

  // An active activity the manifest does not list: step from the first.
  settings->setActiveActivity("retired");
  // An unknown name counts as index 0, so right leads to B at index 1. Left, tried further down,
  // wraps from 0 to C at index 2.
  cell->rightButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(settings->activeActivity(), "B");
  settings->setActiveActivity("retired");
  cell->leftButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(settings->activeActivity(), "C");

  // No activities at all: nothing changes and nothing reloads.
  services.names.clear();
  // Earlier taps have already raised the counter, so the check compares with its present value
  // instead of zero.
  const int reloads = services.reloads;
  cell->rightButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(settings->activeActivity(), "C");
  EXPECT_EQ(services.reloads, reloads);
}

// An activity without options shows its name alone, and a tap on it opens nothing; once
// its data has options the row offers them again.
TEST(OVActivityTableViewCellTest, OnlyAnActivityWithOptionsOffersToConfigureThem) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  SettingsManager::sharedManager()->setActiveActivity("A");
  ActivityServices services({"A"}, /*options=*/false);
  auto cell = OVActivityTableViewCell::create("activity");
  EXPECT_EQ(cell->activityButton()->titleLabel()->text(), "A");
  // The button stays in the row to show the name, but takes no touches.
  EXPECT_FALSE(cell->activityButton()->isUserInteractionEnabled());

  services.options = true;
  // Changing the flag tells the cell nothing. The title and the button's state follow only once
  // refresh() has asked the services again.
  cell->refresh();
  EXPECT_EQ(cell->activityButton()->titleLabel()->text(), "A\n" + LocalizedString("Activities.ConfigureHint"));
  EXPECT_TRUE(cell->activityButton()->isUserInteractionEnabled());
}

TEST(OVActivityTableViewCellTest, StepsOnTheSampleDataFolder) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  auto manifest = DataManifest::manifestWithPath(std::string(SAMPLE_DATA_FOLDER) + "/manifest.json");
  ASSERT_TRUE(manifest);
  // Also guards the modulo further down, which would divide by zero on an empty list.
  ASSERT_FALSE(manifest->availableActivities().empty());
  ActivityServices services(manifest->availableActivities());
  auto settings = SettingsManager::sharedManager();
  settings->setActiveActivity("not in the sample");
  auto cell = OVActivityTableViewCell::create("activity");
  cell->rightButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  const auto& names = manifest->availableActivities();
  // The unlisted name counts as index 0, so one step right gives index 1. The modulo covers a
  // manifest with a single activity, where 1 % 1 leads back to index 0.
  EXPECT_EQ(settings->activeActivity(), names[1 % names.size()]);
  EXPECT_TRUE(manifest->activityWithName(settings->activeActivity()));
  EXPECT_EQ(services.reloads, 1);
}

TEST(MenuCellsGoldenTest, SortButtonsAndActivityRows) {
  // The cells as the application draws them, in its look.
  testsupport::ApplicationLook look;
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  SettingsManager::sharedManager()->setActiveActivity("osm.standard");
  auto sort = OVSortTableViewCell::create(ui::TableViewCellStyle::Default, "sort");
  sort->setFrame(ui::RectMake(0, 0, 320, 44));
  sort->reloadWithOptions({1, 0, 3});
  // Selected after the reload, when the segment exists.
  sort->setSelectedIndex(0);
  sort->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*sort, 1), "sort_cell"));

  auto buttons = OVButtonsTableViewCell::create("buttons");
  buttons->addButtonWithTitleImageAction("Share", ui::Image::named("edit-checked"), [] {});
  buttons->addButtonWithTitleImageAction("Hide", ui::Image::named("info-hidden"), [] {});
  buttons->setFrame(ui::RectMake(0, 0, 320, 76));
  buttons->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*buttons, 1), "buttons_cell"));

  ActivityServices services({"osm.standard"});
  auto activity = OVActivityTableViewCell::create("activity");
  activity->setFrame(ui::RectMake(0, 0, 320, 58));
  activity->layoutIfNeeded();
  // The arrows keep 50 points each, which leaves the activity button at most 320 - 100 = 220.
  EXPECT_NEAR(activity->leftButton()->frame().width(), 50, 0.5);
  EXPECT_NEAR(activity->rightButton()->frame().width(), 50, 0.5);
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*activity, 1), "activity_cell"));
}

}  // namespace

namespace {

TEST(CellKindsGoldenTest, SelectableRowAndTheNameRowWhileEditing) {
  // The cells as the application draws them, in its look.
  testsupport::ApplicationLook look;
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  std::vector<uint8_t> pixels(30 * 30 * 4);
  // Fills one RGBA pixel per round with an opaque green, so the picture needs no image file.
  for (size_t i = 0; i < pixels.size(); i += 4)
    pixels[i] = 30, pixels[i + 1] = 120, pixels[i + 2] = 60, pixels[i + 3] = 255;
  auto selectable = SelectableImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, "select");
  selectable->imageView()->setImage(ui::Image::imageWithRGBA(30, 30, pixels.data()));
  selectable->textLabel()->setText("Old town walk");
  selectable->detailTextLabel()->setText("3.2 km");
  selectable->setIsSelectable(true);
  selectable->setIsSelectedForEditing(true);
  selectable->setFrame(ui::RectMake(0, 0, 320, 60));
  selectable->layoutIfNeeded();
  // Checked before the render so that a missing bundle image fails with a clear message and not as
  // an unexplained picture mismatch.
  ASSERT_TRUE(selectable->checkBoxView()->image()) << "the check box images are in the bundle";
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*selectable, 1), "selectable_cell"));

  auto editable = EditableTableViewCell::editableCellWithReuseIdentifier("name");
  editable->setFrame(ui::RectMake(0, 0, 320, 52));
  // The flag puts the name row into its editing state, which is the look the stored picture shows.
  editable->setTitleEditable("Harbour museum", true);
  editable->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*editable, 1), "editable_cell_editing"));
}

}  // namespace
