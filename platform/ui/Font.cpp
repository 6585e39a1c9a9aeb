/*
 * Describes a font as a weight and a size and works out its metrics on each call, multiplying the
 * em fractions of the primary FontFace by the point size. When that face cannot be loaded, fixed
 * fractions take its place, so layout still gets usable numbers.
 */
#include "platform/ui/Font.h"

#include "platform/ui/FontFace.h"

namespace ui {

Font::Font(bool bold, double pointSize)
    : bold_(bold), fontName_(bold ? "DejaVuSans-Bold" : "DejaVuSans"), pointSize_(pointSize) {}

std::shared_ptr<const Font> Font::systemFontOfSize(double pointSize) {
  return std::make_shared<const Font>(false, pointSize);
}

std::shared_ptr<const Font> Font::boldSystemFontOfSize(double pointSize) {
  return std::make_shared<const Font>(true, pointSize);
}

std::shared_ptr<const Font> Font::fontWithSize(double pointSize) const {
  return std::make_shared<const Font>(bold_, pointSize);
}

double Font::ascender() const {
  const FontFace* face = FontFace::primary(bold_);
  return face ? face->ascender() * pointSize_ : 0.8 * pointSize_;
}

double Font::descender() const {
  const FontFace* face = FontFace::primary(bold_);
  return face ? face->descender() * pointSize_ : -0.2 * pointSize_;
}

double Font::leading() const {
  const FontFace* face = FontFace::primary(bold_);
  return face ? face->lineGap() * pointSize_ : 0;
}

// The descender is negative, so subtracting it adds the depth below the baseline: with the fixed
// fractions, 10 points give 8 + 2 + 0 = 10.
double Font::lineHeight() const { return ascender() - descender() + leading(); }

double Font::capHeight() const {
  const FontFace* face = FontFace::primary(bold_);
  return face ? face->capHeight() * pointSize_ : 0.7 * pointSize_;
}

double Font::xHeight() const {
  const FontFace* face = FontFace::primary(bold_);
  return face ? face->xHeight() * pointSize_ : 0.5 * pointSize_;
}

}  // namespace ui
