/*
 * Runs the full-screen photo viewer against a fake photo library and real touches on a 390 by 844
 * window. A stage installs the library as the global asset source, presents the viewer over a root
 * controller and drains the main queue. The viewer's pages then request their pictures, and the
 * library answers each request with a quick low picture followed by a full one, at once or when
 * the test says so. The tests follow which pages load, how zoom and paging respond to touches, and
 * what happens on turning, closing and a start index that is too large.
 */
#include "app/toolkit/QVImageViewer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/OVViewController.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// A picture of the size: a colour field with a lighter band across its middle, so that
// scaling and placement show in a snapshot.
std::shared_ptr<ui::Image> Picture(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // Widened before multiplying, so the byte count is not computed in int.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Both bounds are exclusive: for a height of 29 the band covers rows 10 to 18.
    const bool band = y > height / 3 && y < 2 * height / 3;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = band ? 255 : r;
      // Green falls from 255 at the left edge towards 0 at the right, so a mirrored or shifted
      // picture would look different.
      p[1] = band ? 255 - x * 255 / width : g;
      p[2] = band ? 80 : b;
      p[3] = 255;
    }
  }
  return ui::Image::imageWithRGBA(width, height, rgba.data());
}

// The photo library of a test: each asset has a quick low picture and a full one. It
// delivers both at once, or keeps the deliveries until the test hands them out.
class FakeLibrary : public photos::AssetSource {
 public:
  struct Photo {
    std::shared_ptr<ui::Image> low, full;
  };
  std::vector<std::shared_ptr<photos::Asset>> fetchAssetsWithLocalIdentifiers(
      const std::vector<std::string>& identifiers) override {
    std::vector<std::shared_ptr<photos::Asset>> assets;
    for (const auto& id : identifiers) {
      // Unknown identifiers are dropped, so the result can be shorter than the request; the order
      // of the rest is kept.
      if (auto it = photos_.find(id); it != photos_.end()) {
        assets.push_back(
            std::make_shared<photos::Asset>(id, it->second.full->pixelWidth(), it->second.full->pixelHeight()));
      }
    }
    return assets;
  }
  void requestImage(const photos::Asset& asset, ui::Size targetSize, photos::ImageContentMode mode,
                    const photos::ImageRequestOptions& options, photos::ImageResultHandler deliver) override {
    requests.push_back(asset.localIdentifier());
    // These checks sit in the fake, so they hold for every request made by any test here.
    EXPECT_TRUE(options.networkAccessAllowed);
    EXPECT_EQ(targetSize, photos::ImageManagerMaximumSize);
    EXPECT_EQ(mode, photos::ImageContentMode::AspectFit);
    const Photo& photo = photos_.at(asset.localIdentifier());
    held_.push_back({photo, deliver});
    // Without hold, both pictures arrive before this call returns, so the viewer must cope with a
    // handler that runs inside its own request.
    if (!hold) deliverAll();
  }
  // The quick pictures of the requests held so far.
  void deliverLow() {
    // The true flag marks a picture that a better one will follow. The requests stay in the list,
    // so deliverFull can still finish them.
    for (auto& [photo, deliver] : held_) deliver(photo.low, {true, ""});
  }
  // Their final pictures, which end the requests.
  void deliverFull() {
    // The list is moved out first, so a handler that makes a new request adds to an empty list and
    // does not disturb this loop.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [photo, deliver] : held) deliver(photo.full, {false, ""});
  }
  void deliverAll() {
    deliverLow();
    deliverFull();
  }
  void add(const std::string& id, Photo photo) { photos_[id] = std::move(photo); }
  std::vector<std::string> requests;
  // Has to be set before the viewer opens, since the first request is made while it opens.
  bool hold = false;

 private:
  std::map<std::string, Photo> photos_;
  std::vector<std::pair<Photo, photos::ImageResultHandler>> held_;
};

struct Stage {
  testsupport::VirtualClock clock;
  std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<OVViewController> root = OVViewController::create();
  // Declared after the window because members are built in declaration order and the driver needs
  // the finished window.
  testsupport::TouchDriver touch;
  explicit Stage(ui::Size size = {390, 844}) : window(ui::Window::create({{0, 0}, size})), touch(window) {
    photos::setAssetSource(library);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
  }
  // The asset source is global, so it is reset to keep this stage's library out of later tests.
  ~Stage() { photos::setAssetSource(nullptr); }
  std::shared_ptr<QVImageViewer> open(const std::vector<std::string>& ids, uint64_t index) {
    auto viewer = QVImageViewer::create();
    // Photos and start index are both set before the viewer is presented, so its first layout
    // already lands on the right page.
    viewer->setImageAssets(photos::fetchAssetsWithLocalIdentifiers(ids));
    viewer->setInitialIndex(index);
    root->presentViewController(viewer, true);
    testsupport::runUntilIdle();
    return viewer;
  }
};

