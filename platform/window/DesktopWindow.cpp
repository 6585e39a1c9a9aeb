#include "platform/window/DesktopWindow.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceRotation.h"
#include "platform/ui/GLContext.h"
#include "platform/ui/GLView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "platform/window/DisplayLoss.h"
#include "platform/window/InputMapper.h"
#include "platform/window/PaintedRects.h"

namespace desktop {

namespace {

const char kVertexShader[] = R"(
attribute vec2 corner;
uniform vec4 rect;     // x, y, width, height in clip space
uniform vec4 texRect;  // s0, t0, s1, t1
varying vec2 texCoord;
void main() {
  gl_Position = vec4(rect.xy + corner * rect.zw, 0.0, 1.0);
  texCoord = mix(texRect.xy, texRect.zw, corner);
}
)";

// Cairo's pixels are premultiplied BGRA in memory; GL's own textures are RGBA. The frame
// is composed in the byte order of the window's surface, so it goes out without a pass of
// its own to reorder it.
const char kFragmentShader[] = R"(
precision mediump float;
uniform sampler2D texture;
uniform bool swizzle;
varying vec2 texCoord;
void main() {
  vec4 c = texture2D(texture, texCoord);
  gl_FragColor = swizzle ? c.bgra : c;
}
)";

GLuint Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The views that show, in the order they paint.
void PaintOrder(ui::View& view, std::vector<const ui::View*>& order) {
  order.push_back(&view);
  for (const auto& subview : view.subviews()) {
    if (!subview->isHidden() && subview->alpha() > 0) PaintOrder(*subview, order);
  }
}

// The first GL view that shows, or null. Its texture is composed as the rectangle its
// bounds cover in the window: the map view, full-screen and untransformed, needs no more.
ui::GLView* FirstGLView(const std::vector<const ui::View*>& order) {
  for (const ui::View* view : order) {
    if (auto* gl = dynamic_cast<const ui::GLView*>(view)) return const_cast<ui::GLView*>(gl);
  }
  return nullptr;
}

// What decides whether the planes must be painted again: the tree's shape and geometry,
// the GL view that splits them, and every view that asked to be redrawn.
size_t TreeState(const std::vector<const ui::View*>& order, const ui::View* glView, bool& needsDisplay) {
  size_t hash = order.size() ^ std::hash<const void*>()(glView);
  auto mix = [&hash](double value) { hash = hash * 1000003u ^ std::hash<double>()(value); };
  for (const ui::View* view : order) {
    hash = hash * 1000003u ^ std::hash<const void*>()(view);
    const ui::Rect frame = view->frame(), bounds = view->bounds();
    for (double v : {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height, bounds.origin.x,
                     bounds.origin.y, view->alpha()})
      mix(v);
    const ui::AffineTransform t = view->transform();
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) mix(v);
    if (view != glView && view->needsDisplay()) needsDisplay = true;
  }
  return hash;
}

// Two fingers about a pointer over the map land on the map: the view hit there, the GL
// view or the view that holds it, must be hit under each finger too. Elsewhere any place
// on the screen will do.
InputMapper::LandsOn MapLanding(ui::Point pointer) {
  ui::Window* window = ui::Window::keyWindow();
  if (!window) return {};
  window->layoutIfNeeded();
  std::vector<const ui::View*> order;
  PaintOrder(*window, order);
  const ui::GLView* glView = FirstGLView(order);
  if (!glView) return {};
  const std::shared_ptr<ui::View> under = window->hitTest(window->convertPointFromView(pointer, nullptr), nullptr);
  if (!under || (under.get() != glView && under.get() != glView->superview().get())) return {};
  return [window, map = under.get()](ui::Point finger) {
    const std::shared_ptr<ui::View> hit = window->hitTest(window->convertPointFromView(finger, nullptr), nullptr);
    return hit.get() == map;
  };
}

// The device's screen in points.
ui::Size ScreenSize() {
  const ui::DeviceOptions& device = ui::DeviceOptions::current();
  return {static_cast<double>(device.screenWidth), static_cast<double>(device.screenHeight)};
}

// The least a window shows of its screen, resized or fitted to a small display.
constexpr double kSmallestZoom = 0.25;

// The largest zoom up to 1 at which the screen fits the first display's usable area (its
// bounds less the panels a desktop keeps), with room for the frame a window manager puts
// round the window: a title bar above it, thin sides.
double FittingZoom() {
  constexpr int kFrameWidth = 16, kFrameHeight = 48;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= kFrameWidth || usable.h <= kFrameHeight) return 1;
  const ui::Size screen = ScreenSize();
  const double zoom = std::min({1.0, (usable.w - kFrameWidth) / screen.width, (usable.h - kFrameHeight) / screen.height});
  return std::max(kSmallestZoom, zoom);
}

