// Scroll-view paging and zooming through real drags and pinches, popover placement and
// adaptation, and the share sheet, document picker and image picker answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// The clock comes before the window so that the window's timing is virtual from the start, and the
// touch driver is built from the finished window.
struct Fixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 400, 800));
  testsupport::TouchDriver touch{window};
  Fixture() { window->makeKeyAndVisible(); }
};

// Notes the scroll view's callbacks as short texts, so that a test can compare their order and
// values in one go. It names zoomed as the view to zoom, which is null until a test sets it.
struct ScrollRecorder : ScrollViewDelegate {
  Log log;
  std::shared_ptr<View> zoomed;
  void scrollViewDidEndDecelerating(ScrollView* s) override {
    log.push_back("page " + std::to_string(int(s->contentOffset().x)));
  }
  std::shared_ptr<View> viewForZoomingInScrollView(ScrollView*) override { return zoomed; }
  void scrollViewWillBeginZooming(ScrollView*, View*) override { log.push_back("beginZoom"); }
  void scrollViewDidEndZooming(ScrollView*, View*, double scale) override {
    // to_string writes six decimals, so the first four characters keep two of them: 2.0 becomes
    // "2.00".
    log.push_back("endZoom " + std::to_string(scale).substr(0, 4));
  }
};

TEST(ScrollZoomAndSheetsTest, PagingSnapsToWholePages) {
  Fixture f;
  auto scroll = ScrollView::create(RectMake(0, 0, 400, 300));
  scroll->setContentSize({1600, 300});
  scroll->setPagingEnabled(true);
  auto recorder = std::make_shared<ScrollRecorder>();
  scroll->setScrollDelegate(recorder);
  f.window->addSubview(scroll);

  // A slow drag of less than half a page falls back; past half a page it moves on.
  f.touch.drag({300, 150}, {200, 150}, 10, 1.0);
  f.touch.drag({300, 150}, {50, 150}, 10, 1.0);
  // A quick flick of a quarter page moves one page; none goes beyond the last page.
  f.touch.drag({300, 150}, {200, 150}, 3, 0.05);
  f.touch.drag({390, 150}, {10, 150}, 3, 0.05);
  // The content is 1600 wide, so 1200 is the last page. The flick from there ends where it began
  // but still reports an end, which gives the second "page 1200".
  f.touch.drag({390, 150}, {10, 150}, 3, 0.05);
  EXPECT_EQ(recorder->log, (Log{"page 0", "page 400", "page 800", "page 1200", "page 1200"}));
}

TEST(ScrollZoomAndSheetsTest, ZoomScalesTheDelegatesViewWithinItsRange) {
  Fixture f;
  auto scroll = ScrollView::create(RectMake(0, 0, 400, 400));
  auto recorder = std::make_shared<ScrollRecorder>();
  recorder->zoomed = View::create(RectMake(0, 0, 400, 400));
  scroll->addSubview(recorder->zoomed);
  scroll->setContentSize({400, 400});
  scroll->setScrollDelegate(recorder);
  f.window->addSubview(scroll);
  // The smallest and largest scale are still equal, so there is nothing to zoom and no pinch
  // recognizer exists.
  EXPECT_EQ(scroll->pinchGestureRecognizer(), nullptr);  // no range yet
  scroll->setMinimumZoomScale(1);
  scroll->setMaximumZoomScale(4);
  ASSERT_NE(scroll->pinchGestureRecognizer(), nullptr);

  // The fingers move from 100 to 200 points apart, which doubles the scale. The tolerance below
  // allows for the pinch being made of discrete steps.
  f.touch.pinch({200, 200}, 100, 200);
  EXPECT_NEAR(scroll->zoomScale(), 2, 0.05);
  // Content size and view frame are compared with the scale actually reached, not with 2, so these
  // two can be held to an exact match.
  EXPECT_NEAR(scroll->contentSize().width, 400 * scroll->zoomScale(), 1e-9);
  EXPECT_NEAR(recorder->zoomed->frame().size.width, 400 * scroll->zoomScale(), 1e-9);
  // The point under the fingers' centre stays put.
  EXPECT_NEAR(scroll->contentOffset().x, 200 * scroll->zoomScale() - 200, 2);
  EXPECT_EQ(recorder->log.front(), "beginZoom");
  EXPECT_EQ(recorder->log.back().substr(0, 8), "endZoom ");

  // Beyond the maximum of 4, so the scale is held there.
  scroll->setZoomScale(10);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
  // A rectangle 200 wide fills the 400 wide view at scale 2, and its left edge at 100 then lies at
  // offset 200.
  scroll->zoomToRect(RectMake(100, 100, 200, 200), false);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 200);
}

