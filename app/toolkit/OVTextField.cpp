/*
 * Styles a text field and narrows the area in which its text is laid out.
 */
#include "app/toolkit/OVTextField.h"

#include "app/toolkit/UIView+Extras.h"
#include "platform/ui/Font.h"

std::shared_ptr<OVTextField> OVTextField::create(ui::Rect frame) {
  auto field = make<OVTextField>();
  field->setFrame(frame);
  return field;
}

void OVTextField::initialize() {
  ui::TextField::initialize();
  setBorderStyle(ui::TextBorderStyle::None);
  setBackgroundColor(ui::Color::whiteColor());
  roundCornerAndMask(*this, 7);
  setBorderColorAndWidth(*this, ui::Color::grayColor(), 1);
  setFont(ui::Font::boldSystemFontOfSize(15));
}

ui::Rect OVTextField::textRectForBounds(ui::Rect bounds) const {
  // Takes 20 off the right, then 10 off each side: a width of 200 becomes 160, starting at 10.
  bounds.size.width -= 20;
  return ui::RectInset(bounds, 10, 0);
}
