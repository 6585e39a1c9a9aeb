// Controls driven by real touches; the pasteboard and the recorded haptics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

// Members are built in the order declared and destroyed in reverse, so the virtual clock is in
// place before the window and the touch driver exist and goes away last. The driver is built from
// the window, so the window must stay declared above it.
struct Fixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 400, 800));
  testsupport::TouchDriver touch{window};
  std::vector<std::string> log;
  Fixture() { window->makeKeyAndVisible(); }
};

TEST(ControlTest, ButtonTargetsRegisterOncePerPairAndFollowTheTouch) {
  Fixture f;
  auto button = Button::create(ButtonType::System);
  button->setFrame(RectMake(100, 100, 100, 44));
  f.window->addSubview(button);
  button->setTitle("Save", ControlStateNormal);
  button->setTitle("Saving", ControlStateHighlighted);
  EXPECT_EQ(button->titleForState(ControlStateDisabled), "Save");  // falls back to normal
  EXPECT_EQ(button->titleForState(ControlStateHighlighted), "Saving");

  int ups = 0, outs = 0;
  // Only the address of this variable matters: it stands for a target, and its value is never
  // read.
  const int owner = 0;
  button->addTarget(&owner, ControlEventTouchUpInside, [&](Control&) { ++ups; });
  // Target and event both match the line above, so this action takes the place of the first. The
  // count of 2 below is this pair plus the outside one for &f, and a single tap raises ups by 1,
  // not 2.
  button->addTarget(&owner, ControlEventTouchUpInside, [&](Control&) { ++ups; });  // replaces
  button->addTarget(&f, ControlEventTouchUpOutside, [&](Control&) { ++outs; });
  EXPECT_EQ(button->numberOfRegistrations(), 2u);

  f.touch.tap({150, 120});
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(button->currentTitle(), "Save");
  // Dragged far away before lifting: up outside; within the slop still inside.
  f.touch.drag({150, 120}, {150, 400});
  EXPECT_EQ(outs, 1);
  // The button ends at y 144. Lifting at 200 is 56 points below it and still counts as inside,
  // while the lift at 400, 256 points below, counted as outside.
  f.touch.drag({150, 120}, {150, 200}, 3, 0.1);
  EXPECT_EQ(ups, 2);

  button->setEnabled(false);
  f.touch.tap({150, 120});
  EXPECT_EQ(ups, 2);
  // Enabled again before the target is removed, so that the unchanged count after the next tap can
  // only come from the removal.
  button->setEnabled(true);
  button->removeTarget(&owner, ControlEventTouchUpInside);
  f.touch.tap({150, 120});
  EXPECT_EQ(ups, 2);
  EXPECT_EQ(button->eventsForTarget(&f), static_cast<uint32_t>(ControlEventTouchUpOutside));
}

TEST(ControlTest, SwitchSliderSegmentsProgressAndPicker) {
  Fixture f;
  auto toggle = Switch::create(RectMake(10, 10, 0, 0));
  // Created with an empty size, the switch takes its own 51 by 31, so it covers x 10 to 61 and y
  // 10 to 41 and the tap at (30, 25) lands on it.
  EXPECT_EQ(toggle->frame().size, (Size{51, 31}));
  auto slider = Slider::create(RectMake(10, 100, 228, 30));
  slider->setMaximumValue(10);
  auto segments = SegmentedControl::create({"Map", "List", "Both"});
  segments->setFrame(RectMake(10, 200, 300, 32));
  segments->setEnabledForSegmentAtIndex(false, 1);
  for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{toggle, slider, segments})
    f.window->addSubview(v);
  for (Control* c : std::vector<Control*>{toggle.get(), slider.get(), segments.get()}) {
    // All three controls write to one log, so it shows the order of the actions as well as their
    // number.
    c->addTarget(&f, ControlEventValueChanged, [&f](Control& control) { f.log.push_back(control.className()); });
  }

  f.touch.tap({30, 25});
  EXPECT_TRUE(toggle->isOn());
  toggle->setOn(false);  // programmatic: no action
  // The drag starts 14 points in from the slider's left edge and covers 100 points. Half of the
  // maximum of 10 fits a travel of 200 points, the width of 228 less 14 at each end.
  f.touch.drag({24, 115}, {124, 115}, 4, 0.1);
  EXPECT_FLOAT_EQ(slider->value(), 5);
  slider->setValue(42);
  EXPECT_FLOAT_EQ(slider->value(), 10);
  // Three segments share 300 points from x 10, so x 160 is the middle of the second and 260 the
  // middle of the third. Nothing was selected before, and the refused tap leaves it so.
  f.touch.tap({160, 216});  // the disabled middle segment
  EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::NoSegment);
  f.touch.tap({260, 216});
  EXPECT_EQ(segments->selectedSegmentIndex(), 2);
  // The four slider entries match the 4 passed to the drag, which leaves none for setValue(42).
  // Neither setOn(false) nor the tap on the disabled segment adds an entry.
  EXPECT_EQ(f.log, (std::vector<std::string>{"Switch", "Slider", "Slider", "Slider", "Slider", "SegmentedControl"}));

  auto progress = ProgressView::create(RectMake(0, 0, 100, 0));
  progress->setProgress(1.5f);
  EXPECT_FLOAT_EQ(progress->progress(), 1);
  progress->setProgress(-1);
  EXPECT_FLOAT_EQ(progress->progress(), 0);

  struct Months : PickerViewDataSource, PickerViewDelegate {
    int64_t numberOfComponentsInPickerView(PickerView*) override { return 1; }
    int64_t numberOfRowsInComponent(PickerView*, int64_t) override { return 12; }
    void didSelectRow(PickerView*, int64_t row, int64_t) override { selected.push_back(row); }
    std::vector<int64_t> selected;
  };
  auto months = std::make_shared<Months>();
  auto picker = PickerView::create();
  picker->setDataSource(months);
  picker->setDelegate(months);
  picker->selectRow(3, 0);
  EXPECT_TRUE(months->selected.empty());
  // Selecting a row from code does not tell the delegate; a spin does. Row 40 is beyond the 12
  // rows, so the spin stops at the last, 11, and that is the row reported.
  picker->spinToRow(40, 0);
  EXPECT_EQ(picker->selectedRowInComponent(0), 11);
  EXPECT_EQ(months->selected, std::vector<int64_t>{11});
}

