// Escape that no responder took: the way out of the screen on top of a window.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "platform/ui/Responder.h"

namespace ui {

class Window;

// Whether a key among the presses is Escape.
bool IsEscape(const std::vector<Press>& presses);

// Leaves the screen on top of the window by its own way out, the first of: its search's
// Cancel, its bar's Cancel, back in its stack, the item at the left of a presented
// stack's root (where the application puts the way back to the map), else closing the
// presented screen. The window's root screen, with nothing presented, has no way out.
// Whether anything happened.
bool LeaveTopScreen(Window& window);

}  // namespace ui
