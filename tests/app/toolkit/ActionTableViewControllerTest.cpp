// The action table: rows shown for expanded groups, what taps and controls write back
// into the descriptors, the selection list, heights, and snapshots of every row type.
#include "app/toolkit/ActionTableViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/toolkit/ActionTableViewCell.h"
#include "app/toolkit/SelectionTableViewController.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// Each pixel takes four bytes, so a size of 24 fills 24 * 24 * 4 = 2304 bytes, and the loop steps
// by four to write one whole opaque pixel at a time.
std::shared_ptr<ui::Image> Square(int size, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4));
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  return ui::Image::imageWithRGBA(size, size, rgba.data());
}

// A sandbox on the application's bundle, and an action table at the root of a navigation
// stack in a window.
struct ActionScreen {
  // Members are built in the order they are declared and destroyed in reverse, so the sandbox and
  // the clock stand before the window and the controller exist and outlast both. Keep them first.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ActionTableViewController> controller = ActionTableViewController::create();
  std::shared_ptr<ui::NavigationController> navigation;
  // How often each counted action ran, by name. Reading a name that never ran yields 0, so tests
  // can check for "not called" without an entry.
  std::map<std::string, int> calls;

  explicit ActionScreen(ui::Size size = {390, 760}) : window(ui::Window::create({{0, 0}, size})) {
    window->makeKeyAndVisible();
  }
  // The returned action holds a pointer to this screen, so a row carrying it must not run it after
  // the screen is gone. The tests declare their rows after the screen for that reason.
  Info::Action count(const std::string& name) {
    return [this, name](Info&) { ++calls[name]; };
  }
  // The screen pushed from the menu, as the application shows its screens.
  void show(const std::vector<Section::Ref>& sections) {
    // The sections go in before the controller reaches the window, so the first layout already has
    // its rows.
    controller->setSections(sections);
    navigation = testsupport::ApplicationStack(controller);
    // An opaque bar: the table starts below it.
    navigation->navigationBar()->setTranslucent(false);
    window->setRootViewController(navigation);
    settle();
  }
  // Layout is settled twice because work run from the main queue, such as a row update, can leave
  // new layout behind. Expectations on frames and cells need the second pass.
  void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }
  ui::TableView& table() { return *controller->tableView(); }
  // The row comes first and the section defaults to 0, the reverse of the index path's order:
  // cell(0, 1) is the first row of section 1.
  std::shared_ptr<ui::TableViewCell> cell(int64_t row, int64_t section = 0) {
    return table().cellForRowAtIndexPath({section, row});
  }
  // A null target view means the coordinates of the window, which is what the touch driver works
  // in.
  ui::Point inWindow(const ui::View& view, ui::Point point) { return view.convertPointToView(point, nullptr); }
  ui::Point rowCentre(int64_t row, int64_t section = 0) {
    const ui::Rect r = table().rectForRowAtIndexPath({section, row});
    return inWindow(table(), {r.midX(), r.midY()});
  }
  // A point 30 from the row's left edge falls on the title side, away from a control at the right
  // end. It lets a test touch a switch row without touching its switch.
  ui::Point rowLeft(int64_t row, int64_t section = 0) {
    const ui::Rect r = table().rectForRowAtIndexPath({section, row});
    return inWindow(table(), {r.minX() + 30, r.midY()});
  }
  // Settles after the touch, so callers can read rows, cells and the navigation stack at once.
  void tap(ui::Point point) {
    testsupport::TouchDriver(window).tap(point);
    settle();
  }
};

// (A, expanding row E with three children, B).
struct Group {
  Info::Ref a = Info::infoWithName("A");
  std::vector<Info::Ref> children{Info::infoWithName("E1"), Info::infoWithName("E2"), Info::infoWithName("E3")};
  // Built from the children, so it must stay declared after them: members are initialised in
  // declaration order.
  Info::Ref e = Info::infoWithNameIconExpandingItems("E", nullptr, children);
  Info::Ref b = Info::infoWithName("B");
  std::vector<Section::Ref> sections() { return {Section::infoWithTitleAndItems("Group", {a, e, b})}; }
};

