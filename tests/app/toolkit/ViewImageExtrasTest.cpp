/*
 * Checks the toolkit's helpers for views, images, image views and folder sizes against small
 * inputs built in memory or in a temporary folder. Two picture builders feed the image tests:
 * drawing results go to MatchesGolden under "image_" plus the case name, while sizes, scales and
 * single pixels are compared directly. Cached images outlive the call that stored them, so the
 * cache test clears the cache before its first lookup and again at its end. Comparisons of shared
 * pointers ask for the same object, not for equal contents.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/toolkit/NSFileManager+Extras.h"
#include "app/toolkit/UIImage+Extras.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using toolkit_testing::MatchesGolden;

// A 12 × 8 pixel picture: left half opaque red, right half opaque blue with a transparent
// bottom row, a green pixel at the top left.
std::shared_ptr<ui::Image> SampleImage(double scale = 1) {
  const int w = 12, h = 8;
  std::vector<uint8_t> rgba(w * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows follow one another from the top, four bytes a pixel: x = 6, y = 7 starts at byte (7 *
      // 12 + 6) * 4 = 360.
      uint8_t* p = &rgba[(y * w + x) * 4];
      if (x < w / 2) {
        p[0] = 220, p[1] = 40, p[2] = 40, p[3] = 255;
      } else {
        p[0] = 30, p[1] = 60, p[2] = 200, p[3] = y == h - 1 ? 0 : 255;
      }
    }
  }
  // Must follow the loop, which would paint the corner red again. The alpha byte keeps the 255 set
  // there.
  rgba[0] = 0, rgba[1] = 255, rgba[2] = 0;
  return ui::Image::imageWithRGBA(w, h, rgba.data(), scale);
}

// A 12 × 8 picture transparent but for an opaque white disc in the middle.
std::shared_ptr<ui::Image> DiscImage() {
  return ui::ImageRenderer({12, 8}, 1, false).image([](ui::GraphicsContext& context) {
    context.setFillColor(*ui::Color::colorWithWhiteAlpha(0.5, 1));
    context.fillEllipseInRect({{2, 0}, {8, 8}});
  });
}

TEST(ViewExtrasTest, SuperviewAndSubviewOfClassOrderRules) {
  // root ─┬─ a (View) ── deepLabel (Label) ── deepSwitch (Switch)
  //       └─ b (Label)
  auto root = ui::View::create();
  auto a = ui::View::create();
  auto deepLabel = ui::Label::create();
  auto deepSwitch = ui::Switch::create();
  auto b = ui::Label::create();
  // `a` goes in first, so a search that went to the bottom of each branch before trying the next
  // would meet deepLabel before `b`.
  root->addSubview(a);
  root->addSubview(b);
  a->addSubview(deepLabel);
  deepLabel->addSubview(deepSwitch);

  // A later direct subview wins over a deeper match in an earlier one.
  EXPECT_EQ(subviewOfClass<ui::Label>(*root), b);
  EXPECT_EQ(subviewOfClass<ui::Switch>(*root), deepSwitch);
  EXPECT_EQ(subviewOfClass<ui::Label>(*deepLabel), nullptr);  // the receiver itself is not tested
  EXPECT_EQ(selfOrSubviewOfClass<ui::Label>(*deepLabel), deepLabel);
  EXPECT_EQ(selfOrSubviewOfClass<ui::Label>(*a), deepLabel);

  // Upwards the receiver itself is tested first, unlike in the search downwards.
  EXPECT_EQ(superviewOfClass<ui::Label>(*deepLabel), deepLabel);
  EXPECT_EQ(superviewOfClass<ui::Label>(*deepSwitch), deepLabel);
  EXPECT_EQ(superviewOfClass<ui::Switch>(*deepLabel), nullptr);
  // Every view implements the responder interface: the first direct subview wins.
  EXPECT_EQ(subviewConformingToProtocol<ui::Responder>(*root), a);

  roundCornerAndMask(*a, 5);
  EXPECT_TRUE(a->layer().masksToBounds());
  roundCornerAndMask(*a, 0);
  EXPECT_EQ(a->layer().cornerRadius(), 0);
  EXPECT_FALSE(a->layer().masksToBounds());

  root->setFrame({{0, 0}, {50, 40}});
  blurBackgroundWithStyle(*root, ui::BlurEffectStyle::Light);
  // root already holds `a` and `b`; the blur has to come before them in the list, and so lie
  // behind them.
  auto blur = std::dynamic_pointer_cast<ui::VisualEffectView>(root->subviews().front());
  ASSERT_TRUE(blur);
  EXPECT_EQ(blur->frame(), root->bounds());
}

TEST(ImageExtrasTest, OperationsMatchGoldenImages) {
  auto sample = SampleImage();
  auto disc = DiscImage();
  struct Case {
    const char* name;
    std::shared_ptr<ui::Image> image;
  };
  const auto tintColor = ui::Color::colorWithRedGreenBlueAlpha(1, 0.8, 0, 1);
  const Case cases[] = {
      {"combine", combineImages({sample, disc})},
      {"scale_to_size", scaleToSize(*sample, {6, 8})},
      {"tint_source_in", tintWithColor(*sample, *tintColor)},
      {"tint_multiply", tintWithColorAlphaBlendMode(*sample, *tintColor, 0.5, ui::BlendMode::Multiply)},
      {"tint_normal", tintWithColorAlphaBlendMode(*disc, *tintColor, 1, ui::BlendMode::Normal)},
      {"invert", inverseColor(*sample)},
      {"round", roundImage(*SampleImage(3))},
  };
  for (const auto& c : cases) {
    // MatchesGolden takes a reference, so a null result must end the test here, before it is
    // dereferenced.
    ASSERT_TRUE(c.image) << c.name;
    EXPECT_TRUE(MatchesGolden(*c.image, std::string("image_") + c.name)) << c.name;
  }
}

TEST(ImageExtrasTest, SizesScalesAndEdgeCases) {
  std::vector<uint8_t> pixels(100 * 33 * 4, 255);
  auto wide = ui::Image::imageWithRGBA(100, 33, pixels.data(), 1);
  // The derived side is cut to a whole number: 33 * 50 / 100 = 16.5 gives 16, and below 100 * 10 /
  // 33 = 30.3 gives 30.
  EXPECT_EQ(scaleToWidth(*wide, 50)->size(), (ui::Size{50, 16}));
  EXPECT_EQ(scaleToHeight(*wide, 10)->size(), (ui::Size{30, 10}));

  EXPECT_EQ(combineImages({}), nullptr);
  auto sample = SampleImage(2);
  auto copy = combineImages({sample});
  EXPECT_EQ(copy->scale(), 2);
  EXPECT_EQ(copy->rgbaPixels(), sample->rgbaPixels());

  // The orientation is carried along without turning the pixels: rgbaAt(0, 0) below still finds
  // the corner that was green.
  auto inverted = inverseColor(*sample->imageWithOrientation(ui::ImageOrientation::Left));
  EXPECT_EQ(inverted->scale(), 2);
  EXPECT_EQ(inverted->imageOrientation(), ui::ImageOrientation::Left);
  // rgbaAt packs red into the top byte and alpha into the lowest, so 0x00ff00ff has become
  // 0xff00ffff.
  EXPECT_EQ(inverted->rgbaAt(0, 0), 0xff00ff00u | 0x000000ffu);  // green became magenta, alpha kept
  // Transparent stays transparent.
  EXPECT_EQ(inverted->rgbaAt(11, 7) & 0xff, 0u);

  auto dot = imageFromColor(*ui::Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
  EXPECT_EQ(dot->pixelWidth(), 1);
  EXPECT_EQ(dot->scale(), 1);
  EXPECT_EQ(dot->rgbaAt(0, 0), 0x0000ffffu);
}

TEST(ImageExtrasTest, CacheKeysAndTintedVariants) {
  clearCache();
  EXPECT_EQ(cacheImageNamed("a"), nullptr);
  auto sample = SampleImage();
  cacheImageWithName(sample, "a");
  EXPECT_EQ(cacheImageNamed("a"), sample);
  // Same pixels as the first picture but another object, so the lookup below proves that a second
  // store under a name replaces the first.
  auto other = SampleImage();
  cacheImageWithName(other, "a");
  EXPECT_EQ(cacheImageNamed("a"), other);

  testsupport::TempDir bundle;
  // The picture is on disk and not in the cache, so the tint lookup has to load it from the
  // sandbox's folder.
  ASSERT_TRUE(sample->writePNG((bundle.path() / "pin.png").string()));
  testsupport::TemporarySandbox sandbox(bundle.path().string());
  auto red = ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1);
  auto tinted = cacheImageNamedTint("pin", *red);
  ASSERT_TRUE(tinted);
  // The key is the name, a dash and the colour's description, which keeps the tints of one picture
  // apart.
  EXPECT_EQ(cacheImageNamed("pin-" + red->description()), tinted);
  EXPECT_EQ(cacheImageNamedTint("pin", *red), tinted);  // made once
  EXPECT_NE(cacheImageNamedTint("pin", *ui::Color::whiteColor()), tinted);
  EXPECT_EQ(cacheImageNamedTint("absent", *red), nullptr);
  clearCache();
  EXPECT_EQ(cacheImageNamed("a"), nullptr);
}

TEST(ImageViewIndicatorTest, InjectOnceAndImageAssignmentRemovesIt) {
  auto imageView = OVIndicatorImageView::create({{0, 0}, {100, 60}});
  injectIndicator(*imageView);
  ASSERT_EQ(imageView->subviews().size(), 1u);
  auto indicator = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(imageView->subviews().front());
  ASSERT_TRUE(indicator);
  EXPECT_EQ(indicator->tag(), kImageViewIndicatorTag);
  EXPECT_TRUE(indicator->isAnimating());
  EXPECT_EQ(indicator->center(), (ui::Point{50, 30}));
  // Injecting also gives the view an image, of the indicator's size.
  auto placeholder = imageView->image();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->size(), indicator->bounds().size);

  indicator->stopAnimating();
  injectIndicator(*imageView);  // only restarts
  EXPECT_EQ(imageView->subviews().size(), 1u);
  EXPECT_TRUE(indicator->isAnimating());

  imageView->setImage(SampleImage());
  EXPECT_TRUE(imageView->subviews().empty());
  // The local pointer keeps the removed indicator alive for this check.
  EXPECT_FALSE(indicator->isAnimating());

  // The blank placeholder is shared by indicator width.
  auto second = OVIndicatorImageView::create({{0, 0}, {30, 30}});
  injectIndicator(*second);
  EXPECT_EQ(second->image(), placeholder);
  dejectIndicator(*second);
  EXPECT_TRUE(second->subviews().empty());
}

TEST(AllocatedSizeTest, SumsRegularFilesAndReportsUnreadableFolders) {
  testsupport::TempDir dir;
  // A value that is not the expected result, so 0 shows that the function wrote to it.
  uint64_t size = 99;
  ASSERT_TRUE(getAllocatedSizeOfDirectoryAtPath(&size, dir.path().string()));
  EXPECT_EQ(size, 0u);

  std::filesystem::create_directories(dir.path() / "sub");
  // These temporary streams close at the end of their statements, so the data is in the files
  // before stat looks at them.
  std::ofstream(dir.path() / "a.bin") << std::string(5000, 'x');
  std::ofstream(dir.path() / "sub" / "b.bin") << std::string(10, 'y');
  std::filesystem::create_symlink(dir.path() / "a.bin", dir.path() / "link");
  // The sum is of allocated blocks, not of file lengths: a 10 byte file that takes 8 blocks of 512
  // adds 4096. The symlink adds nothing.
  uint64_t expected = 0;
  for (const char* name : {"a.bin", "sub/b.bin"}) {
    struct stat info;
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &info), 0);
    expected += static_cast<uint64_t>(info.st_blocks) * 512;
  }
  ASSERT_TRUE(getAllocatedSizeOfDirectoryAtPath(&size, dir.path().string()));
  EXPECT_EQ(size, expected);

  // A failed call must leave the caller's value as it was.
  size = 7;
  std::string error;
  EXPECT_FALSE(getAllocatedSizeOfDirectoryAtPath(&size, (dir.path() / "missing").string(), &error));
  EXPECT_EQ(size, 7u);
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace

namespace {

TEST(ImageExtrasTest, ViewSnapshotBothWaysAtTheScreenScale) {
  auto view = ui::View::create({{0, 0}, {20, 10}});
  view->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
  auto inner = ui::View::create({{5, 0}, {10, 10}});
  inner->setBackgroundColor(ui::Color::whiteColor());
  view->addSubview(inner);
  auto slow = imageFromViewSafeAndSlow(*view, true);
  auto fast = imageFromViewSafeAndSlow(*view, false);
  ASSERT_TRUE(slow && fast);
  EXPECT_EQ(slow->scale(), ui::Screen::mainScreen()->scale());
  EXPECT_EQ(slow->size(), (ui::Size{20, 10}));
  EXPECT_EQ(slow->rgbaPixels(), fast->rgbaPixels());
  EXPECT_EQ(slow->rgbaAt(0, 0), 0x0000ffffu);
  // The x is given in points and multiplied into pixels: at scale 2 it is 20, the middle of
  // `inner`, which covers pixels 10 to 30.
  EXPECT_EQ(slow->rgbaAt(static_cast<int>(10 * slow->scale()), 5), 0xffffffffu);
}

}  // namespace
