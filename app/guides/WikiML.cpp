#include "app/guides/WikiML.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "app/base/Localization.h"
#include "base/CountryCodes.h"
#include "base/StringUtil.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/URL.h"
#include "platform/ui/Screen.h"

namespace guides {
namespace {

using icu::RegexMatcher;
using icu::UnicodeString;

thread_local WikiML::RuleTimer tRuleTimer;

// Reports the time from its making to its end to the rule timer, when one is set.
class RuleClock {
 public:
  explicit RuleClock(const UnicodeString& pattern) : pattern_(tRuleTimer ? &pattern : nullptr) {
    if (pattern_) start_ = std::chrono::steady_clock::now();
  }
  ~RuleClock() {
    if (!pattern_) return;
    std::string name;
    pattern_->toUTF8String(name);
    tRuleTimer(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
  }

 private:
  const UnicodeString* pattern_;
  std::chrono::steady_clock::time_point start_;
};

constexpr uint32_t kDotAll = UREGEX_DOTALL;
constexpr uint32_t kLines = UREGEX_MULTILINE;

UnicodeString U(const char* utf8) { return UnicodeString::fromUTF8(utf8); }

std::string ToUTF8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Text for a double- or single-quoted attribute value: nothing in it can end the value.
UnicodeString EscapeAttribute(const UnicodeString& s) {
  UnicodeString out;
  for (int32_t i = 0; i < s.length(); ++i) {
    UChar c = s.charAt(i);
    switch (c) {
      case '"':
        out.append(u"&quot;");
        break;
      case '\'':
        out.append(u"&#39;");
        break;
      case '<':
        out.append(u"&lt;");
        break;
      case '>':
        out.append(u"&gt;");
        break;
      default:
        out.append(c);
    }
  }
  return out;
}

// A replacement text that ICU takes literally.
UnicodeString QuoteReplacement(const UnicodeString& s) {
  UnicodeString out;
  for (int32_t i = 0; i < s.length(); ++i) {
    UChar c = s.charAt(i);
    if (c == '$' || c == '\\') out.append(u'\\');
    out.append(c);
  }
  return out;
}

// The rules' patterns, compiled once for every conversion on every thread (a compiled
// pattern makes matchers on any thread); null for a pattern that does not compile.
const icu::RegexPattern* Compiled(const UnicodeString& pattern, uint32_t flags) {
  static std::mutex mutex;
  static std::map<std::pair<UnicodeString, uint32_t>, std::unique_ptr<icu::RegexPattern>> patterns;
  std::lock_guard<std::mutex> lock(mutex);
  auto [entry, added] = patterns.try_emplace({pattern, flags});
  if (added) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    entry->second.reset(icu::RegexPattern::compile(pattern, flags, error, status));
    if (U_FAILURE(status)) entry->second.reset();
  }
  return entry->second.get();
}

// Applies rules to one text; once a pattern runs out of its time limit (or fails) every
// later rule is skipped and ok() stays false.
class Rewriter {
 public:
  explicit Rewriter(UnicodeString& text) : text_(text) {}

  bool ok() const { return ok_; }

  void replace(const char* pattern, const char* replacement, uint32_t flags = 0) {
    replaceU(U(pattern), U(replacement), flags);
  }
  void remove(const char* pattern, uint32_t flags = 0) { replaceU(U(pattern), UnicodeString(), flags); }

  void replaceU(const UnicodeString& pattern, const UnicodeString& replacement, uint32_t flags) {
    if (!ok_) return;
    RuleClock clock(pattern);
    auto matcher = makeMatcher(pattern, flags);
    if (!matcher) return;
    // Most rules find nothing in a page: the page is then left as it is, not copied.
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status)) {
      if (U_FAILURE(status)) ok_ = false;
      return;
    }
    UnicodeString result;
    result.getBuffer(text_.length() + text_.length() / 8);
    result.releaseBuffer(0);
    do {
      matcher->appendReplacement(result, replacement, status);
    } while (U_SUCCESS(status) && matcher->find(status));
    if (U_FAILURE(status)) {
      ok_ = false;
      return;
    }
    matcher->appendTail(result);
    matcher.reset();
    text_ = std::move(result);
  }

