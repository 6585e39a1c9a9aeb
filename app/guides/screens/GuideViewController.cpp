/*
 * Shows guide articles as web pages, with history, favourites, in-page search and a full-screen
 * mode on tablets. An article passes from openArticle, which reads its text and follows redirects,
 * through loadWikiContentString, which converts it on a serial queue, to showPage on the main
 * thread. loadingTitle_ names the article wanted and loadedTitle_ the one shown; while they
 * differ, section jumps wait in tocSection_. wanted_ mirrors loadingTitle_ under a mutex so that
 * the worker can drop an outdated conversion. layoutWebView places page and bars from
 * isFullscreen_, searchActive_ and keyboardHeight_.
 */
#include "app/guides/screens/GuideViewController.h"

#include <algorithm>

#include "app/base/DeviceIdiom.h"
#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/guides/ArticleText.h"
#include "app/guides/GuidesDataset.h"
#include "app/guides/SearchWebView.h"
#include "app/guides/WikiML.h"
#include "app/guides/screens/GuideContentsViewController.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/OVSplitViewController.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISearchBar+OVStyle.h"
#include "platform/ns/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace {

constexpr const char* kArticlePrefix = "/guide/";
constexpr const char* kHistoryMark = "&hist=";
constexpr const char* kRecents = "Recents";
constexpr const char* kFavorites = "Favorites";

std::string ResourceFolder() { return ns::Bundle::mainBundle()->resourcePath(); }

// A bar button showing a picture of the resources: its custom view is a button, so that
// it shows and takes taps in our own bars too.
std::shared_ptr<ui::BarButtonItem> ImageButton(const char* image, std::function<void()> action) {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  button->setImage(ui::Image::named(image), ui::ControlStateNormal);
  button->setFrame({{0, 0}, {36, 30}});
  // The action is attached to the button here and to the item below, so it can be triggered
  // through either one.
  button->addTarget(button.get(), ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
  auto item = ui::BarButtonItem::createWithCustomView(button);
  item->setImage(ui::Image::named(image));
  item->setAction([action](ui::BarButtonItem&) { action(); });
  return item;
}

// Lays the items' custom views out in the bar, left to right: fixed spaces keep their
// width, flexible ones share what is left.
void LayOutBarItems(ui::View& bar, const std::vector<std::shared_ptr<ui::BarButtonItem>>& items, double height) {
  constexpr double kMargin = 8;
  double fixed = 0;
  int flexible = 0;
  for (const auto& item : items) {
    if (auto view = item->customView()) {
      fixed += view->frame().size.width;
    } else if (item->hasSystemItem() && item->systemItem() == ui::BarButtonSystemItem::FlexibleSpace) {
      ++flexible;
    } else {
      fixed += item->width();
    }
  }
  // In a 320-point bar holding widths 88, flexible, 88, 10 and 36, the fixed part is 222 and the
  // spare room 320 - 16 - 222 = 82. The single flexible space takes all 82, and the last item ends
  // at 312, one margin from the edge. Items too wide for the bar leave a spare of 0 rather than a
  // negative one.
  const double spare = std::max(0.0, bar.bounds().size.width - 2 * kMargin - fixed);
  double x = kMargin;
  for (const auto& item : items) {
    if (auto view = item->customView()) {
      // Layout runs repeatedly with the same items, so a view is added only when it is not in this
      // bar yet. An item moved here from the navigation bar is taken over by the same test.
      if (view->superview().get() != &bar) bar.addSubview(view);
      const ui::Size size = view->frame().size;
      view->setFrame({{x, (height - size.height) / 2}, size});
      x += size.width;
    } else if (item->hasSystemItem() && item->systemItem() == ui::BarButtonSystemItem::FlexibleSpace) {
      x += flexible > 0 ? spare / flexible : 0;
    } else {
      x += item->width();
    }
  }
}

std::shared_ptr<ui::BarButtonItem> Space(ui::BarButtonSystemItem kind, double width = 0) {
  auto item = ui::BarButtonItem::createWithSystemItem(kind, {});
  if (width > 0) item->setWidth(width);
  return item;
}

}  // namespace

std::shared_ptr<GuideViewController> GuideViewController::create() { return make<GuideViewController>(); }

GuideViewController::~GuideViewController() {
  // The observers were registered with actions bound to this object, so they are removed before it
  // goes away.
  stopObservingKeyboard();
  // A conversion still queued finds nothing wanted and stops at its first checkpoint.
  std::lock_guard<std::mutex> lock(wanted_->mutex);
  wanted_->title.reset();
}

void GuideViewController::initialize() {
  WebViewController::initialize();
  queue_ = dispatch::createSerialQueue(kQueueLabel);
  history_.reserve(20);
  toc_.reserve(100);
  tocViewController_ = GuideContentsViewController::create();
  // shared_from_this needs an owning shared_ptr, so this step cannot move into the constructor.
  // The viewer owns the contents screen while that screen holds the viewer weakly, which keeps the
  // two from owning each other in a cycle.
  tocViewController_->setGuideController(std::static_pointer_cast<GuideViewController>(shared_from_this()));
}

// Sets both copies of the wanted title: loadingTitle_ for the main thread and wanted_->title for
// the conversion queue. Writing loadingTitle_ directly would leave the worker converting the old
// article. The parameter is copied first and moved last, because a moved-from value could not be
// copied afterwards.
void GuideViewController::setLoadingTitle(std::optional<std::string> title) {
  loadingTitle_ = title;
  std::lock_guard<std::mutex> lock(wanted_->mutex);
  wanted_->title = std::move(title);
}

std::shared_ptr<GuidesDataset> GuideViewController::dataset() const {
  return std::dynamic_pointer_cast<GuidesDataset>(sharedAppDelegate().guidesDataset());
}

