/*
 * Lays out a table row of equally wide buttons in a horizontal stack that the caller fills. Both
 * titled variants make the same kind of vertical button and pass it to addButton; one wires up a
 * closure, the other a target with its action. Adding appends to what the row already holds, so a
 * caller that fills it anew calls removeAllButtons first.
 */
#include "app/toolkit/OVButtonsTableViewCell.h"

#include <vector>

#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/VerticalContentButton.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"

std::shared_ptr<OVButtonsTableViewCell> OVButtonsTableViewCell::create(const std::string& reuseIdentifier) {
  return make<OVButtonsTableViewCell>(ui::TableViewCellStyle::Default, reuseIdentifier);
}

void OVButtonsTableViewCell::initialize() {
  OVTableViewCell::initialize();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setSeparatorInset({});
  setLayoutMargins({});
  auto content = contentView();
  buttonView_ = ui::StackView::create();
  buttonView_->setAxis(ui::LayoutConstraintAxis::Horizontal);
  // Widths do not depend on the titles: in a row 320 points wide, three buttons share 320 - 16 for
  // the margins - 16 for the spacing = 288, so each gets 96.
  buttonView_->setDistribution(ui::StackViewDistribution::FillEqually);
  buttonView_->setSpacing(8);
  buttonView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(buttonView_);
  for (const char* format : {"H:|-8-[buttonView]-8-|", "V:|-8-[buttonView]-8-|"}) {
    content->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, {{"buttonView", buttonView_}}));
  }
  if (IsPadDevice()) {
    content->setBackgroundColor(ovTintColorOffwhite()->colorWithAlphaComponent(0.5));
  } else {
    setBackgroundColor(ovTintColorOffwhite());
  }
}

size_t OVButtonsTableViewCell::buttonCount() const { return buttonView_->arrangedSubviews().size(); }

void OVButtonsTableViewCell::removeAllButtons() {
  // Loops over a copy, because each removal changes the stack's own list.
  for (const auto& button : std::vector<std::shared_ptr<ui::View>>(buttonView_->arrangedSubviews())) {
    buttonView_->removeArrangedSubview(button.get());
    // As in UIKit, leaving the arranged list does not take a view out of the hierarchy; without
    // this step the old button would stay on screen.
    button->removeFromSuperview();
  }
}

void OVButtonsTableViewCell::addButton(std::shared_ptr<ui::View> button) {
  // Otherwise constraints derived from the button's frame would compete with those of the stack.
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  buttonView_->addArrangedSubview(std::move(button));
}

// title is looked up as a localization key, and the button is returned so the caller can adjust it
// once it is in the row.
std::shared_ptr<ui::Button> OVButtonsTableViewCell::addButtonWithTitleImageAction(const std::string& title,
                                                                                  std::shared_ptr<ui::Image> image,
                                                                                  std::function<void()> action) {
  auto button = ovVerticalButtonWithTitleImage(LocalizedString(title), std::move(image));
  button->setBackgroundColor(ovTintColorDarkBlueLighter());
  setAction(*button, std::move(action));
  addButton(button);
  return button;
}

std::shared_ptr<ui::Button> OVButtonsTableViewCell::addButtonWithTitleImageTargetAction(
    const std::string& title, std::shared_ptr<ui::Image> image, const void* target, ui::Control::Action action) {
  auto button = ovVerticalButtonWithTitleImage(LocalizedString(title), std::move(image));
  button->addTarget(target, ui::ControlEventTouchUpInside, std::move(action));
  addButton(button);
  return button;
}