  // Replaces every match by what make answers for it.
  void replaceWith(const char* pattern, uint32_t flags, const std::function<UnicodeString(RegexMatcher&)>& make) {
    if (!ok_) return;
    const UnicodeString source = U(pattern);
    RuleClock clock(source);
    auto matcher = makeMatcher(source, flags);
    if (!matcher) return;
    UErrorCode status = U_ZERO_ERROR;
    UnicodeString result;
    int32_t last = 0;
    bool matched = false;
    while (matcher->find(status) && U_SUCCESS(status)) {
      int32_t start = matcher->start(status), end = matcher->end(status);
      result.append(text_, last, start - last);
      result.append(make(*matcher));
      last = end;
      matched = true;
    }
    if (U_FAILURE(status)) {
      ok_ = false;
      return;
    }
    if (!matched) return;  // the page stays as it is, not copied
    result.append(text_, last, text_.length() - last);
    matcher.reset();
    text_ = std::move(result);
  }

  // The start of the first match, -1 for none.
  int32_t firstMatch(const char* pattern, uint32_t flags = 0) {
    if (!ok_) return -1;
    auto matcher = makeMatcher(U(pattern), flags);
    if (!matcher) return -1;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status)) {
      if (U_FAILURE(status)) ok_ = false;
      return -1;
    }
    return matcher->start(status);
  }

 private:
  std::unique_ptr<RegexMatcher> makeMatcher(const UnicodeString& pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::RegexPattern* compiled = Compiled(pattern, flags);
    std::unique_ptr<RegexMatcher> matcher(compiled ? compiled->matcher(text_, status) : nullptr);
    if (!matcher && U_SUCCESS(status)) status = U_REGEX_INTERNAL_ERROR;
    if (U_SUCCESS(status)) matcher->setTimeLimit(WikiML::kRegexTimeLimit, status);
    if (U_FAILURE(status)) {
      ok_ = false;
      return nullptr;
    }
    return matcher;
  }

  UnicodeString& text_;
  bool ok_ = true;
};

UnicodeString Group(RegexMatcher& m, int32_t n) {
  UErrorCode status = U_ZERO_ERROR;
  UnicodeString g = m.group(n, status);
  return U_SUCCESS(status) ? g : UnicodeString();
}

// The text of a heading's mark-up: links become their text, every other tag goes.
UnicodeString HeadingText(const UnicodeString& html) {
  UnicodeString text = html;
  Rewriter r(text);
  r.replace("<a href=\".*?\">(.*?)</a>", "$1");
  r.remove("<[^>]*>");
  return text;
}

void TransformListingTag(Rewriter& r, const std::string& tag) {
  UnicodeString open = U(("<" + tag).c_str()), close = U(("</" + tag + ">").c_str());
  r.replaceU(open, u"\t", kDotAll | UREGEX_LITERAL);
  r.replaceU(close, u"\r", kDotAll | UREGEX_LITERAL);
  r.replace("\\t[^>]*?name=\"([^\"]*?)\"[^>]*?/>", "<span class=\"listing\">$1</span>", kDotAll);
  r.replace("\\t[^>]*?name=\"([^\"]*?)\"[^>]*?>\\s*?\\r", "<span class=\"listing\">$1</span>", kDotAll);
  r.replace("\\t[^>]*?name=\"([^\"]*?)\"[^>]*?>([^\\t]*?)\\r",
            "<span class=\"listing\">$1</span>,<span class=\"description\">$2</span>", kDotAll);
  r.replace("\\t[^>]*?name=\"([^\"]*?)\"[^>]*?>", "<span class=\"listing\">$1</span>", kDotAll);
  r.replaceU(u"\\t", QuoteReplacement(open), kDotAll);
  r.replaceU(u"\\r", QuoteReplacement(close), kDotAll);
}

// ---------------------------------------------------------------------------------------
// The finished body passes an allow-list: parsed the way a browser's HTML parser reads
// it (libxml2), only known elements and attributes are kept, and every address is
// judged after entity decoding. Whatever a rule above assembled, no script, frame,
// plug-in, form, style, base or meta element, no event handler and no script address
// reaches the page.

// Elements dropped with everything inside them: their contents are code, data or
// controls, no article text. Any other element not kept (embed, frame, base, meta, link,
// form and the like) goes, and its contents are judged on their own.
bool IsDroppedElement(std::string_view name) {
  static const std::set<std::string_view> dropped = {
      "applet",   "audio",    "canvas",   "frameset", "head",      "iframe", "math",   "noembed",
      "noframes", "noscript", "object",   "option",   "plaintext", "script", "select", "style",
      "svg",      "template", "textarea", "title",    "video",     "xml",    "xmp"};
  return dropped.count(name) != 0;
}

