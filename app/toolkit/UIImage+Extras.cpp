/*
 * Draws new images by opening a renderer of the wanted size and scale, drawing into its context
 * inside a callback and returning the result. The width and height helpers work out the missing
 * side and hand over to scaleToSize, and tintWithColor hands over to the general tint;
 * inverseColor works on raw bytes instead of a context. The tinted lookup tries the cache first
 * and only on a miss loads, tints and stores. It shares one map with images stored directly by
 * name, so clearCache drops both kinds.
 */
#include "app/toolkit/UIImage+Extras.h"

#include <cmath>
#include <unordered_map>

#include "platform/ns/Format.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"

namespace {

using ImagePtr = std::shared_ptr<ui::Image>;

// The map is built on the first call and handed out by reference, so that every function here
// works on the same one.
std::unordered_map<std::string, ImagePtr>& ImageCache() {
  static std::unordered_map<std::string, ImagePtr> cache;
  return cache;
}

ui::Rect RectOfSize(ui::Size size) { return ui::Rect{{0, 0}, size}; }

}  // namespace

ImagePtr combineImages(const std::vector<ImagePtr>& images) {
  // Size and scale come from the first image, so a null there gives null even when later images
  // exist; a null further on is just skipped.
  if (images.empty() || !images.front()) return nullptr;
  const ui::Size size = images.front()->size();
  ui::ImageRenderer renderer(size, images.front()->scale(), false);
  return renderer.image([&](ui::GraphicsContext& context) {
    for (const auto& image : images) {
      // A 20 × 20 image on top of a first one of 40 × 10 is stretched to 40 × 10.
      if (image) context.drawImage(RectOfSize(size), *image);
    }
  });
}

ImagePtr imageFromColor(const ui::Color& color) {
  ui::ImageRenderer renderer({1, 1}, 1, false);
  return renderer.image([&](ui::GraphicsContext& context) {
    context.setFillColor(color);
    context.fillRect(RectOfSize({1, 1}));
  });
}

ImagePtr imageFromViewSafeAndSlow(ui::View& view, bool safeAndSlow) {
  // One screen: the window's screen and the device's are the same.
  const double scale = ui::Screen::mainScreen()->scale();
  if (safeAndSlow) return ui::renderView(view, scale);
  ui::ImageRenderer renderer(view.bounds().size, scale, false);
  return renderer.image([&](ui::GraphicsContext& context) { ui::drawViewHierarchy(view, context); });
}

ImagePtr scaleToWidth(const ui::Image& image, double width) {
  const ui::Size size = image.size();
  // A 300 × 200 image scaled to width 100 gets the height 200 * 100 / 300 = 66.67, cut to 66. The
  // image's width is the divisor, so it must not be 0.
  return scaleToSize(image, {width, std::trunc(size.height * width / size.width)});
}

ImagePtr scaleToHeight(const ui::Image& image, double height) {
  const ui::Size size = image.size();
  return scaleToSize(image, {std::trunc(size.width * height / size.height), height});
}

ImagePtr scaleToSize(const ui::Image& image, ui::Size size) {
  ui::ImageRenderer renderer(size, image.scale(), false);
  return renderer.image([&](ui::GraphicsContext& context) { context.drawImage(RectOfSize(size), image); });
}

ImagePtr tintWithColor(const ui::Image& image, const ui::Color& color) {
  return tintWithColorAlphaBlendMode(image, color, 1, ui::BlendMode::SourceIn);
}

ImagePtr tintWithColorAlphaBlendMode(const ui::Image& image, const ui::Color& color, double alpha, ui::BlendMode mode) {
  const auto fill = color.colorWithAlphaComponent(alpha);
  const ui::Size size = image.size();
  const ui::Rect rect = RectOfSize(size);
  ImagePtr mask;
  // Source-in already limits the colour to what has been drawn, so it needs no mask.
  if (mode != ui::BlendMode::SourceIn) {
    // The image's own shape, so that the other modes colour only where it is.
    mask = ui::ImageRenderer(size, image.scale(), false).image([&](ui::GraphicsContext& context) {
      context.drawImage(rect, image);
    });
  }
  return ui::ImageRenderer(size, image.scale(), false).image([&](ui::GraphicsContext& context) {
    context.drawImage(rect, image);
    context.saveGState();
    // The image is drawn before the clip and the blend mode are set, so it lands unchanged and
    // only the fill is masked and blended.
    if (mask) context.clipToMask(rect, *mask);
    context.setBlendMode(mode);
    context.setFillColor(*fill);
    context.fillRect(rect);
    context.restoreGState();
  });
}

ImagePtr inverseColor(const ui::Image& image) {
  std::vector<uint8_t> pixels = image.rgbaPixels();
  // Testing i + 3 rather than subtracting from the size keeps an empty buffer from wrapping round.
  // Of each four bytes the first three are inverted, 200 becoming 55, and the fourth, alpha, is
  // left alone.
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>(255 - pixels[i + c]);
  }
  auto inverted = ui::Image::imageWithRGBA(image.pixelWidth(), image.pixelHeight(), pixels.data(), image.scale());
  // The orientation is not among the arguments of imageWithRGBA, so it is put back in a second
  // step.
  return inverted ? inverted->imageWithOrientation(image.imageOrientation()) : nullptr;
}

ImagePtr roundImage(const ui::Image& image) {
  const ui::Size size = image.size();
  // A 60 × 40 image gives a side of 40 and a radius of 20; its width is squeezed from 60 to 40 and
  // the right 20 points stay empty.
  const double side = std::min(size.width, size.height);
  const ui::Rect square = RectOfSize({side, side});
  return ui::ImageRenderer(size, 0, false).image([&](ui::GraphicsContext& context) {
    context.beginPath();
    context.addRoundedRect(square, side / 2);
    context.clip();
    context.drawImage(square, image);
  });
}

ImagePtr cacheImageNamed(const std::string& name) {
  auto& cache = ImageCache();
  auto it = cache.find(name);
  // Looking up with find keeps a miss from leaving a null entry behind, as the index operator
  // would.
  return it == cache.end() ? nullptr : it->second;
}

void cacheImageWithName(ImagePtr image, const std::string& name) { ImageCache()[name] = std::move(image); }

void clearCache() { ImageCache().clear(); }

ImagePtr cacheImageNamedTint(const std::string& name, const ui::Color& color) {
  // The colour is part of the key, so one name can hold several tints side by side.
  const std::string key = ns::format("%@-%@", name, color.description());
  if (auto cached = cacheImageNamed(key)) return cached;
  auto source = ui::Image::named(name);
  if (!source) return nullptr;
  auto tinted = tintWithColorAlphaBlendMode(*source, color, 1, ui::BlendMode::Overlay);
  cacheImageWithName(tinted, key);
  return tinted;
}
