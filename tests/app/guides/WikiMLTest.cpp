/*
 * Feeds wiki markup to WikiML::stringToHTML and checks the HTML, the contents index and the
 * anchors that come back. Most tests go through the fixture: Mode turns a word into options, Page
 * converts a copy of the text, and Body cuts the article's part out of the page so that tables can
 * state just that. Active content is checked by exact bodies and by a scan of whole pages, while
 * ParsePage counts the parts of a parsed page. Device options and the rule timer outlive a
 * conversion, so a test that sets them has to put them back before it ends.
 */
#include "app/guides/WikiML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "PageOracle.h"
#include "platform/launcher/DeviceOptions.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using guides::WikiML;
using guides::WikiMLOptions;
using guidestest::FindActiveContent;
using guidestest::PageFacts;
using guidestest::ParsePage;

// Body looks for these two strings exactly as the page frame writes them, single quotes included.
// If the frame changes, they have to change with it, or Body finds nothing to cut out.
constexpr const char* kBodyStart = "<div id='m'>";
constexpr const char* kBodyEnd = "</div><br />";

class WikiMLTest : public ::testing::Test {
 protected:
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};

  // A word other than "encyclopedia" or "intro" leaves both flags false, which is guide mode. A
  // misspelt mode in a table therefore runs as a guide and gives no error of its own.
  static WikiMLOptions Mode(const std::string& mode) {
    WikiMLOptions o;
    o.encyclopedia = mode == "encyclopedia";
    o.introOnly = mode == "intro";
    return o;
  }

  // The page of text, checked to be a success.
  static std::string Page(std::string text, const WikiMLOptions& o, std::vector<std::string>* index = nullptr,
                          const std::string& title = "Title") {
    // The conversion overwrites the string it is given, so text is taken by value and the caller's
    // copy stays as it was. A failure is recorded without stopping, because a function that
    // returns a value cannot use ASSERT_TRUE.
    EXPECT_TRUE(WikiML::stringToHTML(&text, &title, o, nullptr, index));
    return text;
  }

  // The body between the page head and its closing.
  static std::string Body(const std::string& text, const std::string& mode) {
    std::string page = Page(text, Mode(mode));
    // The start is searched from the front and the end from the back, so an article that itself
    // holds the closing string is not cut short.
    size_t start = page.find(kBodyStart);
    size_t end = page.rfind(kBodyEnd);
    // Without this return, a missing marker would send npos into the arithmetic below. The
    // placeholder fails the comparison with a readable text instead.
    if (start == std::string::npos || end == std::string::npos) return "<no body>";
    // Skips the 12 characters of the opening tag. For "<div id='m'>x</div><br />" start goes from
    // 0 to 12 and end is 13, which leaves "x".
    start += strlen(kBodyStart);
    return page.substr(start, end - start);
  }
};

// One table row: text converted in mode must give body byte for byte, with the page frame already
// cut away.
struct Golden {
  const char* mode;  // "guide", "encyclopedia" or "intro" (guide mode, intro only)
  const char* text;
  const char* body;
};

