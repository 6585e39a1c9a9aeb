/*
 * Holds one line of editable text and keeps the on-screen keyboard's state, frames and
 * notifications in step with focus. Text is stored as UTF-8 while ranges and the caret count
 * UTF-16 units; the textedit functions convert between the two and keep ranges inside the text.
 * Typed and deleted characters meet in replace, which asks the delegate, changes text and caret
 * together, then refreshes the labels and tells listeners. Gaining focus shows the keyboard and
 * losing it asks for hiding, with a hand-over count that keeps it up while focus passes between
 * fields. The keyboard's state is a single one, shared by the fields.
 */
#include "platform/ui/TextField.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/dispatch/Queue.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Text sits this far in from a bordered field's edges.
constexpr double kTextInset = 7;
// Side of the square that both takes room from the text and receives the clearing tap.
constexpr double kClearButtonSize = 19;

// A character above U+FFFF takes two units, high then low: U+1F600 is D83D DE00. Cutting between
// them leaves invalid text.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Callers pass the UTF-16 length, and the bullet is itself one unit, so offsets in the dotted text
// match those in the real text. An emoji stored as a pair shows two dots.
std::string Dots(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "\u2022";
  return out;
}

}  // namespace

namespace textedit {

// A range that is not found becomes a caret at the end. The location is capped first, because the
// length is then cut by an unsigned subtraction that would wrap if the location lay past the end.
// In "hello", {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
ns::Range clamp(const std::string& text, ns::Range range) {
  size_t length = ns::utf16Length(text);
  if (!range.found()) return {length, 0};
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  return range;
}

// Works on UTF-16 units, since the range counts those and not bytes. The caret, when asked for,
// lands after the inserted text: replacing {1, 2} of "abcd" with "X" gives "aXd" and caret 2.
std::string replace(const std::string& text, ns::Range range, const std::string& replacement, size_t* caret) {
  std::u16string units = ns::toUTF16(text);
  range = clamp(text, range);
  std::u16string inserted = ns::toUTF16(replacement);
  units.replace(range.location, range.length, inserted);
  if (caret) *caret = range.location + inserted.size();
  return ns::toUTF8(units);
}

// A selection is deleted as it is; a bare caret takes the unit before it, or both units of a
// surrogate pair. At the start of the text a default range comes back, which deleteBackward tests
// with found().
ns::Range backwardDeletionRange(const std::string& text, ns::Range selection) {
  selection = clamp(text, selection);
  if (selection.length > 0) return selection;
  if (selection.location == 0) return {};
  std::u16string units = ns::toUTF16(text);
  size_t start = selection.location - 1;
  if (start > 0 && IsLowSurrogate(units[start]) && IsHighSurrogate(units[start - 1])) --start;
  return {start, selection.location - start};
}

// Moves by what a reader sees as one character, so the caret does not stop between a letter and
// its combining accent: from 0 in "e" plus U+0301, forward gives 2. The root locale keeps the
// result independent of the user's language.
size_t caretStep(const std::string& text, size_t caret, bool forward) {
  const std::u16string units = ns::toUTF16(text);
  caret = std::min(caret, units.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !characters) {
    // Without ICU's data, at least never between the halves of a surrogate pair.
    size_t next = forward ? std::min(caret + 1, units.size()) : (caret > 0 ? caret - 1 : 0);
    // With units a, D83D, DE00, forward from 1 lands on 2, inside the pair, and is pushed to 3;
    // backward from 3 also lands on 2 and is pushed to 1.
    if (next > 0 && next < units.size() && IsLowSurrogate(units[next]) && IsHighSurrogate(units[next - 1]))
      next += forward ? 1 : -1;
    return next;
  }
  // This constructor borrows the buffer instead of copying it, so units has to stay alive and
  // unchanged for as long as the iterator is used.
  const icu::UnicodeString unicode(false, units.data(), static_cast<int32_t>(units.size()));
  characters->setText(unicode);
  const int32_t at = static_cast<int32_t>(caret);
  const int32_t next = forward ? characters->following(at) : characters->preceding(at);
  // No boundary lies further that way, so the caret stays at that end of the text.
  if (next == icu::BreakIterator::DONE) return forward ? units.size() : 0;
  return static_cast<size_t>(next);
}

}  // namespace textedit

