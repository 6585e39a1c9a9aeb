// The name row of the detail screens: an editable title over a grid of label and value
// rows (address, coordinates, elevation, distances, web address, telephone number and
// the like). Web addresses, e-mail addresses and telephone numbers open when tapped;
// coordinates and addresses are copied.
//
// The object screens turn their info rows into InfoGridItem records; the type numbers are
// theirs.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/EditableTableViewCell.h"

namespace ui {
class GestureRecognizer;
class Label;
class StackView;
}  // namespace ui

struct InfoGridItem {
  // 0 plain text, 1 number with unit, 2 web address, 3 e-mail address, 4 telephone
  // number, 5 copyable value (coordinates), 6 approximate address.
  int type = 0;
  std::string label;
  std::string value;
};

// The address a tap on a value of type 2 (web), 3 (mail) or 4 (telephone) opens, or none.
// Web values open only as http or https: a value with another scheme ("javascript:",
// "file:") is shown but never opened. Telephone numbers keep only "0123456789-+()";
// telprompt is asked for first, then tel; a number without any of them dials nothing.
std::optional<std::string> InfoGridExternalAddress(int type, const std::string& value);
// The value as the row shows it: web addresses without their "http://" or "https://".
std::string InfoGridShownValue(int type, const std::string& value);

// One row of the grid: a key label (with a sub-label for approximate addresses) and a
// value label, or a single text.
class InfoGridLabelsView : public ui::View {
 public:
  using Action = std::function<void()>;
  // The label-and-value form; the value column takes widthMultiplier of the row's width.
  static std::shared_ptr<InfoGridLabelsView> create(const std::string& key, const std::string& value,
                                                    double widthMultiplier, int type, Action action);
  // The single-text form.
  static std::shared_ptr<InfoGridLabelsView> create(const std::string& value);
  std::string className() const override { return "InfoGridLabelsView"; }

  std::shared_ptr<ui::Label> keyLabel() const { return keyLabel_; }
  std::shared_ptr<ui::Label> keySublabel() const { return keySublabel_; }
  std::shared_ptr<ui::Label> valLabel() const { return valLabel_; }
  std::shared_ptr<ui::Label> singleLabel() const { return singleLabel_; }
  const Action& actionBlock() const { return actionBlock_; }

  ui::Size intrinsicContentSize() const override;
  // The height the row needs at the width given: a value wraps in its column.
  ui::Size sizeThatFits(ui::Size size) const override;
  bool heightDependsOnWidth() const override;
  void layoutSubviews() override;
  // Runs the action once the tap has ended.
  void handleGesture(ui::GestureRecognizer& recognizer);

 protected:
  InfoGridLabelsView() = default;
  friend class ui::View;

 private:
  void buildKeyValue(const std::string& key, const std::string& value, int type, Action action);
  void buildSingle(const std::string& value);
  // The key-and-value row's size with the row this wide (DBL_MAX: unbounded).
  ui::Size measure(double width) const;

  std::shared_ptr<ui::Label> keyLabel_, keySublabel_, valLabel_, singleLabel_;
  Action actionBlock_;
  double widthMultiplier_ = 0.5;
  double measuredWidth_ = -1;
};

class EditableNameInfoGridTableViewCell : public EditableTableViewCell {
 public:
  static std::shared_ptr<EditableNameInfoGridTableViewCell> editableCellWithReuseIdentifier(
      const std::string& reuseIdentifier);
  static std::shared_ptr<EditableNameInfoGridTableViewCell> create(ui::TableViewCellStyle style,
                                                                   const std::string& reuseIdentifier);
  std::string className() const override { return "EditableNameInfoGridTableViewCell"; }

  // Rebuilds every row: the description (when not empty) as a single text, then one row
  // per item, every other one on an off-white background.
  void setDescriptionAndInfo(const std::string& description, const std::vector<InfoGridItem>& info);
  // Applies to rows built afterwards.
  double valueWidthMultiplier() const { return valueWidthMultiplier_; }
  void setValueWidthMultiplier(double multiplier) { valueWidthMultiplier_ = multiplier; }
  std::shared_ptr<ui::StackView> labelsContainer() const { return labelsContainer_; }

 protected:
  EditableNameInfoGridTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : EditableTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  InfoGridLabelsView::Action actionForItem(const InfoGridItem& item);

  std::shared_ptr<ui::StackView> labelsContainer_;
  double valueWidthMultiplier_ = 0.5;
};