PixelRect Intersection(PixelRect a, PixelRect b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// What is left of `rect` with `hole` cut out: up to four rectangles.
void Subtract(PixelRect rect, PixelRect hole, std::vector<PixelRect>& out) {
  const PixelRect cut = Intersection(rect, hole);
  if (cut.empty()) {
    if (!rect.empty()) out.push_back(rect);
    return;
  }
  const PixelRect pieces[] = {
      {rect.x, rect.y, rect.width, cut.y - rect.y},                                           // above
      {rect.x, cut.y + cut.height, rect.width, rect.y + rect.height - (cut.y + cut.height)},  // below
      {rect.x, cut.y, cut.x - rect.x, cut.height},                                            // left
      {cut.x + cut.width, cut.y, rect.x + rect.width - (cut.x + cut.width), cut.height},      // right
  };
  for (const PixelRect& piece : pieces) {
    if (!piece.empty()) out.push_back(piece);
  }
}

// A plane's bitmap and its texture. The bitmap is kept from one painting to the next: a
// new one of the window's size each time cost as much as painting it (its pages mapped,
// zeroed and unmapped again). Both stay zero outside what was painted into them, so that
// only the rows painted then or before are cleared and uploaded again.
class Plane {
 public:
  Plane() = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  ~Plane() {
    release();
    if (surface_) cairo_surface_destroy(surface_);
  }
  // Gives up the texture, in the window's context; the bitmap is kept for the next painting.
  void release() {
    if (texture_) glDeleteTextures(1, &texture_);
    texture_ = 0;
    textureWidth_ = textureHeight_ = 0;
  }
  GLuint texture() const { return texture_; }
  // Where the plane has anything to show, in its own pixels; its size.
  const std::vector<PixelRect>& painted() const { return painted_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Paints the plane anew: a bitmap of size (points) at scale, as large as an image
  // renderer's would be, transparent where nothing is drawn.
  void paint(ui::Size size, double scale, const std::function<void(ui::GraphicsContext&)>& actions) {
    const auto [w, h] = ui::BitmapPixelsFor(size, scale);
    if (surface_ && (w != width_ || h != height_)) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    if (surface_) {
      // Every pixel outside the rectangles found last time is still zero.
      cairo_surface_flush(surface_);
      unsigned char* data = cairo_image_surface_get_data(surface_);
      const int stride = cairo_image_surface_get_stride(surface_);
      for (const PixelRect& rect : painted_) {
        for (int y = rect.y; y < rect.y + rect.height; ++y)
          std::memset(data + static_cast<size_t>(y) * stride + static_cast<size_t>(rect.x) * 4, 0,
                      static_cast<size_t>(rect.width) * 4);
      }
      cairo_surface_mark_dirty(surface_);
    } else {
      painted_.clear();
      width_ = height_ = 0;
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);  // zeroed
      if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
      }
    }
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, scale, scale);
    {
      ui::GraphicsContext context(cr);
      if (actions) actions(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    painted_ = PaintedRects(cairo_image_surface_get_data(surface_), w, h, cairo_image_surface_get_stride(surface_));
    width_ = w;
    height_ = h;
  }

  // Puts what was painted last into the texture, in the window's context.
  void upload() {
    if (!surface_) {
      release();
      return;
    }
    const int w = width_, h = height_;
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    if (!texture_) {
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The rows with anything in them now; those that had something before are to be
    // cleared in the texture too, so that it holds the bitmap whole.
    Rows rows;
    if (!painted_.empty()) rows = {painted_.front().y, painted_.back().y + painted_.back().height};
    const bool whole = textureWidth_ != w || textureHeight_ != h;
    const Rows band = whole ? Rows{0, h} : rows.joined(textureRows_);
    textureRows_ = rows;
    textureWidth_ = w;
    textureHeight_ = h;
    if (band.empty()) return;
    const int count = band.bottom - band.top;
    const unsigned char* first = data + static_cast<size_t>(band.top) * stride;
    std::vector<unsigned char> packed;
    if (stride != w * 4) {
      // ES 2 has no row length for uploads: pack the rows first.
      packed.resize(static_cast<size_t>(w) * count * 4);
      for (int y = 0; y < count; ++y)
        std::copy_n(first + static_cast<size_t>(y) * stride, w * 4, &packed[static_cast<size_t>(y) * w * 4]);
      first = packed.data();
    }
    if (whole)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, first);
    else
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, band.top, w, count, GL_RGBA, GL_UNSIGNED_BYTE, first);
  }

 private:
  // Rows [top, bottom) of the bitmap.
  struct Rows {
    int top = 0, bottom = 0;
    bool empty() const { return bottom <= top; }
    // The rows from the first of either to the last of either.
    Rows joined(Rows other) const {
      if (empty()) return other;
      if (other.empty()) return *this;
      return {std::min(top, other.top), std::max(bottom, other.bottom)};
    }
  };
  cairo_surface_t* surface_ = nullptr;
  std::vector<PixelRect> painted_;
  int width_ = 0, height_ = 0;
  GLuint texture_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0;
  Rows textureRows_;  // the rows of the texture that may not be zero
};

class DesktopWindow : public ui::DesktopHost {
 public:
  ~DesktopWindow() override;
  bool open(std::optional<double> zoom, std::string& error) override;
  bool writeScreenshot(const std::string& path) override;
  void sendTouches(ui::TouchPhase phase, const std::vector<ui::Point>& points, double timestamp) override;
  bool pressKey(const std::string& key) override;
  void runEnds(int status) override { exitOnDisplayLoss(status); }
  void bringForward() override;