// Asks through viewIfLoaded so that the question itself does not load the view.
bool GuideViewController::inWindow() const { return viewIfLoaded() && viewIfLoaded()->window() != nullptr; }

// ---- The view and its bars.

void GuideViewController::loadView() {
  auto root = ui::View::create({{0, 0}, {320, 480}});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);

  auto web = web::WebView::create(root->bounds());
  web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  root->addSubview(web);
  setWebView(web);

  auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::Gray);
  spinner->setHidesWhenStopped(true);
  root->addSubview(spinner);
  setActivityIndicator(spinner);

  toolbar_ = ui::Toolbar::create({{0, 0}, {root->bounds().size.width, kToolbarHeight}});
  root->addSubview(toolbar_);

  searchBarContainer_ = ui::View::create({{0, 0}, {root->bounds().size.width, kSearchBarHeight}});
  searchNextPrevButtons_ = ui::SegmentedControl::create({"\u2039", "\u203A"});
  searchNextPrevButtons_->setMomentary(true);
  searchNextPrevButtons_->setFrame({{10, 7}, {80, 30}});
  searchBarContainer_->addSubview(searchNextPrevButtons_);
  searchBar_ = ui::SearchBar::create({{100, 0}, {root->bounds().size.width - 100, kSearchBarHeight}});
  searchBar_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  searchBarContainer_->addSubview(searchBar_);

  // This invisible field exists to take the keyboard focus in full screen, where its accessory
  // view brings the search bar up with the keyboard.
  searchProxyTextField_ = ui::TextField::create({{0, 0}, {1, 1}});
  searchProxyTextField_->setHidden(true);
  root->addSubview(searchProxyTextField_);
}

void GuideViewController::viewDidLoad() {
  WebViewController::viewDidLoad();
  historyControl_ = ui::SegmentedControl::create({"\u2039", "\u203A"});
  historyControl_->setMomentary(true);
  historyControl_->setFrame({{0, 0}, {88, 30}});
  // Each of these handlers calls through a raw this, so it first checks through the weak pointer
  // that the viewer still exists.
  historyControl_->addTarget(this, ui::ControlEventValueChanged, [this, weak = weak_from_this()](ui::Control& c) {
    if (weak.lock()) navChanged(static_cast<ui::SegmentedControl&>(c));
  });
  historyButtonItem_ = ui::BarButtonItem::createWithCustomView(historyControl_);

  textSizeControl_ = ui::SegmentedControl::create({"A-", "A+"});
  textSizeControl_->setMomentary(true);
  textSizeControl_->setFrame({{0, 0}, {88, 30}});
  textSizeControl_->addTarget(this, ui::ControlEventValueChanged, [this, weak = weak_from_this()](ui::Control& c) {
    if (weak.lock()) textSizeButtonTapped(static_cast<ui::SegmentedControl&>(c));
  });
  textSizeButtonItem_ = ui::BarButtonItem::createWithCustomView(textSizeControl_);

  tocButtonItem_ = ImageButton("bar-toc", ui::action(this, &GuideViewController::presentContents));
  // Portrait full screen replaces tocButtonItem_ with a button that opens a popover. This second
  // reference lets landscape and the end of full screen put the pushing button back.
  tocButtonItemDefault_ = tocButtonItem_;
  fsButtonItem_ = ImageButton("bar-fullscreen", ui::action(this, &GuideViewController::presentFullscreen));
  searchButtonItem_ = ImageButton("bar-search", ui::action(this, &GuideViewController::toggleSearch));
  favButtonItem_ = ImageButton("bar-star", ui::action(this, &GuideViewController::toggleFavorite));

  searchNextPrevButtons_->addTarget(this, ui::ControlEventValueChanged,
                                    [this, weak = weak_from_this()](ui::Control& c) {
                                      if (weak.lock())
                                        searchNextPrevButtonTapped(static_cast<ui::SegmentedControl&>(c));
                                    });
  searchResultCount_ = 0;
  // With a result count of 0 this disables both segments until a search reports matches.
  enableNextPrevButtonsForResultIndex(0);

  searchBar_->setPlaceholder(LocalizedString("Guides.Search"));
  makeOVStyle(*searchBar_);
  searchBar_->setBackgroundColor(ui::Color::clearColor());
  searchBar_->setDelegate(std::dynamic_pointer_cast<ui::SearchBarDelegate>(shared_from_this()));
  searchBarContainer_->setBackgroundColor(IsPadDevice() ? ui::Color::clearColor() : ovBarBackgroundColor());
  if (!IsPadDevice()) {
    // On the bar-coloured container the previous/next control is a control in a bar and
    // keeps the plain normal title as one does: the general look's overlay-coloured title
    // would vanish into the bar, leaving an enabled segment blank.
    searchNextPrevButtons_->setTitleTextAttributes({}, ui::ControlStateNormal);
  }
  searchBarContainer_->setHidden(true);
  // The container has two homes: the accessory of this field in full screen, and a subview of the
  // root view otherwise. setSearchVisible and viewWillAppear take care of the second.
  searchProxyTextField_->setInputAccessoryView(searchBarContainer_);
}