// Taps the group row three times, so the section goes from 3 rows to 6, back to 3 and to 6 again.
// Along the way it checks the row's value, the stored flag, the batch of table updates and the
// index paths.
TEST(ActionTableViewControllerTest, ExpandingRowBatchesItsChildrenAndStoresItsState) {
  ActionScreen s;
  Group g;
  g.e->setAction(s.count("E"));
  s.show(g.sections());
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 3);
  EXPECT_EQ(s.controller->infoForIndexPath({0, 2}), g.b);
  auto mark = std::dynamic_pointer_cast<ui::ImageView>(s.cell(1)->accessoryView());
  ASSERT_TRUE(mark);
  ASSERT_TRUE(mark->image());
  // Compares pointers, so it also relies on the same name giving the same image object.
  EXPECT_EQ(mark->image(), ui::Image::named("cell-accessory-expand"));

  s.tap(s.rowCentre(1));
  // For an expanding row the value is its state: 1 is open, 0 is closed. The same state is stored
  // under a key that ends in the row's name.
  EXPECT_EQ(g.e->value(), 1);
  EXPECT_TRUE(ns::UserDefaults::standardUserDefaults()->boolForKey("ActionTableModel.E"));
  // Each entry gives the kind of update, then section.row and the animation. The group row 1 is
  // reloaded in place to change its mark, and its three children go in at 1 + 1 to 1 + 3, that is
  // rows 2 to 4.
  EXPECT_EQ(s.table().lastUpdates(),
            (std::vector<std::string>{"reload 0.1 None", "insert 0.2 Top", "insert 0.3 Top", "insert 0.4 Top"}));
  // A, E, E1, E2, E3, B: the children follow E directly.
  ASSERT_EQ(s.table().numberOfRowsInSection(0), 6);
  EXPECT_EQ(s.controller->infoForIndexPath({0, 3}), g.children[1]);
  EXPECT_EQ(s.controller->infoForIndexPath({0, 5}), g.b);
  // Asks the controller first and then the cell on screen, so both the delegate's answer and its
  // use by the table are covered.
  EXPECT_EQ(s.controller->indentationLevelForRowAtIndexPath(&s.table(), {0, 3}), 1);
  EXPECT_EQ(s.cell(3)->indentationLevel(), 1);
  EXPECT_EQ(s.cell(5)->indentationLevel(), 0);
  // The lookup counts the section's own items, not the rows on show: B stands at row 5 while the
  // group is open but is still found at 2, and a child is not found at all. Don't use the result
  // as a table row while a group above is open.
  EXPECT_EQ(s.controller->indexPathForInfo(g.b.get()), ui::IndexPath::forRow(2, 0));
  EXPECT_FALSE(s.controller->indexPathForInfo(g.children[0].get()));
  mark = std::dynamic_pointer_cast<ui::ImageView>(s.cell(1)->accessoryView());
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->image(), ui::Image::named("cell-accessory-collapse"));
  // The tap leaves no row selected, so the group row doesn't stay highlighted.
  EXPECT_FALSE(s.table().indexPathForSelectedRow());

  // The group row is still row 1, since opening it moved just the rows below.
  s.tap(s.rowCentre(1));
  EXPECT_EQ(g.e->value(), 0);
  EXPECT_FALSE(ns::UserDefaults::standardUserDefaults()->boolForKey("ActionTableModel.E"));
  // Deleted rows are named by their position before the update, hence again 2 to 4, the places the
  // children held while the group was open.
  EXPECT_EQ(s.table().lastUpdates(), (std::vector<std::string>{"reload 0.1 None", "delete 0.2 Automatic",
                                                               "delete 0.3 Automatic", "delete 0.4 Automatic"}));
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 3);
  EXPECT_EQ(s.calls["E"], 0);  // expanding runs no action

  // A group made again opens as the user left it.
  s.tap(s.rowCentre(1));
  // The third tap left the stored flag true. A new descriptor with the same name starts from that
  // flag, so it has the value 1 without any tap.
  EXPECT_EQ(Info::infoWithNameIconExpandingItems("E", nullptr, g.children)->value(), 1);
}

