// The sliding content change, the tiled image view and pattern colours, the vertical
// button and the header label.
#include <gtest/gtest.h>

#include "app/toolkit/OVTiledImageView.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "app/toolkit/UIView+Extras.h"
#include "app/toolkit/VerticalContentButton.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Snapshot.h"
#include "tests/support/MainQueuePump.h"

namespace {

// A 2 × 2 tile: red and blue on the top row, green and white below.
std::shared_ptr<ui::Image> Tile() {
  // Four bytes per pixel (red, green, blue, alpha), row by row from the top: 2 × 2 × 4 = 16 bytes.
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
  return ui::Image::imageWithRGBA(2, 2, rgba);
}

TEST(ViewExtrasTest, SlideCoversTheViewWithItsOldContentThatSlidesOut) {
  for (bool direction : {false, true}) {
    auto superview = ui::View::create(ui::RectMake(0, 0, 300, 200));
    auto panel = ui::View::create(ui::RectMake(10, 20, 100, 50));
    panel->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    superview->addSubview(panel);
    // The log is shared, so it is emptied on each pass; otherwise the second direction would find
    // two entries instead of one.
    ui::AnimationLog::clear();

    // The call has to come before the colour change: it takes the picture of the old content at
    // this moment, and the caller then puts in the new content.
    animatedSlideWithDurationDirection(*panel, 0.3, direction);
    panel->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1));  // the new content
    ASSERT_EQ(superview->subviews().size(), 2u);
    // The snapshot is expected last among the subviews, which puts it in front of the panel.
    auto snapshot = std::dynamic_pointer_cast<ui::ImageView>(superview->subviews().back());
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(snapshot->image());
    EXPECT_EQ(snapshot->image()->size(), (ui::Size{100, 50}));
    // Bytes 0 and 2 are the red and blue of the top left pixel. A picture taken too late would
    // show the new blue content and give 0 and 255.
    const auto pixels = snapshot->image()->rgbaPixels();
    EXPECT_EQ(pixels[0], 255);  // the old, red content
    EXPECT_EQ(pixels[2], 0);
    // The animation's end state: the view home again, the old content one width away.
    EXPECT_EQ(panel->frame(), ui::RectMake(10, 20, 100, 50));
    // The panel is 100 wide and starts at x = 10, so the old content ends at 10 + 100 = 110 for
    // true and 10 - 100 = -90 for false.
    EXPECT_EQ(snapshot->frame(), ui::RectMake(direction ? 110 : -90, 20, 100, 50));
    ASSERT_EQ(ui::AnimationLog::entries().size(), 1u);
    EXPECT_EQ(ui::AnimationLog::entries()[0].duration, 0.3);

    // The snapshot is only removed by work run from the main queue, so it is still there until the
    // queue is drained.
    testsupport::runUntilIdle();
    EXPECT_EQ(superview->subviews().size(), 1u);  // the snapshot is gone
  }
  // Without a superview there is nowhere to put a snapshot; the call must return with the frame as
  // it was.
  auto alone = ui::View::create(ui::RectMake(0, 0, 10, 10));
  animatedSlideWithDurationDirection(*alone, 0.3, false);
  EXPECT_EQ(alone->frame(), ui::RectMake(0, 0, 10, 10));
}

