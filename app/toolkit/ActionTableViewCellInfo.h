// The descriptors of an action table: sections of rows, each row a type and the fields
// that type uses. A screen builds them, the action-table controller draws them, runs
// their actions and writes the user's changes back into them.
//
// Ownership: sections and expanding rows hold their rows by shared_ptr; a row's action
// receives the row itself.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/SwatchColorPicker.h"
#include "platform/ns/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

enum ActionTableViewCellType : int32_t {
  DefaultActionTableViewCellType = 0,
  SubtitleActionTableViewCellType = 1,
  DisclosureActionTableViewCellType = 2,
  OnOffSwitchActionTableViewCellType = 3,
  OnOffCheckmarkActionTableViewCellType = 4,
  SliderActionTableViewCellType = 5,
  SegmentActionTableViewCellType = 6,
  SelectionActionTableViewCellType = 7,
  ExpanderActionTableViewCellType = 8,
  ColorPickerActionTableViewCellType = 9,
  CustomActionTableViewCellType = 10,
};

class ActionTableViewCellInfo : public std::enable_shared_from_this<ActionTableViewCellInfo> {
 public:
  using Ref = std::shared_ptr<ActionTableViewCellInfo>;
  using Action = std::function<void(ActionTableViewCellInfo&)>;
  using SegmentEnabled = std::function<bool(uint64_t)>;

  ActionTableViewCellInfo(int32_t type, const std::string& name, Action action, double value,
                          const std::string& detail);

  static Ref infoWithTypeNameActionValueDetail(int32_t type, const std::string& name, Action action, double value,
                                               const std::string& detail);
  static Ref infoWithTypeNameActionValue(int32_t type, const std::string& name, Action action, double value);
  static Ref infoWithTypeNameAction(int32_t type, const std::string& name, Action action);
  static Ref infoWithTypeNameIconAction(int32_t type, const std::string& name, std::shared_ptr<ui::Image> icon,
                                        Action action);
  static Ref infoWithTypeNameIconActionValue(int32_t type, const std::string& name, std::shared_ptr<ui::Image> icon,
                                             Action action, double value);
  static Ref infoWithNameAction(const std::string& name, Action action);
  static Ref infoWithNameIconAction(const std::string& name, std::shared_ptr<ui::Image> icon, Action action);
  static Ref infoWithName(const std::string& name);
  static Ref infoWithNameIcon(const std::string& name, std::shared_ptr<ui::Image> icon);
  static Ref infoWithNameDetail(const std::string& name, const std::string& detail);
  static Ref infoWithNameSubtitleDetail(const std::string& name, const std::string& detail);
  static Ref infoWithNameSegmentsSelectedSegmentAction(const std::string& name,
                                                       const std::vector<std::string>& segments,
                                                       uint64_t selectedSegment, Action action);
  // A segment or selection row. Without values the titles serve as values; a selected
  // value that is none of them selects the first choice.
  static Ref infoWithTypeNameTitlesValuesSelectedValueFooterAction(int32_t type, const std::string& name,
                                                                   const std::vector<std::string>& titles,
                                                                   std::vector<ns::Value> values,
                                                                   ns::Value selectedValue, const std::string& footer,
                                                                   Action action);
  // An expanding row; it opens as the user left it (the user defaults under settingsKey()).
  static Ref infoWithNameIconExpandingItems(const std::string& name, std::shared_ptr<ui::Image> icon,
                                            const std::vector<Ref>& items);
  static Ref infoWithCustomCellFullyCustomHeight(std::shared_ptr<ui::TableViewCell> cell, bool fullyCustom,
                                                 double height);
  // The default palette in its two rows.
  static Ref infoWithNameSelectedColorAction(const std::string& name, SwatchColorRef selectedColor, Action action);
  // The given swatches in one row.
  static Ref infoWithNameColorsSelectedColorAction(const std::string& name, const std::vector<SwatchColorRef>& colors,
                                                   SwatchColorRef selectedColor, Action action);

