/*
 * Checks the guide's list screens: the contents of one article, the saved user lists and the list
 * of all articles. The tests install articles through the fixture, show a controller on the
 * navigation stack, read cells back from its table and call its row handlers directly. They then
 * look at the top of the stack to see which screen a row opened, and at the dataset to see what
 * was stored. A pause for queued work stands between an action and the check of its result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/guides/screens/GuideContentsViewController.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/guides/screens/GuidesListViewController.h"
#include "app/guides/screens/UserArticlesViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/guides/screens/FirstResultRow.h"
#include "tests/app/guides/screens/GuideScreensFixture.h"

namespace {

using guidestore::Article;
using guidetest::GuideScreensTest;

// Oslo has one heading at each depth from two to five equals signs, which with the intro makes
// five contents rows. The article list test counts on there being three entries.
const std::vector<Article> kArticles = {
    {"Oslo", "Oslo text.\n\n== Get in ==\n=== By train ===\n==== Night train ====\n===== Sleeper =====\nx\n", false},
    {"Bergen", "Bergen text.", false},
    {"Tromso", "Tromso text.", false},
};

std::string RowText(ui::TableView& table, int64_t row) {
  auto cell = table.cellForRowAtIndexPath({0, row});
  // A missing cell gives a text no row has, so a comparison fails with a readable message instead
  // of dereferencing null.
  return cell ? cell->textLabel()->text() : "<none>";
}

TEST_F(GuideScreensTest, ContentsRowsAreIndentedAndBulletedByLevel) {
  struct Case {
    char level;
    int64_t indentation;
    std::string prefix;
  };
  // The indentation is the level minus 2, held at 3: level 5 gives 3, and level 6 stays at 3
  // instead of reaching 4. Level 2 has no bullet, level 3 the filled one, and deeper levels the
  // hollow one.
  const Case cases[] = {
      {'2', 0, ""}, {'3', 1, "\u2022 "}, {'4', 2, "\u25E6 "}, {'5', 3, "\u25E6 "}, {'6', 3, "\u25E6 "}};
  for (const Case& c : cases) {
    EXPECT_EQ(GuideContentsViewController::IndentationForLevel(c.level), c.indentation) << c.level;
    EXPECT_EQ(GuideContentsViewController::PrefixForLevel(c.level), c.prefix) << c.level;
  }

  Install(kArticles);
  auto viewer = GuideViewController::create();
  viewer->loadGuide("Oslo");
  Show(viewer);
  ASSERT_TRUE(SettleUntil([&] { return viewer->loadedTitle() == "Oslo" && !viewer->webView()->isLoading(); }));
  viewer->presentContents();
  Settle();
  auto contents = viewer->tocViewController();
  EXPECT_EQ(contents->guideController(), viewer);
  EXPECT_EQ(contents->title(), "Contents");
  auto table = contents->tableView();
  // The text before the first heading counts as a row called "Intro", so four headings give 1 + 4
  // = 5 rows.
  ASSERT_EQ(table->numberOfRowsInSection(0), 5);
  EXPECT_EQ(RowText(*table, 0), "Intro");
  EXPECT_EQ(RowText(*table, 1), "Get in");
  EXPECT_EQ(RowText(*table, 2), "\u2022 By train");
  EXPECT_EQ(RowText(*table, 3), "\u25E6 Night train");
  // Four equals signs make level 4, and 4 - 2 = 2. Sleeper below has five and gets 3.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->indentationLevel(), 2);
  EXPECT_EQ(RowText(*table, 4), "\u25E6 Sleeper");
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 4})->indentationLevel(), 3);
  contents->back();
  Settle();
  EXPECT_EQ(navigation->topViewController(), viewer);
}

TEST_F(GuideScreensTest, UserListsOpenTheirArticlesAndDeleteRows) {
  Install(kArticles);
  app->guides->setUserList(std::vector<std::string>{"Bergen"}, "Favorites");
  auto favorites = UserArticlesViewController::create("Favorites");
  EXPECT_EQ(favorites->title(), "Favorites");
  Show(favorites);
  EXPECT_EQ(favorites->articles(), (std::vector<std::string>{"Bergen"}));
  ASSERT_EQ(favorites->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(RowText(*favorites->tableView(), 0), "Bergen");

  favorites->didSelectRowAtIndexPath(favorites->tableView().get(), {0, 0});
  Settle();
  // The cast gives null for any other kind of screen, so the assertion covers both a missing push
  // and a wrong one.
  auto viewer = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(SettleUntil([&] { return viewer->loadedTitle() == "Bergen"; }));
  EXPECT_TRUE(viewer->isFav());
  navigation->popViewController(false);
  Settle();
  // The viewer's Recents show when the list comes on screen again.
  EXPECT_TRUE(favorites->tableView()->numberOfRowsInSection(0) == 1);

  // Deleting the only favourite stores the empty list; the star then shows unmarked.
  favorites->commitEditingStyle(favorites->tableView().get(), ui::TableViewCellEditingStyle::Delete, {0, 0});
  // A deletion has to reach three places: the controller's own array, the table's rows and the
  // list stored in the dataset.
  EXPECT_TRUE(favorites->articles().empty());
  EXPECT_EQ(favorites->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(app->guides->getUserList("Favorites").empty());
  // The viewer was popped but is still held here. It is not loaded again, so its answer has to
  // follow the stored list rather than a value kept from the load.
  EXPECT_FALSE(viewer->isFav());

  auto recents = UserArticlesViewController::create("Recents");
  Show(recents);
  // The test never writes this list: Bergen is in it because its row was opened above.
  EXPECT_EQ(recents->articles(), (std::vector<std::string>{"Bergen"}));
  // Another language has lists of its own, empty here.
  ASSERT_TRUE(app->guides->setLanguage("de"));
  auto german = UserArticlesViewController::create("Recents");
  Show(german);
  EXPECT_TRUE(german->articles().empty());
}

TEST_F(GuideScreensTest, TheArticleListShowsEveryTitleAndOpensOne) {
  Install(kArticles);
  auto list = GuidesListViewController::create();
  Show(list);
  // The results are waited for rather than read at once; 3 is the number of entries in kArticles.
  ASSERT_TRUE(SettleUntil([&] { return list->resultsManager()->getDisplayResultsCount() == 3; }));
  EXPECT_EQ(list->title(), "All articles");
  EXPECT_FALSE(list->searchController()->hidesNavigationBarDuringPresentation());
  list->didSelectRowAtIndexPath(list->tableView().get(), guidetest::FirstResultRow(*list));
  Settle();
  auto viewer = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
  ASSERT_TRUE(viewer);
  // Which article comes first is left open, so any loaded title passes.
  EXPECT_TRUE(SettleUntil([&] { return viewer->loadedTitle().has_value(); }));
}

TEST_F(GuideScreensTest, FavouritesGolden) {
  InstallSample();
  auto favorites = UserArticlesViewController::create("Favorites");
  // The list is stored after the controller is created but before it is shown.
  app->guides->setUserList(std::vector<std::string>{"Bodmin", "Canton of Etaples"}, "Favorites");
  Show(favorites);
  EXPECT_TRUE(MatchesGolden("guide_favorites_phone", 3));
}

}  // namespace
