/*
 * Adds a preview of an article's introduction to a listing's detail screen. Each appearance
 * creates a web view and converts the wiki text on a background queue; the main queue then loads
 * the page, and its measured height is what makes the preview section appear. A height of zero
 * means there is no section. Disappearing cancels the conversion and discards the web view, and
 * tapping the preview opens the full text in a guide viewer.
 */
#include "app/guides/screens/WikiDetailViewController.h"

#include <algorithm>
#include <vector>

#include "app/base/Localization.h"
#include "app/guides/ArticleText.h"
#include "app/guides/WikiML.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/objects/UserObjectDescription.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/QVTableViewModel.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace {

constexpr double kPreviewTextSize = 18;

}  // namespace

std::shared_ptr<WikiDetailViewController> WikiDetailViewController::create() {
  return make<WikiDetailViewController>();
}

void WikiDetailViewController::setObjectInternal(UserObject* object) {
  ListingDetailViewController::setObjectInternal(object);
  object_ = object;
}

// Only raises the flag: the conversion polls it, and the main-queue step checks it again. Each
// conversion has its own flag, so cancelling one cannot stop a later one.
void WikiDetailViewController::cancelPreview() {
  if (previewCancelled_) previewCancelled_->store(true);
}

void WikiDetailViewController::viewWillAppear(bool animated) {
  webView_ = web::WebView::create();
  webView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  webView_->setBackgroundColor(ui::Color::clearColor());
  webView_->setOpaque(false);
  auto self = std::dynamic_pointer_cast<web::NavigationDelegate>(shared_from_this());
  webView_->setNavigationDelegate(self);
  // The new web view has no page yet, so the section stays out until didFinishNavigation measures
  // one.
  webViewHeight_ = 0;
  ListingDetailViewController::viewWillAppear(animated);
  webView_->setNavigationDelegate(self);
  if (!webViewFrameSet_) {
    const ui::Rect table = tableView()->frame();
    // A margin of 20 on each side: a table 320 wide gives a web view 280 wide. The lower bound of
    // 0 keeps a tiny table from producing a negative size.
    webView_->setFrame({{table.origin.x + 20, table.origin.y + 20},
                        {std::max(0.0, table.size.width - 40), std::max(0.0, table.size.height - 40)}});
    webViewFrameSet_ = true;
  }
  std::optional<std::string> text = sharedAppDelegate().wikiTextForListing(object());
  if (!text) return;
  cancelPreview();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  previewCancelled_ = cancelled;
  // Held weakly so that a running conversion does not keep the web view alive after the screen has
  // dropped it.
  std::weak_ptr<web::WebView> weakView = webView_;
  // The lambda owns the text and is mutable because the conversion replaces the wiki text with
  // HTML in place.
  dispatch::async(dispatch::globalQueue(), [text = std::move(*text), cancelled, weakView]() mutable {
    guides::WikiMLOptions options;
    options.introOnly = true;
    options.encyclopedia = true;
    options.textSize = uint32_t(kPreviewTextSize);
    options.language = "en";
    // When the conversion is cancelled or fails nothing is loaded, so no height is measured and no
    // preview section appears.
    if (!guides::WikiML::stringToHTML(
            &text, nullptr, options, [cancelled] { return cancelled->load(); }, nullptr)) {
      return;
    }
    dispatch::async(dispatch::mainQueue(), [html = std::move(text), cancelled, weakView] {
      auto view = weakView.lock();
      // Checked again because the screen may have gone between the end of the conversion and this
      // turn of the main queue.
      if (!view || cancelled->load()) return;
      view->loadHTMLString(html, guides::PageBaseURL());
    });
  });
}

void WikiDetailViewController::viewWillDisappear(bool animated) {
  ListingDetailViewController::viewWillDisappear(animated);
  cancelPreview();
  if (webView_) {
    // The delegate goes first, so stopping the load cannot call back into a screen that is
    // leaving. The view is also taken out of its cell, which would otherwise keep it.
    webView_->setNavigationDelegate({});
    webView_->stopLoading();
    webView_->removeFromSuperview();
  }
  webView_.reset();
}

