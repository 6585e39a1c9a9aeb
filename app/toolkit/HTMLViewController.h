// Shows an HTML page from the application's resources, or a generated one, with its
// images, style sheets and links resolved in the resource folder. Links stay inside only
// while they lead to files within the folders the page may read (the resources, and the
// folder of a page file it was given); web, mail and telephone links go to the
// application's handler for outside addresses, and everything else is refused.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/OVViewController.h"
#include "platform/web/WebView.h"

class HTMLViewController : public OVViewController, public web::NavigationDelegate {
 public:
  static std::shared_ptr<HTMLViewController> create();
  std::string className() const override { return "HTMLViewController"; }

  // The controller's view.
  std::shared_ptr<web::WebView> webView() const { return webView_; }
  // A page waiting for the view to be in a window.
  const std::optional<std::string>& htmlStr() const { return htmlStr_; }
  void setHtmlStr(std::optional<std::string> html) { htmlStr_ = std::move(html); }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // A file that cannot be read as UTF-8 shows an empty page.
  void loadHTMLFileWithTitle(const std::string& path, const std::string& title);
  void loadHTMLStringWithTitle(const std::string& html, const std::string& title);

  void decidePolicyForNavigationAction(web::WebView* webView, const web::NavigationAction& action,
                                       std::function<void(web::NavigationActionPolicy)> decisionHandler) override;

 protected:
  HTMLViewController() = default;
  friend class ui::ViewController;

 private:
  void showPage(const std::string& html, const std::string& title);
  void loadNow(const std::string& html);
  // Whether a file URL's target, symlinks resolved, lies within an allowed folder.
  bool isAllowedFile(const ns::URL& url) const;
  std::shared_ptr<web::WebView> webView_;
  std::optional<std::string> htmlStr_;
  std::optional<std::string> pageFolder_;
};
