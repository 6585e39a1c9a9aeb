/*
 * Tests the guide viewer from the request for an article to the page on screen: links, redirects,
 * history, section jumps, text size, favourites, the find bar and its pictures. Most tests install
 * kGuideArticles, get a viewer from ShowViewer and act on it through its controls or the links of
 * its page. Articles are converted on a queue of their own and then loaded by the web view, so
 * Shown or Settle comes before results are read. Those results are spread over the viewer, its web
 * view, the navigation stack and the fixture's delegate, which holds the user lists and the error
 * messages.
 */
#include "app/guides/screens/GuideViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/base/ExternalURL.h"
#include "app/guides/screens/GuideContentsViewController.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/GlobalLook.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/web/WebView.h"
#include "tests/app/guides/screens/GuideScreensFixture.h"
#include "tests/support/ScreenStage.h"

namespace {

using guidestore::Article;
using guidetest::GuideScreensTest;

// Each paragraph holds the word "town" once, so the text gives the search test its matches as well
// as making the page long.
std::string Filler(int paragraphs) {
  std::string text;
  for (int i = 0; i < paragraphs; ++i) text += "A paragraph of filler text about the town and its streets.\n\n";
  return text;
}

// Alpha links to every case the tests follow. Forty paragraphs before its last heading put that
// heading far down the page, and forty after it leave room to scroll it to the top. From "Chain 1"
// there are five redirects to Gamma (1 to 2, 2 to 3, 3 to 4, 4 to 5, 5 to Gamma); "Chain 0" adds a
// sixth. The two loop articles point at each other, one of them with the keyword in lower case.
const std::vector<Article> kGuideArticles = {
    {"Alpha",
     "Alpha is the first town.\n\n== See ==\nGo on to [[Beta]], [[Gamma]], [[Redirected]], [[Loop one]], "
     "[[Chain 1]], [[Chain 0]] and [[Nowhere]].\n\n" +
         Filler(40) + "== Where's the beach ==\nThe sand is fine.\n\n" + Filler(40),
     false},
    {"Beta", "Beta is the second town. Back to [[Alpha]].", false},
    {"Gamma", "Gamma is the third town.", false},
    {"Redirected", "#REDIRECT [[Beta]]\n", false},
    {"Loop one", "#REDIRECT [[Loop two]]\n", false},
    {"Loop two", "#redirect [[Loop one]]", false},
    {"Chain 0", "#REDIRECT [[Chain 1]]", false},
    {"Chain 1", "#REDIRECT [[Chain 2]]", false},
    {"Chain 2", "#REDIRECT [[Chain 3]]", false},
    {"Chain 3", "#REDIRECT [[Chain 4]]", false},
    {"Chain 4", "#REDIRECT [[Chain 5]]", false},
    {"Chain 5", "#REDIRECT [[Gamma]]", false},
};

// Records the addresses sent out of the application for as long as it lives. The launcher holds a
// pointer to this object, so it must stay where it was made, and the destructor replaces the
// launcher before the list goes away.
struct Launched {
  std::vector<std::string> urls;
  Launched() {
    SetExternalURLLauncher([this](const std::string& url) { urls.push_back(url); });
  }
  ~Launched() { SetExternalURLLauncher({}); }
};

class GuideViewControllerTest : public GuideScreensTest {
 protected:
  std::shared_ptr<GuideViewController> ShowViewer(const std::string& title) {
    auto viewer = GuideViewController::create();
    viewer->loadGuide(title);
    Show(viewer);
    // EXPECT is used because the fatal ASSERT macros work only in functions returning void; a
    // failed wait is reported and the viewer still returned.
    EXPECT_TRUE(Shown(*viewer, title, title));
    return viewer;
  }
  // Waits until the article's page is in the web view and laid out (showing the text).
  static bool Shown(GuideViewController& viewer, const std::string& title, const std::string& text = {}) {
    // The title alone is not enough, since the page may still be loading, and the text alone is
    // not either, since Beta's page also names Alpha. Without a text of its own the title is
    // looked for in the page.
    return SettleUntil([&] {
      return viewer.loadedTitle() == title && !viewer.webView()->isLoading() &&
             viewer.webView()->documentText().find(text.empty() ? title : text) != std::string::npos;
    });
  }
  static bool Follow(GuideViewController& viewer, const std::string& title) {
    // The title goes into the address unescaped, spaces included, so "Chain 1" asks for
    // "/guide/Chain 1". The page on screen must hold that link.
    return viewer.webView()->activateLinkWithHref("/guide/" + title);
  }
  std::vector<std::string> List(const char* name) { return app->guides->getUserList(name); }
};

TEST_F(GuideViewControllerTest, LinksBuildTheHistoryAndTheRecents) {
  Install(kGuideArticles);
  auto viewer = ShowViewer("Alpha");
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(viewer->title(), "Alpha");
  // Segment 0 goes back and segment 1 forward; with a single entry there is nothing to go back to.
  EXPECT_FALSE(viewer->historyControl()->isEnabledForSegmentAtIndex(0));

  ASSERT_TRUE(Follow(*viewer, "Beta"));
  ASSERT_TRUE(Shown(*viewer, "Beta"));
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Alpha", "Beta"}));
  // The position counts from zero, so 1 is the last of two entries and forward is disabled.
  EXPECT_EQ(viewer->historyPosition(), 1);
  EXPECT_TRUE(viewer->historyControl()->isEnabledForSegmentAtIndex(0));
  EXPECT_FALSE(viewer->historyControl()->isEnabledForSegmentAtIndex(1));

  // Going back moves the position from 1 to 0 and keeps both entries. It also counts as a view,
  // which puts Alpha ahead of Beta in the Recents checked below.
  viewer->navBack();
  ASSERT_TRUE(Shown(*viewer, "Alpha"));
  EXPECT_EQ(viewer->historyPosition(), 0);
  EXPECT_TRUE(viewer->historyControl()->isEnabledForSegmentAtIndex(1));
  EXPECT_EQ(viewer->articleTitle(), "Alpha");

  // A new link from the middle of the history drops the entries after it.
  ASSERT_TRUE(Follow(*viewer, "Gamma"));
  ASSERT_TRUE(Shown(*viewer, "Gamma"));
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_FALSE(viewer->historyControl()->isEnabledForSegmentAtIndex(1));

  // Each title once, the last viewed first.
  EXPECT_EQ(List("Recents"), (std::vector<std::string>{"Gamma", "Alpha", "Beta"}));

  // Reloading the shown article leaves the history as it is.
  viewer->loadGuide("Gamma");
  ASSERT_TRUE(Shown(*viewer, "Gamma"));
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Alpha", "Gamma"}));
}

TEST_F(GuideViewControllerTest, RedirectsLeadToTheirTargetAndEndlessOnesStop) {
  Install(kGuideArticles);
  auto viewer = ShowViewer("Alpha");
  // The redirect's target is read up to its brackets, even with a line break after them.
  ASSERT_TRUE(Follow(*viewer, "Redirected"));
  ASSERT_TRUE(Shown(*viewer, "Beta"));
  // Only the target is recorded: "Redirected" appears neither in the history nor in the Recents.
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(List("Recents"), (std::vector<std::string>{"Beta", "Alpha"}));

  viewer->navBack();
  ASSERT_TRUE(Shown(*viewer, "Alpha"));
  // Five redirects in a row are followed.
  ASSERT_TRUE(Follow(*viewer, "Chain 1"));
  ASSERT_TRUE(Shown(*viewer, "Gamma"));
  EXPECT_TRUE(app->errors.empty());

  // Two articles redirecting to each other, or a sixth redirect, end with the missing
  // article message and the page kept.
  viewer->navBack();
  ASSERT_TRUE(Shown(*viewer, "Alpha"));
  for (const char* title : {"Loop one", "Chain 0"}) {
    app->errors.clear();
    // Following succeeds because Alpha does hold the link; the failure shows only later, as a
    // message, once the redirects have been read.
    ASSERT_TRUE(Follow(*viewer, title));
    Settle();
    EXPECT_EQ(app->errors, (std::vector<std::string>{"Guides.CouldNotFind"})) << title;
    EXPECT_NE(viewer->webView()->documentText().find("Alpha is the first town"), std::string::npos);
  }
  app->errors.clear();
  ASSERT_TRUE(Follow(*viewer, "Nowhere"));
  // There is no Settle before this check: for a title the guide lacks, the message has to come
  // during the call itself.
  EXPECT_EQ(app->errors, (std::vector<std::string>{"Guides.CouldNotFind"}));
  // The viewer stands on Alpha with Gamma ahead of it. A followed link would cut Gamma off, so its
  // presence shows that the three failed ones left the history alone.
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Alpha", "Gamma"}));
}

// The source link of the page footer leads out of the application, to the guide's own
// language edition.
TEST_F(GuideViewControllerTest, OutsideLinksOpenOutsideInTheGuidesLanguageAndThePageStays) {
  for (const char* language : {"en", "de"}) {
    Install(kGuideArticles, language);
    // A new recorder for each language starts with an empty list, so exactly one address is
    // expected per round.
    Launched launched;
    auto viewer = ShowViewer("Alpha");
    const std::string source = std::string("http://") + language + ".wikivoyage.org/wiki/Alpha";
    ASSERT_TRUE(viewer->webView()->activateLinkWithHref(source)) << language;
    Settle();
    EXPECT_EQ(launched.urls, (std::vector<std::string>{source}));
    EXPECT_NE(viewer->webView()->documentText().find("Alpha is the first town"), std::string::npos);
  }
}

TEST_F(GuideViewControllerTest, ASectionAskedBeforeTheLoadIsJumpedToOnceThePageHasLoaded) {
  Install(kGuideArticles);
  auto viewer = GuideViewController::create();
  viewer->loadGuide("Alpha");
  // The heading holds an apostrophe, which must not end the jump's script string.
  viewer->loadGuideSection(std::string("Where's the beach"));
  // The section is kept as a request until there is a page to scroll.
  EXPECT_EQ(viewer->tocSection(), "Where's the beach");
  Show(viewer);
  ASSERT_TRUE(Shown(*viewer, "Alpha"));
  Settle();
  std::optional<double> anchor = viewer->webView()->anchorPosition("Where's the beach");
  ASSERT_TRUE(anchor);
  // The heading must lie well below the top; otherwise the comparison of offsets could pass
  // without any scrolling.
  EXPECT_GT(*anchor, 500);
  EXPECT_EQ(viewer->webView()->scrollView()->contentOffset().y, *anchor);
  // The request is used up by the jump, so it does not apply to a later page.
  EXPECT_FALSE(viewer->tocSection());

  // The contents list the headings; a row jumps to its section.
  viewer->webView()->scrollView()->setContentOffset({0, 0});
  // Each entry is the level digit followed by the heading, so "2See" stands for "== See ==". The
  // intro is listed at level 2.
  EXPECT_EQ(viewer->toc(), (std::vector<std::string>{"2Intro", "2See", "2Where's the beach"}));
  // This is the controller that presentContents pushes, which the comparison with the top of the
  // stack confirms.
  auto contents = viewer->tocViewController();
  viewer->presentContents();
  Settle();
  ASSERT_EQ(navigation->topViewController(), contents);
  EXPECT_EQ(contents->tableView()->numberOfRowsInSection(0), 3);
  contents->didSelectRowAtIndexPath(contents->tableView().get(), {0, 2});
  Settle();
  EXPECT_EQ(navigation->topViewController(), viewer);
  // The offset was set back to zero above, so reaching the anchor again is the work of the tapped
  // row.
  EXPECT_EQ(viewer->webView()->scrollView()->contentOffset().y, *anchor);
}

TEST_F(GuideViewControllerTest, TheTextSizeStaysWithinItsBounds) {
  Install(kGuideArticles);
  auto viewer = ShowViewer("Gamma");
  auto settings = SettingsManager::sharedManager();
  struct Case {
    int32_t stored;
    int64_t segment;
    int32_t expected;
  };
  // Segment 1 enlarges by one and segment 0 reduces by one, within 9 to 54. A stored value outside
  // the range is brought back to the nearest bound: 500 ends at 54 and -3 at 9.
  const Case cases[] = {{18, 1, 19},
                        {18, 0, 17},
                        {GuideViewController::kMaxTextSize, 1, GuideViewController::kMaxTextSize},
                        {GuideViewController::kMinTextSize, 0, GuideViewController::kMinTextSize},
                        {500, 1, 54},
                        {-3, 0, 9}};
  for (const Case& c : cases) {
    // The setting is changed without telling the viewer, so the handler has to start from the
    // stored value. After the first case the page stands at 19, yet the second must give 17, not
    // 18.
    settings->setGuidesTextSize(c.stored);
    viewer->textSizeControl()->setSelectedSegmentIndex(c.segment);
    viewer->textSizeButtonTapped(*viewer->textSizeControl());
    EXPECT_EQ(settings->guidesTextSize(), c.expected) << c.stored;
    EXPECT_EQ(viewer->webView()->bodyFontSize(), c.expected) << c.stored;
  }
  // The bounds are half and three times 18, the size the fixture stores before each test.
  EXPECT_EQ(GuideViewController::kMinTextSize * 2, 18);
  EXPECT_EQ(GuideViewController::kMaxTextSize, 18 * 3);
}

TEST_F(GuideViewControllerTest, ANewerArticleSupersedesAConversionStillWaiting) {
  Install(kGuideArticles);
  auto viewer = ShowViewer("Gamma");
  // Hold the guide queue so that both requests wait behind it.
  std::promise<void> release;
  // A shared future can be copied along with the block that captures it, which a plain future
  // cannot.
  std::shared_future<void> released = release.get_future().share();
  dispatch::async(viewer->queue(), [released] { released.wait(); });
  viewer->loadGuide("Alpha");
  viewer->loadGuide("Beta");
  // The main queue is drained while the guide queue is still held, so both requests have been made
  // before either conversion can run.
  Settle();
  release.set_value();
  ASSERT_TRUE(Shown(*viewer, "Beta"));
  Settle();
  EXPECT_EQ(viewer->history(), (std::vector<std::string>{"Gamma", "Beta"}));
  EXPECT_EQ(List("Recents"), (std::vector<std::string>{"Beta", "Gamma"}));
  // Beta's page links back to Alpha, so the bare name would be found there; the full sentence
  // occurs only in Alpha's own text.
  EXPECT_EQ(viewer->webView()->documentText().find("Alpha is the first town"), std::string::npos);
}

TEST_F(GuideViewControllerTest, TheStarMarksAndUnmarksTheArticle) {
  Install(kGuideArticles);
  auto viewer = ShowViewer("Beta");
  EXPECT_FALSE(viewer->isFav());
  auto right = viewer->navigationItem()->rightBarButtonItems();
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[0], viewer->searchButtonItem());
  EXPECT_EQ(right[1], viewer->favButtonItem());
  // Pressing the item runs its action as a tap would. The same item is pressed again below, so it
  // has to work in both directions.
  right[1]->press();
  EXPECT_EQ(List("Favorites"), (std::vector<std::string>{"Beta"}));
  EXPECT_TRUE(viewer->isFav());
  EXPECT_EQ(viewer->favButtonItem()->image(), ui::Image::named("bar-star-on"));
  right[1]->press();
  EXPECT_TRUE(List("Favorites").empty());
  EXPECT_EQ(viewer->favButtonItem()->image(), ui::Image::named("bar-star"));
  // On a phone the toolbar holds history, space, text size, space and contents.
  ASSERT_EQ(viewer->toolbar()->items().size(), 5u);
  EXPECT_EQ(viewer->toolbar()->items().back(), viewer->tocButtonItem());
}