void GuideViewController::arrangeBars() {
  const bool pad = IsPadDevice();
  if (pad) {
    auto close = ui::BarButtonItem::createWithTitle(LocalizedString("Close"), ui::BarButtonItemStyle::Plain, {});
    navigationItem()->setBackBarButtonItem(close);
  }
  // Full screen has its own arrangement and returns early. The code below fills the toolbar, which
  // stays hidden for as long as full screen lasts.
  if (pad && isFullscreen_) {
    // The toolbar is hidden: its controls move to the navigation bar.
    toolbar_->setItems({});
    navigationItem()->setRightBarButtonItems({textSizeButtonItem_, historyButtonItem_});
    arrangeFullscreenBars(fullscreenSize(), false);
    return;
  }
  std::vector<std::shared_ptr<ui::BarButtonItem>> right{searchButtonItem_};
  // Favourites are not offered in wikipediaMode_, where showPage records no history and
  // toggleFavorite does nothing.
  if (!wikipediaMode_) right.push_back(favButtonItem_);
  navigationItem()->setRightBarButtonItems(right);
  std::vector<std::shared_ptr<ui::BarButtonItem>> items{
      historyButtonItem_, Space(ui::BarButtonSystemItem::FlexibleSpace), textSizeButtonItem_,
      Space(ui::BarButtonSystemItem::FixedSpace, 10), tocButtonItem_};
  if (pad) {
    items.push_back(Space(ui::BarButtonSystemItem::FixedSpace, 10));
    items.push_back(fsButtonItem_);
    navigationItem()->setLeftBarButtonItems({});
  }
  toolbar_->setItems(items);
}

// Prefers the window of the split screen, then that of the viewer's own view, and falls back to
// the whole screen when neither is in a window. The split view comes first because it is what the
// shell presents in full screen.
ui::Size GuideViewController::fullscreenSize() const {
  auto split = split_.lock();
  for (const auto& shown : {split ? split->viewIfLoaded() : nullptr, viewIfLoaded()}) {
    if (shown && shown->window()) return shown->window()->bounds().size;
  }
  return ui::Screen::mainScreen()->bounds().size;
}

// Chooses the left-hand buttons by shape. At 768 by 1024 the contents are hidden, so the viewer's
// bar gets Close, contents, star and search. At 1024 by 768 the contents stand beside the page and
// their bar carries Close, leaving star and search here. tocButtonItem_ must already suit the
// orientation, so arrangeSplit has to run first.
void GuideViewController::arrangeFullscreenBars(ui::Size size, bool rotating) {
  // Created once and reused, since the same item moves between the viewer's bar and the bar of the
  // contents.
  if (!backButtonItem_) {
    backButtonItem_ = ui::BarButtonItem::createWithTitle(
        LocalizedString("Close"), ui::BarButtonItemStyle::Plain, [weak = weak_from_this()](ui::BarButtonItem&) {
          if (auto self = std::static_pointer_cast<GuideViewController>(weak.lock())) self->back();
        });
  }
  std::vector<std::shared_ptr<ui::BarButtonItem>> left;
  std::vector<std::shared_ptr<ui::BarButtonItem>> marks;
  if (!wikipediaMode_) marks.push_back(favButtonItem_);
  // Rotating puts the search first, as the split screen hands the bar over.
  if (rotating) {
    marks.insert(marks.begin(), searchButtonItem_);
  } else {
    marks.push_back(searchButtonItem_);
  }
  if (size.width < size.height) {
    tocViewController_->navigationItem()->setLeftBarButtonItems({});
    left = {backButtonItem_, tocButtonItem_};
  } else {
    tocViewController_->navigationItem()->setLeftBarButtonItems({backButtonItem_});
  }
  left.insert(left.end(), marks.begin(), marks.end());
  navigationItem()->setLeftBarButtonItems(left);
}

void GuideViewController::viewDidLayoutSubviews() {
  WebViewController::viewDidLayoutSubviews();
  layoutWebView();
}

// Computes every frame anew from the current state, so it can be called at any time and
// repeatedly; before the view is loaded it does nothing.
void GuideViewController::layoutWebView() {
  auto root = viewIfLoaded();
  if (!root) return;
  const ui::Rect bounds = root->bounds();
  const ui::EdgeInsets safe = root->safeAreaInsets();
  // In full screen the toolbar is hidden and the page takes its room.
  const double barHeight = isFullscreen_ ? 0 : kToolbarHeight + safe.bottom;
  toolbar_->setFrame({{0, bounds.size.height - barHeight}, {bounds.size.width, barHeight}});
  LayOutBarItems(*toolbar_, toolbar_->items(), kToolbarHeight);
  // The page ends above the keyboard while it shows, else above the toolbar.
  ui::Rect web{{0, 0}, {bounds.size.width, bounds.size.height - std::max(barHeight, keyboardHeight_)}};
  if (searchActive_ && !isFullscreen_) {
    const double containerHeight = safe.top + kSearchBarHeight;
    // The container's frame is set before its contents are laid out, because
    // layoutSearchBarContainer reads the width from it.
    searchBarContainer_->setFrame({{0, 0}, {bounds.size.width, containerHeight}});
    layoutSearchBarContainer(safe.top);
    web.origin.y += containerHeight;
    web.size.height -= containerHeight;
  }
  webView()->setFrame(web);
  activityIndicator()->setCenter({bounds.size.width / 2, web.origin.y + web.size.height / 2});
}

// For callers whose change of geometry may not have reached the view's bounds yet: the layout is
// repeated once the current main-queue turn is over. The weak pointer lets the viewer go away in
// between.
void GuideViewController::layoutWebViewOnNextTurn() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = std::static_pointer_cast<GuideViewController>(weak.lock())) self->layoutWebView();
  });
}

// The top is the safe-area inset when the container lies in the view, and 0 when it rides on the
// keyboard. With an inset of 20 the search bar starts at 20 and the buttons at 27.
void GuideViewController::layoutSearchBarContainer(double top) {
  const double width = searchBarContainer_->bounds().size.width;
  searchNextPrevButtons_->setFrame({{10, top + 7}, {80, 30}});
  searchBar_->setFrame({{100, top}, {std::max(0.0, width - 100), kSearchBarHeight}});
}

// ---- Appearing and leaving.

