// The web view over litehtml: a guide-like page drawn, anchors, links to the navigation
// delegate, the recognised scripts, file URLs and their folder, hostile pages, leaks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace web {
namespace {

using Log = std::vector<std::string>;

// Notes each policy question and each outcome in one list, in the order they arrive, so a test can
// compare a whole navigation at once.
struct RecordingDelegate : NavigationDelegate {
  Log log;
  std::string allowedPrefix;  // empty: allow everything
  void decidePolicyForNavigationAction(WebView*, const NavigationAction& action,
                                       std::function<void(NavigationActionPolicy)> decide) override {
    log.push_back(std::string(action.navigationType == NavigationType::LinkActivated ? "link " : "other ") +
                  action.url.absoluteString());
    // rfind() with position 0 can match only at the start, which makes this a prefix test.
    bool allow = allowedPrefix.empty() || action.url.absoluteString().rfind(allowedPrefix, 0) == 0;
    // The answer is given before the callback returns, and exactly once.
    decide(allow ? NavigationActionPolicy::Allow : NavigationActionPolicy::Cancel);
  }
  void didFinishNavigation(WebView*) override { log.push_back("finish"); }
  void didFailNavigation(WebView*, const Error& error) override { log.push_back("fail " + error.description); }
};

// A small picture written into the test's folder, so the page has an image to show.
std::string WritePicture(const testsupport::TempDir& dir) {
  // Scale 1 makes the picture 40 x 30 real pixels, the same size as the img tag in GuidePage()
  // asks for.
  ui::BeginImageContextWithOptions({40, 30}, true, 1);
  ui::GraphicsContext* context = ui::GetCurrentContext();
  context->setFillColor(*ui::Color::colorWithRedGreenBlueAlpha(0.2, 0.5, 0.8, 1));
  context->fillRect(ui::RectMake(0, 0, 40, 30));
  context->setFillColor(*ui::Color::colorWithRedGreenBlueAlpha(0.9, 0.8, 0.2, 1));
  context->fillEllipseInRect(ui::RectMake(10, 5, 20, 20));
  // The image has to be taken before EndImageContext(), which closes the context it is read from.
  auto image = ui::GetImageFromCurrentImageContext();
  ui::EndImageContext();
  std::string path = (dir.path() / "sun.png").string();
  image->writePNG(path);
  return path;
}

// Holds one of each thing the tests look for: anchors by id and by name, links from the site's
// root, a picture beside the page, both kinds of list and text in Greek and Cyrillic letters. The
// golden image and the search counts depend on this text, so a change here touches several tests.
std::string GuidePage() {
  return R"(<html><head><title>Monaco</title></head><body>
<h1 id="top">Monaco</h1>
<p>Monaco is a city-state on the <a href="/guide/French_Riviera">French Riviera</a>.
<img src="sun.png" width="40" height="30"></p>
<h2 id="Understand">Understand</h2>
<ul><li>Greek: Μονακό</li><li>Russian: Монако</li><li><a href="/guide/Monte_Carlo">Monte Carlo</a></li></ul>
<ol><li>First</li><li>Second</li></ol>
<h2 id="See"><a name="Sights"></a>See</h2>
<p>The casino of Monte Carlo, the palace and the old town of Monaco-Ville.</p>
<p style="background-color: #eeeeee; border: 1px solid #888888">Go early; Monaco is busy in summer.</p>
</body></html>)";
}

// The folder is declared first, so it exists before the picture is written and is removed only
// after the view has gone. The fixture also keeps the delegate alive for as long as the view.
struct Fixture {
  testsupport::TempDir dir;
  std::shared_ptr<WebView> view = WebView::create(ui::RectMake(0, 0, 320, 480));
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  Fixture() {
    view->setNavigationDelegate(delegate);
    WritePicture(dir);
  }
  void loadGuide() {
    // Monaco.html is never written. The URL only serves as a base, so that sun.png is found in the
    // test's folder.
    view->loadHTMLString(GuidePage(), ns::URL::fileURLWithPath((dir.path() / "Monaco.html").string()));
    testsupport::runUntilIdle();
  }
};

