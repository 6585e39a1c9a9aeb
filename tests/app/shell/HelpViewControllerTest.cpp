// The help manual: its table of sections, the pages inside the template, and the link
// policy (help links swap the page in place, outside links are asked about), with
// pictures of the table and a page on phone and tablet.
#include "app/shell/HelpViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/shell/HelpHTMLViewController.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "platform/ns/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "tests/app/shell/RecordingPresentationHost.h"
#include "tests/app/shell/ShellScreens.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using shelltest::ScreenWindow;

// The fixture holds the help list, and each test puts it on a ScreenWindow of its own. Taps land
// on row centres worked out from the table, and the page that opens is read back from the top of
// the window's navigation stack. The external URL launcher and the shared application are
// process-wide, so the fixture clears both after each test.
class HelpViewControllerTest : public testing::Test {
 protected:
  // An ASSERT can leave a test early, past its own cleanup, with the launcher still referring to
  // locals that are gone. Clearing it here keeps such a launcher from reaching the next test.
  ~HelpViewControllerTest() override {
    SetExternalURLLauncher({});
    ui::Application::setSharedApplication(nullptr);
  }

  // Null when the top controller is not a help page, for instance the list itself after a tap that
  // opened nothing, so callers assert the result before using it.
  std::shared_ptr<HelpHTMLViewController> topPage(ScreenWindow& s) {
    return std::dynamic_pointer_cast<HelpHTMLViewController>(s.navigation->topViewController());
  }
  // The rectangle is in the table's coordinates, and the null target turns its middle into window
  // coordinates, which a tap needs. A row starting at y 88 with height 44 gives y 110 before the
  // conversion. The window argument is not read, but help_ must already be on screen for the
  // result to mean anything.
  ui::Point rowCentre(ScreenWindow&, int64_t row) {
    auto table = help_->tableView();
    const ui::Rect r = table->rectForRowAtIndexPath({0, row});
    return table->convertPointToView({r.midX(), r.midY()}, nullptr);
  }

  // Members are built in this order and destroyed in reverse, so the sandbox stands before help_
  // is created and outlasts it.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  // The application's look: the list starts below the opaque bar.
  testsupport::ApplicationLook look_;
  testsupport::VirtualClock clock_;
  std::shared_ptr<HelpViewController> help_ = HelpViewController::create();
};

TEST_F(HelpViewControllerTest, ListsElevenSectionsInOrderEachWithATitleAndAPage) {
  ScreenWindow s(help_);
  // The order matters beyond this test: others tap by index, with General usage at 0, Search at 3
  // and Routes at 5.
  const std::vector<std::string> expected = {
      "HelpManual.GeneralUsage", "HelpManual.MainButtons", "HelpManual.Downloads",   "HelpManual.Search",
      "HelpManual.Favorites",    "HelpManual.Routes",      "HelpManual.Tracks",      "HelpManual.Guides",
      "HelpManual.ImportExport", "HelpManual.Settings",    "HelpManual.Coordinates",
  };
  EXPECT_EQ(help_->title(), LocalizedString("HelpManual.Title"));
  ASSERT_EQ(help_->sections().size(), 1u);
  EXPECT_FALSE(help_->sections()[0]->title());
  // Fatal, because the loop below indexes items() up to 10 and a shorter table would be read past
  // its end.
  ASSERT_EQ(help_->tableView()->numberOfRowsInSection(0), 11);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    auto row = help_->sections()[0]->items()[i];
    // A row carries the string key, not the translated text: "HelpManual.Search" gives
    // "HelpManual.Search.Title".
    EXPECT_EQ(row->name(), expected[i] + ".Title");
    EXPECT_EQ(row->type(), DisclosureActionTableViewCellType);
    EXPECT_NE(LocalizedString(row->name()), row->name());  // an English title
    auto page = HelpHTMLViewController::create();
    EXPECT_TRUE(page->loadHelp(expected[i]));  // the page ships
    EXPECT_EQ(page->title(), LocalizedString(row->name()));
  }
  EXPECT_EQ(help_->titleForFooterInSection(help_->tableView().get(), 0), LocalizedString("HelpManual.Footer"));
  // Dots in the key become dashes in the page name, the same form the pages use in their links,
  // such as "HelpManual-Tracks.html".
  EXPECT_EQ(HelpHTMLViewController::pageNameForKey("HelpManual.Routes"), "HelpManual-Routes");
}

TEST_F(HelpViewControllerTest, TheSearchRowOpensTheSearchPageInsideTheTemplate) {
  ScreenWindow s(help_);
  s.tap(rowCentre(s, 3));
  auto page = topPage(s);
  ASSERT_TRUE(page);
  EXPECT_EQ(s.depth(), 2u);
  EXPECT_EQ(page->title(), LocalizedString("HelpManual.Search.Title"));
  const std::string text = page->webView()->documentText();
  EXPECT_NE(text.find("Search looks through the maps and guides on your device"), std::string::npos) << text;
  EXPECT_EQ(text.find("#BODY#"), std::string::npos);
  // Without this the check above could pass for the wrong reason: a marker missing from the page
  // proves a replacement only if the template holds one.
  EXPECT_NE(HelpHTMLViewController::helpBodyTemplate().find("#BODY#"), std::string::npos);
}

