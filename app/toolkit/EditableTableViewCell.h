// A list cell whose title turns into a text field for renaming in place and which can
// carry an extra view under the title (the name row of the detail screens).
//
// The cell tells the delegate of the table that contains it when editing begins and when
// the name changed, if that delegate is an EditableTableViewCellDelegate.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/ImageTableViewCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace ui {
class LayoutConstraint;
}

class EditableTableViewCell;

class EditableTableViewCellDelegate : public ui::TableViewDelegate {
 public:
  virtual void tableCellWillEditItemAtIndexPath(EditableTableViewCell& /*cell*/, ui::IndexPath /*indexPath*/) {}
  virtual void tableCellDidEditItemAtIndexPath(EditableTableViewCell& /*cell*/, ui::IndexPath /*indexPath*/) {}
};

class EditableTableViewCell : public ImageTableViewCell, public ui::TextFieldDelegate {
 public:
  // A new cell in the subtitle style.
  static std::shared_ptr<EditableTableViewCell> editableCellWithReuseIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "EditableTableViewCell"; }

  // The longest name, in UTF-16 units.
  static constexpr size_t kMaxTextLength = 200;

  // Created on first access, hidden until the title is made editable.
  std::shared_ptr<ui::TextField> textField();
  bool hasTextField() const { return textField_ != nullptr; }
  void setTitleEditable(const std::string& title, bool editable);
  std::shared_ptr<ui::View> detailView() const { return detailView_; }
  void setDetailView(std::shared_ptr<ui::View> view);
  // The table view the cell sits in, or null.
  std::shared_ptr<ui::TableView> parentTable();
  // The constraints the cell itself keeps on its content view, rebuilt on every update.
  const std::vector<std::shared_ptr<ui::LayoutConstraint>>& cellConstraints() const { return constraints_; }
  bool textIsEditing() const { return textIsEditing_; }

  // Rebuilds the cell's constraints when a change asked for it.
  void updateConstraintsIfNeeded();
  void setNeedsUpdateConstraints();
  void layoutSubviews() override;
  double fittingHeightForWidth(double width) override;

  // Text field delegate.
  void textFieldDidBeginEditing(ui::TextField* field) override;
  bool textFieldShouldChangeCharactersInRange(ui::TextField* field, ns::Range range,
                                              const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField* field) override;
  bool textFieldShouldEndEditing(ui::TextField*) override { return true; }
  void textFieldDidEndEditing(ui::TextField* field) override;

  // The wait before the table scrolls a cell whose editing began into view (the keyboard
  // is on its way up).
  static constexpr double kScrollDelay = 0.35;

 protected:
  EditableTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ImageTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;

 private:
  void updateConstraints();
  void pinTitleAboveDetail();
  static constexpr double kDetailTopInset = 6;
  std::shared_ptr<EditableTableViewCellDelegate> tableDelegate();

  std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints_;
  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::View> detailView_;
  bool textIsEditing_ = false;
  bool needsConstraintUpdate_ = true;
};
