/*
 * Draws images in equally wide slots and turns touches into a selection. Both setters update
 * selectedIndex_ and selectedImage_ together, so the two agree as long as the images are not
 * replaced. Beginning, moving and ending touches go through handleTouches, which selects the slot,
 * tells the delegate and then signals the feedback generator. That generator lives from the start
 * of a touch until it ends or is cancelled.
 */
#include "app/toolkit/ImagePicker.h"

#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"

std::shared_ptr<ImagePicker> ImagePicker::create(ui::Rect frame) {
  auto picker = make<ImagePicker>();
  picker->setFrame(frame);
  return picker;
}

void ImagePicker::setSelectedIndex(uint64_t index) {
  selectedIndex_ = index;
  // An index past the end is stored as given, with a null image.
  selectedImage_ = index < images_.size() ? images_[static_cast<size_t>(index)] : nullptr;
  setNeedsDisplay();
}

void ImagePicker::setSelectedImage(std::shared_ptr<ui::Image> image) {
  selectedImage_ = std::move(image);
  selectedIndex_ = kNone;
  // An empty slot is no image: absent selects none, not the first placeholder.
  for (size_t i = 0; selectedImage_ && i < images_.size(); ++i) {
    // Compares pointers, not picture content; if an image fills several slots, the first is
    // selected.
    if (images_[i] == selectedImage_) {
      selectedIndex_ = i;
      break;
    }
  }
  setNeedsDisplay();
}

void ImagePicker::layoutSubviews() {
  View::layoutSubviews();
  setNeedsDisplay();
}

void ImagePicker::touchesBegan(const std::vector<ui::Touch*>& touches, const ui::Event&) {
  feedback_ = std::make_unique<ui::SelectionFeedbackGenerator>();
  handleTouches(touches);
}

void ImagePicker::touchesMoved(const std::vector<ui::Touch*>& touches, const ui::Event&) { handleTouches(touches); }

void ImagePicker::touchesEnded(const std::vector<ui::Touch*>& touches, const ui::Event&) {
  handleTouches(touches);
  feedback_.reset();
}

void ImagePicker::touchesCancelled(const std::vector<ui::Touch*>&, const ui::Event&) { feedback_.reset(); }

void ImagePicker::handleTouches(const std::vector<ui::Touch*>& touches) {
  const double width = bounds().width();
  if (touches.empty() || !touches.front() || images_.empty() || !(width > 0)) return;
  const double x = touches.front()->locationInView(this).x;
  // With 4 slots over a width of 200, x = 120 gives 2.4 and so slot 2. At x = 200 the result is 4,
  // past the last slot, and the touch is ignored, whereas a position left of the strip counts as
  // slot 0.
  const double position = x * static_cast<double>(images_.size()) / width;
  if (!(position < static_cast<double>(images_.size()))) return;
  const uint64_t index = position > 0 ? static_cast<uint64_t>(position) : 0;
  // Sliding about within the selected slot stops here, so the delegate hears of a slot once, on
  // entering it.
  if (index == selectedIndex_ || !images_[static_cast<size_t>(index)]) return;
  // The delegate may release the last other reference to the picker, and feedback_ is still read
  // after that call.
  auto keep = shared_from_this();
  setSelectedIndex(index);
  if (auto delegate = delegate_.lock()) delegate->imagePickerPickedImage(*this, selectedImage_);
  if (feedback_) feedback_->selectionChanged();
}

void ImagePicker::drawRect(ui::GraphicsContext& context, ui::Rect) {
  const ui::Rect b = bounds();
  if (backgroundColor()) {
    context.setFillColor(*backgroundColor());
    context.fillRect(b);
  }
  if (images_.empty()) return;
  if (dividerColor_) context.setStrokeColor(*dividerColor_);
  context.setLineWidth(0.5);
  if (selectedColor_) context.setFillColor(*selectedColor_);
  const double w = b.width() / static_cast<double>(images_.size());
  for (size_t i = 0; i < images_.size(); ++i) {
    const auto& image = images_[i];
    const double left = static_cast<double>(i) * w;
    // Filled before the divider and the image are drawn, so both stay visible on top.
    if (image && i == selectedIndex_ && selectedColor_) context.fillRect(ui::RectMake(left, 0, w, b.height()));
    if (i > 0 && dividerColor_) {
      context.beginPath();
      // Offset by half the line width, so the divider ends exactly at the slot's edge: with slots
      // 50 wide, the first one covers 49.5 to 50.
      context.moveToPoint({left - 0.25, 0});
      context.addLineToPoint({left - 0.25, b.height()});
      context.strokePath();
    }
    if (image) {
      const ui::Size size = image->size();
      // Centred, then cut to whole coordinates: an image 25 wide in the slot from 50 to 100 would
      // start at 62.5 and is drawn at 62.
      context.drawImage(ui::RectMake(std::trunc(left + (w - size.width) / 2),
                                     std::trunc((b.height() - size.height) / 2), size.width, size.height),
                        *image);
    }
  }
}