void GuideViewController::viewWillAppear(bool animated) {
  WebViewController::viewWillAppear(animated);
  arrangeBars();
  // Full screen may have used the container as a keyboard accessory, so it is put back into the
  // view only if it currently has no parent.
  if (!searchBarContainer_->superview()) view()->addSubview(searchBarContainer_);
  searchBarContainer_->setHidden(!searchActive_);
  searchBar_->setShowsCancelButton(true);
  configNavButtons();
  updateFavImage();
  layoutWebView();
  // The view can appear again without the old observers having been removed. Dropping them first
  // keeps a single registration for each notification.
  stopObservingKeyboard();
  auto& center = ns::NotificationCenter::defaultCenter();
  keyboardShownToken_ =
      center.addObserver(ui::KeyboardDidShowNotification, {}, ui::action(this, &GuideViewController::keyboardShown));
  keyboardHidingToken_ = center.addObserver(ui::KeyboardWillHideNotification, {},
                                            ui::action(this, &GuideViewController::keyboardWillHide));
}

void GuideViewController::stopObservingKeyboard() {
  auto& center = ns::NotificationCenter::defaultCenter();
  if (keyboardShownToken_) center.removeObserver(keyboardShownToken_);
  if (keyboardHidingToken_) center.removeObserver(keyboardHidingToken_);
  // A token of 0 stands for no observer, which makes a second call harmless; both the destructor
  // and viewWillDisappear rely on that.
  keyboardShownToken_ = keyboardHidingToken_ = 0;
}

void GuideViewController::keyboardShown(const ns::Notification& notification) {
  keyboardHeight_ =
      ui::Keyboard::frameFromUserInfo(notification.userInfo, ui::KeyboardFrameBeginUserInfoKey).size.height;
  adjustViewsForKeyboardWithDuration(notification.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue());
}

void GuideViewController::keyboardWillHide(const ns::Notification& notification) {
  keyboardHeight_ = 0;
  adjustViewsForKeyboardWithDuration(notification.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue());
  // Dismissing the keyboard with nothing typed ends the search. With text present the search bar
  // stays, so the matches can still be stepped through.
  if (searchActive_ && searchBar_->text().empty()) setSearchVisible(false);
}

void GuideViewController::adjustViewsForKeyboardWithDuration(double duration) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  ui::View::animate(duration, [weak] {
    if (auto self = std::static_pointer_cast<GuideViewController>(weak.lock())) self->layoutWebView();
  });
}

// Performs at most one piece of postponed work, in order of priority: a stored block, then an
// article requested while the view was not in a window, then a pending section jump. An article
// started here leaves tocSection_ in place, and didFinishNavigation picks it up when the page is
// in.
void GuideViewController::viewDidAppear(bool animated) {
  WebViewController::viewDidAppear(animated);
  if (loadingBlock_) {
    // The block is taken out of the member before it runs, so one that stores a new block is not
    // overwritten afterwards. The member is cleared explicitly because a moved-from std::function
    // has an unspecified state.
    std::function<void()> block = std::move(loadingBlock_);
    loadingBlock_ = nullptr;
    block();
    return;
  }
  if (loadingTitle_ && loadingTitle_ != loadedTitle_) {
    openArticle(*loadingTitle_, 0);
    return;
  }
  if (tocSection_) loadGuideSection(tocSection_);
}

void GuideViewController::viewWillDisappear(bool animated) {
  setSearchVisible(false);
  // The observers are removed below, so the hide notification may no longer arrive to reset the
  // height; without this the page would stay shortened on its return.
  keyboardHeight_ = 0;
  layoutWebView();
  stopObservingKeyboard();
  WebViewController::viewWillDisappear(animated);
}

// ---- Articles.

void GuideViewController::loadGuide(const std::string& title) {
  setLoadingTitle(title);
  // Clearing the loaded title makes viewDidAppear open the article even when it is the one already
  // shown. Outside a window nothing is read yet, and the wanted title alone carries the request.
  loadedTitle_.reset();
  if (inWindow()) openArticle(title, 0);
}

void GuideViewController::loadGuideFromHistory(int64_t index) {
  if (index < 0 || size_t(index) >= history_.size()) return;
  // The position travels inside the reference: entry 2 holding "Rome" becomes "Rome&hist=2", which
  // openArticle splits again. It tells showPage that this is a move within the history and not a
  // new visit.
  openArticle(history_[size_t(index)] + kHistoryMark + std::to_string(index), 0);
}

// Sorts a navigation into three cases: foreign schemes go to the system, article links are opened
// by openArticle, and the rest is left to the web view. The decision handler is called exactly
// once on each path. A URL without a scheme counts as foreign.
void GuideViewController::decidePolicyForNavigationAction(
    web::WebView*, const web::NavigationAction& action,
    std::function<void(web::NavigationActionPolicy)> decisionHandler) {
  std::string scheme = action.url.scheme().value_or("");
  // Schemes are case-insensitive, so they are compared in lower case. The unsigned char parameter
  // matters because tolower is undefined for negative values.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (scheme != "file" && scheme != "about" && scheme != "applewebdata") {
    LaunchExternalURL(action.url.absoluteString());
    decisionHandler(web::NavigationActionPolicy::Cancel);
    return;
  }
  std::string path = action.url.path();
  const std::string folder = ResourceFolder();
  // A link to /guide/Rome may resolve to a file path below the resource folder. Removing the
  // folder leaves "/guide/Rome", and the prefix test then yields the title "Rome".
  if (!folder.empty() && path.rfind(folder, 0) == 0) path.erase(0, folder.size());
  if (path.rfind(kArticlePrefix, 0) != 0) {
    decisionHandler(web::NavigationActionPolicy::Allow);
    return;
  }
  decisionHandler(web::NavigationActionPolicy::Cancel);
  openArticle(path.substr(std::char_traits<char>::length(kArticlePrefix)), 0);
}

