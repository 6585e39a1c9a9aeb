/*
 * Exercises images, the drawing context and view rendering by drawing something small and reading
 * single pixels back. Colours go in as fractions from 0 to 1 and come out as packed straight RGBA,
 * so the expected values are hex words whose lowest byte is alpha. Geometry is given in points
 * while pixels are counted after scaling, and the checks rely on that difference. The last test
 * renders a whole view tree, compares it with stored pictures at two scales and then probes one
 * pixel by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace ui {
namespace {

std::shared_ptr<const Color> Rgb(double r, double g, double b, double a = 1) {
  return Color::colorWithRedGreenBlueAlpha(r, g, b, a);
}

// x and y count pixels, not points. Red is the top byte and alpha the lowest, so opaque red reads
// 0xff0000ff and a mask of 0xff leaves the coverage alone.
uint32_t Pixel(const Image& image, int x, int y) { return image.rgbaAt(x, y); }

std::shared_ptr<Image> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
  return Image::imageWithRGBA(w, h, rgba.data());
}

TEST(ImageTest, PngRoundTripKeepsStraightPixels) {
  // Row by row: opaque red, green at alpha 128, blue at alpha 0, and an opaque dark colour.
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
  auto image = Image::imageWithRGBA(2, 2, rgba, 2);
  ASSERT_TRUE(image);
  // Two pixels at scale 2 make one point.
  EXPECT_EQ((Size{1, 1}), image->size());
  auto back = Image::imageWithData(image->pngData(), 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(0xff0000ffu, back->rgbaAt(0, 0));
  // Green stays 0xff beside alpha 0x80; premultiplied values would have brought it down to about
  // 0x80.
  EXPECT_EQ(0x00ff0080u, back->rgbaAt(1, 0));
  // Alpha alone is compared, because the colour of a fully transparent pixel may be lost without
  // any visible change.
  EXPECT_EQ(0u, back->rgbaAt(0, 1) & 0xff);
  EXPECT_EQ(0x0a141effu, back->rgbaAt(1, 1));
  EXPECT_EQ(nullptr, Image::imageWithData("not a png"));
  EXPECT_EQ(nullptr, Image::imageWithContentsOfFile("/nonexistent/x.png"));
}

TEST(ImageTest, NamedPrefersTheScreenScale) {
  testsupport::TempDir bundle;
  // The three icon files all measure 1 by 1 point at their own scale, so the size alone could not
  // tell which was picked; the scale does.
  Solid(3, 3, 255, 0, 0, 255)->writePNG(bundle.file("icon@3x.png"));
  Solid(2, 2, 0, 255, 0, 255)->writePNG(bundle.file("icon@2x.png"));
  Solid(1, 1, 0, 0, 255, 255)->writePNG(bundle.file("icon.png"));
  Solid(4, 4, 0, 0, 255, 255)->writePNG(bundle.file("only1x.png"));
  testsupport::TemporarySandbox sandbox(bundle.path().string());
  auto icon = Image::named("icon");  // the default phone screen is @3x
  ASSERT_TRUE(icon);
  EXPECT_EQ(3, icon->scale());
  EXPECT_EQ((Size{1, 1}), icon->size());
  // Compares pointers, not pixels: with or without the extension, the name must give the very same
  // Image object.
  EXPECT_EQ(icon, Image::named("icon.png"));
  // With no @3x or @2x file to find, the plain one serves at scale 1, so its 4 pixels are 4
  // points.
  auto plain = Image::named("only1x");
  ASSERT_TRUE(plain);
  EXPECT_EQ(1, plain->scale());
  EXPECT_EQ((Size{4, 4}), plain->size());
  EXPECT_EQ(nullptr, Image::named("missing"));
  EXPECT_EQ(nullptr, Image::named("../icon"));
}

TEST(GraphicsContextTest, BlendModesFollowThePlatformFormulas) {
  struct Case {
    BlendMode mode;
    uint32_t expected;  // straight RGBA of a 0.8 grey drawn over the base
  };
  // Base: opaque (0.2, 0.6, 1.0); source: opaque (0.8, 0.8, 0.8).
  const Case cases[] = {
      {BlendMode::Normal, 0xccccccff},   {BlendMode::Difference, 0x993333ff},  // |s - d|
      {BlendMode::Multiply, 0x297acbff},                                       // s·d
      {BlendMode::Overlay, 0x52d6ffff},                                        // d < .5: 2sd, else 1 - 2(1-s)(1-d)
      {BlendMode::SourceIn, 0xccccccff}, {BlendMode::Copy, 0xccccccff},
      {BlendMode::Clear, 0x00000000},    {BlendMode::DestinationOver, 0x3399ffff},
  };
  for (const auto& c : cases) {
    auto image = ImageRenderer({4, 4}, 1).image([&](GraphicsContext& g) {
      g.setFillColor(*Rgb(0.2, 0.6, 1.0));
      g.fillRect(RectMake(0, 0, 4, 4));
      // Set after the base is filled, so the mode under test applies to the grey alone.
      g.setBlendMode(c.mode);
      g.setFillColor(*Rgb(0.8, 0.8, 0.8));
      g.fillRect(RectMake(0, 0, 4, 4));
    });
    const uint32_t got = Pixel(*image, 1, 1);
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Each shift picks one channel. The margin of 2 levels absorbs rounding: Multiply gives blue
    // 0.8 · 1.0 · 255 = 204, where the table has 0xcb, 203.
    for (int shift : {24, 16, 8, 0}) EXPECT_NEAR((c.expected >> shift) & 0xff, (got >> shift) & 0xff, 2);
  }
  // Source-in keeps the destination's coverage: nothing appears over transparency.
  auto image = ImageRenderer({4, 4}, 1).image([&](GraphicsContext& g) {
    // No base is painted this time, so the red is scaled by a destination alpha of 0 and vanishes.
    g.setBlendMode(BlendMode::SourceIn);
    g.setFillColor(*Rgb(1, 0, 0));
    g.fillRect(RectMake(0, 0, 4, 4));
  });
  EXPECT_EQ(0u, Pixel(*image, 1, 1) & 0xff);
}

TEST(GraphicsContextTest, ClipToMaskShowsOnlyTheMasksOpaquePart) {
  // Left half of the mask opaque, right half transparent.
  const uint8_t mask[] = {0, 0, 0, 255, 0, 0, 0, 0};
  // The mask is black throughout and differs only in alpha. Its two pixels stretch over 8 points,
  // which at scale 2 puts the edge at pixel column 8.
  auto maskImage = Image::imageWithRGBA(2, 1, mask);
  auto image = ImageRenderer({8, 8}, 2).image([&](GraphicsContext& g) {
    // The restore below is what lifts the mask again; without the pair the green band would be
    // clipped too.
    g.saveGState();
    g.clipToMask(RectMake(0, 0, 8, 8), *maskImage);
    g.setFillColor(*Rgb(0, 0, 1));
    g.fillRect(RectMake(0, 0, 8, 8));
    g.restoreGState();
    g.setFillColor(*Rgb(0, 1, 0, 0.5));
    // Points 6 to 8 are pixel rows 12 to 15. Pixel (13, 14) lies where the mask hid the blue, so
    // its alpha of 0x80 shows that the clip is gone.
    g.fillRect(RectMake(0, 6, 8, 2));
  });
  EXPECT_EQ(0x0000ffffu, Pixel(*image, 2, 2));
  EXPECT_EQ(0u, Pixel(*image, 13, 2) & 0xff);
  EXPECT_EQ(0x80u, Pixel(*image, 13, 14) & 0xff);
}

TEST(GraphicsContextTest, ImageContextStack) {
  EXPECT_EQ(nullptr, GetCurrentContext());
  BeginImageContextWithOptions({2, 3}, false, 2);
  ASSERT_TRUE(GetCurrentContext());
  GetCurrentContext()->setFillColor(*Rgb(1, 0, 0));
  GetCurrentContext()->fillRect(RectMake(0, 0, 1, 3));
  // The image has to be taken before the context is ended, since ending it leaves no current
  // context.
  auto image = GetImageFromCurrentImageContext();
  EndImageContext();
  EXPECT_EQ(nullptr, GetCurrentContext());
  ASSERT_TRUE(image);
  EXPECT_EQ(4, image->pixelWidth());
  EXPECT_EQ(6, image->pixelHeight());
  // The fill is 1 point wide, so it covers pixel columns 0 and 1 down to the last row, 5; column 3
  // keeps its transparent zero.
  EXPECT_EQ(0xff0000ffu, Pixel(*image, 1, 5));
  EXPECT_EQ(0u, Pixel(*image, 3, 5));
}

// Alpha, hidden views, rounded clipping, borders, transforms and bounds offsets together.
std::shared_ptr<Window> SampleTree() {
  auto window = Window::create(RectMake(0, 0, 120, 90));
  window->setBackgroundColor(Color::whiteColor());
  auto card = View::create(RectMake(10, 10, 60, 50));
  card->setBackgroundColor(Rgb(0.2, 0.5, 0.9));
  card->layer().setCornerRadius(10);
  card->layer().setMasksToBounds(true);
  card->layer().setBorderWidth(2);
  card->layer().setBorderColor(Rgb(0.1, 0.1, 0.3));
  // In window points this spans 50 to 90 across and 40 to 80 down, while the card ends at 70 and
  // 60. The point (80, 50) would therefore be orange if the clipping failed.
  auto spill = View::create(RectMake(40, 30, 40, 40));  // clipped by the card
  spill->setBackgroundColor(Rgb(1, 0.6, 0));
  card->addSubview(spill);
  // Covers the whole card and is added after the spill, so drawing it by mistake would be plain to
  // see.
  auto hidden = View::create(RectMake(0, 0, 60, 50));
  hidden->setBackgroundColor(Rgb(1, 0, 0));
  hidden->setHidden(true);
  card->addSubview(hidden);
  window->addSubview(card);

  auto faded = View::create(RectMake(72, 62, 44, 26));
  faded->setBackgroundColor(Rgb(0, 0.7, 0.2));
  // The child added below sets no alpha of its own, so the picture also shows how a parent's alpha
  // reaches its children.
  faded->setAlpha(0.5);
  auto inner = View::create(RectMake(10, 5, 20, 15));
  inner->setBackgroundColor(Rgb(0, 0, 0));
  faded->addSubview(inner);
  window->addSubview(faded);

  auto tilted = View::create(RectMake(80, 8, 24, 24));
  tilted->setBackgroundColor(Rgb(0.6, 0.1, 0.6));
  // atan(1) is a quarter of pi, 45 degrees. The corners then reach about 17 points from the centre
  // at (92, 20), still inside the window.
  tilted->setTransform(AffineTransformMakeRotation(std::atan(1)));
  tilted->layer().setBorderWidth(1);
  window->addSubview(tilted);
  return window;
}

TEST(SnapshotTest, ViewTreeMatchesGoldenAtScaleOneAndTwo) {
  auto window = SampleTree();
  auto one = renderView(*window, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(120, one->pixelWidth());
  EXPECT_TRUE(testing::MatchesGolden(*one, "view_tree@1x"));
  auto two = renderView(*window, 2);
  EXPECT_EQ(240, two->pixelWidth());
  EXPECT_TRUE(testing::MatchesGolden(*two, "view_tree@2x"));
  // The hidden red view is nowhere; the orange spill stops at the card's edge.
  EXPECT_EQ(0xffffffffu, one->rgbaAt(80, 50));
}

}  // namespace
}  // namespace ui