TEST_F(GuideViewControllerTest, EncyclopediaModeKeepsNoHistoryAndShowsNoStar) {
  Install(kGuideArticles);
  auto viewer = GuideViewController::create();
  viewer->setWikipediaMode(true);
  // The viewer keeps the block, so a shared pointer captured in it would form a cycle and the
  // viewer would never be freed.
  std::weak_ptr<GuideViewController> weak = viewer;
  int runs = 0;
  viewer->setLoadingBlock([weak, &runs] {
    ++runs;
    if (auto shown = weak.lock()) shown->loadWikiContentString("Lisbon is a city by the sea.", "Lisbon", -1);
  });
  Show(viewer);
  ASSERT_TRUE(Shown(*viewer, "Lisbon"));
  // Showing the screen runs the block once, and the viewer then lets go of it, so it cannot load
  // the text a second time.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(viewer->loadingBlock());
  EXPECT_TRUE(viewer->history().empty());
  EXPECT_TRUE(List("Recents").empty());
  auto right = viewer->navigationItem()->rightBarButtonItems();
  EXPECT_EQ(right, (std::vector<std::shared_ptr<ui::BarButtonItem>>{viewer->searchButtonItem()}));
  // The mode has no star button, so the method is called directly to show that it stores nothing
  // here either.
  viewer->toggleFavorite();
  EXPECT_TRUE(List("Favorites").empty());
  // A missing article says nothing here.
  viewer->loadGuide("Nowhere");
  Settle();
  EXPECT_TRUE(app->errors.empty());
}

