/*
 * Builds and styles the product's buttons and gives a button a single tap action held as a
 * function. The factories start from a custom button, apply a style, set the title or image and,
 * where they size the button, do that last, because the fit depends on the content. Accessory
 * buttons use the same action slot to report a tap to the delegate of the table they sit in.
 */
#include "app/toolkit/UIButton+OVStyle.h"

#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIView+Extras.h"
#include "app/toolkit/VerticalContentButton.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

// The margins count on both sides: a fitted 40 by 20 button grown by 12 and 5 becomes 64 by 30.
// Title, image and insets have to be set before the call.
void SizeToFitAndGrow(ui::Button& button, double horizontal, double vertical) {
  button.sizeToFit();
  ui::Rect bounds = button.bounds();
  bounds.size.width += 2 * horizontal;
  bounds.size.height += 2 * vertical;
  button.setBounds(bounds);
}

// The key a button's own tap action is registered under.
const void* ActionTarget(const ui::Button& button) { return &button; }

// The table and row are looked up at the time of the tap, so the button can be made before it is
// in a table and still names the right row after rows have moved. Without a table, row or delegate
// the tap does nothing.
void AttachAccessoryAction(ui::Button& button) {
  // The button holds the action, so a strong reference in it would keep the button alive forever.
  std::weak_ptr<ui::View> weakButton = button.shared_from_this();
  // This takes the button's only action slot; a later setAction() on the same button ends the
  // reporting to the table.
  setAction(button, [weakButton] {
    auto strong = weakButton.lock();
    if (!strong) return;
    auto table = superviewOfClass<ui::TableView>(*strong);
    if (!table) return;
    // The button's top left corner, in the table's coordinates, decides the row.
    auto point = strong->convertPointToView(strong->bounds().origin, table.get());
    auto indexPath = table->indexPathForRowAtPoint(point);
    if (!indexPath) return;
    if (auto delegate = table->delegate()) delegate->accessoryButtonTappedForRowWithIndexPath(table.get(), *indexPath);
  });
}

}  // namespace

void makeOVStyle(ui::Button& button) {
  button.titleLabel()->setFont(ui::Font::boldSystemFontOfSize(15));
  button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
  button.titleLabel()->setMinimumScaleFactor(0.8);
  roundCornerAndMask(button, 7);
  button.setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  button.setBackgroundColor(ovBarBackgroundColor());
}

void makeOVStyleSetup(ui::Button& button) {
  button.titleLabel()->setFont(ui::Font::boldSystemFontOfSize(15));
  roundCornerAndMask(button, 7);
  button.setTitleColor(ovTintColorDark(), ui::ControlStateNormal);
  button.setTitleColor(ovTintColorDarkBlue(), ui::ControlStateHighlighted);
  button.setBackgroundColor(ovTintColorOffwhite());
}

std::shared_ptr<ui::Button> ovButton() {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  makeOVStyle(*button);
  return button;
}

std::shared_ptr<ui::Button> ovButtonWithTitle(const std::string& title) {
  auto button = ovButton();
  button->setTitle(title, ui::ControlStateNormal);
  SizeToFitAndGrow(*button, 12, 5);
  return button;
}

std::shared_ptr<ui::Button> ovButtonWithImage(std::shared_ptr<ui::Image> image) {
  auto button = ovButton();
  button->setImage(std::move(image), ui::ControlStateNormal);
  SizeToFitAndGrow(*button, 12, 8);
  return button;
}

std::shared_ptr<ui::Button> ovButtonWithTitleImage(const std::string& title, std::shared_ptr<ui::Image> image) {
  auto button = ovButton();
  button->setTitle(title, ui::ControlStateNormal);
  button->setImage(std::move(image), ui::ControlStateNormal);
  // Set before sizing, so that the fitted width includes the insets.
  setImageTitleSpacingPadding(*button, 10, 3);
  SizeToFitAndGrow(*button, 12, 5);
  return button;
}

std::shared_ptr<ui::Button> ovThumbnailButtonWithImage(std::shared_ptr<ui::Image> image) {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  button->setImage(std::move(image), ui::ControlStateNormal);
  setBorderColorAndWidth(*button, ui::Color::blackColor(), 1);
  return button;
}

// With spacing 10 and padding 3, the image moves 5 points left and the title 5 right, which opens
// the gap of 10. The content insets of 8 a side make room for those 5 points and leave 3 beyond
// them.
void setImageTitleSpacingPadding(ui::Button& button, double spacing, double padding) {
  const double half = spacing / 2;
  button.setImageEdgeInsets({0, -half, 0, half});
  button.setTitleEdgeInsets({0, half, 0, -half});
  button.setContentEdgeInsets({0, half + padding, 0, half + padding});
}

ui::Button& setAction(ui::Button& button, std::function<void()> action) {
  // Removing first keeps a single registration however often the action is replaced.
  button.removeTarget(ActionTarget(button), ui::ControlEventTouchUpInside);
  // An empty action may be passed: the tap is then registered but does nothing.
  button.addTarget(ActionTarget(button), ui::ControlEventTouchUpInside, [action = std::move(action)](ui::Control&) {
    if (action) action();
  });
  return button;
}

std::shared_ptr<ui::Button> buttonCellAccessoryWithImage(std::shared_ptr<ui::Image> image) {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  button->setBackgroundColor(ui::Color::clearColor());
  button->setImage(std::move(image), ui::ControlStateNormal);
  button->sizeToFit();
  AttachAccessoryAction(*button);
  return button;
}

// Unlike the clear variant, this one has the product style and the grown size.
std::shared_ptr<ui::Button> ovButtonCellAccessoryWithImage(std::shared_ptr<ui::Image> image) {
  auto button = ovButtonWithImage(std::move(image));
  AttachAccessoryAction(*button);
  return button;
}

std::shared_ptr<VerticalContentButton> ovVerticalButtonWithTitleImage(const std::string& title,
                                                                      std::shared_ptr<ui::Image> image) {
  auto button = VerticalContentButton::create(ui::ButtonType::Custom);
  makeOVStyle(*button);
  // These lines replace the font size and shrink limit that makeOVStyle() has just set, so they
  // must follow it.
  button->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(14));
  button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  button->titleLabel()->setMinimumScaleFactor(0.7);
  button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  // The platform's light grey.
  button->setTitleColor(ui::Color::colorWithWhiteAlpha(2.0 / 3, 1), ui::ControlStateHighlighted);
  button->setTitle(title, ui::ControlStateNormal);
  button->setImage(std::move(image), ui::ControlStateNormal);
  return button;
}