 private:
  void frame();
  // Ends the run when the display has gone; whether it has.
  bool endIfDisplayLost();
  // Ends the run when the window was closed or destroyed from outside; whether it was.
  bool endIfWindowGone();
  // Says why in one line, saves and ends the run; once.
  void end(const char* why);
  void pumpEvents();
  // The window is now w x h pixels: the screen is scaled to fit it, its aspect kept, and
  // lies centred in it. A window the desktop leaves free to size is asked to take the
  // screen's size; a maximised or full-screen one keeps the size it was given.
  void resized(int w, int h);
  // The zoom at which the screen fits the window, and the screen's place in it.
  void fitScreen();
  void handle(HostCommand command);
  bool bindWindowContext();
  // Draws the frame into the back buffer; unless forced, only when it would differ from
  // the one shown last. Whether it drew.
  bool compose(bool force);
  // Puts the frame that compose has just drawn into the window. Whether it went out.
  bool present();
  // The framebuffer a frame is composed into, as large as the window; false when GL has
  // none to give.
  bool bindTarget();
  void drawQuad(GLuint texture, ui::Rect pixels, bool fromCairo, bool flipped);
  // The plane over the whole window, drawn only within rect (window pixels, rows from the top).
  void drawPlane(const Plane& plane, PixelRect rect);
  // Where a plane has anything to show, in window pixels.
  std::vector<PixelRect> paintedInWindow(const Plane& plane) const;
  // The composed frame, rows from the top, in the surface's byte order.
  std::vector<uint8_t> readFrame();
  std::shared_ptr<ui::Image> readBackBuffer();
  // The screen's size in the window, in pixels.
  int pixelWidth() const;
  int pixelHeight() const;
  // The screen's place in the window: its top left corner, in pixels, and its rectangle.
  int originX() const { return (windowWidth_ - pixelWidth()) / 2; }
  int originY() const { return (windowHeight_ - pixelHeight()) / 2; }
  PixelRect screenRect() const { return {originX(), originY(), pixelWidth(), pixelHeight()}; }

  double zoom_ = 1;
  SDL_Window* window_ = nullptr;
  // The window's size in pixels, as the desktop gave it; the frame is as large, its
  // pixels outside the screen cleared.
  int windowWidth_ = 0, windowHeight_ = 0;
  // The context's own window, never shown: a GL window's swap goes through the display
  // connection whole (on X11 with the software rasteriser, one put request of the whole
  // back buffer a frame); the window's surface goes through shared memory.
  SDL_Window* glWindow_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint target_ = 0, targetTexture_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0;
  bool bgra_ = true;  // the frame is composed as B, G, R, A bytes, as X11's surfaces hold them
  EGLDisplay eglDisplay_ = EGL_NO_DISPLAY;
  EGLSurface eglSurface_ = EGL_NO_SURFACE;
  EGLContext eglContext_ = EGL_NO_CONTEXT;
  bool sharing_ = false;
  GLuint program_ = 0;
  GLuint quad_ = 0;
  GLint cornerAttribute_ = -1, rectUniform_ = -1, texRectUniform_ = -1, swizzleUniform_ = -1, textureUniform_ = -1;
  InputMapper mapper_;
  ui::TouchInjector scriptedFingers_;  // scripted touches of more than one finger
  std::shared_ptr<ns::Timer> frameTimer_;
  Plane below_, above_;
  size_t treeState_ = 0;
  bool planesValid_ = false;
  int screenshots_ = 0;
  std::shared_ptr<ui::GLFence> lastFence_;  // kept, so a new frame's fence is a new object
  // What the frame shown last was made of, to tell whether the next one would be the same.
  struct Shown {
    const ui::Window* window = nullptr;
    const ui::GLView* glView = nullptr;
    unsigned glTexture = 0;
    const ui::GLFence* glFrame = nullptr;
    bool operator==(const Shown&) const = default;
  };
  Shown shown_;
  bool showAgain_ = true;  // nothing shown yet, or the desktop asked for the window again
  FrameCounts counts_;
  // The display went away: nothing more is drawn, and nothing of the window is released
  // through a connection that is gone.
  std::atomic<bool> displayLost_{false};
  bool closeAsked_ = false;  // the desktop asked the window to close
  bool ended_ = false;

  friend FrameCounts desktop::frameCounts(const ui::DesktopHost& host);
};

