// The stage a screen's test shows it on, as the application shows it to a user: the
// device's screen with the palette of its idiom and the global look the application sets
// at launch (the dark bar, the tinted title, the bar buttons' colours), the screen in the
// navigation stack the application puts it in (with the back button to the menu, or the
// "Map" button of a screen opened from the map), in a window as wide as the application
// gives the screen: the phone's screen, or the tablet sidebar's 340 points by the
// tablet's height. Goldens drawn here show what a user sees.
//
// Thread safety: main thread only, as the screens.
#pragma once

#include <memory>
#include <vector>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Geometry.h"

namespace ui {
class NavigationController;
class ViewController;
class Window;
}  // namespace ui

namespace testsupport {

// The device the pictures are drawn on: a phone of 390 x 844 points at scale 3, or a
// tablet of 1024 x 768 at scale 2.
ui::DeviceOptions PictureDevice(ui::UserInterfaceIdiom idiom);

// The application's look on a device for as long as this lives, then the device and the
// looks as they were: a phone of 390 x 844 points at scale 3, or a tablet of 1024 x 768
// at scale 2, and the global look in the platform's appearance registry. Make it before
// the screens, whose bars and controls take the look when they are made.
class ApplicationLook {
 public:
  explicit ApplicationLook(ui::UserInterfaceIdiom idiom = ui::UserInterfaceIdiom::Phone);
  ~ApplicationLook();
  ApplicationLook(const ApplicationLook&) = delete;
  ApplicationLook& operator=(const ApplicationLook&) = delete;

  // Plays another device from now on.
  void use(ui::UserInterfaceIdiom idiom);

 private:
  ui::DeviceOptions saved_;
};

// How a user comes to a screen.
enum class Arrival {
  // From the menu: pushed above it, with the back button to it. On a tablet this is the
  // sidebar's stack, where the screens opened from the map go too.
  FromMenu,
  // From the map on a phone: the first screen of a stack of its own, with the "Map"
  // button that closes it. On a tablet the same as FromMenu.
  FromMap,
};

// The window's frame for a screen on the current device: the phone's screen, or the
// tablet's sidebar.
ui::Rect ScreenFrame();

// The navigation stack the application shows the screens in, the last on top, each
// pushed from the one before (so the back button names the one below); not yet in a
// window.
std::shared_ptr<ui::NavigationController> ApplicationStack(std::vector<std::shared_ptr<ui::ViewController>> screens,
                                                           Arrival arrival = Arrival::FromMenu);
inline std::shared_ptr<ui::NavigationController> ApplicationStack(std::shared_ptr<ui::ViewController> screen,
                                                                  Arrival arrival = Arrival::FromMenu) {
  return ApplicationStack(std::vector<std::shared_ptr<ui::ViewController>>{std::move(screen)}, arrival);
}

// A window of ScreenFrame() holding the stack, laid out and on screen.
std::shared_ptr<ui::Window> ApplicationWindow(std::shared_ptr<ui::NavigationController> stack);

}  // namespace testsupport
