/*
 * Shows text in a label inside a scroll view and turns key presses into edits of it. The label
 * holds the text; the view keeps the font, colour and alignment and pushes them to the label
 * through update(). An editing session opens in becomeFirstResponder() and closes in
 * resignFirstResponder(), and editing_ marks the time between. Presses, insertText() and
 * deleteBackward() change the text only in that time, through replace(), which asks the delegate
 * first and reports afterwards.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace ui {

std::shared_ptr<TextView> TextView::create(Rect frame) {
  auto view = make<TextView>();
  view->setFrame(frame);
  return view;
}

void TextView::initialize() {
  ScrollView::initialize();
  font_ = Font::systemFontOfSize(12);
  textColor_ = Color::blackColor();
  label_ = Label::create();
  label_->setNumberOfLines(0);
  addSubview(label_);
  update();
}

std::string TextView::text() const { return label_->text(); }

const AttributedString& TextView::attributedText() const { return label_->attributedText(); }

void TextView::setText(const std::string& text) {
  label_->setText(text);
  update();
  selection_ = textedit::clamp(text, {ns::Range::NotFound, 0});
}

// Skips update(), so the view's font, colour and alignment are not pushed over the attributes that
// came with the text.
void TextView::setAttributedText(const AttributedString& text) {
  label_->setAttributedText(text);
  selection_ = textedit::clamp(text.string(), {ns::Range::NotFound, 0});
  setNeedsLayout();
}

void TextView::setFont(std::shared_ptr<const Font> font) {
  font_ = font ? std::move(font) : Font::systemFontOfSize(12);
  update();
}

void TextView::setTextColor(std::shared_ptr<const Color> color) {
  textColor_ = color ? std::move(color) : Color::blackColor();
  update();
}

void TextView::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  update();
}

void TextView::setTextContainerInset(EdgeInsets inset) {
  inset_ = inset;
  setNeedsLayout();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable && editing_) resignFirstResponder();
}

void TextView::setSelectedRange(ns::Range range) { selection_ = textedit::clamp(text(), range); }

void TextView::update() {
  label_->setFont(font_);
  label_->setTextColor(textColor_);
  label_->setTextAlignment(alignment_);
  setNeedsLayout();
}

Size TextView::sizeThatFits(Size size) const {
  double width = std::max(0.0, size.width - inset_.left - inset_.right);
  Size text = label_->sizeThatFits({width, 0});
  return {size.width, std::ceil(text.height + inset_.top + inset_.bottom)};
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  double width = std::max(0.0, bounds().size.width - inset_.left - inset_.right);
  // The label gets its full text height and the content size adds the insets, so text taller than
  // the bounds can scroll: text 500 high with the default insets gives content 516 high.
  Size text = label_->sizeThatFits({width, 0});
  label_->setFrame(RectMake(inset_.left, inset_.top, width, text.height));
  setContentSize({bounds().size.width, text.height + inset_.top + inset_.bottom});
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  // Delegate and observer calls below may drop the last outside reference; this one keeps the view
  // alive until the method returns.
  auto keep = shared_from_this();
  if (editable_) {
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(this)) return false;
  }
  {
    // The block ends handOver's life once the responder has changed, before Keyboard::showFor() is
    // called.
    Keyboard::HandOver handOver;
    if (!ScrollView::becomeFirstResponder()) return false;
  }
  if (!editable_) return true;  // selectable only: no keyboard
  editing_ = true;
  Keyboard::showFor(*this, inputAccessoryView_);
  if (auto d = delegate()) d->textViewDidBeginEditing(this);
  ns::NotificationCenter::defaultCenter().post(TextViewTextDidBeginEditingNotification,
                                               ns::NotificationObject::pointer(this));
  return true;
}

bool TextView::canResignFirstResponder() const {
  // Only an open editing session is the delegate's business; a read-only view lets go without
  // asking it.
  if (!editing_) return true;
  auto d = delegate();
  return !d || d->textViewShouldEndEditing(const_cast<TextView*>(this));
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return ScrollView::resignFirstResponder();
  auto keep = shared_from_this();
  if (!ScrollView::resignFirstResponder()) return false;
  if (!editing_) return true;
  // Cleared before the calls below, so a delegate or observer that asks isEditing() already sees
  // false.
  editing_ = false;
  Keyboard::inputResigned();
  if (auto d = delegate()) d->textViewDidEndEditing(this);
  ns::NotificationCenter::defaultCenter().post(TextViewTextDidEndEditingNotification,
                                               ns::NotificationObject::pointer(this));
  return true;
}

// Order matters: the delegate can refuse while the text is still untouched, and the label and the
// caret are both new before the change is announced.
bool TextView::replace(ns::Range range, const std::string& replacement) {
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textViewShouldChangeTextInRange(this, range, replacement)) return false;
  size_t caret = 0;
  label_->setText(textedit::replace(text(), range, replacement, &caret));
  selection_ = {caret, 0};
  update();
  if (auto d = delegate()) d->textViewDidChange(this);
  ns::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification,
                                               ns::NotificationObject::pointer(this));
  return true;
}

bool TextView::insertText(const std::string& text) {
  if (!editing_) return false;
  // textLabel() hands out the label, whose text can change without the selection, so the range is
  // fitted to the current text first.
  selection_ = textedit::clamp(this->text(), selection_);
  return replace(selection_, text);
}

bool TextView::deleteBackward() {
  if (!editing_) return false;
  ns::Range range = textedit::backwardDeletionRange(text(), selection_);
  return range.found() && replace(range, "");
}

void TextView::pressesBegan(const std::vector<Press>& presses, const Event& event) {
  if (!editing_) {
    ScrollView::pressesBegan(presses, event);
    return;
  }
  auto keep = shared_from_this();
  for (const auto& press : presses) {
    if (press.key == "Return") {
      insertText("\n");
    } else if (press.key == "Backspace") {
      deleteBackward();
    } else if (press.key == "LeftArrow" || press.key == "RightArrow" || press.key == "UpArrow" ||
               press.key == "DownArrow" || press.key == "Escape") {
      ScrollView::pressesBegan({press}, event);
    } else if (!press.key.empty()) {
      insertText(press.key);
    }
    // A delegate called for an edit may end editing; the presses left in the batch are then
    // dropped.
    if (!editing_) break;
  }
}

void TextView::pressesEnded(const std::vector<Press>& presses, const Event& event) {
  if (!editing_) ScrollView::pressesEnded(presses, event);
}

void TextView::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
  // Lifting a finger without a drag starts editing; drags and read-only views leave the touch to
  // ScrollView.
  if (editable_ && !isDragging()) {
    becomeFirstResponder();
    return;
  }
  ScrollView::touchesEnded(touches, event);
}

}  // namespace ui
