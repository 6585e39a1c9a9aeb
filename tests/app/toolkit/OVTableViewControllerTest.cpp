/*
 * Exercises the toolkit's table controller, its section header and cell classes, the long-press
 * extension and the table styling against real windows, fonts and layout. Small subclasses supply
 * rows and titles and record what the controller is told, and the tests read the results back from
 * the table. Most tests attach a controller to a 400 by 800 window and let layout settle first,
 * because rows and heights exist only after that. Device options and colours are process-wide, so
 * tests that switch to a tablet save the options and put them back. Header, footer and edit button
 * drawings are compared with golden images.
 */
#include "app/toolkit/OVTableViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/toolkit/OVSectionHeaderView.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/OVViewController.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImage+Extras.h"
#include "app/toolkit/UITableView+Extras.h"
#include "app/toolkit/UITableView+LongPress.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// Long enough that one line of it at 14 points exceeds the 340 points the height test allows for
// text, so the footer has to wrap. The footer snapshot uses it for the same reason.
const char* const kLongFooter =
    "Downloaded maps stay on this device and work without a connection; updates replace them in place.";

// Three sections: a titled one with a footer, an untitled one, and a titled one.
class ThreeSections : public OVTableViewController {
 public:
  static std::shared_ptr<ThreeSections> create() { return make<ThreeSections>(); }
  int64_t numberOfSectionsInTableView(ui::TableView*) override { return 3; }
  // Every section reports the same count. The table keeps the count it last loaded, so changing
  // this field and then reading the table shows whether a reload really ran.
  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return rows; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView*, ui::IndexPath path) override {
    // Builds a new cell on every call instead of reusing one, so no state carries over between
    // rows.
    auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, "");
    cell->textLabel()->setText("Row " + std::to_string(path.row));
    return cell;
  }
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override {
    // Section 1 gets no title on purpose: the height test relies on it to see a header with zero
    // height and no view.
    return section == 0 ? "Places" : section == 2 ? "Notes" : "";
  }
  std::string titleForFooterInSection(ui::TableView*, int64_t section) override { return section == 0 ? footer : ""; }
  int64_t rows = 2;
  std::string footer = "Saved";
};

// A key window with a controller that is not attached yet. Attaching waits for show(), so a test
// can look at the controller both before and after it comes on screen.
struct Screen {
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {400, 800}});
  std::shared_ptr<ThreeSections> controller = ThreeSections::create();
  Screen() { window->makeKeyAndVisible(); }
  void show() {
    window->setRootViewController(controller);
    // Layout settles first and the main queue is drained after it, so a test that continues from
    // here sees rows already loaded and displayed.
    ui::testing::settle();
    testsupport::runUntilIdle();
  }
  // Dereferences the table directly, so the tests call view() or show() on the controller first.
  ui::TableView& table() { return *controller->tableView(); }
};

TEST(OVTableViewControllerTest, BaseAnswersAndTableSetup) {
  auto plain = OVViewController::create();
  EXPECT_EQ(plain->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(plain->supportedInterfaceOrientations(), 30u);
  EXPECT_TRUE(plain->shouldAutorotate());

  Screen s;
  EXPECT_FALSE(s.controller->onscreen());
  // Loads the view without putting it in the window, which is enough for the table's setup to be
  // checked.
  s.controller->view();
  EXPECT_EQ(s.table().rowHeight(), ui::TableViewAutomaticDimension);
  EXPECT_EQ(s.table().estimatedRowHeight(), 52);
  EXPECT_EQ(s.table().separatorColor(), ovSectionHeaderBackgroundColor());
  ASSERT_TRUE(s.table().tableFooterView());
  // The footer view has to exist but take no room, so both its presence and its zero height are
  // checked.
  EXPECT_EQ(s.table().tableFooterView()->frame().size.height, 0);
}

TEST(OVTableViewControllerTest, ReloadOnlyOnScreenAndKeepsTheSelection) {
  Screen s;
  s.controller->view();
  // Loads the table directly, past the controller, to give it a known count of 2 that a skipped
  // reload will leave in place.
  s.table().reloadData();
  ASSERT_EQ(s.table().numberOfRowsInSection(0), 2);
  s.controller->rows = 4;
  s.controller->reloadData();  // not on screen yet
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 2);

  s.show();
  EXPECT_TRUE(s.controller->onscreen());
  s.controller->reloadData();
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 4);
  EXPECT_FALSE(s.table().indexPathForSelectedRow());

  // Row 1 still exists when the count drops from 4 to 3 below, so the selection can be restored
  // after the reload.
  s.table().selectRowAtIndexPath(ui::IndexPath::forRow(1, 2), false, ui::TableViewScrollPosition::None);
  s.controller->rows = 3;
  s.controller->reloadData();
  EXPECT_EQ(s.table().numberOfRowsInSection(2), 3);
  EXPECT_EQ(s.table().indexPathForSelectedRow(), ui::IndexPath::forRow(1, 2));
  s.controller->clearTableSelectionAnimated(false);
  EXPECT_FALSE(s.table().indexPathForSelectedRow());

  // Calls the appearance method by hand; the view stays in the window. The controller's own
  // onscreen state therefore decides that the next reload is skipped, and the table keeps 3 rows
  // although the field now says 1.
  s.controller->viewWillDisappear(false);
  EXPECT_FALSE(s.controller->onscreen());
  s.controller->rows = 1;
  s.controller->reloadData();
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 3);
}

