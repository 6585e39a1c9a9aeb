/*
 * Builds the colour palette once and hands out its entries. The accessors all go through
 * SharedPalette(), which fills a single slot on first use, and BuildPalette() picks translucent or
 * mostly opaque backgrounds by device. Later changes to the device's settings are not noticed, as
 * nothing but the test hook fills the slot again.
 */
#include "app/toolkit/UIColor+OVColors.h"

#include <cstring>
#include <mutex>

#include "app/base/DeviceIdiom.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "platform/ui/Device.h"

namespace {

using ColorPtr = std::shared_ptr<const ui::Color>;

struct Palette {
  ColorPtr tint, tintDark, tintDarker, tintDarkBlue, tintDarkBlueLighter, tintRed, tintOffwhite;
  ColorPtr overlayText, overlayBackground, sectionHeaderBackground;
  ColorPtr multiLayerBackground, cellBackground, cellGrayBackground, singleLayerBackground;
  ColorPtr headerBackground, barBackground, statusBackground, cellGreenBackground;
};

// Goes through the shared record's parser, so these texts are read just as the swatch picker's
// defaults are.
ColorPtr Hex(const char* text) {
  Color color;
  color.Parse(text, text + std::strlen(text));
  return colorWithColor4f(color);
}

ColorPtr RGB(double r, double g, double b, double a) { return ui::Color::colorWithRedGreenBlueAlpha(r, g, b, a); }

// The order of the assignments matters: several entries are derived from earlier ones or share
// their object, and reading one before it is set would give a null colour.
Palette BuildPalette() {
  Palette p;
  p.tint = Hex("#9FC729");
  p.tintDark = Hex("#399675");
  p.tintDarker = RGB(0.161, 0.49, 0.435, 1);
  p.tintDarkBlue = Hex("#082C37");
  p.tintDarkBlueLighter = Hex("#15404E");
  p.tintRed = RGB(0.9, 0.1, 0.1, 1);
  p.tintOffwhite = RGB(0.949, 0.937, 0.914, 1);
  p.overlayText = ui::Color::whiteColor();
  p.overlayBackground = p.tintDarkBlue->colorWithAlphaComponent(0.9);
  p.sectionHeaderBackground = p.tintDarker;

  if (IsPadDevice()) {
    // With Reduce Transparency on, cells become fully opaque, while the multi-layer background
    // only goes from 0.7 to 0.8.
    const bool opaque = ui::AccessibilityIsReduceTransparencyEnabled();
    p.multiLayerBackground = ui::Color::colorWithWhiteAlpha(1, opaque ? 0.8 : 0.7);
    p.cellBackground = opaque ? ui::Color::whiteColor() : ui::Color::colorWithWhiteAlpha(1, 0.75);
    p.cellGrayBackground = RGB(0.95, 0.95, 0.95, opaque ? 1 : 0.75);
    p.singleLayerBackground = ui::Color::colorWithWhiteAlpha(1, 0.9);
    p.headerBackground = p.tintDarkBlue->colorWithAlphaComponent(0.9);
    // Header and background are flattened into one colour, so a bar looks like a header lying on
    // that background. Alpha 0.9 over 0.7 gives 0.97.
    p.barBackground = blendWithColor(*p.headerBackground, *p.multiLayerBackground);
    p.statusBackground = p.barBackground;
    p.cellGreenBackground = RGB(0.6, 0.9, 0.6, 0.65);
  } else {
    p.multiLayerBackground = p.tintOffwhite;
    p.cellBackground = ui::Color::whiteColor();
    p.cellGrayBackground = RGB(0.95, 0.95, 0.95, 1);
    p.singleLayerBackground = ui::Color::whiteColor();
    p.headerBackground = p.tintDarkBlue;
    p.barBackground = p.headerBackground;
    // Here the status background is the 0.9 overlay colour, not the bar's colour as on the pad.
    p.statusBackground = p.overlayBackground;
    p.cellGreenBackground = RGB(0.6, 0.9, 0.6, 1);
  }
  return p;
}

// Built on first use; tests may rebuild it for another device.
std::shared_ptr<const Palette>& PaletteSlot() {
  static std::shared_ptr<const Palette> palette;
  return palette;
}

// Threads that arrive during the first build wait for it in call_once, so none sees an empty slot.
const Palette& SharedPalette() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!PaletteSlot()) PaletteSlot() = std::make_shared<const Palette>(BuildPalette());
  });
  return *PaletteSlot();
}

}  // namespace

void ovColorsRebuildForTesting() {
  // Uses up the one-time build first, so that from here on only the slot itself is replaced.
  SharedPalette();
  // Colours handed out earlier stay valid, because callers hold references of their own.
  PaletteSlot() = std::make_shared<const Palette>(BuildPalette());
}

std::shared_ptr<const ui::Color> blendWithColor(const ui::Color& color, const ui::Color& under) {
  double r1, g1, b1, a1, r2, g2, b2, a2;
  color.getRedGreenBlueAlpha(&r1, &g1, &b1, &a1);
  under.getRedGreenBlueAlpha(&r2, &g2, &b2, &a2);
  // The lower colour counts only as far as the upper one lets it through. For a channel of 0.2 at
  // alpha 0.9 over 1 at alpha 0.7, the result is 0.18 + 0.1 * 0.7 = 0.25.
  auto channel = [&](double c1, double c2) { return a1 * c1 + (1 - a1) * a2 * c2; };
  return ui::Color::colorWithRedGreenBlueAlpha(channel(r1, r2), channel(g1, g2), channel(b1, b2), a1 + a2 * (1 - a1));
}

// Each accessor returns its own reference to the entry, and whichever is called first triggers the
// build.
ColorPtr ovTintColor() { return SharedPalette().tint; }
ColorPtr ovTintColorDark() { return SharedPalette().tintDark; }
ColorPtr ovTintColorDarker() { return SharedPalette().tintDarker; }
ColorPtr ovTintColorDarkBlue() { return SharedPalette().tintDarkBlue; }
ColorPtr ovTintColorDarkBlueLighter() { return SharedPalette().tintDarkBlueLighter; }
ColorPtr ovTintColorRed() { return SharedPalette().tintRed; }
ColorPtr ovTintColorOffwhite() { return SharedPalette().tintOffwhite; }
ColorPtr ovOverlayTextColor() { return SharedPalette().overlayText; }
ColorPtr ovOverlayBackgroundColor() { return SharedPalette().overlayBackground; }
ColorPtr ovSectionHeaderBackgroundColor() { return SharedPalette().sectionHeaderBackground; }
ColorPtr ovViewControllerMultiLayerBackgroundColor() { return SharedPalette().multiLayerBackground; }
ColorPtr ovCellBackgroundColor() { return SharedPalette().cellBackground; }
ColorPtr ovCellGrayBackgroundColor() { return SharedPalette().cellGrayBackground; }
ColorPtr ovViewControllerSingleLayerBackgroundColor() { return SharedPalette().singleLayerBackground; }
ColorPtr ovHeaderBackgroundColor() { return SharedPalette().headerBackground; }
ColorPtr ovBarBackgroundColor() { return SharedPalette().barBackground; }
ColorPtr ovStatusBackgroundColor() { return SharedPalette().statusBackground; }
ColorPtr ovCellGreenBackgroundColor() { return SharedPalette().cellGreenBackground; }