TEST_F(WikiMLTest, RulesGiveTheirGoldenBodies) {
  // Rows do not depend on each other, since each converts its own copy. Several fix what stays as
  // well as what goes: of templates or tables nested four deep, the inner three vanish and the
  // outermost remains, as in "a{{w|}}b". Mode matters too, so "[[Old Town]]" becomes a link in a
  // guide while "[[Berlin]]" becomes plain text in the encyclopedia.
  const Golden cases[] = {
      {"guide", "A{{PageBanner}}B", "AB"},
      {"encyclopedia", "A{{pagebanner}}B", "AB"},
      {"intro", "Intro line\n== Heading ==\nMore", "Intro line"},
      {"intro", "No headings\nat all", "No headings\nat all"},
      {"intro", "Intro\n=== Deep ===\nx\n== Top ==", "Intro"},
      {"guide", "a\tb\rc", "a b c"},
      {"guide", "{{x\t}}y", "x y"},
      {"guide", ":one\n::two", "&#160;&#160;one\n&#160;&#160;:two"},
      {"guide", "{{cityguide}}{{Outline}}x", "x"},
      {"encyclopedia", "{{Other uses}}x", "x"},
      {"guide", "x[[Category:Towns]][[Kategorie:Orte]]", "x"},
      {"guide", "{{convert|5|km|mi}}", "5 km"},
      {"guide", "{{convert|5|km|3.1|mi|abbr=on}}", "5 km 3.1 mi"},
      {"guide", "{{convert|1.6|sqmi}}, all of it land.|x}}", "1.6 sqmi, all of it land.|x}}"},
      {"guide", "{{Div col|2}}x", "x"},
      {"guide", "{{formatnum:1234}} {{IATA|ZRH}} {{ICAO|LSZH}}", "1234 ZRH LSZH"},
      {"encyclopedia", "{{IPA-de|ˈbɛʁlin|lang}}", "IPA-de: [ˈbɛʁlin]"},
      {"encyclopedia", "{{IPA-de|ˈbɛʁlin}}", "IPA-de: [ˈbɛʁlin]"},
      {"guide", "a{{Foo-stub}}b", "ab"},
      {"guide", "a {{Usable}} b", "a Usable b"},
      {"guide", "a {{tmpl|x=1}} b", "a  b"},
      {"guide", "a{{w|{{x|{{y|{{z|1}}}}}}}}b", "a{{w|}}b"},
      {"guide", "a{|\n|cell\n|}b", "ab"},
      {"guide", "a{|1{|2{|3{|4|}|}|}|}b", "a{|1|}b"},
      {"guide", "x<ref name=a/>y<ref>note</ref>z", "xyz"},
      {"encyclopedia", "x<gallery>a.jpg</gallery>y", "xy"},
      {"guide", "<see name=\"Museum\" url=\"u\">Open daily</see>",
       "<span class=\"listing\">Museum</span>,<span class=\"description\">Open daily</span>"},
      {"guide", "<eat name=\"Cafe\" />", "<span class=\"listing\">Cafe</span>"},
      {"guide", "<sleep name=\"Inn\">  </sleep>", "<span class=\"listing\">Inn</span>"},
      {"guide", "<buy alt=\"x\">Shop</buy>", "Shop"},
      {"guide", "|region1name=North\n|region1description=Hills\n|region1color=red", "<li> North</li>\nHills\n"},
      {"guide", "a<!-- hidden -->b", "ab"},
      {"guide", "[[fr:Paris]]\nx", "x"},
      {"guide", "a[[File:x.jpg|thumb]]b", "ab"},
      {"guide", "[[Old Town]]", "<a href=\"/guide/Old Town\">Old Town</a>"},
      {"guide", "[[Old Town|the old town]]", "<a href=\"/guide/Old Town\">the old town</a>"},
      {"encyclopedia", "[[Berlin]] and [[Paris|the capital]]", "Berlin and the capital"},
      {"encyclopedia", "[http://a.example/ A site]", "<a href=\"http://a.example/\">A site</a>"},
      {"guide", "[http://a.example/]", "<a href=\"http://a.example/\"><img class=\"link\" src=\"link.png\" /></a>"},
      {"guide", "[http://a.example/ Label]",
       "<a href=\"http://a.example/ Label\"><img class=\"link\" src=\"link.png\" /></a>"},
      {"guide", "; Term: the text", "<b>Term</b><div class=\"ind\"> the text</div>"},
      {"guide", "; Term only  ", "<h6>Term only</h6>"},
      {"guide", "* one\n** two", "<li> one</li>\n<li class=\"ind\"> two</li>"},
      {"guide", "a\n----\nb", "a\n<hr />b"},
      {"guide", "Intro\n== Get in ==\nText", "Intro<a name=\"Get in\"></a><h2>Get in</h2>Text"},
      {"guide", "x\n===== Five =====\ny", "x<a name=\"Five\"></a><h5>Five</h5>y"},
      {"intro", "Intro line\n== Get in ==", "Intro line"},
      {"guide", "'''bold''' and ''italic''", "<b>bold</b> and <i>italic</i>"},
      {"guide", "; :x", "<b></b><div class=\"ind\">x</div>"},
      {"guide", ";Term", "<h6>Term</h6>"},
      {"guide", "para one\n\n\n\npara two", "para one\n<p></p>para two"},
      {"guide", "\n\nstart", "start"},
      // Headings stand on lines of their own; equal ones get distinct anchors.
      {"guide", "a == b == c", "a == b == c"},
      {"intro", "Intro with x == y inside\nmore", "Intro with x == y inside\nmore"},
      {"guide", "== A ==\n== A ==", "<a name=\"A\"></a><h2>A</h2><a name=\"A_2\"></a><h2>A</h2>"},
      // Bold and italic nest properly; text is escaped.
      {"guide", "'''''x'''''", "<b><i>x</i></b>"},
      {"guide", "Fish & chips < 5 > 3", "Fish &amp; chips &lt; 5 &gt; 3"},
  };
  for (const Golden& c : cases) {
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed mode and text tell
    // which row it was.
    EXPECT_EQ(Body(c.text, c.mode), c.body) << c.mode << ": " << c.text;
  }
}

