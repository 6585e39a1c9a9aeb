// A horizontal strip of image slots of which one is selected by touching or sliding over
// it. A null entry is an empty slot: it shows nothing and cannot be picked.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"

class ImagePicker;

class ImagePickerDelegate {
 public:
  virtual ~ImagePickerDelegate() = default;
  // After the user picked a slot.
  virtual void imagePickerPickedImage(ImagePicker& picker, const std::shared_ptr<ui::Image>& image) = 0;
};

class ImagePicker : public ui::View {
 public:
  static constexpr uint64_t kNone = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

  static std::shared_ptr<ImagePicker> create(ui::Rect frame = {});
  std::string className() const override { return "ImagePicker"; }

  // Setting colours or images does not redraw by itself.
  const std::shared_ptr<const ui::Color>& dividerColor() const { return dividerColor_; }
  void setDividerColor(std::shared_ptr<const ui::Color> color) { dividerColor_ = std::move(color); }
  const std::shared_ptr<const ui::Color>& selectedColor() const { return selectedColor_; }
  void setSelectedColor(std::shared_ptr<const ui::Color> color) { selectedColor_ = std::move(color); }
  const std::vector<std::shared_ptr<ui::Image>>& images() const { return images_; }
  void setImages(const std::vector<std::shared_ptr<ui::Image>>& images) { images_ = images; }

  uint64_t selectedIndex() const { return selectedIndex_; }
  // An index without an entry selects no image.
  void setSelectedIndex(uint64_t index);
  const std::shared_ptr<ui::Image>& selectedImage() const { return selectedImage_; }
  // Selects the slot holding this very image; none when no slot does.
  void setSelectedImage(std::shared_ptr<ui::Image> image);

  std::weak_ptr<ImagePickerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<ImagePickerDelegate> delegate) { delegate_ = std::move(delegate); }

  void layoutSubviews() override;
  void touchesBegan(const std::vector<ui::Touch*>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch*>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch*>& touches, const ui::Event& event) override;
  void touchesCancelled(const std::vector<ui::Touch*>& touches, const ui::Event& event) override;
  void handleTouches(const std::vector<ui::Touch*>& touches);
  void drawRect(ui::GraphicsContext& context, ui::Rect dirty) override;

 protected:
  ImagePicker() = default;
  friend class ui::View;

 private:
  std::shared_ptr<const ui::Color> dividerColor_;
  std::shared_ptr<const ui::Color> selectedColor_;
  uint64_t selectedIndex_ = 0;
  std::shared_ptr<ui::Image> selectedImage_;
  std::vector<std::shared_ptr<ui::Image>> images_;
  std::weak_ptr<ImagePickerDelegate> delegate_;
  std::unique_ptr<ui::SelectionFeedbackGenerator> feedback_;
};
