/*
 * Tests cells whose title can be renamed in place, and the grid of labelled values beneath it. The
 * address rules are checked as plain functions; then Screen puts a cell into a table and window,
 * with EditHarness as data source and delegate, so that focus and touches reach the cell through
 * its real surroundings and edit calls land in one log. Layout tests use no table: they set frame,
 * title and content, ask fittingHeightForWidth, and read frames after layoutIfNeeded. The shared
 * application, URL launcher and message presenter outlive a test, so tests that set them also
 * reset them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/ExternalURL.h"
#include "app/settings/PasteboardMemory.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/EditableNameInfoGridTableViewCell.h"
#include "app/toolkit/EditableTableViewCell.h"
#include "app/toolkit/LocalizedMessages.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// The type chooses the rule: 2 makes web addresses, 3 mail and 4 telephone numbers. Types 0 and 5
// give no address, even when the value itself is a complete URL, as in the type 0 case.
TEST(InfoGridActionTest, AddressesOpenOnlyWhatIsSafe) {
  struct Case {
    int type;
    const char* value;
    // Empty when the value has nothing to open; InfoGridShownValue still yields a text for it.
    std::optional<std::string> address;
    const char* shown;
  };
  const Case cases[] = {
      {2, "https://example.org/a?b=1", "https://example.org/a?b=1", "example.org/a?b=1"},
      {2, "http://example.org", "http://example.org", "example.org"},
      {2, "www.example.org/path", "http://www.example.org/path", "www.example.org/path"},
      {2, "example.org:8080/x", "http://example.org:8080/x", "example.org:8080/x"},
      // Values of other schemes are shown, never opened.
      {2, "javascript:alert(1)", std::nullopt, "javascript:alert(1)"},
      {2, "file:///etc/passwd", std::nullopt, "file:///etc/passwd"},
      {2, "", std::nullopt, ""},
      {3, "info@example.org", "mailto:info@example.org", "info@example.org"},
      // Only "0123456789-+()" survive, in their order.
      {4, "+44 (0)20 7946.0958 ext. A", "tel:+44(0)2079460958", "+44 (0)20 7946.0958 ext. A"},
      {4, "1-800-FLOWERS", "tel:1-800-", "1-800-FLOWERS"},
      {4, "call us", std::nullopt, "call us"},
      {0, "http://example.org", std::nullopt, "http://example.org"},
      {5, "48.85837 2.29448", std::nullopt, "48.85837 2.29448"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.value);
    EXPECT_EQ(InfoGridExternalAddress(c.type, c.value), c.address);
    EXPECT_EQ(InfoGridShownValue(c.type, c.value), c.shown);
  }
}

// The same number is asked for three times while the surroundings change: no application, an
// application that opens no schemes, and one that opens telprompt. Only the last changes the
// prefix; the digits stay 5551234 because the spaces are dropped.
TEST(InfoGridActionTest, TelephoneAsksForTelpromptWhenTheDeviceOpensIt) {
  EXPECT_EQ(InfoGridExternalAddress(4, "555 12 34"), "tel:5551234");  // no application
  auto application = std::make_shared<ui::Application>();
  ui::Application::setSharedApplication(application);
  EXPECT_EQ(InfoGridExternalAddress(4, "555 12 34"), "tel:5551234");
  application->setOpenableSchemes({"tel", "telprompt"});
  EXPECT_EQ(InfoGridExternalAddress(4, "555 12 34"), "telprompt:5551234");
  // The shared application is global. Left in place, it would turn the tel: address expected by
  // the later tap test into telprompt: when both run in one process.
  ui::Application::setSharedApplication(nullptr);
}

// A table with one row, the cell under test, and a delegate that records the edit calls.
class EditHarness : public ui::TableViewDataSource, public EditableTableViewCellDelegate {
 public:
  // The parameter hides the member of the same name, so the move empties the parameter and fills
  // the member.
  explicit EditHarness(std::shared_ptr<EditableTableViewCell> cell) : cell(std::move(cell)) {}
  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return 1; }
  // Hands out the same object on each request, so the cell a test holds is the one the table
  // shows, also after reloadData.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return cell; }
  bool implementsHeightForRow() const override { return true; }
  // One row of 420 points is shorter than the 600-point table, which leaves room for the whole
  // grid without scrolling.
  double heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return 420; }
  void tableCellWillEditItemAtIndexPath(EditableTableViewCell&, ui::IndexPath path) override {
    log += "will(" + std::to_string(path.row) + ")";
  }
  // Records the label's text at the moment of the call, which proves that the label already
  // carries the new name when the delegate hears of it.
  void tableCellDidEditItemAtIndexPath(EditableTableViewCell& edited, ui::IndexPath path) override {
    log += "did(" + std::to_string(path.row) + "," + edited.textLabel()->text() + ")";
  }
  std::shared_ptr<EditableTableViewCell> cell;
  // Calls are appended without a separator, so one string comparison checks their number, order
  // and arguments together.
  std::string log;
};

// Shows one cell in a one-row table inside a key window, ready for focus and touches once the
// constructor returns.
struct Screen {
  // Members are built in the order they are declared, so the clock, window and table exist before
  // the harness, although only the harness is named here.
  explicit Screen(std::shared_ptr<EditableTableViewCell> cell) : harness(std::make_shared<EditHarness>(cell)) {
    table->setDataSource(harness);
    table->setDelegate(harness);
    window->addSubview(table);
    window->makeKeyAndVisible();
    table->reloadData();
    ui::testing::settle();
  }
  // Declared first, so the virtual clock is in place before the window and table are made and goes
  // away after them.
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {375, 600}});
  std::shared_ptr<ui::TableView> table = ui::TableView::create(ui::RectMake(0, 0, 375, 600));
  std::shared_ptr<EditHarness> harness;
};

// Follows one field through a whole rename: showing it, the length limit, committing with the
// return key, edits that change nothing, and going back to a plain label.
TEST(EditableTableViewCellTest, RenamingThroughTheTextField) {
  testsupport::TemporarySandbox sandbox;
  auto cell = EditableTableViewCell::editableCellWithReuseIdentifier("name");
  EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
  Screen screen(cell);
  EXPECT_EQ(cell->parentTable(), screen.table);
  // A cell whose title was never made editable has no text field; the call below with true brings
  // it in.
  EXPECT_FALSE(cell->hasTextField());

  cell->setTitleEditable("Harbour", true);
  auto field = cell->textField();
  EXPECT_FALSE(field->isHidden());
  EXPECT_TRUE(cell->textLabel()->isHidden());
  EXPECT_EQ(field->text(), "Harbour");
  EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Done);
  // Compares the fonts themselves, not the pointers. Equal fonts keep the name from changing its
  // look when the field takes the label's place.
  EXPECT_EQ(*field->font(), *cell->textLabel()->font());

  // Taking focus is what starts an edit and sends the will call. The rest of the test depends on
  // it, hence ASSERT.
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(screen.harness->log, "will(0)");
  // Up to 200 UTF-16 units: one more is refused, a paste that fits is accepted.
  field->setText(std::string(195, 'a'));
  // Each of these three characters takes two UTF-16 units, so 195 + 6 = 201 is refused. A limit
  // that counted characters would see 198 and let them in.
  EXPECT_FALSE(field->insertText("\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A"));  // 6 units
  // 195 + 5 = 200 lands exactly on the limit, so the next single letter is refused.
  EXPECT_TRUE(field->insertText("bcdef"));
  EXPECT_FALSE(field->insertText("g"));
  EXPECT_TRUE(cell->textIsEditing());
  // Typed on the keyboard: the key that would make 201 units does nothing.
  field->setText(std::string(199, 'a'));
  testsupport::TouchDriver keyboard(screen.window);
  // Starting from 199 units, "b" makes 200 and is kept, while "c" would make 201 and is dropped.
  keyboard.typeText("bc");
  EXPECT_EQ(field->text(), std::string(199, 'a') + "b");
  field->setText("  Old harbour \n");
  field->returnKeyPressed();  // resigns; the name is trimmed
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(cell->textIsEditing());
  EXPECT_EQ(cell->textLabel()->text(), "Old harbour");
  // The trimmed name goes back into the field as well as the label, so the next edit starts from
  // the stored name without the blanks.
  EXPECT_EQ(field->text(), "Old harbour");
  EXPECT_EQ(screen.harness->log, "will(0)did(0,Old harbour)");

  // Blanks, or the same name, restore the old name and tell no one.
  for (const char* typed : {"   ", "Old harbour"}) {
    // Drops the record of the previous edit, so the comparison below sees this round alone.
    screen.harness->log.clear();
    ASSERT_TRUE(field->becomeFirstResponder());
    // Selects the whole text so that the insertion replaces it. Without this, the blanks would
    // merely be appended and trimmed away, and the second round would produce the name twice. The
    // range is counted in UTF-16 units, not bytes.
    field->setSelectedRange({0, ns::utf16Length(field->text())});
    EXPECT_TRUE(field->insertText(typed));
    field->resignFirstResponder();
    EXPECT_EQ(field->text(), "Old harbour");
    // Taking focus is reported again, but no did call follows, since the name ends up unchanged.
    EXPECT_EQ(screen.harness->log, "will(0)");
  }

  // The table scrolls the cell into view a moment after editing began.
  testsupport::runFor(EditableTableViewCell::kScrollDelay);

  // Turning editing off swaps the views back and sets a new title in the same call; the field is
  // hidden and the label shows the text.
  cell->setTitleEditable("Quay", false);
  EXPECT_TRUE(field->isHidden());
  EXPECT_FALSE(cell->textLabel()->isHidden());
  EXPECT_EQ(cell->textLabel()->text(), "Quay");
}

// The order matters to the tap test: a description takes row 0 there, so item 0 (Coordinates) is
// row 1, Web is row 3, Phone row 4, Address row 5 and the javascript link row 6.
std::vector<InfoGridItem> SampleInfo() {
  return {
      {5, "Coordinates", "48.85837° N, 2.29448° E"}, {1, "Elevation", "35m"},
      {2, "Web", "https://example.org/tower"},       {4, "Phone", "+33 1 23 45 67 89"},
      {6, "Address", "Avenue Anatole, Paris"},       {2, "Link", "javascript:alert(1)"},
  };
}

// The index counts the description row when there is one; with an empty description, row 0 is the
// first info item. The cast is unchecked and relies on the container arranging nothing but
// InfoGridLabelsView, while at() throws for an index past the end.
std::shared_ptr<InfoGridLabelsView> Row(const EditableNameInfoGridTableViewCell& cell, size_t index) {
  return std::static_pointer_cast<InfoGridLabelsView>(cell.labelsContainer()->arrangedSubviews().at(index));
}

// Checks what each kind of row shows, then taps the values in the window: web and phone rows go to
// the launcher, coordinates and address go to the pasteboard with a message, and the javascript
// link does nothing.
TEST(EditableNameInfoGridTableViewCellTest, RowsAndTheirTapActions) {
  testsupport::TemporarySandbox sandbox;
  // Both callbacks below capture these vectors by reference and write to them, so they must be
  // removed before the test returns.
  std::vector<std::string> launched, messages;
  SetExternalURLLauncher([&](const std::string& url) { launched.push_back(url); });
  SetLocalizedMessagePresenter(
      [&](const std::string& message, const std::string& title) { messages.push_back(title + ":" + message); });

  auto cell = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier("info");
  EXPECT_TRUE(cell->topAlignedImage());
  EXPECT_EQ(cell->valueWidthMultiplier(), 0.5);
  Screen screen(cell);
  cell->setTitleEditable("Lattice tower", false);
  cell->setDescriptionAndInfo("Landmark", SampleInfo());
  ASSERT_EQ(cell->detailView(), cell->labelsContainer());
  // One row for the description plus six for the items. ASSERT stops here because the row indices
  // below would otherwise be wrong or out of range.
  ASSERT_EQ(cell->labelsContainer()->arrangedSubviews().size(), 7u);
  EXPECT_EQ(Row(*cell, 0)->singleLabel()->text(), "Landmark");
  // Info rows alternate, starting shaded; the description does not count.
  EXPECT_FALSE(Row(*cell, 0)->backgroundColor());
  EXPECT_EQ(Row(*cell, 1)->backgroundColor(), ovTintColorOffwhite());
  EXPECT_FALSE(Row(*cell, 2)->backgroundColor());
  EXPECT_EQ(Row(*cell, 3)->backgroundColor(), ovTintColorOffwhite());
  EXPECT_EQ(Row(*cell, 3)->valLabel()->text(), "example.org/tower");
  EXPECT_EQ(Row(*cell, 3)->valLabel()->numberOfLines(), 1);
  // The address row has a second label with its key, the phone row has none. The height test
  // further down adds both label heights together.
  EXPECT_TRUE(Row(*cell, 5)->keySublabel());
  EXPECT_FALSE(Row(*cell, 4)->keySublabel());
  // This is the javascript link: InfoGridExternalAddress yields no address for it, so the row gets
  // no action.
  EXPECT_FALSE(Row(*cell, 6)->actionBlock());

  // Taps on the values, through the window.
  screen.table->reloadData();
  // Lets the reloaded table finish its layout, since the tap points below are computed from the
  // labels' current frames.
  ui::testing::settle();
  testsupport::TouchDriver touch(screen.window);
  auto tapValue = [&](size_t index) {
    auto label = Row(*cell, index)->valLabel();
    // Converting to a null view gives window coordinates, which is what the touch driver is given.
    // The tap lands 3 points inside the left edge, at half height.
    const ui::Rect r = label->convertRectToView(label->bounds(), nullptr);
    touch.tap({r.origin.x + 3, r.origin.y + r.height() / 2});
    touch.wait(0.5);
  };
  tapValue(3);
  tapValue(4);
  tapValue(6);
  // Three taps give two launches. The phone number loses its spaces and keeps its plus sign: "+33
  // 1 23 45 67 89" becomes "+33123456789".
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/tower", "tel:+33123456789"}));

  // Coordinates are copied alone, whereas the address tapped further down is copied beneath the
  // cell's title, with a line break between them.
  tapValue(1);
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "48.85837° N, 2.29448° E");
  // Remembered as seen by its fingerprint: the copied text itself is never stored.
  EXPECT_EQ(SettingsManager::sharedManager()->lastPasteboardText(), PasteboardFingerprint("48.85837° N, 2.29448° E"));
  tapValue(5);
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "Lattice tower\nAvenue Anatole, Paris");
  EXPECT_EQ(SettingsManager::sharedManager()->lastPasteboardText(),
            PasteboardFingerprint("Lattice tower\nAvenue Anatole, Paris"));
  // False because the tap has already remembered this very text.
  EXPECT_FALSE(RememberPasteboardText("Lattice tower\nAvenue Anatole, Paris"));
  EXPECT_EQ(messages, (std::vector<std::string>{"Pasteboard.Copied:48.85837° N, 2.29448° E",
                                                "Pasteboard.Copied:Lattice tower\nAvenue Anatole, Paris"}));

  // Nothing at all: no detail view, the container leaves the content view.
  cell->setDescriptionAndInfo("", {});
  // The cell still holds the emptied container; it is merely no longer its detail view and has no
  // superview.
  EXPECT_FALSE(cell->detailView());
  EXPECT_FALSE(cell->labelsContainer()->superview());
  EXPECT_TRUE(cell->labelsContainer()->arrangedSubviews().empty());

  // The callbacks refer to local vectors of this test. Left installed, a later tap would write
  // into destroyed objects.
  SetExternalURLLauncher({});
  SetLocalizedMessagePresenter({});
}

// Takes one cell through three states, without a table: title alone, title with detail, and text
// field with detail. The constraints must be replaced each time, so that the detail hangs from
// whichever title view is showing.
TEST(EditableNameInfoGridTableViewCellTest, ConstraintsFollowTheTitleAndTheDetail) {
  auto cell = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier("info");
  cell->setFrame(ui::RectMake(0, 0, 375, 52));
  cell->setTitleEditable("Lattice tower", false);
  cell->setDescriptionAndInfo("", {});
  cell->layoutIfNeeded();
  // Reads the constraints at the time of the call, so the text in a failure message belongs to the
  // current state. The same text is searched for a priority below.
  auto describe = [&] {
    std::string text;
    for (const auto& c : cell->cellConstraints()) text += c->description() + "; ";
    return text;
  };
  // Only the minimum height without a detail view.
  EXPECT_EQ(cell->cellConstraints().size(), 1u) << describe();

  cell->setDescriptionAndInfo("Landmark", {{0, "Height", "330 m"}});
  cell->layoutIfNeeded();
  const std::string withTitle = describe();
  // 999 is one below the required priority, so such a constraint can give way to required ones
  // instead of conflicting with them.
  EXPECT_NE(withTitle.find("@999"), std::string::npos) << withTitle;
  const double titleBottom = cell->textLabel()->frame().maxY();
  EXPECT_NEAR(cell->detailView()->frame().origin.y, titleBottom, 0.5) << withTitle;
  EXPECT_NEAR(cell->detailView()->frame().origin.x, cell->textLabel()->frame().origin.x, 0.5);
  // The detail starts level with the title and stops 10 points short of the content view's right
  // edge.
  EXPECT_NEAR(cell->detailView()->frame().maxX(), cell->contentView()->bounds().width() - 10, 0.5);
  // More than the 52 points the cell was first given, so the row has to grow for its detail.
  EXPECT_GT(cell->fittingHeightForWidth(375), 52);

  // Editing: the detail view hangs under the text field, 6 points from the top.
  cell->setTitleEditable("Lattice tower", true);
  cell->layoutIfNeeded();
  EXPECT_NEAR(cell->textField()->frame().origin.y, 6, 0.5) << describe();
  EXPECT_NEAR(cell->detailView()->frame().origin.y, cell->textField()->frame().maxY(), 0.5);
}

// A row's height is right the first time it is measured at the width the table gives it,
// whatever width the cell was first laid out at: a value that wraps in a narrow column and
// not in a wide one must not leave the row as tall as the narrow layout made it.
TEST(EditableNameInfoGridTableViewCellTest, RowsAreMeasuredAtTheWidthTheCellGets) {
  // The description is left empty below, so row i belongs to info[i].
  const std::vector<InfoGridItem> info = {{6, "Address", "12 Quai Antoine 1er, 98000 Monaco"},
                                          {0, "Opening hours", "Mo-Su 09:00-18:00"}};
  // Two starting widths and three final widths make six pairs, narrower to wider and the reverse,
  // each with a fresh cell so that no earlier measurement is carried over.
  for (const double first : {180.0, 320.0}) {
    for (const double width : {320.0, 340.0, 768.0}) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(width));
      auto cell = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier("info");
      cell->setFrame(ui::RectMake(0, 0, first, 52));
      cell->setTitleEditable("Harbour office", false);
      cell->setDescriptionAndInfo("", info);
      // Measured while the frame still has the first width; the answer must depend on the width
      // passed in and not on that frame.
      const double measured = cell->fittingHeightForWidth(width);
      cell->setFrame(ui::RectMake(0, 0, width, measured));
      cell->layoutIfNeeded();
      // As a reload would measure it again.
      EXPECT_DOUBLE_EQ(cell->fittingHeightForWidth(width), measured);
      for (size_t i = 0; i < info.size(); ++i) {
        auto row = Row(*cell, i);
        auto value = row->valLabel();
        // The key side is as tall as its label plus the second label, if there is one. The taller
        // of the key side and the value decides the row.
        const double key = row->keyLabel()->frame().height() + (row->keySublabel() ? row->keySublabel()->frame().height() : 0);
        // The height the value needs when wrapped at the width the layout actually gave it.
        const double lines = value->sizeThatFits({value->frame().width(), 0}).height;
        // Within a pixel's rounding.
        EXPECT_NEAR(row->frame().height(), std::max(key, lines), 1.0) << info[i].label;
      }
    }
  }
}

// The keys of one grid are drawn at one size, the one at which the widest fits its column,
// on the tablet's narrow screens as on a phone's: a pin's (values at 0.68 of the width)
// and a track's (at half of it).
TEST(EditableNameInfoGridTableViewCellTest, KeysShareOneSize) {
  struct Case {
    double multiplier;
    std::vector<InfoGridItem> info;
  };
  // The larger the values' share, the narrower the key column: 0.68 leaves the keys at most about
  // a third of the row, 0.5 at most half.
  const Case cases[] = {
      {0.68,
       {{0, "Location", "Monte-Carlo, Monte-Carlo"},
        {5, "Coordinates", "43.73840°N 7.42460°E"},
        {1, "Elevation", "35 m"},
        {1, "Distance", "1.2 km away"}}},
      {0.5,
       {{1, "Duration", "1 min 16 s"},
        {1, "Distance", "88.7 m"},
        {1, "Straight line", "85.0 m"},
        {1, "Maximum speed", "4.2 km/h"},
        {1, "Altitude change", "+12 m"}}},
  };
  for (const Case& c : cases) {
    for (const double width : {320.0, 340.0, 390.0, 768.0}) {
      SCOPED_TRACE(std::to_string(c.multiplier) + " at " + std::to_string(width));
      auto cell = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier("info");
      cell->setValueWidthMultiplier(c.multiplier);
      cell->setFrame(ui::RectMake(0, 0, width, 52));
      cell->setTitleEditable("Harbour office", false);
      cell->setDescriptionAndInfo("", c.info);
      // The height is asked for before the frame is set, as a table would do, and the layout then
      // runs at exactly that size.
      cell->setFrame(ui::RectMake(0, 0, width, cell->fittingHeightForWidth(width)));
      cell->layoutIfNeeded();
      // The first key serves as the reference that the others must equal.
      const double size = Row(*cell, 0)->keyLabel()->font()->pointSize();
      // Keys may shrink to fit their column but do not grow past the system size when the column
      // is wide.
      EXPECT_LE(size, ui::Font::systemFontSize());
      for (size_t i = 0; i < c.info.size(); ++i) {
        auto key = Row(*cell, i)->keyLabel();
        EXPECT_EQ(key->font()->pointSize(), size) << c.info[i].label;
        // Each fits its column at that size, so none is drawn shrunk below it.
        EXPECT_LE(key->intrinsicContentSize().width, key->frame().width() + 1) << c.info[i].label;
      }
    }
  }
}

// Goes through widths in 20-point steps for both column shares, and checks the lines the label
// really lays out against the original value.
TEST(EditableNameInfoGridTableViewCellTest, ValuesWrapOnlyAtSpacesAndOnlyWhenTheyDoNotFit) {
  // The hyphens are the trap: a break after one would give the lines "Monte-" and "Carlo", which
  // rejoin as "Monte- Carlo" and fail the comparison.
  const std::vector<InfoGridItem> info = {{0, "Location", "Monte-Carlo, Monte-Carlo"},
                                          {5, "Coordinates", "43.73840°N 7.42460°E"}};
  // Counts the layouts in which the place name wrapped, to show at the end that the sweep did
  // exercise wrapping.
  size_t wrappedNames = 0;
  for (const double multiplier : {0.68, 0.5}) {
    // From a phone's width to a tablet's side panel and beyond.
    for (double width = 300; width <= 700; width += 20) {
      SCOPED_TRACE(std::to_string(multiplier) + " at " + std::to_string(width));
      auto cell = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier("info");
      cell->setValueWidthMultiplier(multiplier);
      cell->setFrame(ui::RectMake(0, 0, width, 52));
      cell->setTitleEditable("Monte-Carlo", false);
      cell->setDescriptionAndInfo("", info);
      cell->setFrame(ui::RectMake(0, 0, width, cell->fittingHeightForWidth(width)));
      cell->layoutIfNeeded();
      for (size_t i = 0; i < info.size(); ++i) {
        auto value = Row(*cell, i)->valLabel();
        const ui::TextLayout layout = value->layoutForBounds();
        std::vector<std::string> lines;
        for (const auto& line : layout.lines()) lines.push_back(line.text);
        // Measured in the label's own font, so the result can be compared with the width of its
        // frame.
        const ui::Size oneLine = ui::sizeWithAttributes(info[i].value, {value->font(), nullptr});
        std::string joined;
        // Puts back one space per break. The result equals the value only if each break replaced
        // exactly one space and no text was cut off.
        for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
        // Whole, broken only where a space was, and on one line whenever it fits there.
        EXPECT_EQ(joined, info[i].value);
        if (oneLine.width <= value->frame().width()) {
          EXPECT_EQ(lines.size(), 1u) << joined;
        }
        if (i == 0 && lines.size() > 1) ++wrappedNames;
      }
    }
  }
  // Without at least one wrapped name, the checks above could pass on single lines alone.
  EXPECT_GT(wrappedNames, 0u);
}

// Compares the drawn cell with a stored picture. The look object lives until the end of the test,
// so it covers measuring, layout and drawing alike.
TEST(EditableNameInfoGridTableViewCellTest, GoldenSnapshot) {
  // The cells as the application draws them, in its look.
  testsupport::ApplicationLook look;
  auto cell = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier("info");
  cell->setFrame(ui::RectMake(0, 0, 320, 52));
  cell->setTitleEditable("Lattice tower", false);
  cell->setDescriptionAndInfo(
      "Landmark", {{5, "Location", "48.858° N, 2.294° E"}, {1, "Elevation", "35m"}, {2, "Web", "https://example.org"}});
  // The measured height becomes the frame's height, so a change in measuring alters the size of
  // the picture too.
  const double height = cell->fittingHeightForWidth(320);
  cell->setFrame(ui::RectMake(0, 0, 320, height));
  cell->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*cell, 1), "info_grid_cell"));
}

}  // namespace
