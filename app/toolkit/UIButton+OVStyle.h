// The product's button looks and a block-based tap action.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

// Bold 15 pt white title that shrinks to 0.8 to fit, radius 7 corners, bar-coloured background.
void makeOVStyle(ui::Button& button);
// Bold 15 pt tint titles (dark blue when highlighted), radius 7 corners, off-white background.
void makeOVStyleSetup(ui::Button& button);

std::shared_ptr<ui::Button> ovButton();
// Sized to fit, then grown by 12 points left and right and 5 at the top and bottom.
std::shared_ptr<ui::Button> ovButtonWithTitle(const std::string& title);
// Sized to fit, then grown by 12 points left and right and 8 at the top and bottom.
std::shared_ptr<ui::Button> ovButtonWithImage(std::shared_ptr<ui::Image> image);
std::shared_ptr<ui::Button> ovButtonWithTitleImage(const std::string& title, std::shared_ptr<ui::Image> image);
std::shared_ptr<ui::Button> ovThumbnailButtonWithImage(std::shared_ptr<ui::Image> image);

// Puts `spacing` between image and title and `padding` beyond them.
void setImageTitleSpacingPadding(ui::Button& button, double spacing, double padding);

// The one tap action of the button (touch up inside); a new block replaces the old.
ui::Button& setAction(ui::Button& button, std::function<void()> action);

// A clear button with the image that, tapped in a table row, tells the table's delegate
// that the row's accessory button was tapped.
std::shared_ptr<ui::Button> buttonCellAccessoryWithImage(std::shared_ptr<ui::Image> image);
std::shared_ptr<ui::Button> ovButtonCellAccessoryWithImage(std::shared_ptr<ui::Image> image);

class VerticalContentButton;
// A custom image-over-title button in the product style: bold 14 pt white titles (light
// grey while highlighted) that shrink to 0.7 to fit. Not sized to fit.
std::shared_ptr<VerticalContentButton> ovVerticalButtonWithTitleImage(const std::string& title,
                                                                      std::shared_ptr<ui::Image> image);
