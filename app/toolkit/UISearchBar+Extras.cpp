/*
 * Finds the first text field or button in the bar's view tree and switches it; without one,
 * nothing happens.
 */
#include "app/toolkit/UISearchBar+Extras.h"

#include "app/toolkit/UIView+Extras.h"

void setSearchBarEnabled(ui::SearchBar& bar, bool enabled) {
  if (auto field = subviewOfClass<ui::TextField>(bar)) field->setEnabled(enabled);
}

void setSearchBarCancelEnabled(ui::SearchBar& bar, bool enabled) {
  if (auto cancel = subviewOfClass<ui::Button>(bar)) cancel->setEnabled(enabled);
}
