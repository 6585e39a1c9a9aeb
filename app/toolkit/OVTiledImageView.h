// An image view that repeats its image over its whole area instead of scaling it: on
// loading it moves the image into a pattern background.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"

class OVTiledImageView : public ui::ImageView {
 public:
  // A view loaded with the image, as a screen's layout makes it.
  static std::shared_ptr<OVTiledImageView> create(ui::Rect frame, std::shared_ptr<ui::Image> image);
  std::string className() const override { return "OVTiledImageView"; }

  // The loading step: the image becomes the background pattern and the view shows no
  // image of its own. Without an image nothing changes.
  void awakeFromNib();

 protected:
  OVTiledImageView() = default;
  friend class ui::View;
};
