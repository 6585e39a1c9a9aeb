// Action table descriptors: factories and their defaults, selectability, choice rows,
// expanding rows and their stored state, and which row an index path shows.
#include "app/toolkit/ActionTableViewCellInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ns/UserDefaults.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using Info = ActionTableViewCellInfo;

// Covers how a row decides whether it can be selected. Default, disclosure and custom rows need an
// action; checkmark, selection and expander rows can be selected without one; switch, slider,
// segment and colour rows cannot be selected even with one, nor can the unknown type 42.
TEST(ActionTableViewCellInfoTest, SelectabilityFollowsTypeAndAction) {
  auto noop = [](Info&) {};
  struct Case {
    int32_t type;
    bool withAction;
    bool selectable;
  };
  const Case cases[] = {
      {DefaultActionTableViewCellType, false, false},    {DefaultActionTableViewCellType, true, true},
      {SubtitleActionTableViewCellType, true, true},     {DisclosureActionTableViewCellType, false, false},
      {OnOffSwitchActionTableViewCellType, true, false}, {OnOffCheckmarkActionTableViewCellType, false, true},
      {SliderActionTableViewCellType, true, false},      {SegmentActionTableViewCellType, true, false},
      {SelectionActionTableViewCellType, false, true},   {ExpanderActionTableViewCellType, false, true},
      {ColorPickerActionTableViewCellType, true, false}, {CustomActionTableViewCellType, true, true},
      {CustomActionTableViewCellType, false, false},     {42, true, false},
  };
  for (const auto& c : cases) {
    // The lambda is wrapped in Info::Action because a conditional expression has no common type
    // for a bare lambda and nullptr.
    auto info = Info::infoWithTypeNameAction(c.type, "Row", c.withAction ? Info::Action(noop) : nullptr);
    EXPECT_EQ(info->selectable(), c.selectable) << c.type << " " << c.withAction;
    EXPECT_TRUE(info->enabled());
    EXPECT_TRUE(info->autoDeselect());
  }

  auto plain = Info::infoWithName("Settings.About");
  EXPECT_EQ(plain->type(), DefaultActionTableViewCellType);
  EXPECT_FALSE(plain->selectable());
  auto disclosure = Info::infoWithNameAction("Settings.Maps", noop);
  EXPECT_EQ(disclosure->type(), DisclosureActionTableViewCellType);
  EXPECT_TRUE(disclosure->selectable());
  // Setting the action works out selectability afresh, so taking it away from a disclosure row
  // turns the flag off again.
  disclosure->setAction(nullptr);
  EXPECT_FALSE(disclosure->selectable());
  // A later type change does not derive it again; the next action does.
  disclosure->setType(OnOffCheckmarkActionTableViewCellType);
  // A new checkmark row would be selectable even without an action; false here is the answer left
  // from the disclosure type.
  EXPECT_FALSE(disclosure->selectable());
  // addAction returns the row it was called on, which allows the chained form used further down.
  EXPECT_EQ(disclosure->addAction(noop), disclosure);
  EXPECT_TRUE(disclosure->selectable());

  auto detail = Info::infoWithNameDetail("Version", "2.1");
  EXPECT_EQ(detail->detail(), "2.1");
  auto subtitle = Info::infoWithNameSubtitleDetail("Track", "12 km");
  EXPECT_EQ(subtitle->type(), SubtitleActionTableViewCellType);
  EXPECT_EQ(subtitle->detail(), "12 km");
  auto slider = Info::infoWithTypeNameActionValueDetail(SliderActionTableViewCellType, "Zoom", noop, 0.25, "25%");
  EXPECT_EQ(slider->value(), 0.25);
  EXPECT_EQ(slider->detail(), "25%");
  int calls = 0;
  slider->action()(*slider);
  // The action receives its own row. The comparison adds 1 only when that row is named "x", so the
  // final count of 1 proves both a single call and the right argument.
  auto counted = Info::infoWithName("x")->addAction([&calls](Info& row) { calls += row.name() == "x"; });
  counted->action()(*counted);
  EXPECT_EQ(calls, 1);
}

