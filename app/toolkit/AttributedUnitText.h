// Number-and-unit texts drawn for labels: "12.5km" becomes a bold "12.5", a hair space and
// a smaller "km" in the secondary colour. The colours are the toolkit's palette's.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

#include "platform/ui/AttributedString.h"

// A number-and-unit text ("12.5km", "1h 5min", "1234m ±5") drawn for a label: numbers
// bold at the point size, units smaller in a secondary colour after a hair space. Dark
// content asks for black and grey (light backgrounds), otherwise the palette's overlay
// text colour and a light grey.
ui::AttributedString attStringForNumUnitStringPointSizeDarkContent(const std::string& text, double pointSize,
                                                                   bool darkContent);