// Finds the text for a title and hands it to the converter, calling itself for a redirect with the
// count raised by one. At most kMaxRedirects redirects are followed, which also ends a circle of
// articles pointing at each other. A redirect drops the history index, so its target counts as a
// new visit.
void GuideViewController::openArticle(const std::string& reference, int redirects) {
  // The title is a copy because viewDidAppear passes a reference into loadingTitle_, which
  // setLoadingTitle overwrites further down.
  std::string title = reference;
  int64_t index = -1;
  const size_t mark = reference.find(kHistoryMark);
  if (mark != std::string::npos) {
    title = reference.substr(0, mark);
    index = std::atoll(reference.c_str() + mark + std::char_traits<char>::length(kHistoryMark));
  }
  std::shared_ptr<GuidesDataset> guides = dataset();
  std::optional<std::string> text = guides ? guides->loadGuide(title) : std::nullopt;
  if (!text) {
    articleMissing();
    return;
  }
  if (guides::IsRedirect(*text)) {
    // A redirect with no title, or one more in a chain that never ends, is a missing article.
    std::optional<std::string> target = guides::RedirectTarget(*text);
    if (!target || redirects >= kMaxRedirects) {
      articleMissing();
      return;
    }
    setLoadingTitle(*target);
    loadedTitle_.reset();
    openArticle(*target, redirects + 1);
    return;
  }
  setLoadingTitle(title);
  loadedTitle_.reset();
  loadWikiContentString(std::move(*text), title, index);
}

void GuideViewController::articleMissing() {
  if (!wikipediaMode_) sharedAppDelegate().presentLocalizedErrorMessage("Guides.CouldNotFind");
}

void GuideViewController::loadWikiContentString(std::string text, const std::string& title, int64_t index) {
  // Asking for the view loads it if necessary; the web view and spinner used next are created in
  // loadView.
  view();
  activityIndicator()->startAnimating();
  webView()->setAlpha(0.8);
  navigationItem()->setTitle(title);
  setTitle(title);
  setLoadingTitle(title);

  guides::WikiMLOptions options;
  options.encyclopedia = wikipediaMode_;
  // A stored size outside the limits is brought into the same range that textSizeButtonTapped
  // keeps.
  options.textSize =
      uint32_t(std::clamp(SettingsManager::sharedManager()->guidesTextSize(), kMinTextSize, kMaxTextSize));
  std::shared_ptr<GuidesDataset> guides = dataset();
  if (guides && !guides->language().empty()) options.language = guides->language();

  std::shared_ptr<Wanted> wanted = wanted_;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Settings and dataset are read before this point, on the main thread, and the worker gets
  // copies. It holds wanted_ by shared ownership and the viewer only weakly, so a running
  // conversion neither keeps the viewer alive nor loses the mutex it needs.
  dispatch::async(queue_, [wanted, weak, text = std::move(text), title, index, options]() mutable {
    // The queue is serial, so an article may wait behind others. If another title has been
    // requested meanwhile, the work is skipped before it starts; the converter asks the same
    // question while running, and it is asked once more before the result is posted.
    if (!wanted->is(title)) return;
    std::vector<std::string> toc, anchors;
    toc.reserve(100);
    const bool done = guides::WikiML::stringToHTML(
        &text, &title, options, [wanted, title] { return !wanted->is(title); }, &toc, &anchors);
    if (!done || !wanted->is(title)) return;
    // The converter has rewritten the text in place, so the article's text is now the page. Moving
    // it and the two lists avoids copying a whole article between threads.
    dispatch::async(dispatch::mainQueue(), [weak, html = std::move(text), title, index, toc = std::move(toc),
                                            anchors = std::move(anchors)]() mutable {
      if (auto self = std::static_pointer_cast<GuideViewController>(weak.lock())) {
        self->showPage(html, title, index, std::move(toc), std::move(anchors));
      }
    });
  });
}

void GuideViewController::showPage(const std::string& html, const std::string& title, int64_t index,
                                   std::vector<std::string> toc, std::vector<std::string> anchors) {
  webView()->loadHTMLString(html, guides::PageBaseURL());
  if (loadingTitle_ != title) return;
  // From here the two titles agree, which is what loadGuideSection requires before it jumps.
  // Entries and anchors are replaced together before the table reloads, because the contents
  // screen pairs them by position.
  loadedTitle_ = title;
  toc_ = std::move(toc);
  tocAnchors_ = std::move(anchors);
  tocViewController_->reloadData();
  // An index other than -1 means navBack or navForward has already set the position; adding the
  // title again would cut off the entries ahead of it.
  if (index == -1 && !wikipediaMode_) addToHistory(title);
  configNavButtons();
  updateFavImage();
  if (!wikipediaMode_) addToRecents(title);
  activityIndicator()->stopAnimating();
  webView()->setAlpha(1);
}

// Works like a browser's history: a new visit discards what lay ahead. With A, B, C and the
// position on B, opening D leaves A, B, D and the position at 2. Opening B again from there
// changes nothing, as reloading the current article is not a new visit.
void GuideViewController::addToHistory(const std::string& title) {
  if (historyPosition_ < 0) {
    history_.push_back(title);
    historyPosition_ = int64_t(history_.size()) - 1;
    return;
  }
  if (size_t(historyPosition_) < history_.size() && history_[size_t(historyPosition_)] == title) return;
  history_.resize(std::min(history_.size(), size_t(historyPosition_) + 1));
  history_.push_back(title);
  historyPosition_ = int64_t(history_.size()) - 1;
}

void GuideViewController::addToRecents(const std::string& title) {
  std::shared_ptr<GuidesDataset> guides = dataset();
  if (!guides) return;
  std::vector<std::string> recents = guides->getUserList(kRecents);
  // Removing the title before inserting it keeps each article in the list once, latest first: A,
  // B, C becomes C, A, B when C is opened.
  std::erase(recents, title);
  recents.insert(recents.begin(), title);
  guides->setUserList(recents, kRecents);
}

