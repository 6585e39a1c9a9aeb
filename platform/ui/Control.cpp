/*
 * Turns touches into control events and draws the standard controls from their stored state. The
 * base control's touch handlers set the highlight, call the tracking hooks and then send events to
 * the registered targets; the switch, slider and segmented control override those hooks to change
 * their values. The hooks run first, so a ValueChanged event sent from one reaches targets before
 * the touch event itself. Setters store a value and ask for redrawing or layout, and the button
 * routes nearly all of its setters through one refresh. Values set from code send no event.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Appearance.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

namespace ui {

namespace {

std::shared_ptr<const Color> Grey(double white) { return Color::colorWithWhiteAlpha(white, 1); }

// How much of a switch that cannot be turned shows.
constexpr double kDisabledSwitchAlpha = 0.4;

// Centres the measured text on the rectangle without clipping, so text wider than the rectangle
// sticks out equally on both sides.
void DrawCentredText(const std::string& text, Rect rect, const TextAttributes& attributes) {
  const Size size = sizeWithAttributes(text, attributes);
  drawAtPointWithAttributes(text, {rect.midX() - size.width / 2, rect.midY() - size.height / 2}, attributes);
}

}  // namespace

// ---- control

void Control::addTarget(const void* target, uint32_t events, Action action) {
  // The same target with exactly the same mask gets its action replaced. A different mask makes a
  // second registration, even if the masks overlap, and an event in both then runs both actions.
  for (auto& r : targets_) {
    if (r.target == target && r.events == events) {
      r.action = std::move(action);
      return;
    }
  }
  targets_.push_back({target, events, std::move(action)});
}

// Clears only the given event bits, for one target or, with null, for every target. A registration
// for two events thus survives the removal of one, and goes when no bits are left.
void Control::removeTarget(const void* target, uint32_t events) {
  for (auto& r : targets_) {
    if (!target || r.target == target) r.events &= ~events;
  }
  std::erase_if(targets_, [](const Registration& r) { return r.events == 0; });
}

uint32_t Control::allControlEvents() const {
  uint32_t events = 0;
  for (const auto& r : targets_) events |= r.events;
  return events;
}

uint32_t Control::eventsForTarget(const void* target) const {
  uint32_t events = 0;
  for (const auto& r : targets_) {
    if (r.target == target) events |= r.events;
  }
  return events;
}

void Control::sendActionsForControlEvents(uint32_t events) {
  // An action may drop the last outside reference to this control, so it is held until the loop
  // ends.
  auto keep = shared_from_this();
  // Iterating over a copy lets actions add or remove targets. Such changes take effect with the
  // next send: an action removed meanwhile by an earlier one still runs this time. A registration
  // runs once per send, however many of its bits match.
  const auto registrations = targets_;
  for (const auto& r : registrations) {
    if ((r.events & events) && r.action) r.action(*this);
  }
}

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

void Control::setSelected(bool selected) {
  selected_ = selected;
  setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

// The bits combine, so a selected control under a finger reports highlighted and selected
// together. The per-state lookups have to cope with such mixtures.
uint32_t Control::state() const {
  uint32_t s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

bool Control::isInside(Point point) const {
  // The negative inset enlarges the bounds by kTouchSlop on each side, so a finger may stray a
  // little outside and still count as inside.
  return RectContainsPoint(RectInset(bounds(), -kTouchSlop, -kTouchSlop), point);
}

// By default tracking is accepted and continued. The returned value decides whether later moves
// reach continueTrackingWithTouch.
bool Control::beginTrackingWithTouch(const Touch&) { return true; }
bool Control::continueTrackingWithTouch(const Touch&) { return true; }
void Control::endTrackingWithTouch(const Touch*) {}
void Control::cancelTracking() {}

void Control::touchesBegan(const std::vector<Touch*>& touches, const Event&) {
  if (!enabled_ || touches.empty()) return;
  auto keep = shared_from_this();
  touchInside_ = true;
  setHighlighted(true);
  tracking_ = beginTrackingWithTouch(*touches.front());
  // On a repeated tap both bits go out in one send, so a target registered for both under one mask
  // is called once. Only the first touch of the set is considered.
  sendActionsForControlEvents(touches.front()->tapCount() > 1 ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                                              : ControlEventTouchDown);
}

void Control::touchesMoved(const std::vector<Touch*>& touches, const Event&) {
  if (!enabled_ || touches.empty()) return;
  auto keep = shared_from_this();
  const bool inside = isInside(touches.front()->locationInView(this));
  // The previous value is read before it is overwritten, because the enter and exit events depend
  // on the change.
  const bool was = touchInside_;
  touchInside_ = inside;
  setHighlighted(inside);
  // Once a hook returns false it gets no more moves of this touch, but highlighting and drag
  // events go on.
  if (tracking_) tracking_ = continueTrackingWithTouch(*touches.front());
  uint32_t events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  // Crossing the edge adds to the drag event: a finger moving out sends DragOutside and DragExit
  // in the same call.
  if (inside != was) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  sendActionsForControlEvents(events);
}

void Control::touchesEnded(const std::vector<Touch*>& touches, const Event&) {
  if (!enabled_ || touches.empty()) return;
  auto keep = shared_from_this();
  const bool inside = isInside(touches.front()->locationInView(this));
  touchInside_ = inside;
  setHighlighted(false);
  // Called even if tracking was given up earlier. It precedes the touch-up event, so a target of
  // TouchUpInside already sees the new value of a switch or slider.
  endTrackingWithTouch(touches.front());
  tracking_ = false;
  sendActionsForControlEvents(inside ? ControlEventTouchUpInside | ControlEventPrimaryActionTriggered
                                     : ControlEventTouchUpOutside);
}

// A cancelled touch goes to cancelTracking instead of endTrackingWithTouch, so a switch does not
// flip and no touch-up event is sent.
void Control::touchesCancelled(const std::vector<Touch*>&, const Event&) {
  if (!enabled_) return;
  auto keep = shared_from_this();
  setHighlighted(false);
  cancelTracking();
  tracking_ = false;
  sendActionsForControlEvents(ControlEventTouchCancel);
}

// ---- button

std::shared_ptr<Button> Button::create(ButtonType type) {
  std::shared_ptr<Button> button(new Button());
  // The type has to be set before initialize(), which picks the font size and the default title
  // colour by it.
  button->type_ = type;
  button->initialize();
  return button;
}

void Button::initialize() {
  Control::initialize();
  setOpaque(false);
  imageView_ = ImageView::create();
  titleLabel_ = Label::create();
  titleLabel_->setFont(Font::systemFontOfSize(type_ == ButtonType::System ? 17 : 15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // Since the lookup falls back to the normal state, this white also covers the disabled state of
  // a custom button until another colour is set.
  if (type_ == ButtonType::Custom) titleColors_[ControlStateNormal] = Color::whiteColor();
  // update() writes to the image view and the label, so both must exist by now.
  update();
}

template <class T>
T Button::ForState(const std::map<uint32_t, T>& values, uint32_t state) {
  // A null entry counts as unset: setting null for a state uncovers the fallback again.
  // Highlighted and disabled without an entry of their own go straight to the normal value.
  if (auto it = values.find(state); it != values.end() && it->second) return it->second;
  // Highlighted-and-selected falls back to selected, then to normal.
  if (state & ControlStateSelected) {
    if (auto it = values.find(ControlStateSelected); it != values.end() && it->second) return it->second;
  }
  if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
  return T{};
}

void Button::setTitle(const std::string& title, uint32_t state) {
  titles_[state] = title;
  update();
}

std::string Button::titleForState(uint32_t state) const {
  // Unlike a null image or colour, an empty title is a real entry and hides the normal one.
  if (auto it = titles_.find(state); it != titles_.end()) return it->second;
  if (state & ControlStateSelected) {
    if (auto it = titles_.find(ControlStateSelected); it != titles_.end()) return it->second;
  }
  auto it = titles_.find(ControlStateNormal);
  return it == titles_.end() ? std::string() : it->second;
}

void Button::setTitleColor(std::shared_ptr<const Color> color, uint32_t state) {
  titleColors_[state] = std::move(color);
  update();
}

std::shared_ptr<const Color> Button::titleColorForState(uint32_t state) const {
  // A colour set for the normal state answers for the disabled state too, so the grey and the tint
  // below are reached only when the lookup finds nothing.
  if (auto color = ForState(titleColors_, state)) return color;
  if (state & ControlStateDisabled) return Grey(0.6);
  return tintColor();
}

void Button::setImage(std::shared_ptr<Image> image, uint32_t state) {
  images_[state] = std::move(image);
  update();
}

std::shared_ptr<Image> Button::imageForState(uint32_t state) const { return ForState(images_, state); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, uint32_t state) {
  backgrounds_[state] = std::move(image);
  update();
}

std::shared_ptr<Image> Button::backgroundImageForState(uint32_t state) const { return ForState(backgrounds_, state); }

void Button::setContentEdgeInsets(EdgeInsets insets) {
  contentInsets_ = insets;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
  titleInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
  imageInsets_ = insets;
  setNeedsLayout();
}

void Button::setEnabled(bool enabled) {
  // The base class stores the flag first, because update() works out the appearance from state().
  Control::setEnabled(enabled);
  update();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  update();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  update();
}

void Button::setAttributedTitle(const AttributedString& title, uint32_t state) {
  attributedTitles_[state] = title;
  update();
}

AttributedString Button::attributedTitleForState(uint32_t state) const {
  for (uint32_t candidate :
       {state, static_cast<uint32_t>(ControlStateSelected), static_cast<uint32_t>(ControlStateNormal)}) {
    // The candidates run from exact to general, and the selected title is tried only if that bit
    // is set. Empty attributed titles are passed over.
    if (candidate == ControlStateSelected && !(state & ControlStateSelected)) continue;
    if (auto it = attributedTitles_.find(candidate); it != attributedTitles_.end() && !it->second.empty())
      return it->second;
  }
  return {};
}

// Carries the values for the current state over to the label and the image view. Changes to
// titles, colours, images and state flags all end here, so a new per-state property needs its
// setter to call this and its value to be applied here.
void Button::update() {
  const uint32_t s = state();
  auto color = titleColorForState(s);
  if (type_ == ButtonType::System && (s & ControlStateHighlighted)) color = color->colorWithAlphaComponent(0.3);
  titleLabel_->setTextColor(color);
  // An attributed title takes precedence over a plain one, even if the plain one is set for the
  // exact state and the attributed one only for normal.
  if (const AttributedString attributed = attributedTitleForState(s); !attributed.empty()) {
    titleLabel_->setAttributedText(attributed);
  } else {
    titleLabel_->setText(titleForState(s));
  }
  imageView_->setImage(imageForState(s));
  setNeedsLayout();
  setNeedsDisplay();
}

Size Button::sizeThatFits(Size) const {
  // The offered size is ignored; 10000 stands for no limit, so the title is measured at its
  // natural width.
  const Size title = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({10000, 10000});
  Size image;
  if (auto i = imageView_->image()) image = i->size();
  // Image and title stand side by side: widths add up, the greater height counts. A title of 50.2
  // by 18, an image of 20 by 20 and content insets of 5 give 80.2, rounded up to 81, by 30.
  // Rounding up keeps a fraction of a point from cutting the title. The title and image insets are
  // left out because layout uses them only to shift.
  return {std::ceil(title.width + image.width + contentInsets_.left + contentInsets_.right),
          std::ceil(std::max({title.height, image.height, 0.0}) + contentInsets_.top + contentInsets_.bottom)};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

void Button::layoutSubviews() {
  const Rect content = EdgeInsetsInsetRect(bounds(), contentInsets_);
  const Size title =
      titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({content.width(), content.height()});
  Size image;
  if (auto i = imageView_->image()) image = i->size();
  // Image and title are centred as one group. In a content width of 100, an image of 20 and a
  // title of 50 start at 15 and 35. If they need more than the width, the group starts at the left
  // edge and the title is cut to the space that remains.
  const double total = std::min(content.width(), title.width + image.width);
  double x = content.midX() - total / 2;
  // The insets move the image without resizing it, by the difference of opposite sides: left 10
  // and right 0 shift it by 10, while 10 on both sides leave it in place.
  imageView_->setFrame(RectOffset(RectMake(x, content.midY() - image.height / 2, image.width, image.height),
                                  imageInsets_.left - imageInsets_.right, imageInsets_.top - imageInsets_.bottom));
  x += image.width;
  titleLabel_->setFrame(RectOffset(
      RectMake(x, content.midY() - title.height / 2, std::min(title.width, content.maxX() - x), title.height),
      titleInsets_.left - titleInsets_.right, titleInsets_.top - titleInsets_.bottom));
}

void Button::drawRect(GraphicsContext& context, Rect) {
  if (auto background = backgroundImageForState(state())) context.drawImage(bounds(), *background);
}

// ---- switch

std::shared_ptr<Switch> Switch::create(Rect frame) {
  auto view = make<Switch>();
  view->setOpaque(false);
  view->setFrame(frame);
  return view;
}

void Switch::setFrame(Rect frame) {
  // The size is fixed, so only the origin of the given frame counts.
  frame.size = {51, 31};
  Control::setFrame(frame);
}

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch* touch) {
  if (touch && isInside(touch->locationInView(this))) {
    // The value flips before the event, so targets read the new state. isInside includes the touch
    // slop, so a release just outside the bounds still turns the switch.
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEventValueChanged);
  }
}

void Switch::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  // A switch that cannot be turned reads as such: faded, as the platform draws it.
  context.saveGState();
  if (!isEnabled()) context.setAlpha(kDisabledSwitchAlpha);
  // The switch's own tint goes first, then the one from the app's look, then the green below.
  std::shared_ptr<const Color> onTint =
      onTint_ ? onTint_ : Appearance::shared().forView(*this).switchControl.onTintColor;
  if (!onTint) onTint = Color::colorWithRedGreenBlueAlpha(0.2, 0.78, 0.35, 1);
  context.setFillColor(on_ ? *onTint : *Grey(0.9));
  context.beginPath();
  context.addRoundedRect(b, b.height() / 2);
  context.fillPath();
  context.setFillColor(*Color::whiteColor());
  const double knob = b.height() - 4;
  // In the fixed size of 51 by 31 the knob is 27 across and keeps 2 points from the edge: it
  // starts at 2 when off and at 51 - 2 - 27 = 22 when on.
  context.fillEllipseInRect(RectMake(on_ ? b.maxX() - 2 - knob : b.minX() + 2, b.minY() + 2, knob, knob));
  context.restoreGState();
}

// ---- slider

std::shared_ptr<Slider> Slider::create(Rect frame) {
  auto view = make<Slider>();
  view->setOpaque(false);
  view->setFrame(frame);
  return view;
}

void Slider::setValue(float value, bool) {
  // std::clamp requires the upper bound not to be below the lower one, which can happen while the
  // two limits are set one after the other. With a minimum of 5 and a maximum still at 1, the
  // value becomes 5.
  value_ = std::clamp(value, min_, std::max(min_, max_));
  setNeedsDisplay();
}

void Slider::setMinimumValue(float value) {
  min_ = value;
  // Setting the value again pulls it into the changed range.
  setValue(value_);
}

void Slider::setMaximumValue(float value) {
  max_ = value;
  setValue(value_);
}

float Slider::valueAt(Point point) const {
  // The thumb (28 points) travels the width less its own.
  const double travel = std::max(1.0, bounds().width() - 28);
  // In a width of 228 the travel is 200, so a touch at 114 gives (114 - 14) / 200 = 0.5, the
  // middle of the range. Touches beyond either end give the limit itself.
  const double f = std::clamp((point.x - 14) / travel, 0.0, 1.0);
  return static_cast<float>(min_ + f * (max_ - min_));
}

bool Slider::beginTrackingWithTouch(const Touch& touch) {
  // Reset before the call below, which may set it at once: the thumb jumps to the finger on touch
  // down.
  changedWhileTracking_ = false;
  return continueTrackingWithTouch(touch);
}

bool Slider::continueTrackingWithTouch(const Touch& touch) {
  const float value = valueAt(touch.locationInView(this));
  if (value != value_) {
    setValue(value);
    changedWhileTracking_ = true;
    // A continuous slider reports each change as it happens. Otherwise the flag remembers that
    // something changed, and one event follows at the end of the touch.
    if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
  }
  return true;
}

void Slider::endTrackingWithTouch(const Touch*) {
  if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  const double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
  // The inverse of valueAt: both reserve 14 points at each end for half the thumb and must change
  // together. Equal limits put the thumb at the start instead of dividing by zero.
  const double x = 14 + f * std::max(0.0, b.width() - 28);
  context.setFillColor(*Grey(0.85));
  context.fillRect(RectMake(2, b.midY() - 2, b.width() - 4, 4));
  context.setFillColor(*tintColor());
  context.fillRect(RectMake(2, b.midY() - 2, x - 2, 4));
  context.setFillColor(*Color::whiteColor());
  context.fillEllipseInRect(RectMake(x - 14, b.midY() - 14, 28, 28));
  context.setStrokeColor(*Grey(0.8));
  context.setLineWidth(0.5);
  context.strokeEllipseInRect(RectMake(x - 14, b.midY() - 14, 28, 28));
}

// ---- segmented control

std::shared_ptr<SegmentedControl> SegmentedControl::create(std::vector<std::string> items) {
  auto control = make<SegmentedControl>();
  control->setOpaque(false);
  // Has to come before the move below, which takes the titles out of items.
  control->enabled_.assign(items.size(), true);
  control->titles_ = std::move(items);
  // Each segment gets 60 points, three make 180, and an empty control keeps the width of one.
  control->setFrame(RectMake(0, 0, 60.0 * std::max<size_t>(control->titles_.size(), 1), 32));
  if (auto tint = Appearance::shared().whenContainedIn().segmentedControl.tintColor) control->setTintColor(tint);
  return control;
}

std::string SegmentedControl::titleForSegmentAtIndex(size_t index) const {
  return index < titles_.size() ? titles_[index] : std::string();
}

void SegmentedControl::setTitle(const std::string& title, size_t index) {
  if (index < titles_.size()) titles_[index] = title;
  setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, size_t index, bool) {
  index = std::min(index, titles_.size());
  // titles_ and enabled_ run in parallel, one entry per segment; whatever inserts or erases in one
  // must do the same in the other.
  titles_.insert(titles_.begin() + static_cast<std::ptrdiff_t>(index), title);
  enabled_.insert(enabled_.begin() + static_cast<std::ptrdiff_t>(index), true);
  // The selection stays with its segment: with 1 selected, inserting at 1 makes it 2. The cast
  // keeps the comparison signed.
  if (selected_ >= static_cast<int64_t>(index)) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(size_t index, bool) {
  if (index >= titles_.size()) return;
  titles_.erase(titles_.begin() + static_cast<std::ptrdiff_t>(index));
  enabled_.erase(enabled_.begin() + static_cast<std::ptrdiff_t>(index));
  // Removing the selected segment clears the selection; removing an earlier one shifts it, so 3
  // becomes 2 when segment 1 goes.
  if (selected_ == static_cast<int64_t>(index)) {
    selected_ = NoSegment;
  } else if (selected_ > static_cast<int64_t>(index)) {
    --selected_;
  }
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  titles_.clear();
  enabled_.clear();
  selected_ = NoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int64_t index) {
  // An index out of range clears the selection instead of being ignored.
  selected_ = index >= 0 && index < static_cast<int64_t>(titles_.size()) ? index : NoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, size_t index) {
  if (index < enabled_.size()) enabled_[index] = enabled;
  setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t index) const {
  return index < enabled_.size() && enabled_[index];
}

SegmentedControl::TitleAttributes SegmentedControl::titleTextAttributesForState(uint32_t state) const {
  auto it = attributes_.find(state);
  // An entry set on the control replaces the look's attributes as a whole. A font or colour
  // missing in it is not filled in from the look here.
  if (it != attributes_.end()) return it->second;
  const TitleLook look = AppearanceTitleAttributes(Appearance::shared().forView(*this).segmentedControl, state);
  return {look.font, look.color};
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool apportions) {
  apportionsByContent_ = apportions;
  setNeedsDisplay();
}

// Both drawing and hit testing take their geometry from here, so a touch meets the segment that is
// seen.
std::vector<Rect> SegmentedControl::segmentRects() const {
  const Rect b = bounds();
  std::vector<double> weights(titles_.size(), 1);
  if (apportionsByContent_) {
    // The titles are measured in the normal state's font, whatever their own state, so widths do
    // not jump when the selection moves.
    const TitleAttributes normal = titleTextAttributesForState(ControlStateNormal);
    const TextAttributes text{normal.font ? normal.font : Font::systemFontOfSize(13), nullptr};
    double total = 0;
    for (size_t i = 0; i < titles_.size(); ++i) total += weights[i] = sizeWithAttributes(titles_[i], text).width;
    // Without any title width the segments share the bounds equally.
    if (total <= 0) std::fill(weights.begin(), weights.end(), 1);
  }
  double total = 0;
  for (double weight : weights) total += weight;
  std::vector<Rect> rects;
  double x = b.minX();
  for (double weight : weights) {
    // Weights are shares of the total: titles 30 and 60 wide in 180 points get 60 and 120. Without
    // segments the loop does not run, so the zero total is never a divisor.
    const double w = b.width() * weight / total;
    rects.push_back(RectMake(x, b.minY(), w, b.height()));
    x += w;
  }
  return rects;
}

void SegmentedControl::endTrackingWithTouch(const Touch* touch) {
  if (!touch || titles_.empty()) return;
  const Point p = touch->locationInView(this);
  // Tests the bare bounds, without the slop the base control allows.
  if (!RectContainsPoint(bounds(), p)) return;
  const std::vector<Rect> rects = segmentRects();
  size_t index = 0;
  while (index + 1 < rects.size() && p.x >= rects[index].maxX()) ++index;
  if (index >= titles_.size() || !enabled_[index]) return;
  // A momentary control holds the index only while the event is sent, so that actions can read
  // which segment was hit. Clearing it earlier would leave them without an answer.
  if (momentary_) {
    selected_ = static_cast<int64_t>(index);
    sendActionsForControlEvents(ControlEventValueChanged);
    selected_ = NoSegment;
    setNeedsDisplay();
    return;
  }
  // Touching the segment already selected sends no event.
  if (selected_ == static_cast<int64_t>(index)) return;
  selected_ = static_cast<int64_t>(index);
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventValueChanged);
}

namespace {

// The colour the control stands on: the first background colour of it or a view behind it,
// opaque; white when none has one.
std::shared_ptr<const Color> ColourBehind(const View& view) {
  for (std::shared_ptr<const View> v = view.shared_from_this(); v; v = v->superview()) {
    // Fully transparent backgrounds are skipped. A translucent one is returned opaque, because the
    // title drawn with it lies on top of the filled segment.
    if (auto colour = v->backgroundColor(); colour && colour->alpha() > 0) return colour->colorWithAlphaComponent(1);
  }
  return Color::whiteColor();
}

}  // namespace

void SegmentedControl::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  // A selected segment tint asks for the filled track with the selected segment raised on
  // it. Otherwise the control is drawn in its tint colour: an outline, dividers and the
  // selected segment filled, its title cut out in the colour behind the control.
  const bool track = selectedTint_ != nullptr;
  const std::shared_ptr<const Color> tint = tintColor();
  constexpr double kRadius = 7;
  // Half a point inwards, so the one-point outline lies wholly within the bounds.
  const Rect outline = RectInset(b, 0.5, 0.5);
  if (track) {
    context.setFillColor(*Grey(0.93));
    context.beginPath();
    context.addRoundedRect(b, kRadius);
    context.fillPath();
  }
  const std::vector<Rect> rects = segmentRects();
  for (size_t i = 0; i < titles_.size(); ++i) {
    const Rect segment = rects[i];
    const bool selected = static_cast<int64_t>(i) == selected_;
    if (selected && track) {
      context.setFillColor(*selectedTint_);
      context.beginPath();
      context.addRoundedRect(RectInset(segment, 2, 2), 6);
      context.fillPath();
    } else if (selected) {
      // The clip to the rounded outline keeps the square fill of the first and last segment out of
      // the corners. Restoring the state lifts it again before the dividers and titles are drawn.
      context.saveGState();
      context.beginPath();
      context.addRoundedRect(outline, kRadius);
      context.clip();
      context.setFillColor(*tint);
      context.fillRect(segment);
      context.restoreGState();
    }
    if (!track && i > 0) {
      context.setFillColor(*tint);
      // The divider is one point wide and centred on the border between two segments.
      context.fillRect(RectMake(segment.minX() - 0.5, b.minY(), 1, b.height()));
    }
    uint32_t state = selected ? ControlStateSelected : ControlStateNormal;
    // Disabled replaces selected here: a disabled segment that is selected keeps its fill but
    // takes the disabled title.
    if (!enabled_[i] || !isEnabled()) state = ControlStateDisabled;
    TitleAttributes a = titleTextAttributesForState(state);
    const TitleAttributes normal = titleTextAttributesForState(ControlStateNormal);
    TextAttributes text;
    text.font = a.font ? a.font : normal.font ? normal.font : Font::systemFontOfSize(13);
    // A colour found for the state itself wins. The normal colour comes only after the disabled
    // grey and the cut-out colour, since it would otherwise make those titles look like all the
    // others.
    if (a.color) {
      text.foregroundColor = a.color;
    } else if (state == ControlStateDisabled) {
      text.foregroundColor = Grey(0.7);
    } else if (!track && selected) {
      text.foregroundColor = ColourBehind(*this);
    } else if (normal.color) {
      text.foregroundColor = normal.color;
    } else {
      text.foregroundColor = track ? Color::blackColor() : tint;
    }
    DrawCentredText(titles_[i], segment, text);
  }
  // The outline is stroked last, so that fills and dividers do not cover it.
  if (!track) {
    context.setStrokeColor(*tint);
    context.setLineWidth(1);
    context.beginPath();
    context.addRoundedRect(outline, kRadius);
    context.strokePath();
  }
}

// ---- progress

std::shared_ptr<ProgressView> ProgressView::create(Rect frame) {
  auto view = make<ProgressView>();
  view->setOpaque(false);
  // A frame without height gets the default of 4 points, and its origin and width are kept.
  view->setFrame(frame.size.height > 0 ? frame : RectMake(frame.origin.x, frame.origin.y, frame.size.width, 4));
  return view;
}

void ProgressView::setProgress(float progress, bool) {
  // std::clamp would let NaN through, and the bar's width is computed from this value.
  progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0f, 1.0f);
  setNeedsDisplay();
}

void ProgressView::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  context.setFillColor(*(trackTint_ ? trackTint_ : Grey(0.88)));
  context.fillRect(b);
  context.setFillColor(*(progressTint_ ? progressTint_ : tintColor()));
  context.fillRect(RectMake(b.minX(), b.minY(), b.width() * progress_, b.height()));
}

// ---- picker

std::shared_ptr<PickerView> PickerView::create(Rect frame) {
  auto view = make<PickerView>();
  view->setOpaque(false);
  view->setFrame(frame.size.height > 0 ? frame : RectMake(frame.origin.x, frame.origin.y, frame.size.width, 216));
  return view;
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // The rows are counted at once, so the data source must be ready to answer when it is set. It is
  // held weakly and has to be kept alive by someone else.
  reloadAllComponents();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  setNeedsDisplay();
}

void PickerView::reloadAllComponents() {
  // The counts are a cache: rows added to the data later stay unknown until the next reload.
  // Without a living data source the picker has no components.
  rows_.clear();
  if (auto ds = dataSource_.lock()) {
    const int64_t components = std::max<int64_t>(0, ds->numberOfComponentsInPickerView(this));
    for (int64_t c = 0; c < components; ++c)
      rows_.push_back(std::max<int64_t>(0, ds->numberOfRowsInComponent(this, c)));
  }
  selected_.resize(rows_.size(), 0);
  for (size_t c = 0; c < rows_.size(); ++c) {
    // The selection survives a reload as far as it fits: row 7 becomes 4 when five rows are left.
    // An empty component gets -1, and once it has rows again the clamp turns that into 0.
    selected_[c] = rows_[c] == 0 ? -1 : std::clamp<int64_t>(selected_[c], 0, rows_[c] - 1);
  }
  setNeedsDisplay();
}

int64_t PickerView::numberOfRowsInComponent(int64_t component) const {
  return component >= 0 && component < numberOfComponents() ? rows_[component] : 0;
}

int64_t PickerView::selectedRowInComponent(int64_t component) const {
  return component >= 0 && component < numberOfComponents() ? selected_[component] : -1;
}

void PickerView::selectRow(int64_t row, int64_t component, bool) {
  // A row or component that does not exist is ignored, and the delegate hears nothing of the
  // selection.
  if (component < 0 || component >= numberOfComponents() || row < 0 || row >= rows_[component]) return;
  selected_[component] = row;
  setNeedsDisplay();
}

void PickerView::spinToRow(int64_t row, int64_t component) {
  if (component < 0 || component >= numberOfComponents() || rows_[component] == 0) return;
  // In contrast to selectRow, a row beyond the ends is moved to the nearest one.
  row = std::clamp<int64_t>(row, 0, rows_[component] - 1);
  selected_[component] = row;
  setNeedsDisplay();
  // Comes last, so the delegate finds the new row already selected. It is told even if the row is
  // the one selected before.
  if (auto d = delegate_.lock()) d->didSelectRow(this, row, component);
}

void PickerView::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  context.setFillColor(*Grey(0.94));
  context.fillRect(RectMake(b.minX(), b.midY() - kRowHeight / 2, b.width(), kRowHeight));
  auto d = delegate_.lock();
  // The band for the selected row is already drawn, so a picker without a delegate or components
  // still shows it.
  if (!d || rows_.empty()) return;
  const double w = b.width() / rows_.size();
  TextAttributes text{Font::systemFontOfSize(20), Color::blackColor()};
  for (size_t c = 0; c < rows_.size(); ++c) {
    const auto component = static_cast<int64_t>(c);
    // Draws up to three rows on each side of the selected one, which stands in the middle. With
    // row 1 of five selected, offsets -1 to 3 show rows 0 to 4 and the rest are skipped. An empty
    // component, at -1, passes no row.
    for (int64_t offset = -3; offset <= 3; ++offset) {
      const int64_t row = selected_[c] + offset;
      if (row < 0 || row >= rows_[c]) continue;
      const Rect cell = RectMake(b.minX() + c * w, b.midY() - kRowHeight / 2 + offset * kRowHeight, w, kRowHeight);
      text.foregroundColor = offset == 0 ? Color::blackColor() : Grey(0.6);
      DrawCentredText(d->titleForRow(this, row, component), cell, text);
    }
  }
}

}  // namespace ui
