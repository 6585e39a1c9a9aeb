// The guide viewer's full screen on tablets: the viewer leaves its stack for a split screen
// with the contents beside it (landscape) or in a popover (portrait), the bars follow the
// orientation and rotation, and leaving puts the toolbar back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/guides/screens/GuideContentsViewController.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/toolkit/OVSplitViewController.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/app/guides/screens/GuideScreensFixture.h"

namespace {

using guidetest::GuideScreensTest;
using Items = std::vector<std::shared_ptr<ui::BarButtonItem>>;

class GuideFullscreenTest : public GuideScreensTest {
 protected:
  // The colours are built for the device of their first use: a tablet's here, and a
  // phone's again for the tests that follow.
  ~GuideFullscreenTest() override {
    window->setRootViewController(nullptr);
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    ovColorsRebuildForTesting();
  }
  // A tablet window of that size (landscape 1024 x 768, portrait 768 x 1024) showing a
  // list with the viewer pushed on it, the sample article shown.
  std::shared_ptr<GuideViewController> ShowOnTablet(ui::Size size) {
    UseTablet();
    ovColorsRebuildForTesting();
    window->setFrame({{0, 0}, size});
    InstallSample();
    list = ui::ViewController::create();
    Show(list);
    auto viewer = GuideViewController::create();
    viewer->loadGuide(kTitle);
    navigation->pushViewController(viewer, false);
    EXPECT_TRUE(SettleUntil([&] {
      return viewer->loadedTitle() == kTitle && !viewer->webView()->isLoading() &&
             viewer->webView()->documentText().find("canton") != std::string::npos;
    }));
    return viewer;
  }
  static Items Left(ui::ViewController& screen) { return screen.navigationItem()->leftBarButtonItems(); }
  static Items Right(ui::ViewController& screen) { return screen.navigationItem()->rightBarButtonItems(); }
  // Turns the window to the size, as the device does.
  void Rotate(ui::Size size) {
    window->rootViewController()->viewWillTransitionToSize(size);
    window->setFrame({{0, 0}, size});
    Settle();
  }

  static constexpr const char* kTitle = "Canton of Etaples";
  std::shared_ptr<ui::ViewController> list;
};

TEST_F(GuideFullscreenTest, TheTabletToolbarEndsWithTheFullScreenButtonAndAPhoneHasNone) {
  auto viewer = ShowOnTablet({1024, 768});
  const Items tablet = viewer->toolbar()->items();
  ASSERT_EQ(tablet.size(), 7u);
  EXPECT_EQ(tablet.back(), viewer->fsButtonItem());
  EXPECT_EQ(tablet[4], viewer->tocButtonItem());

  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
  auto phone = GuideViewController::create();
  phone->loadGuide(kTitle);
  Show(phone);
  const Items items = phone->toolbar()->items();
  EXPECT_EQ(items.size(), 5u);
  EXPECT_EQ(std::count(items.begin(), items.end(), phone->fsButtonItem()), 0);
  phone->presentFullscreen();
  EXPECT_FALSE(phone->isFullscreen());
  EXPECT_EQ(app->count("presentRootViewController"), 0u);
}

TEST_F(GuideFullscreenTest, LandscapeShowsTheContentsBesideTheArticle) {
  auto viewer = ShowOnTablet({1024, 768});
  viewer->presentFullscreen();
  Settle();
  ASSERT_TRUE(viewer->isFullscreen());
  auto split = viewer->fullscreenSplit();
  ASSERT_TRUE(split);
  EXPECT_EQ(window->rootViewController(), split);
  // The viewer left the stack it was pushed on; the list stays on top of the menu.
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_EQ(navigation->topViewController(), list);
  ASSERT_EQ(split->viewControllers().size(), 2u);
  auto contents = std::dynamic_pointer_cast<ui::NavigationController>(split->viewControllers()[0]);
  auto detail = std::dynamic_pointer_cast<ui::NavigationController>(split->viewControllers()[1]);
  ASSERT_TRUE(contents && detail);
  EXPECT_EQ(contents->topViewController(), viewer->tocViewController());
  EXPECT_EQ(detail->topViewController(), viewer);
  EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::AllVisible);

  // The toolbar's controls are in the navigation bar; the page takes the toolbar's room.
  EXPECT_TRUE(viewer->toolbar()->isHidden());
  EXPECT_TRUE(viewer->toolbar()->items().empty());
  EXPECT_EQ(viewer->webView()->frame().size.height, viewer->view()->bounds().size.height);
  EXPECT_EQ(Right(*viewer), (Items{viewer->textSizeButtonItem(), viewer->historyButtonItem()}));
  EXPECT_EQ(Left(*viewer), (Items{viewer->favButtonItem(), viewer->searchButtonItem()}));
  const Items contentsLeft = Left(*viewer->tocViewController());
  ASSERT_EQ(contentsLeft.size(), 1u);
  EXPECT_EQ(contentsLeft[0]->title(), "Close");
  EXPECT_FALSE(viewer->popoverController());
  EXPECT_EQ(viewer->tocButtonItem(), viewer->tocButtonItemDefault());
  // The contents lie behind their see-through bar; their first row shows below it.
  auto bar = contents->navigationBar();
  ASSERT_TRUE(bar->isTranslucent());
  auto table = viewer->tocViewController()->tableView();
  auto first = table->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  EXPECT_GE(first->convertRectToView(first->bounds(), nullptr).minY(),
            bar->convertRectToView(bar->bounds(), nullptr).maxY());
  EXPECT_TRUE(MatchesGolden("guide_fullscreen_tablet_landscape", 2));