DesktopWindow::~DesktopWindow() {
  if (frameTimer_) frameTimer_->invalidate();
  // The display may have gone while the program saved (a closing session ends the server
  // and signals its clients together), unseen until now. One round trip finds out before
  // anything is released through it: a release would wait for an answer that never comes.
  // (Once everything is saved, as now, a loss met later ends the process: see runEnds.)
  if (window_) checkDisplay(window_);
  if (!displayLost_ && window_) syncDisplay(window_);
  if (displayLost_) return;
  // A test that takes the display away just as the window is released has the process
  // stop itself here, after the last look, so that the release meets the broken
  // connection however fast the machine is.
  if (std::getenv("ORVANTA_HOLD_AT_WINDOW_RELEASE")) raise(SIGSTOP);
  lastFence_.reset();
  if (context_) {
    if (bindWindowContext()) {
      below_.release();
      above_.release();
      if (program_) glDeleteProgram(program_);
      if (quad_) glDeleteBuffers(1, &quad_);
      if (target_) glDeleteFramebuffers(1, &target_);
      if (targetTexture_) glDeleteTextures(1, &targetTexture_);
    }
    SDL_GL_MakeCurrent(glWindow_, nullptr);
    // The views' contexts share with this one and may outlive the window (their owners
    // are released later); EGL keeps a shared namespace until its last context goes.
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
  // A window destroyed from outside answers its own destruction with an error; it is
  // taken now, while the handler that expects it is still in place.
  if (glWindow_ && !displayLost_) syncDisplay(glWindow_);
  // The context's window and the video subsystem stay to the process's end. SDL would
  // terminate the EGL display with the last GL window, and close the connection it works
  // through with the subsystem: under the views' contexts, which other threads may still
  // hold (a map's tiles are drawn on a queue of their own) and whose owners are released
  // after the window. The display is the process's, as the views' own is when there is
  // no window.
  finishWithDisplay(displayLost_);
}

void DesktopWindow::resized(int w, int h) {
  showAgain_ = true;
  windowWidth_ = w;
  windowHeight_ = h;
  // The size the window was given (a pixel either way, as the zoom rounds) changes nothing.
  if (std::abs(w - pixelWidth()) > 1 || std::abs(h - pixelHeight()) > 1) {
    fitScreen();
    // The screen's aspect: a window free to size is given the size the screen takes in it.
    // A window manager gives a maximised window its own size, whatever it is asked for.
    const bool held = (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
    if (!held && (w != pixelWidth() || h != pixelHeight())) SDL_SetWindowSize(window_, pixelWidth(), pixelHeight());
  }
  mapper_.setOrigin({static_cast<double>(originX()), static_cast<double>(originY())});
}

void DesktopWindow::fitScreen() {
  const ui::Size screen = ScreenSize();
  const double zoom =
      std::max(kSmallestZoom, std::min(windowWidth_ / screen.width, windowHeight_ / screen.height));
  if (zoom != zoom_) {
    zoom_ = zoom;
    mapper_.setZoom(zoom);
    planesValid_ = false;
  }
  mapper_.setOrigin({static_cast<double>(originX()), static_cast<double>(originY())});
}

int DesktopWindow::pixelWidth() const {
  return static_cast<int>(std::lround(ui::DeviceOptions::current().screenWidth * zoom_));
}

int DesktopWindow::pixelHeight() const {
  return static_cast<int>(std::lround(ui::DeviceOptions::current().screenHeight * zoom_));
}

bool DesktopWindow::open(std::optional<double> zoom, std::string& error) {
  zoom_ = zoom.value_or(1);
  mapper_ = InputMapper(zoom_);
  mapper_.setScreenSource(ScreenSize);
  mapper_.setLandingSource(MapLanding);
  mapper_.setScrollSource([](ui::Point pointer, ui::Point delta) {
    ui::Window* window = ui::Window::keyWindow();
    return window && WheelScroll(*window, pointer, delta);
  });
  // SDL's GLX path cannot make ES contexts under every X server; EGL can.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  // The launcher handles SIGTERM and SIGINT in every mode; SDL would turn them into a
  // quit event that only the next frame sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // SDL falls back to its invisible driver when there is no display; a person asking for
  // a window should hear that instead of waiting for one that never shows.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && SDL_strcmp(driver, "offscreen") == 0 && !(asked && SDL_strcmp(asked, "offscreen") == 0)) {
    error = "no display to show it on (SDL_VIDEODRIVER=offscreen runs it without one)";
    return false;
  }
  // The window's surface is to be the display's own (shared memory on X11), not a texture
  // that SDL would draw with GL and swap: over a software rasteriser that is the slow path
  // this window avoids. Drivers without a surface of their own (Wayland) keep SDL's choice.
  if (driver && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "offscreen") == 0))
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (!zoom) {
    zoom_ = FittingZoom();
    mapper_.setZoom(zoom_);
  }
  window_ = SDL_CreateWindow("Orvanta", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pixelWidth(), pixelHeight(),
                             SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  glWindow_ = SDL_CreateWindow("Orvanta", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_ || !glWindow_) {
    error = SDL_GetError();
    return false;
  }
  SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
  mapper_.setOrigin({static_cast<double>(originX()), static_cast<double>(originY())});
  watchDisplayLoss(window_, &displayLost_);
  watchWindowLoss(window_);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    error = std::string("the window has no surface to show frames in: ") + SDL_GetError();
    return false;
  }
  // Composed in the surface's byte order; any other format is converted as it goes out.
  bgra_ = surface->format->format != SDL_PIXELFORMAT_ABGR8888 && surface->format->format != SDL_PIXELFORMAT_BGR888;
  context_ = SDL_GL_CreateContext(glWindow_);
  if (!context_ || SDL_GL_MakeCurrent(glWindow_, context_) != 0) {
    error = SDL_GetError();
    return false;
  }
  eglDisplay_ = eglGetCurrentDisplay();
  eglSurface_ = eglGetCurrentSurface(EGL_DRAW);
  eglContext_ = eglGetCurrentContext();
  if (eglDisplay_ == EGL_NO_DISPLAY || eglContext_ == EGL_NO_CONTEXT) {
    error = "the window's GL context is not an EGL context";
    return false;
  }
  EGLint configId = 0, count = 0;
  EGLConfig config = nullptr;
  eglQueryContext(eglDisplay_, eglContext_, EGL_CONFIG_ID, &configId);
  const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  if (eglChooseConfig(eglDisplay_, byId, &config, 1, &count) && count == 1)
    sharing_ = ui::GLContext::useWindowDisplay(eglDisplay_, config, eglContext_);
  if (!sharing_) std::fprintf(stderr, "window: GL views are read back, not shared\n");

  GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vertex || !fragment) {
    error = "the window's shaders do not compile";
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    error = "the window's shaders do not link";
    return false;
  }
  cornerAttribute_ = glGetAttribLocation(program_, "corner");
  rectUniform_ = glGetUniformLocation(program_, "rect");
  texRectUniform_ = glGetUniformLocation(program_, "texRect");
  swizzleUniform_ = glGetUniformLocation(program_, "swizzle");
  textureUniform_ = glGetUniformLocation(program_, "texture");
  const GLfloat corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenBuffers(1, &quad_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);

  // Either way up (the device turns).
  const int smallest =
      std::max(1, static_cast<int>(std::min(ScreenSize().width, ScreenSize().height) * kSmallestZoom));
  SDL_SetWindowMinimumSize(window_, smallest, smallest);
  SDL_StartTextInput();
  frameTimer_ = ns::Timer::scheduledTimer(1.0 / 60, true, [this](ns::Timer&) { frame(); });
  return true;
}

