// Apart from the window's other code: Xlib's headers define words such as None and
// Status as macros.
#include "platform/window/DisplayLoss.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace desktop {

namespace {

// Xlib's own handler would print two lines of its own; the window says it in one.
int Quietly(Display*) { return 0; }

// Returning lets the program go on without the connection.
void DisplayLost(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

// The window's X11 display, or null on another driver.
Display* X11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace

void watchDisplayLoss(SDL_Window* window, std::atomic<bool>* lost) {
  Display* display = X11Display(window);
  if (!display) return;
  XSetIOErrorHandler(Quietly);
  XSetIOErrorExitHandler(display, DisplayLost, lost);
}

void checkDisplay(SDL_Window* window) {
  // A flush reads what the server sent and meets a broken connection, which Xlib then
  // reports to the handler above.
  if (Display* display = X11Display(window)) XFlush(display);
}

}  // namespace desktop