TEST(ScrollZoomAndSheetsTest, PopoverSitsBesideItsSourceOnTabletsAndAdaptsOnPhones) {
  // Device options are global. They are saved here and put back at the end, so other tests see the
  // device they expect.
  const DeviceOptions saved = DeviceOptions::current();
  // Declines adaptation by answering None and agrees to a dismissal, noting the order in which it
  // is asked and told.
  struct KeepPopover : PopoverPresentationControllerDelegate {
    Log log;
    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PopoverPresentationController*) override {
      return ModalPresentationStyle::None;
    }
    bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController*) override {
      log.push_back("should");
      return true;
    }
    void popoverPresentationControllerDidDismissPopover(PopoverPresentationController*) override {
      log.push_back("did");
    }
  };
  for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Tablet}) {
    // Set before the fixture, so the window and controllers are made for this kind of device.
    DeviceOptions::setCurrent(DeviceOptions::forIdiom(idiom));
    Fixture f;
    auto root = ViewController::create();
    f.window->setRootViewController(root);
    auto button = View::create(RectMake(300, 700, 60, 40));
    root->view()->addSubview(button);

    auto menu = ViewController::create();
    // The popover controller comes into being with the Popover style, so the style has to be set
    // before the source view can be given.
    EXPECT_EQ(menu->popoverPresentationController(), nullptr);
    menu->setModalPresentationStyle(ModalPresentationStyle::Popover);
    menu->setPreferredContentSize({200, 300});
    auto popover = menu->popoverPresentationController();
    popover->setSourceView(button);
    popover->setSourceRect(button->bounds());
    root->presentViewController(menu, true);
    testsupport::runUntilIdle();
    if (idiom == UserInterfaceIdiom::Phone) {
      // On a phone the popover becomes a full-screen presentation: the menu fills the window and
      // its preferred size is ignored.
      EXPECT_EQ(menu->view()->frame(), f.window->bounds());
      root->dismissViewController(false);
      testsupport::runUntilIdle();
      // Asking for no adaptation keeps the popover on a phone too.
      auto keep = std::make_shared<KeepPopover>();
      // The controller obtained earlier is used again for the second presentation, so the delegate
      // can be set on it while nothing is presented.
      popover->setDelegate(keep);
      root->presentViewController(menu, false);
      testsupport::runUntilIdle();
      // A tap outside is played by this call. The delegate is asked first and told afterwards, and
      // then the menu is gone.
      EXPECT_TRUE(popover->dismissFromOutside());
      testsupport::runUntilIdle();
      EXPECT_EQ(keep->log, (Log{"should", "did"}));
      EXPECT_EQ(root->presentedViewController(), nullptr);
      // The position checks below hold for the tablet only.
      continue;
    }
    // No room below the button: above it, centred on it, inside the margin.
    EXPECT_EQ(menu->view()->frame(), RectMake(190, 400, 200, 300));
    // The popover is above its source, so the arrow points down to it.
    EXPECT_EQ(popover->arrowDirection(), static_cast<uint32_t>(PopoverArrowDirectionDown));
  }
  DeviceOptions::setCurrent(saved);
}

