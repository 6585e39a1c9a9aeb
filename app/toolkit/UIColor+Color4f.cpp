/*
 * Converts colours both ways between the platform's object and the shared record, whose channels
 * are floats, so reading a platform colour back narrows its doubles.
 */
#include "app/toolkit/UIColor+Color4f.h"

std::shared_ptr<const ui::Color> colorWithColor4f(const Color& color) {
  return ui::Color::colorWithRedGreenBlueAlpha(color.r, color.g, color.b, color.a);
}

Color Color4f(const ui::Color& color) {
  double r = 0, g = 0, b = 0, a = 0;
  if (!color.getRedGreenBlueAlpha(&r, &g, &b, &a)) {
    // A pattern has no components: all zero, not valid.
    Color none;
    none.a = 0;
    return none;
  }
  return Color(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}
