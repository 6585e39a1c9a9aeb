/*
 * Drives text search inside a guide page by evaluating script calls in its web view. EnableSearch
 * has to run in each newly loaded page before the other functions, since they call what its script
 * defines. The matches and the current position are held by the page, not here.
 */
#include "app/guides/SearchWebView.h"

#include <memory>
#include <optional>

#include "app/guides/ArticleText.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/TextFile.h"
#include "platform/web/WebView.h"

namespace guides {

void EnableSearch(web::WebView& webView) {
  std::optional<std::string> path = ns::Bundle::mainBundle()->pathForResourceOfType(kSearchScriptResource, "js");
  if (!path) return;
  std::optional<std::string> script = ns::stringWithContentsOfFileEncoding(*path, "UTF-8");
  if (script) webView.evaluateJavaScript(*script);
}

void HighlightAllOccurrencesOfString(web::WebView& webView, const std::string& text,
                                     std::function<void(int64_t count)> completion) {
  // The answers arrive later, when the view may be gone; a weak reference neither keeps it alive
  // nor leaves a dangling pointer.
  std::weak_ptr<ui::View> weak = webView.weak_from_this();
  // Escaping keeps a quote in the search text from ending the script string: L'Aquila is sent as
  // 'L\'Aquila'.
  webView.evaluateJavaScript("MyApp_HighlightAllOccurencesOfString('" + EscapedForScriptString(text) + "')",
                             [weak, completion = std::move(completion)](const ns::Value&, const web::Error* error) {
                               auto view = std::static_pointer_cast<web::WebView>(weak.lock());
                               if (error || !view) return;
                               // Asked only after the highlighting call has answered, so the count
                               // belongs to this search. It is read as a variable, hence no
                               // parentheses.
                               view->evaluateJavaScript("MyApp_SearchResultCount",
                                                        [completion](const ns::Value& count, const web::Error* e) {
                                                          if (e || !completion) return;
                                                          completion(count.isNumber() ? count.integerValue() : 0);
                                                        });
                             });
}

void HighlightNextSearchResult(web::WebView& webView) { webView.evaluateJavaScript("MyApp_NextResult()"); }

void HighlightPreviousSearchResult(web::WebView& webView) { webView.evaluateJavaScript("MyApp_PrevResult()"); }

void RemoveAllHighlights(web::WebView& webView) { webView.evaluateJavaScript("MyApp_RemoveAllHighlights()"); }

}  // namespace guides