bool DesktopWindow::bindWindowContext() {
  // Views make their own contexts current with EGL behind SDL's back, so SDL's idea of
  // the current context is not to be trusted; the platform's record is cleared the same way.
  ui::GLContext::setCurrentContext(nullptr);
  return eglMakeCurrent(eglDisplay_, eglSurface_, eglSurface_, eglContext_) == EGL_TRUE;
}

void DesktopWindow::frame() {
  if (endIfDisplayLost() || endIfWindowGone()) return;
  pumpEvents();
  auto application = ui::Application::sharedApplication();
  if (endIfDisplayLost() || endIfWindowGone() || (application && application->isTerminating())) return;
  // A swap puts the whole window through the display connection, on the main thread: one
  // of an unchanged frame would only hold up the display link and the rest of the loop.
  const bool changed = compose(false);
  checkDisplay(window_);
  if (endIfDisplayLost() || !changed) return;
  if (present())
    ++counts_.shown;
  else
    showAgain_ = true;  // what did not go out goes with the next frame
}

bool DesktopWindow::bindTarget() {
  const int w = windowWidth_, h = windowHeight_;
  if (target_ && (w != targetWidth_ || h != targetHeight_)) {
    glDeleteFramebuffers(1, &target_);
    glDeleteTextures(1, &targetTexture_);
    target_ = targetTexture_ = 0;
  }
  if (!target_) {
    glGenTextures(1, &targetTexture_);
    glBindTexture(GL_TEXTURE_2D, targetTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &target_);
    glBindFramebuffer(GL_FRAMEBUFFER, target_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture_, 0);
    targetWidth_ = w;
    targetHeight_ = h;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glDeleteFramebuffers(1, &target_);
      glDeleteTextures(1, &targetTexture_);
      target_ = targetTexture_ = 0;
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target_);
  return true;
}

