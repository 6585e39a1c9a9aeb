// The guide screens reached from the launched application: the menu's guides presenter
// shows the article list and the user lists over the installed guide, a listed article
// opens in the viewer, guide search results open the viewer by name, and the tablet's full
// screen becomes the window's root.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/datasets/DataManagement.h"
#include "app/guides/GuidesDataset.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/guides/screens/GuidesListViewController.h"
#include "app/guides/screens/UserArticlesViewController.h"
#include "app/mapscreen/MapViewController.h"
#include "app/search/ResultsManager.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/toolkit/OVSplitViewController.h"
#include "app/toolkit/OVTabBarController.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebView.h"
#include "tests/app/guides/screens/FirstResultRow.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"

namespace {

// Follows the guide screens from a launched application with a real, small guide installed. Each
// test makes the sandbox, launches on a phone or tablet, dismisses the launch alerts and only then
// calls InstallSampleGuide, which hands the dataset to the running application's data management.
// From there the screens are reached by the menu's presenter, by a search result or by the
// viewer's own full screen. Lists and articles load in the background, so the tests poll with
// waitFor and run settleAll on each turn.
class GuidesReachTest : public VexilAppDelegateTest {
 protected:
  // The bundle's sample guide, installed as the application's guides.
  void InstallSampleGuide() {
    // A hand-written manifest entry, enough for datasetWithInfo to make a GuidesDataset; the cast
    // below fails if these fields lead to another kind of dataset.
    ns::Value::Dictionary entry{{"name", "sample_guides"},
                                {"type", "gdb"},
                                {"version", 1},
                                {"kind", "required"},
                                {"langs", ns::Value(ns::Value::Array{"en"})},
                                {"segments", ns::Value(ns::Value::Dictionary{})}};
    auto guides = std::dynamic_pointer_cast<GuidesDataset>(Dataset::datasetWithInfo(ns::Value(entry)));
    ASSERT_TRUE(guides);
    guides->registeredOnManifest(nullptr);
    std::vector<std::string> fragments;
    guides->baseFileFragments(fragments);
    ASSERT_TRUE(guides->baseFilesInstalled());
    // The path ends in a dot so that each extension can be appended, giving sample_guides.tdb.gz
    // and sample_guides.gdb.
    const std::string sample = ORVANTA_BUNDLE_DIR "/sample-data/guides/sample_guides.";
    for (const char* extension : {"tdb.gz", "gdb"}) {
      // Without overwrite_existing, copy_file throws when the target is already there.
      std::filesystem::copy_file(sample + extension,
                                 Dataset::localPathWithFragment(guides->pathFragmentWithExtension(extension)),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // The dataset was already queried before the files were copied, so its cache is flushed before
    // the application gets to use it.
    guides->flushCache();
    plain->dataManagement()->setGuidesDataset(guides);
    ASSERT_TRUE(plain->dataManagement()->guidesInstalled());
  }
};

TEST_F(GuidesReachTest, TheMenuShowsTheGuideListsAndAListedArticleOpensInTheViewer) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  InstallSampleGuide();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  sharedAppDelegate().presentGuidesViewController();
  settleAll();
  auto tabs = std::dynamic_pointer_cast<OVTabBarController>(stack->topViewController());
  ASSERT_TRUE(tabs);
  // The three tabs are indexed below, so a different count has to end the test here.
  ASSERT_EQ(tabs->viewControllers().size(), 3u);
  auto list = std::dynamic_pointer_cast<GuidesListViewController>(tabs->viewControllers()[0]);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->userObjectSelectorDelegate(), plain->objectSelector());
  // Recents and favourites are the same class; only the defaults key tells which list a tab shows.
  auto recents = std::dynamic_pointer_cast<UserArticlesViewController>(tabs->viewControllers()[1]);
  auto favorites = std::dynamic_pointer_cast<UserArticlesViewController>(tabs->viewControllers()[2]);
  ASSERT_TRUE(recents && favorites);
  EXPECT_EQ(recents->userDefaultsKey(), "Recents");
  EXPECT_EQ(favorites->userDefaultsKey(), "Favorites");

