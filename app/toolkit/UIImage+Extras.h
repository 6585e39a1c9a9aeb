// Image drawing operations (compositing, scaling, tinting, inverting, rounding, snapshots)
// and a process-wide image cache with tinted variants of the bundle's images.
//
// Thread safety: main thread only; the cache has no lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

// Every image drawn in order over the first one's rectangle, at its size and scale; null
// for no images.
std::shared_ptr<ui::Image> combineImages(const std::vector<std::shared_ptr<ui::Image>>& images);
// A 1 × 1 point image at scale 1 filled with the colour.
std::shared_ptr<ui::Image> imageFromColor(const ui::Color& color);
// The view's bounds at the screen's scale; with
// `safeAndSlow` through the layer renderer, else through the view-hierarchy drawing.
std::shared_ptr<ui::Image> imageFromViewSafeAndSlow(ui::View& view, bool safeAndSlow);

// The height (or width) follows the aspect ratio, truncated to whole points.
std::shared_ptr<ui::Image> scaleToWidth(const ui::Image& image, double width);
std::shared_ptr<ui::Image> scaleToHeight(const ui::Image& image, double height);
// Redrawn into the size at the image's own scale.
std::shared_ptr<ui::Image> scaleToSize(const ui::Image& image, ui::Size size);

// tintWithColorAlphaBlendMode with alpha 1 and source-in.
std::shared_ptr<ui::Image> tintWithColor(const ui::Image& image, const ui::Color& color);
// The image filled with the colour (its alpha replaced by `alpha`) through the blend mode;
// every mode but source-in fills only where the image itself is opaque.
std::shared_ptr<ui::Image> tintWithColorAlphaBlendMode(const ui::Image& image, const ui::Color& color, double alpha,
                                                       ui::BlendMode mode);
// Each colour channel c becomes 1 − c; alpha stays. Scale and orientation are kept.
std::shared_ptr<ui::Image> inverseColor(const ui::Image& image);
// The image squeezed into the square of its shorter side at the top left and clipped to a
// circle there; the rest of its size stays transparent.
std::shared_ptr<ui::Image> roundImage(const ui::Image& image);

// The image cache: none before the first store.
std::shared_ptr<ui::Image> cacheImageNamed(const std::string& name);
// Stores (or replaces) the image under the name.
void cacheImageWithName(std::shared_ptr<ui::Image> image, const std::string& name);
void clearCache();
// The bundle image tinted with the overlay blend mode, made once per name and colour and
// kept under "<name>-<colour description>"; null when the bundle has no such image.
std::shared_ptr<ui::Image> cacheImageNamedTint(const std::string& name, const ui::Color& color);