TEST(OVTiledImageViewTest, TheImageRepeatsOverTheWholeView) {
  auto tile = Tile();
  auto view = OVTiledImageView::create(ui::RectMake(0, 0, 5, 3), tile);
  // The view carries its tile as a background pattern, so its own image stays unset.
  EXPECT_FALSE(view->image());
  ASSERT_TRUE(view->backgroundColor());
  EXPECT_EQ(view->backgroundColor()->patternImage(), tile);
  EXPECT_EQ(view->backgroundColor()->space(), ui::Color::Space::Pattern);

  // At scale 1 a point is one pixel, so a row is 5 pixels and the index below is (y * 5 + x) * 4;
  // for (3, 2) that is byte 52.
  const auto pixels = ui::renderView(*view, 1)->rgbaPixels();
  auto at = [&](int x, int y) {
    const size_t i = static_cast<size_t>((y * 5 + x) * 4);
    return std::array<uint8_t, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
  };
  const std::array<uint8_t, 3> red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, white{255, 255, 255};
  EXPECT_EQ(at(0, 0), red);
  EXPECT_EQ(at(1, 0), blue);
  EXPECT_EQ(at(0, 1), green);
  EXPECT_EQ(at(1, 1), white);
  // From here on the points lie in repeated tiles, where the colour is that of (x mod 2, y mod 2).
  // So (3, 2) matches (1, 0), blue, and (4, 1) matches (0, 1), green. The odd view size also cuts
  // tiles off at the right and bottom edges.
  EXPECT_EQ(at(2, 0), red);
  EXPECT_EQ(at(3, 2), blue);
  EXPECT_EQ(at(4, 1), green);

  // A pattern has no components of its own.
  const Color components = Color4f(*view->backgroundColor());
  EXPECT_FALSE(components.valid());
  EXPECT_EQ(components.r + components.g + components.b + components.a, 0);
  EXPECT_EQ(*ui::Color::colorWithPatternImage(tile), *view->backgroundColor());
  // A second tile with the same pixels is a different image, and the two patterns do not compare
  // equal.
  EXPECT_FALSE(*ui::Color::colorWithPatternImage(Tile()) == *view->backgroundColor());
  EXPECT_FALSE(*ui::Color::colorWithPatternImage(nullptr) == *ui::Color::clearColor());

  auto empty = OVTiledImageView::create(ui::RectMake(0, 0, 5, 3), nullptr);
  // Either no background colour at all or one without a pattern is accepted for a null image.
  EXPECT_FALSE(empty->backgroundColor() && empty->backgroundColor()->patternImage());
}

TEST(VerticalContentButtonTest, ImageOverTitle) {
  auto button = ovVerticalButtonWithTitleImage("Share", Tile());
  EXPECT_EQ(button->buttonType(), ui::ButtonType::Custom);
  EXPECT_EQ(button->frame().size, (ui::Size{0, 0}));  // not sized to fit
  EXPECT_EQ(*button->titleLabel()->font(), *ui::Font::boldSystemFontOfSize(14));
  EXPECT_EQ(button->titleLabel()->minimumScaleFactor(), 0.7);
  EXPECT_TRUE(button->titleLabel()->adjustsFontSizeToFitWidth());
  EXPECT_EQ(*button->titleColorForState(ui::ControlStateNormal), *ui::Color::whiteColor());
  // The 2.0 matters: 2 / 3 in integers would be 0, which is black.
  EXPECT_EQ(*button->titleColorForState(ui::ControlStateHighlighted), *ui::Color::colorWithWhiteAlpha(2.0 / 3, 1));
  EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "Share");
  EXPECT_EQ(button->layer().cornerRadius(), 7);  // the button look underneath

  button->setFrame(ui::RectMake(0, 0, 81, 60));
  button->layoutIfNeeded();
  // Centring a 2-point image in 81 points gives (81 - 2) / 2 = 39.5, and the expected 39 shows
  // that the origin is rounded down. The image sits 5 points below the top.
  EXPECT_EQ(button->imageView()->frame(), ui::RectMake(39, 5, 2, 2));
  const ui::Rect title = button->titleLabel()->frame();
  EXPECT_GT(title.height(), 0);
  // The title spans the full width and ends 5 points above the bottom edge. Its height comes from
  // the laid-out label, so the check does not depend on font metrics.
  EXPECT_EQ(title, ui::RectMake(0, 60 - title.height() - 5, 81, title.height()));
  EXPECT_EQ(button->titleLabel()->textAlignment(), ui::TextAlignment::Center);
}

TEST(OVHeaderStyleTest, NoShadowOffset) {
  auto label = ui::Label::create();
  // Checks the label's starting offset first, so the zero below is known to come from the style.
  EXPECT_EQ(label->shadowOffset(), (ui::Size{0, -1}));
  makeOVHeaderStyle(*label);
  EXPECT_EQ(label->shadowOffset(), (ui::Size{0, 0}));
}

}  // namespace