// Elements kept; any other element gives way to its contents.
bool IsKeptElement(std::string_view name) {
  static const std::set<std::string_view> kept = {
      "a",    "abbr",  "b",    "big",    "blockquote", "br",  "caption", "center", "cite",  "code", "dd",
      "del",  "div",   "dl",   "dt",     "em",         "h1",  "h2",      "h3",     "h4",    "h5",   "h6",
      "hr",   "i",     "img",  "ins",    "kbd",        "li",  "ol",      "p",      "pre",   "q",    "s",
      "samp", "small", "span", "strike", "strong",     "sub", "sup",     "table",  "tbody", "td",   "tfoot",
      "th",   "thead", "tr",   "tt",     "u",          "ul",  "var"};
  return kept.count(name) != 0;
}

bool IsVoidElement(std::string_view name) { return name == "br" || name == "hr" || name == "img"; }

bool IsKeptAttribute(std::string_view name) {
  static const std::set<std::string_view> kept = {
      "align", "alt",  "border", "cellpadding", "cellspacing", "class", "colspan", "dir",   "height", "href",
      "id",    "lang", "name",   "rowspan",     "scope",       "src",   "start",   "title", "valign", "width"};
  return kept.count(name) != 0;
}

bool LeavesItsFolder(std::string_view path) {
  const std::string decoded = ns::percentDecode(path);
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t end = decoded.find_first_of("/\\", start);
    if (end == std::string::npos) end = decoded.size();
    if (std::string_view(decoded).substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Whether an address (entities already decoded) may stand in the page: http, https,
// mailto and tel addresses; article links ("/guide/…"); in-page anchors; and files
// inside the resource folder the page is loaded from, by relative or file address.
bool IsSafeAddress(std::string address, const std::string& resourceFolder) {
  // Browsers skip tabs and line breaks anywhere in an address and blanks around it.
  std::erase_if(address, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  const size_t first = address.find_first_not_of(" \f");
  if (first == std::string::npos) return false;
  address.erase(0, first);
  while (!address.empty() && (address.back() == ' ' || address.back() == '\f')) address.pop_back();
  for (char c : address) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  const size_t mark = address.find_first_of(":/?#\\");
  if (mark != std::string::npos && address[mark] == ':') {
    const std::string scheme = base::AsciiLowercase(address.substr(0, mark));
    if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") return true;
    if (scheme != "file") return false;
    std::string_view rest = std::string_view(address).substr(mark + 1);
    if (rest.rfind("//", 0) != 0) return false;
    rest.remove_prefix(2);
    if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
    if (rest.empty() || LeavesItsFolder(rest)) return false;
    // A bare resource name, or a path below the resource folder.
    if (rest.front() != '/') return rest.find_first_of("/\\") == std::string_view::npos;
    const std::string path = ns::percentDecode(rest);
    return !resourceFolder.empty() && path.size() > resourceFolder.size() &&
           path.compare(0, resourceFolder.size(), resourceFolder) == 0 && path[resourceFolder.size()] == '/';
  }
  if (address.rfind("/guide/", 0) == 0 || address.front() == '#') return true;
  // Relative to the resource folder, never above it nor to another host ("//…").
  return address.front() != '/' && address.front() != '\\' && !LeavesItsFolder(address);
}

std::string AttributeValue(xmlAttrPtr attribute) {
  xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

void CleanAttributes(xmlNodePtr element, const std::string& resourceFolder) {
  for (xmlAttrPtr attribute = element->properties; attribute;) {
    xmlAttrPtr next = attribute->next;
    const std::string name = base::AsciiLowercase(reinterpret_cast<const char*>(attribute->name));
    bool keep = attribute->ns == nullptr && IsKeptAttribute(name);
    if (keep && (name == "href" || name == "src")) keep = IsSafeAddress(AttributeValue(attribute), resourceFolder);
    if (!keep) xmlRemoveProp(attribute);
    attribute = next;
  }
}

void Remove(xmlNodePtr node) {
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

void CleanChildren(xmlNodePtr parent, const std::string& resourceFolder, int depth) {
  for (xmlNodePtr node = parent->children; node;) {
    xmlNodePtr next = node->next;
    if (node->type == XML_TEXT_NODE) {
      node = next;
      continue;
    }
    if (node->type != XML_ELEMENT_NODE || depth > 200) {
      Remove(node);
      node = next;
      continue;
    }
    const std::string name = base::AsciiLowercase(reinterpret_cast<const char*>(node->name));
    if (IsDroppedElement(name)) {
      Remove(node);
    } else if (!IsKeptElement(name)) {
      // Replaced by its (cleaned) contents, which are looked at no further.
      CleanChildren(node, resourceFolder, depth + 1);
      while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        xmlAddPrevSibling(node, child);
      }
      Remove(node);
    } else {
      CleanAttributes(node, resourceFolder);
      if (name == "img" && !xmlHasProp(node, BAD_CAST "src")) {
        Remove(node);
      } else {
        CleanChildren(node, resourceFolder, depth + 1);
      }
    }
    node = next;
  }
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out += "&#160;";  // visible in the page source, as the rules write it
      ++i;
    } else {
      out += c;
    }
  }
}

// The cleaned tree as HTML: every attribute double-quoted, every element closed (void
// elements as "<br />"), text escaped.
void Write(xmlNodePtr node, std::string& out) {
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE) {
      if (node->content) AppendEscaped(out, reinterpret_cast<const char*>(node->content), false);
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string name = base::AsciiLowercase(reinterpret_cast<const char*>(node->name));
    out += "<" + name;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      out += " " + base::AsciiLowercase(reinterpret_cast<const char*>(attribute->name)) + "=\"";
      AppendEscaped(out, AttributeValue(attribute), true);
      out += "\"";
    }
    if (IsVoidElement(name)) {
      out += " />";
      continue;
    }
    out += ">";
    Write(node->children, out);
    out += "</" + name + ">";
  }
}

