// How the converter's pages are judged once an HTML parser (libxml2's, as lenient as a
// browser) has read them: the parts a page should have, and what no page may hold. The
// converter's tests and its fuzz target use the same reading.
#pragma once

#include <string>
#include <vector>

namespace guidestest {

// Counts of what the parser finds in a page; all zero when it cannot read it at all.
struct PageFacts {
  int listings = 0, descriptions = 0, guideLinks = 0, anchors = 0, footers = 0, scripts = 0, eventAttributes = 0;
};
PageFacts ParsePage(const std::string& page);

// What no page may hold, whatever its mark-up: script and other active elements, event
// handlers, a refresh, addresses that run script after entity decoding, and images read
// from a system folder. One description per finding; empty for a safe page. A page the
// parser cannot read at all is a finding too.
std::vector<std::string> FindActiveContent(const std::string& page);

}  // namespace guidestest
