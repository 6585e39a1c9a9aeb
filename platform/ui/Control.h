// Controls: views that track a touch and send actions to targets per event. A target
// registers once per (target, events) pair: adding the same pair again replaces the
// action, and removeTarget takes the target off those events (a null target: everyone).
// Disabled controls take no touches. Each control draws a plain look of our own.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

// Font, Image, ImageView and Label are held here through shared_ptr, for which a declaration is
// enough; code that uses their members must include their own headers.
class Font;
class Image;
class ImageView;
class Label;

// One bit per event, so a mask can name several: TouchDown | TouchUpInside is 1 | 64 = 65. ORing
// gives a plain integer, which is why the methods below take uint32_t.
enum ControlEvents : uint32_t {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventPrimaryActionTriggered = 1 << 13,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  // Covers bits 0 to 11. ValueChanged is bit 12 (0x1000), so a mask of all touch events does not
  // include it.
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEvents = 0xFFFFFFFF,
};

// Flags that can hold together: disabled and selected is 2 | 4 = 6. Normal is the absence of
// flags, so test for it with == 0; an & with it gives 0 whatever the state.
enum ControlState : uint32_t {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

// Subclasses build on this in two ways: they override the tracking hooks to follow a touch, and
// the virtual state setters to react to a change of state.
class Control : public View {
 public:
  using Action = std::function<void(Control&)>;
  std::string className() const override { return "Control"; }

  // The target is kept as a bare address and is not owned, so registering does not keep it alive.
  // An action that captures a raw pointer must be removed before the object it points to is
  // destroyed.
  void addTarget(const void* target, uint32_t events, Action action);
  void removeTarget(const void* target, uint32_t events);
  // The events a target is registered for, OR-ed.
  uint32_t eventsForTarget(const void* target) const;
  // The events any target is registered for, OR-ed.
  uint32_t allControlEvents() const;
  // Counts pairs, not targets: one target added for TouchDown and again for ValueChanged counts as
  // two.
  size_t numberOfRegistrations() const { return targets_.size(); }
  void sendActionsForControlEvents(uint32_t events);

  bool isEnabled() const { return enabled_; }
  // The flag behind this setter is private, as are those of setSelected and setHighlighted, so an
  // override has to call the base version for the state to change.
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  uint32_t state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  // Tracking, for subclasses; the point is in the control's coordinates.
  virtual bool beginTrackingWithTouch(const Touch& touch);
  virtual bool continueTrackingWithTouch(const Touch& touch);
  // Takes a pointer where begin and continue take a reference, so the type allows a null touch; an
  // override must check it before reading a position.
  virtual void endTrackingWithTouch(const Touch* touch);
  virtual void cancelTracking();

  // The controls below leave these four handlers alone and override the tracking hooks instead. A
  // subclass that overrides a handler without calling the base version cuts off the base's
  // handling of that phase.
  void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
  void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
  void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;

 protected:
  Control() = default;
  friend class View;
  // How far outside its bounds a finger still counts as inside.
  static constexpr double kTouchSlop = 70;
  // With a slop of 70, a 51 × 31 control at origin 0, 0 reaches from x = -70 to 121 and from y =
  // -70 to 101, so a finger that drifts a little still counts as inside.
  bool isInside(Point point) const;

 private:
  struct Registration {
    const void* target;
    uint32_t events;
    Action action;
  };
  // Actions get the control itself and may add or remove targets while they run. That can move the
  // elements, so a loop that calls actions must not rely on references or iterators into this
  // vector.
  std::vector<Registration> targets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
};

enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

// Titles, colours and images are stored per state and picked by the current one. All three state
// setters are overridden because a change of state can change which values apply.
class Button : public Control {
 public:
  static std::shared_ptr<Button> create(ButtonType type = ButtonType::System);
  std::string className() const override { return "Button"; }
  ButtonType buttonType() const { return type_; }

