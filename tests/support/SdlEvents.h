// Synthetic SDL mouse events, for tests of the desktop window's input mapping: what SDL
// would deliver for a button, a move of the pointer or a wheel notch, in window pixels.
// Header only: a test that uses it links the window library, which brings SDL.
#pragma once

#include <SDL2/SDL.h>

namespace testsupport {

inline SDL_Event SdlButton(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

inline SDL_Event SdlMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// `notches` up (positive) or down, with the pointer at x, y.
inline SDL_Event SdlWheel(int notches, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  return e;
}

}  // namespace testsupport
