// A picture: premultiplied 8-bit pixels with a scale (pixels per point), so its size in
// points is its pixel size divided by the scale. Images are immutable once made.
//
// named() finds "<name>@<scale>x.png" in the bundle's resources, trying the screen's
// scale first, then the others from the sharper down, then the plain "<name>.png"
// (scale 1); found images are kept for the life of the process, as the platform does.
//
// Thread safety: an image may be read from any thread; named() belongs to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image {
 public:
  // Null when no file of that name is in the bundle.
  static std::shared_ptr<Image> named(const std::string& name);
  // Scale 1, or the scale that an "@2x"/"@3x" file name gives. Null when unreadable.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
  // A PNG in memory; null when it is not one.
  static std::shared_ptr<Image> imageWithData(std::string_view png, double scale = 1);
  // Straight (not premultiplied) RGBA rows from the top.
  static std::shared_ptr<Image> imageWithRGBA(int pixelWidth, int pixelHeight, const uint8_t* rgba, double scale = 1);
  // Takes ownership of a cairo ARGB32 image surface.
  static std::shared_ptr<Image> adoptSurface(cairo_surface_t* surface, double scale);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // In points.
  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  ImageOrientation imageOrientation() const { return orientation_; }
  // The same pixels with another orientation tag.
  std::shared_ptr<Image> imageWithOrientation(ImageOrientation orientation) const;

  // Straight RGBA, rows from the top.
  std::vector<uint8_t> rgbaPixels() const;
  // The pixel at x, y (pixels from the top left) as straight RGBA.
  uint32_t rgbaAt(int x, int y) const;
  // The PNG form; empty on failure.
  std::string pngData() const;
  bool writePNG(const std::string& path) const;

  cairo_surface_t* surface() const { return surface_; }

 private:
  Image(cairo_surface_t* surface, double scale);

  cairo_surface_t* surface_;
  double scale_;
  int pixelWidth_;
  int pixelHeight_;
  ImageOrientation orientation_ = ImageOrientation::Up;
};

}  // namespace ui
