// A row of a table. The default layout (ours): margins of 16 points on a phone and 20 on
// a tablet; the image at the margin, centred; the text 16 after it; the title in the
// system font at 17, the detail at 12 in grey (subtitle stacks them, value 1 puts the
// detail on the right); the accessory at the right margin with the content view ending 8
// before it; indentation 10 points per level. The fitting height is the larger of 44 and
// the text's height plus 22; a cell whose content view holds constraints is measured by
// them instead.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/View.h"

namespace ui {

class ImageView;
class Label;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType {
  None = 0,
  DisclosureIndicator,
  DetailDisclosureButton,
  Checkmark,
  DetailButton
};
enum class TableViewCellSelectionStyle { None = 0, Blue, Gray, Default };

class TableViewCell : public View {
 public:
  static std::shared_ptr<TableViewCell> create(TableViewCellStyle style, const std::string& reuseIdentifier);
  std::string className() const override { return "TableViewCell"; }

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  std::shared_ptr<View> contentView() const { return contentView_; }
  std::shared_ptr<Label> textLabel() const { return textLabel_; }
  // Null for the default style.
  std::shared_ptr<Label> detailTextLabel() const { return detailTextLabel_; }
  std::shared_ptr<ImageView> imageView() const { return imageView_; }
  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  int64_t indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(int64_t level);
  double indentationWidth() const { return indentationWidth_; }
  void setIndentationWidth(double width);
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets inset) { separatorInset_ = inset; }
  // Whether the table draws a line under the row (the last row of a grouped section
  // gets none from the cell; the section draws it).
  bool showsSeparator() const { return showsSeparator_; }
  void setShowsSeparator(bool shows) { showsSeparator_ = shows; }

  // Called when the table puts the cell in its pool.
  virtual void prepareForReuse();
  // The height the table uses for an automatic row height at this width.
  virtual double fittingHeightForWidth(double width);

  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

  // The side margin of the default layout on this device.
  static double defaultMargin();

 protected:
  TableViewCell() = default;
  // For subclasses: initialize() then builds the labels of the style.
  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
      : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}
  friend class View;
  void initialize() override;

 private:
  double textHeight(double width) const;
  Rect contentFrame() const;

  TableViewCellStyle style_ = TableViewCellStyle::Default;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> builtInAccessory_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  int64_t indentationLevel_ = 0;
  double indentationWidth_ = 10;
  EdgeInsets separatorInset_;
  bool showsSeparator_ = true;
};

}  // namespace ui
