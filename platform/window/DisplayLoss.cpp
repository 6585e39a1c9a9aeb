// Apart from the window's other code: Xlib's headers define words such as None and
// Status as macros.
#include "platform/window/DisplayLoss.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace desktop {

namespace {

// The status the process ends with when a display breaks after everything was saved;
// -1 before.
std::atomic<int> g_exitStatus{-1};

// Process-wide: Xlib calls it for every connection, before the connection's own exit
// handler. Xlib's own handler would print two lines of its own; the window says it in one.
int OnIOError(Display*) {
  const int status = g_exitStatus.load();
  if (status >= 0) {
    std::fflush(nullptr);
    _exit(status);
  }
  return 0;
}

// Returning lets the program go on without the connection.
void DisplayLost(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

// The window's X11 display, or null on another driver.
Display* X11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// The watched window, and whether it has gone. Kept for the process's life: errors about
// the window may arrive while it is being released, after its owner has gone.
std::atomic<::Window> g_watched{0};
std::atomic<bool> g_windowLost{false};
XErrorHandler g_previousHandler = nullptr;
// The display watched for loss, until the video subsystem closes it.
std::atomic<Display*> g_display{nullptr};

int OnXError(Display* display, XErrorEvent* error) {
  const ::Window watched = g_watched.load();
  if (watched && error->resourceid == watched &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    g_windowLost.store(true);
    return 0;
  }
  return g_previousHandler ? g_previousHandler(display, error) : 0;
}

}  // namespace

void watchWindowLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_watched.store(info.info.x11.window);
  g_windowLost.store(false);
  static const bool installed = [] {
    g_previousHandler = XSetErrorHandler(OnXError);
    return true;
  }();
  (void)installed;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool noteWindowLoss(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify || !g_watched.load() || x.xdestroywindow.window != g_watched.load()) return false;
  g_windowLost.store(true);
  return true;
}

bool windowLost() { return g_windowLost.load(); }

std::optional<uint32_t> pointerEventServerTime(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return {};
  const XEvent& x = event.syswm.msg->msg.x11.event;
  switch (x.type) {
    case ButtonPress:
    case ButtonRelease:
      return static_cast<uint32_t>(x.xbutton.time);
    case MotionNotify:
      return static_cast<uint32_t>(x.xmotion.time);
    default:
      return {};
  }
}

void syncDisplay(SDL_Window* window) {
  if (Display* display = X11Display(window)) XSync(display, False);
}

void watchDisplayLoss(SDL_Window* window, std::atomic<bool>* lost) {
  Display* display = X11Display(window);
  if (!display) return;
  XSetIOErrorHandler(OnIOError);
  XSetIOErrorExitHandler(display, DisplayLost, lost);
  g_display.store(display);
}

void exitOnDisplayLoss(int status) { g_exitStatus.store(status < 0 ? 1 : status); }

void finishWithDisplay(const std::atomic<bool>& lost) {
  // Xlib complains of any request on a connection it knows is broken, and of the first
  // one that does not fit behind output the connection could not take: output goes first.
  if (Display* display = g_display.exchange(nullptr); display && !lost) {
    XFlush(display);
    if (!lost) XSync(display, False);
  }
}

void checkDisplay(SDL_Window* window) {
  // A flush reads what the server sent and meets a broken connection, which Xlib then
  // reports to the handler above.
  if (Display* display = X11Display(window)) XFlush(display);
}

}  // namespace desktop