  // Per state, falling back to the normal state's value.
  void setTitle(const std::string& title, uint32_t state);
  // With "Play" set for normal (0) and nothing for highlighted (1), asking for 1 gives "Play".
  std::string titleForState(uint32_t state) const;
  void setTitleColor(std::shared_ptr<const Color> color, uint32_t state);
  std::shared_ptr<const Color> titleColorForState(uint32_t state) const;
  void setImage(std::shared_ptr<Image> image, uint32_t state);
  std::shared_ptr<Image> imageForState(uint32_t state) const;
  void setBackgroundImage(std::shared_ptr<Image> image, uint32_t state);
  std::shared_ptr<Image> backgroundImageForState(uint32_t state) const;
  // Looks the title up at each call, so the answer can change when the button is highlighted,
  // without any call to setTitle.
  std::string currentTitle() const { return titleForState(state()); }
  // Hands out the button's own label, not a copy, so changes made through it reach this button.
  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ImageView> imageView() const { return imageView_; }
  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(EdgeInsets insets);
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets insets);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets insets);

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  Button() = default;
  // For subclasses, which are made through View::make.
  explicit Button(ButtonType type) : type_(type) {}
  friend class View;
  void initialize() override;

 private:
  void update();
  // One lookup serves maps of strings, colours and images. The map is const, so a lookup cannot
  // insert an entry for a state that was never set.
  template <class T>
  static T ForState(const std::map<uint32_t, T>& values, uint32_t state);
  ButtonType type_ = ButtonType::System;
  // Keyed by a mask of ControlState bits, with 0 for normal. A missing key means nothing was set
  // for that state, which differs from a stored empty title.
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, std::shared_ptr<const Color>> titleColors_;
  std::map<uint32_t, std::shared_ptr<Image>> images_, backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

// An on/off switch, 51 × 31; a tap flips it and sends ValueChanged.
class Switch : public Control {
 public:
  static std::shared_ptr<Switch> create(Rect frame = {});
  std::string className() const override { return "Switch"; }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::shared_ptr<const Color> onTintColor() const { return onTint_; }
  void setOnTintColor(std::shared_ptr<const Color> color) { onTint_ = std::move(color); }
  void setFrame(Rect frame) override;
  // The offered size is ignored: offered 200 × 100, a switch still answers 51 × 31.
  Size sizeThatFits(Size) const override { return {51, 31}; }
  // The one tracking hook Switch overrides; beginning, moving and cancelling stay with Control.
  void endTrackingWithTouch(const Touch* touch) override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  Switch() = default;
  friend class View;

 private:
  bool on_ = false;
  // Null until a colour is set, so drawing must allow for that, as must callers of onTintColor().
  std::shared_ptr<const Color> onTint_;
};

// A value between a minimum and a maximum, dragged along a track.
class Slider : public Control {
 public:
  static std::shared_ptr<Slider> create(Rect frame = {});
  std::string className() const override { return "Slider"; }
  float value() const { return value_; }
  // Clamped to the range.
  void setValue(float value, bool animated = false);
  float minimumValue() const { return min_; }
  void setMinimumValue(float value);
  float maximumValue() const { return max_; }
  void setMaximumValue(float value);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }
  // Slider overrides begin, continue and end, because its value follows the finger through the
  // drag, while a switch acts at the end.
  bool beginTrackingWithTouch(const Touch& touch) override;
  bool continueTrackingWithTouch(const Touch& touch) override;
  void endTrackingWithTouch(const Touch* touch) override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  Slider() = default;
  friend class View;

 private:
  // Const, so it just computes a value for the point; storing it is left to the caller.
  float valueAt(Point point) const;
  // The value stays within min_ and max_. With these defaults, setValue(1.5) gives 1.
  float value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  bool changedWhileTracking_ = false;
};

