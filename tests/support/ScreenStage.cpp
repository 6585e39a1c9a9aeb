/*
 * Sets up the process-wide device, palette and appearance that screens are drawn with, and builds
 * the navigation stack and window around them. An ApplicationLook comes first, since ScreenFrame
 * and ApplicationStack read the current device to choose between phone and tablet. The stack then
 * goes to ApplicationWindow, which shows it and lets the layout settle.
 */
#include "tests/support/ScreenStage.h"

#include "app/base/Localization.h"
#include "app/shell/GlobalLook.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace testsupport {

namespace {

constexpr double kPhoneWidth = 390, kPhoneHeight = 844, kPhoneScale = 3;
constexpr double kTabletWidth = 1024, kTabletHeight = 768, kTabletScale = 2;

// The order matters: the device is set before the palette is rebuilt, and the registry is reset
// before the look is configured, so switching devices does not build on the previous look.
void Play(ui::UserInterfaceIdiom idiom) {
  ui::DeviceOptions::setCurrent(PictureDevice(idiom));
  ovColorsRebuildForTesting();
  // The look's colours depend on the idiom's palette.
  ui::Appearance::shared().reset();
  configureGlobalOVStyle();
}

bool Tablet() { return ui::DeviceOptions::current().idiom == ui::UserInterfaceIdiom::Tablet; }

}  // namespace

ui::DeviceOptions PictureDevice(ui::UserInterfaceIdiom idiom) {
  ui::DeviceOptions device = ui::DeviceOptions::forIdiom(idiom);
  const bool tablet = idiom == ui::UserInterfaceIdiom::Tablet;
  device.screenWidth = tablet ? kTabletWidth : kPhoneWidth;
  device.screenHeight = tablet ? kTabletHeight : kPhoneHeight;
  device.screenScale = tablet ? kTabletScale : kPhoneScale;
  return device;
}

// The current device is saved in the initializer, before Play replaces it.
ApplicationLook::ApplicationLook(ui::UserInterfaceIdiom idiom) : saved_(ui::DeviceOptions::current()) { Play(idiom); }

ApplicationLook::~ApplicationLook() {
  // The registry is left reset, with no look configured again; the palette is rebuilt only once
  // the saved device is back.
  ui::Appearance::shared().reset();
  ui::DeviceOptions::setCurrent(saved_);
  ovColorsRebuildForTesting();
}

// Leaves saved_ alone, so after several switches the destructor still returns to the device from
// before construction.
void ApplicationLook::use(ui::UserInterfaceIdiom idiom) { Play(idiom); }

ui::Rect ScreenFrame() {
  const ui::DeviceOptions device = ui::DeviceOptions::current();
  const double width = Tablet() ? MapHostingComponent::kSidebarWidth : device.screenWidth;
  return {{0, 0}, {width, device.screenHeight}};
}

std::shared_ptr<ui::NavigationController> ApplicationStack(std::vector<std::shared_ptr<ui::ViewController>> screens,
                                                           Arrival arrival) {
  std::shared_ptr<ui::NavigationController> stack;
  // Needs at least one screen on this branch, as front() is used. On a tablet the other branch
  // runs for both arrivals.
  if (arrival == Arrival::FromMap && !Tablet()) {
    // The phone's stack of a screen opened from the map: its first screen has the way back.
    screens.front()->navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::createWithTitle(LocalizedString("Map"), ui::BarButtonItemStyle::Plain, {}));
    stack = ui::NavigationController::create(screens.front());
    // The first screen is already the root, so it is removed before the loop pushes the rest.
    // Screens A and B give the stack A, B here, but menu, A, B in the other branch.
    screens.erase(screens.begin());
  } else {
    // The menu below, by its title, as the back button names it.
    auto menu = ui::ViewController::create();
    menu->setTitle(LocalizedString("Sidebar.Title"));
    stack = ui::NavigationController::create(menu);
  }
  for (auto& screen : screens) stack->pushViewController(std::move(screen), false);
  return stack;
}

std::shared_ptr<ui::Window> ApplicationWindow(std::shared_ptr<ui::NavigationController> stack) {
  auto window = ui::Window::create(ScreenFrame());
  window->makeKeyAndVisible();
  window->setRootViewController(std::move(stack));
  ui::testing::settle();
  return window;
}

}  // namespace testsupport
