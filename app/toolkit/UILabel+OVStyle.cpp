/*
 * Gives labels the header look, fills them with number-and-unit texts and colours progress views.
 * Both unit text setters go through one helper and differ only in the dark flag.
 */
#include "app/toolkit/UILabel+OVStyle.h"

#include "app/toolkit/AttributedUnitText.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Font.h"

namespace {

void SetUnitText(ui::Label& label, const std::string& text, bool dark) {
  // The size is read from the font the label has at this call, so set the font first.
  label.setAttributedText(attStringForNumUnitStringPointSizeDarkContent(text, label.font()->pointSize(), dark));
}

}  // namespace

void makeOVHeaderStyle(ui::Label& label) {
  label.setFont(ui::Font::boldSystemFontOfSize(16));
  label.setTextColor(ovBarBackgroundColor());
  label.setShadowOffset({0, 0});
  label.setBackgroundColor(ui::Color::clearColor());
}

void setUnitText(ui::Label& label, const std::string& text) { SetUnitText(label, text, false); }
void setDarkUnitText(ui::Label& label, const std::string& text) { SetUnitText(label, text, true); }

void makeOVStyle(ui::ProgressView& progress) {
  progress.setTrackTintColor(ovTintColorDark()->colorWithAlphaComponent(0.9));
  progress.setProgressTintColor(ovTintColor());
}
