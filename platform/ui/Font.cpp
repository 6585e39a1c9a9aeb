#include "platform/ui/Font.h"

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

}  // namespace ui
