/*
 * Builds the row and section descriptors of an action table and finds the descriptor behind a
 * shown row. Every row factory ends in infoWithTypeNameActionValueDetail, which runs the
 * constructor, and then fills in the fields its kind of row needs. The action always goes in
 * through setAction, so that the row's selectable state follows its type and action. An expanding
 * row keeps its open state in its value, and the section methods read that through IsExpanded, so
 * the row count and the row lookup agree as long as both walk the items in the same way.
 */
#include "app/toolkit/ActionTableViewCellInfo.h"

#include <algorithm>

#include "platform/ns/UserDefaults.h"

using Ref = ActionTableViewCellInfo::Ref;

ActionTableViewCellInfo::ActionTableViewCellInfo(int32_t type, const std::string& name, Action action, double value,
                                                 const std::string& detail)
    : type_(type), name_(name) {
  // Goes through setAction rather than the initializer list because selectable_ is derived there;
  // type_ has to be set by then, since setAction switches on it.
  setAction(std::move(action));
  value_ = value;
  detail_ = detail;
}

Ref ActionTableViewCellInfo::infoWithTypeNameActionValueDetail(int32_t type, const std::string& name, Action action,
                                                               double value, const std::string& detail) {
  // The row has to be owned by a shared_ptr from the start: addAction calls shared_from_this,
  // which throws for a row that no shared_ptr owns.
  return std::make_shared<ActionTableViewCellInfo>(type, name, std::move(action), value, detail);
}

Ref ActionTableViewCellInfo::infoWithTypeNameActionValue(int32_t type, const std::string& name, Action action,
                                                         double value) {
  return infoWithTypeNameActionValueDetail(type, name, std::move(action), value, {});
}

Ref ActionTableViewCellInfo::infoWithTypeNameAction(int32_t type, const std::string& name, Action action) {
  return infoWithTypeNameActionValueDetail(type, name, std::move(action), 0, {});
}

Ref ActionTableViewCellInfo::infoWithTypeNameIconActionValue(int32_t type, const std::string& name,
                                                             std::shared_ptr<ui::Image> icon, Action action,
                                                             double value) {
  auto info = infoWithTypeNameActionValueDetail(type, name, std::move(action), value, {});
  info->icon_ = std::move(icon);
  return info;
}

Ref ActionTableViewCellInfo::infoWithTypeNameIconAction(int32_t type, const std::string& name,
                                                        std::shared_ptr<ui::Image> icon, Action action) {
  return infoWithTypeNameIconActionValue(type, name, std::move(icon), std::move(action), 0);
}

Ref ActionTableViewCellInfo::infoWithNameAction(const std::string& name, Action action) {
  return infoWithTypeNameAction(DisclosureActionTableViewCellType, name, std::move(action));
}

Ref ActionTableViewCellInfo::infoWithNameIconAction(const std::string& name, std::shared_ptr<ui::Image> icon,
                                                    Action action) {
  return infoWithTypeNameIconAction(DisclosureActionTableViewCellType, name, std::move(icon), std::move(action));
}

Ref ActionTableViewCellInfo::infoWithName(const std::string& name) {
  // Without an action such a row is not selectable; a later addAction makes it so, while the type
  // stays the default one.
  return infoWithTypeNameAction(DefaultActionTableViewCellType, name, nullptr);
}

Ref ActionTableViewCellInfo::infoWithNameIcon(const std::string& name, std::shared_ptr<ui::Image> icon) {
  return infoWithTypeNameIconAction(DefaultActionTableViewCellType, name, std::move(icon), nullptr);
}

Ref ActionTableViewCellInfo::infoWithNameDetail(const std::string& name, const std::string& detail) {
  return infoWithTypeNameActionValueDetail(DefaultActionTableViewCellType, name, nullptr, 0, detail);
}

Ref ActionTableViewCellInfo::infoWithNameSubtitleDetail(const std::string& name, const std::string& detail) {
  return infoWithTypeNameActionValueDetail(SubtitleActionTableViewCellType, name, nullptr, 0, detail);
}

