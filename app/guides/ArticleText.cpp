/*
 * Reads redirect titles out of wiki text and prepares strings and a base address for the page.
 * Everything is plain scanning with no shared state. RedirectTarget asks IsRedirect first, so its
 * starting offset lies just behind a matched prefix.
 */
#include "app/guides/ArticleText.h"

#include "platform/ns/Bundle.h"

namespace guides {

namespace {

// Both spellings must keep the same length, 12 characters: RedirectTarget skips the length of the
// first one whichever matched. Another casing, such as "#Redirect [[", is not taken for a
// redirect.
constexpr const char* kRedirectPrefixes[] = {"#redirect [[", "#REDIRECT [["};

std::string Trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

bool IsRedirect(const std::string& text) {
  for (const char* prefix : kRedirectPrefixes) {
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::optional<std::string> RedirectTarget(const std::string& text) {
  if (!IsRedirect(text)) return std::nullopt;
  const size_t start = std::char_traits<char>::length(kRedirectPrefixes[0]);
  const size_t end = text.find("]]", start);
  if (end == std::string::npos) return std::nullopt;
  std::string target = text.substr(start, end - start);
  // When the mark is absent, find gives npos and substr keeps the whole text. "Rome#Sleep|hotels"
  // becomes "Rome#Sleep" here and "Rome" on the next line.
  target = target.substr(0, target.find('|'));
  target = target.substr(0, target.find('#'));
  // A title never spans lines.
  if (target.find('\n') != std::string::npos) return std::nullopt;
  target = Trimmed(target);
  if (target.empty()) return std::nullopt;
  return target;
}

std::string EscapedForScriptString(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\'':
        escaped += "\\'";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        // The two line separators end a script line as a line break does.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          escaped += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips two bytes; the loop's own increment passes the third.
          i += 2;
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

ns::URL PageBaseURL() {
  std::string folder = ns::Bundle::mainBundle()->resourcePath();
  // Without the closing slash, a relative name would replace the last folder instead of resolving
  // inside it.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return ns::URL::fileURLWithPath(folder);
}

}  // namespace guides