// What dropped templates and references leave behind goes: parentheses with nothing in
// them and a full stop standing alone after another. Everything else stays as written.
TEST_F(WikiMLTest, EmptyParenthesesAndAStrayFullStopGo) {
  // The result cannot be decided from the remaining characters alone. Dropping the reference from
  // "the end.<ref>x</ref> . More" leaves "the end. . More", which loses a stop, yet "Wait. . . for
  // it" holds the same ". . " and must keep it. The converter has to take into account where
  // something was dropped.
  const Golden cases[] = {
      {"guide", "'''Bodmin''' ({{lang-kw|Bosvena}}<ref>{{cite web|url=x}}</ref>) is a town", "<b>Bodmin</b> is a town"},
      {"guide", "council meetings.<ref>{{cite web|url=x}}</ref>\n.\n\nNext", "council meetings.\n<p></p>Next"},
      {"guide", "the end.<ref>x</ref> . More", "the end. More"},
      {"encyclopedia", "Paris ( {{lang-fr|x}} ; <!-- x --> ) is", "Paris is"},
      {"guide", "A ({{x|1}}, {{y|2}}) b", "A b"},
      // Not left by anything dropped: kept.
      {"guide", "Wait for it...", "Wait for it..."},
      {"guide", "Wait. . . for it", "Wait. . . for it"},
      {"guide", "It ends.. really", "It ends.. really"},
      {"guide", "call f() or g( )", "call f() or g( )"},
      {"guide", "Bodmin (Bosvena) is", "Bodmin (Bosvena) is"},
      {"guide", "A. .NET", "A. .NET"},
      {"guide", "v1. .5", "v1. .5"},
  };
  for (const Golden& c : cases) {
    EXPECT_EQ(Body(c.text, c.mode), c.body) << c.mode << ": " << c.text;
  }
}

TEST_F(WikiMLTest, ListingTagsAreRewrittenByPrefix) {
  // Called directly, so no other rule of the conversion touches the text. The name "do" also
  // matches the start of "dojo", and a tag without content gets neither the comma nor the
  // description span.
  std::string text = "<do name=\"Swim\">Lake</do><dojo name=\"Dojo\" />";
  WikiML::transformListingTagInString(text, "do");
  EXPECT_EQ(text,
            "<span class=\"listing\">Swim</span>,<span class=\"description\">Lake</span>"
            "<span class=\"listing\">Dojo</span>");
  // The match is case-sensitive: with a capital D the text comes back unchanged.
  text = "<Do name=\"x\" />";
  WikiML::transformListingTagInString(text, "do");
  EXPECT_EQ(text, "<Do name=\"x\" />");
}

TEST_F(WikiMLTest, FlagIconsInEncyclopediaMode) {
  // The expected addresses use this path as it stands; just the "@" of the file name is written as
  // %40.
  const std::string bundle = ORVANTA_BUNDLE_DIR;
  // Two-letter and three-letter codes lead to the same kind of file name, so "fra" gives "fr". The
  // unknown "Xyz" and the icon with a variant give nothing, and the spaces before them are the two
  // at the end of the expected body.
  std::string body =
      Body("{{flagicon|GB}} {{flag icon|fra|size=20px}} {{flagicon|Xyz}} {{flagicon|GB|variant=1}}", "encyclopedia");
  // The launcher's default screen has the scale 3: the flags are drawn at "@2x" only, so
  // that picture stands in for the plain one.
  EXPECT_EQ(body, "<img src=\"file://" + bundle + "/gb%402x.png\" valign=\"middle\" />" + " <img src=\"file://" + bundle +
                      "/fr%402x.png\" valign=\"middle\" />  ");
  // In guide mode the template is dropped even for a country whose flag exists.
  EXPECT_EQ(Body("{{flagicon|GB}}", "guide"), "");
}

