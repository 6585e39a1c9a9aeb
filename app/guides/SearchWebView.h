// The in-page text search of the guide viewer, run by the page script "SearchWebView.js"
// of the application's resources through its MyApp_* functions.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace web {
class WebView;
}

namespace guides {

// The functions the page script defines.
inline constexpr const char* kSearchScriptResource = "SearchWebView";

// Reads the script resource and runs it in the page; nothing without the resource.
void EnableSearch(web::WebView& webView);
// Highlights every occurrence of the text and makes the first the current one; the
// completion then hears the count (0 when the page answers no number). After a failed
// script the completion is not called.
void HighlightAllOccurrencesOfString(web::WebView& webView, const std::string& text,
                                     std::function<void(int64_t count)> completion);
void HighlightNextSearchResult(web::WebView& webView);
void HighlightPreviousSearchResult(web::WebView& webView);
void RemoveAllHighlights(web::WebView& webView);

}  // namespace guides