// The title comes from the history position, not from loadingTitle_, so after navBack the star
// already refers to the earlier article while its page is still loading.
std::optional<std::string> GuideViewController::articleTitle() const {
  if (historyPosition_ < 0 || size_t(historyPosition_) >= history_.size()) return std::nullopt;
  return history_[size_t(historyPosition_)];
}

void GuideViewController::didFinishNavigation(web::WebView*) {
  configNavButtons();
  // A section chosen before the page was ready is in tocSection_; passing no section asks for
  // exactly that one.
  if (tocSection_) loadGuideSection(std::nullopt);
}

// Closes the contents if they are showing, then jumps at once or remembers the section. The jump
// needs the view in a window, the wanted article loaded and the web view idle. Otherwise the
// section waits for viewDidAppear or didFinishNavigation, and a call without a section leaves a
// waiting one untouched.
void GuideViewController::loadGuideSection(std::optional<std::string> section) {
  if (tocViewController_->isViewLoaded() && tocViewController_->view()->window()) {
    if (popoverController_ && popoverController_->presentingViewController()) {
      popoverController_->dismissViewController(true);
    } else if (auto navigation = tocViewController_->navigationController()) {
      navigation->popViewController(true);
    }
  }
  if (inWindow() && loadingTitle_ && loadingTitle_ == loadedTitle_ && !webView()->isLoading()) {
    if (!section) section = tocSection_;
    if (section) {
      // The section becomes part of a quoted script string, so it is escaped first; a quote in a
      // heading would otherwise end the string early.
      webView()->evaluateJavaScript("document.location = '#" + guides::EscapedForScriptString(*section) + "';");
    }
    tocSection_.reset();
    return;
  }
  if (section) tocSection_ = std::move(section);
}

// ---- History, favourites, text size, contents, leaving.

void GuideViewController::navBack() {
  if (historyPosition_ <= 0) return;
  // The position moves before the page is ready, so quick taps step on from the new place. The
  // conversions they overtake are dropped through wanted_.
  --historyPosition_;
  configNavButtons();
  loadGuideFromHistory(historyPosition_);
}

void GuideViewController::navForward() {
  if (historyPosition_ + 1 >= int64_t(history_.size())) return;
  ++historyPosition_;
  configNavButtons();
  loadGuideFromHistory(historyPosition_);
}

void GuideViewController::navChanged(ui::SegmentedControl& control) {
  if (control.selectedSegmentIndex() == 0) {
    navBack();
  } else {
    navForward();
  }
  // Clearing the selection leaves neither segment marked, so the control acts as a pair of plain
  // buttons.
  control.setSelectedSegmentIndex(ui::SegmentedControl::NoSegment);
}

void GuideViewController::configNavButtons() {
  if (!historyControl_) return;
  // With three entries and the position at 0 only forward is enabled, at 2 only back. An empty
  // history at position -1 disables both.
  historyControl_->setEnabledForSegmentAtIndex(historyPosition_ > 0, 0);
  historyControl_->setEnabledForSegmentAtIndex(historyPosition_ + 1 < int64_t(history_.size()), 1);
}

bool GuideViewController::isFav() const {
  std::optional<std::string> title = articleTitle();
  std::shared_ptr<GuidesDataset> guides = dataset();
  if (!title || !guides) return false;
  std::vector<std::string> favorites = guides->getUserList(kFavorites);
  return std::find(favorites.begin(), favorites.end(), *title) != favorites.end();
}

void GuideViewController::updateFavImage() {
  if (!favButtonItem_) return;
  std::shared_ptr<ui::Image> image = ui::Image::named(isFav() ? "bar-star-on" : "bar-star");
  // ImageButton puts the picture on both the item and its inner button, so both are changed;
  // otherwise the visible button would keep the old star.
  favButtonItem_->setImage(image);
  if (auto button = std::dynamic_pointer_cast<ui::Button>(favButtonItem_->customView())) {
    button->setImage(image, ui::ControlStateNormal);
  }
}

void GuideViewController::toggleFavorite() {
  std::optional<std::string> title = articleTitle();
  std::shared_ptr<GuidesDataset> guides = dataset();
  if (historyPosition_ < 0 || !title || !guides || wikipediaMode_) return;
  std::vector<std::string> favorites = guides->getUserList(kFavorites);
  auto found = std::find(favorites.begin(), favorites.end(), *title);
  if (found != favorites.end()) {
    favorites.erase(found);
  } else {
    favorites.push_back(*title);
  }
  guides->setUserList(favorites, kFavorites);
  updateFavImage();
}

void GuideViewController::textSizeButtonTapped(ui::SegmentedControl& control) {
  auto settings = SettingsManager::sharedManager();
  const int32_t step = control.selectedSegmentIndex() == 0 ? -1 : 1;
  // Clamping after the step makes a tap at either limit store the same size again. Articles
  // converted later read the stored size in loadWikiContentString.
  const int32_t size = std::clamp(settings->guidesTextSize() + step, kMinTextSize, kMaxTextSize);
  settings->setGuidesTextSize(size);
  webView()->evaluateJavaScript("document.body.style.fontSize = " + std::to_string(size));
  control.setSelectedSegmentIndex(ui::SegmentedControl::NoSegment);
}

void GuideViewController::presentContents() {
  if (auto navigation = navigationController()) navigation->pushViewController(tocViewController_, true);
}

void GuideViewController::back() {
  auto keep = shared_from_this();  // leaving full screen lets go of the split screen
  webView()->stopLoading();
  // With no title wanted, a conversion still queued or running gives up and no page arrives after
  // the viewer has been left.
  setLoadingTitle(std::nullopt);
  auto navigation = navigationController();
  if (isFullscreen_) {
    dismissFullscreen();
  } else if (!navigation || navigation->viewControllers().size() < 2) {
    sharedAppDelegate().closeModalViewController();
  } else {
    navigation->popViewController(true);
  }
  history_.clear();
  historyPosition_ = -1;
  webView()->loadHTMLString("", std::nullopt);
}