std::vector<uint8_t> DesktopWindow::readFrame() {
  std::vector<uint8_t> pixels(static_cast<size_t>(targetWidth_) * targetHeight_ * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, targetWidth_, targetHeight_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

bool DesktopWindow::present() {
  // Called right after compose drew: its context and framebuffer are still bound.
  if (!target_) return false;
  // A resized window has a new surface.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  const int w = std::min(targetWidth_, surface->w), h = std::min(targetHeight_, surface->h);
  const auto format = surface->format->format;
  const bool direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
                       format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_BGR888) &&
                      w == targetWidth_ && surface->pitch == w * 4;
  // A window larger than the frame (the desktop has not yet taken the size it was given)
  // is black beside it.
  if (surface->w > w || surface->h > h) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  if (direct) {
    // The composed rows lie top first, as the surface's do: one read, no copy.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, surface->pixels);
  } else {
    const std::vector<uint8_t> pixels = readFrame();
    SDL_ConvertPixels(w, h, bgra_ ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888, pixels.data(),
                      targetWidth_ * 4, format, surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return SDL_UpdateWindowSurface(window_) == 0;
}

bool DesktopWindow::endIfDisplayLost() {
  if (!displayLost_) return false;
  // The program cannot be seen any more: it saves and ends, as a quit does.
  end("the display went away");
  return true;
}

bool DesktopWindow::endIfWindowGone() {
  if (windowLost()) {
    end("the window was destroyed");
    return true;
  }
  if (closeAsked_) {
    end("the window was closed");
    return true;
  }
  return false;
}

void DesktopWindow::end(const char* why) {
  if (ended_) return;
  ended_ = true;
  std::fprintf(stderr, "window: %s: saving and ending\n", why);
  if (frameTimer_) frameTimer_->invalidate();
  if (auto application = ui::Application::sharedApplication()) application->terminate();
}

void DesktopWindow::pumpEvents() {
  const InputSink sink{ui::sendToKeyWindow, [this](HostCommand command) { handle(command); }};
  SDL_Event event;
  // The X server's stamp of the pointer event SDL is about to hand over: a press and its
  // release read together by a main thread held up keep the time between them, as a long
  // press needs. A plain value and flag: GCC 12 takes an optional's value read after its
  // check for one that may be uninitialised.
  uint32_t serverTime = 0;
  bool haveServerTime = false;
  while (SDL_PollEvent(&event)) {
    if (noteWindowLoss(event)) continue;
    if (std::optional<uint32_t> stamp = pointerEventServerTime(event)) {
      serverTime = *stamp;
      haveServerTime = true;
      continue;
    }
    const bool pointer =
        event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEMOTION;
    if (pointer && haveServerTime) {
      const auto localMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
      mapper_.map(
          event, sink,
          InputMapper::stampOfServerTime(serverTime, static_cast<uint32_t>(localMs.count()), ns::monotonicNow()));
      haveServerTime = false;
      continue;
    }
    if (event.type == SDL_WINDOWEVENT) {
      switch (event.window.event) {
        // The desktop's own close (its button, a WM_DELETE_WINDOW): the program saves and
        // ends, as a quit does. SDL makes no quit of it while the GL window exists.
        case SDL_WINDOWEVENT_CLOSE:
          if (event.window.windowID == SDL_GetWindowID(window_)) closeAsked_ = true;
          continue;
        // The desktop may have lost what the window showed, or shows it anew.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (event.window.windowID == SDL_GetWindowID(window_)) resized(event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          // The size may have come before the desktop said the window was maximised, and
          // been asked back to the screen's: the window's size now is the one to fill.
          if (event.window.windowID == SDL_GetWindowID(window_)) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            resized(w, h);
          }
          showAgain_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          showAgain_ = true;
          break;
        default:
          break;
      }
    }
    mapper_.map(event, sink);
  }
}

void DesktopWindow::handle(HostCommand command) {
  auto application = ui::Application::sharedApplication();
  switch (command) {
    case HostCommand::ToggleBackground:
      if (!application) return;
      if (application->applicationState() == ui::ApplicationState::Background)
        application->enterForeground();
      else
        application->enterBackground();
      return;
    case HostCommand::MemoryWarning:
      if (application) application->receiveMemoryWarning();
      return;
    case HostCommand::Rotate:
      ui::rotateScreen();
      planesValid_ = false;
      if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN))
        fitScreen();
      else
        SDL_SetWindowSize(window_, pixelWidth(), pixelHeight());
      return;
    case HostCommand::Screenshot: {
      const std::string path = "orvanta-screenshot-" + std::to_string(++screenshots_) + ".png";
      if (writeScreenshot(path))
        std::printf("%s\n", path.c_str());
      else
        std::fprintf(stderr, "cannot write the screenshot to %s\n", path.c_str());
      std::fflush(stdout);
      return;
    }
    case HostCommand::Quit:
      end("quit");
      return;
  }
}

void DesktopWindow::bringForward() {
  if (!window_ || displayLost_ || windowLost()) return;
  // Each asks only what it changes: a hidden window is shown, a minimised one restored.
  SDL_ShowWindow(window_);
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
  showAgain_ = true;
}

void DesktopWindow::sendTouches(ui::TouchPhase phase, const std::vector<ui::Point>& points, double timestamp) {
  if (displayLost_) return;
  if (points.size() != 1 || scriptedFingers_.fingersDown() > 0) {
    // The mouse has one finger; more (and their ends) come straight from the script.
    if (auto event = scriptedFingers_.touches(phase, points, timestamp)) ui::sendToKeyWindow(*event);
    return;
  }
  // One finger goes in as the mouse, through the same mapping a person's hand takes, at
  // the script's time. What the desktop sent before it goes first.
  pumpEvents();
  SDL_Event event{};
  const int x = static_cast<int>(std::lround(points[0].x * zoom_)) + originX();
  const int y = static_cast<int>(std::lround(points[0].y * zoom_)) + originY();
  if (phase == ui::TouchPhase::Moved) {
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window_);
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = SDL_BUTTON_LMASK;
  } else {
    event.type = phase == ui::TouchPhase::Began ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window_);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = phase == ui::TouchPhase::Began ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
  }
  mapper_.map(event, {ui::sendToKeyWindow, [this](HostCommand command) { handle(command); }}, timestamp);
}