Ref ActionTableViewCellInfo::infoWithNameSegmentsSelectedSegmentAction(const std::string& name,
                                                                       const std::vector<std::string>& segments,
                                                                       uint64_t selectedSegment, Action action) {
  // Only titles and an index are stored here: selectionValues_ stays empty, so the choice is known
  // by its position alone.
  auto info = infoWithTypeNameAction(SegmentActionTableViewCellType, name, std::move(action));
  info->selectionTitles_ = segments;
  info->selectedIndex_ = selectedSegment;
  return info;
}

Ref ActionTableViewCellInfo::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
    int32_t type, const std::string& name, const std::vector<std::string>& titles, std::vector<ns::Value> values,
    ns::Value selectedValue, const std::string& footer, Action action) {
  // Has to come before the search below, so that a selected value given as a title can be found:
  // titles A and B without values and the selected value B give index 1.
  if (values.empty()) values.assign(titles.begin(), titles.end());
  auto info = infoWithTypeNameAction(type, name, std::move(action));
  info->selectionTitles_ = titles;
  info->selectionValues_ = std::move(values);
  // The search runs on the row's own list, because values was moved from just above.
  const auto& v = info->selectionValues_;
  const auto found = std::find(v.begin(), v.end(), selectedValue);
  // With values 1, 2, 5 a selected 5 gives index 2. A selected 7 gives index 0, yet selectedValue_
  // still keeps 7, so index and value need not name the same choice. Of equal values the first one
  // counts.
  info->selectedIndex_ = found == v.end() ? 0 : static_cast<uint64_t>(found - v.begin());
  info->selectedValue_ = std::move(selectedValue);
  // A list without titles (or fewer titles than values) has no title to show.
  if (type == SelectionActionTableViewCellType && info->selectedIndex_ < titles.size()) {
    // Only a selection row repeats the chosen title as its detail; a segment row leaves its detail
    // empty.
    info->detail_ = titles[static_cast<size_t>(info->selectedIndex_)];
  }
  info->footer_ = footer;
  return info;
}

Ref ActionTableViewCellInfo::infoWithNameIconExpandingItems(const std::string& name, std::shared_ptr<ui::Image> icon,
                                                            const std::vector<Ref>& items) {
  auto info = infoWithTypeNameIconAction(ExpanderActionTableViewCellType, name, std::move(icon), nullptr);
  for (const auto& item : items) {
    // A null item is skipped here but stays in the list, where it still takes up a row once the
    // expander is open.
    if (item) item->isExpanderChild_ = true;
  }
  info->items_ = items;
  // Read after construction because the key is made from the name. The value is 1 for open and 0
  // for closed, which is what IsExpanded tests.
  info->value_ = ns::UserDefaults::standardUserDefaults()->boolForKey(info->settingsKey()) ? 1 : 0;
  return info;
}

Ref ActionTableViewCellInfo::infoWithCustomCellFullyCustomHeight(std::shared_ptr<ui::TableViewCell> cell,
                                                                 bool fullyCustom, double height) {
  auto info = infoWithTypeNameAction(CustomActionTableViewCellType, {}, nullptr);
  info->customCell_ = std::move(cell);
  info->fullyCustom_ = fullyCustom;
  info->customHeight_ = height;
  return info;
}

Ref ActionTableViewCellInfo::infoWithNameSelectedColorAction(const std::string& name, SwatchColorRef selectedColor,
                                                             Action action) {
  auto info = infoWithTypeNameAction(ColorPickerActionTableViewCellType, name, std::move(action));
  info->colorOptions_ = SwatchColorPicker::defaultColors();
  info->colorRowCount_ = static_cast<int64_t>(SwatchColorPicker::defaultColorsRowCount());
  info->selectedColor_ = std::move(selectedColor);
  return info;
}