// The body after the allow-list pass; empty when the parser fails.
std::string AllowedMarkup(const std::string& body, const std::string& resourceFolder) {
  // The document start gives the fragment a body to land in (no end: an open quote
  // must not take it in); whatever the fragment says about html, head or body only
  // moves its parts, all of which are walked.
  static std::once_flag initialised;
  std::call_once(initialised, xmlInitParser);
  const std::string document = "<!DOCTYPE html><html><body>" + body;
  htmlDocPtr doc = htmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD);
  if (!doc) return {};
  std::string out;
  if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
    CleanChildren(root, resourceFolder, 0);
    Write(root->children, out);
  }
  xmlFreeDoc(doc);
  return out;
}

// Bytes outside the unreserved set of a URL path become %XX.
std::string EscapeURLPath(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/' || c == ',' || c == '(' || c == ')' ||
        c == ':') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A language code fit for a host label; anything else falls back to English.
std::string HostLanguage(const std::string& language) {
  bool fit = !language.empty() && language.size() <= 16 &&
             std::all_of(language.begin(), language.end(), [](char c) { return isalnum(uint8_t(c)) || c == '-'; });
  return fit ? language : "en";
}

constexpr const char* kLicenceAddress = "https://creativecommons.org/licenses/by-sa/3.0/";
constexpr const char* kTravelWikiHome = "https://www.wikivoyage.org/";
constexpr const char* kTravelWikiName = "Wikivoyage";
constexpr const char* kTravelWikiDomain = ".wikivoyage.org";
constexpr const char* kEncyclopediaHome = "https://www.wikipedia.org/";
constexpr const char* kEncyclopediaName = "Wikipedia";

// The page's items stand in no list, so nothing indents them: their own margin keeps the
// bullets, drawn outside the item, inside the page's margin.
constexpr const char* kHeadTemplate =
    "<html><head><meta name='viewport' content='initial-scale = 1.0, width=device-width, shrink-to-fit=YES' />"
    "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'><style>html  {-webkit-text-size-adjust: "
    "none;}body  {padding: 0px; margin: 0px; line-height: 1.2; font-size: %ipx; font-family: Verdana,sans-serif; "
    "background-color: %@;}#m    {padding: 15px; padding-top: 5px;}a     {color: #699ac4;}.link {padding: 1px; "
    "width: 12px;}h2    {border-bottom: 1px solid #999;}li    {padding: 3px; padding-left: 6px; margin-left: 1.2em;}.ind  "
    "{padding-left: 12px;}span.listing { font-weight: bold; }span.description { padding-left: 6px; }#cc   "
    "{background-color: #eee; border-top: 1px solid #ddd; width: 90%%; padding: 15px; text-align: center;}"
    "</style></head><body><a name='Intro'></a><div id='m'>";