TEST(ActionTableViewCellInfoTest, ChoiceRowsHoldTheSelectedValueByValue) {
  // The selected value is none of the values: the first choice, its title as detail.
  auto units = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SelectionActionTableViewCellType, "Settings.Units", {"Units.Metric", "Units.Imperial"}, {int64_t{0}, int64_t{1}},
      int64_t{7}, "Settings.Units.Footer", nullptr);
  // 7 matches neither 0 nor 1, so the index falls back to 0 and the detail to the first title. The
  // stored value is not corrected: selectedValue still gives 7.
  EXPECT_EQ(units->selectedIndex(), 0u);
  EXPECT_EQ(units->detail(), "Units.Metric");
  EXPECT_EQ(units->footer(), "Settings.Units.Footer");
  EXPECT_EQ(units->selectedValue(), ns::Value(int64_t{7}));
  EXPECT_TRUE(units->selectable());

  // Without values the titles are the values; equality is by value, not by object.
  std::vector<std::string> titles = {"North", "Heading", "Free"};
  auto mode = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SelectionActionTableViewCellType, "Mode", titles, {}, std::string("Heading"), "", nullptr);
  // The empty list of values was filled from the three titles, and "Heading" was then found at
  // index 1.
  ASSERT_EQ(mode->selectionValues().size(), 3u);
  EXPECT_EQ(mode->selectedIndex(), 1u);
  EXPECT_EQ(mode->detail(), "Heading");
  titles.clear();  // the caller's arrays may go away
  EXPECT_EQ(mode->selectedValue(), ns::Value("Heading"));
  // The new value is taken from the row's own list, which the next call empties. The row has to
  // hold a copy, or "Free" would go with the list.
  mode->setSelectedValue(mode->selectionValues()[2]);
  mode->setSelectionValues({});
  EXPECT_EQ(mode->selectedValue(), ns::Value("Free"));

  // Segment rows get no detail; an integer value does not match a double one.
  auto segment = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SegmentActionTableViewCellType, "", {"A", "B"}, {1.0, 2.0}, int64_t{2}, "", nullptr);
  // The integer 2 would be index 1 if it matched 2.0. It does not, so the index falls back to 0.
  EXPECT_EQ(segment->selectedIndex(), 0u);
  EXPECT_EQ(segment->detail(), "");
  EXPECT_FALSE(segment->selectable());
  // An empty list of titles leaves the detail empty instead of reading past it.
  auto empty = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(SelectionActionTableViewCellType, "E", {},
                                                                           {}, nullptr, "", nullptr);
  // An index of 0 is therefore no proof that a choice exists; check that the titles are not empty
  // before using it.
  EXPECT_EQ(empty->selectedIndex(), 0u);
  EXPECT_EQ(empty->detail(), "");

  auto segments = Info::infoWithNameSegmentsSelectedSegmentAction("Map", {"Day", "Night"}, 1, nullptr);
  EXPECT_EQ(segments->type(), SegmentActionTableViewCellType);
  EXPECT_EQ(segments->selectionTitles(), (std::vector<std::string>{"Day", "Night"}));
  EXPECT_EQ(segments->selectedIndex(), 1u);
  // This factory selects by position and leaves the values empty, unlike the one above, which
  // fills missing values from the titles.
  EXPECT_TRUE(segments->selectionValues().empty());
}

TEST(ActionTableViewCellInfoTest, ColourAndCustomRows) {
  auto red = SwatchColor::swatchWithColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
  auto palette = Info::infoWithNameSelectedColorAction("GPS.TrackColor", red, nullptr);
  EXPECT_EQ(palette->type(), ColorPickerActionTableViewCellType);
  EXPECT_EQ(palette->colorOptions().size(), 20u);
  // Twenty colours take 2 rows, so a row holds at least ten; the three colours below still take 1,
  // because a partly filled row counts as a whole one.
  EXPECT_EQ(palette->colorRowCount(), 2);
  EXPECT_EQ(palette->selectedColor(), red);
  auto given = Info::infoWithNameColorsSelectedColorAction("Indicator", {red, red, red}, nullptr, nullptr);
  EXPECT_EQ(given->colorOptions().size(), 3u);
  EXPECT_EQ(given->colorRowCount(), 1);
  // No selection stays null here, whereas choice rows fall back to their first entry.
  EXPECT_EQ(given->selectedColor(), nullptr);

  // A null cell is accepted, and the height is kept as given. With no action set, the row cannot
  // be selected, as for the other custom rows.
  auto custom = Info::infoWithCustomCellFullyCustomHeight(nullptr, true, 88);
  EXPECT_EQ(custom->type(), CustomActionTableViewCellType);
  EXPECT_TRUE(custom->fullyCustom());
  EXPECT_EQ(custom->customHeight(), 88);
  EXPECT_FALSE(custom->selectable());
  EXPECT_EQ(custom->name(), "");
}

