// One page of the help manual: the page's text from the resources inside the common help
// template ("help.html", whose "#BODY#" the page replaces). Links to other help pages
// swap the page in place; links that leave the manual go to the application's handler
// for outside addresses, which asks first.
//
// Thread safety: main thread only (the template may be read from any thread).
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/HTMLViewController.h"

class HelpHTMLViewController : public HTMLViewController {
 public:
  static std::shared_ptr<HelpHTMLViewController> create();
  std::string className() const override { return "HelpHTMLViewController"; }

  // The text of the resource "help.html", read once for the process; without it a page
  // shows as it stands.
  static const std::string& helpBodyTemplate();
  // The page file of a section key: "HelpManual.Routes" names "HelpManual-Routes.html".
  static std::string pageNameForKey(const std::string& key);

  // Shows the page of the key (a "HelpManual." key) titled with the key's ".Title" text;
  // false, changing nothing, when the page is missing or is not UTF-8.
  bool loadHelp(const std::string& key);

  void decidePolicyForNavigationAction(web::WebView* webView, const web::NavigationAction& action,
                                       std::function<void(web::NavigationActionPolicy)> decisionHandler) override;

 protected:
  HelpHTMLViewController() = default;
  friend class ui::ViewController;
};