Ref ActionTableViewCellInfo::infoWithNameColorsSelectedColorAction(const std::string& name,
                                                                   const std::vector<SwatchColorRef>& colors,
                                                                   SwatchColorRef selectedColor, Action action) {
  auto info = infoWithTypeNameAction(ColorPickerActionTableViewCellType, name, std::move(action));
  info->colorOptions_ = colors;
  info->colorRowCount_ = 1;
  info->selectedColor_ = std::move(selectedColor);
  return info;
}

// Overwrites whatever setSelectable set before for every type listed here. setType does not run
// this again, so after a change of type selectable_ keeps its old state until the next setAction.
void ActionTableViewCellInfo::setAction(Action action) {
  action_ = std::move(action);
  switch (type_) {
    case OnOffSwitchActionTableViewCellType:
    case SliderActionTableViewCellType:
    case SegmentActionTableViewCellType:
    case ColorPickerActionTableViewCellType:
      // These rows are worked through their own control, so the row itself is not selectable even
      // with an action.
      selectable_ = false;
      break;
    case DefaultActionTableViewCellType:
    case SubtitleActionTableViewCellType:
    case DisclosureActionTableViewCellType:
    case CustomActionTableViewCellType:
      selectable_ = static_cast<bool>(action_);
      break;
    case OnOffCheckmarkActionTableViewCellType:
    case SelectionActionTableViewCellType:
    case ExpanderActionTableViewCellType:
      // Selectable even with a null action, unlike the group above.
      selectable_ = true;
      break;
    default:
      // An unlisted type leaves selectable_ as it was, which is false in a new row.
      break;
  }
}

Ref ActionTableViewCellInfo::addAction(Action action) {
  setAction(std::move(action));
  return shared_from_this();
}

// Expanding rows with the same name share one stored state, and renaming a row moves it to another
// key.
std::string ActionTableViewCellInfo::settingsKey() const { return "ActionTableModel." + name_; }

// ---- sections

ActionTableViewSectionInfo::Ref ActionTableViewSectionInfo::infoWithTitleAndItems(
    std::optional<std::string> title, const std::vector<ActionTableViewCellInfo::Ref>& items) {
  auto section = std::make_shared<ActionTableViewSectionInfo>();
  section->title_ = std::move(title);
  section->items_ = items;
  return section;
}

namespace {

bool IsExpanded(const ActionTableViewCellInfo& item) {
  return item.type() == ExpanderActionTableViewCellType && item.value() != 0;
}

}  // namespace

// Items A, an open expander with two children, and B give 1 + 3 + 1 = 5 rows. Children are counted
// flat: an expander among them adds one row, open or not.
int64_t ActionTableViewSectionInfo::numberOfRows() const {
  int64_t rows = 0;
  for (const auto& item : items_) {
    ++rows;
    if (item && IsExpanded(*item)) rows += static_cast<int64_t>(item->items().size());
  }
  return rows;
}

// Counter holds the shown row number of the next item. In the example of five rows the expander is
// row 1 and its children are 2 and 3, so row 3 gives children[3 - 2], and B is found at 4. A
// negative row matches nothing and gives null.
Ref ActionTableViewSectionInfo::infoForRow(int64_t row) const {
  int64_t counter = 0;
  for (const auto& item : items_) {
    if (counter == row) return item;
    ++counter;
    if (item && IsExpanded(*item)) {
      const auto& children = item->items();
      const int64_t count = static_cast<int64_t>(children.size());
      if (row >= counter && row < counter + count) return children[static_cast<size_t>(row - counter)];
      counter += count;
    }
  }
  // Every shown row was walked: anything else lies past the section, not on one of its items.
  return nullptr;
}

Ref ActionTableViewSectionInfo::infoForIndexPath(const std::vector<Ref>& sections, ui::IndexPath indexPath) {
  // The sign is tested before the cast, which would turn a negative section into a huge index. The
  // row is left to infoForRow, which does its own range check.
  if (indexPath.section < 0 || static_cast<uint64_t>(indexPath.section) >= sections.size()) return nullptr;
  const auto& section = sections[static_cast<size_t>(indexPath.section)];
  return section ? section->infoForRow(indexPath.row) : nullptr;
}