std::shared_ptr<TextField> TextField::create(Rect frame) {
  auto view = make<TextField>();
  view->setFrame(frame);
  return view;
}

// The field's own setting wins, then the configured look, then Default. Only the direct superview
// decides whether the search bar's look applies, so a view placed between the two changes the
// answer.
KeyboardAppearance TextField::keyboardAppearance() const {
  if (keyboardAppearance_) return *keyboardAppearance_;
  const Appearance::Looks& looks = Appearance::shared().forView(*this);
  const bool inSearchBar = superview() && superview()->className() == "SearchBar";
  return (inSearchBar ? looks.searchBarField : looks.textField)
      .keyboardAppearance.value_or(KeyboardAppearance::Default);
}

// The font and colour are set and the labels made before update(), which uses them all. The
// placeholder is added first and so lies beneath the text.
void TextField::initialize() {
  Control::initialize();
  setOpaque(false);
  font_ = Font::systemFontOfSize(17);
  textColor_ = Color::blackColor();
  textLabel_ = Label::create();
  placeholderLabel_ = Label::create();
  placeholderLabel_->setTextColor(Color::colorWithWhiteAlpha(0.7, 1));
  addSubview(placeholderLabel_);
  addSubview(textLabel_);
  update();
}

// Puts the caret at the end. Unlike replace and clear, it asks no delegate and sends no change
// event or notification.
void TextField::setText(const std::string& text) {
  text_ = text;
  size_t end = ns::utf16Length(text_);
  selection_ = {end, 0};
  update();
}

void TextField::setPlaceholder(const std::string& placeholder) {
  placeholder_ = placeholder;
  update();
}

// Null brings back the default font, so font_ is never null here; layout and sizing dereference it
// without a check.
void TextField::setFont(std::shared_ptr<const Font> font) {
  font_ = font ? std::move(font) : Font::systemFontOfSize(17);
  update();
}

void TextField::setTextColor(std::shared_ptr<const Color> color) {
  textColor_ = color ? std::move(color) : Color::blackColor();
  update();
}

void TextField::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  update();
}

void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
  traits_.secureTextEntry = secure;
  update();
}

// The view keeps the size of its own frame; layout only positions it. Passing the current view
// again works, because the argument holds a reference while the view is taken out and put back.
void TextField::setLeftView(std::shared_ptr<View> view) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = std::move(view);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
}

// A range that is not found puts the caret at the end, which becomeFirstResponder uses.
void TextField::setSelectedRange(ns::Range range) { selection_ = textedit::clamp(text_, range); }

// Carries the field's state to its labels, so it has to run after a change to text, font, colour,
// alignment, secrecy or editing_. The layout request matters for editing_ too, since the room kept
// for the clear button can depend on it.
void TextField::update() {
  for (const auto& label : {textLabel_, placeholderLabel_}) {
    label->setFont(font_);
    label->setTextAlignment(alignment_);
  }
  textLabel_->setTextColor(textColor_);
  textLabel_->setText(traits_.secureTextEntry ? Dots(ns::utf16Length(text_)) : text_);
  placeholderLabel_->setText(placeholder_);
  placeholderLabel_->setHidden(!text_.empty());
  setNeedsLayout();
  setNeedsDisplay();
}

// ---- rects

Rect TextField::borderRectForBounds(Rect bounds) const { return bounds; }