TEST_F(WikiMLTest, AFlagNotAmongTheResourcesFallsBackToTheGreyFlag) {
  const std::string bundle = ORVANTA_BUNDLE_DIR;
  // The conversion reads the current device options, which are shared beyond this test, so they
  // are kept here and put back after the loop.
  const ui::DeviceOptions saved = ui::DeviceOptions::current();
  struct Case {
    double scale;
    const char* text;
    std::string body;
  };
  // A known country without a picture gets "xx", unlike the unknown code of the test above, which
  // gets no image at all. The width attribute is expected at scale 2 and not at scale 3.
  const Case cases[] = {
      {3, "{{flagicon|CH}}", "<img src=\"file://" + bundle + "/xx%402x.png\" valign=\"middle\" />"},
      {2, "{{flagicon|Switzerland}}",
       "<img src=\"file://" + bundle + "/xx%402x.png\" valign=\"middle\" width=\"32px\" />"},
      {2, "{{flagicon|de}}", "<img src=\"file://" + bundle + "/de%402x.png\" valign=\"middle\" width=\"32px\" />"},
  };
  for (const Case& c : cases) {
    // Starts from the saved options for every row, so that the scale is the one thing that differs
    // and nothing carries over from the row before.
    ui::DeviceOptions device = saved;
    device.screenScale = c.scale;
    ui::DeviceOptions::setCurrent(device);
    EXPECT_EQ(Body(c.text, "encyclopedia"), c.body) << c.text << " at scale " << c.scale;
  }
  // The loop uses EXPECT_EQ, which does not leave the test, so this line is reached even when a
  // row fails. The ASSERT_TRUE that could leave early stands after it.
  ui::DeviceOptions::setCurrent(saved);
  // The bodies above compare addresses as text and would match even if the grey flag were not on
  // disk.
  ASSERT_TRUE(std::filesystem::exists(bundle + "/" + WikiML::kNoFlagImage + "@2x.png"));
}

TEST_F(WikiMLTest, ArticleTextCannotBecomeActiveContent) {
  // Order matters in "a<scr{{t|1}}ipt>": dropping the template joins the halves into a script tag,
  // so tags have to be judged after templates go. A script that is not closed takes the rest of
  // the text with it, and a quote that is not closed turns what follows into the attribute's
  // value. "Lyon is on the river" shows that "on" in prose is no event attribute.
  const std::pair<const char*, const char*> cases[] = {
      {"[[A\" onclick=\"x]]", "<a href=\"/guide/A&quot; onclick=&quot;x\">A\" onclick=\"x</a>"},
      {"[http://e/\"><b>]", "<a href=\"http://e/&quot;&gt;&lt;b&gt;\"><img class=\"link\" src=\"link.png\" /></a>"},
      {"a<script>alert(1)</script>b", "ab"},
      {"a<SCRIPT src=x>b", "a"},
      {"a<scr{{t|1}}ipt>alert(1)</script>b", "ab"},
      {"a<iframe src=\"x\"></iframe><object data=x></object>b", "ab"},
      {"<img src=x onerror=\"alert(1)\" alt=y>", "<img src=\"x\" alt=\"y\" />"},
      {"<b onmouseover='x'>t</b>", "<b>t</b>"},
      {"<a href=\" javascript:alert(1)\">t</a>", "<a>t</a>"},
      {"Lyon is on the river", "Lyon is on the river"},
      {"<b title=\"a>b\" onclick=x>t</b>", "<b title=\"a&gt;b\">t</b>"},
      {"<b title=\"x onclick=y>t", "<b title=\"x onclick=y&gt;t\"></b>"},
      {"<b/onclick=x>t</b>", "<b>t</b>"},
  };
  for (const auto& [text, body] : cases) EXPECT_EQ(Body(text, "guide"), body) << text;
}

