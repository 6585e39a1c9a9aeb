// The product's colour palette. Screens take their colours from here rather than from
// values of their own. The palette is built once, on first use, and every accessor
// returns the same colour object on every call.
//
// Thread safety: any thread may ask; the palette is built once under the language's
// static-initialisation guard and never changes afterwards.
#pragma once

#include <memory>

#include "platform/ui/Color.h"

// Text drawn over the map: white.
std::shared_ptr<const ui::Color> ovOverlayTextColor();