// 1170 by 876 pixels: three times the page width.
FakeLibrary::Photo Large(uint8_t r, uint8_t g, uint8_t b) {
  // The low picture is the full one scaled down about 30 times, so the two have nearly the same
  // shape and differ clearly in pixel width, 39 against 1170.
  return {Picture(39, 29, r, g, b), Picture(1170, 876, r, g, b)};
}

TEST(QVImageViewerTest, LoadsOnlyTheVisiblePagesLowPictureFirst) {
  Stage s;
  for (const char* id : {"a", "b", "c"}) s.library->add(id, Large(40, 90, 160));
  s.library->hold = true;
  auto viewer = s.open({"a", "b", "c"}, 2);
  EXPECT_TRUE(viewer->prefersStatusBarHidden());
  ASSERT_EQ(viewer->imageCells().size(), 3u);
  // Three pages of 390 make 1170. The zero height leaves nothing to scroll vertically.
  EXPECT_EQ(viewer->scrollView()->contentSize(), (ui::Size{1170, 0}));
  EXPECT_EQ(viewer->scrollView()->contentOffset().x, 780);
  EXPECT_EQ(viewer->currentCellIndex(), 2u);
  EXPECT_EQ(s.library->requests, std::vector<std::string>{"c"});
  EXPECT_FALSE(viewer->gestureRecognizer()->cancelsTouchesInView());
  // Five points from the top and right edges: 390 - 50 - 5 = 335.
  EXPECT_EQ(viewer->closeButton()->frame(), (ui::Rect{{335, 5}, {50, 50}}));

  auto third = viewer->imageCells()[2];
  EXPECT_TRUE(third->isVisible());
  EXPECT_FALSE(third->imageView()->image());
  s.library->deliverLow();
  testsupport::runUntilIdle();
  ASSERT_TRUE(third->imageView()->image());
  EXPECT_EQ(third->imageView()->image()->pixelWidth(), 39);
  EXPECT_EQ(third->scrollView()->maximumZoomScale(), 1);  // too small to zoom
  s.library->deliverFull();
  testsupport::runUntilIdle();
  EXPECT_EQ(third->imageView()->image()->pixelWidth(), 1170);
  // The zoom limit is pixels over page width, 1170 / 390 = 3.
  EXPECT_EQ(third->scrollView()->maximumZoomScale(), 3);
  // At page width the picture is 876 / 3 = 292 high, and centring it gives (844 - 292) / 2 = 276.
  EXPECT_EQ(third->imageView()->frame(), (ui::Rect{{0, 276}, {390, 292}}));

  // Halfway between two pages both are in view; settled, the other lets go.
  viewer->scrollView()->setContentOffset({585, 0});
  // The offset 585 is one and a half pages, so the view shows the right half of page 1 and the
  // left half of page 2.
  EXPECT_TRUE(viewer->imageCells()[1]->isVisible());
  EXPECT_TRUE(third->isVisible());
  // Only "b" is new: page 2 already has its picture and must not ask again.
  EXPECT_EQ(s.library->requests, (std::vector<std::string>{"c", "b"}));
  viewer->scrollView()->setContentOffset({390, 0});
  EXPECT_FALSE(third->isVisible());
  EXPECT_FALSE(third->imageView()->image());
  EXPECT_FALSE(viewer->imageCells()[0]->isVisible());

  // A picture arriving for a page that has gone out of view stays out.
  s.library->deliverAll();
  testsupport::runUntilIdle();
  ASSERT_TRUE(viewer->imageCells()[1]->imageView()->image());
  EXPECT_FALSE(third->imageView()->image());
}

