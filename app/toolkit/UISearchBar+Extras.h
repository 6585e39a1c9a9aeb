// Enabling a search bar's field and its cancel button.
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/SearchController.h"

void setSearchBarEnabled(ui::SearchBar& bar, bool enabled);
void setSearchBarCancelEnabled(ui::SearchBar& bar, bool enabled);
