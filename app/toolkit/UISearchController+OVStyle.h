// The product's search controller look.
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/SearchController.h"

// The bar's look; on phones also the bar colour behind the status bar while searching.
void makeOVStyle(ui::SearchController& controller);