TEST(OVTableViewControllerTest, HeaderAndFooterHeightsWithRealMetrics) {
  Screen s;
  s.show();
  auto* table = &s.table();
  EXPECT_EQ(s.controller->heightForHeaderInSection(table, 0), 26);
  EXPECT_EQ(s.controller->heightForHeaderInSection(table, 1), 0);
  // Asks the table as well as the controller, since the zero height must also reach the laid out
  // geometry.
  EXPECT_EQ(s.table().rectForHeaderInSection(1).size.height, 0);
  EXPECT_EQ(s.controller->viewForHeaderInSection(table, 1), nullptr);
  auto header = std::dynamic_pointer_cast<OVSectionHeaderView>(s.controller->viewForHeaderInSection(table, 2));
  ASSERT_TRUE(header);
  // The title is given as "Notes" and shown in capitals; the header takes the full table width of
  // 400.
  EXPECT_EQ(header->titleLabel()->text(), "NOTES");
  EXPECT_EQ(header->frame().size, (ui::Size{400, 26}));

  // One line: the font's line height; DejaVu Sans at 14 points gives 16.297.
  const double oneLine = s.controller->heightForFooterInSection(table, 0);
  // The footer height is the text height plus 24 points, here 16.297 + 24 = 40.297. The first
  // check ties it to the font in use, the second pins the font's actual metrics.
  EXPECT_NEAR(oneLine, ui::Font::systemFontOfSize(14)->lineHeight() + 24, 0.01);
  EXPECT_NEAR(oneLine, 16.297 + 24, 0.01);
  EXPECT_EQ(s.controller->heightForFooterInSection(table, 1), 0);
  EXPECT_EQ(s.controller->viewForFooterInSection(table, 1), nullptr);

  // No reload is needed: the height is worked out from the title at the time of the call.
  s.controller->footer = kLongFooter;
  const double wrapped = s.controller->heightForFooterInSection(table, 0);
  // Taking off the 24 points and dividing by the line height must leave a whole number of lines,
  // so a height that cuts a line in two fails here.
  const double lines = (wrapped - 24) / ui::Font::systemFontOfSize(14)->lineHeight();
  EXPECT_NEAR(lines, std::round(lines), 0.01);
  EXPECT_GE(std::round(lines), 2);
  // The single line is wider than the box it wraps in.
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(14);
  EXPECT_GT(ui::sizeWithAttributes(kLongFooter, attributes).width, 400 - 60);

  auto footer = s.controller->viewForFooterInSection(table, 0);
  ASSERT_TRUE(footer);
  // The footer view has to be exactly as tall as the height reported for it, or its text would not
  // fit the space the table reserves.
  EXPECT_EQ(footer->frame().size, (ui::Size{400, wrapped}));
  EXPECT_EQ(footer->backgroundColor(), ovSectionHeaderBackgroundColor());
}

TEST(OVTableViewControllerTest, RowHeightCacheFilledOnDisplayClearedOnAppearance) {
  Screen s;
  s.controller->view();
  // Nothing has been displayed yet, so the cache has no entry and the answer is the automatic
  // height.
  EXPECT_EQ(s.controller->cachedHeightForRowAtIndexPath({0, 0}), ui::TableViewAutomaticDimension);
  s.show();
  ASSERT_FALSE(s.controller->rowHeightCache().empty());
  // Default cells need less than the minimum height.
  EXPECT_EQ(s.controller->cachedHeightForRowAtIndexPath({0, 1}), 52);
  EXPECT_EQ(s.controller->cachedHeightForRowAtIndexPath({2, 1}), 52);

  s.controller->viewWillDisappear(false);
  // No display pass follows these two calls, so nothing refills the cache before it is inspected.
  s.controller->viewWillAppear(false);
  EXPECT_TRUE(s.controller->rowHeightCache().empty());
  EXPECT_EQ(s.controller->cachedHeightForRowAtIndexPath({0, 1}), ui::TableViewAutomaticDimension);
}