TEST(ActionTableViewCellInfoTest, ExpandingRowsStartAsStoredAndShowTheirChildren) {
  // Has to come before the defaults are used: the test expects no stored state for "E" at first
  // and then stores some, which must not reach other tests.
  testsupport::TemporarySandbox sandbox;
  auto defaults = ns::UserDefaults::standardUserDefaults();
  auto a = Info::infoWithName("A");
  auto b = Info::infoWithName("B");
  std::vector<Info::Ref> children = {Info::infoWithName("E1"), Info::infoWithName("E2"), Info::infoWithName("E3")};
  auto e = Info::infoWithNameIconExpandingItems("E", nullptr, children);
  // The key is a fixed prefix and the row's name, so two expanding rows with the same name share
  // one stored state.
  EXPECT_EQ(e->settingsKey(), "ActionTableModel.E");
  EXPECT_EQ(e->type(), ExpanderActionTableViewCellType);
  EXPECT_EQ(e->value(), 0);  // nothing stored: collapsed
  EXPECT_TRUE(e->selectable());
  // The factory marks the rows it is given as children; rows made on their own, such as A, stay
  // unmarked.
  for (const auto& child : children) EXPECT_TRUE(child->isExpanderChild());
  EXPECT_FALSE(a->isExpanderChild());

  defaults->setBoolForKey(true, "ActionTableModel.E");
  // The stored state is read when a row is made: a new "E" starts expanded, while "F", with
  // nothing stored under its key, starts collapsed.
  EXPECT_EQ(Info::infoWithNameIconExpandingItems("E", nullptr, {})->value(), 1);
  EXPECT_EQ(Info::infoWithNameIconExpandingItems("F", nullptr, {})->value(), 0);

  auto second = Info::infoWithName("S");
  const std::vector<ActionTableViewSectionInfo::Ref> sections = {
      ActionTableViewSectionInfo::infoWithTitleAndItems("Settings.General", {a, e, b}),
      ActionTableViewSectionInfo::infoWithTitleAndItems(std::nullopt, {second})};
  EXPECT_EQ(sections[0]->title(), "Settings.General");
  EXPECT_FALSE(sections[1]->title());
  // Takes the section first, while IndexPath::forRow takes the row first.
  auto at = [&](int64_t section, int64_t row) {
    return ActionTableViewSectionInfo::infoForIndexPath(sections, ui::IndexPath::forRow(row, section));
  };

  // Expanded: every item and the three children below E.
  e->setValue(1);
  // Three items and three children make 6 rows: A at 0, E at 1, the children at 2 to 4, and B
  // pushed down from 2 to 5.
  EXPECT_EQ(sections[0]->numberOfRows(), 6);
  const std::vector<Info::Ref> expanded = {a, e, children[0], children[1], children[2], b};
  for (int64_t row = 0; row < 6; ++row) EXPECT_EQ(at(0, row), expanded[static_cast<size_t>(row)]) << row;
  e->setValue(0);
  EXPECT_EQ(sections[0]->numberOfRows(), 3);
  EXPECT_EQ(at(0, 2), b);

  // Rows past the shown ones, or negative, are nobody's: never an item read out of range.
  EXPECT_EQ(at(0, 3), nullptr);
  EXPECT_EQ(at(0, 40), nullptr);
  EXPECT_EQ(at(0, -1), nullptr);
  e->setValue(1);
  // The limit moves with the state: row 3 was the first past the end when collapsed, and expanded
  // it is row 6.
  EXPECT_EQ(at(0, 6), nullptr);
  // A child that is itself an expanding row does not open a further level.
  children[0]->setType(ExpanderActionTableViewCellType);
  children[0]->setItems({Info::infoWithName("deep")});
  children[0]->setValue(1);
  // The first child is now an expanded row with one item. Were it opened too, there would be 7
  // rows and row 3 would be "deep" instead of the second child.
  EXPECT_EQ(sections[0]->numberOfRows(), 6);
  EXPECT_EQ(at(0, 3), children[1]);
  EXPECT_EQ(at(1, 0), second);
  EXPECT_EQ(at(1, 1), nullptr);
  // Sections are checked as rows are: past the last one or negative gives null.
  EXPECT_EQ(at(2, 0), nullptr);
  EXPECT_EQ(at(-1, 0), nullptr);
}

}  // namespace
