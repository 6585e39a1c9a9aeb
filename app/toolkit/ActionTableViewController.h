// A table screen described entirely by data: it draws sections of row descriptors, runs
// their actions and writes what the user changes (switches, sliders, segments, swatches,
// checkmarks, choices, expanded groups) back into the descriptors. Screens derive from it
// and build their sections, or hand a plain instance their sections.
//
// An expanding row shows its children right after it while its value is not 0; its state
// is kept in the user defaults under the row's settingsKey().
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/ActionTableViewCellInfo.h"
#include "app/toolkit/OVTableViewController.h"

class SwatchColorPicker;

class ActionTableViewController : public OVTableViewController {
 public:
  static std::shared_ptr<ActionTableViewController> create();
  std::string className() const override { return "ActionTableViewController"; }

  const std::vector<ActionTableViewSectionInfo::Ref>& sections() const { return sections_; }
  // Reloads the table at once, on screen or not.
  void setSections(const std::vector<ActionTableViewSectionInfo::Ref>& sections);
  // Shown below the last section only.
  const std::optional<std::string>& footerText() const { return footerText_; }
  void setFooterText(std::optional<std::string> text) { footerText_ = std::move(text); }

  // The row shown at the index path, children of expanded rows included; null for a
  // position the table does not show.
  ActionTableViewCellInfo::Ref infoForIndexPath(ui::IndexPath indexPath) const;
  // Where a top-level row stands in its section's items (children of expanded rows above
  // it are not counted, and children are not found).
  std::optional<ui::IndexPath> indexPathForInfo(const ActionTableViewCellInfo* info) const;
  // The configured cell of the row.
  std::shared_ptr<ui::TableViewCell> tableViewCellForInfo(ui::TableView* tableView, ActionTableViewCellInfo& info);

  int64_t numberOfSectionsInTableView(ui::TableView*) override;
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  bool implementsHeightForRow() const override { return true; }
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void willDisplayCell(ui::TableView* tableView, ui::TableViewCell* cell, ui::IndexPath indexPath) override;
  int64_t indentationLevelForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  std::string titleForFooterInSection(ui::TableView*, int64_t section) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // What the rows' controls report; each finds its row by the control's position.
  void switchToggled(ui::Switch& control);
  void sliderMoved(ui::Slider& control);
  void segmentChanged(ui::SegmentedControl& control);
  void colorChanged(SwatchColorPicker& control);

 protected:
  ActionTableViewController() = default;
  friend class ui::ViewController;

 private:
  // The row whose cell holds the control, with the row's descriptor.
  ActionTableViewCellInfo::Ref infoForControl(const ui::Control& control, ui::IndexPath* indexPath);
  void toggleExpander(ui::TableView& tableView, ui::IndexPath indexPath, ActionTableViewCellInfo& info);
  void pushSelectionList(ActionTableViewCellInfo::Ref info);

  std::vector<ActionTableViewSectionInfo::Ref> sections_;
  std::optional<std::string> footerText_;
};