  // The user lists are reached by a tap on their tab, and the first tab by a tap back.
  ui::Window* shown = tabs->view()->window();
  ASSERT_TRUE(shown);
  // The touch driver takes a shared pointer, while the view gives a plain one to its window.
  const auto window = std::static_pointer_cast<ui::Window>(shown->shared_from_this());
  // Ending on tab 0 leaves the article list in front for the steps that follow.
  for (size_t tab : {size_t{2}, size_t{1}, size_t{0}}) {
    std::shared_ptr<ui::View> item = tabs->tabBar()->itemView(tab);
    ASSERT_TRUE(item && item->window()) << tab;
    const ui::Rect b = item->bounds();
    // The centre is found in the item's own coordinates and has to be converted before the tap.
    testsupport::TouchDriver(window).tap(item->convertPointToView({b.midX(), b.midY()}, nullptr));
    settleAll();
    EXPECT_EQ(tabs->selectedIndex(), tab);
    EXPECT_TRUE(tabs->viewControllers()[tab]->view()->window()) << tab;
  }

  // The list fills some time after it appears; the sample guide gives six results.
  ASSERT_TRUE(testsupport::waitFor([&] {
    settleAll();
    return list->resultsManager()->getDisplayResultsCount() == 6;
  }));
  list->didSelectRowAtIndexPath(list->tableView().get(), guidetest::FirstResultRow(*list));
  settleAll();
  auto viewer = std::dynamic_pointer_cast<GuideViewController>(stack->topViewController());
  ASSERT_TRUE(viewer);
  // A title alone is not enough: the web view must also have finished, or the document text could
  // be read too early.
  ASSERT_TRUE(testsupport::waitFor([&] {
    settleAll();
    return viewer->loadedTitle().has_value() && !viewer->webView()->isLoading();
  }));
  EXPECT_FALSE(viewer->webView()->documentText().empty());
  // Opening one article from the list leaves exactly one history entry.
  EXPECT_EQ(viewer->history().size(), 1u);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

TEST_F(GuidesReachTest, GuideResultsOpenTheViewerOnTheirArticle) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  InstallSampleGuide();
  // Names the screen's class and the article. The controller is only created here, not presented,
  // so no menu is needed.
  auto screen = sharedAppDelegate().viewControllerForResultInfo({"GuideViewController", {}, "Bodmin", {}, {}});
  auto viewer = std::dynamic_pointer_cast<GuideViewController>(screen);
  ASSERT_TRUE(viewer);
  // Checks the title being loaded, not the loaded one, so the test need not wait for the article.
  EXPECT_EQ(viewer->loadingTitle(), "Bodmin");
}

TEST_F(GuidesReachTest, TheTabletFullScreenIsTheWindowsRootUntilTheViewerGoesBack) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Tablet);
  dismissLaunchAlerts();
  InstallSampleGuide();
  auto viewer = GuideViewController::create();
  viewer->loadGuide("Bodmin");
  viewer->presentFullscreen();
  settleAll();
  ASSERT_TRUE(viewer->isFullscreen());
  auto split = viewer->fullscreenSplit();
  ASSERT_TRUE(split);
  // Full screen replaces the window's root with the split controller; it is not presented over the
  // map.
  EXPECT_EQ(current()->window()->rootViewController(), split);
  ASSERT_TRUE(testsupport::waitFor([&] {
    settleAll();
    return viewer->loadedTitle() == "Bodmin";
  }));
  // Going back must undo both halves: the map controller is the root again, and the viewer no
  // longer holds a split.
  viewer->back();
  settleAll();
  EXPECT_FALSE(viewer->isFullscreen());
  EXPECT_EQ(current()->window()->rootViewController(),
            std::shared_ptr<ui::ViewController>(current()->mapViewController()));
  EXPECT_FALSE(viewer->fullscreenSplit());
}

}  // namespace
