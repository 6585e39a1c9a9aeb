// A program for the window's tests: the launcher and the desktop window with a small view
// tree of our own in place of the application. A GL view, driven by a display link,
// draws a red square on blue that a one-finger pan moves; a label and a translucent bar
// lie above it, so a frame has all three planes: the white background and a grey strip
// that the GL view partly hides below, the GL view's texture, and cairo's views above.
// With WINDOW_PROBE_GL_BLENDED set, the GL view does not say it is opaque, so the window
// blends it over the plane below as it would a translucent one.

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/launcher/ApplicationMain.h"
#include "platform/ui/Color.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/GLView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopWindow.h"

namespace {

class Painter : public ui::GLViewDelegate {
 public:
  ui::Point offset;
  void glkViewDrawInRect(ui::GLView& view, ui::Rect) override {
    glClearColor(0.1f, 0.3f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const double scale = view.contentScaleFactor();
    const int size = static_cast<int>(std::lround(60 * scale));
    const int x = static_cast<int>(std::lround((40 + offset.x) * scale));
    const int top = static_cast<int>(std::lround((40 + offset.y) * scale));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, view.drawableHeight() - top - size, size, size);
    glClearColor(0.9f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

class ProbeDelegate : public ui::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::LaunchOptions&) override {
    window_ = ui::Window::create();
    auto root = ui::ViewController::create();
    auto view = root->view();
    view->setBackgroundColor(ui::Color::whiteColor());

    auto strip = ui::View::create({{0, 50}, {400, 30}});
    strip->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0.5, 0.5, 0.5, 1));
    view->addSubview(strip);

    glView_ = ui::GLView::create({{20, 60}, {360, 300}}, ui::GLContext::create());
    glView_->setDelegate(painter_);
    if (std::getenv("WINDOW_PROBE_GL_BLENDED")) glView_->setOpaque(false);
    view->addSubview(glView_);
    auto pan = ui::PanGestureRecognizer::create();
    pan->addTarget(this, [this](ui::GestureRecognizer& r) {
      auto& recognizer = static_cast<ui::PanGestureRecognizer&>(r);
      const ui::Point t = recognizer.translationInView(glView_.get());
      painter_->offset = {start_.x + t.x, start_.y + t.y};
      if (r.state() == ui::GestureRecognizerState::Ended) start_ = painter_->offset;
    });
    glView_->addGestureRecognizer(pan);

    auto title = ui::Label::create({{20, 10}, {360, 40}});
    title->setText("Window probe");
    view->addSubview(title);
    auto bar = ui::View::create({{20, 320}, {360, 80}});
    bar->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0, 0.6, 0.2, 0.5));
    view->addSubview(bar);

    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    link_ = ui::DisplayLink::create([this](ui::DisplayLink&) { glView_->display(); });
    link_->addToMainRunLoop();
    return true;
  }
  void applicationWillTerminate(ui::Application&) override { link_->invalidate(); }

 private:
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::GLView> glView_;
  std::shared_ptr<Painter> painter_ = std::make_shared<Painter>();
  std::shared_ptr<ui::DisplayLink> link_;
  ui::Point start_;
};

}  // namespace

int main(int argc, char** argv) {
  ui::registerDelegateClass<ProbeDelegate>("ProbeDelegate");
  desktop::installDesktopWindow();
  return ui::ApplicationMain(argc, argv, nullptr, "ProbeDelegate");
}
