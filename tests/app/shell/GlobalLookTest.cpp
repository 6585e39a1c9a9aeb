// The application's look: what it puts into the appearance registry, and that bars,
// switches, segmented controls, cells and text fields made afterwards show it, while the
// document browser keeps the platform's own look where it is cleared.
#include "app/shell/GlobalLook.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

namespace {

class GlobalLookTest : public testing::Test {
 protected:
  GlobalLookTest() {
    ui::Appearance::shared().reset();
    configureGlobalOVStyle();
  }
  ~GlobalLookTest() override { ui::Appearance::shared().reset(); }
  const ui::Appearance::Looks& looks() { return ui::Appearance::shared().whenContainedIn(); }
};

// The colour of the pixel at (x, y) of the view drawn at scale 1.
std::vector<uint8_t> PixelAt(ui::View& view, int x, int y) {
  auto image = ui::renderView(view, 1);
  const auto pixels = image->rgbaPixels();
  const size_t i = (static_cast<size_t>(y) * image->pixelWidth() + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

std::vector<uint8_t> Bytes(const ui::Color& color) {
  double r, g, b, a;
  color.getRedGreenBlueAlpha(&r, &g, &b, &a);
  auto byte = [](double c) { return static_cast<uint8_t>(c * 255 + 0.5); };
  return {byte(r), byte(g), byte(b)};
}

TEST_F(GlobalLookTest, TheRegistryHoldsTheNamedColours) {
  EXPECT_TRUE(looks().navigationBar.opaqueBackground);
  EXPECT_TRUE(looks().navigationBar.backgroundImage);
  EXPECT_EQ(*looks().navigationBar.titleColor, *ovTintColor());
  EXPECT_EQ(*looks().navigationBar.barTintColor, *ui::Color::whiteColor());
  EXPECT_EQ(*looks().tabBar.unselectedItemTintColor, *ovTintColorOffwhite());
  EXPECT_EQ(*looks().switchControl.onTintColor, *ovTintColorDark());
  EXPECT_EQ(*looks().tableView.sectionIndexColor, *ovTintColor());
  EXPECT_FALSE(looks().toolbar.translucent.value_or(true));

  // The tab bar item's "HelveticaNeue-Bold" is the installed bold face.
  const auto tabTitle = ui::AppearanceTitleAttributes(looks().tabBarItem, ui::ControlStateNormal);
  ASSERT_TRUE(tabTitle.font);
  EXPECT_EQ(tabTitle.font->fontName(), "DejaVuSans-Bold");
  EXPECT_EQ(tabTitle.font->pointSize(), 12);
  EXPECT_EQ(*tabTitle.color, *ovTintColor());
}

TEST_F(GlobalLookTest, ViewsMadeAfterwardsShowIt) {
  auto bar = ui::NavigationBar::create(ui::RectMake(0, 0, 100, 44));
  EXPECT_EQ(PixelAt(*bar, 50, 5), Bytes(*ovBarBackgroundColor()));

  auto search = ui::SearchBar::create(ui::RectMake(0, 0, 100, 56));
  EXPECT_EQ(PixelAt(*search, 2, 2), Bytes(*ovHeaderBackgroundColor()));
  EXPECT_EQ(search->searchTextField()->keyboardAppearance(), ui::KeyboardAppearance::Dark);
  EXPECT_EQ(ui::TextField::create()->keyboardAppearance(), ui::KeyboardAppearance::Dark);

  auto toggle = ui::Switch::create();
  toggle->setOn(true);
  EXPECT_EQ(PixelAt(*toggle, 10, 15), Bytes(*ovTintColorDark()));
  // A colour set on the switch itself wins.
  toggle->setOnTintColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
  EXPECT_EQ(PixelAt(*toggle, 10, 15), (std::vector<uint8_t>{255, 0, 0}));

  auto segments = ui::SegmentedControl::create({"A", "B"});
  EXPECT_EQ(*segments->tintColor(), *ovTintColorOffwhite());
  const auto normal = segments->titleTextAttributesForState(ui::ControlStateNormal);
  ASSERT_TRUE(normal.font);
  EXPECT_TRUE(normal.font->isBold());
  EXPECT_EQ(normal.font->pointSize(), 14);
  EXPECT_EQ(*normal.color, *ovOverlayBackgroundColor());
  EXPECT_EQ(*segments->titleTextAttributesForState(ui::ControlStateSelected).color, *ovTintColorDark());

  auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "cell");
  EXPECT_EQ(*cell->backgroundColor(), *ovCellBackgroundColor());
  EXPECT_EQ(*cell->tintColor(), *ovTintColorDark());
}

TEST_F(GlobalLookTest, BarsAndTheDocumentBrowserKeepWhatIsCleared) {
  // A segmented control in a toolbar keeps the plain normal title.
  auto toolbar = ui::Toolbar::create(ui::RectMake(0, 0, 200, 44));
  auto segments = ui::SegmentedControl::create({"A", "B"});
  toolbar->addSubview(segments);
  EXPECT_FALSE(segments->titleTextAttributesForState(ui::ControlStateNormal).font);
  EXPECT_TRUE(segments->titleTextAttributesForState(ui::ControlStateSelected).color);

  // The document browser's search bar has no background image.
  auto browser = ui::DocumentPickerViewController::create({"public.data"}, ui::DocumentPickerMode::Import);
  browser->view()->setFrame(ui::RectMake(0, 0, 100, 100));
  // On a white panel of the browser, in front of its folder lists.
  auto panel = ui::View::create(ui::RectMake(0, 0, 100, 100));
  panel->setBackgroundColor(ui::Color::whiteColor());
  browser->view()->addSubview(panel);
  auto search = ui::SearchBar::create(ui::RectMake(0, 0, 100, 56));
  search->setBackgroundColor(nullptr);
  panel->addSubview(search);
  EXPECT_FALSE(ui::Appearance::shared().forView(*search).searchBar.backgroundImage);
  EXPECT_EQ(PixelAt(*browser->view(), 2, 2), (std::vector<uint8_t>{255, 255, 255}));
  const auto& inBrowser = ui::Appearance::shared().forView(*search);
  EXPECT_FALSE(ui::AppearanceTitleAttributes(inBrowser.barButtonItem, ui::ControlStateNormal).color);
  EXPECT_TRUE(inBrowser.tabBar.translucent.value_or(false));
  EXPECT_FALSE(inBrowser.tabBar.backgroundImage);
}

}  // namespace