// An expanding row inside an open group still flips its own value when tapped, but its children
// stay out of the table.
TEST(ActionTableViewControllerTest, ExpandingChildRowTogglesWithoutMovingRows) {
  ActionScreen s;
  Group g;
  auto nested = Info::infoWithNameIconExpandingItems("Nested", nullptr, {Info::infoWithName("N1")});
  g.e->setItems({nested});
  // Marks the row as the child of a group, which is what sets it apart from a top-level expanding
  // row when it is tapped.
  nested->setIsExpanderChild(true);
  // Opens the group through its descriptor before the table is shown, so its child has a row from
  // the start without a tap.
  g.e->setValue(1);
  s.show(g.sections());
  ASSERT_EQ(s.controller->infoForIndexPath({0, 2}), nested);
  // Only top-level rows expand: the table's counts stay consistent.
  EXPECT_NO_THROW(s.tap(s.rowCentre(2)));
  EXPECT_EQ(nested->value(), 1);
  // The rows are A, E, Nested and B, as before the tap. N1 would be a fifth, although the value of
  // its parent is now 1.
  EXPECT_EQ(s.table().numberOfRowsInSection(0), 4);
}

// Works each control in turn and checks two things: what it wrote into its descriptor, and that
// the action ran once for each change.
TEST(ActionTableViewControllerTest, ControlsUpdateTheirRowsAndCallTheActionOnce) {
  ActionScreen s;
  auto toggle = Info::infoWithTypeNameActionValue(OnOffSwitchActionTableViewCellType, "Switch", s.count("switch"), 0);
  auto slider = Info::infoWithTypeNameActionValueDetail(SliderActionTableViewCellType, "Slider", nullptr, 0.25, "25 %");
  slider->setAction([&](Info& row) {
    ++s.calls["slider"];
    // Rounds before the cast because the cast alone cuts off: 0.29 * 100 is slightly below 29 in
    // floating point and would show as 28.
    row.setDetail(std::to_string(static_cast<int>(std::lround(row.value() * 100))) + " %");
  });
  // Titles and values are parallel lists. The starting value 10 is the first value, so the bar
  // opens with segment 0 selected.
  auto segments = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SegmentActionTableViewCellType, "Mode", {"Walk", "Bike", "Car"}, {ns::Value(10), ns::Value(20), ns::Value(30)},
      ns::Value(10), "", s.count("segment"));
  auto colors = Info::infoWithNameSelectedColorAction("Colour", nullptr, s.count("colour"));
  s.show({Section::infoWithTitleAndItems(std::nullopt, {toggle, slider, segments, colors})});

  // The switch row's title does nothing; its switch flips the value.
  s.tap(s.rowLeft(0));
  EXPECT_EQ(toggle->value(), 0);
  EXPECT_EQ(s.calls["switch"], 0);
  auto switchCell = std::dynamic_pointer_cast<OnOffSwitchActionTableViewCell>(s.cell(0));
  ASSERT_TRUE(switchCell);
  const ui::Rect knob = switchCell->switchControl()->bounds();
  // Aims at the centre of the switch itself, converted to the window, since the row around it
  // doesn't react.
  s.tap(s.inWindow(*switchCell->switchControl(), {knob.midX(), knob.midY()}));
  EXPECT_EQ(toggle->value(), 1);
  EXPECT_EQ(s.calls["switch"], 1);

  // The slider reports every change and its row shows the detail the action wrote.
  auto sliderCell = std::dynamic_pointer_cast<SliderActionTableViewCell>(s.cell(1));
  ASSERT_TRUE(sliderCell);
  auto& track = *sliderCell->sliderControl();
  EXPECT_EQ(track.frame().size, (ui::Size{78, 23}));
  EXPECT_FLOAT_EQ(track.value(), 0.25f);
  // As the thumb moves: one report per change.
  for (float value : {0.5f, 0.75f, 1.0f}) {
    // Setting the value doesn't report anything by itself, so the event is sent by hand, as a
    // moving thumb would. Were both to report, the count below would be 6 instead of 3.
    track.setValue(value);
    track.sendActionsForControlEvents(ui::ControlEventValueChanged);
  }
  EXPECT_DOUBLE_EQ(slider->value(), 1.0);
  EXPECT_EQ(s.calls["slider"], 3);
  // The cell was fetched before the changes and not again, so the action's text must have reached
  // the label of the cell already on screen: 1.0 gives lround(100), shown as "100 %".
  EXPECT_EQ(sliderCell->detailTextLabel()->text(), "100 %");

  // Segments: the index and its value.
  auto segmentCell = std::dynamic_pointer_cast<SegmentActionTableViewCell>(s.cell(2));
  ASSERT_TRUE(segmentCell);
  // The row keeps the very cell the table shows, not a copy of it.
  EXPECT_EQ(segments->customCell(), segmentCell);
  auto& bar = *segmentCell->segmentedControl();
  ASSERT_EQ(bar.numberOfSegments(), 3u);
  EXPECT_EQ(bar.selectedSegmentIndex(), 0);
  // With three equal segments the middle of the last one lies at 2.5 / 3 = 5 / 6 of the width: 250
  // in a bar 300 wide.
  s.tap(s.inWindow(bar, {bar.bounds().width() * 5 / 6, bar.bounds().midY()}));
  EXPECT_EQ(segments->selectedIndex(), 2u);
  EXPECT_EQ(segments->selectedValue(), ns::Value(30));
  EXPECT_EQ(s.calls["segment"], 1);

  // Swatches: the bottom right one of the default palette.
  auto colorCell = std::dynamic_pointer_cast<SwatchColorPickerCell>(s.cell(3));
  ASSERT_TRUE(colorCell);
  auto& grid = *colorCell->colorPickerControl();
  // Two points in from the bottom right corner is inside the last swatch, whatever the width of
  // the grid.
  s.tap(s.inWindow(grid, {grid.bounds().width() - 2, grid.bounds().height() - 2}));
  ASSERT_TRUE(colors->selectedColor());
  // The palette has 20 colours in two rows of 10, so the last swatch has the index 10 + 9 = 19.
  EXPECT_TRUE(colors->selectedColor()->isEqual(SwatchColorPicker::defaultColors()[19].get()));
  EXPECT_EQ(s.calls["colour"], 1);
}

