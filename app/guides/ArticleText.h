// Small readings of an article's text and of texts handed to the page's scripts: the
// target of a redirect article, and a text made safe inside a single-quoted script string.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>

namespace guides {

// Whether the article is only a redirect ("#redirect [[" or "#REDIRECT [[" first).
bool IsRedirect(const std::string& text);
// The title a redirect article leads to: the text between "[[" and the first "]]",
// without a section ("#...") or label ("|...") and trimmed; none when the text is no
// redirect or names no title.
std::optional<std::string> RedirectTarget(const std::string& text);

// The text written so that, placed between single quotes in a script, it reads back as
// itself: quotes, backslashes and line breaks escaped.
std::string EscapedForScriptString(const std::string& text);

}  // namespace guides
