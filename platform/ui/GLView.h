// A view that OpenGL ES draws into. Its drawable is a framebuffer object with a texture
// of the view's size in pixels (bounds × contentScaleFactor) and, when asked for, a
// depth buffer, made in the view's context on first bindDrawable() and remade when the
// size changes. display() binds the drawable and asks drawInRect(), which tells the
// delegate. The compositor reads the drawable back, flipped to rows from the top, so a
// snapshot shows the GL pixels where the view is.
//
// Thread safety: main thread only, like the views; the context is made current on it.
#pragma once

#include <memory>

#include "platform/ui/GLContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

class GLView;

class GLViewDelegate {
 public:
  virtual ~GLViewDelegate() = default;
  virtual void glkViewDrawInRect(GLView& view, Rect rect) = 0;
};

enum class GLViewDrawableDepthFormat { None, Format16, Format24 };

class GLView : public View {
 public:
  static std::shared_ptr<GLView> create(Rect frame, std::shared_ptr<GLContext> context);
  ~GLView() override;
  std::string className() const override { return "GLView"; }

  std::shared_ptr<GLContext> context() const { return context_; }
  void setContext(std::shared_ptr<GLContext> context);
  std::weak_ptr<GLViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<GLViewDelegate> delegate) { delegate_ = std::move(delegate); }
  GLViewDrawableDepthFormat drawableDepthFormat() const { return depthFormat_; }
  void setDrawableDepthFormat(GLViewDrawableDepthFormat format);
  double contentScaleFactor() const { return scale_; }
  void setContentScaleFactor(double scale);

  // The drawable's size in pixels.
  int drawableWidth() const;
  int drawableHeight() const;
  // Makes the context current and the drawable the bound framebuffer with a full
  // viewport; false without a context or when the framebuffer is incomplete.
  bool bindDrawable();
  void deleteDrawable();
  // The framebuffer and texture names (0 before the first bindDrawable).
  unsigned drawableFramebuffer() const { return framebuffer_; }
  unsigned drawableTexture() const { return texture_; }
  // The texture's size in pixels: the drawable's when it was last bound (0 before).
  int drawableTextureWidth() const { return width_; }
  int drawableTextureHeight() const { return height_; }

  // Draws a frame now.
  void display();
  // What display() draws: the delegate's drawing by default.
  virtual void drawInRect(Rect rect);
  // The fence after the last frame's commands, for a compositor that reads the drawable's
  // texture in another context; null before the first frame.
  std::shared_ptr<GLFence> drawableFence() const { return fence_; }
  // The drawable's pixels, rows from the top; null before the first frame.
  std::shared_ptr<Image> snapshot();

  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  GLView();

 private:
  friend class View;
  std::shared_ptr<GLContext> context_;
  std::weak_ptr<GLViewDelegate> delegate_;
  GLViewDrawableDepthFormat depthFormat_ = GLViewDrawableDepthFormat::None;
  double scale_ = 1;
  unsigned framebuffer_ = 0, texture_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  bool drawn_ = false;
  std::shared_ptr<GLFence> fence_;
};

}  // namespace ui
