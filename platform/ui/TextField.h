// Text entry: a one-line field, the keyboard that appears while a text input is the first
// responder, and the notifications it posts.
//
// Typed text arrives as key presses to the first responder: a press whose key is text
// inserts it, "Backspace" deletes the character before the caret, "Return" asks the
// delegate whether to return. Every edit goes through the delegate's
// shouldChangeCharacters with a UTF-16 range first, so a delegate may refuse it or make
// its own edit instead.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/String.h"
#include "platform/ns/Value.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextLayout.h"

namespace ui {

class Label;
class TextField;

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class KeyboardType {
  Default = 0,
  ASCIICapable = 1,
  NumbersAndPunctuation = 2,
  URL = 3,
  NumberPad = 4,
  PhonePad = 5,
  NamePhonePad = 6,
  EmailAddress = 7,
  DecimalPad = 8,
  WebSearch = 10
};
enum class ReturnKeyType {
  Default = 0,
  Go = 1,
  Google = 2,
  Join = 3,
  Next = 4,
  Route = 5,
  Search = 6,
  Send = 7,
  Yahoo = 8,
  Done = 9,
  EmergencyCall = 10,
  Continue = 11
};
enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

namespace textedit {
// The text with the UTF-16 range (clamped to it) replaced; the caret after the
// replacement goes to caret.
std::string replace(const std::string& text, ns::Range range, const std::string& replacement, size_t* caret);
// What backspace removes: the selection, else the character (one or two UTF-16 units)
// before the caret; not found at the start.
ns::Range backwardDeletionRange(const std::string& text, ns::Range selection);
// Where the Left (backward) or Right (forward) key takes the caret from UTF-16 offset
// `caret`: the previous or next boundary of a user-perceived character (a grapheme
// cluster, ICU's character break), so the caret never stands inside an emoji, a flag,
// a ZWJ sequence or a letter with its combining marks. Stays at the text's ends.
size_t caretStep(const std::string& text, size_t caret, bool forward);
// The range clamped to the text; not found means the end.
ns::Range clamp(const std::string& text, ns::Range range);
}  // namespace textedit

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField*) { return true; }
  virtual void textFieldDidBeginEditing(TextField*) {}
  virtual bool textFieldShouldEndEditing(TextField*) { return true; }
  virtual void textFieldDidEndEditing(TextField*) {}
  // Range in UTF-16 units of the current text; replacement is UTF-8.
  virtual bool textFieldShouldChangeCharactersInRange(TextField*, ns::Range, const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField*) { return true; }
  virtual bool textFieldShouldReturn(TextField*) { return true; }
};

// What a text input shares with the keyboard: its traits.
struct TextInputTraits {
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  bool secureTextEntry = false;
  bool enablesReturnKeyAutomatically = false;
  // Recorded: this keyboard corrects nothing.
  TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
};

inline constexpr char TextFieldTextDidBeginEditingNotification[] = "UITextFieldTextDidBeginEditingNotification";
inline constexpr char TextFieldTextDidChangeNotification[] = "UITextFieldTextDidChangeNotification";
inline constexpr char TextFieldTextDidEndEditingNotification[] = "UITextFieldTextDidEndEditingNotification";

class TextField : public Control {
 public:
  static std::shared_ptr<TextField> create(Rect frame = {});
  std::string className() const override { return "TextField"; }