  // The contents' back button leaves full screen: the toolbar comes back.
  contentsLeft[0]->press();
  Settle();
  EXPECT_FALSE(viewer->isFullscreen());
  EXPECT_EQ(app->count("dismissRootViewControllerWithCompletion"), 1u);
  EXPECT_NE(window->rootViewController(), split);
  EXPECT_FALSE(viewer->fullscreenSplit());
  EXPECT_FALSE(viewer->toolbar()->isHidden());
  EXPECT_TRUE(Left(*viewer->tocViewController()).empty());
}

TEST_F(GuideFullscreenTest, PortraitOpensTheContentsInAPopoverThatASectionJumpCloses) {
  auto viewer = ShowOnTablet({768, 1024});
  viewer->presentFullscreen();
  Settle();
  ASSERT_TRUE(viewer->isFullscreen());
  auto split = viewer->fullscreenSplit();
  ASSERT_TRUE(split);
  EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::PrimaryHidden);
  auto popover = viewer->popoverController();
  ASSERT_TRUE(popover);
  EXPECT_EQ(popover->topViewController(), viewer->tocViewController());
  EXPECT_NE(viewer->tocButtonItem(), viewer->tocButtonItemDefault());
  const Items left = Left(*viewer);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0]->title(), "Close");
  EXPECT_EQ(Items(left.begin() + 1, left.end()),
            (Items{viewer->tocButtonItem(), viewer->favButtonItem(), viewer->searchButtonItem()}));
  EXPECT_EQ(Right(*viewer), (Items{viewer->textSizeButtonItem(), viewer->historyButtonItem()}));
  EXPECT_TRUE(Left(*viewer->tocViewController()).empty());
  EXPECT_TRUE(MatchesGolden("guide_fullscreen_tablet_portrait", 2));

  // The contents button ends a search and opens the popover.
  viewer->toggleSearch();
  Settle();
  ASSERT_TRUE(viewer->searchActive());
  viewer->tocButtonItem()->press();
  Settle();
  EXPECT_FALSE(viewer->searchActive());
  EXPECT_TRUE(popover->presentingViewController());
  EXPECT_TRUE(viewer->tocViewController()->view()->window());
  EXPECT_TRUE(MatchesGolden("guide_fullscreen_tablet_portrait_contents", 2));

  // A row jumps to its section and closes the popover.
  auto table = viewer->tocViewController()->tableView();
  viewer->tocViewController()->didSelectRowAtIndexPath(table.get(), {0, 1});
  Settle();
  EXPECT_FALSE(popover->presentingViewController());
  EXPECT_TRUE(viewer->isFullscreen());
}

TEST_F(GuideFullscreenTest, RotationMovesTheContentsBetweenThePopoverAndTheSplitScreen) {
  auto viewer = ShowOnTablet({1024, 768});
  viewer->presentFullscreen();
  Settle();
  auto split = viewer->fullscreenSplit();
  ASSERT_TRUE(split);

  Rotate({768, 1024});
  EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::PrimaryHidden);
  ASSERT_TRUE(viewer->popoverController());
  const Items portrait = Left(*viewer);
  ASSERT_EQ(portrait.size(), 4u);
  EXPECT_EQ(Items(portrait.begin() + 1, portrait.end()),
            (Items{viewer->tocButtonItem(), viewer->searchButtonItem(), viewer->favButtonItem()}));
  EXPECT_TRUE(Left(*viewer->tocViewController()).empty());
  viewer->tocFSPortaitPressed();
  Settle();
  ASSERT_TRUE(viewer->popoverController()->presentingViewController());

  // Back to landscape: the popover goes, the contents stand beside the article again.
  auto contents = viewer->popoverController();
  Rotate({1024, 768});
  EXPECT_FALSE(contents->presentingViewController());
  EXPECT_FALSE(viewer->popoverController());
  EXPECT_EQ(viewer->tocButtonItem(), viewer->tocButtonItemDefault());
  EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::AllVisible);
  ASSERT_EQ(split->viewControllers().size(), 2u);
  EXPECT_EQ(split->viewControllers()[0], contents);
  EXPECT_TRUE(viewer->tocViewController()->view()->window());
  EXPECT_EQ(Left(*viewer), (Items{viewer->searchButtonItem(), viewer->favButtonItem()}));
  EXPECT_EQ(Left(*viewer->tocViewController()).size(), 1u);
}

