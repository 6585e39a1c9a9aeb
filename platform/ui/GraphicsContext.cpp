/*
 * Draws in points onto a cairo context and manages the bitmaps such drawing can go to. Colours,
 * pattern images and alpha live in state_ and become cairo's source only when something is
 * painted; the matrix, clip, line settings and blend operator live in cairo itself. Saving and
 * restoring therefore moves two stacks in step, and a third holds masks, whose drawing is
 * collected in a cairo group until the enclosing state is restored. Below that, a stack of current
 * contexts mixes bitmaps begun here with contexts pushed by a drawing pass, and each kind has its
 * own call to remove it.
 */
#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/Screen.h"

namespace ui {

namespace {

cairo_operator_t Operator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal:
      return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
      return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
      return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion:
      return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue:
      return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation:
      return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color:
      return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity:
      return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
      return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut:
      return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn:
      return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop:
      return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR:
      return CAIRO_OPERATOR_XOR;
    // cairo has no darkening sum; multiply is the nearest darkening operator it has.
    case BlendMode::PlusDarker:
      return CAIRO_OPERATOR_MULTIPLY;
    // ADD sums the channels and stops at full intensity: 0.7 and 0.6 give 1.
    case BlendMode::PlusLighter:
      return CAIRO_OPERATOR_ADD;
  }
  // Reached only by a value that none of the cases names; it draws as Normal.
  return CAIRO_OPERATOR_OVER;
}

}  // namespace

// Takes its own reference, so a caller may destroy its cairo_t while this object lives on.
GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cairo_reference(cr)) {}

GraphicsContext::~GraphicsContext() {
  // Unbalanced masks still end, so nothing drawn is lost.
  while (!saved_.empty()) restoreGState();
  // Comes after the restores, since ending a mask still paints through cr_.
  cairo_destroy(cr_);
}

// Both stacks grow together: cairo keeps the matrix, clip, line settings and operator, saved_
// keeps the colours, patterns and alpha.
void GraphicsContext::saveGState() {
  cairo_save(cr_);
  saved_.push_back(state_);
}

void GraphicsContext::restoreGState() {
  // A restore without a save is ignored; passed on, it would put the cairo context into an error
  // state that stops all further drawing.
  if (saved_.empty()) return;
  const int depth = static_cast<int>(saved_.size());
  // Ends the masks set since the matching save, newest first, because each group was opened inside
  // the one before. Two masks set at depth 1 both end when depth 1 is restored; any from depth 2
  // went with that deeper restore.
  while (!masks_.empty() && masks_.back().depth == depth) {
    MaskLayer layer = std::move(masks_.back());
    masks_.pop_back();
    // Popping brings back the matrix of clipToMask time, in which the mask was placed;
    // a source stays locked to the user space it was set in.
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_save(cr_);
    cairo_set_source(cr_, group);
    // Under a mask, SOURCE interpolates: where the mask's alpha is 0.25 the pixel becomes a
    // quarter group and three quarters old backdrop. The group already contains the backdrop, so
    // OVER would lay translucent backdrop pixels down twice.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_translate(cr_, layer.rect.origin.x, layer.rect.origin.y);
    // Maps mask pixels onto the rectangle: a mask 50 pixels wide over a width of 100 is scaled by
    // 2.
    cairo_scale(cr_, layer.rect.size.width / layer.mask->pixelWidth(),
                layer.rect.size.height / layer.mask->pixelHeight());
    // Stretched masks keep their edge pixels out to the rectangle's edges.
    cairo_pattern_t* maskPattern = cairo_pattern_create_for_surface(layer.mask->surface());
    cairo_pattern_set_extend(maskPattern, CAIRO_EXTEND_PAD);
    cairo_mask(cr_, maskPattern);
    cairo_pattern_destroy(maskPattern);
    cairo_restore(cr_);
    cairo_pattern_destroy(group);
  }
  state_ = saved_.back();
  saved_.pop_back();
  // Must follow the group pops, because each cairo_push_group made a save of its own that has to
  // be undone before this one.
  cairo_restore(cr_);
}

