/*
 * Renders map tiles in one GL context and composes frames in a second that shares its textures. A
 * tile goes from beginTileOptionsBounds through clip boxes, symbolizer changes and elements to
 * endTile or cancelTile; a frame goes from display through the view's draw callback to layoutFrame
 * and the host's drawFrame, which draws between beginFrame and endFrame. Both sides share glWork_,
 * a recursive mutex that a tile holds from begin to end, while display gives up at once if it is
 * taken. The tile side batches geometry under the current symbolizer, so each change of clip or
 * symbolizer first flushes what was gathered.
 */
#include "mapview/OpenGLRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/Logging.h"
#include "base/Polyline.h"
#include "base/Sprite.h"
#include "base/StringUtil.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "mapview/Tile.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GLContext.h"
#include "platform/ui/GLView.h"
#include "render/Context.h"
#include "render/Fill.h"
#include "render/Fonts.h"
#include "render/Lines.h"
#include "render/Primitives.h"
#include "render/Targets.h"
#include "render/Textures.h"
#include "render/WarmUp.h"
#include "style/Stylesheet.h"

namespace {

// The renderer's own reports are details for whoever debugs it, two levels down so that
// the program's usual debug output stays readable; what went wrong is a warning.
constexpr int kRendererDetailLevel = -2;

// Texts and plates: what the label pass over the tile's edges lays out.
bool IsLabel(int32_t type) { return type == kSymbolizerText || type == kSymbolizerShield; }

// Trailing newlines are stripped so that a report fits one log entry; the empty test comes first
// because back() on an empty string is undefined.
std::string FormatReport(const char* format, va_list args) {
  std::string text;
  base::AppendFormatV(&text, format, args);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void LogDetail(void*, r_context_t*, const char* format, va_list args) {
  LOG_LEVEL(kRendererDetailLevel) << FormatReport(format, args);
}

void LogWarning(void*, r_context_t*, const char* format, va_list args) { LOG(WARNING) << FormatReport(format, args); }

// Core caps and joins by the style record's numbers.
int CoreCap(int32_t cap) { return cap == 1 ? R_LINE_CAP_SQUARE : cap == 2 ? R_LINE_CAP_ROUND : R_LINE_CAP_BUTT; }
// Record 3 gives 2 and 2 gives 1; any other number, 1 included, falls to 0, so a number outside
// the table does not reach the core.
int CoreJoin(int32_t join) { return join == 3 ? 2 : join == 2 ? 1 : 0; }

// Logs the lifetime of a scope from its destructor. The callers declare it before their lock
// guard, so the time includes the wait for glWork_ and the line is written after the lock is
// released.
class Stopwatch {
 public:
  explicit Stopwatch(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    // The steady clock does not jump when the wall clock is set, so the difference cannot be
    // negative.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    LOG_LEVEL(kRendererDetailLevel) << name_ << ": " << ms << "ms";
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the stopwatch; the callers pass
  // string literals.
  const char* name_;
  std::chrono::steady_clock::time_point start_;
};

// The renderer's view: its display draws whatever the renderer is told to draw then.
// Reading its pixels back (a window composing it) is GL work of the frame context too,
// and waits like the rest of it while the tile context works.
class RendererGLView final : public ui::GLView {
 public:
  // The callback and the mutex pointer are filled in after construction. The view does not own the
  // mutex: it belongs to the renderer, which must call detach before it goes away.
  static std::shared_ptr<RendererGLView> create(std::function<void()> draw, std::recursive_mutex* glWork) {
    auto view = make<RendererGLView>();
    view->draw_ = std::move(draw);
    view->glWork_ = glWork;
    return view;
  }
  void drawInRect(ui::Rect) override {
    if (draw_) draw_();
  }
  void drawRect(ui::GraphicsContext& context, ui::Rect dirty) override {
    // Without a mutex, as after detach, the base class draws unlocked and drawInRect has nothing
    // to call.
    if (!glWork_) {
      ui::GLView::drawRect(context, dirty);
      return;
    }
    // The draw callback takes the same mutex again on this thread in layoutFrame and beginFrame,
    // which is why it has to be recursive.
    std::lock_guard<std::recursive_mutex> work(*glWork_);
    ui::GLView::drawRect(context, dirty);
  }
  // The view may outlive its renderer in a view tree; it then draws nothing.
  void detach() {
    // The callback captures the renderer and the mutex is its member, so both would dangle once
    // the renderer is destroyed.
    draw_ = nullptr;
    glWork_ = nullptr;
  }

 private:
  friend class ui::View;
  RendererGLView() = default;
  std::function<void()> draw_;
  std::recursive_mutex* glWork_ = nullptr;
};

}  // namespace

// Touches no GL; Create does that afterwards, where failure can be reported. The label seams are
// read from host_ because the parameter has already been moved from.
OpenGLRenderer::OpenGLRenderer(double scale, Host host)
    : host_(std::move(host)),
      scale_(scale),
      tileSize_(TileSizeForScale(scale)),
      samples_(SamplesForScale(scale)),
      labels_(LabelRenderer::Seams{host_.transliterateName, host_.isRightToLeft, host_.getSprite}) {}

std::unique_ptr<OpenGLRenderer> OpenGLRenderer::Create(double scale, Host host) {
  // Written as a negation so that NaN is refused along with zero and negative scales.
  if (!(scale > 0)) return nullptr;
  std::unique_ptr<OpenGLRenderer> renderer(new OpenGLRenderer(scale, std::move(host)));
  // The order matters: the tile context joins the share group of the view context and is
  // initialised with FGContext_. If either step fails, the destructor frees whatever was made.
  if (!renderer->initDrawContext() || !renderer->initRenderContext()) return nullptr;
  OpenGLRenderer* self = renderer.get();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  // The observers capture a raw pointer, which stays good when the unique_ptr is moved, and the
  // destructor removes them. They are added last, so a renderer that failed to initialise is not
  // notified.
  self->observers_ = {
      center.addObserver(ui::ApplicationWillResignActiveNotification, {},
                         [self](const ns::Notification&) { self->applicationWillResignActive(); }),
      center.addObserver(ui::ApplicationDidEnterBackgroundNotification, {},
                         [self](const ns::Notification&) { self->applicationDidEnterBackground(); }),
      center.addObserver(ui::ApplicationWillEnterForegroundNotification, {},
                         [self](const ns::Notification&) { self->applicationWillEnterForeground(); }),
  };
  return renderer;
}

// Binds the host's callbacks to a map view, replacing any set before in these five fields. The
// view must already be owned by a shared_ptr for shared_from_this to work, so its constructor is
// too early for this call.
std::unique_ptr<OpenGLRenderer> OpenGLRenderer::CreateForMapView(MapView& mapView, double scale, Host host) {
  // Held weakly, so the callbacks do not keep the map view alive; each one locks it anew and has
  // an answer for when it is gone.
  std::weak_ptr<MapView> view = std::static_pointer_cast<MapView>(mapView.shared_from_this());
  // A vanished view gives an empty box, which beginFrame turns into a zero scale, so the frame is
  // just cleared.
  host.renderBounds = [view] {
    auto v = view.lock();
    return v ? v->renderBounds() : Bounds2Cd{{{0, 0}, {0, 0}}};
  };
  host.zoomLevel = [view] {
    auto v = view.lock();
    return v ? v->zoomLevel() : 0u;
  };
  // The fallback colour is copied into the closure now, since host is moved into the renderer
  // below.
  host.tileBackground = [view, fallback = host.bgColorTile] {
    auto v = view.lock();
    return v ? v->bgColorTile() : fallback;
  };
  host.frameBackground = [view, fallback = host.bgColorFrame] {
    auto v = view.lock();
    return v ? v->bgColorFrame() : fallback;
  };
  host.drawFrame = [view] {
    if (auto v = view.lock()) v->drawFrame();
  };
  return Create(scale, std::move(host));
}

OpenGLRenderer::~OpenGLRenderer() {
  // The cast holds because initDrawContext creates view_ as a RendererGLView.
  if (view_) static_cast<RendererGLView*>(view_.get())->detach();
  // Waits for a tile under way on another thread. The guard is released at the end of this body,
  // before the mutex itself is destroyed as a member.
  std::lock_guard<std::recursive_mutex> work(glWork_);
  for (ns::NotificationCenter::Token token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  // The application makes a map view, and so a renderer, more than once: everything the
  // contexts hold goes with them.
  if (TRContext_ && makeTileContextCurrent()) {
    // The cached fonts were created in the tile context, so they go before it does.
    for (auto& [font, rfont] : fontCache_) R_DestroyFont(TRContext_, rfont);
    R_DestroyContext(TRContext_);
  } else if (TRContext_) {
    // The tile context could not be made current, so the fonts are given back without naming a
    // context.
    for (auto& [font, rfont] : fontCache_) R_DestroyFont(nullptr, rfont);
    R_DestroyContext(TRContext_);
  }
  fontCache_.clear();
  ui::GLContext::setCurrentContext(nullptr);
  // The frame context goes last because the tile context was initialised with it.
  if (FGContext_) {
    makeViewContextCurrent();
    R_DestroyContext(FGContext_);
  }
  ui::GLContext::setCurrentContext(nullptr);
}

bool OpenGLRenderer::makeViewContextCurrent() { return viewContext_ && ui::GLContext::setCurrentContext(viewContext_); }
bool OpenGLRenderer::makeTileContextCurrent() {
  return renderContext_ && ui::GLContext::setCurrentContext(renderContext_);
}

// Undoes what beginTileOptionsBounds took. The context is let go before the mutex, as another
// thread may make it current as soon as it has the lock. A mutex must be unlocked by the thread
// that locked it, so a tile has to begin and end on one thread.
void OpenGLRenderer::releaseTileContext() {
  ui::GLContext::setCurrentContext(nullptr);
  // The flag lets cancelTile come here for a tile whose begin already failed and unlocked. It is
  // cleared before the unlock, because the next tile may set it right afterwards.
  if (tileHoldsGLWork_) {
    tileHoldsGLWork_ = false;
    glWork_.unlock();
  }
}

// The core calls this with the renderer given in the init parameters. The tile comes from the
// target's user pointer, which endTile sets before it ends the target.
void OpenGLRenderer::TargetFinished(void* userData, r_context_t*, r_tile* target) {
  auto* self = static_cast<OpenGLRenderer*>(userData);
  if (self->host_.tileFinishedRendering)
    self->host_.tileFinishedRendering(static_cast<tile_t*>(R_GetTargetUser(target)));
}

bool OpenGLRenderer::initDrawContext() {
  LOG_LEVEL(kRendererDetailLevel) << "initDrawContext:";
  viewContext_ = ui::GLContext::create();
  if (!viewContext_ || !makeViewContextCurrent()) return false;
  // layoutFrame runs first so that the viewport and matrix match the drawable before the host
  // draws anything.
  view_ = RendererGLView::create(
      [this] {
        layoutFrame();
        if (host_.drawFrame) host_.drawFrame();
      },
      &glWork_);
  view_->setContext(viewContext_);
  view_->setContentScaleFactor(scale_);
  FGContext_ = R_CreateContext();
  const r_init_params_t params{this, &LogDetail, &OpenGLRenderer::TargetFinished, static_cast<float>(scale_),
                               &LogWarning};
  if (!FGContext_ || R_Init(FGContext_, 32, nullptr, &params) != R_SUCCESS) {
    R_DestroyContext(FGContext_);
    FGContext_ = nullptr;
    ui::GLContext::setCurrentContext(nullptr);
    return false;
  }
  // Pool size, sample count and tile size are set before R_InitTilePool, so that the pool is made
  // with them.
  R_SetParam(FGContext_, R_PARAM_TILE_POOL_SIZE, 25);
  R_SetParam(FGContext_, R_PARAM_SAMPLES, samples_);
  R_SetParam(FGContext_, R_PARAM_TILE_WIDTH, tileSize_);
  R_SetParam(FGContext_, R_PARAM_TILE_HEIGHT, tileSize_);
  // Unlike a failed R_Init above, this leaves FGContext_ set, and the destructor frees it.
  if (R_InitTilePool(FGContext_) != R_SUCCESS) {
    ui::GLContext::setCurrentContext(nullptr);
    return false;
  }
  const Color bg = frameBackground();
  // The frame is cleared opaque whatever the alpha of the colour, while tiles keep the alpha of
  // theirs.
  R_SetClearColor(FGContext_, bg.r, bg.g, bg.b, 1);
  // A context can be current on one thread at a time, so it is let go here for whichever thread
  // draws next.
  ui::GLContext::setCurrentContext(nullptr);
  return true;
}

// Must follow initDrawContext, whose view context is dereferenced here. The share group is what
// lets the frame context draw textures that the tile context rendered.
bool OpenGLRenderer::initRenderContext() {
  renderContext_ = ui::GLContext::create(viewContext_->sharegroup());
  if (!renderContext_ || !makeTileContextCurrent()) return false;
  TRContext_ = R_CreateContext();
  const r_init_params_t params{this, &LogDetail, &OpenGLRenderer::TargetFinished, static_cast<float>(scale_),
                               &LogWarning};
  bool ok = TRContext_ && R_Init(TRContext_, 32, FGContext_, &params) == R_SUCCESS;
  if (ok) {
    const Color bg = tileBackground();
    R_SetClearColor(TRContext_, bg.r, bg.g, bg.b, bg.a);
    R_SetParam(TRContext_, R_PARAM_SAMPLES, samples_);
    R_SetParam(TRContext_, R_PARAM_TILE_WIDTH, tileSize_);
    R_SetParam(TRContext_, R_PARAM_TILE_HEIGHT, tileSize_);
    R_SetParam(TRContext_, R_PARAM_TARGET_WIDTH, tileSize_);
    R_SetParam(TRContext_, R_PARAM_TARGET_HEIGHT, tileSize_);
    ok = R_InitRenderTarget(TRContext_) == R_SUCCESS;
  }
  if (!ok) {
    R_DestroyContext(TRContext_);
    // Cleared so that the destructor does not destroy it a second time.
    TRContext_ = nullptr;
  }
  // While active_ is false, beginTileOptionsBounds refuses tiles and warmUp draws nothing.
  active_ = ok;
  ui::GLContext::setCurrentContext(nullptr);
  return ok;
}

// Sets two fields and leaves the others as the caller had them.
void OpenGLRenderer::getCapabilities(renderer_caps_s* caps) {
  caps->doubleBuffering = true;
  caps->fastCompositing = true;
}

// Renews just the frame's clear colour; the tile colour is read again at the start of each tile.
void OpenGLRenderer::stylesheetChanged() {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  const Color bg = frameBackground();
  if (makeViewContextCurrent()) R_SetClearColor(FGContext_, bg.r, bg.g, bg.b, 1);
}

void OpenGLRenderer::loadFont(const char* path) {
  if (!path) return;
  {
    // The list has its own mutex, so a font can be queued without waiting for the tile that holds
    // glWork_.
    std::lock_guard<std::mutex> guard(pendingFontsLock_);
    pendingFonts_.emplace_back(path);
  }
  // A context is current on one thread at a time: while a tile render holds it, the tile
  // queue takes the font at the start of its next tile.
  std::unique_lock<std::recursive_mutex> work(glWork_, std::try_to_lock);
  if (!work.owns_lock()) return;
  // On the tile's own thread the recursive try_lock succeeds in the middle of a tile. The context
  // is then already current and has to stay so, or the rest of the tile would be drawn without
  // one.
  const bool held = renderContext_ && ui::GLContext::currentContext() == renderContext_;
  if (!held && !makeTileContextCurrent()) return;
  registerPendingFonts();
  if (!held) ui::GLContext::setCurrentContext(nullptr);
}

// Needs the tile context current. The list is swapped out under its lock and registered outside
// it, so threads adding fonts do not wait for the files to be read.
void OpenGLRenderer::registerPendingFonts() {
  std::vector<std::string> fonts;
  {
    std::lock_guard<std::mutex> guard(pendingFontsLock_);
    fonts.swap(pendingFonts_);
  }
  for (const std::string& font : fonts) R_RegisterFontFile(TRContext_, font.c_str());
}

void OpenGLRenderer::loadSprite(sprite_t* sprite) {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  // The state test makes a second call for the same sprite do nothing.
  if (!sprite || sprite->state != kSpriteImage || !makeViewContextCurrent()) return;
  if (r_texture* texture = R_CreateTextureFromImage(FGContext_, sprite->image)) {
    // The image and the texture share one field: once the texture is in, nothing could
    // reach the image to free it, so it goes now.
    sprite->releaseImage();
    sprite->texture = texture;
    sprite->state = kSpriteTexture;
  } else {
    // The state is no longer kSpriteImage, so a failed upload is not tried again here, and the
    // drawing methods skip the sprite.
    sprite->state = kSpriteUnusable;
  }
}

// Ends in kSpriteUnusable rather than kSpriteImage, as the image was released at upload and there
// is nothing left to load from.
void OpenGLRenderer::unloadSprite(sprite_t* sprite) {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (!sprite || sprite->state != kSpriteTexture || !makeViewContextCurrent()) return;
  R_DestroyTexture(FGContext_, sprite->texture);
  sprite->texture = nullptr;
  sprite->state = kSpriteUnusable;
}

// The pool belongs to the frame context, so tiles are taken from it and given back to it there,
// though the tile context fills them. A null result makes beginTileOptionsBounds refuse the tile.
r_tile* OpenGLRenderer::allocTileData() {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (!makeViewContextCurrent()) return nullptr;
  return R_AllocTile(FGContext_);
}

void OpenGLRenderer::releaseTileData(r_tile* tileData) {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (!tileData || !makeViewContextCurrent()) return;
  R_FreeTile(FGContext_, tileData);
}

r_texture* OpenGLRenderer::TileTexture(r_tile* tileData) { return tileData ? tileData->texture : nullptr; }

// Copies a tile's texture out as RGBA with the top row first. When it returns false, the buffer
// and sizes are left as they were.
bool OpenGLRenderer::readTile(r_tile* tileData, std::vector<uint8_t>* rgba, int* width, int* height) {
  const r_texture* texture = TileTexture(tileData);
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (!texture || !makeViewContextCurrent()) return false;
  // The binding is remembered and put back below, since this may run while another framebuffer is
  // in use.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Bound anew so that what the tile context rendered is seen here.
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    const int w = texture->width, h = texture->height;
    std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
    // Rows must be exactly w * 4 bytes apart, because the copy below steps by that amount.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    rgba->resize(bottomUp.size());
    const size_t row = static_cast<size_t>(w) * 4;
    // GL returns the bottom row first, so rows are mirrored: with h = 4, output row 0 comes from
    // row 3 and row 3 from row 0.
    for (int y = 0; y < h; ++y) std::copy_n(&bottomUp[(h - 1 - y) * row], row, &(*rgba)[y * row]);
    *width = w;
    *height = h;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &framebuffer);
  // The frame context caches the bound texture; it was changed behind its back.
  FGContext_->boundTexture = texture->name;
  return complete;
}

// Starts a tile and, on success, leaves glWork_ locked and the tile context current until endTile
// or cancelTile. Each failing path releases both before it returns false, so the caller owes no
// unlock.
bool OpenGLRenderer::beginTileOptionsBounds(tile_t* tile, RenderOptions options, const Bounds2Cd& worldBox) {
  renderOptions_ = options;
  // Held until the tile ends or is cancelled.
  glWork_.lock();
  tileHoldsGLWork_ = true;
  // active_ is false between entering the background and coming back, when the render target is
  // gone.
  if (!active_ || !tile || !makeTileContextCurrent()) {
    releaseTileContext();
    return false;
  }
  // Tile boxes lie on the 32-bit world grid; anything else cannot be a tile.
  constexpr double kWorldMax = 4294967295.0;
  // The negated test also refuses NaN, and the strict comparisons refuse empty or inverted boxes.
  // What passes fits an unsigned, so the casts below cannot overflow.
  if (!(worldBox.b[0].x >= 0 && worldBox.b[0].y >= 0 && worldBox.b[1].x <= kWorldMax && worldBox.b[1].y <= kWorldMax &&
        worldBox.b[0].x < worldBox.b[1].x && worldBox.b[0].y < worldBox.b[1].y)) {
    releaseTileContext();
    return false;
  }
  const Bounds2Ci bounds{{{static_cast<unsigned>(worldBox.b[0].x), static_cast<unsigned>(worldBox.b[0].y)},
                          {static_cast<unsigned>(worldBox.b[1].x), static_cast<unsigned>(worldBox.b[1].y)}}};
  // The target must have been attached beforehand, for instance from allocTileData.
  tile_ = tile->tileData;
  if (!tile_) {
    releaseTileContext();
    return false;
  }
  registerPendingFonts();
  const Color bg = tileBackground();
  R_SetClearColor(TRContext_, bg.r, bg.g, bg.b, bg.a);
  tileBounds_ = bounds;
  tileZoom_ = tile->descriptor.zoom;
  // The half moves a grid point to the middle of its unit, so that points on the tile's edges stay
  // inside it.
  xformDelta_ = {0.5 - bounds.b[0].x, 0.5 - bounds.b[0].y};
  // Both ends of the box belong to the tile, hence the + 1: for 0 to 1023 and 256 pixels the scale
  // is 0.25, and 0 lands at 0.125 and 1023 at 255.875. The cast comes before the subtraction
  // because, for the whole world, 4294967295 + 1 would wrap to 0 in unsigned arithmetic.
  xformScale_ = {tileSize_ / (static_cast<double>(bounds.b[1].x) - bounds.b[0].x + 1),
                 tileSize_ / (static_cast<double>(bounds.b[1].y) - bounds.b[0].y + 1)};
  labels_.beginTile(TRContext_, tileSize_, bounds, options.TransMode);
  labels_.setScale(static_cast<float>(scale_));
  symbolizer_ = nullptr;
  batch_ = false;
  if (R_BeginTarget(TRContext_, tile_, bounds.b[0].x, bounds.b[0].y, bounds.b[1].x - bounds.b[0].x,
                    bounds.b[1].y - bounds.b[0].y) != R_SUCCESS) {
    // With tile_ null, later clip, symbolizer and edge label calls return at once.
    tile_ = nullptr;
    releaseTileContext();
    return false;
  }
  return true;
}

// Ends the open batch, drawing it or, with cancel, dropping it. With reopen the same symbolizer
// starts a new batch, for a change of clip; without it the symbolizer is forgotten and elements
// are ignored until the next symbolizer change.
void OpenGLRenderer::flushBatch(bool cancel, bool reopen) {
  if (symbolizer_ && batch_) {
    R_EndSymbolizer(TRContext_, cancel);
    labels_.batchFlushed();
    if (reopen) {
      R_BeginSymbolizer(TRContext_, symbolizer_->type);
      return;
    }
  }
  if (!reopen) {
    symbolizer_ = nullptr;
    batch_ = false;
  }
}

void OpenGLRenderer::setClipBox(const Bounds2Ci& box) {
  if (!tile_) return;
  // Elements gathered so far belong to the old clip, so they are drawn before it changes.
  flushBatch(false, true);
  // Kept as well as handed to the core, because renderPolygon clips its rings against this box
  // itself.
  clipBounds_ = box;
  R_SetClip(TRContext_, box.b[0].x, box.b[0].y, box.b[1].x - box.b[0].x, box.b[1].y - box.b[0].y);
  labels_.clearDetector();
}

void OpenGLRenderer::unsetClipBox() {
  if (!tile_) return;
  // As in setClipBox, pending elements are drawn while their clip still holds. clipBounds_ keeps
  // the last box, and renderPolygon goes on using it.
  flushBatch(false, true);
  R_ClearClip(TRContext_);
}

// Loads the drawing state for a symbolizer and opens its batch. Each case may clear batch_ to say
// that nothing can be drawn; elements are then skipped until the next change.
void OpenGLRenderer::symbolizerChangedWithStyle(const symbolizer_t* symbolizer, const style_t* style) {
  if (!tile_) return;
  // The previous batch must be drawn before the colours and textures it relies on are replaced.
  flushBatch(false, false);
  // A null symbolizer just closes the batch, and the edge label pass lets through nothing but
  // texts and shields.
  if (!symbolizer || (labels_.gatheringEdgeLabels() && !IsLabel(symbolizer->type))) return;
  symbolizer_ = symbolizer;
  batch_ = true;
  const float opacity = style ? style->opacity : 1.0f;
  r_context_t* ctx = TRContext_;
  auto useSprite = [&](sprite_t* sprite) {
    if (!sprite || sprite->state != kSpriteTexture) {
      batch_ = false;
      return;
    }
    R_SetTexture(ctx, sprite->texture);
    // Corrects for sprites made for another scale: on a scale 2 screen a scale 1 sprite is drawn
    // at 2, and a scale 2 sprite at 1.
    R_SetSpriteScale(ctx, static_cast<float>(scale_ / sprite->scale));
  };
  switch (symbolizer->type) {
    case kSymbolizerPoint: {
      // The stylesheet's install binds every point record to its sprite; the tile queue
      // only reads records that other threads read too. One without a sprite draws none.
      useSprite(static_cast<const point_symbolizer_t*>(symbolizer)->sprite);
      break;
    }
    case kSymbolizerLine: {
      const stroke_t& stroke = static_cast<const line_symbolizer_t*>(symbolizer)->stroke;
      R_SetColor(ctx, stroke.color.r, stroke.color.g, stroke.color.b, stroke.color.a * opacity);
      R_SetTexture(ctx, nullptr);
      // Style widths are in points and tiles in pixels: a width of 1.5 at scale 2 becomes 3.
      R_SetLineWidth(ctx, static_cast<float>(scale_ * stroke.width));
      R_SetLineCap(ctx, CoreCap(stroke.cap));
      R_SetLineJoin(ctx, CoreJoin(stroke.join));
      R_SetDashEnabled(ctx, stroke.dashCount != 0);
      if (stroke.dashCount != 0 && stroke.dashes) {
        // The lengths are scaled in a copy because the style record is shared with other threads.
        // At scale 2 a dash of 4 and a gap of 2 become 8 and 4.
        dashes_.assign(stroke.dashes, stroke.dashes + stroke.dashCount);
        for (float& dash : dashes_) dash = static_cast<float>(dash * scale_);
        R_SetDashPattern(ctx, static_cast<int>(dashes_.size()), dashes_.data());
      }
      break;
    }
    case kSymbolizerPolygon: {
      const Color& fill = static_cast<const polygon_symbolizer_t*>(symbolizer)->fill;
      R_SetColor(ctx, fill.r, fill.g, fill.b, fill.a * opacity);
      R_SetTexture(ctx, nullptr);
      break;
    }
    case kSymbolizerPolygonPattern: {
      const auto* pattern = static_cast<const polygon_pattern_symbolizer_t*>(symbolizer);
      // Patterns carry a sprite name, looked up at each change, whereas a point record carries the
      // sprite itself.
      useSprite(host_.getSprite ? host_.getSprite(pattern->spriteName) : nullptr);
      break;
    }
    case kSymbolizerShield:
    case kSymbolizerText: {
      // Shields share this branch, so a shield record has to be readable as a text_symbolizer_t.
      const auto* text = static_cast<const text_symbolizer_t*>(symbolizer);
      auto found = fontCache_.find(text->font);
      if (found != fontCache_.end()) {
        currFont_ = found->second;
      } else {
        // The cast drops the fraction: size 11 at scale 1.5 is 16.5 and gives a 16 pixel font.
        const int size = static_cast<int>(scale_ * text->font.size);
        currFont_ = R_CreateFontFromName(ctx, text->font.name.c_str(), size, size);
        // A font that cannot be made is tried again at the next change.
        if (currFont_) fontCache_.emplace(text->font, currFont_);
      }
      if (!currFont_) {
        batch_ = false;
        break;
      }
      labels_.setFont(currFont_);
      R_SetColor(ctx, text->fill.r, text->fill.g, text->fill.b, text->fill.a * opacity);
      R_SetHaloColor(ctx, text->haloFill.r, text->haloFill.g, text->haloFill.b, text->haloFill.a);
      R_SetHaloRadius(ctx, static_cast<int>(scale_ * text->haloRadius));
      break;
    }
    default:
      batch_ = false;
      break;
  }
  if (!batch_) {
    symbolizer_ = nullptr;
    return;
  }
  // Opened last, once all the state is in place.
  R_BeginSymbolizer(ctx, symbolizer->type);
}

// From here to endEdgeLabels the symbolizer and element calls pass on just texts and shields. The
// ordinary batch is closed first, so that it does not run into the label pass.
bool OpenGLRenderer::beginEdgeLabels() {
  if (!tile_) return false;
  flushBatch(false, false);
  labels_.beginEdgeLabels();
  return true;
}

void OpenGLRenderer::edgeLabelsFromDataTile(const Bounds2Ci& bounds) { labels_.edgeLabelsFromDataTile(bounds); }

void OpenGLRenderer::endEdgeLabels() {
  if (!tile_) return;
  // Flushed while the label renderer is still gathering, so the last labels end within their own
  // pass.
  flushBatch(false, false);
  labels_.endEdgeLabels();
}

// The symbolizer argument is ignored: the one from the last symbolizerChangedWithStyle counts,
// since its colours, texture and font are what is loaded.
void OpenGLRenderer::renderMapElementWithSymbolizer(const map_obj_t* element, const symbolizer_t*) {
  if (!symbolizer_ || !batch_ || !element) return;
  if (labels_.gatheringEdgeLabels() && !IsLabel(symbolizer_->type)) return;
  switch (symbolizer_->type) {
    case kSymbolizerPoint:
      renderPoint(element);
      break;
    case kSymbolizerLine:
      renderLine(element);
      break;
    case kSymbolizerPolygon:
    case kSymbolizerPolygonPattern:
      renderPolygon(element);
      break;
    case kSymbolizerShield:
      labels_.renderMapElementAsShieldWithSymbolizer(element, *static_cast<const shield_symbolizer_t*>(symbolizer_));
      break;
    case kSymbolizerText:
      labels_.renderMapElementAsTextWithSymbolizer(element, *static_cast<const text_symbolizer_t*>(symbolizer_));
      break;
    default:
      break;
  }
}

void OpenGLRenderer::renderPoint(const map_obj_t* element) {
  // Kind 0 carries its own point; other kinds are drawn at their centre. The point stays in world
  // coordinates, unlike the pixels that renderLine passes.
  const Vec2Ci point =
      MapObjectKind(element) == 0 ? static_cast<const poi_t*>(element)->pt : GetMapObjectCenter(element, nullptr);
  R_DrawSpriteAtPoint(TRContext_, point);
}

void OpenGLRenderer::renderLine(const map_obj_t* element) {
  if (MapObjectKind(element) != 1) return;
  const auto* way = static_cast<const way_t*>(element);
  // Simplifies one path for the tile's zoom, converts it to tile pixels and strokes it. The
  // scratch buffers are members, so their memory is reused from path to path.
  auto stroke = [&](const path_t& path) {
    if (path.count < 2) return;
    tempPoints_.resize(path.count);
    path_t simplified{tempPoints_.data(), 0};
    SimplifyPolyline(&simplified, path, tileZoom_);
    tempPixels_.resize(simplified.count * 2);
    for (uint64_t i = 0; i < simplified.count; ++i) {
      // The origin is taken off in double before narrowing, because a float has 24 bits of
      // precision and cannot hold every 32-bit world coordinate. With a box of 1000 to 1255 on 256
      // pixels, 1010 becomes 10.5.
      tempPixels_[2 * i] = static_cast<float>((xformDelta_.x + simplified.points[i].x) * xformScale_.x);
      tempPixels_[2 * i + 1] = static_cast<float>((xformDelta_.y + simplified.points[i].y) * xformScale_.y);
    }
    R_StrokePolyline(TRContext_, tempPixels_.data(), static_cast<int>(simplified.count));
  };
  const path_t* outer = WayOuterPaths(way);
  for (unsigned i = 0; i < WayOuterPathCount(way); ++i) stroke(outer[i]);
  const path_t* inner = WayInnerPaths(way);
  for (unsigned i = 0; i < WayInnerPathCount(way); ++i) stroke(inner[i]);
}

void OpenGLRenderer::renderPolygon(const map_obj_t* element) {
  if (MapObjectKind(element) != 1) return;
  const auto* way = static_cast<const way_t*>(element);
  std::vector<std::vector<Vec2Ci>> storage;
  std::vector<path_t> outerRings, innerRings;
  auto clip = [&](const path_t& ring, std::vector<path_t>* out) {
    if (ring.count < 3) return;
    // Clipping can add corners where edges cross the box, so the buffer is sized by
    // ClipPolygonCapacity and not by the ring's own count.
    std::vector<Vec2Ci> points(ClipPolygonCapacity(ring.count));
    path_t clipped{points.data(), 0};
    if (!ClipPolygonToBounds(&clipped, points.size(), ring, clipBounds_.b[0], clipBounds_.b[1])) return;
    if (clipped.count < 3) return;
    // Simplified after clipping, so just the part within the box is worked on.
    SimplifyPolylineInPlace(&clipped, tileZoom_);
    storage.push_back(std::move(points));
    // The ring points into the buffer that storage now owns. Moving a vector keeps its heap block,
    // so the pointer stays good until storage is destroyed, after the fill.
    out->push_back({storage.back().data(), clipped.count});
  };
  storage.reserve(WayOuterPathCount(way) + WayInnerPathCount(way));
  const path_t* outer = WayOuterPaths(way);
  for (unsigned i = 0; i < WayOuterPathCount(way); ++i) clip(outer[i], &outerRings);
  const path_t* inner = WayInnerPaths(way);
  for (unsigned i = 0; i < WayInnerPathCount(way); ++i) clip(inner[i], &innerRings);
  // With no outer ring left in the box, the inner ones have nothing to cut holes in.
  if (outerRings.empty()) return;
  R_FillPolygons(TRContext_, outerRings.data(), static_cast<int>(outerRings.size()), innerRings.data(),
                 static_cast<int>(innerRings.size()));
}

void OpenGLRenderer::endTile(tile_t* tile) {
  if (!tile_) {
    // Without an open target there is nothing to finish, but the owner still has to hear that the
    // tile is over, and cancelTile tells it.
    cancelTile(tile);
    return;
  }
  flushBatch(false, false);
  tile->tileData = tile_;
  // Must come before R_EndTarget, as TargetFinished reads the tile from here.
  R_SetTargetUser(tile_, tile);
  R_EndTarget(TRContext_, false);  // the target-finished callback tells the owner
  tile_ = nullptr;
  releaseTileContext();
}

void OpenGLRenderer::cancelTile(tile_t* tile) {
  if (tile_) {
    // The gathered elements are dropped, not drawn, since the target is about to be abandoned.
    flushBatch(true, false);
    R_EndTarget(TRContext_, true);
  }
  symbolizer_ = nullptr;
  batch_ = false;
  tile_ = nullptr;
  releaseTileContext();
  // Called after glWork_ is released, so a slow callback does not hold up the frame.
  if (host_.tileFinishedRendering) host_.tileFinishedRendering(tile);
}

void OpenGLRenderer::warmUp(r_tile* target) {
  // Like a tile, the warm-up holds the GL work while it draws: the rasteriser must not draw
  // with both contexts at once.
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (active_ && target && makeTileContextCurrent()) R_WarmUp(TRContext_, target);
  ui::GLContext::setCurrentContext(nullptr);
}

// Taking the lock waits for a tile being rendered on another thread. Nothing here keeps a new tile
// from starting once the lock is released.
void OpenGLRenderer::finishTiles() {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  makeTileContextCurrent();
  ui::GLContext::setCurrentContext(nullptr);
}

void OpenGLRenderer::applicationWillResignActive() {
  Stopwatch watch("applicationWillResignActive");
  std::lock_guard<std::recursive_mutex> work(glWork_);
  // glFinish blocks until the GPU has carried out the commands issued so far, so none are
  // outstanding when the application goes inactive.
  if (makeTileContextCurrent()) glFinish();
  ui::GLContext::setCurrentContext(nullptr);
}

void OpenGLRenderer::applicationDidEnterBackground() {
  Stopwatch watch("applicationDidEnterBackground");
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (view_) view_->deleteDrawable();
  // The render target is shut down before glFinish, so that its commands are completed too.
  // Clearing active_ turns tiles away until the application returns to the foreground.
  if (makeTileContextCurrent()) {
    R_ShutdownRenderTarget(TRContext_);
    glFinish();
    active_ = false;
  }
  ui::GLContext::setCurrentContext(nullptr);
}

void OpenGLRenderer::applicationWillEnterForeground() {
  Stopwatch watch("applicationWillEnterForeground");
  std::lock_guard<std::recursive_mutex> work(glWork_);
  // If the target cannot be made again, active_ stays false and tiles go on being refused.
  if (makeTileContextCurrent()) active_ = R_InitRenderTarget(TRContext_) == R_SUCCESS;
  ui::GLContext::setCurrentContext(nullptr);
}

std::shared_ptr<ui::View> OpenGLRenderer::rendererView() { return view_; }

void OpenGLRenderer::display() {
  // While the tile context works the frame is not drawn: it stays due, for the next tick
  // or the end of the tile.
  std::unique_lock<std::recursive_mutex> work(glWork_, std::try_to_lock);
  if (!work.owns_lock()) return;
  // The view's drawRect locks glWork_ again on this thread, which the recursive mutex allows.
  if (view_) view_->display();
}

void OpenGLRenderer::layoutFrame() {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (!view_ || !makeViewContextCurrent()) return;
  // The view binds textures of its own when it makes its drawable, behind the frame
  // context's cache of the bound texture.
  FGContext_->boundTexture = 0;
  // The viewport is in drawable pixels while the matrix below works in points, so frame
  // coordinates do not depend on the screen scale.
  R_SetViewport(FGContext_, 0, 0, view_->drawableWidth(), view_->drawableHeight());
  frameWidth_ = static_cast<float>(view_->bounds().size.width);
  frameHeight_ = static_cast<float>(view_->bounds().size.height);
  // An empty view would divide by zero below, so it keeps the previous projection.
  if (!(frameWidth_ > 0) || !(frameHeight_ > 0)) return;
  const float w = frameWidth_, h = frameHeight_;
  // Maps points to GL's -1 to 1 range with the origin at the bottom left: for a width of 320, x =
  // 0 gives -1, 160 gives 0 and 320 gives 1.
  frameOrtho_ = {{{2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, -1, 0}, {-1, -1, 0, 1}}};
  const Mat4<float> m = frameOrtho_ * frameTransform_;
  R_SetMatrix(FGContext_, &m.mat[0].x);
}

void OpenGLRenderer::setFrameTransform(const Mat4<float>& transform) {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  // Stored before the context test, so that the next layoutFrame applies it even if the context
  // cannot be made current now.
  frameTransform_ = transform;
  if (!makeViewContextCurrent()) return;
  const Mat4<float> m = frameOrtho_ * frameTransform_;
  R_SetMatrix(FGContext_, &m.mat[0].x);
}

// Fixes the mapping from world to frame for the drawing calls that follow. They neither lock nor
// set the context themselves, so they rely on this call and on the lock held around the view's
// drawing.
void OpenGLRenderer::beginFrame() {
  std::lock_guard<std::recursive_mutex> work(glWork_);
  if (!makeViewContextCurrent()) return;
  // Without a host callback the world box equals the frame, which makes the scale 1.
  const Bounds2Cd renderBounds =
      host_.renderBounds ? host_.renderBounds() : Bounds2Cd{{{0, 0}, {frameWidth_, frameHeight_}}};
  const double worldWidth = renderBounds.b[1].x - renderBounds.b[0].x;
  const double worldHeight = renderBounds.b[1].y - renderBounds.b[0].y;
  // An empty world box would make the transform infinite; the frame is then cleared only.
  frameXFormDelta_ = {0.5 - renderBounds.b[0].x, 0.5 - renderBounds.b[0].y};
  // A frame 320 points wide showing 640 world units gets a scale of 0.5. No unit is added to the
  // width here, unlike in the tile's scale.
  frameXFormScale_ = {worldWidth > 0 ? frameWidth_ / worldWidth : 0, worldHeight > 0 ? frameHeight_ / worldHeight : 0};
  // For an empty box the far edge is passed as the near edge plus 1, so the core does not get a
  // range of zero size.
  R_BeginFrame(FGContext_, 0, 0, frameWidth_, frameHeight_, renderBounds.b[0].x, renderBounds.b[0].y,
               worldWidth > 0 ? renderBounds.b[1].x : renderBounds.b[0].x + 1,
               worldHeight > 0 ? renderBounds.b[1].y : renderBounds.b[0].y + 1);
}

void OpenGLRenderer::endFrame() { R_EndFrame(FGContext_); }

// The rectangle is already in frame points, so no world mapping is applied.
void OpenGLRenderer::drawTileInRectOpacity(r_tile* data, ui::Rect rect, float opacity) {
  if (!data) return;
  R_DrawTile(FGContext_, data, static_cast<float>(rect.origin.x), static_cast<float>(rect.origin.y),
             static_cast<float>(rect.size.width), static_cast<float>(rect.size.height), opacity);
}

// Takes a world box: with the frame starting at 0 and a scale of 0.5, 100 to 300 becomes 50.25 to
// 150.25.
void OpenGLRenderer::fillRectWithColor(const Bounds2Cd& box, const Color& color) {
  const float minX = static_cast<float>((frameXFormDelta_.x + box.b[0].x) * frameXFormScale_.x);
  const float minY = static_cast<float>((frameXFormDelta_.y + box.b[0].y) * frameXFormScale_.y);
  const float maxX = static_cast<float>((frameXFormDelta_.x + box.b[1].x) * frameXFormScale_.x);
  const float maxY = static_cast<float>((frameXFormDelta_.y + box.b[1].y) * frameXFormScale_.y);
  if (minX > maxX || minY > maxY) return;
  R_SetColor(FGContext_, color.r, color.g, color.b, color.a);
  R_FillRect(FGContext_, minX, minY, maxX - minX, maxY - minY);
}

// Draws a world path over the frame with round caps. All the line state is set each time, so
// nothing is left over from an earlier draw.
void OpenGLRenderer::drawPathWithColorAndWidthOptimize(Path<unsigned int> path, const Color& color, float width,
                                                       bool optimize) {
  if (path.count < 2 || !path.points) return;
  path_t points = path;
  if (optimize) {
    tempFramePoints_.resize(path.count);
    path_t simplified{tempFramePoints_.data(), 0};
    // Simplification depends on the zoom, and without a host callback zoom 0 is used.
    SimplifyPolyline(&simplified, path, host_.zoomLevel ? host_.zoomLevel() : 0);
    points = simplified;
  }
  tempFramePixels_.resize(points.count * 2);
  for (uint64_t i = 0; i < points.count; ++i) {
    tempFramePixels_[2 * i] = static_cast<float>((frameXFormDelta_.x + points.points[i].x) * frameXFormScale_.x);
    tempFramePixels_[2 * i + 1] = static_cast<float>((frameXFormDelta_.y + points.points[i].y) * frameXFormScale_.y);
  }
  R_SetColor(FGContext_, color.r, color.g, color.b, color.a);
  R_SetTexture(FGContext_, nullptr);
  // Used as given, in frame points; tile strokes are multiplied by scale_ because they are in
  // pixels.
  R_SetLineWidth(FGContext_, width);
  R_SetLineCap(FGContext_, R_LINE_CAP_ROUND);
  R_SetLineJoin(FGContext_, 1);
  R_SetDashEnabled(FGContext_, false);
  R_DrawPolyline(FGContext_, tempFramePixels_.data(), static_cast<int>(points.count));
}

void OpenGLRenderer::drawSpriteAtSizeAlpha(sprite_t* sprite, Vec2<float> position, Vec2<float> size, float alpha) {
  // Skips sprites that loadSprite has not uploaded or unloadSprite has dropped, as their texture
  // field holds nothing to draw.
  if (!sprite || sprite->state != kSpriteTexture) return;
  R_DrawSprite(FGContext_, sprite->texture, position.x, position.y, size.x, size.y, alpha);
}

void OpenGLRenderer::drawSpriteBatchAtSizeAlpha(sprite_t* sprite, const std::vector<Vec2<float>>& positions,
                                                Vec2<float> size, float alpha) {
  if (!sprite || sprite->state != kSpriteTexture || positions.empty()) return;
  // Positions are packed as x, y pairs for a single core call. The buffer is shared with path
  // drawing, so its contents last until the next user refills it.
  tempFramePixels_.resize(positions.size() * 2);
  for (size_t i = 0; i < positions.size(); ++i) {
    tempFramePixels_[2 * i] = positions[i].x;
    tempFramePixels_[2 * i + 1] = positions[i].y;
  }
  R_DrawSpriteBatch(FGContext_, sprite->texture, tempFramePixels_.data(), static_cast<int>(positions.size()), size.x,
                    size.y, alpha);
}

void OpenGLRenderer::drawRectWithColor(const Bounds2Cd& box, const Color& color) {
  // World boxes beyond the 32-bit grid are pinned to it rather than wrapped.
  auto grid = [](double v) {
    // A coordinate of -5 becomes 0 and 5000000000 becomes 4294967295; casting them unclamped would
    // be undefined.
    return static_cast<unsigned>(std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<unsigned>::max())));
  };
  // Also refuses NaN, which clamp would let through to the cast in grid.
  if (!(box.b[0].x <= box.b[1].x) || !(box.b[0].y <= box.b[1].y)) return;
  R_SetColor(FGContext_, color.r, color.g, color.b, color.a);
  R_DrawRectOutline(FGContext_, {{{grid(box.b[0].x), grid(box.b[0].y)}, {grid(box.b[1].x), grid(box.b[1].y)}}});
}

void OpenGLRenderer::drawLineWithColor(Path<unsigned int>, const Color&) {}

// Centre, radius and thickness go to the core unchanged, in frame points and not world units.
void OpenGLRenderer::drawCircleRadiusThicknessColor(ui::Point center, float radius, float thickness,
                                                    const Color& color) {
  R_SetColor(FGContext_, color.r, color.g, color.b, color.a);
  R_DrawCircle(FGContext_, static_cast<float>(center.x), static_cast<float>(center.y), radius, thickness);
}