TEST_F(GuideFullscreenTest, EncyclopediaModeShowsNoStarInFullScreen) {
  auto viewer = ShowOnTablet({768, 1024});
  viewer->setWikipediaMode(true);
  viewer->presentFullscreen();
  Settle();
  for (const Items& items : {Left(*viewer), Right(*viewer)}) {
    EXPECT_EQ(std::count(items.begin(), items.end(), viewer->favButtonItem()), 0);
  }
  Rotate({1024, 768});
  const Items left = Left(*viewer);
  EXPECT_EQ(std::count(left.begin(), left.end(), viewer->favButtonItem()), 0);
}

// In full screen the search bar rides on the keyboard: the proxy field brings its
// container onto the keyboard, the search bar takes the keys, the navigation bar stays and
// the page ends above the container.
TEST_F(GuideFullscreenTest, TheFullScreenSearchRidesOnTheKeyboard) {
  auto viewer = ShowOnTablet({1024, 768});
  viewer->presentFullscreen();
  Settle();
  auto container = viewer->searchBarContainer();
  viewer->toggleSearch();
  Settle();
  ASSERT_TRUE(viewer->searchActive());
  EXPECT_EQ(container->superview(), window);
  EXPECT_EQ(ui::Keyboard::accessoryView(), container);
  EXPECT_FALSE(container->isHidden());
  const double keyboard = ui::Keyboard::height(true);
  EXPECT_EQ(container->frame(), (ui::Rect{{0, 768 - keyboard}, {1024, GuideViewController::kSearchBarHeight}}));
  EXPECT_TRUE(viewer->searchBar()->searchTextField()->isFirstResponder());
  EXPECT_FALSE(viewer->searchProxyTextField()->isFirstResponder());
  EXPECT_FALSE(viewer->navigationController()->isNavigationBarHidden());
  EXPECT_EQ(viewer->keyboardHeight(), keyboard);
  const ui::Rect page = viewer->webView()->convertRectToView(viewer->webView()->bounds(), nullptr);
  EXPECT_EQ(page.maxY(), container->frame().minY());
  EXPECT_EQ(viewer->searchBar()->frame(), (ui::Rect{{100, 0}, {1024 - 100, GuideViewController::kSearchBarHeight}}));

  viewer->searchBar()->setText("canton");
  ASSERT_TRUE(SettleUntil([&] { return viewer->searchResultCount() > 0; }));
  EXPECT_TRUE(viewer->searchNextPrevButtons()->isEnabledForSegmentAtIndex(1));
  EXPECT_TRUE(MatchesGolden("guide_fullscreen_search_tablet", 2));

  // Turning the tablet keeps the container on the keyboard across the new width.
  Rotate({768, 1024});
  EXPECT_EQ(container->frame(), (ui::Rect{{0, 1024 - keyboard}, {768, GuideViewController::kSearchBarHeight}}));
  EXPECT_EQ(viewer->searchBar()->frame().size.width, 768 - 100);

  // Hiding the search sends the keyboard and the container away and clears the search.
  viewer->toggleSearch();
  Settle();
  EXPECT_FALSE(viewer->searchActive());
  EXPECT_FALSE(ui::Keyboard::isVisible());
  EXPECT_FALSE(container->superview());
  EXPECT_EQ(viewer->searchBar()->text(), "");
  EXPECT_EQ(viewer->searchResultCount(), 0);
  EXPECT_EQ(viewer->keyboardHeight(), 0);
}

// The contents popover stands below its button, also when the button is pressed before
// the bar has laid it out (straight after entering full screen, or after turning).
TEST_F(GuideFullscreenTest, TheContentsPopoverStandsBelowItsButton) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "turned to portrait" : "entered in portrait");
    auto viewer = ShowOnTablet(rotated ? ui::Size{1024, 768} : ui::Size{768, 1024});
    viewer->presentFullscreen();
    if (rotated) {
      Settle();
      window->rootViewController()->viewWillTransitionToSize({768, 1024});
      window->setFrame({{0, 0}, {768, 1024}});
    }
    viewer->tocFSPortaitPressed();
    Settle();
    auto popover = viewer->popoverController();
    ASSERT_TRUE(popover && popover->presentingViewController());
    auto button = viewer->tocButtonItem()->customView();
    ASSERT_TRUE(button && button->window());
    const ui::Rect anchor = button->convertRectToView(button->bounds(), nullptr);
    const ui::Rect frame = popover->view()->convertRectToView(popover->view()->bounds(), nullptr);
    EXPECT_EQ(frame.minY(), anchor.maxY());
    EXPECT_LE(frame.minX(), anchor.midX());
    EXPECT_GE(frame.maxX(), anchor.midX());
    EXPECT_EQ(popover->popoverPresentationController()->arrowDirection(),
              static_cast<uint32_t>(ui::PopoverArrowDirectionUp));
    viewer->back();
    Settle();
  }
}

}  // namespace