  // Stores the action and derives selectable() from the current type.
  void setAction(Action action);
  // setAction, answering this row, so that a factory and its action read as one expression.
  Ref addAction(Action action);
  // "ActionTableModel." and the name: where an expanding row keeps its state.
  std::string settingsKey() const;

  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& detail() const { return detail_; }
  void setDetail(const std::string& detail) { detail_ = detail; }
  const std::shared_ptr<ui::Image>& icon() const { return icon_; }
  void setIcon(std::shared_ptr<ui::Image> icon) { icon_ = std::move(icon); }
  const Action& action() const { return action_; }
  double value() const { return value_; }
  void setValue(double value) { value_ = value; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool selectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool autoDeselect() const { return autoDeselect_; }
  void setAutoDeselect(bool autoDeselect) { autoDeselect_ = autoDeselect; }
  const std::shared_ptr<ui::View>& customAccessoryView() const { return customAccessoryView_; }
  void setCustomAccessoryView(std::shared_ptr<ui::View> view) { customAccessoryView_ = std::move(view); }
  const std::vector<std::string>& selectionTitles() const { return selectionTitles_; }
  void setSelectionTitles(const std::vector<std::string>& titles) { selectionTitles_ = titles; }
  const std::vector<ns::Value>& selectionValues() const { return selectionValues_; }
  void setSelectionValues(const std::vector<ns::Value>& values) { selectionValues_ = values; }
  uint64_t selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(uint64_t index) { selectedIndex_ = index; }
  // A copy of the chosen value (null when none): it stays valid whoever drops the values.
  const ns::Value& selectedValue() const { return selectedValue_; }
  void setSelectedValue(ns::Value value) { selectedValue_ = std::move(value); }
  const SegmentEnabled& segmentEnabled() const { return segmentEnabled_; }
  void setSegmentEnabled(SegmentEnabled segmentEnabled) { segmentEnabled_ = std::move(segmentEnabled); }
  const std::string& footer() const { return footer_; }
  void setFooter(const std::string& footer) { footer_ = footer; }
  const std::vector<Ref>& items() const { return items_; }
  void setItems(const std::vector<Ref>& items) { items_ = items; }
  bool isExpanderChild() const { return isExpanderChild_; }
  void setIsExpanderChild(bool child) { isExpanderChild_ = child; }
  const SwatchColorRef& selectedColor() const { return selectedColor_; }
  void setSelectedColor(SwatchColorRef color) { selectedColor_ = std::move(color); }
  const std::vector<SwatchColorRef>& colorOptions() const { return colorOptions_; }
  void setColorOptions(const std::vector<SwatchColorRef>& options) { colorOptions_ = options; }
  int64_t colorRowCount() const { return colorRowCount_; }
  void setColorRowCount(int64_t count) { colorRowCount_ = count; }
  const std::shared_ptr<ui::TableViewCell>& customCell() const { return customCell_; }
  void setCustomCell(std::shared_ptr<ui::TableViewCell> cell) { customCell_ = std::move(cell); }
  bool fullyCustom() const { return fullyCustom_; }
  void setFullyCustom(bool fullyCustom) { fullyCustom_ = fullyCustom; }
  double customHeight() const { return customHeight_; }
  void setCustomHeight(double height) { customHeight_ = height; }

 private:
  int32_t type_ = 0;
  std::string name_;
  std::string detail_;
  std::shared_ptr<ui::Image> icon_;
  Action action_;
  double value_ = 0;
  bool enabled_ = true;
  bool selectable_ = false;
  bool autoDeselect_ = true;
  std::shared_ptr<ui::View> customAccessoryView_;
  std::vector<std::string> selectionTitles_;
  std::vector<ns::Value> selectionValues_;
  uint64_t selectedIndex_ = 0;
  ns::Value selectedValue_;
  SegmentEnabled segmentEnabled_;
  std::string footer_;
  std::vector<Ref> items_;
  bool isExpanderChild_ = false;
  SwatchColorRef selectedColor_;
  std::vector<SwatchColorRef> colorOptions_;
  int64_t colorRowCount_ = 0;
  std::shared_ptr<ui::TableViewCell> customCell_;
  bool fullyCustom_ = false;
  double customHeight_ = 0;
};

class ActionTableViewSectionInfo {
 public:
  using Ref = std::shared_ptr<ActionTableViewSectionInfo>;
  static Ref infoWithTitleAndItems(std::optional<std::string> title,
                                   const std::vector<ActionTableViewCellInfo::Ref>& items);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::vector<ActionTableViewCellInfo::Ref>& items() const { return items_; }
  void setItems(const std::vector<ActionTableViewCellInfo::Ref>& items) { items_ = items; }

  // The rows shown: every item, and the children of each expanded expanding item.
  int64_t numberOfRows() const;
  // The row shown at `row`; null for a row the section does not show.
  ActionTableViewCellInfo::Ref infoForRow(int64_t row) const;
  // The same across sections; null for a section or row that is not there.
  static ActionTableViewCellInfo::Ref infoForIndexPath(const std::vector<Ref>& sections, ui::IndexPath indexPath);

 private:
  std::optional<std::string> title_;
  std::vector<ActionTableViewCellInfo::Ref> items_;
};