TEST(ActionTableViewControllerTest, CheckmarkRowTogglesFromItsVisibleCell) {
  ActionScreen s;
  auto check = Info::infoWithTypeNameActionValue(OnOffCheckmarkActionTableViewCellType, "Check", nullptr, 1);
  // Starts at -1, which the row can't report here, so a 0 later proves that the action ran.
  int seen = -1;
  check->setAction([&](Info& row) {
    ++s.calls["check"];
    seen = static_cast<int>(row.value());
  });
  s.show({Section::infoWithTitleAndItems(std::nullopt, {check})});
  EXPECT_EQ(s.cell(0)->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
  EXPECT_EQ(s.cell(0)->selectionStyle(), ui::TableViewCellSelectionStyle::Gray);

  s.tap(s.rowCentre(0));
  EXPECT_EQ(check->value(), 0);
  // The action sees 0, so the new value is written before the action is called.
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(s.calls["check"], 1);
  EXPECT_EQ(s.cell(0)->accessoryType(), ui::TableViewCellAccessoryType::None);
  EXPECT_FALSE(s.table().indexPathForSelectedRow());

  // The cell decides, not the stored value: a row whose value changed behind the screen's
  // back still flips what the user sees.
  check->setValue(0);
  s.cell(0)->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
  s.tap(s.rowCentre(0));
  EXPECT_EQ(check->value(), 0);
  EXPECT_EQ(s.calls["check"], 2);
}

// Follows one pick through: the row opens the list, the list writes the choice back into the
// descriptor and runs its action, and the row shows the new title after the list is popped.
TEST(ActionTableViewControllerTest, SelectionRowPushesTheListAndTakesThePick) {
  ActionScreen s;
  auto size = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SelectionActionTableViewCellType, "Size", {"Small", "Medium", "Large"},
      {ns::Value("s"), ns::Value("m"), ns::Value("l")}, ns::Value("m"), "Size.Footer", nullptr);
  std::vector<uint64_t> reported;
  size->setAction([&](Info& row) { reported.push_back(row.selectedIndex()); });
  s.show({Section::infoWithTitleAndItems(std::nullopt, {size})});
  // The detail text comes from the selected value: "m" is at index 1, and the title at index 1 is
  // "Medium".
  EXPECT_EQ(s.cell(0)->detailTextLabel()->text(), "Medium");
  EXPECT_EQ(s.cell(0)->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);

  s.tap(s.rowCentre(0));
  auto list = std::dynamic_pointer_cast<SelectionTableViewController>(s.navigation->topViewController());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->titleText(), "Size");
  EXPECT_EQ(list->footerText(), "Size.Footer");
  EXPECT_EQ(list->items(), (std::vector<std::string>{"Small", "Medium", "Large"}));
  EXPECT_EQ(list->selectedIndex(), 1);
  // Opening the list is not a choice, so nothing has been reported yet.
  EXPECT_TRUE(reported.empty());

  auto& listTable = *list->tableView();
  const ui::Rect third = listTable.rectForRowAtIndexPath({0, 2});
  // The row belongs to the list's own table, so that table must convert the point. The screen's
  // rowCentre would measure the action table instead.
  s.tap(listTable.convertPointToView({third.midX(), third.midY()}, nullptr));
  EXPECT_EQ(size->selectedIndex(), 2u);
  EXPECT_EQ(size->selectedValue(), ns::Value("l"));
  EXPECT_EQ(size->detail(), "Large");
  // One report, and it carries 2, so the descriptor already held the new index when the action
  // ran.
  EXPECT_EQ(reported, (std::vector<uint64_t>{2}));
  EXPECT_EQ(s.navigation->topViewController(), list);  // the list never pops itself

  s.navigation->popViewController(false);
  s.settle();
  EXPECT_EQ(s.cell(0)->detailTextLabel()->text(), "Large");
}

