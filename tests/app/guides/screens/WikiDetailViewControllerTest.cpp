/*
 * Shows a listing detail screen with an encyclopedia preview and checks its height, its place in
 * the table, the viewer it opens and its teardown. A test puts markup into app->wikiText before
 * ShowListing, then waits with Measured where it needs the web view's height, since that arrives
 * while the run loop turns. The screen, the listing and a user database in a temporary folder
 * belong to the fixture.
 */
#include "app/guides/screens/WikiDetailViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/objects/screens/ListingDetailViewController.h"
#include "app/toolkit/OVButtonsTableViewCell.h"
#include "app/toolkit/QVTableViewModel.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/app/guides/screens/GuideScreensFixture.h"
#include "tests/support/TempDir.h"

namespace {

using guidetest::GuideScreensTest;

// The opening sentence counts as the first paragraph, so the loop starts at 1: Article(1) has that
// sentence alone before the heading, Article(30) adds 29 more paragraphs. The History text marks
// what lies beyond the introduction.
std::string Article(int paragraphs) {
  std::string text = "'''Lisbon''' is the capital of Portugal.";
  for (int i = 1; i < paragraphs; ++i) text += "\n\nIt lies on the river and has many hills and old trams.";
  return text + "\n\n== History ==\nThe city is old.\n";
}

class WikiDetailViewControllerTest : public GuideScreensTest {
 protected:
  WikiDetailViewControllerTest() {
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir.file("udb"), nullptr));
    listing->name = "Lisbon";
  }
  // The window, the navigation and the fixture lose their hold on the screen first; Settle then
  // runs what is still pending while the shared helper is in place, and the helper goes last.
  ~WikiDetailViewControllerTest() override {
    window->setRootViewController(nullptr);
    navigation.reset();
    screen.reset();
    Settle();
    UDBHelper::setSharedHelperForTesting(nullptr);
  }
  // Each call builds a new screen, so a test can change the article text and show it again without
  // reusing an earlier height.
  void ShowListing() {
    screen = WikiDetailViewController::create();
    screen->setObject(listing.get());
    Show(screen);
  }
  // A height of 0 means not measured yet. A listing without an article stays at 0, so this wait is
  // of no use there.
  bool Measured() {
    return SettleUntil([&] { return screen->webViewHeight() > 0; });
  }
  int64_t WikiSection() { return screen->model()->indexOfSectionWithKey(WikiDetailViewController::kWikiSection); }

  testsupport::TempDir dir;
  RefPtr<UserListing> listing = new UserListing();
  std::shared_ptr<WikiDetailViewController> screen;
};

TEST_F(WikiDetailViewControllerTest, AShortIntroductionGetsItsOwnHeightAndALongOneIsCapped) {
  app->wikiText = Article(1);
  ShowListing();
  ASSERT_TRUE(Measured());
  const double shortHeight = screen->webViewHeight();
  EXPECT_LT(shortHeight, WikiDetailViewController::kMaxPreviewHeight);
  EXPECT_GT(shortHeight, 20);
  const int64_t section = WikiSection();
  ASSERT_NE(section, QVTableViewModelSection::NotFound);
  // The row is 5 points taller than the web view. With the same margin, the capped row of 200
  // below means a web view of 195.
  EXPECT_EQ(screen->heightForRowAtIndexPath(screen->tableView().get(), {section, 0}), shortHeight + 5);
  EXPECT_EQ(screen->titleForHeaderInSection(screen->tableView().get(), section), "Encyclopedia");
  // Only the introduction is shown.
  EXPECT_EQ(screen->webView()->documentText().find("The city is old"), std::string::npos);

  app->wikiText = Article(30);
  ShowListing();
  ASSERT_TRUE(Measured());
  EXPECT_EQ(screen->webViewHeight(), WikiDetailViewController::kMaxPreviewHeight);
  EXPECT_EQ(screen->heightForRowAtIndexPath(screen->tableView().get(), {WikiSection(), 0}), 200);
}

TEST_F(WikiDetailViewControllerTest, ThePreviewIsTheListingsOwnScreenWithItsButtonsBeforeThePreview) {
  app->wikiText = Article(1);
  ShowListing();
  ASSERT_TRUE(Measured());
  auto asListing = std::dynamic_pointer_cast<ListingDetailViewController>(screen);
  ASSERT_TRUE(asListing);
  EXPECT_EQ(asListing->listing(), listing.get());
  EXPECT_EQ(screen->object(), listing.get());
  // The listing screen's buttons row (a plain detail screen has none), the preview last.
  const int64_t buttons = screen->model()->indexOfSectionWithKey(DetailViewController::kButtonsSection);
  ASSERT_NE(buttons, QVTableViewModelSection::NotFound);
  ASSERT_TRUE(screen->buttonsCell());
  EXPECT_GT(screen->buttonsCell()->buttonCount(), 0u);
  EXPECT_EQ(WikiSection(), screen->model()->sectionCount() - 1);
  EXPECT_LT(buttons, WikiSection());
}

TEST_F(WikiDetailViewControllerTest, AListingWithoutArticleHasNoPreview) {
  ShowListing();
  // Settle, not Measured: the height is expected to stay 0, so there is nothing to wait for.
  Settle();
  EXPECT_EQ(screen->webViewHeight(), 0);
  EXPECT_EQ(WikiSection(), QVTableViewModelSection::NotFound);
}

TEST_F(WikiDetailViewControllerTest, ThePreviewOpensTheWholeArticleInEncyclopediaMode) {
  app->wikiText = Article(2);
  ShowListing();
  ASSERT_TRUE(Measured());
  screen->didSelectRowAtIndexPath(screen->tableView().get(), {WikiSection(), 0});
  Settle();
  auto viewer = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->wikipediaMode());
  // The article loads after the viewer appears; its text is read once the title is there.
  ASSERT_TRUE(SettleUntil([&] { return viewer->loadedTitle() == "Lisbon"; }));
  EXPECT_NE(viewer->webView()->documentText().find("The city is old"), std::string::npos);
  auto right = viewer->navigationItem()->rightBarButtonItems();
  EXPECT_EQ(std::count(right.begin(), right.end(), viewer->favButtonItem()), 0);
  EXPECT_TRUE(viewer->history().empty());
}

TEST_F(WikiDetailViewControllerTest, LeavingDropsThePreviewAndCancelsItsConversion) {
  app->wikiText = Article(30);
  ShowListing();
  // Kept in locals because both are examined after the screen has left the window.
  auto preview = screen->webView();
  ASSERT_TRUE(preview);
  auto cancellation = screen->previewCancellation();
  ASSERT_TRUE(cancellation);
  // The fixture still holds the old screen, so what follows results from its disappearing, not
  // from its destruction.
  Show(ui::ViewController::create());
  EXPECT_TRUE(cancellation->load());
  EXPECT_FALSE(screen->webView());
  EXPECT_FALSE(preview->navigationDelegate());
}

TEST_F(WikiDetailViewControllerTest, Golden) {
  app->wikiText = Article(30);
  ShowListing();
  ASSERT_TRUE(Measured());
  // The preview is the last section and may lie below the visible part; scrolling without
  // animation puts it in place before the picture is taken.
  screen->tableView()->scrollToRowAtIndexPath({WikiSection(), 0}, ui::TableViewScrollPosition::Bottom, false);
  EXPECT_TRUE(MatchesGolden("wiki_preview_phone", 3));
}

}  // namespace