TEST_F(GuideViewControllerTest, SearchCountsStepsAndTakesAnyText) {
  Install(kGuideArticles);
  auto viewer = ShowViewer("Alpha");
  auto buttons = viewer->searchNextPrevButtons();
  viewer->toggleSearch();
  Settle();
  EXPECT_TRUE(viewer->searchActive());
  EXPECT_FALSE(viewer->searchBarContainer()->isHidden());
  EXPECT_TRUE(navigation->isNavigationBarHidden());
  // The page keeps clear of the keyboard and of the search bar.
  ASSERT_GT(viewer->keyboardHeight(), 0);
  // The page fills what is left between the two: its top edge is at the height of the search bar,
  // and its bottom edge is the view's height less the keyboard's.
  const ui::Rect page = viewer->webView()->frame();
  EXPECT_EQ(page.origin.y, viewer->searchBarContainer()->frame().size.height);
  EXPECT_EQ(page.origin.y + page.size.height, viewer->view()->bounds().size.height - viewer->keyboardHeight());

  viewer->searchBar()->setText("town");
  Settle();
  // "town" in the intro, the filler and Alpha's own line.
  const int64_t count = viewer->searchResultCount();
  // The number the viewer reports must agree with the matches the page has marked.
  EXPECT_EQ(count, int64_t(viewer->webView()->highlightRects().size()));
  // The bound is loose, as the filler alone holds the word 80 times; it makes sure there are
  // enough matches to step through.
  ASSERT_GE(count, 5);
  // Segment 0 is the previous match and segment 1 the next. The search starts at match 0, which
  // has none before it.
  EXPECT_FALSE(buttons->isEnabledForSegmentAtIndex(0));
  EXPECT_TRUE(buttons->isEnabledForSegmentAtIndex(1));
  EXPECT_EQ(viewer->webView()->currentHighlightIndex(), 0);

  // Stepping moves the page's current match with the buttons.
  for (int i = 0; i < count - 1; ++i) {
    // Indexes start at zero, so count - 1 steps lead to the last match: with 81 matches, 80 steps
    // end at index 80. The segment is selected again before each call because the handler is given
    // only the control.
    buttons->setSelectedSegmentIndex(1);
    viewer->searchNextPrevButtonTapped(*buttons);
  }
  Settle();
  EXPECT_EQ(viewer->webView()->currentHighlightIndex(), count - 1);
  EXPECT_TRUE(buttons->isEnabledForSegmentAtIndex(0));
  EXPECT_FALSE(buttons->isEnabledForSegmentAtIndex(1));
  buttons->setSelectedSegmentIndex(0);
  viewer->searchNextPrevButtonTapped(*buttons);
  Settle();
  EXPECT_EQ(viewer->webView()->currentHighlightIndex(), count - 2);
  // The viewer and the page each keep an index of the current match, and the two must not drift
  // apart.
  EXPECT_EQ(viewer->searchResultIndex(), count - 2);

  // A quote and a backslash reach the page as they are.
  viewer->searchBar()->setText("Where's");
  Settle();
  // Only the last heading holds this word, so a single match shows that the apostrophe came
  // through.
  EXPECT_EQ(viewer->searchResultCount(), 1);
  // The doubled backslash is C++ escaping: the field gets one backslash followed by an apostrophe,
  // which no article contains.
  viewer->searchBar()->setText("it\\'s");
  Settle();
  EXPECT_EQ(viewer->searchResultCount(), 0);
  EXPECT_FALSE(buttons->isEnabledForSegmentAtIndex(1));

  // Two characters search nothing.
  viewer->searchBar()->setText("town");
  Settle();
  // The earlier search left matches behind, so this also checks that a text which is too short
  // clears them.
  viewer->searchBar()->setText("to");
  Settle();
  EXPECT_EQ(viewer->searchResultCount(), 0);
  EXPECT_TRUE(viewer->webView()->highlightRects().empty());

  // Hiding clears the text and the highlights.
  viewer->searchBar()->setText("town");
  Settle();
  viewer->toggleSearch();
  Settle();
  EXPECT_FALSE(viewer->searchActive());
  EXPECT_EQ(viewer->searchBar()->text(), "");
  EXPECT_TRUE(viewer->webView()->highlightRects().empty());
  EXPECT_FALSE(navigation->isNavigationBarHidden());
  EXPECT_EQ(viewer->keyboardHeight(), 0);

  // The keyboard going away with nothing typed ends the search.
  viewer->toggleSearch();
  Settle();
  ASSERT_TRUE(viewer->searchActive());
  // The field was emptied when the search was last hidden, so the keyboard leaves with no text in
  // it.
  viewer->searchBar()->resignFirstResponder();
  Settle();
  EXPECT_FALSE(viewer->searchActive());
  EXPECT_TRUE(viewer->searchBarContainer()->isHidden());
}