TEST(WebViewTest, GuidePageRendersToTheGolden) {
  Fixture f;
  f.loadGuide();
  // A page handed over as text loads without a policy question, so finish is the only entry.
  EXPECT_EQ(f.delegate->log, Log{"finish"});
  EXPECT_EQ(f.view->title(), "Monaco");
  EXPECT_GT(f.view->contentHeight(), 300);
  f.view->layoutIfNeeded();
  auto image = ui::renderView(*f.view, 1);
  EXPECT_TRUE(ui::testing::MatchesGolden(*image, "web_guide_page"));
}

// Regression: a short guide page's background ended where its text ended. The page's
// ground is the canvas's: the body's colour fills the view below the text as well, and a
// page without one leaves the view's own background.
TEST(WebViewTest, TheBodysBackgroundFillsTheViewBelowAShortPage) {
  Fixture f;
  f.view->loadHTMLString(R"(<body style="background-color: #f0ece4"><p>A short page.</p></body>)", std::nullopt);
  testsupport::runUntilIdle();
  f.view->layoutIfNeeded();
  // Makes sure that the pixel read at y = 470 lies well below the end of the page; on a longer
  // page the check would prove nothing.
  ASSERT_LT(f.view->contentHeight(), 200);
  // Renders the view afresh on each call and reads red, green and blue of one pixel. At scale 1 a
  // point is a pixel, and four bytes make up each: (160, 470) starts at (470 * 320 + 160) * 4 =
  // 602240.
  auto pixel = [&](int x, int y) {
    auto image = ui::renderView(*f.view, 1);
    const std::vector<uint8_t> pixels = image->rgbaPixels();
    const size_t i = (static_cast<size_t>(y) * image->pixelWidth() + x) * 4;
    return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
  };
  EXPECT_EQ(pixel(160, 470), (std::vector<int>{0xf0, 0xec, 0xe4}));

  f.view->loadHTMLString("<body><p>No colour of its own.</p></body>", std::nullopt);
  testsupport::runUntilIdle();
  f.view->layoutIfNeeded();
  // The second page goes into the same view, so white here also shows that the first page's colour
  // has not stayed behind.
  EXPECT_EQ(pixel(160, 470), (std::vector<int>{255, 255, 255}));
}

TEST(WebViewTest, AnchorsLinksAndScripts) {
  Fixture f;
  f.loadGuide();
  auto anchor = f.view->anchorPosition("See");
  ASSERT_TRUE(anchor);
  // See is found by its id, Sights by the name of an empty a tag.
  EXPECT_EQ(f.view->anchorPosition("Sights").has_value(), true);
  EXPECT_FALSE(f.view->anchorPosition("Nowhere"));

  Log results;
  // Turns each script's outcome into one string. The error is looked at first, so a failed script
  // is never recorded as a plain null.
  auto record = [&](const ns::Value& value, const Error* error) {
    results.push_back(error ? "error " + error->description : value.isNull() ? "null" : value.description());
  };
  f.view->evaluateJavaScript("document.location = '#See';", record);
  testsupport::runUntilIdle();
  // A script that sets the location to a fragment scrolls the view to the same position that
  // anchorPosition() reports.
  EXPECT_DOUBLE_EQ(f.view->scrollView()->contentOffset().y, *anchor);

  f.view->evaluateJavaScript("document.body.offsetHeight;", record);
  testsupport::runUntilIdle();
  // The script answers in whole pixels, so the height is rounded the same way before it is
  // compared.
  EXPECT_EQ(results.back(), std::to_string(static_cast<int64_t>(std::lround(f.view->contentHeight()))));

  // A bigger body font lays the page out again: it grows.
  double before = f.view->contentHeight();
  f.view->evaluateJavaScript("document.body.style.fontSize = 24", record);
  // No pump is needed before this check: the new layout is in place when the call returns. The
  // factor asks for clear growth, not a rounding difference.
  EXPECT_GT(f.view->contentHeight(), before * 1.2);

  // The guide viewer's search calls: highlights and their count, case-insensitive.
  f.view->evaluateJavaScript("function MyApp_HighlightAllOccurencesOfString(keyword) { /* ... */ }", record);
  f.view->evaluateJavaScript("MyApp_HighlightAllOccurencesOfString('monaco')", record);
  f.view->evaluateJavaScript("MyApp_SearchResultCount", record);
  testsupport::runUntilIdle();
  EXPECT_EQ(results.back(), "5");
  EXPECT_EQ(f.view->highlightRects().size(), 5u);
  // A new search replaces the highlights of the one before, so only the single Cyrillic match is
  // left.
  f.view->evaluateJavaScript("MyApp_HighlightAllOccurencesOfString('Монако')", record);
  EXPECT_EQ(f.view->highlightRects().size(), 1u);
  f.view->evaluateJavaScript("MyApp_RemoveAllHighlights()", record);
  EXPECT_TRUE(f.view->highlightRects().empty());

  // Anything else: an error and one log line.
  ns::LogCapture capture;
  f.view->evaluateJavaScript("alert('hi')", record);
  testsupport::runUntilIdle();
  EXPECT_EQ(results.back(), "error A JavaScript exception occurred");
  EXPECT_EQ(capture.lines().size(), 1u);

  // Links by href and by point go to the delegate with the resolved URL.
  f.delegate->log.clear();
  // No URL starts with this text, so the delegate cancels every navigation and the log shows the
  // question alone, with no outcome after it.
  f.delegate->allowedPrefix = "nothing";
  // True means that the page has such a link, even though the delegate then cancels the
  // navigation. An href that is not on the page gives false and asks nobody.
  EXPECT_TRUE(f.view->activateLinkWithHref("/guide/Monte_Carlo"));
  EXPECT_FALSE(f.view->activateLinkWithHref("/guide/Nice"));
  // The href starts with a slash, so it replaces the whole path of the file base and does not land
  // in the test's folder.
  EXPECT_EQ(f.delegate->log, Log{"link file:///guide/Monte_Carlo"});
}

// A cell spans at most as many columns as a browser lets it (1000): the cell after one
// that claims a million columns stands where it would after one spanning 1000.
// What the guide viewer needs of the page: a current search match that the next and
// previous calls move round, jumps to anchors named with quotes (escaped in the script),
// empty anchors placed at the heading after them, and links written with spaces.
TEST(WebViewTest, SearchStepsEscapedAnchorsAndLinksWithSpaces) {
  Fixture f;
  std::string page = "<body><p>town one</p>";
  // The filler pushes the anchor far down the page, so a position near the top would show up as
  // wrong.
  for (int i = 0; i < 40; ++i) page += "<p>filler</p>";
  page +=
      "<a name=\"Where's the beach\"></a><h2>Beach</h2><p>town two <a href=\"/guide/Canton of Etaples\">x</a>"
      "</p><p>town three</p></body>";
  f.view->loadHTMLString(page, ns::URL::fileURLWithPath((f.dir.path() / "p.html").string()));
  testsupport::runUntilIdle();

  f.view->evaluateJavaScript("MyApp_HighlightAllOccurencesOfString('town')");
  ASSERT_EQ(f.view->highlightRects().size(), 3u);
  EXPECT_EQ(f.view->currentHighlightIndex(), 0);
  // With three matches the index runs 0, 1, 2, 0 going forward, then back from 0 to 2 and to 1, so
  // both ends are crossed.
  const struct {
    const char* script;
    int64_t current;
  } steps[] = {{"MyApp_NextResult()", 1},
               {"MyApp_NextResult()", 2},
               {"MyApp_NextResult()", 0},
               {"MyApp_PrevResult()", 2},
               {"MyApp_PrevResult()", 1}};
  for (const auto& step : steps) {
    f.view->evaluateJavaScript(step.script);
    EXPECT_EQ(f.view->currentHighlightIndex(), step.current) << step.script;
  }
  f.view->evaluateJavaScript("MyApp_RemoveAllHighlights()");
  // -1 stands for no current match; 0 would mean the first one.
  EXPECT_EQ(f.view->currentHighlightIndex(), -1);

  std::optional<double> beach = f.view->anchorPosition("Where's the beach");
  ASSERT_TRUE(beach);
  EXPECT_GT(*beach, 400);
  // The C++ literal leaves one backslash before the quote in the script, and the view has to
  // remove it before it looks up the anchor's name.
  f.view->evaluateJavaScript("document.location = '#Where\\'s the beach';");
  EXPECT_EQ(f.view->scrollView()->contentOffset().y, *beach);

  f.delegate->log.clear();
  f.delegate->allowedPrefix = "nothing";
  ASSERT_TRUE(f.view->activateLinkWithHref("/guide/Canton of Etaples"));
  // The link is found by its href as written, spaces included, while the URL given to the delegate
  // has them percent-encoded.
  EXPECT_EQ(f.delegate->log, Log{"link file:///guide/Canton%20of%20Etaples"});
}

TEST(WebViewTest, TableCellSpansAreBounded) {
  Fixture f;
  std::vector<double> offsets;
  // The same table is loaded with a span at the limit and one far past it, and the position of the
  // second cell is compared. The huge rowspan must not make the layout run through two billion
  // rows.
  for (const char* span : {"1000", "1000000"}) {
    f.view->loadHTMLString(std::string("<table><tr><td colspan=\"") + span +
                               "\" rowspan=\"2000000000\">x</td><td>needle</td></tr><tr><td>y</td></tr></table>",
                           ns::URL::fileURLWithPath((f.dir.path() / "t.html").string()));
    testsupport::runUntilIdle();
    f.view->evaluateJavaScript("MyApp_HighlightAllOccurencesOfString('needle')");
    ASSERT_EQ(f.view->highlightRects().size(), 1u) << span;
    // The highlight's rectangle serves as a ruler: its x tells where the cell after the wide one
    // begins.
    offsets.push_back(f.view->highlightRects()[0].origin.x);
  }
  EXPECT_GT(offsets[0], 1000);  // two pixels of spacing per column
  EXPECT_EQ(offsets[1], offsets[0]);
}

TEST(WebViewTest, LinkByPointAndHttpBase) {
  Fixture f;
  // Without margins the first link starts in the top left corner, so the point (20, 8) falls on
  // its text.
  f.view->loadHTMLString(R"(<body style="margin:0"><p style="margin:0"><a href="/guide/Monte_Carlo">Monte Carlo</a></p>
<p><a href="#end">down</a></p><div style="height:2000px"></div><h2 id="end">End</h2></body>)",
                         ns::URL::URLWithString("https://example.org/guide/Monaco"));
  testsupport::runUntilIdle();
  f.delegate->log.clear();
  EXPECT_TRUE(f.view->activateLinkAtPoint({20, 8}));
  EXPECT_FALSE(f.view->activateLinkAtPoint({300, 400}));
  EXPECT_EQ(f.delegate->log, Log{"link https://example.org/guide/Monte_Carlo"});
  // A fragment link scrolls within the page. The heading stands below a block 2000 pixels high, so
  // an offset above 1900 shows that the view has moved there.
  EXPECT_TRUE(f.view->activateLinkWithHref("#end"));
  EXPECT_GT(f.view->scrollView()->contentOffset().y, 1900);
}

