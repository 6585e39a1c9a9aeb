// The detail screen of a listing that carries an encyclopedia article: the listing's own
// screen (its sections and buttons), then a preview of the article's introduction in a
// small web view, measured and capped in height. Selecting the preview opens the whole
// article in the guide viewer in encyclopedia mode.
//
// Thread safety: main thread only; the preview converts on a global queue and is dropped
// (its conversion cancelled) when the screen leaves.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/objects/screens/ListingDetailViewController.h"
#include "base/RefCounted.h"
#include "platform/web/WebView.h"

class WikiDetailViewController : public ListingDetailViewController, public web::NavigationDelegate {
 public:
  static constexpr const char* kWikiSection = "_wiki-section";
  static constexpr const char* kWebViewCell = "__WebViewAreaCell";
  // The preview is never taller than this.
  static constexpr double kMaxPreviewHeight = 195;

  static std::shared_ptr<WikiDetailViewController> create();
  std::string className() const override { return "WikiDetailViewController"; }

  std::shared_ptr<web::WebView> webView() const { return webView_; }
  double webViewHeight() const { return webViewHeight_; }
  // The flag that cancels the preview's conversion; null before the first one.
  std::shared_ptr<const std::atomic<bool>> previewCancellation() const { return previewCancelled_; }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  std::shared_ptr<QVTableViewModel> createModel() override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  void didFinishNavigation(web::WebView* webView) override;

 protected:
  WikiDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  bool isWikiSection(int64_t section) const;
  void cancelPreview();

  // The listing shown; the base keeps only a plain pointer to it.
  RefPtr<UserObject> object_;
  std::shared_ptr<web::WebView> webView_;
  double webViewHeight_ = 0;
  bool webViewFrameSet_ = false;
  // Set when the preview being converted is no longer wanted.
  std::shared_ptr<std::atomic<bool>> previewCancelled_;
};