void WikiDetailViewController::didFinishNavigation(web::WebView* view) {
  // Ignores a page finished by a web view that is no longer the current one.
  if (!view || view != webView_.get()) return;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The answer comes later, when the screen may be gone or its web view dropped; hence the weak
  // reference and the checks inside.
  view->evaluateJavaScript("document.body.offsetHeight;", [weak](const ns::Value& result, const web::Error* error) {
    auto self = std::static_pointer_cast<WikiDetailViewController>(weak.lock());
    if (error || !self || !self->webView_ || !result.isNumber()) return;
    // Long introductions are cut off at kMaxPreviewHeight, so the row cannot grow without limit.
    self->webViewHeight_ = std::min(result.doubleValue(), kMaxPreviewHeight);
    ui::Rect frame = self->webView_->frame();
    frame.size.height = self->webViewHeight_;
    self->webView_->setFrame(frame);
    self->reloadData(false);
  });
}

std::shared_ptr<QVTableViewModel> WikiDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  // Added last, so the standard sections keep their positions whether or not the preview is there.
  if (webViewHeight_ > 0) sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kWikiSection, 1));
  return QVTableViewModel::modelWithSections(sections);
}

// Compares the key, not a position, since the section is present only at times and the number of
// sections before it can differ.
bool WikiDetailViewController::isWikiSection(int64_t section) const { return sectionKey(section) == kWikiSection; }

std::string WikiDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  if (isWikiSection(section)) return LocalizedString("ListingDetailView.WikiPreview");
  return ListingDetailViewController::titleForHeaderInSection(tableView, section);
}

double WikiDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  // The 5 extra points leave room for the inset of 2 above and below the web view: a page 120 high
  // gets a row of 125.
  if (isWikiSection(indexPath.section)) return webViewHeight_ + 5;
  return ListingDetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ui::TableViewCell> WikiDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                   ui::IndexPath indexPath) {
  if (!isWikiSection(indexPath.section))
    return ListingDetailViewController::cellForRowAtIndexPath(tableView, indexPath);
  auto cell = std::dynamic_pointer_cast<OVTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kWebViewCell));
  if (!cell) {
    cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kWebViewCell);
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  // A copy of the list, as removing a subview changes the original. Without the clearing, a reused
  // cell would pile up another cover each time it is shown.
  const std::vector<std::shared_ptr<ui::View>> previous = cell->contentView()->subviews();
  for (const auto& subview : previous) subview->removeFromSuperview();
  if (webView_) {
    ui::Rect frame = ui::RectInset(cell->contentView()->frame(), 2, 2);
    frame.size.height = webViewHeight_ > 0 ? webViewHeight_ : kMaxPreviewHeight;
    webView_->setFrame(frame);
    cell->contentView()->addSubview(webView_);
    // Touches belong to the row, not to the page.
    auto cover = ui::View::create(frame);
    cover->setBackgroundColor(ui::Color::clearColor());
    cover->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    cell->contentView()->addSubview(cover);
  }
  return cell;
}

void WikiDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  tableView->deselectRowAtIndexPath(indexPath, false);
  if (isWikiSection(indexPath.section)) {
    std::optional<std::string> text = sharedAppDelegate().wikiTextForListing(object());
    if (text) {
      TextBuffer name;
      // The viewer's title is the listing's described name, not something read from the wiki text.
      DescribeUserObject(object(), &name, nullptr, kDescribeNameFromContent);
      const std::string title(View(name));
      auto viewer = GuideViewController::create();
      viewer->setWikipediaMode(true);
      // The viewer stores this block, so a strong reference inside it would make the viewer keep
      // itself alive.
      std::weak_ptr<GuideViewController> weakViewer = viewer;
      viewer->setLoadingBlock([weakViewer, text = std::move(*text), title]() {
        // The -1 marks a new navigation, not a step to a history entry.
        if (auto shown = weakViewer.lock()) shown->loadWikiContentString(text, title, -1);
      });
      if (auto navigation = navigationController()) navigation->pushViewController(viewer, true);
    }
  }
  ListingDetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
}