TEST_F(GuideViewControllerTest, BackClosesOrPopsAndForgetsTheHistory) {
  Install(kGuideArticles);
  // Opened from the map, the viewer is the first screen of its own stack: back closes it.
  auto viewer = GuideViewController::create();
  viewer->loadGuide("Beta");
  // The stack is built here rather than by Show because the arrival differs, so the window and the
  // delegate are set up by hand as well.
  navigation = testsupport::ApplicationStack(viewer, testsupport::Arrival::FromMap);
  window->setRootViewController(navigation);
  app->window = window;
  Settle();
  ASSERT_TRUE(Shown(*viewer, "Beta"));
  viewer->back();
  Settle();
  EXPECT_EQ(app->closes, 1);
  EXPECT_TRUE(viewer->history().empty());
  // An empty history has no current entry, and -1 stands for that.
  EXPECT_EQ(viewer->historyPosition(), -1);
  EXPECT_FALSE(viewer->loadingTitle());

  auto second = GuideViewController::create();
  second->loadGuide("Gamma");
  // The delegate of these tests only counts the request to close, so the first viewer is still at
  // the bottom of the stack. The second one has a screen beneath it, and its back pops instead of
  // closing: the count stays at 1.
  navigation->pushViewController(second, false);
  ASSERT_TRUE(Shown(*second, "Gamma"));
  second->back();
  Settle();
  EXPECT_EQ(app->closes, 1);
  EXPECT_EQ(navigation->topViewController(), viewer);
}