// Checks the fixed height of each kind of row, where header and footer texts go, which cells are
// kept, and how the swatch row is laid out.
TEST(ActionTableViewControllerTest, HeightsHeadersFootersAndCellKinds) {
  ActionScreen s;
  auto named = Info::infoWithNameSegmentsSelectedSegmentAction("Mode", {"A", "B"}, 1, nullptr);
  auto unnamed = Info::infoWithNameSegmentsSelectedSegmentAction("", {"A", "B", "C"}, 0, nullptr);
  // Turns off the middle segment alone. The bar must ask this for each index, which is checked on
  // the cell further down.
  unnamed->setSegmentEnabled([](uint64_t index) { return index != 1; });
  auto colors = Info::infoWithNameSelectedColorAction("Colour", nullptr, nullptr);
  auto customCell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "");
  auto custom = Info::infoWithCustomCellFullyCustomHeight(customCell, true, 60);
  auto plain = Info::infoWithNameDetail("Plain", "Detail");
  s.controller->setFooterText("Below everything");
  s.show({Section::infoWithTitleAndItems("Segments", {named, unnamed}),
          Section::infoWithTitleAndItems(std::nullopt, {colors, custom, plain})});
  auto* table = &s.table();
  // With a name the row needs a title line above the bar, so it is 80 high. Without one, 44 is the
  // bar's 28 with 8 above and 8 below.
  EXPECT_EQ(s.controller->heightForRowAtIndexPath(table, {0, 0}), 80);
  EXPECT_EQ(s.controller->heightForRowAtIndexPath(table, {0, 1}), 44);
  // 126 is a title line of 44, the swatch grid of 72 and a margin of 10.
  EXPECT_EQ(s.controller->heightForRowAtIndexPath(table, {1, 0}), 126);
  EXPECT_EQ(s.controller->heightForRowAtIndexPath(table, {1, 1}), 60);
  // The controller leaves this height to the table, which works it out as 52 for the plain row.
  EXPECT_EQ(s.controller->heightForRowAtIndexPath(table, {1, 2}), ui::TableViewAutomaticDimension);
  EXPECT_EQ(s.table().rectForRowAtIndexPath({1, 2}).height(), 52);

  EXPECT_EQ(s.controller->titleForHeaderInSection(table, 0), "Segments");
  // A section without a title takes no space for a header.
  EXPECT_EQ(s.table().rectForHeaderInSection(1).height(), 0);
  EXPECT_EQ(s.controller->titleForFooterInSection(table, 0), "");
  // The controller's footer text appears under the last section, and the section before it gets an
  // empty one.
  EXPECT_EQ(s.controller->titleForFooterInSection(table, 1), "Below everything");

  // Segment cells are built once and kept in their rows.
  auto namedCell = std::dynamic_pointer_cast<SegmentActionTableViewCell>(s.cell(0));
  ASSERT_TRUE(namedCell);
  EXPECT_EQ(named->customCell(), namedCell);
  // Asking for the cell a second time returns the same object, so the state of its control is
  // kept.
  EXPECT_EQ(s.controller->tableViewCellForInfo(table, *named), namedCell);
  EXPECT_EQ(namedCell->selectedSegmentIndex(), 1);
  auto unnamedCell = std::dynamic_pointer_cast<SegmentActionTableViewCell>(s.cell(1));
  ASSERT_TRUE(unnamedCell);
  EXPECT_TRUE(unnamedCell->segmentedControl()->isEnabledForSegmentAtIndex(0));
  EXPECT_FALSE(unnamedCell->segmentedControl()->isEnabledForSegmentAtIndex(1));
  EXPECT_TRUE(unnamedCell->segmentedControl()->isEnabledForSegmentAtIndex(2));

  // The swatch grid: two rows of 36 at the bottom, 10 above the row's end, as far from
  // the sides as the title is from the left.
  auto colorCell = std::dynamic_pointer_cast<SwatchColorPickerCell>(s.cell(0, 1));
  ASSERT_TRUE(colorCell);
  const ui::Rect grid = colorCell->colorPickerControl()->frame();
  const ui::Rect title = colorCell->textLabel()->frame();
  EXPECT_EQ(grid.height(), 72);
  // The grid starts at 126 - 82 = 44, exactly where the title's frame ends.
  EXPECT_EQ(colorCell->contentView()->bounds().height() - grid.minY(), 72 + 10);
  EXPECT_GT(grid.minX(), 0);
  EXPECT_EQ(grid.minX(), title.minX());
  EXPECT_EQ(colorCell->contentView()->bounds().width() - grid.maxX(), grid.minX());
  EXPECT_EQ(title, ui::RectMake(title.minX(), 0, title.width(), 126 - 72 - 10));
  EXPECT_EQ(colorCell->colorPickerControl()->colors().size(), 20u);
  EXPECT_EQ(colorCell->colorPickerControl()->rowCount(), 2u);

  EXPECT_EQ(s.cell(1, 1), customCell);
  EXPECT_EQ(s.cell(2, 1)->textLabel()->numberOfLines(), 2);
  // Compares the colours themselves, not the pointers, so equal colours held in different objects
  // match.
  EXPECT_EQ(*s.cell(2, 1)->detailTextLabel()->textColor(), *ovTintColorDark());
  // This row has no action, so its cell takes no highlight, unlike the check mark row.
  EXPECT_EQ(s.cell(2, 1)->selectionStyle(), ui::TableViewCellSelectionStyle::None);
}

