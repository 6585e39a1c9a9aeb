/*
 * Builds a header bar from a bold white label and, on request, a button at the opposite edge. Both
 * text setters keep the raw string along with a flag for its casing and give the label the form to
 * show, so text() returns what the caller passed in. The label is made in initialize, and the
 * methods after it use it without a check, so initialize has to run first.
 */
#include "app/toolkit/OVSectionHeaderView.h"

#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ns/String.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"

std::shared_ptr<OVSectionHeaderView> OVSectionHeaderView::create(ui::Rect frame) {
  auto view = make<OVSectionHeaderView>();
  view->setFrame(frame);
  return view;
}

void OVSectionHeaderView::initialize() {
  setBackgroundColor(ovSectionHeaderBackgroundColor());
  titleLabel_ = ui::Label::create();
  titleLabel_->setFont(ui::Font::boldSystemFontOfSize(14));
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  titleLabel_->setOpaque(false);
  titleLabel_->setTextColor(ui::Color::whiteColor());
  titleLabel_->setText(asWritten_ ? text_ : ns::uppercase(text_));
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(titleLabel_);
  auto guide = safeAreaLayoutGuide();
  // Only position is constrained; the label's size comes from its own text and font. The safe area
  // guide keeps the title clear of a display cutout in landscape.
  ui::LayoutConstraint::activateConstraints({
      titleLabel_->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor(), 16),
      titleLabel_->centerYAnchor().constraintEqualToAnchor(guide->centerYAnchor()),
  });
}

void OVSectionHeaderView::setText(const std::string& text) {
  text_ = text;
  asWritten_ = false;
  titleLabel_->setText(ns::uppercase(text_));
}

void OVSectionHeaderView::setTextAsWritten(const std::string& text) {
  text_ = text;
  asWritten_ = true;
  titleLabel_->setText(text_);
}

void OVSectionHeaderView::setEditOptionWithTitleAndAction(const std::string& title, std::function<void()> action) {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  button->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
  button->setTitleColor(ovTintColor(), ui::ControlStateNormal);
  button->setTitle(title, ui::ControlStateNormal);
  setAction(*button, std::move(action));
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(button);
  auto guide = safeAreaLayoutGuide();
  // The constant is added to the guide's edge, so -10 places the button 10 points inside it.
  ui::LayoutConstraint::activateConstraints({
      button->trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor(), -10),
      button->centerYAnchor().constraintEqualToAnchor(guide->centerYAnchor()),
  });
  editButton_ = button;
  titleLabel_->setFont(ui::Font::boldSystemFontOfSize(15));
}