// A popover from a bar item stands below the view the bar shows for it, also when the
// items were set just before and the bar has not laid them out yet, and also for an item
// the bar draws as its own button.
TEST(ScrollZoomAndSheetsTest, PopoverFromABarItemStandsBelowTheItem) {
  const DeviceOptions saved = DeviceOptions::current();
  DeviceOptions::setCurrent(DeviceOptions::forIdiom(UserInterfaceIdiom::Tablet));
  struct Case {
    const char* name;
    bool customView;
    bool laidOut;
  };
  // Each kind of item is tried after the bar has laid it out and straight after it was set, since
  // both must give the same placement.
  for (const Case& c : {Case{"titled, laid out", false, true}, Case{"titled, not laid out", false, false},
                        Case{"custom view, laid out", true, true}, Case{"custom view, not laid out", true, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.window->setFrame(RectMake(0, 0, 768, 1024));
    auto screen = ViewController::create();
    auto navigation = NavigationController::create(screen);
    f.window->setRootViewController(navigation);
    testsupport::runUntilIdle();
    testing::settle();
    // Stands before the item under test, so a popover placed at the bar's edge instead of at the
    // item would be noticed.
    auto close = BarButtonItem::createWithTitle("Close", BarButtonItemStyle::Plain, {});
    auto item = c.customView ? BarButtonItem::createWithCustomView(View::create(RectMake(0, 0, 36, 30)))
                             : BarButtonItem::createWithTitle("Contents", BarButtonItemStyle::Plain, {});
    screen->navigationItem()->setLeftBarButtonItems({close, item});
    // When skipped, the popover is presented before the new items have been given time to settle
    // in the bar.
    if (c.laidOut) testing::settle();

    auto menu = ViewController::create();
    menu->setModalPresentationStyle(ModalPresentationStyle::Popover);
    menu->setPreferredContentSize({200, 300});
    auto popover = menu->popoverPresentationController();
    popover->setBarButtonItem(item);
    screen->presentViewController(menu, false);
    testsupport::runUntilIdle();

    std::shared_ptr<View> shown = BarItemView(*item);
    ASSERT_TRUE(shown);
    // The item's view sits two levels below the bar, inside a container.
    EXPECT_EQ(shown->superview()->superview(), navigation->navigationBar());
    // Converting to null gives window coordinates, which can be compared with the menu's frame.
    const Rect anchor = shown->convertRectToView(shown->bounds(), nullptr);
    EXPECT_GT(anchor.minX(), 16);  // after the close button
    const Rect frame = menu->view()->frame();
    EXPECT_DOUBLE_EQ(frame.minY(), anchor.maxY());
    // Centred on the item, unless that would bring the left edge closer than 10 to the window's
    // side. Half the width is 100, so the centre is at least 110.
    EXPECT_DOUBLE_EQ(frame.midX(), std::max(anchor.midX(), 10.0 + 100));
    EXPECT_EQ(popover->arrowDirection(), static_cast<uint32_t>(PopoverArrowDirectionUp));
    // Dismissed before the fixture of this round goes away, so the next case starts with nothing
    // presented.
    screen->dismissViewController(false);
    testsupport::runUntilIdle();
  }
  // An item no bar shows has no view.
  EXPECT_FALSE(BarItemView(*BarButtonItem::createWithTitle("Nowhere", BarButtonItemStyle::Plain, {})));
  DeviceOptions::setCurrent(saved);
}

TEST(ScrollZoomAndSheetsTest, SheetsAndPickersRecordAndAreAnswered) {
  Fixture f;
  auto root = ViewController::create();
  f.window->setRootViewController(root);
  Log log;

  auto share =
      ActivityViewController::create({ActivityItem{"Monaco", ns::URL::URLWithString("https://x.org/m"), {}, {}}});
  share->setExcludedActivityTypes({ActivityTypePrint});
  share->setCompletionWithItemsHandler([&](const std::string& type, bool completed, const std::string&) {
    log.push_back("share " + type + (completed ? " done" : " not done"));
  });
  root->presentViewController(share, true);
  testsupport::runUntilIdle();
  // The presented controller comes back as its base type, so the cast also proves that it is the
  // share sheet.
  auto shown = std::dynamic_pointer_cast<ActivityViewController>(root->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown->activityItems()[0].text, "Monaco");
  // Print was excluded above, so it is refused. The log checked at the end has a single "share"
  // entry, so the completion handler did not run for it.
  EXPECT_FALSE(shown->performActivity(ActivityTypePrint));
  // The chosen activity copies the text, reports completion and closes the sheet, all without the
  // test dismissing anything.
  EXPECT_TRUE(shown->performActivity(ActivityTypeCopyToPasteboard));
  testsupport::runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "Monaco");

  // One object answers for both pickers and writes into the test's own log, so the order across
  // them can be checked. The log pointer must be set before a picker can call back.
  struct Documents : DocumentPickerDelegate, ImagePickerControllerDelegate {
    Log* log;
    void documentPickerDidPickDocumentsAtURLs(DocumentPickerViewController*,
                                              const std::vector<ns::URL>& urls) override {
      log->push_back("picked " + std::to_string(urls.size()) + " " + urls[0].absoluteString());
    }
    void documentPickerWasCancelled(DocumentPickerViewController*) override { log->push_back("documents cancelled"); }
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                            const ImagePickerInfo& info) override {
      log->push_back("image " + info.mediaType);
      // The delegate closes the image picker itself, whereas the document callbacks only take
      // notes.
      picker->dismissViewController(true);
    }
    void imagePickerControllerDidCancel(ImagePickerController*) override { log->push_back("image cancelled"); }
  };
  auto delegate = std::make_shared<Documents>();
  delegate->log = &log;
  auto picker = DocumentPickerViewController::create({"public.xml"}, DocumentPickerMode::Import);
  picker->setDelegate(delegate);
  root->presentViewController(picker, true);
  testsupport::runUntilIdle();
  // Two files are offered but only the first arrives, as the log's "picked 1" shows: the picker
  // was not set to allow several.
  picker->pickDocuments({ns::URL::fileURLWithPath("/tmp/a.gpx"), ns::URL::fileURLWithPath("/tmp/b.gpx")});
  testsupport::runUntilIdle();
  // The same picker is presented again, which relies on it having closed itself after the pick.
  root->presentViewController(picker, true);
  testsupport::runUntilIdle();
  picker->cancel();
  testsupport::runUntilIdle();

  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  auto images = ImagePickerController::create();
  images->setDelegate(delegate);
  root->presentViewController(images, true);
  testsupport::runUntilIdle();
  // Empty info still names a media type, which is why "image public.image" is expected.
  images->finishPicking({});
  testsupport::runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(log, (Log{"share com.apple.UIKit.activity.CopyToPasteboard done", "picked 1 file:///tmp/a.gpx", "documents cancelled",
                      "image public.image"}));
}

}  // namespace
}  // namespace ui