// Narrows the bounds from both sides. A bordered field 200 wide starts at 7 with width 186, so it
// ends at 193; a clear button at 176 then cuts the width to 169.
Rect TextField::textRectForBounds(Rect bounds) const {
  Rect rect = bounds;
  double inset = borderStyle_ == TextBorderStyle::None ? 0 : kTextInset;
  rect.origin.x += inset;
  rect.size.width -= 2 * inset;
  if (leftView_) {
    Rect left = leftViewRectForBounds(bounds);
    double edge = left.origin.x + left.size.width;
    // Taking the shift off the width keeps the right edge still: a left view 30 wide moves x from
    // 7 to 30 and cuts 186 to 163, still ending at 193.
    rect.size.width -= edge - rect.origin.x;
    rect.origin.x = edge;
  }
  double right = rect.origin.x + rect.size.width;
  if (rightView_) right = std::min(right, rightViewRectForBounds(bounds).origin.x);
  bool showsClear = clearButtonMode_ == TextFieldViewMode::Always ||
                    (clearButtonMode_ == TextFieldViewMode::WhileEditing && editing_) ||
                    (clearButtonMode_ == TextFieldViewMode::UnlessEditing && !editing_);
  if (showsClear && !text_.empty()) right = std::min(right, clearButtonRectForBounds(bounds).origin.x);
  // Side views wider than the field would otherwise give a negative width.
  rect.size.width = std::max(0.0, right - rect.origin.x);
  return rect;
}

Rect TextField::placeholderRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }

Rect TextField::editingRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }

// Sits 5 points in from the right edge, or from the right view if there is one. In a field 200
// wide that is x 176; with a right view 30 wide, which starts at 170, it is 146.
Rect TextField::clearButtonRectForBounds(Rect bounds) const {
  double x = bounds.origin.x + bounds.size.width - kClearButtonSize - 5;
  if (rightView_) x = rightViewRectForBounds(bounds).origin.x - kClearButtonSize - 5;
  return {{x, bounds.origin.y + (bounds.size.height - kClearButtonSize) / 2}, {kClearButtonSize, kClearButtonSize}};
}

Rect TextField::leftViewRectForBounds(Rect bounds) const {
  if (!leftView_) return {};
  Size size = leftView_->frame().size;
  return {{bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) / 2}, size};
}

Rect TextField::rightViewRectForBounds(Rect bounds) const {
  if (!rightView_) return {};
  Size size = rightView_->frame().size;
  return {{bounds.origin.x + bounds.size.width - size.width, bounds.origin.y + (bounds.size.height - size.height) / 2},
          size};
}

void TextField::layoutSubviews() {
  Control::layoutSubviews();
  Rect b = bounds();
  Rect textRect = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
  // One line, centred vertically in its rect.
  double lineHeight = font_->lineHeight();
  auto centred = [&](Rect r) {
    return Rect{{r.origin.x, r.origin.y + (r.size.height - lineHeight) / 2}, {r.size.width, lineHeight}};
  };
  textLabel_->setFrame(centred(textRect));
  placeholderLabel_->setFrame(centred(placeholderRectForBounds(b)));
  if (leftView_) leftView_->setFrame(leftViewRectForBounds(b));
  if (rightView_) rightView_->setFrame(rightViewRectForBounds(b));
}

Size TextField::sizeThatFits(Size) const {
  double inset = borderStyle_ == TextBorderStyle::None ? 0 : kTextInset;
  Size text = sizeWithAttributes(text_.empty() ? placeholder_ : text_, TextAttributes{font_, nullptr});
  return {std::ceil(text.width + 2 * inset), std::ceil(font_->lineHeight() + (inset ? 2 * 5.0 : 0))};
}

Size TextField::intrinsicContentSize() const { return sizeThatFits({}); }

void TextField::drawRect(GraphicsContext& context, Rect) {
  if (borderStyle_ == TextBorderStyle::None) return;
  Rect border = borderRectForBounds(bounds());
  context.setLineWidth(1);
  context.setStrokeColor(*Color::colorWithWhiteAlpha(borderStyle_ == TextBorderStyle::Line ? 0 : 0.8, 1));
  // A stroke is centred on its path, so half a point inwards keeps the 1-point line inside the
  // bounds: in a field 200 wide the path runs from 0.5 to 199.5.
  Rect inner = {{border.origin.x + 0.5, border.origin.y + 0.5}, {border.size.width - 1, border.size.height - 1}};
  if (borderStyle_ == TextBorderStyle::RoundedRect) {
    context.setFillColor(*Color::whiteColor());
    context.addRoundedRect(inner, 5);
    context.fillPath();
    context.addRoundedRect(inner, 5);
    context.strokePath();
  } else {
    context.strokeRect(inner);
  }
}

// ---- editing

