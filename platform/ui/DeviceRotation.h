// The device turned a quarter, as a phone held the other way. Every window takes the
// new screen size, and every screen in it follows: the root and each one presented over
// it, down to the topmost alert or sheet, hear viewWillTransitionToSize first, then are
// laid out again over the new size as they were placed when presented (a popover by its
// anchor, a screen over the current context over its presenter, a form sheet centred,
// the rest whole).
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/Geometry.h"

namespace ui {

class Window;

// The window takes `size`, and the screens in it follow.
void transitionWindowToSize(Window& window, Size size);

// The screen's width and height trade places and every window follows; the new size.
Size rotateScreen();

}  // namespace ui
