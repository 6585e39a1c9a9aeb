// One travel-guide article at a time in a web view: links between articles ("/guide/<title>"
// and history steps "/guide/<title>&hist=<i>") are caught by the navigation policy, the
// article is looked up in the guides dataset, converted on the viewer's own serial queue
// and handed to the web view. The viewer keeps a history, the user's Recents and Favorites,
// jumps to sections, changes the text size and searches the page. In encyclopedia mode it
// shows an article handed to it through the loading block and keeps no history, Recents or
// Favorites.
//
// The bars: on phones the navigation bar holds search and favourite and the toolbar the
// history, text size and contents controls; tablets add the full-screen button (and the
// back button reads "Close").
//
// Full screen (tablets): the viewer leaves its stack and, with the contents beside it,
// becomes the right side of a split screen that is the window's root. In portrait the
// contents give way to the article and open in a popover from a contents button. The
// search there rides on the keyboard: a hidden proxy field brings the search bar's
// container onto the keyboard as its accessory, and the search bar then takes the keys.
//
// Every asynchronous step checks that its article is still the one the viewer wants, so a
// newer request supersedes an older one: a superseded conversion stops at its next
// checkpoint.
//
// Thread safety: main thread only; the conversion runs on the guide queue with its own
// copy of what it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/WebViewController.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/SplitViewController.h"

class GuideContentsViewController;
class GuidesDataset;
class OVSplitViewController;

namespace ui {
class BarButtonItem;
class NavigationController;
class SegmentedControl;
class TextField;
class Toolbar;
}  // namespace ui

