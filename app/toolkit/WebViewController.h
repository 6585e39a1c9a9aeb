// The base of screens that show web content. The subclass creates and lays out the web
// view and the activity indicator; this controller hears the web view's navigation while
// it is on screen and loads addresses.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/OVViewController.h"
#include "platform/ns/URL.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/web/WebView.h"

class WebViewController : public OVViewController, public web::NavigationDelegate {
 public:
  static std::shared_ptr<WebViewController> create();
  std::string className() const override { return "WebViewController"; }

  std::shared_ptr<web::WebView> webView() const { return webView_; }
  void setWebView(std::shared_ptr<web::WebView> webView) { webView_ = std::move(webView); }
  std::shared_ptr<ui::ActivityIndicatorView> activityIndicator() const { return activityIndicator_; }
  void setActivityIndicator(std::shared_ptr<ui::ActivityIndicatorView> indicator) {
    activityIndicator_ = std::move(indicator);
  }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Text that is no URL loads nothing.
  void gotoAddress(const std::string& address);
  void gotoAddressURL(const ns::URL& url);

 protected:
  WebViewController() = default;
  friend class ui::ViewController;

 private:
  std::shared_ptr<web::WebView> webView_;
  std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
};
