/*
 * Checks the strip that shows download progress: when it appears and hides, how its label cycles
 * through the items, and how it lays itself out in two orientations. Progress for named items goes
 * in through updateProgressForItem, whose result tells the caller whether a new layout is needed;
 * the label, bar and intrinsic height are then read back. Each test creates its VirtualClock
 * before the first view, so the label's timer moves in steps the test controls.
 */
#include "app/datasets/DownloadsView.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

// Compares within 1e-9 because the side-by-side expectations are sums around a measured text
// width, where rounding may differ in the last bits although the layout is right.
void ExpectRectNear(ui::Rect actual, ui::Rect expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(DownloadsViewTest, ProgressShowsAndHidesTheStrip) {
  testsupport::VirtualClock clock;
  auto view = DownloadsView::create();
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_TRUE(view->clipsToBounds());
  EXPECT_FALSE(view->visible());
  EXPECT_EQ(view->intrinsicContentSize().height, 0);

  // An item at 0 is kept but does not show the strip.
  EXPECT_FALSE(view->updateProgressForItem(0, "Europe"));
  EXPECT_FALSE(view->visible());
  // True means the strip's layout must be redone: 0.3 makes it appear. Asia joining a visible
  // strip changes no layout, and Europe finishing changes none while Asia is still at 0.5. Asia
  // finishing hides the strip, empties the items and resets the bar to 0.
  EXPECT_TRUE(view->updateProgressForItem(0.3, "Europe"));
  EXPECT_TRUE(view->visible());
  EXPECT_EQ(view->label()->text(), "Europe");
  EXPECT_FLOAT_EQ(view->progressBar()->progress(), 0.3f);
  EXPECT_FALSE(view->updateProgressForItem(0.5, "Asia"));
  EXPECT_TRUE(view->updateProgressForItem(1, "Europe") == false);
  EXPECT_TRUE(view->updateProgressForItem(1, "Asia"));
  EXPECT_FALSE(view->visible());
  EXPECT_TRUE(view->progressItems().empty());
  EXPECT_EQ(view->progressBar()->progress(), 0);
  // Hiding again still asks for a new layout; the alpha is the map screen's business.
  EXPECT_TRUE(view->updateProgressForItem(1, "Asia"));
  EXPECT_EQ(view->alpha(), 0);
}

TEST(DownloadsViewTest, LabelCyclesEverySeventhTickOfItsOwnCounter) {
  testsupport::VirtualClock clock;
  auto view = DownloadsView::create();
  auto other = DownloadsView::create();
  view->updateProgressForItem(0.7, "Maps");
  view->updateProgressForItem(0.2, "Guides");
  // Another strip ticking meanwhile must not move this one's cycle.
  other->updateProgressForItem(0.5, "Elsewhere");

  // show() ticked once (label "Maps", found at position 1); record the label per tick.
  std::string seen = view->label()->text();
  // Counting show()'s tick as the first, the label changes on ticks 7 and 14. So Maps fills six
  // entries (ticks 1 to 6), Guides seven (7 to 13), and Maps returns for 14 and 15.
  for (int tick = 0; tick < 14; ++tick) {
    testsupport::runFor(DownloadsView::kTickInterval);
    seen += "," + view->label()->text();
  }
  EXPECT_EQ(seen, "Maps,Maps,Maps,Maps,Maps,Maps,Guides,Guides,Guides,Guides,Guides,Guides,Guides,Maps,Maps");
  EXPECT_FLOAT_EQ(view->progressBar()->progress(), 0.7f);

  // A label naming no item starts from the lowest progress.
  auto fresh = DownloadsView::create();
  fresh->updateProgressForItem(0.7, "B");
  fresh->updateProgressForItem(0.2, "A");
  EXPECT_EQ(fresh->label()->text(), "B");  // shown at 0.7 first
  fresh->label()->setText("neither");
  // A tick by hand, only the second for this strip, so the change to A comes from the unknown
  // label and not from the seventh-tick rule.
  fresh->update(nullptr);
  EXPECT_EQ(fresh->label()->text(), "A");

  // Once hidden, the next timer tick stops the timer.
  view->hide();
  testsupport::runFor(1);
  EXPECT_FALSE(view->visible());
  EXPECT_EQ(view->label()->text(), "Maps");
}

TEST(DownloadsViewTest, IntrinsicHeightsAndLayoutForBothOrientations) {
  testsupport::VirtualClock clock;
  // The options are static state that outlives this test, so the saved value goes back as soon as
  // the tablet's height has been read.
  const auto saved = ui::DeviceOptions::current();
  auto view = DownloadsView::create();
  view->updateProgressForItem(0.4, "Update");
  view->setFrame(ui::RectMake(0, 0, 320, 40));
  view->layoutSubviews();
  EXPECT_EQ(view->intrinsicContentSize().width, ui::ViewNoIntrinsicMetric);
  EXPECT_EQ(view->intrinsicContentSize().height, 40);
  // Stacked layout: label above bar, both inset by 10 at each side, hence 320 - 2 * 10 = 300.
  EXPECT_EQ(view->label()->frame(), ui::RectMake(10, 2, 300, 22));
  EXPECT_EQ(view->progressBar()->frame(), ui::RectMake(10, 29, 300, 3));

  view->setOrientation(1);
  EXPECT_EQ(view->intrinsicContentSize().height, 24);
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  EXPECT_EQ(view->intrinsicContentSize().height, 20);
  ui::DeviceOptions::setCurrent(saved);

  view->setFrame(ui::RectMake(0, 0, 500, 24));
  view->layoutSubviews();
  // The width follows the measured text, so it is read back instead of being fixed here.
  const double lw = view->label()->frame().width();
  EXPECT_GT(lw, 20);
  ExpectRectNear(view->label()->frame(), ui::RectMake(10, 2, lw, 20));
  EXPECT_EQ(view->label()->textAlignment(), ui::TextAlignment::Right);
  // The bar starts 16 after the label and ends at 486 whatever the text's width: with lw = 60 it
  // starts at 86 and is 400 wide.
  ExpectRectNear(view->progressBar()->frame(), ui::RectMake(10 + lw + 16, 11, 500 - 20 - lw - 16 - 4, 3));

  view->hide();
  EXPECT_EQ(view->intrinsicContentSize().height, 0);
}

}  // namespace

namespace {

TEST(DownloadsViewTest, GoldenStripsInBothOrientations) {
  testsupport::VirtualClock clock;
  auto view = DownloadsView::create();
  view->setBackgroundColor(ui::Color::colorWithWhiteAlpha(0.2, 1));
  // A new strip has alpha 0 and progress does not raise it, so the picture needs it set here.
  view->setAlpha(1);
  view->updateProgressForItem(0.35, "Downloading Europe");
  for (int orientation : {0, 1}) {
    // Set before the frame, because the intrinsic height used there depends on the orientation.
    view->setOrientation(orientation);
    view->setFrame(ui::RectMake(0, 0, 320, view->intrinsicContentSize().height));
    view->layoutSubviews();
    auto image = ui::renderView(*view, 1);
    testsupport::RgbaImage rgba(image->pixelWidth(), image->pixelHeight());
    rgba.pixels = image->rgbaPixels();
    EXPECT_TRUE(testsupport::MatchesGolden(
        rgba, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/downloads_view_" + std::to_string(orientation) + ".png"));
  }
}

}  // namespace
