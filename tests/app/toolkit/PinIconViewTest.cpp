// The pin icon chooser: tinted icons, the selected icon, picking icons and colours.
#include "app/toolkit/PinIconView.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/toolkit/UIImage+Extras.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// Counts the notifications only, which lets the tests tell a user's pick from a selection set by
// code.
struct Recorder : PinIconViewDelegate {
  int changes = 0;
  void pinIconViewDidChangeSelection(PinIconView&) override { ++changes; }
};

// A bundle holding every pin icon, a window with a 200 × 120 chooser at the origin.
struct PinFixture {
  // Declared before the sandbox that points at it, so it is destroyed after it.
  testsupport::TempDir bundle;
  // A pointer because the sandbox is made only once the icons have been written into the bundle
  // directory.
  std::unique_ptr<testsupport::TemporarySandbox> sandbox;
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create(ui::RectMake(0, 0, 400, 400));
  testsupport::TouchDriver touch{window};
  std::shared_ptr<PinIconView> view;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  PinFixture() {
    std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    auto icon = ui::Image::imageWithRGBA(8, 8, rgba.data());
    for (const auto& name : PinIconView::pinIconNames()) icon->writePNG((bundle.path() / (name + ".png")).string());
    sandbox = std::make_unique<testsupport::TemporarySandbox>(bundle.path().string());
    // The image cache is shared by the process, so images loaded by an earlier test must go before
    // the view asks for its icons.
    clearCache();
    window->makeKeyAndVisible();
    view = PinIconView::create(ui::RectMake(0, 0, 200, 120));
    view->setDelegate(recorder);
    window->addSubview(view);
    window->layoutIfNeeded();
  }
  ~PinFixture() { clearCache(); }
};

TEST(PinIconViewTest, TintsTheStripAndSelectsTheIcon) {
  PinFixture f;
  EXPECT_EQ(f.view->iconPicker()->frame(), ui::RectMake(0, 0, 200, 40));
  // The strip takes the top 40 points and the colours get the remaining 120 - 40 = 80.
  EXPECT_EQ(f.view->colorPicker()->frame(), ui::RectMake(0, 40, 200, 80));
  EXPECT_EQ(f.view->colorPicker()->colors().size(), 20u);

  auto red = ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1);
  f.view->setIconColor("marker-pin-small", red);
  const auto& images = f.view->iconPicker()->images();
  ASSERT_EQ(images.size(), 10u);
  for (size_t i = 0; i < images.size(); ++i) {
    ASSERT_TRUE(images[i]);
    // Compares pointers: the strip must hold the very image the cache hands out for that name and
    // tint.
    EXPECT_EQ(images[i], cacheImageNamedTint(PinIconView::pinIconNames()[i], *red));
  }
  EXPECT_EQ(f.view->iconPicker()->selectedIndex(), 1u);
  EXPECT_EQ(f.view->colorPicker()->selectedIndex(), 5);  // "#ff0000"

  // The same name and colour again builds nothing: the cache was emptied, yet the strip
  // keeps its images.
  clearCache();
  f.view->setIconColor("marker-pin-small", ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
  EXPECT_EQ(f.view->iconPicker()->images(), images);

  struct Case {
    const char* name;
    uint64_t index;
  };
  for (const Case& c : {Case{"", 0}, Case{"marker-pin-star", 9}, Case{"marker-path-pin", ImagePicker::kNone},
                        Case{"no-such-icon", ImagePicker::kNone}}) {
    // Setting black first makes the red call a real change of colour, so it cannot pass as a
    // repeat of the previous one.
    f.view->setIconColor(c.name, ui::Color::blackColor());
    f.view->setIconColor(c.name, red);
    EXPECT_EQ(f.view->iconPicker()->selectedIndex(), c.index) << c.name;
  }
  // Selections made by code are silent; the delegate hears only about picks by touch.
  EXPECT_EQ(f.recorder->changes, 0);
}

TEST(PinIconViewTest, PickingAColourRetintsAndKeepsTheIcon) {
  PinFixture f;
  auto red = ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1);
  f.view->setIconColor("marker-pin-small", red);
  // The first swatch of the bottom row: "#007d99".
  f.touch.tap({5, 115});
  EXPECT_EQ(f.recorder->changes, 1);
  EXPECT_EQ(f.view->name(), "marker-pin-small");
  // Twenty colours in two rows give swatches 20 wide and 40 high, so the tap at (5, 115) hits
  // column 0 of row 1, index 10. The icon must stay as it was.
  EXPECT_EQ(f.view->iconPicker()->selectedIndex(), 1u);
  ASSERT_TRUE(f.view->color());
  EXPECT_TRUE(SwatchColor::ColorsEqual(f.view->color().get(),
                                       ui::Color::colorWithRedGreenBlueAlpha(0, 0x7d / 255.0, 0x99 / 255.0, 1).get()));
  EXPECT_EQ(f.view->iconPicker()->images()[0], cacheImageNamedTint("marker-pin", *f.view->color()));
  // Guards against a strip that still shows the old red images after the pick.
  EXPECT_NE(f.view->iconPicker()->images()[0], cacheImageNamedTint("marker-pin", *red));

  // Picking the fourth icon names it and tells the delegate.
  f.touch.tap({70, 20});
  EXPECT_EQ(f.recorder->changes, 2);
  // Ten icons share 200 points, 20 each, so the tap at x = 70 falls on index 3. The chosen colour
  // stays selected.
  EXPECT_EQ(f.view->name(), "marker-pin-home");
  EXPECT_EQ(f.view->colorPicker()->selectedIndex(), 10);
}

}  // namespace
