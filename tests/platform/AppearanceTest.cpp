// The appearance registry: looks by container, what views read from it and when a view's
// own setting wins; fonts by name; the search bar's bookmark button.
#include "platform/ui/Appearance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

class AppearanceTest : public testing::Test {
 protected:
  // The registry is one object shared by the whole process, so it is emptied both before and after
  // each test. Otherwise a look left behind by one test would change what the views of the next
  // one read.
  AppearanceTest() { ui::Appearance::shared().reset(); }
  ~AppearanceTest() override { ui::Appearance::shared().reset(); }
};

// A screen class with looks of its own.
class BrowserScreen : public ui::ViewController {
 public:
  // This string is the key that whenContainedIn("BrowserScreen") is matched against, so the two
  // have to stay the same.
  std::string className() const override { return "BrowserScreen"; }
};

TEST_F(AppearanceTest, AViewTakesTheLooksOfTheNearestScreenThatHasSome) {
  const auto green = ui::Color::colorWithRedGreenBlueAlpha(0, 1, 0, 1);
  const auto blue = ui::Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1);
  auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "plain");
  // Nothing set: the views keep their own look.
  EXPECT_EQ(*cell->backgroundColor(), *ui::Color::whiteColor());
  EXPECT_FALSE(ui::Switch::create()->onTintColor());

  // The call without a name sets the look used everywhere, and the named one sets the look below
  // that screen. Both give a tint, so the checks show which one wins.
  ui::Appearance::shared().whenContainedIn().switchControl.onTintColor = green;
  ui::Appearance::shared().whenContainedIn("BrowserScreen").switchControl.onTintColor = blue;
  auto browser = std::make_shared<BrowserScreen>();
  auto outer = ui::View::create(ui::RectMake(0, 0, 100, 100));
  browser->view()->addSubview(outer);
  auto inside = ui::Switch::create();
  // The switch sits two levels below the screen's view, so the lookup has to climb past a plain
  // view to find the screen.
  outer->addSubview(inside);
  // This switch is never added to a view, so no screen is found above it and only the general look
  // applies.
  auto elsewhere = ui::Switch::create();
  EXPECT_EQ(*ui::Appearance::shared().forView(*inside).switchControl.onTintColor, *blue);
  EXPECT_EQ(*ui::Appearance::shared().forView(*elsewhere).switchControl.onTintColor, *green);

  ui::Appearance::shared().whenContainedIn().tableViewCell.backgroundColor = green;
  EXPECT_EQ(*ui::TableViewCell::create(ui::TableViewCellStyle::Default, "looked")->backgroundColor(), *green);
  ui::Appearance::shared().reset();
  // The switch is still inside the browser screen and answered blue before, so reset() must drop
  // the looks of named containers as well as the general one.
  EXPECT_FALSE(ui::Appearance::shared().forView(*inside).switchControl.onTintColor);
}

TEST_F(AppearanceTest, SegmentTitlesFallBackToTheLookOfTheirState) {
  auto bold = ui::Font::boldSystemFontOfSize(14);
  // Only the normal state gets a look. The selected state must then answer without a font, since
  // one state does not borrow from another.
  ui::Appearance::shared().whenContainedIn().segmentedControl.titleTextAttributes[ui::ControlStateNormal] = {
      bold, ui::Color::blackColor()};
  auto segments = ui::SegmentedControl::create({"One", "Two"});
  // This compares pointers, so the control hands out the very font stored in the look and not an
  // equal one.
  EXPECT_EQ(segments->titleTextAttributesForState(ui::ControlStateNormal).font, bold);
  EXPECT_FALSE(segments->titleTextAttributesForState(ui::ControlStateSelected).font);
  // Set on the control: its own.
  segments->setTitleTextAttributes({ui::Font::systemFontOfSize(9), nullptr}, ui::ControlStateNormal);
  EXPECT_EQ(segments->titleTextAttributesForState(ui::ControlStateNormal).font->pointSize(), 9);
}

TEST(FontNamesTest, BoldNamesGiveTheBoldFace) {
  struct Case {
    const char* name;
    bool bold;
  };
  // A name ending in "-Bold" gives the bold face, while the bare word "Bold" does not. The family
  // asked for is not kept: "HelveticaNeue-Bold" comes back as "DejaVuSans-Bold".
  for (const Case& c : {Case{"HelveticaNeue-Bold", true}, Case{"DejaVuSans-Bold", true}, Case{"HelveticaNeue", false},
                        Case{"Bold", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    auto font = ui::fontWithNameSize(c.name, 12);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->isBold(), c.bold);
    EXPECT_EQ(font->fontName(), c.bold ? "DejaVuSans-Bold" : "DejaVuSans");
    EXPECT_EQ(font->pointSize(), 12);
  }
}

class BookmarkRecorder : public ui::SearchBarDelegate {
 public:
  void searchBarBookmarkButtonClicked(ui::SearchBar*) override { ++clicks; }
  int clicks = 0;
};

TEST(SearchBarTest, TheBookmarkButtonSitsInTheFieldAndTellsTheDelegate) {
  testsupport::VirtualClock clock;
  auto window = ui::Window::create({{0, 0}, {320, 200}});
  auto bar = ui::SearchBar::create(ui::RectMake(0, 0, 320, 56));
  window->addSubview(bar);
  window->makeKeyAndVisible();
  auto recorder = std::make_shared<BookmarkRecorder>();
  bar->setDelegate(recorder);
  EXPECT_FALSE(bar->showsBookmarkButton());
  EXPECT_FALSE(bar->searchTextField()->rightView());
  bar->setShowsBookmarkButton(true);
  auto button = bar->bookmarkButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(bar->searchTextField()->rightView(), button);
  // The button was only just put into the field. Its bounds are read after settling, because the
  // tap below is aimed at their middle.
  ui::testing::settle();
  const ui::Rect b = button->bounds();
  // Converting to a null view gives window coordinates, which the touch driver needs. The button's
  // own midpoint would land near the window's corner.
  testsupport::TouchDriver(window).tap(button->convertPointToView({b.midX(), b.midY()}, nullptr));
  EXPECT_EQ(recorder->clicks, 1);
  bar->setShowsBookmarkButton(false);
  EXPECT_FALSE(bar->searchTextField()->rightView());
}

}  // namespace
