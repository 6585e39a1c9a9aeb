// A view that shows an image by its content mode, or cycles animation images (kept, not
// played: the first frame shows). setImage is virtual so a subclass can act on each new
// image. Its intrinsic size is the image's size.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView : public View {
 public:
  static std::shared_ptr<ImageView> create(std::shared_ptr<Image> image = nullptr);
  static std::shared_ptr<ImageView> create(Rect frame);
  std::string className() const override { return "ImageView"; }

  std::shared_ptr<Image> image() const { return image_; }
  virtual void setImage(std::shared_ptr<Image> image);
  std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<Image>> images) { animationImages_ = std::move(images); }
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  void startAnimating() { animating_ = !animationImages_.empty(); }
  void stopAnimating() { animating_ = false; }
  bool isAnimating() const { return animating_; }

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  ImageView();

 private:
  friend class View;
  std::shared_ptr<Image> shownImage() const;

  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<Image>> animationImages_;
  double animationDuration_ = 0;
  bool animating_ = false;
};

// Where an image of imageSize goes in bounds for a content mode.
Rect ContentModeRect(ViewContentMode mode, Size imageSize, Rect bounds);

}  // namespace ui