class GuideViewController : public WebViewController,
                            public ui::SearchBarDelegate,
                            public ui::SplitViewControllerDelegate {
 public:
  static constexpr const char* kQueueLabel = "com.quenvale.GuidesQueue";
  // A chain of redirects longer than this is taken for a loop.
  static constexpr int kMaxRedirects = 5;
  // The page text size in pixels stays between half and three times the default 18.
  static constexpr int32_t kMinTextSize = 9;
  static constexpr int32_t kMaxTextSize = 54;
  // The search begins at this many characters.
  static constexpr size_t kMinSearchLength = 3;
  static constexpr double kToolbarHeight = 50;
  static constexpr double kSearchBarHeight = 44;

  static std::shared_ptr<GuideViewController> create();
  std::string className() const override { return "GuideViewController"; }
  ~GuideViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewWillTransitionToSize(ui::Size size) override;

  void decidePolicyForNavigationAction(web::WebView* webView, const web::NavigationAction& action,
                                       std::function<void(web::NavigationActionPolicy)> decisionHandler) override;
  void didFinishNavigation(web::WebView* webView) override;

  // Opens the article as a new navigation; before the viewer is in a window the load
  // waits for its appearance.
  void loadGuide(const std::string& title);
  // Converts the wiki text and shows it as the article; index is the history entry it
  // steps to, -1 for a new navigation.
  void loadWikiContentString(std::string text, const std::string& title, int64_t index);
  // Jumps to the section (none: the one remembered), at once when the article is shown,
  // else once it is.
  void loadGuideSection(std::optional<std::string> section);
  void loadGuideFromHistory(int64_t index);
  // The history entry shown, none with an empty history.
  std::optional<std::string> articleTitle() const;

  const std::vector<std::string>& toc() const { return toc_; }
  // Row for row with toc: the anchor each entry jumps to.
  const std::vector<std::string>& tocAnchors() const { return tocAnchors_; }
  std::shared_ptr<GuideContentsViewController> tocViewController() const { return tocViewController_; }
  const std::vector<std::string>& history() const { return history_; }
  // The serial queue the conversions run on.
  const std::shared_ptr<dispatch::Queue>& queue() const { return queue_; }
  int64_t historyPosition() const { return historyPosition_; }

  bool wikipediaMode() const { return wikipediaMode_; }
  void setWikipediaMode(bool mode) { wikipediaMode_ = mode; }
  // Runs once when the viewer next comes on screen, instead of loading an article.
  const std::function<void()>& loadingBlock() const { return loadingBlock_; }
  void setLoadingBlock(std::function<void()> block) { loadingBlock_ = std::move(block); }
  const std::optional<std::string>& loadingTitle() const { return loadingTitle_; }
  void setLoadingTitle(std::optional<std::string> title);
  const std::optional<std::string>& loadedTitle() const { return loadedTitle_; }
  const std::optional<std::string>& tocSection() const { return tocSection_; }

  // Actions.
  void back();
  void navBack();
  void navForward();
  void navChanged(ui::SegmentedControl& control);
  void toggleFavorite();
  void presentContents();
  // Segment 0 smaller, any other larger.
  void textSizeButtonTapped(ui::SegmentedControl& control);
  void configNavButtons();
  void updateFavImage();
  bool isFav() const;

  // The in-page search.
  void toggleSearch();
  void setSearchVisible(bool visible);
  void updateSearchResults(const std::string& text);
  void enableNextPrevButtonsForResultIndex(int64_t index);
  void searchNextPrevButtonTapped(ui::SegmentedControl& control);
  bool searchActive() const { return searchActive_; }
  int64_t searchResultCount() const { return searchResultCount_; }
  int64_t searchResultIndex() const { return searchResultIndex_; }

  // The keyboard: the page keeps clear of it; hiding it with an empty search ends the search.
  void keyboardShown(const ns::Notification& notification);
  void keyboardWillHide(const ns::Notification& notification);
  void adjustViewsForKeyboardWithDuration(double duration);
  double keyboardHeight() const { return keyboardHeight_; }

  void searchBarTextDidChange(ui::SearchBar* bar, const std::string& text) override;
  bool searchBarShouldBeginEditing(ui::SearchBar* bar) override;
  void searchBarCancelButtonClicked(ui::SearchBar* bar) override;
  void searchBarSearchButtonClicked(ui::SearchBar* bar) override;

  // Full screen, on tablets only.
  void presentFullscreen();
  void dismissFullscreen();
  void debugSetFS(bool fullscreen);
  bool isFullscreen() const { return isFullscreen_; }
  // The split screen hides the contents (portrait): the contents button opens them in a
  // popover; and shows them again beside the article (landscape).
  void splitViewControllerWillHideContents();
  void splitViewControllerWillShowContents();
  // The contents button of portrait full screen: ends a search, opens the popover.
  void tocFSPortaitPressed();
  // The split screen while in full screen, else null.
  std::shared_ptr<OVSplitViewController> fullscreenSplit() const { return split_.lock(); }
  // The contents' stack while shown in the popover, else null.
  std::shared_ptr<ui::NavigationController> popoverController() const { return popoverController_; }

  // The bars.
  std::shared_ptr<ui::Toolbar> toolbar() const { return toolbar_; }
  std::shared_ptr<ui::SegmentedControl> historyControl() const { return historyControl_; }
  std::shared_ptr<ui::SegmentedControl> textSizeControl() const { return textSizeControl_; }
  std::shared_ptr<ui::SegmentedControl> searchNextPrevButtons() const { return searchNextPrevButtons_; }
  std::shared_ptr<ui::SearchBar> searchBar() const { return searchBar_; }
  std::shared_ptr<ui::View> searchBarContainer() const { return searchBarContainer_; }
  // Hidden; in full screen it brings the search container onto the keyboard.
  std::shared_ptr<ui::TextField> searchProxyTextField() const { return searchProxyTextField_; }
  std::shared_ptr<ui::BarButtonItem> tocButtonItem() const { return tocButtonItem_; }
  std::shared_ptr<ui::BarButtonItem> searchButtonItem() const { return searchButtonItem_; }
  std::shared_ptr<ui::BarButtonItem> favButtonItem() const { return favButtonItem_; }
  std::shared_ptr<ui::BarButtonItem> fsButtonItem() const { return fsButtonItem_; }
  std::shared_ptr<ui::BarButtonItem> historyButtonItem() const { return historyButtonItem_; }
  std::shared_ptr<ui::BarButtonItem> textSizeButtonItem() const { return textSizeButtonItem_; }
  std::shared_ptr<ui::BarButtonItem> tocButtonItemDefault() const { return tocButtonItemDefault_; }

 protected:
  GuideViewController() = default;
  void initialize() override;
  friend class ui::ViewController;

 private:
  // The title a conversion is still wanted for, shared with the guide queue.
  struct Wanted {
    std::mutex mutex;
    std::optional<std::string> title;
    bool is(const std::string& candidate) {
      std::lock_guard<std::mutex> lock(mutex);
      return title == candidate;
    }
  };

  std::shared_ptr<GuidesDataset> dataset() const;
  bool inWindow() const;
  // An article address's path after "/guide/"; redirects counts the redirects that led here.
  void openArticle(const std::string& reference, int redirects);
  void articleMissing();
  void showPage(const std::string& html, const std::string& title, int64_t index, std::vector<std::string> toc,
                std::vector<std::string> anchors);
  void addToHistory(const std::string& title);
  void addToRecents(const std::string& title);
  void arrangeBars();
  // The full-screen bars for a screen of that size: portrait when narrower than high.
  void arrangeFullscreenBars(ui::Size size, bool rotating);
  // The size of the window the viewer (or its split screen) is in, else the screen's.
  ui::Size fullscreenSize() const;
  // The split screen shows or hides the contents for a screen of that size.
  void arrangeSplit(ui::Size size);
  void layoutWebView();
  // Once the bars and the keyboard have settled.
  void layoutWebViewOnNextTurn();
  // The previous/next control and the search bar in the container, from top down.
  void layoutSearchBarContainer(double top);
  void stopObservingKeyboard();

  std::shared_ptr<dispatch::Queue> queue_;
  std::vector<std::string> history_;
  int64_t historyPosition_ = -1;
  std::vector<std::string> toc_;
  std::vector<std::string> tocAnchors_;
  bool wikipediaMode_ = false;
  std::optional<std::string> loadingTitle_;
  std::optional<std::string> loadedTitle_;
  std::optional<std::string> tocSection_;
  std::function<void()> loadingBlock_;
  std::shared_ptr<Wanted> wanted_ = std::make_shared<Wanted>();
  std::shared_ptr<GuideContentsViewController> tocViewController_;

  std::shared_ptr<ui::Toolbar> toolbar_;
  std::shared_ptr<ui::SegmentedControl> historyControl_;
  std::shared_ptr<ui::SegmentedControl> textSizeControl_;
  std::shared_ptr<ui::SegmentedControl> searchNextPrevButtons_;
  std::shared_ptr<ui::SearchBar> searchBar_;
  std::shared_ptr<ui::View> searchBarContainer_;
  std::shared_ptr<ui::TextField> searchProxyTextField_;
  std::shared_ptr<ui::BarButtonItem> historyButtonItem_;
  std::shared_ptr<ui::BarButtonItem> textSizeButtonItem_;
  std::shared_ptr<ui::BarButtonItem> tocButtonItem_;
  std::shared_ptr<ui::BarButtonItem> searchButtonItem_;
  std::shared_ptr<ui::BarButtonItem> favButtonItem_;
  std::shared_ptr<ui::BarButtonItem> fsButtonItem_;
  std::shared_ptr<ui::BarButtonItem> backButtonItem_;
  std::shared_ptr<ui::BarButtonItem> tocButtonItemDefault_;
  bool isFullscreen_ = false;
  // Owned by the shell, which shows it as the window's root; it holds the viewer.
  std::weak_ptr<OVSplitViewController> split_;
  std::shared_ptr<ui::NavigationController> contentsNavigation_;
  std::shared_ptr<ui::NavigationController> popoverController_;
  bool searchActive_ = false;
  int64_t searchResultCount_ = 0;
  int64_t searchResultIndex_ = 0;
  // Bumped by every search, so a count answered for an older one is ignored.
  uint64_t searchGeneration_ = 0;
  double keyboardHeight_ = 0;
  ns::NotificationCenter::Token keyboardShownToken_ = 0;
  ns::NotificationCenter::Token keyboardHidingToken_ = 0;
};
