/*
 * Gives a view an offscreen framebuffer backed by a texture, since its contexts have no surface to
 * draw on. display() binds this drawable, has drawInRect() fill it through the delegate and leaves
 * a fence behind the commands; snapshot() reads the pixels back, and drawRect() paints them into a
 * 2D context. The drawable is made lazily by bindDrawable(), and a change of context, depth format
 * or pixel size throws it away to be made again.
 */
#include "platform/ui/GLView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <vector>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

// Makes a context current for a while and puts the previous one back.
class CurrentContext {
 public:
  explicit CurrentContext(const std::shared_ptr<GLContext>& context)
      : previous_(GLContext::currentContext()), ok_(context && GLContext::setCurrentContext(context)) {}
  // Runs even when binding failed; the previous context is then still current and the call changes
  // nothing.
  ~CurrentContext() { GLContext::setCurrentContext(previous_); }
  bool ok() const { return ok_; }

 private:
  // Must stay declared before ok_: members are initialised in this order, and initialising ok_
  // replaces the current context.
  std::shared_ptr<GLContext> previous_;
  bool ok_;
};

}  // namespace

GLView::GLView() : scale_(Screen::mainScreen()->scale()) { setOpaque(true); }

std::shared_ptr<GLView> GLView::create(Rect frame, std::shared_ptr<GLContext> context) {
  auto view = make<GLView>();
  view->setFrame(frame);
  view->context_ = std::move(context);
  return view;
}

// The body runs while context_ is still held, so the GL objects can be deleted in the context that
// made them.
GLView::~GLView() { deleteDrawable(); }

void GLView::setContext(std::shared_ptr<GLContext> context) {
  if (context == context_) return;
  // Before context_ changes, because framebuffer names belong to the old context and could mean
  // another object in the new one.
  deleteDrawable();
  context_ = std::move(context);
}

void GLView::setDrawableDepthFormat(GLViewDrawableDepthFormat format) {
  if (format == depthFormat_) return;
  deleteDrawable();
  depthFormat_ = format;
}

void GLView::setContentScaleFactor(double scale) {
  if (scale <= 0 || scale == scale_) return;
  scale_ = scale;
  // The drawable keeps its old size for now; the next bindDrawable() sees the new pixel size and
  // replaces it.
  setNeedsDisplay();
}

// Rounds to the nearest pixel: 33.3 points at scale 3 are 99.9, which makes 100 and not 99.
int GLView::drawableWidth() const { return static_cast<int>(std::lround(bounds().size.width * scale_)); }
int GLView::drawableHeight() const { return static_cast<int>(std::lround(bounds().size.height * scale_)); }

// On success the view's context is left current with the framebuffer bound, ready for drawing.
// False without a context, for an empty size, or when the framebuffer is incomplete.
bool GLView::bindDrawable() {
  if (!context_ || !GLContext::setCurrentContext(context_)) return false;
  const int w = drawableWidth(), h = drawableHeight();
  if (w <= 0 || h <= 0) return false;
  if (framebuffer_ && (w != width_ || h != height_)) deleteDrawable();
  if (!GLContext::setCurrentContext(context_)) return false;
  if (!framebuffer_) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // ES 2 samples a texture whose sides are not powers of two only with a filter that needs no
    // mipmaps and with clamped edges; with the default settings it would read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (depthFormat_ != GLViewDrawableDepthFormat::None) {
      glGenRenderbuffers(1, &depth_);
      glBindRenderbuffer(GL_RENDERBUFFER, depth_);
      // The depth buffer takes the same size as the texture, as ES 2 requires of a complete
      // framebuffer's attachments.
      glRenderbufferStorage(
          GL_RENDERBUFFER,
          depthFormat_ == GLViewDrawableDepthFormat::Format24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    width_ = w;
    height_ = h;
  }
  // Repeated on every call, since other drawing in this context may have left another framebuffer
  // or viewport set.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, w, h);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLView::deleteDrawable() {
  if (!framebuffer_) return;
  CurrentContext current(context_);
  if (current.ok()) {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
  }
  // Cleared even if the context could not be made current, so that the next bindDrawable() starts
  // afresh. With drawn_ false, snapshot() gives null until display() runs again.
  framebuffer_ = texture_ = depth_ = 0;
  width_ = height_ = 0;
  drawn_ = false;
  fence_.reset();
}

void GLView::display() {
  if (!bindDrawable()) return;
  drawInRect(bounds());
  // The fence flushes too.
  fence_ = GLFence::insert();
  // Without a fence nothing has flushed the commands yet, and another context might wait for them
  // in vain.
  if (!fence_) glFlush();
  drawn_ = true;
}

void GLView::drawInRect(Rect rect) {
  // The delegate is held weakly and locked for the length of the call; once it is gone, nothing is
  // drawn.
  if (auto delegate = delegate_.lock()) delegate->glkViewDrawInRect(*this, rect);
}

std::shared_ptr<Image> GLView::snapshot() {
  // A drawable that exists but has not been drawn has undefined contents, so it gives no image.
  if (!framebuffer_ || !drawn_) return nullptr;
  CurrentContext current(context_);
  if (!current.ok()) return nullptr;
  GLint previous = 0;
  // The binding is put back after the read, so a snapshot taken in the middle of other drawing
  // does not redirect it.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
  // Rows of four-byte pixels are multiples of 4 already, so this alignment adds no padding and the
  // buffer size above is exact.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  // GL's rows start at the bottom.
  std::vector<uint8_t> flipped(pixels.size());
  const size_t row = static_cast<size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    // With a height of 3, row 0 of the image comes from GL's row 2, row 1 from row 1 and row 2
    // from row 0.
    std::copy_n(pixels.data() + static_cast<size_t>(height_ - 1 - y) * row, row, flipped.data() + y * row);
  }
  return Image::imageWithRGBA(width_, height_, flipped.data(), scale_);
}

void GLView::drawRect(GraphicsContext& context, Rect) {
  // Paints nothing until display() has filled the drawable.
  if (auto image = snapshot()) context.drawImage(bounds(), *image);
}

}  // namespace ui
