/*
 * Pins the application's palette on phones and tablets, with and without reduced transparency, and
 * the arithmetic that blends and converts colours. The palette getters hand out shared objects
 * built for the current device options, so the fixture sets the options, rebuilds the palette and
 * only then lets a test read it. Pointers are compared where two names must share one object,
 * components where the value itself matters.
 */
#include "app/toolkit/UIColor+OVColors.h"

#include <gtest/gtest.h>

#include "app/toolkit/UIColor+Color4f.h"
#include "platform/launcher/DeviceOptions.h"

namespace {

struct RGBA {
  double r, g, b, a;
};

RGBA Components(const ui::Color& color) {
  // Starts at zero so that no channel is ever read uninitialised.
  RGBA c{};
  color.getRedGreenBlueAlpha(&c.r, &c.g, &c.b, &c.a);
  return c;
}

class OVColorsTest : public ::testing::Test {
 protected:
  // The order matters: the rebuild reads the device options, so they must be current first.
  // Without the rebuild the getters could still return colours made for the previous device.
  void UseDevice(ui::UserInterfaceIdiom idiom, bool reduceTransparency) {
    auto options = ui::DeviceOptions::forIdiom(idiom);
    options.reduceTransparency = reduceTransparency;
    ui::DeviceOptions::setCurrent(options);
    ovColorsRebuildForTesting();
  }
  // Runs even when a check in the test has failed, so the changed options and palette do not leak
  // into later tests.
  void TearDown() override {
    ui::DeviceOptions::setCurrent(saved_);
    ovColorsRebuildForTesting();
  }
  // Filled in when the fixture is constructed, which happens afresh for each test and before its
  // body can change the options.
  ui::DeviceOptions saved_ = ui::DeviceOptions::current();
};

TEST_F(OVColorsTest, PhoneSharesObjectsAsDocumented) {
  UseDevice(ui::UserInterfaceIdiom::Phone, false);
  EXPECT_EQ(ovBarBackgroundColor(), ovHeaderBackgroundColor());
  EXPECT_EQ(ovHeaderBackgroundColor(), ovTintColorDarkBlue());
  EXPECT_EQ(ovStatusBackgroundColor(), ovOverlayBackgroundColor());
  EXPECT_EQ(ovSectionHeaderBackgroundColor(), ovTintColorDarker());
  EXPECT_EQ(ovViewControllerMultiLayerBackgroundColor(), ovTintColorOffwhite());
  // The same object on every call.
  EXPECT_EQ(ovTintColor(), ovTintColor());

  auto blue = Components(*ovTintColorDarkBlue());
  // The channels are bytes scaled to 0..1: 0x2C is 44, so green is 44 / 255, about 0.173.
  EXPECT_NEAR(blue.r, 0x08 / 255.0, 1e-6);
  EXPECT_NEAR(blue.g, 0x2C / 255.0, 1e-6);
  EXPECT_NEAR(blue.b, 0x37 / 255.0, 1e-6);
  EXPECT_DOUBLE_EQ(ovOverlayBackgroundColor()->alpha(), 0.9);
  EXPECT_DOUBLE_EQ(ovCellGreenBackgroundColor()->alpha(), 1);
  EXPECT_DOUBLE_EQ(ovCellBackgroundColor()->alpha(), 1);
}

TEST_F(OVColorsTest, TabletColumnsFollowReduceTransparency) {
  struct Case {
    bool reduceTransparency;
    double multiLayerAlpha, cellAlpha, grayAlpha, barAlpha;
  };
  // The bar's alpha follows from the first column: 0.9 + 0.1 * 0.7 = 0.97, and with reduced
  // transparency 0.9 + 0.1 * 0.8 = 0.98.
  for (const Case& c : {Case{false, 0.7, 0.75, 0.75, 0.97}, Case{true, 0.8, 1, 1, 0.98}}) {
    SCOPED_TRACE(c.reduceTransparency);
    UseDevice(ui::UserInterfaceIdiom::Tablet, c.reduceTransparency);
    EXPECT_DOUBLE_EQ(ovViewControllerMultiLayerBackgroundColor()->alpha(), c.multiLayerAlpha);
    EXPECT_DOUBLE_EQ(ovCellBackgroundColor()->alpha(), c.cellAlpha);
    EXPECT_DOUBLE_EQ(ovCellGrayBackgroundColor()->alpha(), c.grayAlpha);
    EXPECT_DOUBLE_EQ(ovViewControllerSingleLayerBackgroundColor()->alpha(), 0.9);
    EXPECT_DOUBLE_EQ(ovCellGreenBackgroundColor()->alpha(), 0.65);
    // On a phone these two are one object; a tablet needs a separate, translucent header colour.
    EXPECT_NE(ovHeaderBackgroundColor(), ovTintColorDarkBlue());
    EXPECT_DOUBLE_EQ(ovHeaderBackgroundColor()->alpha(), 0.9);
    EXPECT_EQ(ovStatusBackgroundColor(), ovBarBackgroundColor());

    // Dark blue at 0.9 over white at the multi-layer alpha.
    auto bar = Components(*ovBarBackgroundColor());
    auto blue = Components(*ovTintColorDarkBlue());
    EXPECT_NEAR(bar.a, c.barAlpha, 1e-9);
    // White adds 1 * multiLayerAlpha through the remaining tenth. The sum is not divided by the
    // resulting alpha: at 0.7, red is 0.9 * 8 / 255 + 0.07, about 0.098.
    EXPECT_NEAR(bar.r, 0.9 * blue.r + 0.1 * c.multiLayerAlpha, 1e-9);
    EXPECT_NEAR(bar.g, 0.9 * blue.g + 0.1 * c.multiLayerAlpha, 1e-9);
    EXPECT_NEAR(bar.b, 0.9 * blue.b + 0.1 * c.multiLayerAlpha, 1e-9);
  }
}

TEST(OVColorsBlendTest, GreyArgumentUsesItsLevelOnEveryChannel) {
  auto over = ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0.5, 0.25);
  auto grey = ui::Color::colorWithWhiteAlpha(0.4, 0.5);
  auto blended = Components(*blendWithColor(*over, *grey));
  // The first colour lies on top with alpha 0.25, which leaves 0.75 for the grey. The grey adds
  // 0.75 * 0.5 * 0.4 = 0.15 to every channel, so red is 0.40, green 0.15, blue 0.275 and alpha
  // 0.625.
  EXPECT_NEAR(blended.r, 0.25 * 1 + 0.75 * 0.5 * 0.4, 1e-12);
  EXPECT_NEAR(blended.g, 0.75 * 0.5 * 0.4, 1e-12);
  EXPECT_NEAR(blended.b, 0.25 * 0.5 + 0.75 * 0.5 * 0.4, 1e-12);
  EXPECT_NEAR(blended.a, 0.25 + 0.5 * 0.75, 1e-12);
}

TEST(OVColorsBlendTest, Color4fRoundTrip) {
  // Quarters and halves are exact in binary floating point, so the round trip loses nothing to
  // rounding.
  Color record(0.25f, 0.5f, 0.75f, 0.5f);
  auto color = colorWithColor4f(record);
  Color back = Color4f(*color);
  EXPECT_TRUE(back.valid());
  EXPECT_FLOAT_EQ(back.r, 0.25f);
  EXPECT_FLOAT_EQ(back.g, 0.5f);
  EXPECT_FLOAT_EQ(back.b, 0.75f);
  EXPECT_FLOAT_EQ(back.a, 0.5f);
  // The validity flag of the record is not consulted.
  EXPECT_EQ(Components(*colorWithColor4f(Color())).a, 1);
  // A grey has a single level, which the conversion must spread to the colour channels.
  Color grey = Color4f(*ui::Color::colorWithWhiteAlpha(0.5, 1));
  EXPECT_FLOAT_EQ(grey.g, 0.5f);
}

}  // namespace
