// Scroll views pulled past their edges and springing back, drags that a scroll view
// without room to move leaves to its superview, and the photo library's requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// Sets up a visible window on virtual time, with a touch driver aimed at it. The clock is declared
// first so that it is in force before the window is made, and the driver needs the window to
// exist.
struct Fixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {400, 800}});
  testsupport::TouchDriver touch{window};
  Fixture() { window->makeKeyAndVisible(); }
};

TEST(ScrollBounceTest, PulledPastTheTopWhileDraggingThenBackInRange) {
  Fixture f;
  auto scroll = ui::ScrollView::create({{0, 0}, {400, 800}});
  scroll->setContentSize({400, 2000});
  f.window->addSubview(scroll);
  // The finger moves down 300 points and stays on the screen, so the view is read while it is
  // still being pulled.
  f.touch.drag({200, 100}, {200, 400}, 10, 0.3, /*lift=*/false);
  // The offset follows the finger point for point even beyond the edge, with no resistance.
  EXPECT_EQ(scroll->contentOffset().y, -300);
  // Lifting the finger lets the view spring back, and by the time this returns it rests at its
  // edge.
  f.touch.up(0);
  const double top = scroll->minimumContentOffset().y;  // the window's safe area
  EXPECT_EQ(scroll->contentOffset().y, top);

  // No bouncing: the offset stays in range throughout.
  scroll->setBounces(false);
  // The same pull from the top edge: with bouncing off there is nowhere to go, so the offset does
  // not change even while the finger is down.
  f.touch.drag({200, 100}, {200, 400}, 10, 0.3, /*lift=*/false);
  EXPECT_EQ(scroll->contentOffset().y, top);
  f.touch.up(0);
}

TEST(ScrollBounceTest, ContentThatCannotMoveLeavesTheDragToTheOuterScrollView) {
  Fixture f;
  auto outer = ui::ScrollView::create({{0, 0}, {400, 800}});
  // Three pages of 400. The drag of 300 points below is more than half a page, so it comes to rest
  // on the second page, at 400.
  outer->setContentSize({1200, 800});
  outer->setPagingEnabled(true);
  auto inner = ui::ScrollView::create({{0, 0}, {400, 800}});
  inner->setContentSize({400, 600});  // fits, safe area and all
  outer->addSubview(inner);
  f.window->addSubview(outer);
  f.touch.drag({350, 400}, {50, 400});
  EXPECT_EQ(outer->contentOffset().x, 400);
  EXPECT_EQ(inner->contentOffset().x, 0);

  // With room to move the inner view takes the drag.
  outer->setContentOffset({0, 0});
  // Now 400 points of sideways room. Without paging the inner view stops where the drag left it:
  // 200 points of movement give an offset of 200.
  inner->setContentSize({800, 600});
  f.touch.drag({350, 400}, {150, 400});
  EXPECT_EQ(outer->contentOffset().x, 0);
  EXPECT_EQ(inner->contentOffset().x, 200);
}

// A source that knows one asset, "p1", and leaves out other identifiers. It answers a request at
// once and twice, first with a degraded picture and then with the full one, so any delay or
// silence seen by the test comes from the image manager.
class OnePhoto : public photos::AssetSource {
 public:
  std::vector<std::shared_ptr<photos::Asset>> fetchAssetsWithLocalIdentifiers(
      const std::vector<std::string>& ids) override {
    std::vector<std::shared_ptr<photos::Asset>> found;
    for (const auto& id : ids) {
      if (id == "p1") found.push_back(std::make_shared<photos::Asset>("p1", 2, 1));
    }
    return found;
  }
  void requestImage(const photos::Asset&, ui::Size, photos::ImageContentMode, const photos::ImageRequestOptions&,
                    photos::ImageResultHandler deliver) override {
    // Two RGBA pixels. The 1 by 1 picture uses just the first, so the two answers can be told
    // apart by width.
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    deliver(ui::Image::imageWithRGBA(1, 1, pixels), {true, ""});
    deliver(ui::Image::imageWithRGBA(2, 1, pixels), {false, ""});
  }
};

TEST(PhotoLibraryTest, DeliversOnTheMainQueueAndNothingAfterACancel) {
  std::vector<std::string> log;
  auto manager = photos::CachingImageManager::create();
  // Turns each answer into one word pair: the width with "low" or "full", or the error text when
  // there is no picture.
  auto record = [&](std::shared_ptr<ui::Image> image, const photos::ImageResultInfo& info) {
    log.push_back(image ? std::to_string(image->pixelWidth()) + (info.degraded ? " low" : " full") : info.error);
  };
  // No library installed: empty, and requests end without a picture.
  EXPECT_TRUE(photos::fetchAssetsWithLocalIdentifiers({"p1"}).empty());
  manager->requestImageForAsset(std::make_shared<photos::Asset>("p1", 2, 1), photos::ImageManagerMaximumSize,
                                photos::ImageContentMode::AspectFit, {}, record);
  // The request without a source also answers through the main queue, so the error shows up only
  // once that has run.
  testsupport::runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"The photo library is not available."});

  photos::setAssetSource(std::make_shared<OnePhoto>());
  auto assets = photos::fetchAssetsWithLocalIdentifiers({"gone", "p1"});
  ASSERT_EQ(assets.size(), 1u);
  log.clear();
  manager->requestImageForAsset(assets[0], photos::ImageManagerMaximumSize, photos::ImageContentMode::AspectFit, {},
                                record);
  // The source has already delivered both pictures by now, so the manager must be holding them
  // back for the main queue.
  EXPECT_TRUE(log.empty());  // never inside the request
  testsupport::runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"1 low", "2 full"}));

  log.clear();
  auto id = manager->requestImageForAsset(assets[0], photos::ImageManagerMaximumSize,
                                          photos::ImageContentMode::AspectFit, {}, record);
  // Cancelled while both answers are still waiting on the main queue: neither may reach the
  // handler.
  manager->cancelImageRequest(id);
  testsupport::runUntilIdle();
  EXPECT_TRUE(log.empty());
  // The source is global, so it is removed for the tests that follow.
  photos::setAssetSource(nullptr);
}

}  // namespace
