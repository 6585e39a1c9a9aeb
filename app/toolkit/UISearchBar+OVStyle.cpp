/*
 * Sets a search bar's colours, border and typing behaviour; the outline look applies the plain one
 * first and then frames the field.
 */
#include "app/toolkit/UISearchBar+OVStyle.h"

#include "app/base/DeviceIdiom.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIView+Extras.h"

void makeOVStyle(ui::SearchBar& bar) {
  bar.setBarStyle(ui::BarStyle::Default);
  if (auto field = bar.searchTextField()) {
    field->traits().autocorrectionType = ui::TextAutocorrectionType::No;
    field->setReturnKeyType(ui::ReturnKeyType::Done);
  }
  bar.setTranslucent(IsPadDevice());
  bar.setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  bar.setTintColor(ovTintColorDark());
  bar.setBarTintColor(ovBarBackgroundColor());
  setBorderColorAndWidth(bar, blendWithColor(*ovBarBackgroundColor(), *ui::Color::colorWithWhiteAlpha(1, 0.89)), 1);
  // This looks the field up in the view tree, apart from searchTextField above; whichever finds
  // nothing skips its own settings.
  if (auto field = subviewOfClass<ui::TextField>(bar)) field->setBackgroundColor(ui::Color::whiteColor());
}

void makeOVStyleOutline(ui::SearchBar& bar) {
  makeOVStyle(bar);
  if (auto field = bar.searchTextField()) {
    setBorderColorAndWidth(*field, ovTintColor(), 1.5);
    // A radius above 0 also turns on masking to the field's bounds.
    roundCornerAndMask(*field, 7);
  }
}
