// The cells of an action table: the base row (title, detail in the dark tint, icon) and
// the rows with a control of their own (switch, slider, segments, swatch grid). The cells
// only show; the action-table controller listens to their controls and writes the values
// back into the row descriptors.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "platform/ui/Control.h"

class ActionTableViewCell : public ImageTableViewCell {
 public:
  // Title with the detail at the right.
  static std::shared_ptr<ActionTableViewCell> cellWithIdentifier(const std::string& reuseIdentifier);
  // Title with the detail as a second line.
  static std::shared_ptr<ActionTableViewCell> subtitleCellWithIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "ActionTableViewCell"; }

 protected:
  ActionTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ImageTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;
};

class OnOffSwitchActionTableViewCell : public ActionTableViewCell {
 public:
  static std::shared_ptr<OnOffSwitchActionTableViewCell> cellWithIdentifier(const std::string& reuseIdentifier);
  static std::shared_ptr<OnOffSwitchActionTableViewCell> subtitleCellWithIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "OnOffSwitchActionTableViewCell"; }
  // The accessory view.
  std::shared_ptr<ui::Switch> switchControl() const;

 protected:
  using ActionTableViewCell::ActionTableViewCell;
  friend class ui::View;
  void initialize() override;
};

class OnOffCheckmarkActionTableViewCell : public ActionTableViewCell {
 public:
  static std::shared_ptr<OnOffCheckmarkActionTableViewCell> cellWithIdentifier(const std::string& reuseIdentifier);
  static std::shared_ptr<OnOffCheckmarkActionTableViewCell> subtitleCellWithIdentifier(
      const std::string& reuseIdentifier);
  std::string className() const override { return "OnOffCheckmarkActionTableViewCell"; }

 protected:
  using ActionTableViewCell::ActionTableViewCell;
  friend class ui::View;
};

class SliderActionTableViewCell : public ActionTableViewCell {
 public:
  static std::shared_ptr<SliderActionTableViewCell> cellWithIdentifier(const std::string& reuseIdentifier);
  static std::shared_ptr<SliderActionTableViewCell> subtitleCellWithIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "SliderActionTableViewCell"; }
  // The accessory view.
  std::shared_ptr<ui::Slider> sliderControl() const;

 protected:
  using ActionTableViewCell::ActionTableViewCell;
  friend class ui::View;
  void initialize() override;
};

class SegmentActionTableViewCell : public ActionTableViewCell {
 public:
  static std::shared_ptr<SegmentActionTableViewCell> cellWithIdentifier(const std::string& reuseIdentifier);
  static std::shared_ptr<SegmentActionTableViewCell> subtitleCellWithIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "SegmentActionTableViewCell"; }

  // One segment per title, localized, in order.
  void setSegmentedItems(const std::vector<std::string>& titles);
  int64_t selectedSegmentIndex() const;
  void setSelectedSegmentIndex(int64_t index);
  const std::shared_ptr<ui::SegmentedControl>& segmentedControl() const { return segmentedControl_; }
  void setSegmentedControl(std::shared_ptr<ui::SegmentedControl> control) { segmentedControl_ = std::move(control); }

  // The title sits above the segments.
  void layoutSubviews() override;

 protected:
  using ActionTableViewCell::ActionTableViewCell;
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::SegmentedControl> segmentedControl_;
};

class SwatchColorPickerCell : public ActionTableViewCell {
 public:
  // Without a detail label: the title above the grid.
  static std::shared_ptr<SwatchColorPickerCell> cellWithIdentifier(const std::string& reuseIdentifier);
  static std::shared_ptr<SwatchColorPickerCell> subtitleCellWithIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "SwatchColorPickerCell"; }
  const std::shared_ptr<SwatchColorPicker>& colorPickerControl() const { return colorPicker_; }

  // Below the grid, so that its last row stands clear of the next row or section header.
  static constexpr double kBottomInset = 10;

  // The grid rows at the bottom (36 points each), inset as the title is from both sides
  // and by kBottomInset from the bottom; the title over the rest.
  void layoutSubviews() override;

 protected:
  using ActionTableViewCell::ActionTableViewCell;
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<SwatchColorPicker> colorPicker_;
};