// As a finger does it, through the window: a tap on a link follows it, a tap beside it
// and a drag across it do not.
TEST(WebViewTest, AFingersTapOnALinkFollowsIt) {
  // One gesture and the delegate lines it should leave. The drag starts on the link, so following
  // the link on touch-down would be caught.
  struct Case {
    const char* what;
    ui::Point from, to;  // a tap where they are the same
    Log expected;
  };
  const Case cases[] = {
      {"tap on the link", {20, 8}, {20, 8}, {"link https://example.org/guide/Monte_Carlo"}},
      {"tap beside it", {300, 400}, {300, 400}, {}},
      {"drag across it", {20, 8}, {20, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each gesture gets its own clock, view and window, so no scroll offset or touch state carries
    // over. The clock is declared first and so outlives them.
    testsupport::VirtualClock clock;
    Fixture f;
    auto window = ui::Window::create(ui::RectMake(0, 0, 320, 480));
    window->setRootViewController(ui::ViewController::create());
    window->makeKeyAndVisible();
    window->rootViewController()->view()->addSubview(f.view);
    f.view->loadHTMLString(R"(<body style="margin:0"><p style="margin:0"><a href="/guide/Monte_Carlo">Monte Carlo</a></p>
<div style="height:2000px"></div></body>)",
                           ns::URL::URLWithString("https://example.org/guide/Monaco"));
    testsupport::runUntilIdle();
    // Drops the finish line of the load, which leaves only what the gesture causes.
    f.delegate->log.clear();
    testsupport::TouchDriver driver(window);
    if (c.from == c.to)
      driver.tap(c.from);
    else
      driver.drag(c.from, c.to);
    testsupport::runUntilIdle();
    EXPECT_EQ(f.delegate->log, c.expected);
  }
}

TEST(WebViewTest, RequestsFetchHttpAndRefuseOtherSchemes) {
  Fixture f;
  testsupport::HttpServer server;
  server.route("GET", "/guide/Nice", testsupport::HttpResponse::text(200, "<h1 id=\"x\">Nice</h1><p>Ницца</p>"));
  f.view->loadRequest(ns::URLRequest(*ns::URL::URLWithString(server.url("/guide/Nice"))));
  // The answer comes over a real connection, so the test waits for the load to end and does not
  // just drain the queue once.
  ASSERT_TRUE(testsupport::waitFor([&] { return !f.view->isLoading(); }));
  EXPECT_NE(f.view->documentText().find("Ницца"), std::string::npos);
  EXPECT_EQ(f.view->URL()->absoluteString(), server.url("/guide/Nice"));
  f.view->loadRequest(ns::URLRequest(*ns::URL::URLWithString("ftp://example.org/x")));
  testsupport::runUntilIdle();
  // The log was never cleared, so it shows both loads: the page's finish, then the refusal of the
  // ftp address, which also reaches the delegate as a failed navigation.
  EXPECT_EQ(f.delegate->log, (Log{"finish", "fail Unsupported URL: ftp://example.org/x"}));
}

// A page past the bound fails the load while it arrives: a small compressed body that
// inflates to a huge page is never held whole.
TEST(WebViewTest, PagesPastTheBoundFailWhileTheyArrive) {
  Fixture f;
  testsupport::HttpServer server;
  const std::string head = "<p id='x'>", tail = "</p>";
  // Head, filler and tail together come to one byte more than the limit, the smallest page that
  // must fail.
  const size_t past = size_t(WebView::kMaximumPageLength) - head.size() - tail.size() + 1;
  server.route("GET", "/huge", testsupport::HttpResponse::gzipped(head, past, tail));
  f.view->loadRequest(ns::URLRequest(*ns::URL::URLWithString(server.url("/huge"))));
  ASSERT_TRUE(testsupport::waitFor([&] { return !f.view->isLoading(); }));
  ASSERT_EQ(f.delegate->log.size(), 1u);
  EXPECT_EQ(f.delegate->log[0].rfind("fail ", 0), 0u) << f.delegate->log[0];
  // The anchor stands at the very start of the page, so finding it would mean that the part
  // received before the failure had been shown.
  EXPECT_FALSE(f.view->anchorPosition("x"));
}

TEST(WebViewTest, FileUrlsOutsideTheFolderAreRefused) {
  Fixture f;
  std::filesystem::create_directories(f.dir.path() / "guide");
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before it is loaded.
  std::ofstream(f.dir.path() / "guide" / "a.html") << "<p>Inside</p>";
  std::ofstream(f.dir.path() / "secret.html") << "<p>Outside</p>";
  auto folder = ns::URL::fileURLWithPath((f.dir.path() / "guide").string());
  f.view->loadFileURL(ns::URL::fileURLWithPath((f.dir.path() / "guide" / "a.html").string()), folder);
  testsupport::runUntilIdle();
  EXPECT_NE(f.view->documentText().find("Inside"), std::string::npos);
  f.view->loadFileURL(ns::URL::fileURLWithPath((f.dir.path() / "secret.html").string()), folder);
  // This path begins with the folder's own path and leaves it through the dots, so comparing the
  // text alone would let it pass. Both refused loads start in the same turn, and the delegate
  // hears of one failure.
  f.view->loadFileURL(ns::URL::fileURLWithPath((f.dir.path() / "guide" / ".." / "secret.html").string()), folder);
  testsupport::runUntilIdle();
  EXPECT_EQ(f.delegate->log, (Log{"finish", "fail The file is outside the folder the view may read."}));
  EXPECT_EQ(f.view->documentText().find("Outside"), std::string::npos);
}

TEST(WebViewTest, ImagesAndLinkedPagesKeepToTheReadAccessFolder) {
  Fixture f;
  const std::filesystem::path guide = f.dir.path() / "guide";
  std::filesystem::create_directories(guide);
  // The same picture now lies inside and outside the folder, so a missing image comes from the
  // access rule and not from the file.
  std::filesystem::copy_file(f.dir.path() / "sun.png", guide / "inside.png");
  std::ofstream(f.dir.path() / "secret.html") << "<p>Outside</p>";
  const std::string outsidePicture = (f.dir.path() / "sun.png").string();
  const std::string outsidePage = (f.dir.path() / "secret.html").string();
  // The ways a page can name a picture: beside it, up through the parent, by absolute path and by
  // file URL, the last one also with dots in it.
  struct Case {
    std::string src;
    bool shown;
  } cases[] = {{"inside.png", true},
               {"../sun.png", false},
               {outsidePicture, false},
               {"file://" + outsidePicture, false},
               {"file://" + (guide / ".." / "sun.png").string(), false}};
  for (const Case& c : cases) {
    std::ofstream(guide / "page.html", std::ios::trunc)
        << "<body style=\"margin:0\"><img src=\"" << c.src << "\"></body>";
    f.view->loadFileURL(ns::URL::fileURLWithPath((guide / "page.html").string()),
                        ns::URL::fileURLWithPath(guide.string()));
    testsupport::runUntilIdle();
    // The picture is 30 high and the body has no margin, so the content reaches 30 only when the
    // picture has loaded.
    EXPECT_EQ(f.view->contentHeight() >= 30, c.shown) << c.src;
  }

  // An absolute link out of the folder is refused like a direct load.
  std::ofstream(guide / "links.html") << "<a href=\"" << outsidePage << "\">out</a><a href=\"page.html\">in</a>";
  f.view->loadFileURL(ns::URL::fileURLWithPath((guide / "links.html").string()),
                      ns::URL::fileURLWithPath(guide.string()));
  testsupport::runUntilIdle();
  f.delegate->log.clear();
  // The delegate allows this link, and the load is still refused: the folder given to
  // loadFileURL() also binds the pages reached from there.
  EXPECT_TRUE(f.view->activateLinkWithHref(outsidePage));
  testsupport::runUntilIdle();
  EXPECT_EQ(f.delegate->log,
            (Log{"link file://" + outsidePage, "fail The file is outside the folder the view may read."}));
  EXPECT_EQ(f.view->documentText().find("Outside"), std::string::npos);
  // The relative link stays in the folder and loads, so the refusal before it has not blocked the
  // view.
  EXPECT_TRUE(f.view->activateLinkWithHref("page.html"));
  testsupport::runUntilIdle();
  EXPECT_EQ(f.view->URL()->path(), (guide / "page.html").string());

  // A page given as text with a file base may show what lies beside its base only.
  f.view->loadHTMLString("<body style=\"margin:0\"><img src=\"" + outsidePicture + "\"></body>",
                         ns::URL::fileURLWithPath((guide / "text.html").string()));
  testsupport::runUntilIdle();
  EXPECT_LT(f.view->contentHeight(), 30);
}

TEST(WebViewTest, HostilePagesLayOutAndManyPagesLeakNothing) {
  Fixture f;
  std::string deep;
  // Leaves 6000 elements open inside one another, which a layout that recurses without a limit
  // could exhaust the stack on.
  for (int i = 0; i < 3000; ++i) deep += "<div><span>";
  deep += "x";
  // A single attribute of 1 << 20 bytes, one mebibyte, in front of a very short text.
  std::string huge = "<p title=\"" + std::string(1 << 20, 'A') + "\">big</p>";
  std::string broken =
      "<table><tr><td><p><b><i></table></b>text</i><<<>>><a href=x<li></ul></ol>&#xFFFFFF;&bogus;"
      "<img src=\"../../../../etc/passwd\"><style>p{font-size:99999px;margin:-99999px}</style>"
      "\xff\xfe<p>end";
  for (const std::string& page : {deep, huge, broken}) {
    f.view->loadHTMLString(page, std::nullopt);
    testsupport::runUntilIdle();
    f.view->layoutIfNeeded();
    // The image is dropped on purpose: the page passes if parsing, layout and drawing all come to
    // an end.
    ui::renderView(*f.view, 1);
  }
  for (int i = 0; i < 200; ++i) {
    auto view = WebView::create(ui::RectMake(0, 0, 320, 480));
    view->loadHTMLString(GuidePage(), std::nullopt);
    std::weak_ptr<WebView> weak = view;
    // The view is released while work from its load may still be queued. The pump then lets that
    // work finish, so whatever still holds the view afterwards is a leak.
    view.reset();
    testsupport::runUntilIdle();
    EXPECT_TRUE(weak.expired());
  }
}

}  // namespace
}  // namespace web