bool TextField::becomeFirstResponder() {
  // Already focused counts as success, with no second round of delegate calls and events.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  // The delegate, targets and observers called below may drop the last outside reference to the
  // field.
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(this)) return false;
  {
    // If taking focus makes another field resign, its inputResigned sees the raised count and
    // leaves the keyboard up, so moving between fields does not post a hide and a show. The scope
    // ends before showFor.
    Keyboard::HandOver handOver;
    if (!Control::becomeFirstResponder()) return false;
  }
  // Set before update(), because the layout rects depend on it.
  editing_ = true;
  if (clearsOnBeginEditing_ && !text_.empty()) setText("");
  setSelectedRange({ns::Range::NotFound, 0});
  update();
  Keyboard::showFor(*this, inputAccessoryView_);
  if (auto d = delegate()) d->textFieldDidBeginEditing(this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  ns::NotificationCenter::defaultCenter().post(TextFieldTextDidBeginEditingNotification,
                                               ns::NotificationObject::pointer(this));
  return true;
}

// This is the delegate's veto on ending; a field that is not editing may resign without asking it.
bool TextField::canResignFirstResponder() const {
  if (!editing_) return true;
  auto d = delegate();
  return !d || d->textFieldShouldEndEditing(const_cast<TextField*>(this));
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return Control::resignFirstResponder();
  auto keep = shared_from_this();
  if (!Control::resignFirstResponder()) return false;
  // Changed only once the base class has agreed, so a refusal leaves the field editing and sends
  // nothing.
  editing_ = false;
  update();
  Keyboard::inputResigned();
  if (auto d = delegate()) d->textFieldDidEndEditing(this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  ns::NotificationCenter::defaultCenter().post(TextFieldTextDidEndEditingNotification,
                                               ns::NotificationObject::pointer(this));
  return true;
}

// Returns false only when the delegate refuses, and then nothing has changed. On success the
// selection collapses to a caret after the new text.
bool TextField::replace(ns::Range range, const std::string& replacement) {
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(this, range, replacement)) return false;
  // The delegate may have changed the text; replace keeps the range inside it.
  size_t caret = 0;
  text_ = textedit::replace(text_, range, replacement, &caret);
  selection_ = {caret, 0};
  textChanged();
  return true;
}

// Labels are refreshed first, so targets and observers find the field already showing the new
// text.
void TextField::textChanged() {
  update();
  sendActionsForControlEvents(ControlEventEditingChanged);
  ns::NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification,
                                               ns::NotificationObject::pointer(this));
}

bool TextField::insertText(const std::string& text) {
  // Clamped beforehand so that the delegate is asked about a range inside the text.
  setSelectedRange(selection_);
  return replace(selection_, text);
}

bool TextField::deleteBackward() {
  ns::Range range = textedit::backwardDeletionRange(text_, selection_);
  return range.found() && replace(range, "");
}

void TextField::returnKeyPressed() {
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(this)) return;
  // As on the platform, return ends editing by itself only for a field with an
  // end-on-exit target; otherwise the delegate resigns when it wants to.
  bool endsOnExit = allControlEvents() & ControlEventEditingDidEndOnExit;
  // Whether a target exists was read before this call, since an action may remove it. Focus is
  // checked afterwards, since an action may already have resigned.
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
  if (endsOnExit && isFirstResponder()) resignFirstResponder();
}

// The delegate is asked even when the text is empty; clearing an empty field then succeeds without
// a change event.
bool TextField::clear() {
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldClear(this)) return false;
  if (text_.empty()) return true;
  text_.clear();
  selection_ = {0, 0};
  textChanged();
  return true;
}