TEST_F(HelpViewControllerTest, AHelpLinkReplacesThePageInTheSameViewer) {
  ScreenWindow s(help_);
  s.tap(rowCentre(s, 5));  // Routes, which links to Tracks
  auto page = topPage(s);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->webView()->activateLinkWithHref("HelpManual-Tracks.html"));
  ScreenWindow::settle();
  // Pointers are compared, so an identical new viewer would fail too.
  EXPECT_EQ(topPage(s), page);
  EXPECT_EQ(s.depth(), 2u);  // nothing pushed
  EXPECT_EQ(page->title(), LocalizedString("HelpManual.Tracks.Title"));
  EXPECT_NE(page->webView()->documentText().find("A track records where you actually went."), std::string::npos);

  // A help link to a page that does not exist leaves the page as it is.
  std::optional<web::NavigationActionPolicy> policy;
  // The delegate method is called directly, with no link needed on the page. The policy starts
  // empty, so a handler that is never called fails the comparison with Cancel just as a wrong
  // answer does.
  page->decidePolicyForNavigationAction(
      page->webView().get(),
      {ns::URL::fileURLWithPath(sandbox_.home() + "/HelpManual-Nothing.html"), web::NavigationType::LinkActivated},
      [&](web::NavigationActionPolicy p) { policy = p; });
  ScreenWindow::settle();
  EXPECT_EQ(policy, web::NavigationActionPolicy::Cancel);
  EXPECT_EQ(page->title(), LocalizedString("HelpManual.Tracks.Title"));
  EXPECT_NE(page->webView()->documentText().find("A track records where you actually went."), std::string::npos);
}

TEST_F(HelpViewControllerTest, AnOutsideLinkAsksBeforeLeavingAndThePageStays) {
  auto application = std::make_shared<ui::Application>();
  ui::Application::setSharedApplication(application);
  ScreenWindow s(help_);
  // Outside links go to the application's presentation, which asks before leaving.
  shelltest::RecordingPresentationHost host;
  host.window_ = s.window;
  host.map = s.window->rootViewController();
  PresentationComponent presentation(host);
  std::vector<std::string> opened;
  // The opener only records the address, so no browser is started and the test can tell asking
  // from opening.
  presentation.setURLOpener([&](const std::string& url) { opened.push_back(url); });
  // The lambda holds the presentation by reference, so it must not outlive this test body.
  SetExternalURLLauncher([&](const std::string& url) { presentation.launchExternalURL(url); });

  s.tap(rowCentre(s, 0));  // General usage, which links to the map data's site
  auto page = topPage(s);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->webView()->activateLinkWithHref("https://www.openstreetmap.org/"));
  ScreenWindow::settle();
  auto alert = ui::testing::topmostAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), LocalizedString("ExternalLink.OpenPrompt"));
  EXPECT_TRUE(opened.empty());  // not before the answer
  EXPECT_EQ(topPage(s), page);
  EXPECT_EQ(page->title(), LocalizedString("HelpManual.GeneralUsage.Title"));
  ASSERT_TRUE(alert->pressActionWithTitle(LocalizedString("ExternalLink.OpenButton")));
  ScreenWindow::settle();
  // Comparing the whole list also catches a link opened twice.
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.openstreetmap.org/"});
  // The fixture's destructor would be too late for this, as the locals of the test are destroyed
  // before it runs.
  SetExternalURLLauncher({});  // before the presentation goes
}

TEST_F(HelpViewControllerTest, ASectionWithoutAPageOpensNothing) {
  ScreenWindow s(help_);
  // No row has this key, so the item is loaded directly. A depth of 1 afterwards means the list is
  // still alone on the stack.
  help_->loadItem("HelpManual.Nothing");
  ScreenWindow::settle();
  EXPECT_EQ(s.depth(), 1u);
  EXPECT_FALSE(HelpHTMLViewController::create()->loadHelp("HelpManual.Nothing"));
}

TEST_F(HelpViewControllerTest, PicturesOfTheTableAndAPageOnPhoneAndTablet) {
  for (const shelltest::Device& device : shelltest::Devices()) {
    SCOPED_TRACE(device.name);
    // The scope comes before the controller and the window so that both are built for this device,
    // which is also why help_ is not used here.
    shelltest::DeviceScope scope(device);
    auto help = HelpViewController::create();
    ScreenWindow s(help);
    EXPECT_TRUE(s.matchesGolden("help_" + device.name));
    // The table's picture is taken first because this call covers the table with the page on the
    // same stage.
    help->loadItem("HelpManual.Routes");
    ScreenWindow::settle();
    EXPECT_TRUE(s.matchesGolden("help_page_" + device.name));
  }
}

}  // namespace
