// An activity indicator that sits in the middle of an image view until its image arrives.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

// The tag that marks the indicator among the image view's subviews.
inline constexpr int64_t kImageViewIndicatorTag = 12983458;

// Adds a grey indicator (one at most) over a blank image of its size and starts it.
void injectIndicator(ui::ImageView& imageView);
void injectIndicatorWithStyle(ui::ImageView& imageView, ui::ActivityIndicatorViewStyle style);
// Stops and removes the indicator, when there is one.
void dejectIndicator(ui::ImageView& imageView);

// An image view whose every image assignment removes a running indicator first.
class OVIndicatorImageView : public ui::ImageView {
 public:
  static std::shared_ptr<OVIndicatorImageView> create(ui::Rect frame = {});
  std::string className() const override { return "OVIndicatorImageView"; }
  void setImage(std::shared_ptr<ui::Image> image) override;

 protected:
  OVIndicatorImageView() = default;
  friend class ui::View;
};