TEST_F(WikiMLTest, NoMarkupGetsActiveContentIntoThePage) {
  // These rows fix no exact output, just that the scan finds nothing, so the converter may drop,
  // escape or rewrite the markup as it likes.
  const char* cases[] = {
      "<a href=\"&#106;avascript:alert(1)\">x</a>",
      "<a href=\"&#x6A;avascript&#x3A;alert(1)\">x</a>",
      "<a href=\"javascript&colon;alert(1)\">x</a>",
      "<a href=\"java&#x09;script:alert(1)\">x</a>",
      "<a href=\"java\nscript:alert(1)\">x</a>",
      "<a href=\"\x01javascript:alert(1)\">x</a>",
      "<a href=\"JaVaScRiPt:alert(1)\">x</a>",
      "<a href=\"vbscript:msgbox(1)\">x</a><img src=\"data:image/svg+xml,<svg onload=alert(1)>\">",
      "<svg><a xlink:href=\"javascript:alert(1)\">x</a></svg>",
      "<form action=\"javascript:alert(1)\"><button formaction=\"javascript:alert(1)\">x</button></form>",
      "<embed src=\"javascript:alert(1)\">x",
      "<frameset><frame src=\"javascript:alert(1)\"></frameset>x",
      "<applet code=\"X\" codebase=\"javascript:alert(1)\">x</applet>",
      "<base href=\"javascript:alert(1)//\"><a href=\"x\">x</a>",
      "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">x",
      "<b\"<script>alert(1)</script><img src=x onerror=alert(1)>",
      "<a\"b><img src=x onerror=alert(1)>",
      "<scr<script>ipt>alert(1)</scr</script>ipt>",
      "[javascript:alert(1)]",
      "[javascript:alert(1) click]",
      "[[a|b]]<img src=\"file:///etc/passwd\"><img src=\"file://localhost/etc/passwd\">",
      "<img src=\"/etc/passwd\"><img src=\"../../../etc/passwd\"><img src=\"%2e%2e/%2e%2e/etc/passwd\">",
      "</body></html><script>alert(1)</script><body onload=alert(1)>",
      "<!--><script>alert(1)</script>--><![CDATA[<script>alert(1)</script>]]>",
      "<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>",
      "<iframe srcdoc=\"<script>alert(1)</script>\"></iframe><object data=\"javascript:alert(1)\"></object>",
  };
  for (const char* text : cases) {
    for (const char* mode : {"guide", "encyclopedia"}) {
      // The whole page is scanned and not the body alone, because a text such as
      // "</body></html><script>" tries to end the body early.
      const std::string page = Page(text, Mode(mode));
      const std::vector<std::string> found = FindActiveContent(page);
      EXPECT_TRUE(found.empty()) << mode << ": " << text << " gave " << testing::PrintToString(found) << "\n" << page;
    }
  }
  // What articles link to stays: the web, mail, telephone, articles, anchors and images
  // beside the page.
  EXPECT_EQ(Body("<a href=\"https://e.org/\">w</a><a href=\"mailto:a@e.org\">m</a><a href=\"tel:+41\">t</a>"
                 "[[Bern]]<a href=\"#See\">s</a><img src=\"link.png\">",
                 "guide"),
            "<a href=\"https://e.org/\">w</a><a href=\"mailto:a@e.org\">m</a><a href=\"tel:+41\">t</a>"
            "<a href=\"/guide/Bern\">Bern</a><a href=\"#See\">s</a><img src=\"link.png\" />");
}

TEST_F(WikiMLTest, PageFrameAndFooters) {
  std::string title = "Old Town";
  WikiMLOptions o = Mode("intro");
  o.textSize = 18;
  std::string page = Page("Intro", o);
  // Position 0 means that the page begins with this head, not merely that it contains it.
  EXPECT_EQ(page.find("<html><head><meta name='viewport'"), 0u);
  EXPECT_NE(page.find("font-size: 18px;"), std::string::npos);
  EXPECT_NE(page.find("background-color: white;"), std::string::npos);
  EXPECT_NE(page.find("width: 90%;"), std::string::npos);
  EXPECT_NE(page.find("<body><a name='Intro'></a><div id='m'>Intro</div><br /></body></html>"), std::string::npos);
  // The intro page has no footer, unlike the guide and encyclopedia pages below.
  EXPECT_EQ(page.find("id='cc'"), std::string::npos);

  o = Mode("guide");
  o.language = "de";
  page = Page("x", o, nullptr, "Old Town 'x'");
  EXPECT_NE(page.find("background-color: #F2EFE9;"), std::string::npos);
  // The title is percent-encoded for the address. The apostrophe must become %27 because the href
  // stands in single quotes, and a plain one would end it.
  EXPECT_NE(page.find("Click <a href='http://de.wikivoyage.org/wiki/Old%20Town%20%27x%27'>here</a>"), std::string::npos)
      << page;
  EXPECT_TRUE(page.ends_with("online.</div></center></body></html>"));

  // The language becomes part of the host name. Taken as it is, this value would make "x.evil" the
  // host and push the rest into the path, so the link is expected to fall back to "en".
  o.language = "x.evil/";
  page = Page("x", o, nullptr, "T");
  EXPECT_NE(page.find("'http://en.wikivoyage.org/wiki/T'"), std::string::npos);

  page = Page("x", Mode("encyclopedia"));
  EXPECT_NE(page.find("</a> contributers.</div></center></body></html>"), std::string::npos);
  EXPECT_EQ(page.find("Click"), std::string::npos);
}