TEST_F(GuideViewControllerTest, Goldens) {
  InstallSample();
  auto viewer = GuideViewController::create();
  viewer->loadGuide("Canton of Etaples");
  Show(viewer);
  // The word looked for is from the article's text in lower case, unlike the title, so a match
  // does not rest on the title alone.
  ASSERT_TRUE(Shown(*viewer, "Canton of Etaples", "canton"));
  EXPECT_TRUE(MatchesGolden("guide_article_phone", 3));
  viewer->presentContents();
  Settle();
  EXPECT_TRUE(MatchesGolden("guide_contents_phone", 3));
  navigation->popViewController(false);
  Settle();
  viewer->toggleSearch();
  viewer->searchBar()->setText("canton");
  Settle();
  // The keyboard is put away with a text typed, so the picture is taken with the search still
  // filled in.
  viewer->searchBar()->resignFirstResponder();
  EXPECT_TRUE(MatchesGolden("guide_search_phone", 3));

  UseTablet();
  // UseTablet made a new window, so a new viewer is built under the tablet's look rather than
  // reusing the phone's.
  auto tablet = GuideViewController::create();
  tablet->loadGuide("Canton of Etaples");
  Show(tablet);
  ASSERT_TRUE(Shown(*tablet, "Canton of Etaples", "canton"));
  EXPECT_TRUE(MatchesGolden("guide_article_tablet", 2));
}

