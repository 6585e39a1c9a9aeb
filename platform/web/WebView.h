// A web view without a browser engine: HTML is parsed and laid out by litehtml through
// our container, which measures and draws text with the platform text layer and paints
// boxes with cairo. A small master style sheet of ours gives the elements their looks.
//
// Loads finish on the next turn of the main queue. There is no JavaScript engine:
// evaluateJavaScript understands the few script forms the screens use (the page height,
// jumping to an anchor, the body's font size, and the text search calls, whose current
// match moves with the next and previous calls) and completes
// any other script with an error and one platform-log line.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/URL.h"
#include "platform/ns/URLSession.h"
#include "platform/ns/Value.h"
#include "platform/ui/View.h"

namespace ui {
class ScrollView;
}

namespace web {

class WebView;
class Document;

enum class NavigationType {
  LinkActivated = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = -1
};
enum class NavigationActionPolicy { Cancel = 0, Allow = 1 };

struct NavigationAction {
  ns::URL url;
  NavigationType navigationType = NavigationType::Other;
};

struct Error {
  std::string domain;
  int64_t code = 0;
  std::string description;
};

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  virtual void decidePolicyForNavigationAction(WebView*, const NavigationAction&,
                                               std::function<void(NavigationActionPolicy)> decisionHandler) {
    decisionHandler(NavigationActionPolicy::Allow);
  }
  virtual void didFinishNavigation(WebView*) {}
  virtual void didFailNavigation(WebView*, const Error&) {}
};

inline constexpr char WebKitErrorDomain[] = "WKErrorDomain";
inline constexpr int64_t kJavaScriptExceptionOccurred = 4;
inline constexpr int64_t kNavigationFailed = 1;

class WebView : public ui::View {
 public:
  // The longest page fetched over http(s), in bytes after inflating: far above any
  // article, far below what would hurt the device.
  static constexpr int64_t kMaximumPageLength = 32 << 20;

  static std::shared_ptr<WebView> create(ui::Rect frame = {});
  ~WebView() override;
  std::string className() const override { return "WebView"; }

  std::shared_ptr<NavigationDelegate> navigationDelegate() const { return delegate_.lock(); }
  void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }

  // Relative links, images and style sheets resolve against baseURL. A file baseURL
  // gives the page read access to its folder (to itself when it is a folder).
  void loadHTMLString(const std::string& html, std::optional<ns::URL> baseURL);
  // Reads a file URL; files outside readAccessURL's folder are refused. The page, its
  // images and every file page reached from it by links may read that folder only.
  void loadFileURL(const ns::URL& url, const ns::URL& readAccessURL);
  // File URLs are read (the file alone may be read); http(s) is fetched through a
  // URLSession. Any other scheme fails.
  void loadRequest(const ns::URLRequest& request);
  void stopLoading();
  bool isLoading() const { return loading_; }
  std::optional<ns::URL> URL() const { return url_; }
  std::string title() const;

  using ScriptCompletion = std::function<void(const ns::Value& result, const Error* error)>;
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion = {});

  // What tests and the desktop window use to follow a link.
  // The link with this href: false when the page has none.
  bool activateLinkWithHref(const std::string& href);
  // The link under the point (in the web view's coordinates): false when none.
  bool activateLinkAtPoint(ui::Point point);

  // The laid-out page height in points.
  double contentHeight() const;
  // The top of the element with this id or anchor name, in page coordinates.
  std::optional<double> anchorPosition(const std::string& name) const;
  // The search highlights drawn over the page, in page coordinates.
  const std::vector<ui::Rect>& highlightRects() const { return highlights_; }
  // The match the search stands on (index into highlightRects), -1 without matches.
  int64_t currentHighlightIndex() const { return currentHighlight_; }
  double bodyFontSize() const { return fontSize_; }
  // The page's text, as the search sees it.
  std::string documentText() const;

  void layoutSubviews() override;

 protected:
  WebView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  friend class Document;
  void load(const std::string& html, std::optional<ns::URL> base, std::optional<std::string> readAccess);
  void relayout();
  void navigate(const ns::URL& url, NavigationType type);
  void finish(uint64_t generation, std::optional<Error> error);
  void searchText(const std::string& text);
  void scrollToCurrentHighlight();
  void fail(Error error);
  std::shared_ptr<ns::URLSession> session_;
  std::weak_ptr<NavigationDelegate> delegate_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::View> pageView_;
  std::unique_ptr<Document> document_;
  std::optional<ns::URL> url_;
  std::optional<std::string> readAccess_;  // the folder (or file) pages here may read
  std::string html_;
  bool loading_ = false;
  uint64_t generation_ = 0;
  double fontSize_ = 16;
  double laidOutWidth_ = -1;
  std::vector<ui::Rect> highlights_;
  int64_t currentHighlight_ = -1;
};

}  // namespace web