// Two rows, each with a switch as its accessory view. The row selections are recorded so that a
// test can tell a touch taken by the switch from one that reached the row.
class SwitchRows : public TableViewController {
 public:
  static std::shared_ptr<SwitchRows> create() { return make<SwitchRows>(); }
  int64_t numberOfRowsInSection(TableView*, int64_t) override { return 2; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, IndexPath) override {
    auto cell = TableViewCell::create(TableViewCellStyle::Default, "");
    cell->setAccessoryView(Switch::create());
    return cell;
  }
  void didSelectRowAtIndexPath(TableView*, IndexPath path) override { selected.push_back(path.row); }
  std::vector<int64_t> selected;
};

// Without a selected segment tint the control is drawn in its tint colour: an outline,
// the selected segment filled, and the other segments showing what is behind them.
TEST(ControlTest, ASegmentedControlIsDrawnInItsTint) {
  auto backdrop = View::create(RectMake(0, 0, 120, 32));
  // Opaque blue shares no channel with the red tint, so a pixel shows at once whether it was
  // painted or lets the backdrop through.
  backdrop->setBackgroundColor(Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
  auto segments = SegmentedControl::create({"A", "B"});
  segments->setFrame(RectMake(0, 0, 120, 32));
  segments->setTintColor(Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
  segments->setSelectedSegmentIndex(0);
  backdrop->addSubview(segments);
  // At scale 1 a pixel is a point. Colours read as red, green, blue, alpha from the top byte down,
  // so 0xff0000ff is opaque red. Each segment is 60 wide, which puts x 10 in the first and 105 in
  // the second.
  auto image = renderView(*backdrop, 1);
  EXPECT_EQ(image->rgbaAt(10, 16), 0xff0000ffu);   // the selected segment, beside its title
  EXPECT_EQ(image->rgbaAt(105, 16), 0x0000ffffu);  // the other one, beside its title
  EXPECT_EQ(image->rgbaAt(100, 0), 0xff0000ffu);   // the outline
  // The selected title is cut out of the fill in the colour behind the control.
  int cutOut = 0;
  // The box surrounds (30, 16), the centre of the first segment. A pixel counts when its red is
  // below 128 and its blue above 128; a count is used because the exact pixels depend on the
  // glyph's shape.
  for (int y = 6; y < 26; ++y) {
    for (int x = 20; x < 40; ++x) {
      const uint32_t pixel = image->rgbaAt(x, y);
      cutOut += (pixel >> 24) < 128 && ((pixel >> 8) & 0xff) > 128;
    }
  }
  EXPECT_GT(cutOut, 5);

  // A selected segment tint asks for the filled track.
  segments->setSelectedSegmentTintColor(Color::whiteColor());
  // An image keeps what was drawn when it was made, so the new tint needs a second rendering.
  image = renderView(*backdrop, 1);
  EXPECT_EQ(image->rgbaAt(10, 16), 0xffffffffu);
  EXPECT_EQ(image->rgbaAt(105, 16), 0xeeeeeeffu);  // the track
}

TEST(ControlTest, ATouchOnAControlInARowGoesToTheControl) {
  Fixture f;
  auto screen = SwitchRows::create();
  f.window->setRootViewController(screen);
  testing::settle();
  auto cell = screen->tableView()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(cell);
  auto toggle = std::dynamic_pointer_cast<Switch>(cell->accessoryView());
  // Converting to a null view gives window coordinates, which the touch driver works in. The point
  // is close to the middle of the 51 by 31 switch, wherever the row's layout has put it.
  const Point centre = toggle->convertPointToView({25, 15}, nullptr);
  f.touch.tap(centre);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(screen->selected.empty());
  // A touch on the same row away from the switch does select it, which shows that the empty list
  // above was the switch's doing and not a table that ignores touches.
  f.touch.tap({50, 22});
  EXPECT_EQ(screen->selected, std::vector<int64_t>{0});
}

TEST(PasteboardTest, StringsAndHapticsAreKept) {
  auto board = Pasteboard::generalPasteboard();
  // The general pasteboard is shared by the whole process, so the test compares with the count it
  // finds instead of a fixed number.
  const int64_t count = board->changeCount();
  board->setString("48.8584, 2.2945");
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "48.8584, 2.2945");
  EXPECT_EQ(board->changeCount(), count + 1);

  // The log is static and outlives the temporary generators below, so entries left by earlier code
  // must go first for the exact comparison to hold.
  HapticsLog::clear();
  SelectionFeedbackGenerator().selectionChanged();
  ImpactFeedbackGenerator(ImpactFeedbackStyle::Heavy).impactOccurred();
  NotificationFeedbackGenerator().notificationOccurred(NotificationFeedbackType::Error);
  EXPECT_EQ(HapticsLog::entries(), (std::vector<std::string>{"selection", "impact heavy", "notification error"}));
}

}  // namespace
}  // namespace ui