void DesktopWindow::drawQuad(GLuint texture, ui::Rect pixels, bool fromCairo, bool flipped) {
  // The frame's first row in memory is GL's bottom one, and the window's top one.
  const double w = windowWidth_, h = windowHeight_;
  glUniform4f(rectUniform_, static_cast<float>(-1 + 2 * pixels.origin.x / w),
              static_cast<float>(-1 + 2 * pixels.origin.y / h), static_cast<float>(2 * pixels.size.width / w),
              static_cast<float>(2 * pixels.size.height / h));
  if (flipped)
    glUniform4f(texRectUniform_, 0, 1, 1, 0);
  else
    glUniform4f(texRectUniform_, 0, 0, 1, 1);
  glUniform1i(swizzleUniform_, fromCairo != bgra_ ? 1 : 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool DesktopWindow::compose(bool force) {
  ui::Window* window = ui::Window::keyWindow();
  std::vector<const ui::View*> order;
  ui::GLView* glView = nullptr;
  if (window) {
    window->layoutIfNeeded();
    PaintOrder(*window, order);
    if (sharing_) glView = FirstGLView(order);
    if (glView && !glView->drawableTexture()) glView = nullptr;
  }
  std::shared_ptr<ui::GLFence> fence = glView ? glView->drawableFence() : nullptr;

  // Paint the planes with the window's context unbound: views may use GL while drawing.
  bool needsDisplay = false;
  const size_t state = window ? TreeState(order, glView, needsDisplay) : 0;
  const bool repaint = window && (!planesValid_ || needsDisplay || state != treeState_);
  if (repaint) {
    const ui::Size size = window->bounds().size;
    size_t glIndex = order.size();
    if (glView) glIndex = static_cast<size_t>(std::find(order.begin(), order.end(), glView) - order.begin());
    auto paintsBelow = [&](const ui::View& view) {
      return static_cast<size_t>(std::find(order.begin(), order.end(), &view) - order.begin()) < glIndex;
    };
    auto paintsAbove = [&](const ui::View& view) {
      const auto at = static_cast<size_t>(std::find(order.begin(), order.end(), &view) - order.begin());
      return at > glIndex && at < order.size();
    };
    below_.paint(size, zoom_, [&](ui::GraphicsContext& context) {
      if (glView)
        ui::drawViewHierarchy(*window, context, paintsBelow);
      else
        ui::drawViewHierarchy(*window, context);
    });
    if (glView) {
      above_.paint(size, zoom_,
                   [&](ui::GraphicsContext& context) { ui::drawViewHierarchy(*window, context, paintsAbove); });
    }
  }

  const Shown next{window, glView, glView ? glView->drawableTexture() : 0u, fence.get()};
  // A GL view without a fence gives no sign of a new frame: it is shown every time.
  const bool same = next == shown_ && !(glView && !fence);
  if (!force && !repaint && !showAgain_ && same) return false;
  if (!bindWindowContext()) return false;
  shown_ = next;
  showAgain_ = false;
  if (repaint) {
    below_.upload();
    if (glView)
      above_.upload();
    else
      above_.release();
    treeState_ = state;
    planesValid_ = true;
  }
  if (!window) {
    below_.release();
    above_.release();
    planesValid_ = false;
  }

  if (!bindTarget()) return false;
  // The whole window: what lies beside the screen is cleared.
  glViewport(0, 0, windowWidth_, windowHeight_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!window) return true;
  glUseProgram(program_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_);
  glEnableVertexAttribArray(static_cast<GLuint>(cornerAttribute_));
  glVertexAttribPointer(static_cast<GLuint>(cornerAttribute_), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(textureUniform_, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  // Over llvmpipe every pixel a quad covers costs, blended ones more: the planes are drawn
  // only where they have something, and nothing of the lower one where an opaque GL view
  // covers it; an opaque GL view is drawn unblended, as it hides what lies below it.
  ui::Rect glPixels;
  PixelRect hidden;  // the pixels an opaque GL view's quad covers whole
  if (glView) {
    const ui::Rect points = glView->convertRectToView(glView->bounds(), window);
    glPixels = {{points.origin.x * zoom_ + originX(), points.origin.y * zoom_ + originY()},
                {points.size.width * zoom_, points.size.height * zoom_}};
    if (glView->isOpaque()) {
      const int x0 = static_cast<int>(std::ceil(glPixels.origin.x));
      const int y0 = static_cast<int>(std::ceil(glPixels.origin.y));
      const int x1 = static_cast<int>(std::floor(glPixels.origin.x + glPixels.size.width));
      const int y1 = static_cast<int>(std::floor(glPixels.origin.y + glPixels.size.height));
      hidden = {x0, y0, x1 - x0, y1 - y0};
    }
  }
  glEnable(GL_SCISSOR_TEST);
  std::vector<PixelRect> pieces;
  if (below_.texture()) {
    for (const PixelRect& rect : paintedInWindow(below_)) Subtract(rect, hidden, pieces);
    for (const PixelRect& piece : pieces) drawPlane(below_, piece);
  }
  if (glView) {
    if (fence && fence != lastFence_) {
      lastFence_ = fence;
      ++counts_.glFrames;
    }
    if (fence) fence->waitInCurrentContext();
    const PixelRect screen = Intersection(screenRect(), {0, 0, windowWidth_, windowHeight_});
    glScissor(screen.x, screen.y, std::max(0, screen.width), std::max(0, screen.height));
    if (glView->isOpaque()) glDisable(GL_BLEND);
    // Drawn pixel for pixel (the map view is), nearest sampling gives the very texels that
    // linear sampling gives there, for less work; the texture is sampled nowhere else.
    const bool pixelForPixel = glPixels.origin.x == std::floor(glPixels.origin.x) &&
                               glPixels.origin.y == std::floor(glPixels.origin.y) &&
                               glPixels.size.width == glView->drawableTextureWidth() &&
                               glPixels.size.height == glView->drawableTextureHeight();
    const GLint filter = pixelForPixel ? GL_NEAREST : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, glView->drawableTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    drawQuad(glView->drawableTexture(), glPixels, false, true);
    glEnable(GL_BLEND);
  }
  if (above_.texture()) {
    for (const PixelRect& rect : paintedInWindow(above_)) drawPlane(above_, rect);
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  return true;
}

std::vector<PixelRect> DesktopWindow::paintedInWindow(const Plane& plane) const {
  const int w = pixelWidth(), h = pixelHeight(), ox = originX(), oy = originY();
  std::vector<PixelRect> rects;
  if (plane.width() <= 0 || plane.height() <= 0) return rects;
  // The plane is stretched over the screen; its bitmap may be a pixel larger (its size is
  // rounded up). Widened by a pixel each way, so that no pixel sampled from it is left out,
  // but never beyond the screen.
  const double sx = static_cast<double>(w) / plane.width(), sy = static_cast<double>(h) / plane.height();
  const PixelRect screen = Intersection(screenRect(), {0, 0, windowWidth_, windowHeight_});
  for (const PixelRect& r : plane.painted()) {
    const int x0 = ox + static_cast<int>(std::floor(r.x * sx)) - 1;
    const int y0 = oy + static_cast<int>(std::floor(r.y * sy)) - 1;
    const int x1 = ox + static_cast<int>(std::ceil((r.x + r.width) * sx)) + 1;
    const int y1 = oy + static_cast<int>(std::ceil((r.y + r.height) * sy)) + 1;
    const PixelRect rect = Intersection({x0, y0, x1 - x0, y1 - y0}, screen);
    if (!rect.empty()) rects.push_back(rect);
  }
  return rects;
}

void DesktopWindow::drawPlane(const Plane& plane, PixelRect rect) {
  // GL counts the scissor's rows from the frame's first row: the window's top one.
  glScissor(rect.x, rect.y, rect.width, rect.height);
  drawQuad(plane.texture(),
           {{static_cast<double>(originX()), static_cast<double>(originY())},
            {static_cast<double>(pixelWidth()), static_cast<double>(pixelHeight())}},
           true, false);
}

std::shared_ptr<ui::Image> DesktopWindow::readBackBuffer() {
  if (!target_) return nullptr;
  std::vector<uint8_t> rows = readFrame();
  // The window shows no transparency.
  for (size_t i = 0; i < rows.size(); i += 4) {
    if (bgra_) std::swap(rows[i], rows[i + 2]);
    rows[i + 3] = 255;
  }
  return ui::Image::imageWithRGBA(targetWidth_, targetHeight_, rows.data(), zoom_);
}

bool DesktopWindow::writeScreenshot(const std::string& path) {
  if (displayLost_) return false;
  compose(true);
  // The next frame shows what was drawn here, changed or not.
  showAgain_ = true;
  if (!bindWindowContext() || !bindTarget()) return false;
  auto image = readBackBuffer();
  return image && image->writePNG(path);
}

bool DesktopWindow::pressKey(const std::string& key) {
  // A single character is text, which the keyboard sends as such.
  if (key.size() < 2 || displayLost_) return false;
  const SDL_Keycode code = SDL_GetKeyFromName(key.c_str());
  if (code == SDLK_UNKNOWN) return false;
  // What the desktop sent before it goes first.
  pumpEvents();
  const InputSink sink{ui::sendToKeyWindow, [this](HostCommand command) { handle(command); }};
  for (const bool down : {true, false}) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(window_);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = code;
    mapper_.map(event, sink);
  }
  return true;
}

}  // namespace

std::unique_ptr<ui::DesktopHost> makeDesktopWindow() { return std::make_unique<DesktopWindow>(); }

void installDesktopWindow() { ui::setDesktopHostFactory(makeDesktopWindow); }

FrameCounts frameCounts(const ui::DesktopHost& host) {
  auto* window = dynamic_cast<const DesktopWindow*>(&host);
  return window ? window->counts_ : FrameCounts{};
}

}  // namespace desktop