TEST(OVTableViewCellTest, MinimumHeightAndTabletBackground) {
  // The subtitle style is used because the test also looks at the detail label.
  auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Subtitle, "id");
  EXPECT_EQ(cell->minHeight(), 52);
  EXPECT_EQ(cell->fittingHeightForWidth(320), 52);
  // Zero lifts the limit on lines; the five lines below then need more than the minimum of 52.
  cell->textLabel()->setNumberOfLines(0);
  cell->textLabel()->setText("one\ntwo\nthree\nfour\nfive");
  EXPECT_GT(cell->fittingHeightForWidth(320), 52);
  EXPECT_EQ(cell->detailTextLabel()->backgroundColor(), ui::Color::clearColor());
  EXPECT_EQ(cell->backgroundColor(), ovCellBackgroundColor());

  // The options are global and the tablet look is chosen from them, so they are saved before the
  // switch.
  const auto saved = ui::DeviceOptions::current();
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  auto tabletCell = OVTableViewCell::create(ui::TableViewCellStyle::Default, "id");
  auto green = ui::Color::colorWithRedGreenBlueAlpha(0, 1, 0, 0.5);
  tabletCell->setBackgroundColor(green);
  // A second colour must recolour the background view already there; the count of tagged subviews
  // below would be 2 if another one were added.
  tabletCell->setBackgroundColor(ovCellGrayBackgroundColor());
  size_t tagged = 0;
  std::shared_ptr<ui::View> background;
  for (const auto& subview : tabletCell->subviews()) {
    if (subview->tag() == OVTableViewCell::kBackgroundViewTag) ++tagged, background = subview;
  }
  // Restored before the assertion below, which returns from the test on failure and would
  // otherwise leave later tests running as a tablet.
  ui::DeviceOptions::setCurrent(saved);
  EXPECT_EQ(tagged, 1u);
  ASSERT_TRUE(background);
  // First in the subview list means drawn at the back, so the coloured view cannot cover the
  // labels.
  EXPECT_EQ(tabletCell->subviews().front(), background);
  EXPECT_EQ(background->backgroundColor(), ovCellGrayBackgroundColor());
  // On a tablet the colour lives in the background view and the cell itself stays clear.
  EXPECT_EQ(tabletCell->backgroundColor(), ui::Color::clearColor());
}

TEST(OVSectionHeaderViewTest, SnapshotsWithAndWithoutEditButton) {
  auto plain = OVSectionHeaderView::create({{0, 0}, {240, 26}});
  plain->setText("Saved places");
  EXPECT_EQ(plain->text(), "Saved places");
  EXPECT_EQ(plain->titleLabel()->text(), "SAVED PLACES");
  EXPECT_EQ(*plain->titleLabel()->font(), *ui::Font::boldSystemFontOfSize(14));
  plain->layoutIfNeeded();
  // Rendered at scale 2, so the 240 by 26 header becomes an image of 480 by 52 pixels.
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*plain, 2), "section_header"));

  auto editable = OVSectionHeaderView::create({{0, 0}, {240, 26}});
  editable->setText("Saved places");
  int taps = 0;
  // Adding the edit option also changes the title font from 14 to 15 points, as the next check
  // shows.
  editable->setEditOptionWithTitleAndAction("Edit", [&] { ++taps; });
  EXPECT_EQ(*editable->titleLabel()->font(), *ui::Font::boldSystemFontOfSize(15));
  editable->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*editable, 2), "section_header_edit"));
  // Sends the event straight to the button, so this checks the action and not hit testing.
  editable->editButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(taps, 1);
  // The button's right edge sits 10 points inside the 240 wide header: 240 - 10 = 230.
  EXPECT_NEAR(editable->editButton()->frame().origin.x + editable->editButton()->frame().size.width, 230, 1e-9);
}

TEST(OVSectionHeaderViewTest, FooterSnapshot) {
  Screen s;
  // Set before the controller is shown, so the table already lays out with the wrapped footer.
  s.controller->footer = kLongFooter;
  s.show();
  auto footer = s.controller->viewForFooterInSection(&s.table(), 0);
  ASSERT_TRUE(footer);
  footer->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*footer, 2), "section_footer"));
}

}  // namespace