void TextField::pressesBegan(const std::vector<Press>& presses, const Event& event) {
  if (!editing_) {
    Control::pressesBegan(presses, event);
    return;
  }
  auto keep = shared_from_this();
  for (const auto& press : presses) {
    if (press.key == "Return") {
      returnKeyPressed();
    } else if (press.key == "Backspace") {
      deleteBackward();
    } else if (press.key == "LeftArrow") {
      // Arrows step from the selection's near end and collapse it: with {2, 3} selected in
      // "abcdefgh", left goes to 1 and right goes from 5 to 6.
      setSelectedRange({textedit::caretStep(text_, selection_.location, false), 0});
    } else if (press.key == "RightArrow") {
      setSelectedRange({textedit::caretStep(text_, selection_.location + selection_.length, true), 0});
    } else if (press.key == "UpArrow" || press.key == "DownArrow" || press.key == "Escape") {
      // A single line has no use for these keys, so each is passed on by itself while the rest of
      // the batch is still handled here.
      Control::pressesBegan({press}, event);
    } else if (!press.key.empty()) {
      insertText(press.key);
    }
    // A key may have ended editing, as Return can; the remaining presses must not change the text
    // after that.
    if (!editing_) break;
  }
}

void TextField::pressesEnded(const std::vector<Press>& presses, const Event& event) {
  if (!editing_) Control::pressesEnded(presses, event);
}

// Acts when the finger lifts inside the field. A tap that clears returns early and leaves focus
// alone.
void TextField::endTrackingWithTouch(const Touch* touch) {
  Control::endTrackingWithTouch(touch);
  if (!touch || !isTouchInside()) return;
  if (editing_ && clearButtonMode_ != TextFieldViewMode::Never && !text_.empty() &&
      RectContainsPoint(clearButtonRectForBounds(bounds()), touch->locationInView(this))) {
    clear();
    return;
  }
  becomeFirstResponder();
}

// ---- keyboard

