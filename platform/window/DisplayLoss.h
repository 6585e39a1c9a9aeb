// The window's display can go away under a running program (its X server ends). Xlib
// would then end the process from inside whichever call noticed, by exit() with the
// program's threads still at work, which can leave it hanging instead of ending. Watched,
// the loss is only noted: Xlib's calls on that display return at once from then on, and
// the window, asking each frame, ends the run itself.
//
// Thread safety: watchDisplayLoss on the main thread; the flag may be read anywhere.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace desktop {

// Notes in `lost` when the display of `window` goes away. Nothing for displays that are
// not X11 (the offscreen driver has none to lose). `lost` must outlive the display.
void watchDisplayLoss(SDL_Window* window, std::atomic<bool>* lost);

// Everything is saved and the run ends with `status`: from now on a display connection
// of the process that breaks (the watched one or SDL's others, in whatever call meets
// it) ends the process at once with that status. Xlib would otherwise go on without the
// connection, and a call that waits for an answer or an event from the server (a
// window's release waits for its unmapping) would wait for ever; or end the process by
// exit() from inside SDL, with its threads still at work.
void exitOnDisplayLoss(int status);

// A last look at the watched display once the window is gone, which may have gone with no
// window left to notice: the server has taken the window's release, and what it answers
// is handled now. The display stays open for the process's end.
void finishWithDisplay(const std::atomic<bool>& lost);

// Looks whether the display is still there, so that `lost` is up to date: GL calls may
// have found the connection broken without Xlib noticing. Mesa's software swap would
// then write the frame in chunks of no lines, for ever; so the window asks before each
// swap.
void checkDisplay(SDL_Window* window);

// The window can also go away while its display stays: a desktop (or a tool such as
// xdotool) destroys it from outside. Xlib would end the process on the first request
// that names it, with an X error and status 1; watched, such errors are swallowed for
// that window and its loss is noted, as is its DestroyNotify, which SDL hands over as a
// window-manager event. Nothing for displays that are not X11.
void watchWindowLoss(SDL_Window* window);
// Whether `event` says that the watched window was destroyed; notes it if so.
bool noteWindowLoss(const SDL_Event& event);
// Whether the watched window is gone.
bool windowLost();
// The X server's time (its milliseconds, on the machine's monotonic clock for a local
// server) of a pointer event that SDL hands over as a window-manager event just before
// the mouse event it makes of it; nothing for other events and other drivers.
std::optional<uint32_t> pointerEventServerTime(const SDL_Event& event);
// Waits until the display has answered every request so far, so that the errors they
// bring are handled now; nothing for displays that are not X11.
void syncDisplay(SDL_Window* window);

}  // namespace desktop