// Segments side by side; a tap selects one (unless it is disabled) and sends ValueChanged.
class SegmentedControl : public Control {
 public:
  // Segment indexes are size_t but the selection is signed to make room for this value. Check for
  // it before indexing, since -1 cast to size_t becomes a huge number.
  static constexpr int64_t NoSegment = -1;
  static std::shared_ptr<SegmentedControl> create(std::vector<std::string> items);
  std::string className() const override { return "SegmentedControl"; }
  size_t numberOfSegments() const { return titles_.size(); }
  std::string titleForSegmentAtIndex(size_t index) const;
  void setTitle(const std::string& title, size_t index);
  void insertSegmentWithTitle(const std::string& title, size_t index, bool animated = false);
  void removeSegmentAtIndex(size_t index, bool animated = false);
  void removeAllSegments();
  int64_t selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int64_t index);
  void setEnabledForSegmentAtIndex(bool enabled, size_t index);
  bool isEnabledForSegmentAtIndex(size_t index) const;
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }
  // The fill of the selected segment; none leaves it to the tint colour.
  std::shared_ptr<const Color> selectedSegmentTintColor() const { return selectedTint_; }
  void setSelectedSegmentTintColor(std::shared_ptr<const Color> color) { selectedTint_ = std::move(color); }
  // Title attributes per state: font and colour.
  struct TitleAttributes {
    std::shared_ptr<const Font> font;
    std::shared_ptr<const Color> color;
  };
  void setTitleTextAttributes(TitleAttributes attributes, uint32_t state) {
    // Replaces the whole entry for that state, without merging: setting a font and later just a
    // colour for the same state leaves the font null.
    attributes_[state] = std::move(attributes);
  }
  TitleAttributes titleTextAttributesForState(uint32_t state) const;
  void endTrackingWithTouch(const Touch* touch) override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  SegmentedControl() = default;
  friend class View;

 private:
  // titles_ and enabled_ run in parallel, entry i of both describing segment i, so inserting or
  // removing a segment must change both.
  std::vector<std::string> titles_;
  std::vector<bool> enabled_;
  // This and enabled_ share their names with private flags of Control but are separate:
  // isSelected() and isEnabled() still answer for the control as a whole.
  int64_t selected_ = NoSegment;
  bool momentary_ = false;
  std::shared_ptr<const Color> selectedTint_;
  std::map<uint32_t, TitleAttributes> attributes_;
};

// A View, not a Control, so it has no targets, actions or tracking.
class ProgressView : public View {
 public:
  static std::shared_ptr<ProgressView> create(Rect frame = {});
  std::string className() const override { return "ProgressView"; }
  float progress() const { return progress_; }
  // Clamped to 0…1.
  void setProgress(float progress, bool animated = false);
  std::shared_ptr<const Color> progressTintColor() const { return progressTint_; }
  void setProgressTintColor(std::shared_ptr<const Color> color) { progressTint_ = std::move(color); }
  std::shared_ptr<const Color> trackTintColor() const { return trackTint_; }
  void setTrackTintColor(std::shared_ptr<const Color> color) { trackTint_ = std::move(color); }
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  ProgressView() = default;
  friend class View;

 private:
  float progress_ = 0;
  std::shared_ptr<const Color> progressTint_, trackTint_;
};

class PickerView;

// Both counts are pure virtual, so a data source must supply them; the delegate's methods have
// default bodies and can be overridden singly.
class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int64_t numberOfComponentsInPickerView(PickerView*) = 0;
  virtual int64_t numberOfRowsInComponent(PickerView*, int64_t component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string titleForRow(PickerView*, int64_t /*row*/, int64_t /*component*/) { return {}; }
  virtual void didSelectRow(PickerView*, int64_t /*row*/, int64_t /*component*/) {}
};

// Wheels of rows, one per component; the row under the centre line is selected.
class PickerView : public View {
 public:
  static std::shared_ptr<PickerView> create(Rect frame = {});
  std::string className() const override { return "PickerView"; }
  // Held weakly, like the delegate: the caller must keep the object alive, and each use has to
  // lock the pointer and cope with null.
  void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
  void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);
  void reloadAllComponents();
  // Answers from the stored counts without asking the data source.
  int64_t numberOfComponents() const { return static_cast<int64_t>(rows_.size()); }
  int64_t numberOfRowsInComponent(int64_t component) const;
  // -1 when the component has no rows.
  int64_t selectedRowInComponent(int64_t component) const;
  // Programmatic: the delegate is not told.
  void selectRow(int64_t row, int64_t component, bool animated = false);
  // What a user's spin of the wheel to `row` does: selects and tells the delegate.
  void spinToRow(int64_t row, int64_t component);
  // At this height a picker 160 high has room for five rows.
  static constexpr double kRowHeight = 32;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  PickerView() = default;
  friend class View;

 private:
  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  // One entry per component, here and in selected_: rows_ {24, 60} with selected_ {7, 30} means
  // row 7 of 24 and row 30 of 60.
  std::vector<int64_t> rows_;
  std::vector<int64_t> selected_;
};

}  // namespace ui
