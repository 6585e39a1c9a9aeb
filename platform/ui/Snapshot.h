// Pictures of view trees. The compositor walks the tree back to front: per view it moves
// to the frame (center, bounds, transform), groups when alpha is below 1, skips hidden
// views, clips to the bounds (rounded by the corner radius) when the layer masks, then
// draws the background, drawRect(), the subviews and the border.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Image.h"

namespace ui {

class GraphicsContext;
class View;

// The view and its subtree at scale (pixels per point; 0 means the screen's), the view's
// bounds filling the image. The view itself is drawn even when hidden.
std::shared_ptr<Image> renderView(View& view, double scale = 0);

// Draws the subtree into context in the view's bounds coordinates.
void drawViewHierarchy(View& view, GraphicsContext& context);

// The same, painting only the views `paints` accepts (their background, drawRect and
// border); the others still place, clip and fade their subviews. A desktop window draws
// the planes below and above a GL view this way.
void drawViewHierarchy(View& view, GraphicsContext& context, const std::function<bool(const View&)>& paints);

}  // namespace ui
