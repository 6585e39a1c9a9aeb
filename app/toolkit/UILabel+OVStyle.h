// The product's header label look and number-and-unit label texts.
#pragma once

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

// Bold 16 pt in the bar colour on a clear background.
void makeOVHeaderStyle(ui::Label& label);
// A number-and-unit text (such as a formatted distance) in light colours for dark
// backgrounds, at the label's font size.
void setUnitText(ui::Label& label, const std::string& text);
// The same in dark colours for light backgrounds.
void setDarkUnitText(ui::Label& label, const std::string& text);

// Dark tint track at alpha 0.9 under the tint colour.
void makeOVStyle(ui::ProgressView& progress);
