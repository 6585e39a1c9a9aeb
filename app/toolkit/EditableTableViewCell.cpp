/*
 * Turns a table cell's title label into a text field and back, and hangs an optional view under
 * whichever of the two is showing. Changes to the title or detail view only raise
 * needsConstraintUpdate_; the next layout or height measurement rebuilds constraints_ from the
 * state it finds then. The field's own fixed constraints are added once, when it is created, and
 * stay out of that rebuild. While the user types, textIsEditing_ carries the fact that something
 * changed from the change callback to the end of editing, where the new name is accepted or the
 * old one put back.
 */
#include "app/toolkit/EditableTableViewCell.h"

#include <map>

#include "app/toolkit/UIView+Extras.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace {

using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;
using Views = std::map<std::string, std::shared_ptr<ui::View>>;

void Append(Constraints& to, const std::string& format, const Views& views) {
  auto made = ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views);
  to.insert(to.end(), made.begin(), made.end());
}

}  // namespace

std::shared_ptr<EditableTableViewCell> EditableTableViewCell::editableCellWithReuseIdentifier(
    const std::string& reuseIdentifier) {
  return make<EditableTableViewCell>(ui::TableViewCellStyle::Subtitle, reuseIdentifier);
}

std::shared_ptr<ui::TextField> EditableTableViewCell::textField() {
  if (textField_) return textField_;
  auto title = textLabel();
  textField_ = ui::TextField::create(title->frame());
  textField_->setHidden(true);
  // The aliasing constructor shares the cell's existing reference count while pointing at its
  // TextFieldDelegate base; a fresh shared_ptr made from this would delete the cell a second time.
  textField_->setDelegate(
      std::shared_ptr<ui::TextFieldDelegate>(shared_from_this(), static_cast<ui::TextFieldDelegate*>(this)));
  textField_->setReturnKeyType(ui::ReturnKeyType::Done);
  // Left on, the field's initial frame would be turned into constraints that compete with the ones
  // added below.
  textField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto content = contentView();
  content->addSubview(textField_);
  // Added again so that the label stays above the field.
  content->addSubview(title);
  // These hold for as long as the field exists, so they are kept out of constraints_, which
  // updateConstraints removes and rebuilds. They fix the left edge, right edge and height; the
  // vertical position depends on the detail view and is set there.
  Constraints fixed;
  fixed.push_back(ui::LayoutConstraint::constraintWithItem(
      textField_, ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal, title, ui::LayoutAttribute::Leading, 1, 0));
  Append(fixed, "H:[textField]-10-|", {{"textField", textField_}});
  fixed.push_back(ui::LayoutConstraint::constraintWithItem(
      textField_, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr, ui::LayoutAttribute::NotAnAttribute,
      1, textField_->intrinsicContentSize().height));
  content->addConstraints(fixed);
  setNeedsUpdateConstraints();
  return textField_;
}

void EditableTableViewCell::setTitleEditable(const std::string& title, bool editable) {
  auto label = textLabel();
  label->setText(title);
  if (editable) {
    auto field = textField();
    field->setText(title);
    field->setFont(label->font());
    // textField() leaves the label above the field, so the field has to be raised each time it
    // takes over.
    contentView()->bringSubviewToFront(field.get());
    field->setHidden(false);
    label->setHidden(true);
  } else {
    // Tests the member instead of calling textField(), which would create a field merely to hide
    // it.
    if (textField_) textField_->setHidden(true);
    label->setHidden(false);
  }
  setNeedsUpdateConstraints();
}

void EditableTableViewCell::setDetailView(std::shared_ptr<ui::View> view) {
  detailView_ = std::move(view);
  setNeedsUpdateConstraints();
}

std::shared_ptr<ui::TableView> EditableTableViewCell::parentTable() { return superviewOfClass<ui::TableView>(*this); }

void EditableTableViewCell::setNeedsUpdateConstraints() {
  needsConstraintUpdate_ = true;
  setNeedsLayout();
}

void EditableTableViewCell::updateConstraintsIfNeeded() {
  if (!needsConstraintUpdate_) return;
  // Lowered before the rebuild, so a request raised during it is kept for the next pass.
  needsConstraintUpdate_ = false;
  updateConstraints();
}

