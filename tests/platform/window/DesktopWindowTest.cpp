// The window's own keys, pushed as SDL events into a window under SDL's offscreen driver
// in this process (the only GL user of this test program, so the window's display is
// the first and only one).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/launcher/DesktopHost.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopWindow.h"
#include "tests/support/TempDir.h"

namespace {

class Recorder : public ui::ApplicationDelegate {
 public:
  std::string log;
  void applicationDidEnterBackground(ui::Application&) override { log += "background "; }
  void applicationWillEnterForeground(ui::Application&) override { log += "foreground "; }
  void applicationDidReceiveMemoryWarning(ui::Application&) override { log += "memory "; }
  void applicationWillTerminate(ui::Application&) override { log += "terminate "; }
};

void PressKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  // The window takes its events at its next frame.
  ns::RunLoop::main().runFor(0.1);
}

TEST(DesktopWindowTest, FunctionKeysMoveTheDeviceAndRotateTheScreen) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ui::DeviceOptions device;
  device.screenWidth = 200;
  device.screenHeight = 300;
  device.screenScale = 1;
  ui::DeviceOptions::setCurrent(device);
  auto application = std::make_shared<ui::Application>();
  auto recorder = std::make_shared<Recorder>();
  application->setDelegate(recorder);
  ui::Application::setSharedApplication(application);
  application->finishLaunching({});
  {
    std::unique_ptr<ui::DesktopHost> host = desktop::makeDesktopWindow();
    std::string error;
    ASSERT_TRUE(host->open(1, error)) << error;
    auto window = ui::Window::create();
    window->setBackgroundColor(ui::Color::whiteColor());
    window->makeKeyAndVisible();

    PressKey(SDLK_F2);
    PressKey(SDLK_F2);
    PressKey(SDLK_F3);
    EXPECT_EQ(recorder->log, "background foreground memory ");
    EXPECT_GT(desktop::frameCounts(*host).shown, 0u);

    PressKey(SDLK_F4);
    EXPECT_EQ(ui::DeviceOptions::current().screenWidth, 300);
    EXPECT_EQ(ui::DeviceOptions::current().screenHeight, 200);
    EXPECT_EQ(window->frame().size.width, 300);
    testsupport::TempDir dir;
    ASSERT_TRUE(host->writeScreenshot(dir.file("rotated.png")));
    auto shot = ui::Image::imageWithContentsOfFile(dir.file("rotated.png"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 300);
    EXPECT_EQ(shot->pixelHeight(), 200);
    EXPECT_EQ(shot->rgbaAt(150, 100), 0xffffffffu);

    PressKey(SDLK_q, KMOD_LCTRL);
    EXPECT_TRUE(application->isTerminating());
    EXPECT_EQ(recorder->log, "background foreground memory terminate ");
  }
  ui::Application::setSharedApplication(nullptr);
  ui::DeviceOptions::setCurrent({});
}

}  // namespace