TEST(ActionTableViewCellTest, FactoriesAndSegmentLayout) {
  EXPECT_EQ(ActionTableViewCell::cellWithIdentifier("x")->style(), ui::TableViewCellStyle::Value1);
  EXPECT_EQ(SliderActionTableViewCell::subtitleCellWithIdentifier("x")->style(), ui::TableViewCellStyle::Subtitle);
  EXPECT_EQ(SwatchColorPickerCell::cellWithIdentifier("x")->style(), ui::TableViewCellStyle::Default);
  EXPECT_EQ(OnOffCheckmarkActionTableViewCell::cellWithIdentifier("x")->reuseIdentifier(), "x");

  auto cell = SegmentActionTableViewCell::cellWithIdentifier("");
  // The frame before any layout: 8 + 304 = 312, which leaves 8 on the right in a cell 320 wide.
  EXPECT_EQ(cell->segmentedControl()->frame(), ui::RectMake(8, 8, 304, 28));
  cell->setSegmentedItems({"One", "Two"});
  // Setting the items again replaces the earlier segments instead of adding to them, so one
  // segment is left, not three.
  cell->setSegmentedItems({"Three"});
  ASSERT_EQ(cell->segmentedControl()->numberOfSegments(), 1u);
  EXPECT_EQ(cell->segmentedControl()->titleForSegmentAtIndex(0), "Three");
  cell->textLabel()->setText("Mode");
  cell->setFrame(ui::RectMake(0, 0, 320, 80));
  cell->layoutIfNeeded();
  // A plain cell with the same text and frame gives the platform's own title position, so the
  // shift is measured against it and not against a fixed number.
  auto reference = ActionTableViewCell::cellWithIdentifier("");
  reference->textLabel()->setText("Mode");
  reference->setFrame(ui::RectMake(0, 0, 320, 80));
  reference->layoutIfNeeded();
  // A title centred in 80 points has its middle at 40. Moved up by 18 it is at 22, the middle of
  // the 44 points above the bar.
  EXPECT_EQ(cell->textLabel()->frame().minY(), reference->textLabel()->frame().minY() - 18);
  // The bar sits at the bottom with 8 below it: 80 - 28 - 8 = 44.
  EXPECT_EQ(cell->segmentedControl()->frame().minY(), 44);
}

}  // namespace

