/*
 * Picks the weight from the end of the name alone, case included: "Arial-BoldItalic" gives the
 * regular face.
 */
#include "platform/ui/FontNames.h"

#include <string_view>

namespace ui {

std::shared_ptr<const Font> fontWithNameSize(const std::string& name, double pointSize) {
  constexpr std::string_view kBold = "-Bold";
  // The size test keeps the subtraction from wrapping round on names shorter than the suffix.
  const bool bold = name.size() >= kBold.size() && name.compare(name.size() - kBold.size(), kBold.size(), kBold) == 0;
  return bold ? Font::boldSystemFontOfSize(pointSize) : Font::systemFontOfSize(pointSize);
}

}  // namespace ui