TEST_F(WikiMLTest, ContentsIndexListsTheHeadings) {
  // The old entry shows that a conversion replaces the list instead of adding to it.
  std::vector<std::string> index{"stale"};
  Page("No headings", Mode("guide"), &index);
  // An entry is a level digit followed by the title. "Intro" comes first at level 2 even when the
  // page has no headings.
  EXPECT_EQ(index, (std::vector<std::string>{"2Intro"}));

  Page("Zürich é\n== [[Old Town|Altstadt]] ==\nx\n=== ''Old'' Town ===\n; Term\n----\n==== A&B ====\n", Mode("guide"),
       &index);
  // Titles are listed as a reader sees them: a link by its label, italics without quotes and "&"
  // unescaped. A "; Term" line becomes an h6 on the page and so counts as level 6.
  EXPECT_EQ(index, (std::vector<std::string>{"2Intro", "2Altstadt", "3Old Town", "6Term", "4A&B"}));

  std::vector<std::string> untouched{"kept"};
  std::string none;
  // An empty text is a success, and title, cancel callback and index may all be null. A null text
  // pointer is a failure, as CancelAndFailure shows.
  EXPECT_TRUE(WikiML::stringToHTML(&none, nullptr, Mode("intro"), nullptr, nullptr));
  // Intro mode fills the list as well: the old entry goes, and the heading that is cut from the
  // page is not listed.
  Page("== A ==", Mode("intro"), &untouched);
  EXPECT_EQ(untouched, (std::vector<std::string>{"2Intro"}));
}

