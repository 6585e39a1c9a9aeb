// A row of a table. The default layout (ours): margins of 16 points on a phone and 20 on
// a tablet; the image at the margin, centred; the text 16 after it; the title in the
// system font at 17, the detail at 12 in grey (subtitle stacks them, value 1 puts the
// detail on the right); the accessory at the right margin with the content view ending 8
// before it; indentation 10 points per level. The fitting height is the larger of 44 and
// the text's height plus 22; a cell whose content view holds constraints is measured by
// them instead.
//
// While its table edits, a row shows what the table asks of it: its delete (red) or
// insert (green) control on the left, with the content moved 38 points right unless the
// table's delegate keeps it in place (a row without a control is never moved); its
// reorder control on the right edge when it shows one and may move; and its editing
// accessory, which is the accessory itself unless one of its own is set, so a switch or a
// disclosure stays in both modes. A row slid left uncovers its delete button.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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
enum class TableViewCellEditingStyle { None = 0, Delete, Insert };

class Button;
class TableView;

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
  // What shows at the right while editing; unset, the accessory (type or view) itself.
  TableViewCellAccessoryType editingAccessoryType() const {
    return editingAccessoryType_.value_or(editingAccessorySet() ? TableViewCellAccessoryType::None : accessoryType_);
  }
  void setEditingAccessoryType(TableViewCellAccessoryType type);
  std::shared_ptr<View> editingAccessoryView() const {
    return editingAccessorySet() ? editingAccessoryView_ : accessoryView_;
  }
  void setEditingAccessoryView(std::shared_ptr<View> view);
  // Whether the row offers its reorder control while the table edits; the table shows it
  // only on rows its data source lets move.
  bool showsReorderControl() const { return showsReorderControl_; }
  void setShowsReorderControl(bool shows);
  // The delete button is uncovered (by a swipe, or by the delete control while editing).
  bool showingDeleteConfirmation() const { return slide_ < 0 && deleteButton_ && !sliding_; }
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

  // What the table asks of a row while it edits (see above). A row that is not being
  // edited shows none of it.
  struct EditingControls {
    TableViewCellEditingStyle style = TableViewCellEditingStyle::None;
    bool indents = true;
    bool movable = false;
  };
  const EditingControls& editingControls() const { return editingControls_; }
  // Where a finger finds the left control and the reorder control, in the cell's
  // coordinates; null rects when they do not show.
  Rect editingControlFrame() const;
  Rect reorderControlFrame() const;

 protected:
  TableViewCell() = default;
  // For subclasses: initialize() then builds the labels of the style.
  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
      : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}
  friend class View;
  void initialize() override;

 private:
  friend class TableView;
  void setEditingControls(EditingControls controls);
  // The room the table's section index takes over the row's right end.
  void setIndexInset(double inset);
  // Slides the row `offset` points left (0 puts it back), uncovering a delete button
  // titled `title` that calls `pressed`; while `sliding` the finger still holds it.
  void slideToDelete(double offset, const std::string& title, std::function<void()> pressed, bool sliding);
  // The width of the delete button with that title.
  static double deleteButtonWidth(const std::string& title);

  double textHeight(double width) const;
  Rect contentFrame() const;
  bool editingAccessorySet() const { return editingAccessoryType_.has_value() || editingAccessoryView_ != nullptr; }
  // The accessory view that shows in the current mode, made a subview; the others not.
  View* shownAccessory() const;
  void updateAccessory();
  bool reorderShown() const;
  // Points the content moves right for the left control.
  double editingIndent() const;

  TableViewCellStyle style_ = TableViewCellStyle::Default;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> builtInAccessory_;
  std::optional<TableViewCellAccessoryType> editingAccessoryType_;
  std::shared_ptr<View> editingAccessoryView_;
  std::shared_ptr<View> builtInEditingAccessory_;
  bool showsReorderControl_ = false;
  EditingControls editingControls_;
  std::shared_ptr<View> editingControl_, reorderControl_;
  std::shared_ptr<Button> deleteButton_;
  std::function<void()> deletePressed_;
  double slide_ = 0;
  bool sliding_ = false;
  double indexInset_ = 0;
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