// Pixels in the middle of a segment whose colour differs clearly from the colour the
// control stands on (taken just left of it): the ink of the segment's title.
int TitleInk(const ui::Image& picture, const ui::SegmentedControl& control, size_t segment) {
  const double scale = picture.scale();
  // A null target asks for window coordinates, which match the picture because it is drawn from
  // the whole window. They are in points, so each is multiplied by the scale before a pixel is
  // read.
  const ui::Rect frame = control.convertRectToView(control.bounds(), nullptr);
  const uint32_t behind = picture.rgbaAt(int((frame.minX() - 4) * scale), int(frame.midY() * scale));
  // A quarter of the width goes from each side and 6 points from top and bottom, which keeps
  // borders and dividers out of the count. A segment 80 points wide leaves its middle 40.
  const ui::Rect middle = ui::RectInset(control.convertRectToView(control.segmentRects().at(segment), nullptr),
                                        control.segmentRects()[segment].size.width / 4, 6);
  int ink = 0;
  for (int y = int(middle.minY() * scale); y < int(middle.maxY() * scale); ++y) {
    for (int x = int(middle.minX() * scale); x < int(middle.maxX() * scale); ++x) {
      const uint32_t pixel = picture.rgbaAt(x, y);
      int most = 0;
      // The three shifts pick red, green and blue; the lowest byte, alpha, is left out.
      for (int shift : {24, 16, 8})
        most = std::max(most, std::abs(int((pixel >> shift) & 0xff) - int((behind >> shift) & 0xff)));
      // The channel that differs most decides. Against a background of 200 a value of 120 differs
      // by 80 and counts, while a faint edge of 150 differs by 50 and does not.
      if (most > 64) ++ink;
    }
  }
  return ink;
}

