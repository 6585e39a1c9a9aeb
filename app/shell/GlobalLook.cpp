/*
 * Fills the platform's appearance registry with the application's shared look. The base set,
 * fetched with no container name, is written in full first. It is then copied whole into the sets
 * for toolbars, navigation bars and the document browser, and each copy has a few entries changed.
 * The copies are taken once, so an entry added to the base set below the point of copying would
 * not reach them.
 */
#include "app/shell/GlobalLook.h"

#include <cstdint>
#include <memory>

#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImage+Extras.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/Image.h"

namespace {

constexpr double kTabBarItemFontSize = 12;
constexpr double kSegmentFontSize = 14;
// The platform's light grey.
constexpr double kLightGrayWhite = 2.0 / 3.0;

// The screen class of the platform's document browser.
constexpr const char* kDocumentBrowser = "DocumentPickerViewController";

}  // namespace

void configureGlobalOVStyle() {
  // One image serves the navigation bar, the tab bar and the toolbar, so the three backgrounds
  // match. The header image below goes to the search bar alone.
  const std::shared_ptr<ui::Image> barImage = imageFromColor(*ovBarBackgroundColor());
  const std::shared_ptr<ui::Image> headerImage = imageFromColor(*ovHeaderBackgroundColor());
  // An empty (clear) image: no hairline under the bar.
  const uint8_t clearPixel[4] = {0, 0, 0, 0};
  const std::shared_ptr<ui::Image> noShadow = ui::Image::imageWithRGBA(1, 1, clearPixel);

  ui::Appearance& appearance = ui::Appearance::shared();
  ui::Appearance::Looks& looks = appearance.whenContainedIn();

  // Only the newer platform's navigation-bar appearance: an opaque bar image, no hairline.
  looks.navigationBar.opaqueBackground = true;
  looks.navigationBar.backgroundImage = barImage;
  looks.navigationBar.shadowImage = noShadow;
  looks.navigationBar.titleColor = ovTintColor();
  looks.navigationBar.barTintColor = ui::Color::whiteColor();

  looks.barButtonItem.clearsBackgroundImage = true;
  // Normal and highlighted get the same colour, so a press does not change the title's colour.
  // Disabled is an opaque grey with a white level of 2/3, about 0.667.
  looks.barButtonItem.titleTextAttributes[ui::ControlStateNormal] = {nullptr, ovTintColorOffwhite()};
  looks.barButtonItem.titleTextAttributes[ui::ControlStateHighlighted] = {nullptr, ovTintColorOffwhite()};
  looks.barButtonItem.titleTextAttributes[ui::ControlStateDisabled] = {
      nullptr, ui::Color::colorWithWhiteAlpha(kLightGrayWhite, 1)};

  looks.searchBar.backgroundImage = headerImage;

  looks.tabBar.backgroundImage = barImage;
  looks.tabBar.tintColor = ovTintColor();
  looks.tabBar.unselectedItemTintColor = ovTintColorOffwhite();
  looks.tabBarItem.titleTextAttributes[ui::ControlStateNormal] = {
      ui::fontWithNameSize("HelveticaNeue-Bold", kTabBarItemFontSize), ovTintColor()};

  looks.toolbar.backgroundImage = barImage;
  looks.toolbar.tintColor = ui::Color::whiteColor();
  looks.toolbar.translucent = false;

  looks.switchControl.onTintColor = ovTintColorDark();

  looks.segmentedControl.clearsBackgroundImage = true;
  looks.segmentedControl.tintColor = ovTintColorOffwhite();
  // The normal and selected states are separate entries. The bar sets further down reset the
  // normal one only, so the selected colour still applies there.
  looks.segmentedControl.titleTextAttributes[ui::ControlStateNormal] = {
      ui::Font::boldSystemFontOfSize(kSegmentFontSize), ovOverlayBackgroundColor()};
  looks.segmentedControl.titleTextAttributes[ui::ControlStateSelected] = {nullptr, ovTintColorDark()};

  looks.tableViewCell.backgroundColor = ovCellBackgroundColor();
  looks.tableViewCell.tintColor = ovTintColorDark();
  looks.tableView.sectionIndexColor = ovTintColor();
  looks.tableView.sectionIndexBackgroundColor = ui::Color::clearColor();

  looks.textField.keyboardAppearance = ui::KeyboardAppearance::Dark;
  looks.searchBarField.keyboardAppearance = ui::KeyboardAppearance::Dark;

  // Inside bars a segmented control keeps the plain normal title.
  for (const char* bar : {"Toolbar", "NavigationBar"}) {
    // The base reference is still read after this lookup, so the registry must keep earlier
    // references valid when it hands out another container's set.
    ui::Appearance::Looks& inBar = appearance.whenContainedIn(bar);
    // The whole-set copy has to come before the reset on the next line, otherwise it would bring
    // the bold title back.
    inBar = looks;
    inBar.segmentedControl.titleTextAttributes[ui::ControlStateNormal] = {};
  }

  // The document browser keeps the platform's look where it is cleared.
  ui::Appearance::Looks& browser = appearance.whenContainedIn(kDocumentBrowser);
  // Copied from the base set, not from a bar's set, so segmented controls directly under this
  // container entry keep the bold normal title. Entries not reset below stay as in the base set.
  browser = looks;
  browser.barButtonItem.titleTextAttributes[ui::ControlStateNormal] = {};
  browser.searchBar.backgroundImage = nullptr;
  browser.tabBar.backgroundImage = nullptr;
  browser.tabBar.unselectedItemTintColor = nullptr;
  // The base set leaves the tab bar's translucency alone. It is set only here, together with the
  // removal of the background image.
  browser.tabBar.translucent = true;
}