namespace {

struct KeyboardState {
  bool visible = false;
  // Whether the keyboard's height includes the accessory strip. It outlives the view's removal, so
  // hide() can still work out the frames.
  bool accessory = false;
  // A count and not a flag, so that an inner hand-over ending does not cancel an outer one.
  int handOvers = 0;
  // The accessory view on screen, with the resizing it had before it came.
  std::weak_ptr<View> accessoryView;
  uint32_t accessoryMask = ViewAutoresizingNone;
};

KeyboardState& State() {
  static KeyboardState state;
  return state;
}

// Gives the view back the resizing mask it came with. A view that has already been destroyed is
// skipped.
void RemoveAccessory() {
  KeyboardState& s = State();
  if (auto view = s.accessoryView.lock()) {
    view->removeFromSuperview();
    view->setAutoresizingMask(s.accessoryMask);
  }
  s.accessoryView.reset();
}

// On top of the window's views along the keyboard's top edge; it follows the window's
// size as the keyboard does.
void PlaceAccessory(const std::shared_ptr<View>& accessory, Window& window) {
  KeyboardState& s = State();
  // The mask is saved only when the view is new. Saving it again on a repeat call would record the
  // mask set below as the view's own.
  if (s.accessoryView.lock() != accessory) {
    RemoveAccessory();
    s.accessoryView = accessory;
    s.accessoryMask = accessory->autoresizingMask();
  }
  const Rect b = window.bounds();
  accessory->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  accessory->setFrame(RectMake(0, b.height() - Keyboard::height(true), b.width(), Keyboard::kAccessoryHeight));
  if (accessory->superview().get() == &window) {
    window.bringSubviewToFront(accessory.get());
  } else {
    window.addSubview(accessory);
  }
}

ns::Value RectValue(Rect r) {
  return ns::Value::Dictionary{
      {"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

// A hidden keyboard keeps its full height just below the screen. On a 320 by 480 phone without
// accessory the height is 216, so y is 264 when visible and 480 when hidden.
Rect FrameFor(bool visible, bool accessory) {
  Rect screen = Screen::mainScreen()->bounds();
  double h = Keyboard::height(accessory);
  double y = screen.origin.y + screen.size.height - (visible ? h : 0);
  return {{screen.origin.x, y}, {screen.size.width, h}};
}

// A null name leaves out that show or hide notification, while the frame-change pair is sent
// regardless.
void Post(const char* will, const char* did, Rect begin, Rect end) {
  ns::Value::Dictionary info{{KeyboardFrameBeginUserInfoKey, RectValue(begin)},
                             {KeyboardFrameEndUserInfoKey, RectValue(end)},
                             {KeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDuration},
                             {KeyboardAnimationCurveUserInfoKey, Keyboard::kAnimationCurve}};
  auto& center = ns::NotificationCenter::defaultCenter();
  if (will) center.post(will, {}, info);
  center.post(KeyboardWillChangeFrameNotification, {}, info);
  // The second half arrives on a later turn of the main queue, after the caller's work. The lambda
  // copies info, but did is a bare pointer and has to outlive the wait.
  dispatch::async(dispatch::mainQueue(), [did, info] {
    auto& center = ns::NotificationCenter::defaultCenter();
    if (did) center.post(did, {}, info);
    center.post(KeyboardDidChangeFrameNotification, {}, info);
  });
}

}  // namespace

bool Keyboard::isVisible() { return State().visible; }

Rect Keyboard::frame() {
  Rect f = FrameFor(State().visible, State().accessory);
  // Hidden, the frame is empty at the screen's bottom edge, so it covers nothing; FrameFor alone
  // would give the full height.
  if (!State().visible) f.size.height = 0;
  return f;
}

double Keyboard::height(bool withAccessory) {
  Rect screen = Screen::mainScreen()->bounds();
  double h = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Tablet ? 264
             : screen.size.width > screen.size.height                                    ? 162
                                                                                         : 216;
  return h + (withAccessory ? kAccessoryHeight : 0);
}

void Keyboard::show(bool withAccessory) {
  KeyboardState& s = State();
  if (s.visible && s.accessory == withAccessory) return;
  // A keyboard that comes up begins below the screen as the keyboard it becomes, not as
  // whichever keyboard went away last: observers read its height from either frame.
  Rect begin = s.visible ? FrameFor(true, s.accessory) : FrameFor(false, withAccessory);
  // Remembered before the state changes, to tell a keyboard coming up from one that only gains or
  // loses its accessory, which posts just the frame change. The state is updated before posting,
  // so observers that ask isVisible() or frame() get the new answer.
  bool wasVisible = s.visible;
  s.visible = true;
  s.accessory = withAccessory;
  Rect end = FrameFor(true, withAccessory);
  if (wasVisible) {
    Post(nullptr, nullptr, begin, end);
  } else {
    Post(KeyboardWillShowNotification, KeyboardDidShowNotification, begin, end);
  }
}

void Keyboard::showFor(View& input, std::shared_ptr<View> accessory) {
  std::shared_ptr<View> shown = State().accessoryView.lock();
  // An input inside the accessory on screen, with none of its own, keeps that accessory; removing
  // it would take the focused input out of the window.
  if (!accessory && shown && input.isDescendantOfView(shown.get())) accessory = shown;
  Window* window = input.window();
  if (accessory && window) {
    PlaceAccessory(accessory, *window);
  } else {
    accessory = nullptr;
    RemoveAccessory();
  }
  // Comes after the accessory is placed, so observers of the notifications find it already in the
  // window.
  show(accessory != nullptr);
}

std::shared_ptr<View> Keyboard::accessoryView() { return State().accessoryView.lock(); }

void Keyboard::hide() {
  KeyboardState& s = State();
  // Done even if the keyboard is not visible, so no accessory is left behind.
  RemoveAccessory();
  if (!s.visible) return;
  Rect begin = FrameFor(true, s.accessory);
  s.visible = false;
  Post(KeyboardWillHideNotification, KeyboardDidHideNotification, begin, FrameFor(false, s.accessory));
}

Keyboard::HandOver::HandOver() { ++State().handOvers; }
Keyboard::HandOver::~HandOver() { --State().handOvers; }

void Keyboard::inputResigned() {
  if (State().handOvers == 0) hide();
}

// Reads back what RectValue wrote, so the four key names must match there. A missing entry or side
// gives an empty rect.
Rect Keyboard::frameFromUserInfo(const ns::Value& userInfo, const char* key) {
  const ns::Value* v = userInfo.find(key);
  if (!v) return {};
  const ns::Value* x = v->find("x");
  const ns::Value* y = v->find("y");
  const ns::Value* w = v->find("width");
  const ns::Value* h = v->find("height");
  if (!x || !y || !w || !h) return {};
  return {{x->doubleValue(), y->doubleValue()}, {w->doubleValue(), h->doubleValue()}};
}

}  // namespace ui
