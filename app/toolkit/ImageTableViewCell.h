// List cells with a fixed icon column, so that rows with icons of different sizes (or
// none) line up: the base ImageTableViewCell, then in a chain a check-box column for
// multiple selection, a small right-aligned label naming a search result's kind, and a
// marker for objects the user has hidden on the map.
//
// Every layout pass recomputes all frames from the properties, so a reused cell needs
// only its properties and texts set again.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/toolkit/OVTableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class ImageTableViewCell : public OVTableViewCell {
 public:
  static std::shared_ptr<ImageTableViewCell> create(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  std::string className() const override { return "ImageTableViewCell"; }

  bool topAlignedImage() const { return topAlignedImage_; }
  void setTopAlignedImage(bool aligned) { topAlignedImage_ = aligned; }
  // Indent the labels by the icon column even without an icon.
  bool forceIndent() const { return forceIndent_; }
  void setForceIndent(bool force) { forceIndent_ = force; }
  double imageWidth() const { return imageWidth_; }
  void setImageWidth(double width) { imageWidth_ = width; }
  // The gap between the icon column and the labels.
  double textGap() const { return textGap_; }
  void setTextGap(double gap) { textGap_ = gap; }

  void layoutSubviews() override;

 protected:
  ImageTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : OVTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  bool hasIcon() const;

  bool adjustDetailTextLabel_ = false;
  bool topAlignedImage_ = false;
  bool forceIndent_ = false;
  double imageWidth_ = 52;
  double textGap_ = 2;
};

class SelectableImageTableViewCell : public ImageTableViewCell {
 public:
  static std::shared_ptr<SelectableImageTableViewCell> create(ui::TableViewCellStyle style,
                                                              const std::string& reuseIdentifier);
  std::string className() const override { return "SelectableImageTableViewCell"; }

  // Plain accessors: the caller asks for a new layout after a change.
  bool isSelectable() const { return isSelectable_; }
  void setIsSelectable(bool selectable) { isSelectable_ = selectable; }
  bool isSelectedForEditing() const { return isSelected_; }
  void setIsSelectedForEditing(bool selected) { isSelected_ = selected; }
  std::shared_ptr<ui::ImageView> checkBoxView() const { return checkBox_; }

  // How far the icon and the labels move right for the check box.
  static constexpr double kCheckBoxShift = 38;
  static constexpr double kCheckBoxWidth = 44;

  void layoutSubviews() override;

 protected:
  SelectableImageTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ImageTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::ImageView> checkBox_;
  bool adjustDetailTextLabel_ = false;
  bool isSelectable_ = false;
  bool isSelected_ = false;
};

class TypeLabelTableViewCell : public SelectableImageTableViewCell {
 public:
  // A new cell in the subtitle style.
  static std::shared_ptr<TypeLabelTableViewCell> cellWithReuseIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "TypeLabelTableViewCell"; }

  std::shared_ptr<ui::Label> typeLabel() const { return typeLabel_; }

  void layoutSubviews() override;
  // Taller than the platform's height when the subtitle needs its second line.
  double fittingHeightForWidth(double width) override;

 protected:
  TypeLabelTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : SelectableImageTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::Label> typeLabel_;
};

class ResultTableViewCell : public TypeLabelTableViewCell {
 public:
  static std::shared_ptr<ResultTableViewCell> cellWithReuseIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "ResultTableViewCell"; }

  // Shown or removed at the next layout.
  bool hasHiddenIcon() const { return hasHiddenIcon_; }
  void setHasHiddenIcon(bool has) { hasHiddenIcon_ = has; }
  // Null until first needed; kept for reuse once made.
  std::shared_ptr<ui::ImageView> hiddenIconView() const { return hiddenIcon_; }

  void layoutSubviews() override;

 protected:
  ResultTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : TypeLabelTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;

 private:
  std::shared_ptr<ui::ImageView> hiddenIcon_;
  bool hasHiddenIcon_ = false;
};