// Every anchor of a heading must be found under the title its contents entry holds.
TEST_F(WikiMLTest, AnchorsMatchTheContentsEntries) {
  std::vector<std::string> index;
  std::string page = Page("x\n== [[Old Town]] ==\n== <i>Old</i> Town's ==\n== \"Q\" ==\n", Mode("guide"), &index);
  // Stops here on a wrong size, since index[2] is read at the end.
  ASSERT_EQ(index.size(), 4u);
  // Parsing turns entities back into characters, so an anchor can be compared with the plain title
  // even where the page has to escape it.
  htmlDocPtr doc = htmlReadMemory(page.data(), int(page.size()), "page.html", "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  // Entry 0 is the introduction, which has no heading, so the check starts with the entry after
  // it.
  for (size_t i = 1; i < index.size(); ++i) {
    std::string title = index[i].substr(1);
    // XPath 1.0 strings have no escapes, so the quote mark has to be one the title lacks: double
    // quotes for "Old Town's", single ones for a title with double quotes. A title holding both
    // could not be written this way.
    std::string xpath = title.find('"') == std::string::npos ? "count(//a[@name=\"" + title + "\"])"
                                                             : "count(//a[@name='" + title + "'])";
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
    ASSERT_NE(r, nullptr) << xpath;
    // count() yields a number, hence floatval. It would be 0 for a missing anchor and 2 for a
    // repeated one.
    EXPECT_EQ(r->floatval, 1.0) << title;
    xmlXPathFreeObject(r);
  }
  // The context refers to the document, so it is freed first.
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  EXPECT_EQ(index[2], "2Old Town's");
}

// Equal headings list as equal entries, but each row jumps to its own heading: the
// anchors count up in page order, the first heading keeping the plain name. Headings of
// different levels on neighbouring lines are all kept.
TEST_F(WikiMLTest, EqualHeadingsJumpToTheirOwnAnchors) {
  std::string page = "x\n== A ==\n=== A ===\n== B ==\n===== A =====\n";
  const std::string title = "Title";
  std::vector<std::string> index, anchors;
  ASSERT_TRUE(WikiML::stringToHTML(&page, &title, Mode("guide"), nullptr, &index, &anchors));
  EXPECT_EQ(index, (std::vector<std::string>{"2Intro", "2A", "3A", "2B", "5A"}));
  // Row for row this list matches the index. The count goes by title whatever the level, so the
  // level 3 and level 5 headings become A_2 and A_3, and the B between them changes nothing.
  EXPECT_EQ(anchors, (std::vector<std::string>{"Intro", "A", "A_2", "B", "A_3"}));
  // Each anchor stands right before the heading of its row.
  for (size_t row = 1; row < index.size() && row < anchors.size(); ++row) {
    const std::string level(1, index[row][0]);
    // For row 2 this looks for the A_2 anchor directly followed by an h3 holding "A". Two swapped
    // anchors would both still be on the page, so finding them alone would prove little.
    EXPECT_NE(page.find("<a name=\"" + anchors[row] + "\"></a><h" + level + ">" + index[row].substr(1) + "</h" + level),
              std::string::npos)
        << row << "\n"
        << page;
  }
  // A heading with mark-up jumps by its anchor as the page writes it, read as text.
  page = "== R&amp;D ==\n== R&amp;D ==\n";
  ASSERT_TRUE(WikiML::stringToHTML(&page, &title, Mode("guide"), nullptr, &index, &anchors));
  EXPECT_EQ(index, (std::vector<std::string>{"2Intro", "2R&D", "2R&D"}));
  // The suffix is added to the readable title, giving "R&D_2", although the source wrote the
  // ampersand as an entity.
  EXPECT_EQ(anchors, (std::vector<std::string>{"Intro", "R&D", "R&D_2"}));
}

TEST_F(WikiMLTest, ParsedGuidePageHasItsParts) {
  const char* text =
      "{{pagebanner}}'''Town''' is a [[Place|place]].\n"
      "== See ==\n* <see name=\"Museum\">Old things</see>\n* <see name=\"Tower\" />\n"
      "== Eat ==\n* <eat name=\"Cafe\" onclick=\"x\">Good <script>x()</script>food</eat>\n"
      "See also [[Other town]].<iframe src=\"x\"></iframe>\n";
  std::vector<std::string> index;
  PageFacts facts = ParsePage(Page(text, Mode("guide"), &index));
  // Museum, Tower and Cafe. Tower closes itself and has no text, so there is one description
  // fewer.
  EXPECT_EQ(facts.listings, 3);
  EXPECT_EQ(facts.descriptions, 2);
  EXPECT_EQ(facts.guideLinks, 2);
  EXPECT_EQ(facts.anchors, 3);  // "Intro" and the two headings
  EXPECT_EQ(facts.footers, 1);
  EXPECT_EQ(facts.scripts, 0);
  EXPECT_EQ(facts.eventAttributes, 0);
  EXPECT_EQ(index, (std::vector<std::string>{"2Intro", "2See", "2Eat"}));

  facts = ParsePage(Page(text, Mode("intro")));
  // The introduction ends at "== See ==", so its own anchor and the link to Place are what
  // remains.
  EXPECT_EQ(facts.anchors, 1);
  EXPECT_EQ(facts.footers, 0);
  EXPECT_EQ(facts.guideLinks, 1);

  facts = ParsePage(Page(text, Mode("encyclopedia")));
  // The encyclopedia shows article links as plain text and does not turn listing tags into
  // listings.
  EXPECT_EQ(facts.guideLinks, 0);
  EXPECT_EQ(facts.listings, 0);
  EXPECT_EQ(facts.footers, 1);
}

TEST_F(WikiMLTest, CancelAndFailure) {
  WikiMLOptions o;
  std::vector<std::string> index{"kept"};
  EXPECT_FALSE(WikiML::stringToHTML(nullptr, nullptr, o, nullptr, &index));

  std::string text = "{{cityguide}}x";
  // A callback that returns true cancels the conversion, and stringToHTML then returns false just
  // as it does for a null text.
  EXPECT_FALSE(WikiML::stringToHTML(
      &text, nullptr, o, [] { return true; }, &index));
  EXPECT_NE(text.find("{{cityguide}}"), std::string::npos);  // stopped before the templates
  EXPECT_EQ(index, (std::vector<std::string>{"kept"}));

  int asked = 0;
  text = "{{cityguide}}x";
  // This callback cancels at its second call. The count of exactly 2 shows that the converter does
  // ask repeatedly and stops asking once told to cancel.
  EXPECT_FALSE(WikiML::stringToHTML(
      &text, nullptr, o, [&] { return ++asked >= 2; }, &index));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(text, "{{cityguide}}x");  // a cancelled conversion leaves the text as it was

  text = "x";
  // A callback that returns false lets the conversion run to its end, just as a null callback
  // does.
  EXPECT_TRUE(WikiML::stringToHTML(
      &text, nullptr, o, [] { return false; }, &index));
}

TEST_F(WikiMLTest, RuleTimerSeesEveryRule) {
  std::vector<std::string> patterns;
  std::vector<double> times;
  // The lambda refers to this test's local vectors. It has to be taken off before the test
  // returns, or a later conversion on the same thread would write to vectors that are gone.
  WikiML::setRuleTimerForThisThread([&](const std::string& pattern, double seconds) {
    patterns.push_back(pattern);
    times.push_back(seconds);
  });
  // Each rule's time, in seconds, is a part of the page's, and together they are more than
  // nothing (a rule's match takes some time on a clock of nanoseconds).
  const auto start = std::chrono::steady_clock::now();
  Page("== A ==", Mode("guide"));
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  WikiML::setRuleTimerForThisThread(nullptr);
  double timed = 0;
  for (double seconds : times) {
    EXPECT_GE(seconds, 0);
    // The clock is started before the conversion and read after it, so no single rule can have
    // taken longer than the whole.
    EXPECT_LE(seconds, whole);
    timed += seconds;
  }
  EXPECT_GT(timed, 0);
  // A lower bound, so that adding a rule does not break the test.
  EXPECT_GT(patterns.size(), 59u);
  // Rules are reported in the order they run, under the text of their pattern; the page banner's
  // comes first.
  EXPECT_EQ(patterns.front(), "\\{\\{pagebanner\\}\\}");
  size_t seen = patterns.size();
  Page("x", Mode("guide"));
  // With the timer taken off, a further conversion reports nothing.
  EXPECT_EQ(patterns.size(), seen);
}

// A text that makes a pattern backtrack for ever ends the conversion instead of hanging
// (a hang is the test's time-out, whatever the machine's speed).
TEST_F(WikiMLTest, PathologicalTextRunsOutOfTime) {
  std::string text = "x" + std::string(300000, '\n');
  // The text is not null and nothing can cancel, so the failure has to come from the conversion
  // itself giving up.
  EXPECT_FALSE(WikiML::stringToHTML(&text, nullptr, WikiMLOptions(), nullptr, nullptr));
}

// Binary mode hands line breaks over as the file has them. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of a page without its tags: what a reader sees.
std::string VisibleText(const std::string& page) {
  // Drops everything from "<" to the next ">", so "<b>a</b> b" gives "a b". A ">" inside an
  // attribute would end the tag too early, entities stay encoded, and text between style tags
  // counts as visible.
  std::string out;
  bool inTag = false;
  for (char c : page) {
    if (c == '<')
      inTag = true;
    else if (c == '>')
      inTag = false;
    else if (!inTag)
      out += c;
  }
  return out;
}

TEST_F(WikiMLTest, WikiArticlesConvert) {
  int articles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ORVANTA_TEST_DATA_DIR "/data/wiki")) {
    if (entry.path().extension() != ".wikitext") continue;
    ++articles;
    for (const char* mode : {"guide", "encyclopedia", "intro"}) {
      // Read again for every mode, because the conversion before has replaced the text with its
      // page.
      std::string text = ReadText(entry.path());
      std::vector<std::string> index;
      std::string title = entry.path().stem().string();
      // How long it takes is a figure of the wiki_convert benchmark, not a test's business.
      ASSERT_TRUE(WikiML::stringToHTML(
          &text, &title, Mode(mode), [] { return false; }, &index))
          << entry.path() << " " << mode;
      std::string visible = VisibleText(text);
      // Markers that are still visible mean that a rule did not match. Looking at the visible text
      // leaves out what stands inside tags, such as addresses.
      EXPECT_EQ(visible.find("[["), std::string::npos) << entry.path() << " " << mode;
      EXPECT_EQ(visible.find("'''"), std::string::npos) << entry.path() << " " << mode;
      EXPECT_EQ(visible.find("{{"), std::string::npos) << entry.path() << " " << mode;
      EXPECT_FALSE(index.empty());
    }
  }
  // Without this count an empty folder would pass, as the loop would check nothing. Adding an
  // article means raising the number.
  EXPECT_EQ(articles, 5);
}

}  // namespace
