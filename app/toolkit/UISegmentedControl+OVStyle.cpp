/*
 * Colours segmented controls in two looks, each giving the normal state a bold font with a title
 * colour and the selected state a colour alone.
 */
#include "app/toolkit/UISegmentedControl+OVStyle.h"

#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Font.h"

void makeOVDarkStyle(ui::SegmentedControl& control) {
  control.setBackgroundColor(ovTintColorOffwhite());
  control.setTintColor(ovTintColorDark());
  control.setSelectedSegmentTintColor(ovTintColorDarker());
  control.setTitleTextAttributes({ui::Font::boldSystemFontOfSize(14), ovTintColorDarkBlueLighter()},
                                 ui::ControlStateNormal);
  control.setTitleTextAttributes({nullptr, ui::Color::whiteColor()}, ui::ControlStateSelected);
}

void makeOVTableTabsStyle(ui::SegmentedControl& control) {
  // Unlike makeOVDarkStyle, this look leaves the tint and the selected segment's tint as they
  // were.
  control.setBackgroundColor(ovTintColorDark());
  control.setTitleTextAttributes({ui::Font::boldSystemFontOfSize(14), ui::Color::whiteColor()}, ui::ControlStateNormal);
  control.setTitleTextAttributes({nullptr, ovTintColorDarkBlueLighter()}, ui::ControlStateSelected);
}