namespace {

// The controller is itself the long-press delegate and keeps the pressed paths in order, so a test
// can tell a missed press from a doubled one.
class LongPressRows : public OVTableViewController, public TableViewLongPressDelegate {
 public:
  static std::shared_ptr<LongPressRows> create() { return make<LongPressRows>(); }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return 2; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return OVTableViewCell::create(ui::TableViewCellStyle::Default, "");
  }
  void didLongPressRowAtIndexPath(ui::TableView*, ui::IndexPath path) override { pressed.push_back(path); }
  std::vector<ui::IndexPath> pressed;
};

TEST(TableLongPressTest, OneRecognizerAndPressesOnRowsOnly) {
  testsupport::VirtualClock clock;
  auto window = ui::Window::create({{0, 0}, {400, 800}});
  window->makeKeyAndVisible();
  auto controller = LongPressRows::create();
  window->setRootViewController(controller);
  ui::testing::settle();
  auto& table = *controller->tableView();
  // The table brings recognizers of its own, so the test compares against this count and not
  // against zero.
  const size_t before = table.gestureRecognizers().size();
  EXPECT_FALSE(longPressEnabled(table));
  setLongPressEnabled(table, true);
  // Enabling twice must still leave a single added recognizer; a second one would report each
  // press twice.
  setLongPressEnabled(table, true);
  EXPECT_TRUE(longPressEnabled(table));
  EXPECT_EQ(table.gestureRecognizers().size(), before + 1);

  testsupport::TouchDriver touch(window);
  const ui::Rect row = table.rectForRowAtIndexPath({0, 1});
  // The driver works in window coordinates, so the row's centre is converted from the table's; a
  // null view stands for the window.
  touch.longPress(table.convertPointToView({row.midX(), row.midY()}, nullptr));
  touch.longPress({200, 700});  // below the last row
  EXPECT_EQ(controller->pressed, (std::vector<ui::IndexPath>{{0, 1}}));

  setLongPressEnabled(table, false);
  EXPECT_FALSE(longPressEnabled(table));
  EXPECT_EQ(table.gestureRecognizers().size(), before);
}

// Rows that move while the table edits: a finger held on a row's reorder control and then
// moved drags the row and opens nothing; held elsewhere on the row it is still the press.
class MovableLongPressRows : public LongPressRows {
 public:
  static std::shared_ptr<MovableLongPressRows> create() { return make<MovableLongPressRows>(); }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return 3; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, "");
    cell->setShowsReorderControl(true);
    return cell;
  }
  bool canMoveRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return true; }
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    // No delete or insert control is wanted, so the reorder control is the only editing control on
    // the row.
    return ui::TableViewCellEditingStyle::None;
  }
  void moveRowAtIndexPath(ui::TableView*, ui::IndexPath from, ui::IndexPath to) override {
    // Only records the move. The rows all look alike, so there is no data to reorder.
    moves.emplace_back(from, to);
  }
  std::vector<std::pair<ui::IndexPath, ui::IndexPath>> moves;
};

TEST(TableLongPressTest, NotOnTheReorderControlOfAnEditingTable) {
  testsupport::VirtualClock clock;
  auto window = ui::Window::create({{0, 0}, {400, 800}});
  window->makeKeyAndVisible();
  auto controller = MovableLongPressRows::create();
  window->setRootViewController(controller);
  ui::testing::settle();
  auto& table = *controller->tableView();
  setLongPressEnabled(table, true);
  table.setEditing(true);
  // The reorder control gets its frame from the layout for editing, so this has to run before the
  // frame is read.
  ui::testing::settle();

  auto cell = table.cellForRowAtIndexPath({0, 2});
  ASSERT_TRUE(cell);
  const ui::Rect control = cell->reorderControlFrame();
  // A null frame would mean that no control is shown, and the grip point below would be
  // meaningless.
  ASSERT_FALSE(control.isNull());
  const ui::Point grip = cell->convertPointToView({control.midX(), control.midY()}, nullptr);
  const ui::Rect first = table.rectForRowAtIndexPath({0, 0});
  // Keeps the x of the grip, so the drag is purely vertical, and ends 2 points below the first
  // row's top edge.
  const ui::Point top = table.convertPointToView({grip.x, first.minY() + 2}, nullptr);

  // Held past a long press's time, then moved up above the first row.
  testsupport::TouchDriver touch(window);
  const size_t finger = touch.down(grip);
  touch.wait(1);
  for (int step = 1; step <= 10; ++step) {
    // Moves in ten equal steps from the grip to the target: step 5 is halfway, step 10 is exactly
    // there. The drag passes through the rows between instead of jumping.
    touch.move(finger, {grip.x, grip.y + (top.y - grip.y) * step / 10});
    touch.wait(0.03);
  }
  touch.up(finger);
  ui::testing::settle();
  EXPECT_TRUE(controller->pressed.empty());
  using Move = std::pair<ui::IndexPath, ui::IndexPath>;
  // One entry only: crossing row 1 on the way must not be reported as a move of its own.
  EXPECT_EQ(controller->moves, (std::vector<Move>{{{0, 2}, {0, 0}}}));

  // The middle of a row lies away from the control, so the press counts here although the table is
  // still editing.
  const ui::Rect row = table.rectForRowAtIndexPath({0, 1});
  touch.longPress(table.convertPointToView({row.midX(), row.midY()}, nullptr));
  EXPECT_EQ(controller->pressed, (std::vector<ui::IndexPath>{{0, 1}}));
}

}  // namespace

