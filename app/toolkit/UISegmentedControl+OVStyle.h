// The product's segmented control looks.
#pragma once

#include "platform/ui/Control.h"

// Off-white with dark blue bold 14 pt titles, white on the darker tint when selected.
void makeOVDarkStyle(ui::SegmentedControl& control);
// Tabs over a table: tint background, white bold 14 pt titles, dark blue when selected.
void makeOVTableTabsStyle(ui::SegmentedControl& control);