void GraphicsContext::translateCTM(double tx, double ty) { cairo_translate(cr_, tx, ty); }
void GraphicsContext::scaleCTM(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotateCTM(double radians) { cairo_rotate(cr_, radians); }
// The new transform applies to points before the existing matrix does: after scaling by 2,
// concatenating a shift of 10 moves drawing by 20 in the outer units.
void GraphicsContext::concatCTM(AffineTransform t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}

// Only records the colour. Alpha joins in when painting, so setAlpha also affects a plain colour
// chosen before it.
void GraphicsContext::setColor(const Color& color, double* rgba, std::shared_ptr<const Image>* pattern) {
  color.getRedGreenBlueAlpha(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  *pattern = color.patternImage();
}
void GraphicsContext::setFillColor(const Color& color) { setColor(color, state_.fill, &state_.fillPattern); }
void GraphicsContext::setStrokeColor(const Color& color) { setColor(color, state_.stroke, &state_.strokePattern); }
void GraphicsContext::setLineWidth(double width) { cairo_set_line_width(cr_, width); }
void GraphicsContext::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}
void GraphicsContext::setLineJoin(LineJoin join) {
  cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
}
// An empty list gives cairo a count of zero, which turns dashing off.
void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
  cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}
void GraphicsContext::setAlpha(double alpha) { state_.alpha = std::clamp(alpha, 0.0, 1.0); }
void GraphicsContext::setBlendMode(BlendMode mode) { cairo_set_operator(cr_, Operator(mode)); }
void GraphicsContext::setShouldAntialias(bool antialias) {
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setSource(const double* rgba, const std::shared_ptr<const Image>& pattern) {
  if (!pattern || !pattern->surface()) {
    // The two alphas multiply: a colour at 0.5 under a context alpha of 0.5 paints at 0.25.
    cairo_set_source_rgba(cr_, rgba[0], rgba[1], rgba[2], rgba[3] * state_.alpha);
    return;
  }
  // The image repeats from the user-space origin, one image point per point.
  cairo_pattern_t* source = cairo_pattern_create_for_surface(pattern->surface());
  cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
  cairo_matrix_t scale;
  // A pattern matrix maps user space to image pixels, not the reverse. At image scale 2, x = 10
  // reads pixel 20, so a 40-pixel tile covers 20 points.
  cairo_matrix_init_scale(&scale, pattern->scale(), pattern->scale());
  cairo_pattern_set_matrix(source, &scale);
  cairo_set_source(cr_, source);
  // cairo_set_source holds its own reference, so this one can go.
  cairo_pattern_destroy(source);
}
void GraphicsContext::sourceFill() { setSource(state_.fill, state_.fillPattern); }
void GraphicsContext::sourceStroke() { setSource(state_.stroke, state_.strokePattern); }

// Fill and stroke share cairo's single source, so it is set afresh before each paint. Both calls
// also consume the path: filling and then stroking the same outline means building it twice.
void GraphicsContext::paintShape(bool fill) {
  if (fill) {
    sourceFill();
    cairo_fill(cr_);
  } else {
    sourceStroke();
    cairo_stroke(cr_);
  }
}

void GraphicsContext::fillRect(Rect r) {
  // Discards any path under construction, which would otherwise be filled along with the
  // rectangle.
  cairo_new_path(cr_);
  addRect(r);
  paintShape(true);
}

void GraphicsContext::strokeRect(Rect r) {
  cairo_new_path(cr_);
  addRect(r);
  paintShape(false);
}

void GraphicsContext::clearRect(Rect r) {
  // Brings the caller's blend mode back after CLEAR. The path is not part of cairo's saved state,
  // so one under construction is still lost.
  cairo_save(cr_);
  cairo_new_path(cr_);
  addRect(r);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void GraphicsContext::fillEllipseInRect(Rect r) {
  cairo_new_path(cr_);
  addEllipseInRect(r);
  paintShape(true);
}

void GraphicsContext::strokeEllipseInRect(Rect r) {
  cairo_new_path(cr_);
  addEllipseInRect(r);
  paintShape(false);
}

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveToPoint(Point p) { cairo_move_to(cr_, p.x, p.y); }
void GraphicsContext::addLineToPoint(Point p) { cairo_line_to(cr_, p.x, p.y); }
void GraphicsContext::addCurveToPoint(Point c1, Point c2, Point end) {
  cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}
void GraphicsContext::addQuadCurveToPoint(Point c, Point end) {
  double x0 = 0, y0 = 0;
  if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
  // Raises the quadratic to an equal cubic by placing each control point two thirds of the way
  // from an end towards c. From (0,0) with c (30,60) and end (90,0), the controls are (20,40) and
  // (50,40).
  cairo_curve_to(cr_, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0), end.x + 2.0 / 3 * (c.x - end.x),
                 end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
}
// A current point is joined to the arc's start by a line. cairo shifts endAngle by full turns
// until it lies in the chosen direction: 0 to pi/2 is a quarter turn unflagged, but three quarters
// with clockwise set.
void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  // With y downward, the platform's "clockwise" flag names the mathematically negative
  // direction, which is cairo's arc_negative.
  if (clockwise) {
    cairo_arc_negative(cr_, center.x, center.y, radius, startAngle, endAngle);
  } else {
    cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
  }
}
void GraphicsContext::addRect(Rect r) { cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height); }