// ---- The in-page search.

void GuideViewController::toggleSearch() { setSearchVisible(!searchActive_); }

// Switches the search on or off and does nothing when the state already matches. searchActive_
// changes before any focus does, because focus changes call back into this class:
// searchBarShouldBeginEditing and keyboardWillHide may ask for the same switch, and the early
// return or the flag stops them.
void GuideViewController::setSearchVisible(bool visible) {
  if (!isViewLoaded() || visible == searchActive_) return;
  searchActive_ = visible;
  auto navigation = navigationController();
  if (visible) {
    guides::EnableSearch(*webView());
    searchBarContainer_->setHidden(false);
    if (isFullscreen_) {
      // The proxy brings the container onto the keyboard; the search bar on it then takes
      // the keys, the container staying where it rides.
      searchProxyTextField_->becomeFirstResponder();
      layoutSearchBarContainer(0);
      std::weak_ptr<ui::ViewController> weak = weak_from_this();
      dispatch::async(dispatch::mainQueue(), [weak] {
        auto self = std::static_pointer_cast<GuideViewController>(weak.lock());
        if (self && self->searchActive_ && self->isFullscreen_) self->searchBar_->becomeFirstResponder();
      });
    } else {
      if (navigation) navigation->setNavigationBarHidden(true, false);
      // After a full-screen search the container may still belong to the keyboard, so it is
      // brought back to the view before it is shown here.
      if (searchBarContainer_->superview() != view()) view()->addSubview(searchBarContainer_);
      view()->bringSubviewToFront(searchBarContainer_.get());
      layoutWebView();
      searchBar_->becomeFirstResponder();
    }
    updateSearchResults(searchBar_->text());
    return;
  }
  searchBar_->resignFirstResponder();
  guides::RemoveAllHighlights(*webView());
  searchBarContainer_->setHidden(true);
  if (isFullscreen_) {
    searchProxyTextField_->resignFirstResponder();
  } else {
    if (navigation) navigation->setNavigationBarHidden(false, false);
    layoutWebView();
    // Bringing the navigation bar back can change the view's bounds after this call, so a second
    // pass follows in the next turn.
    layoutWebViewOnNextTurn();
  }
  searchBar_->setText("");
  // Raising the generation makes a count still on its way from the page arrive too late, so it
  // cannot enable the buttons of a closed search.
  ++searchGeneration_;
  searchResultCount_ = 0;
  enableNextPrevButtonsForResultIndex(0);
}

// Each change of the text starts a new generation, and a result counts only if its generation is
// still current. If "rome" is typed while "rom" is being searched, the count for "rom" is dropped.
// The minimum length is measured in UTF-16 units, so an accented letter stored in two UTF-8 bytes
// is not counted twice.
void GuideViewController::updateSearchResults(const std::string& text) {
  const uint64_t generation = ++searchGeneration_;
  if (ns::utf16Length(text) < kMinSearchLength) {
    searchResultCount_ = 0;
    guides::RemoveAllHighlights(*webView());
    enableNextPrevButtonsForResultIndex(0);
    return;
  }
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  guides::HighlightAllOccurrencesOfString(*webView(), text, [weak, generation](int64_t count) {
    auto self = std::static_pointer_cast<GuideViewController>(weak.lock());
    if (!self || generation != self->searchGeneration_) return;
    self->searchResultCount_ = count;
    self->searchResultIndex_ = 0;
    self->enableNextPrevButtonsForResultIndex(0);
  });
}

// With three matches, index 0 enables only next, index 1 both and index 2 only previous. With
// none, 0 < -1 fails and both stay off.
void GuideViewController::enableNextPrevButtonsForResultIndex(int64_t index) {
  if (!searchNextPrevButtons_) return;
  searchNextPrevButtons_->setEnabledForSegmentAtIndex(index > 0, 0);
  searchNextPrevButtons_->setEnabledForSegmentAtIndex(index < searchResultCount_ - 1, 1);
}

void GuideViewController::searchNextPrevButtonTapped(ui::SegmentedControl& control) {
  if (control.selectedSegmentIndex() == 0) {
    guides::HighlightPreviousSearchResult(*webView());
    // The index has no bounds check of its own; it stays in range because the segment leading past
    // either end is disabled after each step.
    --searchResultIndex_;
  } else {
    guides::HighlightNextSearchResult(*webView());
    ++searchResultIndex_;
  }
  control.setSelectedSegmentIndex(ui::SegmentedControl::NoSegment);
  enableNextPrevButtonsForResultIndex(searchResultIndex_);
}

void GuideViewController::searchBarTextDidChange(ui::SearchBar*, const std::string& text) {
  if (searchActive_) updateSearchResults(text);
}

bool GuideViewController::searchBarShouldBeginEditing(ui::SearchBar*) {
  // On tablets touching the search bar is enough to start the search. When setSearchVisible itself
  // gave the bar the focus, the state already matches and this call returns at once.
  if (IsPadDevice()) setSearchVisible(true);
  return true;
}

void GuideViewController::searchBarCancelButtonClicked(ui::SearchBar*) { setSearchVisible(false); }

void GuideViewController::searchBarSearchButtonClicked(ui::SearchBar* bar) {
  if (bar) bar->resignFirstResponder();
}

// ---- Full screen.

void GuideViewController::debugSetFS(bool fullscreen) {
  if (fullscreen) {
    presentFullscreen();
  } else {
    dismissFullscreen();
  }
}

