/*
 * Ties the web view's navigation callbacks to the time the screen is showing and turns address
 * text into load requests; while no web view is set, the web steps are skipped.
 */
#include "app/toolkit/WebViewController.h"

#include "platform/ns/URLSession.h"

std::shared_ptr<WebViewController> WebViewController::create() { return make<WebViewController>(); }

void WebViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  if (webView_) webView_->setNavigationDelegate(std::dynamic_pointer_cast<web::NavigationDelegate>(shared_from_this()));
}

void WebViewController::viewWillDisappear(bool animated) {
  if (webView_) {
    // Cleared before stopLoading, so that nothing the stop reports reaches this controller.
    webView_->setNavigationDelegate({});
    webView_->stopLoading();
  }
  OVViewController::viewWillDisappear(animated);
}

void WebViewController::gotoAddress(const std::string& address) {
  if (auto url = ns::URL::URLWithString(address)) gotoAddressURL(*url);
}

void WebViewController::gotoAddressURL(const ns::URL& url) {
  if (webView_) webView_->loadRequest(ns::URLRequest(url));
}
