/*
 * Shows web and note screens in a window and checks what they load, refuse, hand on or report.
 * Pages lays out a folder tree on disk, Launched records the addresses passed to the application,
 * and Shown puts a screen in the window and runs pending work until it has settled. Much depends
 * on appearing and leaving: content given early waits for the window, the web view's delegate is
 * set while its screen is shown, and a note is reported when its screen goes away. Tests therefore
 * end a visit with leave() before checking what leaving does.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/toolkit/HTMLViewController.h"
#include "app/toolkit/NoteViewController.h"
#include "app/toolkit/WebViewController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// Binary mode keeps bytes that are not valid text as they are. The stream is a temporary, so the
// file is complete when the function returns.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A resource folder with two pages, and a page outside it that a symlink points to.
struct Pages {
  // Has to stay the first member: the two paths below are built from it, and members are
  // initialised in the order of declaration.
  testsupport::TempDir dir;
  std::filesystem::path resources = dir.path() / "res";
  std::filesystem::path outside = dir.path() / "private" / "secret.html";
  Pages() {
    Write(resources / "help.html",
          "<html><body><h1>Help</h1><p>Offline maps.</p>"
          "<a href=\"other.html\">Other</a> <a href=\"https://example.org/guide\">Web</a> "
          "<a href=\"../private/secret.html\">Secret</a></body></html>");
    Write(resources / "other.html", "<html><body><p>Second page</p></body></html>");
    Write(outside, "<html><body><p>Private</p></body></html>");
    std::filesystem::create_symlink(outside, resources / "escape.html");
  }
  std::string url(const std::filesystem::path& path) const { return "file://" + path.string(); }
};

struct Launched {
  std::vector<std::string> urls;
  Launched() {
    // The launcher holds a pointer to this object, so the object must stay where it is. The
    // destructor takes the launcher away before `urls` is gone.
    SetExternalURLLauncher([this](const std::string& url) { urls.push_back(url); });
  }
  ~Launched() { SetExternalURLLauncher({}); }
};

struct Shown {
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {390, 844}});
  Shown() { window->makeKeyAndVisible(); }
  // Replacing the root controller makes the old screen leave and the new one appear. Both kinds of
  // pending work are run before returning, so callers can check results straight away.
  void show(const std::shared_ptr<ui::ViewController>& screen) {
    window->setRootViewController(screen);
    ui::testing::settle();
    testsupport::runUntilIdle();
  }
  void leave() { show(ui::ViewController::create()); }
};

TEST(HTMLViewControllerTest, LoadsABundledPageOnAppearanceAndHandsWebLinksToTheApplication) {
  Pages pages;
  testsupport::TemporarySandbox sandbox(pages.resources.string());
  Launched launched;
  Shown s;
  auto screen = HTMLViewController::create();
  screen->loadHTMLFileWithTitle((pages.resources / "help.html").string(), "Help");
  EXPECT_EQ(screen->title(), "Help");
  // No web view exists for the page yet, so the text is kept here and given up once the screen
  // appears.
  ASSERT_TRUE(screen->htmlStr());  // waiting for the window
  s.show(screen);
  EXPECT_FALSE(screen->htmlStr());
  auto web = screen->webView();
  ASSERT_EQ(screen->view(), web);
  EXPECT_NE(web->documentText().find("Offline maps."), std::string::npos);

  ASSERT_TRUE(web->activateLinkWithHref("https://example.org/guide"));
  testsupport::runUntilIdle();
  EXPECT_EQ(launched.urls, std::vector<std::string>{"https://example.org/guide"});
  EXPECT_NE(web->documentText().find("Offline maps."), std::string::npos);  // stays on the page

  // Resolved against the page's folder, this climbs out of it to a file that does exist. The link
  // is neither followed nor handed to the application, so the count stays at the 1 from the web
  // link.
  ASSERT_TRUE(web->activateLinkWithHref("../private/secret.html"));
  testsupport::runUntilIdle();
  EXPECT_NE(web->documentText().find("Offline maps."), std::string::npos);
  EXPECT_EQ(launched.urls.size(), 1u);

  ASSERT_TRUE(web->activateLinkWithHref("other.html"));
  testsupport::runUntilIdle();
  EXPECT_NE(web->documentText().find("Second page"), std::string::npos);

  // Given while shown: at once. Leaving clears the title and anything waiting.
  screen->loadHTMLStringWithTitle("<p>Licences</p>", "Legal");
  // Checked without running the queue in between: a page given to a shown screen must not be kept
  // waiting.
  EXPECT_FALSE(screen->htmlStr());
  EXPECT_NE(web->documentText().find("Licences"), std::string::npos);
  s.leave();
  EXPECT_EQ(screen->title(), "");
  EXPECT_FALSE(screen->htmlStr());
}

TEST(HTMLViewControllerTest, OnlyFilesInsideThePageFoldersStayInside) {
  Pages pages;
  testsupport::TemporarySandbox sandbox(pages.resources.string());
  Launched launched;
  // Never shown: the navigation decision is asked for directly, without a web view, so no page has
  // to load.
  auto screen = HTMLViewController::create();
  struct Case {
    std::string url;
    bool allowed;
    bool launched;
  };
  const std::string res = pages.url(pages.resources);
  const std::vector<Case> cases = {
      {res + "/other.html", true, false},
      {res + "/#top", true, false},
      {res + "/missing/page.html", true, false},  // inside, even if it fails to load
      {res + "/../private/secret.html", false, false},
      {res + "/escape.html", false, false},  // a symlink out of the folder
      {pages.url(pages.outside), false, false},
      {"file:///etc/passwd", false, false},
      {"http://example.org/a", false, true},
      {"https://example.org/b", false, true},
      {"mailto:help@example.org", false, true},
      {"tel:+41440000000", false, true},
      {"javascript:alert(1)", false, false},
      {"ftp://example.org/file", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = ns::URL::URLWithString(c.url);
    ASSERT_TRUE(url);
    // Starts empty in each round, so a handler that was not called by the time the method returns
    // is noticed. There are three outcomes: allowed, cancelled but handed to the application, and
    // cancelled with nothing else done.
    std::optional<web::NavigationActionPolicy> policy;
    launched.urls.clear();
    screen->decidePolicyForNavigationAction(nullptr, {*url, web::NavigationType::LinkActivated},
                                            [&](web::NavigationActionPolicy p) { policy = p; });
    ASSERT_TRUE(policy);
    EXPECT_EQ(*policy == web::NavigationActionPolicy::Allow, c.allowed);
    EXPECT_EQ(launched.urls.size(), c.launched ? 1u : 0u);
  }

  // A page given as a file also opens the files beside it.
  Write(pages.dir.path() / "docs" / "a.html", "<p>A</p>");
  Write(pages.dir.path() / "docs" / "b.html", "<p>B</p>");
  // "docs" lies beside the resource folder, not in it, so b.html can be allowed just because a
  // page from the same folder was given.
  screen->loadHTMLFileWithTitle((pages.dir.path() / "docs" / "a.html").string(), "A");
  std::optional<web::NavigationActionPolicy> policy;
  screen->decidePolicyForNavigationAction(nullptr,
                                          {ns::URL::fileURLWithPath((pages.dir.path() / "docs" / "b.html").string())},
                                          [&](web::NavigationActionPolicy p) { policy = p; });
  EXPECT_EQ(policy, web::NavigationActionPolicy::Allow);
  // A generated page afterwards does not.
  screen->loadHTMLStringWithTitle("<p>Generated</p>", "G");
  // `policy` still holds Allow from the check above, so finding Cancel afterwards also proves that
  // the handler was called again.
  screen->decidePolicyForNavigationAction(nullptr,
                                          {ns::URL::fileURLWithPath((pages.dir.path() / "docs" / "b.html").string())},
                                          [&](web::NavigationActionPolicy p) { policy = p; });
  EXPECT_EQ(policy, web::NavigationActionPolicy::Cancel);
}

TEST(HTMLViewControllerTest, AFileThatIsNotUtf8ShowsAnEmptyPage) {
  Pages pages;
  testsupport::TemporarySandbox sandbox(pages.resources.string());
  // The byte 0xfc is a letter in Latin-1 but can't occur in UTF-8, so decoding the file as UTF-8
  // fails.
  Write(pages.resources / "latin1.html", "<p>Z\xfcrich</p>");
  Shown s;
  auto screen = HTMLViewController::create();
  s.show(screen);
  screen->loadHTMLFileWithTitle((pages.resources / "latin1.html").string(), "Broken");
  EXPECT_EQ(screen->title(), "Broken");
  // Searches for the plain ASCII letters after the bad byte, which would appear even if that byte
  // had been dropped or replaced.
  EXPECT_EQ(screen->webView()->documentText().find("rich"), std::string::npos);
}

class BrowserScreen : public WebViewController {
 public:
  static std::shared_ptr<BrowserScreen> create() { return make<BrowserScreen>(); }
  void viewDidLoad() override {
    WebViewController::viewDidLoad();
    // The base class is given its web view here, after its own viewDidLoad, and the view is then
    // added to the screen to be visible.
    setWebView(web::WebView::create(view()->bounds()));
    view()->addSubview(webView());
  }
  void didFinishNavigation(web::WebView*) override { ++finished; }
  int finished = 0;
};

TEST(WebViewControllerTest, HearsTheWebViewOnlyWhileShownAndLoadsAddresses) {
  Pages pages;
  Shown s;
  auto screen = BrowserScreen::create();
  s.show(screen);
  EXPECT_EQ(screen->webView()->navigationDelegate(), screen);
  screen->gotoAddress(pages.url(pages.resources / "other.html"));
  testsupport::runUntilIdle();
  EXPECT_EQ(screen->finished, 1);
  EXPECT_NE(screen->webView()->documentText().find("Second page"), std::string::npos);
  screen->gotoAddress("");  // no address: nothing
  testsupport::runUntilIdle();
  // A load of any page would have raised the count to 2.
  EXPECT_EQ(screen->finished, 1);
  s.leave();
  EXPECT_EQ(screen->webView()->navigationDelegate(), nullptr);
}

TEST(NoteViewControllerTest, CallsItsBlockOnlyForAChangedText) {
  testsupport::VirtualClock clock;
  Shown s;
  std::vector<std::string> calls;
  auto screen =
      NoteViewController::create("Call +41 44 000 00 00", [&](const std::string& note) { calls.push_back(note); });
  s.show(screen);
  auto text = screen->textView();
  EXPECT_EQ(screen->title(), LocalizedString("NoteEditor.Title"));
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().at(0), screen->editButtonItem());
  EXPECT_EQ(text->text(), "Call +41 44 000 00 00");
  EXPECT_FALSE(text->isEditable());  // reading: live links
  EXPECT_EQ(text->dataDetectorTypes(), ui::DataDetectorTypeAll);
  // The text keeps the margin of every row's text from both edges.
  const ui::Rect lines = text->textLabel()->convertRectToView(text->textLabel()->bounds(), nullptr);
  // The rectangle was converted to window coordinates, so both edges are measured from the window:
  // the text has to end at 390 minus the margin.
  EXPECT_EQ(lines.minX(), ui::TableViewCell::defaultMargin());
  EXPECT_EQ(lines.maxX(), s.window->bounds().maxX() - ui::TableViewCell::defaultMargin());
  s.leave();
  EXPECT_TRUE(calls.empty());  // nothing changed

  s.show(screen);
  screen->editButtonItem()->press();
  EXPECT_TRUE(text->isEditable());
  EXPECT_EQ(s.window->firstResponder(), text.get());
  EXPECT_EQ(text->contentInset().bottom, ui::Keyboard::frame().size.height);
  // Without this, a keyboard of height 0 would satisfy the line above.
  EXPECT_GT(text->contentInset().bottom, 0);
  testsupport::TouchDriver(s.window).typeText(" now");
  screen->editButtonItem()->press();
  EXPECT_FALSE(text->isEditable());
  EXPECT_EQ(text->contentInset().bottom, 0);
  s.leave();
  // One call with the whole text, made on leaving and not for each typed character.
  EXPECT_EQ(calls, std::vector<std::string>{"Call +41 44 000 00 00 now"});
  EXPECT_EQ(screen->note(), "Call +41 44 000 00 00 now");

  s.show(screen);
  // Set by code, not typed: what counts is that the text differs from the note last reported.
  // Emptying a note is a change too, so the block receives "".
  text->setText("");
  s.leave();
  EXPECT_EQ(calls, (std::vector<std::string>{"Call +41 44 000 00 00 now", ""}));
}

TEST(NoteViewControllerTest, AnEmptyNoteStartsEditing) {
  testsupport::VirtualClock clock;
  Shown s;
  int calls = 0;
  auto screen = NoteViewController::create("", [&](const std::string&) { ++calls; });
  s.show(screen);
  EXPECT_TRUE(screen->isEditing());
  EXPECT_TRUE(screen->textView()->isEditable());
  EXPECT_EQ(s.window->firstResponder(), screen->textView().get());
  s.leave();
  // Editing was started, but the text is still empty as at the start, so there is nothing to
  // report.
  EXPECT_EQ(calls, 0);
}

}  // namespace