TEST(QVImageViewerTest, DoubleTapZoomsByHalfAboutTheTapAndSingleTapResets) {
  Stage s;
  s.library->add("a", Large(40, 90, 160));
  s.library->add("b", Large(160, 90, 40));
  // At 200 pixels the full picture is narrower than the page, so this photo has no room to zoom.
  s.library->add("small", {Picture(10, 5, 0, 0, 0), Picture(200, 100, 90, 90, 90)});
  auto viewer = s.open({"a", "b", "small"}, 0);
  auto page = viewer->imageCells()[0];
  auto scroll = page->scrollView();
  ASSERT_TRUE(page->imageView()->image());

  s.touch.doubleTap({195, 422});
  s.touch.wait(0.5);
  // At 1.5 the tapped point moves to 195 × 1.5 = 292.5, and putting it in the middle of the page
  // leaves an offset of 292.5 - 195 = 97.5.
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.5);
  // Centred on the tap, as far as the content reaches: 195 of the picture's 390 points.
  EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 97.5);
  // The zoomed picture is 292 × 1.5 = 438 high, still less than 844, so it does not scroll
  // vertically.
  EXPECT_DOUBLE_EQ(page->imageView()->center().y, 422);  // still centred upright
  s.touch.doubleTap({195, 422});
  s.touch.wait(0.5);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.25);
  s.touch.doubleTap({195, 422});  // 3.375 would pass the full resolution
  s.touch.wait(0.5);
  // The limit is 3, yet the zoom stays at 2.25: a step that would pass the limit is refused, not
  // cut down to it.
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.25);
  s.touch.twoFingerTap({195, 422});
  s.touch.wait(0.5);
  // Two fingers undo one step: 2.25 / 1.5 = 1.5.
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.5);

  // Emptied here so that the first entry read below belongs to the resetting tap and not to the
  // earlier zooms.
  ui::AnimationLog::clear();
  s.touch.tap({195, 422});
  s.touch.wait(0.5);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
  EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
  ASSERT_FALSE(ui::AnimationLog::entries().empty());
  EXPECT_EQ(ui::AnimationLog::entries()[0].duration, 0.25);
  s.touch.twoFingerTap({195, 422});  // already at the smallest zoom
  s.touch.wait(0.5);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
  EXPECT_EQ(s.root->presentedViewController(), viewer);  // no tap closed it

  // A real drag to the right pages back; the small photo never zooms.
  viewer->scrollView()->setContentOffset({780, 0});
  auto small = viewer->imageCells()[2];
  EXPECT_EQ(small->scrollView()->maximumZoomScale(), 1);
  s.touch.doubleTap({195, 422});
  s.touch.wait(0.5);
  EXPECT_DOUBLE_EQ(small->scrollView()->zoomScale(), 1);
  // The finger travels 220 points, more than half of the 390 wide page, so the scroll view settles
  // on the page before.
  s.touch.drag({100, 422}, {320, 422}, 10, 0.3);
  EXPECT_EQ(viewer->scrollView()->contentOffset().x, 390);
  EXPECT_TRUE(viewer->imageCells()[1]->isVisible());
  EXPECT_FALSE(small->isVisible());
}

TEST(QVImageViewerTest, TurningKeepsThePhotoAndTheCloseButtonCloses) {
  Stage s;
  for (const char* id : {"a", "b", "c"}) s.library->add(id, Large(40, 90, 160));
  auto viewer = s.open({"a", "b", "c"}, 1);
  // Called by hand before the window changes size, as in a real turn. The viewer counts as
  // rotating until the layout at the new size has run.
  viewer->viewWillTransitionToSize({844, 390});
  EXPECT_TRUE(viewer->isRotating());
  s.window->setFrame({{0, 0}, {844, 390}});
  testsupport::runUntilIdle();
  EXPECT_FALSE(viewer->isRotating());
  EXPECT_EQ(viewer->currentCellIndex(), 1u);
  // Page 1 now starts at one new page width, 844. Keeping the old offset of 390 would show parts
  // of two pages.
  EXPECT_EQ(viewer->scrollView()->contentOffset().x, 844);
  EXPECT_EQ(viewer->imageCells()[2]->frame(), (ui::Rect{{1688, 0}, {844, 390}}));
  // In landscape the height is the limit, so the picture fills all 390 points and is narrower than
  // the page.
  EXPECT_EQ(viewer->imageCells()[1]->imageView()->frame().size.height, 390);

  // The centre of the close button, which keeps its distance from the right edge: 844 - 5 - 25 =
  // 814.
  s.touch.tap({844 - 30, 30});
  testsupport::runUntilIdle();
  EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST(QVImageViewerTest, AnIndexPastTheLastPhotoOpensOnTheLast) {
  Stage s;
  s.library->add("a", Large(40, 90, 160));
  auto viewer = s.open({"a", "missing"}, 5);
  ASSERT_EQ(viewer->imageCells().size(), 1u);  // the library has no "missing"
  // The index 5 is limited by the photos actually found, one here, and not by the two identifiers
  // asked for.
  EXPECT_EQ(viewer->currentCellIndex(), 0u);
  EXPECT_TRUE(viewer->imageCells()[0]->isVisible());
}

TEST(QVImageViewerTest, SnapshotOfATwoPhotoViewer) {
  Stage s;
  // One wide and one tall photo; the viewer opens on the tall one, which is fitted by a different
  // ratio from the wide pictures in the other tests.
  s.library->add("a", {Picture(4, 3, 0, 0, 0), Picture(160, 120, 30, 110, 190)});
  s.library->add("b", {Picture(4, 3, 0, 0, 0), Picture(90, 160, 190, 60, 40)});
  auto viewer = s.open({"a", "b"}, 1);
  // Lets the presentation finish, so that no half-way animation state ends up in the image.
  ui::testing::settle();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*viewer->view(), 0.5), "image_viewer"));
}

}  // namespace
