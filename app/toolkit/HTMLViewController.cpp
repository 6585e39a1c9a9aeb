/*
 * Loads HTML text into a web view and rules on the navigations that follow. Both load methods pass
 * through showPage, which loads at once if the view is in a window and otherwise parks the text in
 * htmlStr_ for viewDidAppear. pageFolder_ belongs to the current page: showPage clears it, and
 * only a page read from a file sets it again. The controller is the web view's navigation delegate
 * just from viewWillAppear to viewWillDisappear.
 */
#include "app/toolkit/HTMLViewController.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/base/ExternalURL.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Log.h"
#include "platform/ns/TextFile.h"
#include "platform/ui/Screen.h"

namespace {

std::string ResourceFolder() { return ns::Bundle::mainBundle()->resourcePath(); }

ns::URL FolderURL(std::string path) {
  // Relative links resolve against the part of a base URL up to its last slash. From "/app/res/"
  // the link "a.png" leads to "/app/res/a.png"; without the slash it would lead to "/app/a.png".
  if (path.empty() || path.back() != '/') path += '/';
  return ns::URL::fileURLWithPath(path);
}

std::string Lowercase(std::string text) {
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The path with "..", "." and symlinks resolved as far as it exists.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  // A failure yields an empty path, which IsWithin rejects, so an unresolvable path grants no
  // access.
  return error ? std::filesystem::path() : resolved;
}

// Compares whole path components, so "/app/pages2/x" is not within "/app/pages" although the
// strings share a prefix. The folder itself counts as within. Both paths should already be
// resolved, since ".." is not interpreted here.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (path.empty() || folder.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing separator of a folder path
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<HTMLViewController> HTMLViewController::create() { return make<HTMLViewController>(); }

void HTMLViewController::loadView() {
  webView_ = web::WebView::create(ui::Screen::mainScreen()->bounds());
  setView(webView_);
}

void HTMLViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  // Asking for the view makes sure loadView has run and webView_ is set before it is used.
  view();
  webView_->setNavigationDelegate(std::dynamic_pointer_cast<web::NavigationDelegate>(shared_from_this()));
}

void HTMLViewController::viewWillDisappear(bool animated) {
  if (webView_) {
    webView_->setNavigationDelegate({});
    webView_->stopLoading();
  }
  OVViewController::viewWillDisappear(animated);
}

void HTMLViewController::viewDidAppear(bool animated) {
  OVViewController::viewDidAppear(animated);
  if (htmlStr_) {
    // Taken out of htmlStr_ before loading, so that appearing again does not load the same page a
    // second time.
    std::string html = std::move(*htmlStr_);
    htmlStr_.reset();
    loadNow(html);
  }
}

void HTMLViewController::viewDidDisappear(bool animated) {
  OVViewController::viewDidDisappear(animated);
  setTitle("");
  htmlStr_.reset();
}

void HTMLViewController::loadHTMLFileWithTitle(const std::string& path, const std::string& title) {
  std::optional<std::string> html = ns::stringWithContentsOfFileEncoding(path, "UTF-8");
  // Only a page that was read opens the files beside it.
  std::filesystem::path folder = html ? Resolved(std::filesystem::path(path).parent_path().string()) : "";
  showPage(html.value_or(""), title);
  // Has to come after showPage, which resets pageFolder_ for every page.
  if (!folder.empty()) pageFolder_ = folder.string();
}

void HTMLViewController::loadHTMLStringWithTitle(const std::string& html, const std::string& title) {
  showPage(html, title);
}

void HTMLViewController::showPage(const std::string& html, const std::string& title) {
  pageFolder_.reset();
  setTitle(title);
  if (inWindow(*this)) {
    htmlStr_.reset();
    loadNow(html);
  } else {
    htmlStr_ = html;
  }
}

void HTMLViewController::loadNow(const std::string& html) {
  view();
  webView_->loadHTMLString(html, FolderURL(ResourceFolder()));
}

bool HTMLViewController::isAllowedFile(const ns::URL& url) const {
  const std::filesystem::path target = Resolved(url.path());
  if (IsWithin(target, Resolved(ResourceFolder()))) return true;
  return pageFolder_ && IsWithin(target, std::filesystem::path(*pageFolder_));
}

void HTMLViewController::decidePolicyForNavigationAction(
    web::WebView*, const web::NavigationAction& action,
    std::function<void(web::NavigationActionPolicy)> decisionHandler) {
  const std::string scheme = action.url.scheme().value_or("");
  // Compared exactly as spelled: a scheme of "FILE" would not match here and falls through to the
  // refusal below, as does a URL with no scheme.
  if (scheme == "file") {
    if (isAllowedFile(action.url)) {
      decisionHandler(web::NavigationActionPolicy::Allow);
    } else {
      ns::log("HTMLViewController: refused a link outside the page's folders: %@", action.url.absoluteString());
      decisionHandler(web::NavigationActionPolicy::Cancel);
    }
    return;
  }
  const std::string lower = Lowercase(scheme);
  if (lower == "http" || lower == "https" || lower == "mailto" || lower == "tel") {
    LaunchExternalURL(action.url.absoluteString());
  } else {
    ns::log("HTMLViewController: refused a link of scheme \"%@\"", scheme);
  }
  // Cancelled for links handed to LaunchExternalURL too, since the web view itself must not follow
  // them. The file branch returns early so that the handler is called once per navigation.
  decisionHandler(web::NavigationActionPolicy::Cancel);
}
