/*
 * Walks a view tree depth first and paints it through cairo, so that later siblings land over
 * earlier ones and a parent's border over its subviews. The three public functions share DrawView
 * and differ in where the pixels go and which views may paint. The state saved on entering a view
 * is restored on leaving it, so a view's transform and clip reach its subtree but not its
 * siblings.
 */
#include "platform/ui/Snapshot.h"

#include <cairo.h>

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

using Paints = std::function<bool(const View&)>;

void DrawView(View& view, GraphicsContext& context, bool isRoot, const Paints& paints) {
  if (!isRoot && (view.isHidden() || view.alpha() <= 0)) return;
  cairo_t* cr = context.cairo();
  const Rect bounds = view.bounds();
  context.saveGState();
  // The context is taken to be in the root's coordinates already. A subview's transform acts
  // around its center, hence the move to the center first and back by half the size after it.
  if (!isRoot) {
    const Point center = view.center();
    context.translateCTM(center.x, center.y);
    context.concatCTM(view.transform());
    context.translateCTM(-bounds.size.width / 2, -bounds.size.height / 2);
  }
  context.translateCTM(-bounds.origin.x, -bounds.origin.y);
  const bool grouped = view.alpha() < 1;
  // Grouping makes overlapping parts of the subtree fade as one picture instead of showing through
  // each other.
  if (grouped) cairo_push_group(cr);

  const Layer& layer = view.layer();
  const double radius = layer.cornerRadius();
  const bool painted = !paints || paints(view);
  if (layer.masksToBounds()) {
    context.beginPath();
    context.addRoundedRect(bounds, radius);
    context.clip();
  }
  if (auto background = view.backgroundColor(); painted && background && background->alpha() > 0) {
    context.setFillColor(*background);
    context.beginPath();
    context.addRoundedRect(bounds, radius);
    context.fillPath();
  }
  if (painted) {
    context.saveGState();
    PushContext(context);
    view.drawRect(context, bounds);
    PopContext();
    context.restoreGState();
    view.clearNeedsDisplay();
  }
  // Copied: drawing must not see the list change under it.
  const std::vector<std::shared_ptr<View>> subviews = view.subviews();
  for (const auto& subview : subviews) DrawView(*subview, context, false, paints);
  if (painted && layer.borderWidth() > 0 && layer.borderColor()) {
    // For a width of 2 and a radius of 8 the stroke runs 1 inside the bounds with radius 7.
    const double w = layer.borderWidth();
    context.setStrokeColor(*layer.borderColor());
    context.setLineWidth(w);
    context.beginPath();
    // The border lies inside the bounds.
    context.addRoundedRect(RectInset(bounds, w / 2, w / 2), std::max(0.0, radius - w / 2));
    context.strokePath();
  }

  if (grouped) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, view.alpha());
  }
  context.restoreGState();
}

}  // namespace

void drawViewHierarchy(View& view, GraphicsContext& context) { DrawView(view, context, true, nullptr); }

void drawViewHierarchy(View& view, GraphicsContext& context, const std::function<bool(const View&)>& paints) {
  DrawView(view, context, true, paints);
}

std::shared_ptr<Image> renderView(View& view, double scale) {
  view.layoutIfNeeded();
  return ImageRenderer(view.bounds().size, scale).image([&](GraphicsContext& context) {
    DrawView(view, context, true, nullptr);
  });
}

}  // namespace ui
