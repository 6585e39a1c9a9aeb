// The application in a desktop window (`--window`): an SDL2 window with an OpenGL ES 2
// context through EGL, on whose display and share group every GL context of the views
// is made, so the window composes the map's texture without reading it back.
//
// Each frame, on the main run loop (timers and the display link fire there too): the
// desktop's events become touches, presses and host commands (see InputMapper.h); the
// views drawn with cairo are painted into two planes, the views below the first GL view
// and those above it (only when something changed); then the lower plane, the GL view's
// texture (after its fence) and the upper plane are drawn with premultiplied blending
// into a framebuffer of the window's size, which is read into the window's surface and
// put on the screen (on X11 through shared memory). The context lives on a hidden window
// of its own. A frame that would show what the last one showed (no new frame of the GL
// view, nothing repainted, no word from the desktop that the window needs drawing) is
// neither drawn nor shown. A screenshot reads the composed frame before it is shown, so
// it shows what the next frame shows. When the window's display cannot share with the
// views' contexts, the key window is drawn whole, GL pixels read back, as a snapshot is.
//
// The window opens at the zoom asked for, else at the largest zoom up to 1 at which it fits
// the display's usable area. A person may resize it: the screen is scaled to the new
// size, its aspect kept (the window is given the size the screen takes in it). A window
// manager that gives it another size (maximised, full screen) has the screen scaled to
// fit and centred in it, the rest of the window cleared; the pointer keeps to the screen.
//
// Under SDL's "offscreen" video driver (SDL_VIDEODRIVER=offscreen) it needs no display
// server at all. When its display goes away (the X server ends), the application saves
// and the run ends, with one line on stderr.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/launcher/DesktopHost.h"

namespace desktop {

std::unique_ptr<ui::DesktopHost> makeDesktopWindow();

// Installs makeDesktopWindow as the launcher's --window host.
void installDesktopWindow();

// What a window has shown since it opened: every frame it put on the screen, and those that showed
// a new frame of its GL view (the map's frame rate, for benchmarks). Zero for a host of
// another kind.
struct FrameCounts {
  uint64_t shown = 0;
  uint64_t glFrames = 0;
};
FrameCounts frameCounts(const ui::DesktopHost& host);

}  // namespace desktop
