// The window's own keys, pushed as SDL events into a window under SDL's offscreen driver
// in this process (the only GL user of this test program, so the window's display is
// the first and only one).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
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

// Opens a desktop window, feeds it SDL events and checks what comes of them: application
// callbacks, screen size, screenshots and the number of frames swapped. The event helpers only
// queue an event, and it takes effect once the main run loop runs, so the checks follow a timed
// run or a wait on the frame count. Both tests set the device options before the window opens and
// put the defaults back after it is gone. The delegate here turns callbacks into one string, so a
// single comparison covers which came, how often and in what order.
class Recorder : public ui::ApplicationDelegate {
 public:
  // Never cleared during the test, so the last check repeats the earlier words and also catches a
  // callback that came late or twice.
  std::string log;
  void applicationDidEnterBackground(ui::Application&) override { log += "background "; }
  void applicationWillEnterForeground(ui::Application&) override { log += "foreground "; }
  void applicationDidReceiveMemoryWarning(ui::Application&) override { log += "memory "; }
  void applicationWillTerminate(ui::Application&) override { log += "terminate "; }
};

// Sends a key-down with no key-up after it, so the window's keys have to act on the press alone.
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
  // SDL reads the driver's name when its video starts, so this must come before the window opens;
  // the last argument replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ui::DeviceOptions device;
  // Unequal sides make a rotation show in the numbers, and at scale 1 a screenshot has as many
  // pixels as the screen has points.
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
    // The inner scope destroys the window and then the host before the application and the device
    // options are reset below.
    std::unique_ptr<ui::DesktopHost> host = desktop::makeDesktopWindow();
    std::string error;
    ASSERT_TRUE(host->open(1, error)) << error;
    auto window = ui::Window::create();
    window->setBackgroundColor(ui::Color::whiteColor());
    window->makeKeyAndVisible();

    // F2 is a toggle: the first press logs "background", the second "foreground"; F3 then adds
    // "memory".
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
    // The middle of the 300 x 200 picture. Opaque white is the window's background, so the turned
    // screen was drawn and not merely resized.
    EXPECT_EQ(shot->rgbaAt(150, 100), 0xffffffffu);

    // This ends the application but not the process, so the flag and the log can still be read.
    PressKey(SDLK_q, KMOD_LCTRL);
    EXPECT_TRUE(application->isTerminating());
    EXPECT_EQ(recorder->log, "background foreground memory terminate ");
  }
  // Both settings are process-wide, and a later test would inherit them.
  ui::Application::setSharedApplication(nullptr);
  ui::DeviceOptions::setCurrent({});
}

// Unlike PressKey this does not run the loop, so the caller must. SDL copies the event into its
// queue, so the local one may go out of scope first.
void PushWindowEvent(SDL_WindowEventID event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = static_cast<Uint8>(event);
  SDL_PushEvent(&e);
}

// Runs the loop until the window has swapped `count` frames since it opened; the limit
// only turns a hang into a failure.
bool RunUntilShown(const ui::DesktopHost& host, uint64_t count) {
  // At most 2000 runs of 0.01 seconds, about 20 seconds in all, ending early once the count is
  // reached.
  for (int i = 0; i < 2000 && desktop::frameCounts(host).shown < count; ++i) ns::RunLoop::main().runFor(0.01);
  return desktop::frameCounts(host).shown >= count;
}

TEST(DesktopWindowTest, AFrameIsSwappedOnlyWhenItShowsSomethingNew) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ui::DeviceOptions device;
  device.screenWidth = 200;
  device.screenHeight = 300;
  device.screenScale = 1;
  ui::DeviceOptions::setCurrent(device);
  {
    std::unique_ptr<ui::DesktopHost> host = desktop::makeDesktopWindow();
    std::string error;
    ASSERT_TRUE(host->open(1, error)) << error;
    auto window = ui::Window::create();
    window->setBackgroundColor(ui::Color::whiteColor());
    auto spot = ui::View::create({{10, 10}, {20, 20}});
    spot->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    window->addSubview(spot);
    window->makeKeyAndVisible();
    auto shown = [&] { return desktop::frameCounts(*host).shown; };
    ASSERT_TRUE(RunUntilShown(*host, 1));
    // The frame timer goes on firing, but nothing new is there to swap.
    const uint64_t first = shown();
    ns::RunLoop::main().runFor(0.2);
    EXPECT_EQ(shown(), first);

    struct Change {
      const char* what;
      std::function<void()> make;
      // True asks for exactly one more frame, false for none.
      bool swaps;
    };
    const Change changes[] = {
        {"a view asks to be redrawn", [&] { spot->setNeedsDisplay(); }, true},
        {"a view moves", [&] { spot->setFrame({{40, 40}, {20, 20}}); }, true},
        {"the desktop exposes the window", [] { PushWindowEvent(SDL_WINDOWEVENT_EXPOSED); }, true},
        {"the pointer enters the window", [] { PushWindowEvent(SDL_WINDOWEVENT_ENTER); }, false},
    };
    for (const Change& change : changes) {
      const uint64_t before = shown();
      change.make();
      // Waiting for the frame first keeps a slow machine from failing the case. The run after it
      // then exposes a second, needless swap: from 3 the count must reach 4 and stay there.
      if (change.swaps) {
        ASSERT_TRUE(RunUntilShown(*host, before + 1)) << change.what;
      }
      ns::RunLoop::main().runFor(0.1);
      EXPECT_EQ(shown(), before + (change.swaps ? 1 : 0)) << change.what;
    }
    // What a screenshot drew goes out with the next frame, changed or not.
    testsupport::TempDir dir;
    // Read before the screenshot, so a frame swapped while it is written counts too.
    const uint64_t before = shown();
    ASSERT_TRUE(host->writeScreenshot(dir.file("shot.png")));
    EXPECT_TRUE(RunUntilShown(*host, before + 1));
  }
  ui::DeviceOptions::setCurrent({});
}

}  // namespace