// The head template with its two arguments: the text size for "%i", the background for
// "%@"; "%%" stands for a percent sign.
std::string Head(const WikiMLOptions& options) {
  const std::string background = options.introOnly ? "white" : "#F2EFE9";
  std::string head;
  for (const char* c = kHeadTemplate; *c; ++c) {
    if (c[0] == '%' && c[1] == 'i')
      head += std::to_string(options.textSize);
    else if (c[0] == '%' && c[1] == '@')
      head += background;
    else if (c[0] == '%' && c[1] == '%')
      head += '%';
    else {
      head += *c;
      continue;
    }
    ++c;
  }
  return head;
}

std::string Footer(const WikiMLOptions& options, const std::string* title) {
  if (options.encyclopedia) {
    return std::string("<center><div id='cc'>The content of this page is available <a href='") + kLicenceAddress +
           "'>CCBYSA 3.0</a> by <a href='" + kEncyclopediaHome + "'>" + kEncyclopediaName +
           "</a> contributers.</div></center>";
  }
  std::string source = "http://" + HostLanguage(options.language) + kTravelWikiDomain + "/wiki/" +
                       EscapeURLPath(title ? *title : std::string());
  return std::string("<center><div id='cc'>The content of this page is made available <a href='") + kLicenceAddress +
         "'>CCBYSA 3.0</a> by <a href='" + kTravelWikiHome + "'>" + kTravelWikiName +
         "</a> contributers. Click <a href='" + source + "'>here</a> to view or edit this page online.</div></center>";
}

// Text of the written page as it reads: the escapes the page writer uses undone.
std::string PlainText(const std::string& html) {
  static const std::pair<std::string_view, std::string_view> escapes[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#160;", "\u00A0"}, {"&amp;", "&"}};
  std::string text;
  for (size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (const auto& [escape, plain] : escapes) {
      if (html.compare(i, escape.size(), escape) == 0) {
        text += plain;
        i += escape.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[i++];
  }
  return text;
}

// The name of the anchor written right before the heading tag at `at`, as it reads;
// none when the heading has no anchor of its own.
std::optional<std::string> AnchorBefore(const std::string& page, size_t at) {
  static constexpr std::string_view open = "<a name=\"", close = "\"></a>";
  if (at < close.size() || page.compare(at - close.size(), close.size(), close) != 0) return std::nullopt;
  const size_t end = at - close.size();
  const size_t start = page.rfind(open, end);
  if (start == std::string::npos) return std::nullopt;
  const std::string_view name = std::string_view(page).substr(start + open.size(), end - start - open.size());
  if (name.find_first_of("\"<>") != std::string_view::npos) return std::nullopt;
  return PlainText(std::string(name));
}

void FillIndex(const std::string& page, std::vector<std::string>& index, std::vector<std::string>* anchors) {
  index.clear();
  index.push_back("2" + LocalizedString("Guides.Intro"));
  if (anchors) *anchors = {"Intro"};
  char level = 0;
  size_t start = std::string::npos;
  std::optional<std::string> anchor;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page.compare(i, 2, "<h") == 0 && i + 3 < page.size() && page[i + 3] == '>') {
      level = page[i + 2];
      start = i + 4;
      anchor = AnchorBefore(page, i);
      i += 3;
    } else if (page.compare(i, 3, "</h") == 0 && i + 4 < page.size() && page[i + 4] == '>') {
      if (start != std::string::npos && start <= i) {
        UnicodeString heading = U(page.substr(start, i - start).c_str());
        std::string title = PlainText(ToUTF8(HeadingText(heading)));
        // A heading without an anchor of its own is jumped to by its title.
        if (anchors) anchors->push_back(anchor.value_or(title));
        index.push_back(std::string(1, level) + std::move(title));
      }
      i += 4;
    }
  }
}

// The picture of a country's flag among the resources: the country's own, else the grey
// flag of a country we ship none for ("xx"); none when even that is missing. A scale-2
// screen asks for the "@2x" picture; any other screen for the plain one first and then,
// as the flags are drawn at "@2x" only, for that one.
std::optional<std::string> FlagFile(const std::string& code, bool retina) {
  const auto bundle = ns::Bundle::mainBundle();
  for (const std::string& name : {code, std::string(WikiML::kNoFlagImage)}) {
    if (auto path = bundle->pathForResourceOfType(retina ? name + "@2x" : name, "png")) return path;
    if (!retina) {
      if (auto path = bundle->pathForResourceOfType(name + "@2x", "png")) return path;
    }
  }
  return std::nullopt;
}

UnicodeString FlagImage(const UnicodeString& parameters) {
  std::vector<std::string> parts;
  std::string all = ToUTF8(parameters);
  size_t begin = 0;
  while (begin <= all.size()) {
    size_t bar = all.find('|', begin);
    if (bar == std::string::npos) bar = all.size();
    if (bar > begin) parts.push_back(all.substr(begin, bar - begin));
    begin = bar + 1;
  }
  if (parts.empty()) return {};
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].size() < 5 || parts[i].compare(0, 5, "size=") != 0) return {};
  }
  const base::CountryInfo& country = base::FindCountry(parts[0]);
  if (!country.alpha2) return {};
  std::string name = country.alpha2;
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(tolower(uint8_t(c))); });
  bool retina = ui::Screen::mainScreen()->scale() == 2;
  std::optional<std::string> path = FlagFile(name, retina);
  if (!path) return {};
  std::string source = EscapeURLPath(*path);
  std::string image =
      "<img src='file://" + source + (retina ? "' valign='middle' width='32px' />" : "' valign='middle' />");
  return U(image.c_str());
}