void GraphicsContext::addRoundedRect(Rect r, double radius) {
  r = RectStandardize(r);
  // Half the shorter side is the limit at which neighbouring corners meet: a 100 by 40 rectangle
  // asked for radius 30 gets 20.
  radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
  if (radius <= 0) {
    addRect(r);
    return;
  }
  const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  const double pi = std::numbers::pi;
  // Forgets the current point, so no line runs from an earlier subpath to the first corner. The
  // four arcs then go top right, bottom right, bottom left, top left, and cairo draws the straight
  // sides by joining each arc to the last.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, x1 - radius, y0 + radius, radius, -pi / 2, 0);
  cairo_arc(cr_, x1 - radius, y1 - radius, radius, 0, pi / 2);
  cairo_arc(cr_, x0 + radius, y1 - radius, radius, pi / 2, pi);
  cairo_arc(cr_, x0 + radius, y0 + radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr_);
}

void GraphicsContext::addEllipseInRect(Rect r) {
  r = RectStandardize(r);
  // A zero scale below would make the matrix non-invertible, which is an error in cairo.
  if (r.size.width <= 0 || r.size.height <= 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, r.midX(), r.midY());
  cairo_scale(cr_, r.size.width / 2, r.size.height / 2);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(cr_);
  // The path keeps its shape, as points are transformed when added. Restoring the matrix before
  // any stroke keeps the line width even instead of stretched with the ellipse.
  cairo_restore(cr_);
}

void GraphicsContext::closePath() { cairo_close_path(cr_); }
void GraphicsContext::fillPath() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  paintShape(true);
}
void GraphicsContext::eoFillPath() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  paintShape(true);
  // The other fills and the clips do not set a rule themselves, so they count on winding being in
  // force.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void GraphicsContext::strokePath() { paintShape(false); }
// Intersects with the clip already set and consumes the path; the clip widens again only through
// restoreGState.
void GraphicsContext::clip() { cairo_clip(cr_); }
void GraphicsContext::clipToRect(Rect r) {
  cairo_new_path(cr_);
  addRect(r);
  cairo_clip(cr_);
}

void GraphicsContext::clipToMask(Rect rect, const Image& mask) {
  if (saved_.empty()) {
    // A mask ends with its graphics state, so there must be one to end.
    saveGState();
  }
  // Keeps its own reference to the pixels: the caller's image may go first.
  auto copy = Image::adoptSurface(cairo_surface_reference(mask.surface()), mask.scale());
  // The depth recorded here tells restoreGState which restore ends the mask. It is at least 1,
  // given the save above.
  masks_.push_back({std::move(copy), rect, static_cast<int>(saved_.size())});
  // The group starts as a copy of what lies below, so that blend modes inside it mix with
  // the real backdrop; restoring puts it back through the mask in place of that backdrop.
  cairo_surface_t* backdrop = cairo_get_group_target(cr_);
  // The backdrop had to be fetched first: from here on the group target is the new, empty group.
  // Drawing through cr_ now lands in that group.
  cairo_push_group(cr_);
  cairo_save(cr_);
  // The backdrop is copied in device units, so the caller's matrix must not move or scale it.
  cairo_identity_matrix(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, backdrop, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void GraphicsContext::drawImage(Rect rect, const Image& image) {
  // A zero size would give a non-invertible matrix. Negative sizes pass and mirror the image:
  // width -10 at x = 50 covers 40 to 50, flipped.
  if (rect.size.width == 0 || rect.size.height == 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, rect.origin.x, rect.origin.y);
  cairo_scale(cr_, rect.size.width / image.pixelWidth(), rect.size.height / image.pixelHeight());
  cairo_set_source_surface(cr_, image.surface(), 0, 0);
  // Keeps edge pixels solid when the image is scaled, rather than blending them with transparency.
  // A padded source has no end, hence the clip before painting.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, image.pixelWidth(), image.pixelHeight());
  cairo_clip(cr_);
  cairo_paint_with_alpha(cr_, state_.alpha);
  cairo_restore(cr_);
}

// ---- image contexts

ImageRenderer::ImageRenderer(Size size, double scale, bool opaque)
    : size_(size), scale_(scale > 0 ? scale : Screen::mainScreen()->scale()), opaque_(opaque) {}

// Rounds up so a fractional size is fully covered: 10.2 points at scale 2 need 21 pixels. The
// small slack absorbs floating-point error, as 1.1 * 10 comes out just above 11 and would
// otherwise become 12. Empty sizes still get one pixel.
BitmapPixels BitmapPixelsFor(Size size, double scale) {
  return {std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9))),
          std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)))};
}

