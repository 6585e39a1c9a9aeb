/*
 * These tests check where a content mode puts an image, how an image view takes its size and
 * draws, when an activity indicator shows itself, and how a blur effect paints. Rectangles are
 * compared directly with worked values, while drawing is checked by rendering a view into an image
 * and reading single pixels. Those pixels read as 0xRRGGBBAA, so the low byte is alpha and the top
 * byte is red.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/VisualEffectView.h"
#include "tests/platform/UiTestSupport.h"

namespace ui {
namespace {

// Width and height count pixels, and the scale turns them into points: 40 × 20 at scale 2 becomes
// 20 × 10. The fill is opaque blue, which reads back as 0x0000ffff.
std::shared_ptr<Image> Solid(int w, int h, double scale) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {0, 0, 255, 255});
  return Image::imageWithRGBA(w, h, rgba.data(), scale);
}

TEST(ImageViewTest, ContentModesPlaceTheImage) {
  const Rect bounds = RectMake(0, 0, 100, 50);
  const Size image{20, 10};
  struct Case {
    ViewContentMode mode;
    Rect expected;
  };
  const Case cases[] = {
      {ViewContentMode::ScaleToFill, bounds},
      {ViewContentMode::ScaleAspectFit, RectMake(0, 0, 100, 50)},
      {ViewContentMode::Center, RectMake(40, 20, 20, 10)},
      {ViewContentMode::Top, RectMake(40, 0, 20, 10)},
      {ViewContentMode::Bottom, RectMake(40, 40, 20, 10)},
      {ViewContentMode::Left, RectMake(0, 20, 20, 10)},
      {ViewContentMode::Right, RectMake(80, 20, 20, 10)},
      {ViewContentMode::TopLeft, RectMake(0, 0, 20, 10)},
      {ViewContentMode::BottomRight, RectMake(80, 40, 20, 10)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ContentModeRect(c.mode, image, bounds)) << static_cast<int>(c.mode);
  // A tall image: fit leaves bars at the sides, fill overflows above and below.
  EXPECT_EQ(RectMake(37.5, 0, 25, 50), ContentModeRect(ViewContentMode::ScaleAspectFit, {10, 20}, bounds));
  // Fill takes the larger ratio, max(100/10, 50/20) = 10, giving 100 × 200; centring that in a
  // height of 50 puts y at (50 - 200) / 2 = -75.
  EXPECT_EQ(RectMake(0, -75, 100, 200), ContentModeRect(ViewContentMode::ScaleAspectFill, {10, 20}, bounds));
}

// The overridable setter: a subclass sees every image, as an indicator that reacts to it.
class CountingImageView : public ImageView {
 public:
  static std::shared_ptr<CountingImageView> create() { return make<CountingImageView>(); }
  void setImage(std::shared_ptr<Image> image) override {
    ++sets;
    ImageView::setImage(std::move(image));
  }
  int sets = 0;
};

TEST(ImageViewTest, SizeComesFromTheImageAndDrawingHonoursTheMode) {
  auto image = Solid(40, 20, 2);  // 20 × 10 points
  auto view = ImageView::create(image);
  EXPECT_EQ(RectMake(0, 0, 20, 10), view->frame());
  EXPECT_EQ((Size{20, 10}), view->intrinsicContentSize());
  EXPECT_EQ((Size{ViewNoIntrinsicMetric, ViewNoIntrinsicMetric}), ImageView::create()->intrinsicContentSize());

  view->setFrame(RectMake(0, 0, 40, 40));
  view->setContentMode(ViewContentMode::Center);
  auto drawn = renderView(*view, 1);
  // Centred unscaled in 40 × 40, the image covers x 10 to 30 and y 15 to 25, so (5, 5) stays
  // transparent and (20, 20) is blue.
  EXPECT_EQ(0u, drawn->rgbaAt(5, 5) & 0xff);
  EXPECT_EQ(0x0000ffffu, drawn->rgbaAt(20, 20));

  auto counting = CountingImageView::create();
  counting->setImage(image);
  counting->setImage(nullptr);
  // Clearing with null goes through the same setter, so it counts as well.
  EXPECT_EQ(2, counting->sets);
}

TEST(ActivityIndicatorViewTest, HidesWhenStoppedAndSizesByStyle) {
  auto spinner = ActivityIndicatorView::create(ActivityIndicatorViewStyle::Large);
  EXPECT_EQ((Size{37, 37}), spinner->frame().size);
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_FALSE(spinner->isHidden());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  // Changing the flag while the spinner is stopped takes effect at once, without another start or
  // stop.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_EQ((Size{20, 20}), ActivityIndicatorView::create()->intrinsicContentSize());
}

TEST(VisualEffectViewTest, ContentViewFillsItAndTheBlurIsATranslucentFill) {
  auto effect = VisualEffectView::create(BlurEffectStyle::Dark);
  effect->setFrame(RectMake(0, 0, 30, 20));
  EXPECT_EQ(RectMake(0, 0, 30, 20), effect->contentView()->frame());
  auto image = renderView(*effect, 1);
  const uint32_t pixel = image->rgbaAt(10, 10);
  // 0.73 × 255 is about 186 and 0.11 × 255 about 28. The colour therefore reads back without alpha
  // multiplied in, which would have given about 20.
  EXPECT_NEAR(186, pixel & 0xff, 1);  // alpha 0.73
  EXPECT_NEAR(28, pixel >> 24, 1);    // white 0.11
  auto none = VisualEffectView::create(std::nullopt);
  none->setFrame(RectMake(0, 0, 10, 10));
  EXPECT_EQ(0u, renderView(*none, 1)->rgbaAt(5, 5));
}

}  // namespace
}  // namespace ui
