/*
 * Lets the user choose a pin icon and a colour, and keeps the choice in name_ and color_. Picking
 * an icon changes the name; picking a swatch goes through setIconColor, which tints the icons
 * again. Both paths then tell the delegate, while a direct call of setIconColor doesn't. The plain
 * setters for name and colour only store their value and leave the two pickers as they are.
 */
#include "app/toolkit/PinIconView.h"

#include <algorithm>

#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImage+Extras.h"

namespace {
constexpr double kStripHeight = 40;
}

std::shared_ptr<PinIconView> PinIconView::create(ui::Rect frame) {
  auto view = make<PinIconView>();
  view->setFrame(frame);
  return view;
}

const std::vector<std::string>& PinIconView::pinIconNames() {
  // Order matters: the first ten names fill the strip, and an index from the picker is looked up
  // here directly. The path markers have to stay behind them.
  static const std::vector<std::string> names = {"marker-pin",       "marker-pin-small",   "marker-pin-flag",
                                                 "marker-pin-home",  "marker-pin-contact", "marker-pin-camera",
                                                 "marker-pin-sleep", "marker-pin-food",    "marker-pin-footprint",
                                                 "marker-pin-star",  "marker-path-pin",    "marker-path-pin-small"};
  return names;
}

void PinIconView::initialize() {
  View::initialize();
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

  iconPicker_ = ImagePicker::create();
  iconPicker_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  auto self = std::static_pointer_cast<PinIconView>(shared_from_this());
  // This pointer shares ownership with the view but points at its ImagePickerDelegate base.
  iconPicker_->setDelegate(std::shared_ptr<ImagePickerDelegate>(self, static_cast<ImagePickerDelegate*>(this)));
  iconPicker_->setBackgroundColor(ui::Color::whiteColor());
  iconPicker_->setSelectedColor(ovTintColorDark());
  iconPicker_->setDividerColor(ovTintColorDarkBlue());

  colorPicker_ = SwatchColorPicker::create();
  colorPicker_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  std::weak_ptr<PinIconView> weak = self;
  // The view owns this picker, so its handler holds the view weakly to avoid a cycle.
  colorPicker_->addTarget(this, ui::ControlEventValueChanged, [weak](ui::Control&) {
    if (auto view = weak.lock()) view->colorChanged();
  });
  colorPicker_->setDefaultColors();

  addSubview(iconPicker_);
  addSubview(colorPicker_);
}

void PinIconView::layoutSubviews() {
  View::layoutSubviews();
  const ui::Rect b = bounds();
  iconPicker_->setFrame(ui::RectMake(0, 0, b.width(), kStripHeight));
  // In a view 30 high the strip still takes 40, and the grid gets 0 instead of -10.
  colorPicker_->setFrame(ui::RectMake(0, kStripHeight, b.width(), std::max(0.0, b.height() - kStripHeight)));
}

void PinIconView::setIconColor(const std::string& name, std::shared_ptr<const ui::Color> color) {
  if (!color) return;
  // Colours are compared by value, so a different object with the same colour also ends here and
  // the icons aren't tinted again.
  if (name == name_ && color_ && *color == *color_) return;
  const auto& names = pinIconNames();
  std::vector<std::shared_ptr<ui::Image>> images;
  images.reserve(kStripIconCount);
  for (size_t i = 0; i < kStripIconCount; ++i) images.push_back(cacheImageNamedTint(names[i], *color));
  iconPicker_->setImages(images);

  // Only the strip's names are searched: "marker-pin-flag" gives 2, while "marker-path-pin" leaves
  // kNone, though name_ still takes it. An empty name selects slot 0 and is stored as empty.
  uint64_t index = ImagePicker::kNone;
  if (name.empty()) {
    index = 0;
  } else {
    const auto found = std::find(names.begin(), names.begin() + kStripIconCount, name);
    if (found != names.begin() + kStripIconCount) index = static_cast<uint64_t>(found - names.begin());
  }
  iconPicker_->setSelectedIndex(index);

  name_ = name;
  // Stored before the next line moves the colour away.
  color_ = color;
  colorPicker_->setSelectedColor(SwatchColor::swatchWithColor(std::move(color)));
}

void PinIconView::imagePickerPickedImage(ImagePicker& picker, const std::shared_ptr<ui::Image>&) {
  // Keeps the view alive to the end of the method, even if the delegate lets go of its last other
  // owner.
  auto keep = shared_from_this();
  const uint64_t index = picker.selectedIndex();
  // An index outside the strip leaves the name as it was.
  if (index < kStripIconCount) name_ = pinIconNames()[static_cast<size_t>(index)];
  colorPicker_->setEnabled(true);
  if (color_) colorPicker_->setSelectedColor(SwatchColor::swatchWithColor(color_));
  if (auto delegate = delegate_.lock()) delegate->pinIconViewDidChangeSelection(*this);
}

void PinIconView::colorChanged() {
  auto keep = shared_from_this();
  const auto& swatch = colorPicker_->selectedColor();
  // The colour is passed by value, so it stays alive while setIconColor replaces the picker's
  // selected swatch.
  if (swatch && swatch->color()) setIconColor(name_, swatch->color());
  if (auto delegate = delegate_.lock()) delegate->pinIconViewDidChangeSelection(*this);
}