namespace {

// One row of every type, two sections, a footer.
std::vector<Section::Ref> EveryRowType() {
  auto icon = Square(24, 159, 199, 41);
  auto selection = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SelectionActionTableViewCellType, "Units", {"Metric", "Imperial"}, {}, ns::Value("Imperial"), "", nullptr);
  auto segments = Info::infoWithNameSegmentsSelectedSegmentAction("Travel mode", {"Walk", "Bike", "Car"}, 1, nullptr);
  auto expander = Info::infoWithNameIconExpandingItems(
      "Layers", icon, {Info::infoWithName("Contours"), Info::infoWithNameDetail("Hill shading", "Off")});
  // Opens the group so its two children are in the picture. Setting the value here also means the
  // result doesn't depend on a stored state.
  expander->setValue(1);
  auto colors = Info::infoWithNameSelectedColorAction("Track colour", SwatchColorPicker::defaultColors()[3], nullptr);
  auto customCell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "");
  customCell->setBackgroundColor(ovTintColorOffwhite());
  auto custom = Info::infoWithCustomCellFullyCustomHeight(customCell, false, 48);
  custom->setName("A ready-made cell");
  return {
      Section::infoWithTitleAndItems(
          "General",
          {Info::infoWithNameDetail("Version", "4.2"), Info::infoWithNameSubtitleDetail("Storage", "1.2 GB free"),
           Info::infoWithNameIconAction("Downloads", icon, [](Info&) {}),
           Info::infoWithTypeNameActionValue(OnOffSwitchActionTableViewCellType, "Keep screen on", nullptr, 1),
           Info::infoWithTypeNameActionValue(OnOffCheckmarkActionTableViewCellType, "Show scale", nullptr, 1),
           Info::infoWithTypeNameActionValueDetail(SliderActionTableViewCellType, "Text size", nullptr, 0.4, "40 %"),
           segments, selection}),
      Section::infoWithTitleAndItems(std::nullopt, {expander, colors, custom}),
  };
}

TEST(ActionTableViewControllerTest, SnapshotsOfEveryRowTypeOnPhoneAndTablet) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, "action_table_phone"},
                        Case{ui::UserInterfaceIdiom::Tablet, "action_table_tablet"}}) {
    // The application's look, as wide as it gives a screen (the tablet's sidebar), tall
    // enough for every row.
    testsupport::ApplicationLook look(c.idiom);
    {
      ActionScreen s({testsupport::ScreenFrame().width(), 980});
      s.controller->setFooterText("Changes apply at once.");
      s.show(EveryRowType());
      // The open group, its two children, the colour row and the ready-made cell make 5.
      EXPECT_EQ(s.table().numberOfRowsInSection(1), 5);
      EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*s.window, 1), c.golden));
    }
  }
}

}  // namespace

namespace {

TEST(ActionTableViewControllerTest, TheBundleHoldsTheExpandAndCollapseMarks) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  for (const char* name : {"cell-accessory-expand", "cell-accessory-collapse"}) {
    auto image = ui::Image::named(name);
    // The expanding test compares marks with what these names return, and two null images would
    // compare equal, so it leans on both being present here.
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->size(), (ui::Size{18, 18})) << name;
  }
}

}  // namespace