// At the first match the find bar's previous/next control has "previous" disabled and
// "next" enabled; under the application's own look both titles must show on what the
// control stands on: the bar colour on phones, the page or the keyboard on tablets.
TEST_F(GuideViewControllerTest, TheFindBarShowsBothTitlesAtTheFirstMatch) {
  struct Case {
    const char* name;
    bool tablet;
    bool fullscreen;
  };
  // The look and the colours go back to the phone's plain ones however the test ends.
  struct Restore {
    // The copy is taken before the loop first resets the shared look. The idiom goes back to the
    // phone before the colours are rebuilt, so that they are built for it.
    const ui::Appearance saved = ui::Appearance::shared();
    ~Restore() {
      ui::Appearance::shared() = saved;
      ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
      ovColorsRebuildForTesting();
    }
  } restore;
  for (const Case& c :
       {Case{"phone", false, false}, Case{"tablet", true, false}, Case{"tablet full screen", true, true}}) {
    SCOPED_TRACE(c.name);
    // Nothing in the loop returns to the phone, so the phone case has to come first.
    if (c.tablet) UseTablet();
    // The order matters: the idiom is settled first, then the colours are rebuilt, the previous
    // round's look is dropped, and the application's look is set up on top.
    ovColorsRebuildForTesting();
    ui::Appearance::shared().reset();
    configureGlobalOVStyle();
    InstallSample();
    auto viewer = GuideViewController::create();
    viewer->loadGuide("Bodmin Moor");
    Show(viewer);
    ASSERT_TRUE(Shown(*viewer, "Bodmin Moor", "granite"));
    if (c.fullscreen) {
      viewer->presentFullscreen();
      Settle();
    }
    viewer->toggleSearch();
    viewer->searchBar()->setText("granite");
    // At least two matches are needed, since with a single one the next button would be disabled
    // as well.
    ASSERT_TRUE(SettleUntil([&] { return viewer->searchResultCount() > 1; }));
    auto buttons = viewer->searchNextPrevButtons();
    ASSERT_FALSE(buttons->isEnabledForSegmentAtIndex(0));
    ASSERT_TRUE(buttons->isEnabledForSegmentAtIndex(1));
    auto picture = ui::renderView(*window, 2);
    // The disabled title must be visible too, so both segments have to pass the same small
    // threshold.
    EXPECT_GT(TitleInk(*picture, *buttons, 0), 3);
    EXPECT_GT(TitleInk(*picture, *buttons, 1), 3);
    if (!c.tablet) {
      viewer->searchBar()->resignFirstResponder();
      EXPECT_TRUE(MatchesGolden("guide_find_first_match_phone", 3));
    }
    // This round's screen leaves the window before the next round changes the look, the dataset
    // and the window.
    window->setRootViewController(nullptr);
  }
}

}  // namespace