namespace {

TEST(OVTableStyleTest, TabletBlurUnlessReduceTransparencyAndPhonePullArea) {
  const auto saved = ui::DeviceOptions::current();
  // Blur needs both a tablet and transparency left on, so the three cases change one condition at
  // a time around that pair.
  struct Case {
    ui::UserInterfaceIdiom idiom;
    bool reduceTransparency;
    bool blurred;
  };
  for (const Case& c :
       {Case{ui::UserInterfaceIdiom::Phone, false, false}, Case{ui::UserInterfaceIdiom::Tablet, true, false},
        Case{ui::UserInterfaceIdiom::Tablet, false, true}}) {
    auto options = ui::DeviceOptions::forIdiom(c.idiom);
    options.reduceTransparency = c.reduceTransparency;
    ui::DeviceOptions::setCurrent(options);
    // Has to follow the change of options, so that the colours compared below belong to the device
    // being tested.
    ovColorsRebuildForTesting();
    auto table = ui::TableView::create({{0, 0}, {320, 480}});
    makeOVStyle(*table);
    auto blur = std::dynamic_pointer_cast<ui::VisualEffectView>(table->backgroundView());
    EXPECT_EQ(blur != nullptr, c.blurred);
    EXPECT_EQ(table->backgroundColor(),
              c.blurred ? ui::Color::clearColor() : ovViewControllerMultiLayerBackgroundColor());
    bool pullArea = false;
    for (const auto& subview : table->subviews()) {
      // The table is 480 high, so a strip starting at -480 lies directly above the content and
      // shows when the table is pulled down. Only the phone case expects it.
      if (subview->backgroundColor() == ovBarBackgroundColor() && subview->frame().origin.y == -480) pullArea = true;
    }
    EXPECT_EQ(pullArea, c.idiom == ui::UserInterfaceIdiom::Phone);
  }
  // Options first, colours second: the rebuild has to see the restored device.
  ui::DeviceOptions::setCurrent(saved);
  ovColorsRebuildForTesting();
}

}  // namespace

namespace {

class AccessoryRows : public OVTableViewController {
 public:
  static std::shared_ptr<AccessoryRows> create() { return make<AccessoryRows>(); }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return 3; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView*, ui::IndexPath path) override {
    auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, "");
    auto button = ovButtonCellAccessoryWithImage(imageFromColor(*ui::Color::blackColor()));
    cell->setAccessoryView(button);
    // Kept by row so that the test can press a button without searching the cells. If a row is
    // built again, its newer button replaces the older one.
    buttons[path.row] = button;
    return cell;
  }
  void accessoryButtonTappedForRowWithIndexPath(ui::TableView*, ui::IndexPath path) override { tapped.push_back(path); }
  std::map<int64_t, std::shared_ptr<ui::Button>> buttons;
  std::vector<ui::IndexPath> tapped;
};

TEST(OVTableViewControllerTest, AccessoryButtonTellsTheDelegateItsRowAndScrollToTop) {
  // Only the window of this screen is used; its own controller is never attached.
  Screen s;
  auto controller = AccessoryRows::create();
  s.window->setRootViewController(controller);
  ui::testing::settle();
  // Checked first because indexing the map with a missing row would insert a null button, which
  // the next line would dereference.
  ASSERT_TRUE(controller->buttons.count(2));
  controller->buttons[2]->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(controller->tapped, (std::vector<ui::IndexPath>{{0, 2}}));

  controller->tableView()->setContentOffset({0, 30});
  controller->scrollToTopAnimated(false);
  // The top is the negative of the adjusted inset and not simply zero, so the content rests below
  // whatever insets the table has.
  EXPECT_EQ(controller->tableView()->contentOffset().y, -controller->tableView()->adjustedContentInset().top);
}

}  // namespace
