// Small readings of an article's text and of texts handed to the page's scripts: the
// target of a redirect article, a text made safe inside a single-quoted script string, and
// the address pages are shown at.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/URL.h"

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

// The address guide pages are shown at: the application's resource folder, so that the
// pictures they name ("link.png") resolve.
ns::URL PageBaseURL();

}  // namespace guides