// A heading of that level: a line of its own between level equal signs (blanks around
// them allowed), taking the white space around the line with it. A rule written as
// "<hr>" has taken the line break before it already.
std::string HeadingPattern(int level) {
  const std::string marks(size_t(level), '=');
  return "\\s*(?:^|(?<=<hr>))" + marks + "\\h*(.*?)\\h*" + marks + "\\h*$\\s*";
}

// A heading of any level from 2 to 5 as HeadingPattern says: the marks in group 1, the
// text in group 2. The most marks that also close the line set the level.
std::string AnyHeadingPattern() { return "\\s*(?:^|(?<=<hr>))(={2,5})\\h*(.*?)\\h*\\1\\h*$\\s*"; }

bool Cancelled(const WikiML::CancelBlock& cancel) { return cancel && cancel(); }

// The rules up to the finished body; false when cancelled or out of time.
bool RewriteBody(UnicodeString& text, const WikiMLOptions& o, const WikiML::CancelBlock& cancel) {
  Rewriter r(text);
  const bool guide = !o.encyclopedia, full = !o.introOnly;

  r.replaceU(u"\\{\\{pagebanner\\}\\}", UnicodeString(), UREGEX_CASE_INSENSITIVE);
  if (o.introOnly) {
    int32_t cut = -1;
    for (int level = 5; level >= 2; --level) {
      int32_t at = r.firstMatch(HeadingPattern(level).c_str(), kLines);
      if (at >= 0 && (cut < 0 || at < cut)) cut = at;
    }
    if (cut >= 0) text.truncate(cut);
  }
  r.replace("\\t", " ");
  r.replace("\\r", " ");
  r.replace("^:", "&#160;&#160;", kLines);
  if (!r.ok() || Cancelled(cancel)) return false;

  if (guide) {
    for (const char* name : {"[Cc]ityguide", "[Cc]ountryguide", "[Dd]istrictguide", "[Gg]uidecity", "[Oo]utline",
                             "[Oo]utlinetopic", "[Rr]egionguide", "[Ss]tarcity", "[Tt]raveltopic", "[Uu]sabletopic"}) {
      r.remove((std::string("\\{\\{") + name + "\\}\\}").c_str());
    }
  } else {
    r.remove("\\{\\{[Oo]ther[ _]uses\\}\\}");
  }
  r.remove("\\[\\[[Cc]atégorie:.*?\\]\\]", kDotAll);
  r.remove("\\[\\[[Cc]ategory:.*?\\]\\]", kDotAll);
  r.remove("\\[\\[[Kk]ategorie:.*?\\]\\]", kDotAll);
  r.remove("\\{\\{[Cc]ommonscat\\}\\}");

  // A parameter never reaches past the template's end, and the further parameters are
  // optional: a convert template must not swallow the text that follows it.
  r.replace("\\{\\{[Cc]onvert\\|([.0-9]*?)\\|([^|}]*?)\\|([.0-9]*?)\\|([^|}]*?)\\|.*?\\}\\}", "$1 $2 $3 $4", kDotAll);
  r.replace("\\{\\{[Cc]onvert\\|([^|}]*?)\\|([^|}]*?)(?:\\|.*?)?\\}\\}", "$1 $2", kDotAll);
  r.replace("\\{\\{[Cc]onvert/3 *?\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|.*?\\}\\}",
            "$1 $2 $3 $4 $5 $6", kDotAll);
  r.replace(
      "\\{\\{[Cc]onvert/4 *?\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|([^|}]*?)\\|"
      "([^|}]*?)\\|.*?\\}\\}",
      "$1 $2 $3 $4 $5 $6 $7 $8", kDotAll);
  r.remove("\\{\\{[Dd]iv[ _]col.*?\\}\\}", kDotAll);

  if (!guide) {
    r.replaceWith("\\{\\{[Ff]lag[ _]?icon\\|(.*?)\\}\\}", 0, [&](RegexMatcher& m) {
      if (Cancelled(cancel)) return Group(m, 0);
      return FlagImage(Group(m, 1));
    });
  }
  if (!r.ok() || Cancelled(cancel)) return false;

  r.replace("\\{\\{[Ff]ormatnum:(.*?)(\\|R)?\\}\\}", "$1", kDotAll);
  r.replace("\\{\\{[Ii]ATA\\|(.*?)\\}\\}", "$1");
  r.replace("\\{\\{[Ii]CAO\\|(.*?)\\}\\}", "$1");
  if (!guide) r.replace("\\{\\{([Ii]PA.*?)\\|(.*?)(\\|.*?)?\\}\\}", "$1: &#91;$2&#93;", kDotAll);
  r.remove("\\{\\{[Oo]theruses\\}\\}", kDotAll);
  r.remove("\\{\\{[Pp]rintDistricts\\}\\}");
  r.remove("\\{\\{[Rr]eflist\\}\\}");

  r.replace("\\{\\{", "\t", kDotAll);
  r.replace("\\}\\}", "\r", kDotAll);
  r.remove("\\t[^\\t:|]*?-stub\\r");
  for (int i = 0; i < 3; ++i) r.replace("\\t([^\\t:|]*?)\\r", "$1", kDotAll);
  for (int i = 0; i < 3; ++i) r.remove("\\t[^\\t]*?\\r", kDotAll);
  r.replace("\\t", "{{", kDotAll);
  r.replace("\\r", "}}", kDotAll);

  r.replace("\\{\\|", "\t", kDotAll);
  r.replace("\\|\\}", "\r", kDotAll);
  for (int i = 0; i < 3; ++i) r.remove("\\t[^\\t]*?\\r", kDotAll);
  r.replace("\\t", "{|", kDotAll);
  r.replace("\\r", "|}", kDotAll);

  r.remove("<ref[^>]*?/>", kDotAll);
  r.remove("<ref[^>]*?>.*?</ref>", kDotAll);
  if (guide) {
    // No tab or carriage return is left by now, so a tag that never opens leaves the text
    // as it is: its eight passes are skipped.
    for (const char* tag : {"see", "do", "buy", "eat", "drink", "sleep", "listing"}) {
      if (text.indexOf(U(("<" + std::string(tag)).c_str())) >= 0) TransformListingTag(r, tag);
    }
  } else {
    r.remove("<gallery>.*?</gallery>", kDotAll);
  }

  r.replace("^\\|?\\s*region\\d+name=(.*?)\\s*?\\|?$", "* $1", kLines);
  r.replace("^\\|?\\s*region\\d+description=(.*?)\\s*?\\|?$", "$1", kLines);
  r.remove("^\\|?\\s*region.*?=.*\\s*?\\|?$", kLines);
  r.remove("<![^<>]*>");
  r.remove("^\\[\\[[^\\]]*:.*$", kLines);
  r.remove("\\[\\[[^\\]]*?:.*?\\]\\]");
  // What the templates, references and comments held is gone by now, and may have left
  // its frame behind: "Bodmin (<name in Cornish><ref>) is" reads "Bodmin () is", and a
  // reference standing between two full stops leaves "meetings. .". Parentheses with
  // nothing but spaces or separators in them go with the space before them (a call
  // such as "f()" has none); a lone full stop after one goes, an ellipsis stays.
  r.remove("\\h+\\((?:\\h|[,;:])*\\)");
  r.replace("(?<!\\.\\h{0,3})\\.(?:\\h+|\\h*\\R\\h*)\\.(?![.\\w]|\\h+\\.)", ".");
  // Link targets go into a double-quoted attribute: escaped so that none can leave it.
  auto link = [](const UnicodeString& href, const UnicodeString& content) {
    return UnicodeString(u"<a href=\"") + EscapeAttribute(href) + u"\">" + content + u"</a>";
  };
  if (guide) {
    r.replaceWith("\\[\\[([^\\|]*?)\\]\\]", 0,
                  [&](RegexMatcher& m) { return link(u"/guide/" + Group(m, 1), Group(m, 1)); });
    r.replaceWith("\\[\\[(.*?)\\|(.*?)\\]\\]", 0,
                  [&](RegexMatcher& m) { return link(u"/guide/" + Group(m, 1), Group(m, 2)); });
  } else {
    r.replace("\\[\\[([^\\|]*?)\\]\\]", "$1");
    r.replace("\\[\\[(.*?)\\|(.*?)\\]\\]", "$2");
    r.replaceWith("\\[([^ |]*?) ([^|]*?)\\]", 0, [&](RegexMatcher& m) { return link(Group(m, 1), Group(m, 2)); });
  }
  r.replaceWith("\\[(.*?)\\]", 0,
                [&](RegexMatcher& m) { return link(Group(m, 1), u"<img class='link' src='link.png' />"); });

  r.replace("^; (.*?):(.*)$", "<b>$1</b><div class='ind'>$2</div>", kLines);
  r.replace("^\\s*\\*\\*(.*)$", "<li class='ind'>$1</li>", kLines);
  r.replace("^\\s*\\*(.*)$", "<li>$1</li>", kLines);
  r.replace("^----\\s*", "<hr>", kLines);
  r.replace("^;\\h*(.*?)\\h*$", "<h6>$1</h6>", kLines);
  if (full) {
    // All levels in one pass, in page order: a heading taken first would otherwise take
    // the line breaks around it, and a heading of another level next to it would no
    // longer stand on a line of its own. The anchor is named by the heading's text
    // without mark-up, the same text its contents entry holds, and quoted the one way
    // the page's jumps look for. A name already given gets a number ("_2", "_3", ...):
    // anchors are unique, and the first heading of a name keeps it.
    std::set<UnicodeString> anchors;
    r.replaceWith(AnyHeadingPattern().c_str(), kLines, [&](RegexMatcher& m) {
      const UnicodeString h = U(("h" + std::to_string(Group(m, 1).length())).c_str());
      UnicodeString heading = Group(m, 2);
      const UnicodeString name = EscapeAttribute(HeadingText(heading));
      UnicodeString unique = name;
      for (int n = 2; !anchors.insert(unique).second; ++n) unique = name + U(("_" + std::to_string(n)).c_str());
      return u"<a name='" + unique + u"'></a><" + h + u">" + heading + u"</" + h + u">";
    });
  }
  r.replace("<a name='<a .*?>(.*?)</a>'></a>", "<a name='$1'></a>");
  r.replace("(<a name='[^']*?)<[^>]*?>([^']*?'></a>)", "$1$2");
  r.replace("'''(.*?)'''", "<b>$1</b>");
  r.replace("''(.*?)''", "<i>$1</i>");
  r.remove("<div[^>]*?>\\s*?</div>", kDotAll);
  r.remove("<li[^>]*?>\\s*?</li>", kDotAll);
  r.replace("^\\s*$", "<p />", kLines);
  r.replace("(<p ?/>\\s*)+", "<p />");
  r.remove("^<p ?/>\\s*");
  return r.ok();
}

}  // namespace

bool WikiML::stringToHTML(std::string* text, const std::string* title, const WikiMLOptions& options,
                          const CancelBlock& cancelBlock, std::vector<std::string>* index,
                          std::vector<std::string>* anchors) {
  if (!text) return false;
  UnicodeString body = UnicodeString::fromUTF8(*text);
  if (!RewriteBody(body, options, cancelBlock)) return false;
  std::string page = Head(options);
  page += AllowedMarkup(ToUTF8(body), ns::Bundle::mainBundle()->resourcePath());
  page += "</div><br />";
  if (!options.introOnly) page += Footer(options, title);
  page += "</body></html>";
  if (index) FillIndex(page, *index, anchors);
  *text = std::move(page);
  return true;
}

void WikiML::setRuleTimerForThisThread(RuleTimer timer) { tRuleTimer = std::move(timer); }

void WikiML::transformListingTagInString(std::string& text, const std::string& tag) {
  UnicodeString u = UnicodeString::fromUTF8(text);
  Rewriter r(u);
  TransformListingTag(r, tag);
  if (r.ok()) {
    text.clear();
    u.toUTF8String(text);
  }
}

}  // namespace guides