void GuideViewController::presentFullscreen() {
  if (!IsPadDevice() || isFullscreen_) return;
  // This reference keeps the viewer alive after it leaves the navigation stack, which may have
  // been its only owner, until the new navigation controller holds it.
  auto self = std::static_pointer_cast<GuideViewController>(shared_from_this());
  // The viewer (and its contents, when pushed) leave the stack they were shown in.
  if (auto navigation = navigationController()) {
    std::vector<std::shared_ptr<ui::ViewController>> stack = navigation->viewControllers();
    std::erase_if(stack, [&](const auto& screen) { return screen == self || screen == tocViewController_; });
    navigation->setViewControllers(stack, false);
  }
  isFullscreen_ = true;
  contentsNavigation_ = ui::NavigationController::create(tocViewController_);
  auto detail = ui::NavigationController::create(self);
  // The page starts below its bar, as in the stack it came from.
  detail->navigationBar()->setTranslucent(false);
  auto split = OVSplitViewController::create();
  // The split screen is kept weakly because it holds the viewer through the detail stack; a strong
  // reference would close a cycle of owners.
  split_ = split;
  split->setDelegate(std::static_pointer_cast<ui::SplitViewControllerDelegate>(self));
  split->setViewControllers({contentsNavigation_, detail});
  // The view has to be loaded before the toolbar, created in loadView, can be hidden.
  view();
  toolbar_->setHidden(true);
  layoutWebView();
  // The shell owns the split screen from here on (the viewer only looks at it).
  sharedAppDelegate().presentRootViewController(split);
  // Runs after the split screen is presented, so that the size can come from its window.
  // arrangeSplit picks the right contents button and arrangeBars then places it, which fixes the
  // order of these two calls.
  arrangeSplit(fullscreenSize());
  arrangeBars();
  layoutWebView();
  webView()->scrollView()->setContentOffset({0, 0});
}

void GuideViewController::dismissFullscreen() {
  if (!isFullscreen_) return;
  // Taking down the split screen may release the last other owner of the viewer, while the lines
  // below still use its members.
  auto keep = shared_from_this();
  tocViewController_->navigationItem()->setLeftBarButtonItems({});
  if (popoverController_ && popoverController_->presentingViewController()) {
    popoverController_->dismissViewController(false);
  }
  isFullscreen_ = false;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  sharedAppDelegate().dismissRootViewControllerWithCompletion([weak] {
    auto self = std::static_pointer_cast<GuideViewController>(weak.lock());
    // Full screen may have been entered again before this completion runs. Clearing the members
    // then would tear down the new split screen's contents and button.
    if (!self || self->isFullscreen_) return;
    self->popoverController_.reset();
    self->tocButtonItem_ = self->tocButtonItemDefault_;
    self->split_.reset();
    self->contentsNavigation_.reset();
  });
  toolbar_->setHidden(false);
  layoutWebView();
}

// Moves the contents between the split screen and a popover as the shape changes: 768 by 1024
// hides them behind a button, 1024 by 768 shows them beside the article. A set popoverController_
// means the portrait arrangement is already in place, so it is not repeated.
void GuideViewController::arrangeSplit(ui::Size size) {
  auto split = split_.lock();
  if (!split || !contentsNavigation_) return;
  auto detail = split->viewControllers().empty() ? nullptr : split->viewControllers().back();
  if (!detail) return;
  if (size.width < size.height) {
    if (popoverController_) return;
    // The contents leave the split screen (a stand-in keeps its place) so that the
    // popover can show them.
    split->setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::PrimaryHidden);
    split->setViewControllers({ui::ViewController::create(), detail});
    splitViewControllerWillHideContents();
    return;
  }
  // The popover shows the same navigation controller that goes back into the split screen below,
  // so it has to be dismissed first.
  if (popoverController_ && popoverController_->presentingViewController()) {
    popoverController_->dismissViewController(false);
  }
  if (split->viewControllers().front() != contentsNavigation_) {
    split->setViewControllers({contentsNavigation_, detail});
  }
  split->setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::AllVisible);
  splitViewControllerWillShowContents();
}

void GuideViewController::splitViewControllerWillHideContents() {
  tocButtonItem_ = ImageButton("bar-toc", ui::action(this, &GuideViewController::tocFSPortaitPressed));
  // The popover is the contents' own navigation controller and not a copy, so entries and scroll
  // position carry over. Being set also marks the contents as hidden, which arrangeSplit and
  // loadGuideSection test.
  popoverController_ = contentsNavigation_;
  navigationItem()->setRightBarButtonItems({textSizeButtonItem_, historyButtonItem_});
}

void GuideViewController::splitViewControllerWillShowContents() {
  popoverController_.reset();
  tocButtonItem_ = tocButtonItemDefault_;
  navigationItem()->setRightBarButtonItems({textSizeButtonItem_, historyButtonItem_});
}

void GuideViewController::tocFSPortaitPressed() {
  if (searchActive_) setSearchVisible(false);
  // Nothing happens in landscape, where no popover is set, or when the popover is already open,
  // since a controller cannot be presented twice at once.
  if (!popoverController_ || popoverController_->presentingViewController()) return;
  popoverController_->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
  popoverController_->popoverPresentationController()->setBarButtonItem(tocButtonItem_);
  presentViewController(popoverController_, true);
}

void GuideViewController::viewWillTransitionToSize(ui::Size size) {
  WebViewController::viewWillTransitionToSize(size);
  if (isFullscreen_ && IsPadDevice()) {
    // The size passed in is the one to come, while fullscreenSize would still read the window's
    // present bounds. The split is arranged before the bars because it decides which contents
    // button they show.
    arrangeSplit(size);
    navigationItem()->setRightBarButtonItems({textSizeButtonItem_, historyButtonItem_});
    arrangeFullscreenBars(size, true);
  }
  layoutWebViewOnNextTurn();
}
