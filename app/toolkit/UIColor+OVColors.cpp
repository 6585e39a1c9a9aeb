#include "app/toolkit/UIColor+OVColors.h"

namespace {

struct Palette {
  std::shared_ptr<const ui::Color> overlayText;
};

const Palette& SharedPalette() {
  static const Palette palette = [] {
    Palette p;
    p.overlayText = ui::Color::whiteColor();
    return p;
  }();
  return palette;
}

}  // namespace

std::shared_ptr<const ui::Color> ovOverlayTextColor() { return SharedPalette().overlayText; }
