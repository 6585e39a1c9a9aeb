// The seam through which the launcher runs in a desktop window (--window). The window
// itself lives above the platform library, in platform/window, which only the executable
// links; the executable installs a factory before it calls ui::ApplicationMain, so the
// launcher, the tests and every other program stay free of any display.
//
// The launcher opens the host before the application exists (the GL contexts of the
// views must all be made on the window's display), lets the host draw its frames from the
// main run loop while the application runs, asks it for the screenshot at exit, and
// destroys it last.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

enum class TouchPhase;

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;

  // Opens a window of the device's screen, `zoom` pixels per point; without one, at the
  // largest zoom up to 1 at which the window fits the display's usable area. False, with
  // a sentence for the user in `error`, when no window can be had.
  virtual bool open(std::optional<double> zoom, std::string& error) = 0;
  // Draws a frame and writes what the window shows to a PNG file.
  virtual bool writeScreenshot(const std::string& path) = 0;
  // Scripted touches (--commands), in window points, at the script's time: the host
  // feeds them in as the desktop's own input would arrive.
  virtual void sendTouches(TouchPhase phase, const std::vector<Point>& points, double timestamp) = 0;
  // A scripted key by name ("Return", "Escape", "F4"), fed in as the desktop's keyboard
  // sends it, so that the window's own keys act as a person's would. False for a key the
  // keyboard has no name for (a character): that goes to the first responder as it is.
  virtual bool pressKey(const std::string& key) = 0;
  // Shows the window again (minimised or hidden) and raises it above the others: another
  // start on the same home asked for the running application.
  virtual void bringForward() = 0;
  // The application has saved and the run ends with `status`; the host is destroyed
  // next. Its display going from now on may end the process at once with that status:
  // nothing is left to save.
  virtual void runEnds(int status) = 0;
};

using DesktopHostFactory = std::function<std::unique_ptr<DesktopHost>()>;

// Installed by the executable; without one, --window is refused with a message.
void setDesktopHostFactory(DesktopHostFactory factory);

}  // namespace ui