namespace {

// A bitmap of size points at scale, black when opaque, and a cairo context on it in points.
cairo_t* NewBitmap(Size size, double scale, bool opaque, cairo_surface_t** surface) {
  const BitmapPixels pixels = BitmapPixelsFor(size, scale);
  *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
  cairo_t* cr = cairo_create(*surface);
  // A new image surface starts fully transparent, so only the opaque case needs painting.
  if (opaque) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_scale(cr, scale, scale);
  // The caller now holds two references, the surface and the context, and has to release or hand
  // on both.
  return cr;
}

}  // namespace

std::shared_ptr<Image> ImageRenderer::image(const std::function<void(GraphicsContext&)>& actions) const {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = NewBitmap(size_, scale_, opaque_, &surface);
  {
    // The inner scope destroys the context before the bitmap is wrapped, so states and masks left
    // open by the actions are ended and reach the image.
    GraphicsContext context(cr);
    if (actions) actions(context);
  }
  cairo_destroy(cr);
  return Image::adoptSurface(surface, scale_);
}

namespace {

// The current-context stack: image contexts own their bitmap and context; a drawing pass
// pushes the context it draws views into, which it owns itself.
struct ImageContextEntry {
  cairo_surface_t* surface;  // null for a pushed context
  // Null for a pushed context, whose owner must keep it alive until PopContext.
  std::unique_ptr<GraphicsContext> owned;
  GraphicsContext* context;
  double scale;
};

// One stack for the whole process, created on first use and without locking. Entries may move as
// it grows, but owned contexts sit on the heap, so pointers to them stay valid.
std::vector<ImageContextEntry>& ImageContexts() {
  static std::vector<ImageContextEntry> stack;
  return stack;
}

}  // namespace

void BeginImageContextWithOptions(Size size, bool opaque, double scale) {
  // Resolved now because the entry also passes the scale on to images taken from it.
  if (scale <= 0) scale = Screen::mainScreen()->scale();
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = NewBitmap(size, scale, opaque, &surface);
  auto context = std::make_unique<GraphicsContext>(cr);
  // Taken before the move below, which leaves the unique_ptr empty.
  GraphicsContext* raw = context.get();
  ImageContexts().push_back({surface, std::move(context), raw, scale});
  // The GraphicsContext holds its own reference, so the bitmap's context lives until
  // EndImageContext.
  cairo_destroy(cr);
}

void PushContext(GraphicsContext& context) { ImageContexts().push_back({nullptr, nullptr, &context, 0}); }

// Removes only a pushed context. With an image context on top it does nothing, so a stray call
// cannot drop a bitmap still in use.
void PopContext() {
  auto& stack = ImageContexts();
  if (!stack.empty() && !stack.back().surface) stack.pop_back();
}

GraphicsContext* GetCurrentContext() {
  auto& stack = ImageContexts();
  return stack.empty() ? nullptr : stack.back().context;
}

// Returns a snapshot: the pixels are copied, so later drawing leaves the image unchanged and the
// context stays current. Drawing under a mask arrives in the bitmap only once its state is
// restored, so restore before calling.
std::shared_ptr<Image> GetImageFromCurrentImageContext() {
  auto& stack = ImageContexts();
  if (stack.empty() || !stack.back().surface) return nullptr;
  cairo_surface_t* surface = stack.back().surface;
  cairo_surface_flush(surface);
  cairo_surface_t* copy = cairo_surface_create_similar_image(
      surface, CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return Image::adoptSurface(copy, stack.back().scale);
}

// The counterpart of PopContext: it leaves a pushed context alone. The owned context goes first,
// since its destructor may still paint open masks into the bitmap.
void EndImageContext() {
  auto& stack = ImageContexts();
  if (stack.empty() || !stack.back().surface) return;
  stack.back().owned.reset();
  cairo_surface_destroy(stack.back().surface);
  stack.pop_back();
}

}  // namespace ui
