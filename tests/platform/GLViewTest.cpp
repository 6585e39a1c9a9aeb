#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "platform/ui/DisplayLink.h"
#include "platform/ui/GLView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

// Clears to blue and paints the top half of the drawable red (GL's y runs upward).
class TwoTone : public GLViewDelegate {
 public:
  int frames = 0;
  void glkViewDrawInRect(GLView& view, Rect) override {
    ++frames;
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, view.drawableHeight() / 2, view.drawableWidth(), view.drawableHeight() / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

TEST(GLViewTest, PixelsAppearInTheSnapshotWhereTheViewIs) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  auto window = Window::create(RectMake(0, 0, 60, 40));
  window->setBackgroundColor(Color::whiteColor());
  auto gl = GLView::create(RectMake(10, 10, 20, 20), context);
  gl->setContentScaleFactor(2);
  auto delegate = std::make_shared<TwoTone>();
  gl->setDelegate(delegate);
  window->addSubview(gl);
  auto overlay = View::create(RectMake(25, 25, 20, 10));  // a view above the GL view
  overlay->setBackgroundColor(Color::blackColor());
  window->addSubview(overlay);

  EXPECT_EQ(nullptr, gl->snapshot());
  gl->display();
  EXPECT_EQ(1, delegate->frames);
  EXPECT_EQ(40, gl->drawableWidth());
  auto own = gl->snapshot();
  ASSERT_TRUE(own);
  EXPECT_EQ(0xff0000ffu, own->rgbaAt(5, 5));  // the top row is the red half
  EXPECT_EQ(0x0000ffffu, own->rgbaAt(5, 35));

  auto image = renderView(*window, 2);
  EXPECT_EQ(0xffffffffu, image->rgbaAt(10, 10));  // outside the view
  EXPECT_EQ(0xff0000ffu, image->rgbaAt(30, 30));  // top half of the view, point 15, 15
  EXPECT_EQ(0x0000ffffu, image->rgbaAt(30, 50));  // bottom half, point 15, 25
  EXPECT_EQ(0x000000ffu, image->rgbaAt(54, 54));  // the overlay covers the view's corner

  // A window composing the GL view itself paints the views below and above it apart.
  EXPECT_TRUE(gl->drawableFence());
  auto below = ImageRenderer({60, 40}, 2).image([&](GraphicsContext& c) {
    drawViewHierarchy(*window, c, [&](const View& v) { return &v == window.get(); });
  });
  EXPECT_EQ(0xffffffffu, below->rgbaAt(30, 30));  // the GL view left out
  EXPECT_EQ(0xffffffffu, below->rgbaAt(54, 54));  // and the overlay above it
  auto above = ImageRenderer({60, 40}, 2).image([&](GraphicsContext& c) {
    drawViewHierarchy(*window, c, [&](const View& v) { return &v == overlay.get(); });
  });
  EXPECT_EQ(0u, above->rgbaAt(30, 30) & 0xff);  // transparent but for the overlay
  EXPECT_EQ(0x000000ffu, above->rgbaAt(54, 54));

  // A new size remakes the drawable.
  gl->setFrame(RectMake(10, 10, 30, 20));
  gl->display();
  EXPECT_EQ(60, gl->snapshot()->pixelWidth());
  gl->deleteDrawable();
  EXPECT_EQ(0u, gl->drawableFramebuffer());
  GLContext::setCurrentContext(nullptr);
}

TEST(DisplayLinkTest, FiresEachFrameOnTheClockUntilInvalidated) {
  testsupport::VirtualClock clock(100);
  std::vector<double> stamps;
  std::weak_ptr<DisplayLink> weak;
  {
    auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
    link->setPreferredFramesPerSecond(10);
    link->addToMainRunLoop();
    weak = link;
  }
  ASSERT_FALSE(weak.expired());  // the run loop holds it
  testsupport::runFor(0.35);
  ASSERT_EQ(3u, stamps.size());
  EXPECT_NEAR(100.1, stamps[0], 1e-9);
  EXPECT_NEAR(100.3, stamps[2], 1e-9);
  EXPECT_NEAR(1.0 / 60, weak.lock()->duration(), 1e-12);
  EXPECT_NEAR(100.4, weak.lock()->targetTimestamp(), 1e-9);

  weak.lock()->setPaused(true);
  testsupport::runFor(0.3);
  EXPECT_EQ(3u, stamps.size());
  weak.lock()->setPaused(false);
  testsupport::runFor(0.1);
  EXPECT_EQ(4u, stamps.size());

  weak.lock()->invalidate();
  EXPECT_TRUE(weak.expired());
  testsupport::runFor(0.5);
  EXPECT_EQ(4u, stamps.size());
}

TEST(DisplayLinkTest, FrameIntervalTwoFiresAtEverySecondRefresh) {
  testsupport::VirtualClock clock;
  int ticks = 0;
  auto link = DisplayLink::create([&](DisplayLink&) { ++ticks; });
  link->setFrameInterval(2);
  link->addToMainRunLoop();
  testsupport::runFor(1.0);
  EXPECT_EQ(30, ticks);
  link->removeFromMainRunLoop();
  testsupport::runFor(1.0);
  EXPECT_EQ(30, ticks);
  EXPECT_TRUE(link->isValid());
  link->setFrameInterval(1);
  link->addToMainRunLoop();
  testsupport::runFor(0.5 + 1e-9);
  EXPECT_EQ(60, ticks);
  link->invalidate();
}

}  // namespace
}  // namespace ui
