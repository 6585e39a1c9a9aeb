// The product's search bar looks.
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/SearchController.h"

// Bar-coloured with a thin lighter edge, dark tint, a white field without autocorrection
// and a Done key; translucent on tablets only.
void makeOVStyle(ui::SearchBar& bar);
// makeOVStyle with the field framed in the tint colour.
void makeOVStyleOutline(ui::SearchBar& bar);
