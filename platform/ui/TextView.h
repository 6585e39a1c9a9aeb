// A scrolling, multi-line text view: editable or read-only, with insets around the text
// and the data detectors the screens ask for. Editing works as in TextField: presses to
// the first responder, each edit asked of the delegate on a UTF-16 range; "Return"
// inserts a line break.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/String.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextLayout.h"

namespace ui {

// Declares the text view, its delegate and the notification names its edits are announced under.
// User edits ask the delegate's should methods before the text changes and call its did methods
// afterwards, with the notifications following. Setters bypass the delegate, except that
// setEditable(false) on a view being edited ends the session through the usual resignation. The
// label made in initialize() stores the text, while style, insets and selection live in the view.
class Label;
class TextView;

// One bit per kind, to be combined with |; All sets all 32 bits, including those without a name
// here.
enum DataDetectorTypes : uint32_t {
  DataDetectorTypeNone = 0,
  DataDetectorTypePhoneNumber = 1 << 0,
  DataDetectorTypeLink = 1 << 1,
  DataDetectorTypeAddress = 1 << 2,
  DataDetectorTypeCalendarEvent = 1 << 3,
  DataDetectorTypeAll = 0xFFFFFFFF,
};

// The defaults allow everything and do nothing, so a delegate overrides just what it needs.
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView*) { return true; }
  virtual void textViewDidBeginEditing(TextView*) {}
  virtual bool textViewShouldEndEditing(TextView*) { return true; }
  virtual void textViewDidEndEditing(TextView*) {}
  // The range counts UTF-16 units in the text before the edit; returning false leaves the text as
  // it was.
  virtual bool textViewShouldChangeTextInRange(TextView*, ns::Range, const std::string& /*replacement*/) {
    return true;
  }
  virtual void textViewDidChange(TextView*) {}
};

// Each notification is posted after the matching delegate call, with the view's pointer as its
// object.
inline constexpr char TextViewTextDidBeginEditingNotification[] = "UITextViewTextDidBeginEditingNotification";
inline constexpr char TextViewTextDidChangeNotification[] = "UITextViewTextDidChangeNotification";
inline constexpr char TextViewTextDidEndEditingNotification[] = "UITextViewTextDidEndEditingNotification";

class TextView : public ScrollView {
 public:
  static std::shared_ptr<TextView> create(Rect frame = {});
  std::string className() const override { return "TextView"; }

  std::string text() const;
  // Programmatic: no delegate, the caret at the end.
  void setText(const std::string& text);
  const AttributedString& attributedText() const;
  void setAttributedText(const AttributedString& text);
  std::shared_ptr<const Font> font() const { return font_; }
  void setFont(std::shared_ptr<const Font> font);
  std::shared_ptr<const Color> textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<const Color> color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  bool isEditable() const { return editable_; }
  // A view that stops being editable ends its editing.
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  uint32_t dataDetectorTypes() const { return dataDetectors_; }
  void setDataDetectorTypes(uint32_t types) { dataDetectors_ = types; }
  // Between the bounds and the text; 8 above and below by default.
  EdgeInsets textContainerInset() const { return inset_; }
  void setTextContainerInset(EdgeInsets inset);
  std::shared_ptr<View> inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }

  // Null once the delegate is gone, so each use locks it and tests the result.
  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }
  ns::Range selectedRange() const { return selection_; }
  void setSelectedRange(ns::Range range);
  bool isEditing() const { return editing_; }

  bool insertText(const std::string& text);
  bool deleteBackward();

  // A read-only view that is selectable can still be first responder, but without a keyboard or an
  // editing session.
  bool canBecomeFirstResponder() const override { return editable_ || selectable_; }
  bool becomeFirstResponder() override;
  bool canResignFirstResponder() const override;
  bool resignFirstResponder() override;
  void pressesBegan(const std::vector<Press>& presses, const Event& event) override;
  void pressesEnded(const std::vector<Press>& presses, const Event& event) override;
  void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  std::shared_ptr<Label> textLabel() const { return label_; }

 protected:
  // Instances come from create(); until initialize() has run, label_ is null and text() would
  // dereference it.
  TextView() = default;
  friend class View;
  void initialize() override;

 private:
  bool replace(ns::Range range, const std::string& replacement);
  void update();
  std::shared_ptr<const Font> font_;
  std::shared_ptr<const Color> textColor_;
  TextAlignment alignment_ = TextAlignment::Natural;
  bool editable_ = true;
  bool selectable_ = true;
  // True only between a successful becomeFirstResponder() on an editable view and its resignation;
  // being first responder does not imply it.
  bool editing_ = false;
  uint32_t dataDetectors_ = DataDetectorTypeNone;
  // Top, left, bottom, right.
  EdgeInsets inset_{8, 0, 8, 0};
  ns::Range selection_{0, 0};
  std::shared_ptr<View> inputAccessoryView_;
  std::shared_ptr<Label> label_;
  // Weak, so a delegate that owns the view does not form a cycle with it.
  std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