void EditableTableViewCell::updateConstraints() {
  auto content = contentView();
  // The old set must come off the content view while constraints_ still lists it; cleared first,
  // it would stay active beside the new one.
  content->removeConstraints(constraints_);
  constraints_.clear();

  // The cast drops any fraction: a minHeight() of 44.5 gives "V:[contentView(>=43@999)]". Priority
  // 999 is just below required, so a required constraint can still win over this minimum.
  Append(constraints_, ns::format("V:[contentView(>=%i@999)]", static_cast<int>(minHeight()) - 1),
         {{"contentView", content}});
  const bool fieldShown = textField_ && !textField_->isHidden();
  if (fieldShown) {
    if (detailView_) {
      Append(constraints_, "V:|-6-[textField]", {{"textField", textField_}});
    } else {
      constraints_.push_back(ui::LayoutConstraint::constraintWithItem(textField_, ui::LayoutAttribute::CenterY,
                                                                      ui::LayoutRelation::Equal, content,
                                                                      ui::LayoutAttribute::CenterY, 1, 0));
    }
  }
  if (detailView_) {
    detailView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    Append(constraints_, "H:[detailView]-10-|", {{"detailView", detailView_}});
    // The detail view hangs under whatever is visible: the field, else a title with text. With
    // neither it has no anchor and fills the row from the top.
    std::shared_ptr<ui::View> anchor;
    if (fieldShown) {
      anchor = textField_;
    } else if (auto title = textLabel(); !title->isHidden() && !title->text().empty()) {
      anchor = title;
    }
    if (anchor) {
      constraints_.push_back(ui::LayoutConstraint::constraintWithItem(detailView_, ui::LayoutAttribute::Leading,
                                                                      ui::LayoutRelation::Equal, anchor,
                                                                      ui::LayoutAttribute::Leading, 1, 0));
      // Together with the field's top inset this chain runs from top to bottom of the content
      // view, so the detail view drives the row height: a field 22 high and a detail view 40 high
      // need 6 + 22 + 40 + 6 = 74. A title used as anchor gets its top from pinTitleAboveDetail
      // instead.
      Append(constraints_, "V:[textView][detailView]-6-|", {{"textView", anchor}, {"detailView", detailView_}});
    } else {
      Append(constraints_, "H:|-[detailView]", {{"detailView", detailView_}});
      Append(constraints_, "V:|-6-[detailView]-6-|", {{"detailView", detailView_}});
    }
  }
  content->addConstraints(constraints_);
}

void EditableTableViewCell::layoutSubviews() {
  // The constraints must be current before the base class lays out, and the title can only be
  // pinned afterwards, because that layout places it again.
  updateConstraintsIfNeeded();
  ImageTableViewCell::layoutSubviews();
  pinTitleAboveDetail();
}

void EditableTableViewCell::pinTitleAboveDetail() {
  // The platform centres the title in the row; with a detail view hanging under it, a
  // centred title would push the detail down by half the row's growth on every fitting
  // and cut off its last lines. It sits at the top instead, where the text field goes.
  if (!detailView_) return;
  auto title = textLabel();
  const ui::Rect f = title->frame();
  title->setFrame(ui::RectMake(f.origin.x, kDetailTopInset, f.width(), f.height()));
}

double EditableTableViewCell::fittingHeightForWidth(double width) {
  // A height may be asked for before any layout has run, so pending constraint changes are applied
  // and the title is moved up first; otherwise the result would describe the previous state.
  updateConstraintsIfNeeded();
  pinTitleAboveDetail();
  return ImageTableViewCell::fittingHeightForWidth(width);
}

// Null when the cell is in no table or the table's delegate is of another type; callers then skip
// the notification.
std::shared_ptr<EditableTableViewCellDelegate> EditableTableViewCell::tableDelegate() {
  auto table = parentTable();
  if (!table) return nullptr;
  return std::dynamic_pointer_cast<EditableTableViewCellDelegate>(table->delegate());
}

void EditableTableViewCell::textFieldDidBeginEditing(ui::TextField*) {
  auto table = parentTable();
  if (!table) return;
  auto self = std::static_pointer_cast<EditableTableViewCell>(shared_from_this());
  // The captured pointers keep table and cell alive through the delay. The rectangle is worked out
  // when the block runs, so it reflects where the cell is by then.
  dispatch::after(kScrollDelay, dispatch::mainQueue(), [table, self] {
    table->scrollRectToVisible(self->convertRectToView(self->bounds(), table.get()), true);
  });
  if (auto delegate = tableDelegate()) {
    if (auto indexPath = table->indexPathForCell(this)) delegate->tableCellWillEditItemAtIndexPath(*this, *indexPath);
  }
}

bool EditableTableViewCell::textFieldShouldChangeCharactersInRange(ui::TextField* field, ns::Range range,
                                                                   const std::string& replacement) {
  // Length after the edit is current plus replacement minus replaced. With 198 units, 3 of them
  // selected, pasting 5 gives 200 and is accepted, while pasting 6 gives 201 and is refused. The
  // sizes are unsigned, so the first test below keeps the subtraction from wrapping round.
  const size_t length = ns::utf16Length(field->text()) + ns::utf16Length(replacement);
  const size_t replaced = range.found() ? range.length : 0;
  if (length < replaced || length - replaced > kMaxTextLength) return false;
  textIsEditing_ = true;
  return true;
}

bool EditableTableViewCell::textFieldShouldReturn(ui::TextField* field) {
  // Giving up focus ends the editing, and textFieldDidEndEditing then decides about the name.
  field->resignFirstResponder();
  return false;
}

void EditableTableViewCell::textFieldDidEndEditing(ui::TextField* field) {
  auto label = textLabel();
  if (textIsEditing_) {
    textIsEditing_ = false;
    // Typing "  New " stores "New" in both label and field. The label is set before the delegate
    // is called, so the delegate finds the new name in the cell.
    const std::string text = ns::trim(field->text());
    if (!text.empty() && text != label->text()) {
      label->setText(text);
      field->setText(text);
      if (auto delegate = tableDelegate()) {
        if (auto table = parentTable()) {
          if (auto indexPath = table->indexPathForCell(this))
            delegate->tableCellDidEditItemAtIndexPath(*this, *indexPath);
        }
      }
      return;
    }
  }
  // Reached when nothing was typed, or when the trimmed text is empty or equals the old name: the
  // field returns to the label's text and no delegate is told.
  field->setText(label->text());
}
