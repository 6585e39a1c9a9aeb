// The product's colour palette. Screens take their colours from here rather than from
// values of their own. The palette is built once, on first use, from the device's idiom and
// its Reduce Transparency setting as they are then; every accessor returns the same colour
// object on every call, and some entries are the very same object as others.
//
// Thread safety: any thread may ask; the palette is built once and never changes
// afterwards (ovColorsRebuildForTesting aside, which tests call on the main thread while
// nothing else reads the palette).
#pragma once

#include <memory>

#include "platform/ui/Color.h"

std::shared_ptr<const ui::Color> ovTintColor();
std::shared_ptr<const ui::Color> ovTintColorDark();
std::shared_ptr<const ui::Color> ovTintColorDarker();
std::shared_ptr<const ui::Color> ovTintColorDarkBlue();
std::shared_ptr<const ui::Color> ovTintColorDarkBlueLighter();
std::shared_ptr<const ui::Color> ovTintColorRed();
std::shared_ptr<const ui::Color> ovTintColorOffwhite();
// Text drawn over the map: white.
std::shared_ptr<const ui::Color> ovOverlayTextColor();
std::shared_ptr<const ui::Color> ovOverlayBackgroundColor();
std::shared_ptr<const ui::Color> ovSectionHeaderBackgroundColor();
std::shared_ptr<const ui::Color> ovViewControllerMultiLayerBackgroundColor();
std::shared_ptr<const ui::Color> ovCellBackgroundColor();
std::shared_ptr<const ui::Color> ovCellGrayBackgroundColor();
std::shared_ptr<const ui::Color> ovViewControllerSingleLayerBackgroundColor();
std::shared_ptr<const ui::Color> ovHeaderBackgroundColor();
std::shared_ptr<const ui::Color> ovBarBackgroundColor();
std::shared_ptr<const ui::Color> ovStatusBackgroundColor();
std::shared_ptr<const ui::Color> ovCellGreenBackgroundColor();

// `color` composited over `under`; the channels are not divided by the result alpha.
// A grey reads its level on all three channels.
std::shared_ptr<const ui::Color> blendWithColor(const ui::Color& color, const ui::Color& under);

// Test hook: builds the palette again from the device options as they are now.
void ovColorsRebuildForTesting();
