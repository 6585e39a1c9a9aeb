/*
 * Parses a page with libxml2's HTML parser and judges the resulting tree, not the raw text.
 * ParsePage counts expected parts through Walk, while the public FindActiveContent collects
 * forbidden ones through the recursive overload of the same name. Both take the document from Read
 * and free it after the walk; the results hold only numbers and copied strings, so they outlive
 * the tree.
 */
#include "PageOracle.h"

#include <libxml/HTMLparser.h>
#include <strings.h>

#include <algorithm>
#include <set>

#include "platform/ns/URL.h"

namespace guidestest {
namespace {

// The cast to uint8_t keeps bytes above 0x7F from reaching tolower as negative values, for which
// its behaviour is undefined.
std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(tolower(uint8_t(c))); });
  return text;
}

// A missing attribute and an empty one both come back as an empty string. xmlGetProp hands over
// its own copy, hence the free.
std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* v = xmlGetProp(node, BAD_CAST name);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// The encoding is fixed to UTF-8 whatever the page declares, and the parser may not use the
// network. The caller must check for null and free the document.
htmlDocPtr Read(const std::string& page) {
  return htmlReadMemory(page.data(), int(page.size()), "page.html", "UTF-8",
                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
}

// Siblings are handled by the loop and children by recursion, so a null node simply ends the walk.
// Class values are compared whole: "listing" counts, "listing wide" does not. One link can count
// both as a guide link and as an anchor.
void Walk(xmlNodePtr node, PageFacts& facts) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      std::string name = reinterpret_cast<const char*>(node->name);
      if (name == "span" && Attribute(node, "class") == "listing") ++facts.listings;
      if (name == "span" && Attribute(node, "class") == "description") ++facts.descriptions;
      if (name == "a" && Attribute(node, "href").starts_with("/guide/")) ++facts.guideLinks;
      if (name == "a" && !Attribute(node, "name").empty()) ++facts.anchors;
      if (name == "div" && Attribute(node, "id") == "cc") ++facts.footers;
      if (name == "script" || name == "iframe" || name == "object") ++facts.scripts;
      for (xmlAttrPtr a = node->properties; a; a = a->next) {
        if (std::string(reinterpret_cast<const char*>(a->name)).starts_with("on")) ++facts.eventAttributes;
      }
    }
    Walk(node->children, facts);
  }
}

// Whether a URL attribute's value, as a browser reads it (blanks and control characters
// skipped, any case), runs script.
bool IsScriptAddress(const std::string& value) {
  std::string squeezed;
  for (char c : value) {
    // Dropping everything up to 0x20 turns "Java", a tab and "Script:" into "javascript:", so
    // blanks cannot hide the scheme.
    if (static_cast<unsigned char>(c) > 0x20) squeezed += char(tolower(static_cast<unsigned char>(c)));
  }
  for (const char* scheme : {"javascript:", "vbscript:", "data:"}) {
    // Searching from position 0 matches only at the start, so "/wiki/data:x" is not reported.
    if (squeezed.rfind(scheme, 0) == 0) return true;
  }
  return false;
}

// An image address that reaches a system folder: absolute, a file address, or climbing
// out of the page's folder (percent escapes decoded).
bool ReachesSystemFolder(const std::string& value) {
  const std::string path = ns::percentDecode(value);
  // For example, "%2e%2e/etc/x" decodes to "../etc/x" and is reported, while "img/etc/x.png" is
  // relative, does not climb and passes.
  return path.find("/etc/") != std::string::npos &&
         (path.starts_with("/") || Lowercase(path).starts_with("file:") || path.find("..") != std::string::npos);
}

void FindActiveContent(xmlNodePtr node, std::vector<std::string>& found) {
  static const std::set<std::string> active = {"script",   "iframe", "object", "embed", "frame",
                                               "frameset", "applet", "base",   "form",  "svg"};
  static const std::set<std::string> addresses = {"href", "src",        "action", "formaction", "xlink:href",
                                                  "data", "background", "poster", "code",       "codebase"};
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string name = Lowercase(reinterpret_cast<const char*>(node->name));
    if (active.count(name)) found.push_back("<" + name + ">");
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
      std::string attribute = reinterpret_cast<const char*>(a->name);
      // A prefix that the parser has split off is put back, so the name can match "xlink:href" in
      // the set.
      if (a->ns && a->ns->prefix) attribute = reinterpret_cast<const char*>(a->ns->prefix) + (":" + attribute);
      attribute = Lowercase(attribute);
      // Entities are resolved here, so the address check sees the text a browser would use. An
      // attribute without a value gives null, treated as empty.
      xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
      std::string value = v ? reinterpret_cast<const char*>(v) : "";
      xmlFree(v);
      if (attribute.rfind("on", 0) == 0) found.push_back(attribute);
      if (addresses.count(attribute) && IsScriptAddress(value)) found.push_back(attribute + "=" + value);
      if (name == "meta" && attribute == "http-equiv" && strcasecmp(value.c_str(), "refresh") == 0) {
        found.push_back("refresh");
      }
      // Only src is checked for system folders, so an ordinary link to such a path is no finding.
      // One attribute can add more than one finding.
      if (attribute == "src" && ReachesSystemFolder(value)) found.push_back("src=" + value);
    }
    FindActiveContent(node->children, found);
  }
}

}  // namespace

PageFacts ParsePage(const std::string& page) {
  PageFacts facts;
  htmlDocPtr doc = Read(page);
  if (!doc) return facts;
  // A document without a root element gives null here, which the walk accepts, so the counts stay
  // zero.
  Walk(xmlDocGetRootElement(doc), facts);
  xmlFreeDoc(doc);
  return facts;
}

std::vector<std::string> FindActiveContent(const std::string& page) {
  std::vector<std::string> found;
  htmlDocPtr doc = Read(page);
  if (!doc) return {"unreadable page"};
  FindActiveContent(xmlDocGetRootElement(doc), found);
  xmlFreeDoc(doc);
  return found;
}

}  // namespace guidestest