  std::string text() const { return text_; }
  // Programmatic changes ask no delegate and send no actions; the caret goes to the end.
  void setText(const std::string& text);
  std::string placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& placeholder);
  std::shared_ptr<const Font> font() const { return font_; }
  void setFont(std::shared_ptr<const Font> font);
  std::shared_ptr<const Color> textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<const Color> color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
  TextInputTraits& traits() { return traits_; }
  const TextInputTraits& traits() const { return traits_; }
  KeyboardType keyboardType() const { return traits_.keyboardType; }
  void setKeyboardType(KeyboardType type) { traits_.keyboardType = type; }
  ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
  // Set on the field, else the look of its kind (a search bar's field has its own).
  KeyboardAppearance keyboardAppearance() const;
  void setKeyboardAppearance(KeyboardAppearance appearance) { keyboardAppearance_ = appearance; }
  void setReturnKeyType(ReturnKeyType type) { traits_.returnKeyType = type; }
  bool isSecureTextEntry() const { return traits_.secureTextEntry; }
  void setSecureTextEntry(bool secure);

  std::shared_ptr<View> inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }
  std::shared_ptr<View> leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> view);
  std::shared_ptr<View> rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> view);

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  // The selection in UTF-16 units; clamped to the text.
  ns::Range selectedRange() const { return selection_; }
  void setSelectedRange(ns::Range range);
  bool isEditing() const { return editing_; }

  // Where the parts go; subclasses move them.
  virtual Rect borderRectForBounds(Rect bounds) const;
  virtual Rect textRectForBounds(Rect bounds) const;
  virtual Rect placeholderRectForBounds(Rect bounds) const;
  virtual Rect editingRectForBounds(Rect bounds) const;
  virtual Rect clearButtonRectForBounds(Rect bounds) const;
  virtual Rect leftViewRectForBounds(Rect bounds) const;
  virtual Rect rightViewRectForBounds(Rect bounds) const;

  // Typing, as the keyboard does it: each asks the delegate first. False when refused.
  bool insertText(const std::string& text);
  bool deleteBackward();
  // The keyboard's return key.
  void returnKeyPressed();
  // The clear button: asks textFieldShouldClear.
  bool clear();

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool canResignFirstResponder() const override;
  bool resignFirstResponder() override;
  void pressesBegan(const std::vector<Press>& presses, const Event& event) override;
  void pressesEnded(const std::vector<Press>& presses, const Event& event) override;
  void endTrackingWithTouch(const Touch* touch) override;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, Rect dirty) override;
  // The label that shows the text (or dots when secure) and the one for the placeholder.
  std::shared_ptr<Label> textLabel() const { return textLabel_; }
  std::shared_ptr<Label> placeholderLabel() const { return placeholderLabel_; }

 protected:
  TextField() = default;
  friend class View;
  void initialize() override;

 private:
  bool replace(ns::Range range, const std::string& replacement);
  void textChanged();
  void update();
  std::string text_, placeholder_;
  std::shared_ptr<const Font> font_;
  std::shared_ptr<const Color> textColor_;
  TextAlignment alignment_ = TextAlignment::Natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  bool clearsOnBeginEditing_ = false;
  TextInputTraits traits_;
  ns::Range selection_{0, 0};
  bool editing_ = false;
  std::shared_ptr<View> inputAccessoryView_, leftView_, rightView_;
  std::optional<KeyboardAppearance> keyboardAppearance_;
  std::shared_ptr<Label> textLabel_, placeholderLabel_;
  std::weak_ptr<TextFieldDelegate> delegate_;
};

// The on-screen keyboard. It shows while a text field or text view is the first
// responder, posting will-show and change-frame at once and did-show on the next turn;
// hiding mirrors that. The userInfo holds the frames (in screen coordinates, as a
// dictionary of x, y, width and height), the duration and the curve.
//
// The input's accessory view rides on the keyboard: while the keyboard shows for that
// input it lies on top of the input's window, the window's width and 44 high, along the
// keyboard's top edge (the keyboard's frame includes it), and it leaves the window when
// the keyboard hides or another input takes the keys. An input inside the accessory that
// has none of its own keeps the accessory shown, so the accessory's own field can take
// the keys from the input that brought it.
inline constexpr char KeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr char KeyboardDidShowNotification[] = "UIKeyboardDidShowNotification";
inline constexpr char KeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr char KeyboardDidHideNotification[] = "UIKeyboardDidHideNotification";
inline constexpr char KeyboardWillChangeFrameNotification[] = "UIKeyboardWillChangeFrameNotification";
inline constexpr char KeyboardDidChangeFrameNotification[] = "UIKeyboardDidChangeFrameNotification";
inline constexpr char KeyboardFrameBeginUserInfoKey[] = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr char KeyboardFrameEndUserInfoKey[] = "UIKeyboardFrameEndUserInfoKey";
inline constexpr char KeyboardAnimationDurationUserInfoKey[] = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr char KeyboardAnimationCurveUserInfoKey[] = "UIKeyboardAnimationCurveUserInfoKey";

class Keyboard {
 public:
  static bool isVisible();
  // The keyboard's frame in screen coordinates (height 0 off screen).
  static Rect frame();
  // Height of the keyboard on the current device: 216 on a phone in portrait, 162 in
  // landscape, 264 on a tablet, plus 44 for an input accessory view.
  static double height(bool withAccessory);
  static void show(bool withAccessory);
  // Shows the keyboard for a text input taking the keys, with its accessory view (null:
  // none of its own).
  static void showFor(View& input, std::shared_ptr<View> accessory);
  static void hide();
  // The accessory view riding on the keyboard now; null without one.
  static std::shared_ptr<View> accessoryView();
  static Rect frameFromUserInfo(const ns::Value& userInfo, const char* key);
  // While one text input hands the first responder to another, the keyboard stays.
  class HandOver {
   public:
    HandOver();
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
  };
  // A text input resigned: hides the keyboard unless another is taking over.
  static void inputResigned();
  static constexpr double kAccessoryHeight = 44;
  static constexpr double kAnimationDuration = 0.25;
  static constexpr int64_t kAnimationCurve = 7;
};

}  // namespace ui
