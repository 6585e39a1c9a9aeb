/*
 * Builds a table row with an arrow button on each side of a wide title button, and lets the arrows
 * cycle through a list of activities. The list, the data loading and the options screen come from
 * one shared set of functions, each of which may be empty and is tested before its call. A tap on
 * an arrow runs step, which stores the new name in the settings, loads the datasets and then
 * redraws the title; refresh only redraws the title from the settings.
 */
#include "app/toolkit/OVActivityTableViewCell.h"

#include <algorithm>

#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UITableViewCell+Extras.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"

namespace {

ActivityRowServices& Services() {
  static ActivityRowServices services;
  return services;
}

constexpr double kArrowWidth = 50;

std::shared_ptr<ui::Button> ArrowButton(const char* name, ui::EdgeInsets insets) {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  auto image = ui::Image::named(name);
  button->setImage(image, ui::ControlStateNormal);
  button->setImageEdgeInsets(insets);
  // The stack lays its buttons out by their own sizes: padding makes the arrow's 50
  // points wide, and it holds on to them while the middle button takes the rest.
  const double pad = (kArrowWidth - (image ? image->size().width : 0)) / 2;
  // An image 20 points wide gets 15 on each side, 15 + 20 + 15 = 50; without an image the padding
  // alone makes up the 50.
  button->setContentEdgeInsets({0, pad, 0, pad});
  button->setContentHuggingPriorityForAxis(ui::LayoutPriorityRequired, ui::LayoutConstraintAxis::Horizontal);
  button->setContentCompressionResistancePriorityForAxis(ui::LayoutPriorityRequired,
                                                         ui::LayoutConstraintAxis::Horizontal);
  return button;
}

}  // namespace

void SetActivityRowServices(ActivityRowServices services) { Services() = std::move(services); }

const ActivityRowServices& InstalledActivityRowServices() { return Services(); }

std::shared_ptr<OVActivityTableViewCell> OVActivityTableViewCell::create(const std::string& reuseIdentifier) {
  return make<OVActivityTableViewCell>(ui::TableViewCellStyle::Default, reuseIdentifier);
}

void OVActivityTableViewCell::initialize() {
  OVTableViewCell::initialize();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setLayoutMargins({});
  hideSeparator(*this);
  auto content = contentView();

  auto container = ui::View::create();
  container->setBackgroundColor(ovTintColorDarkBlueLighter());
  roundCornerAndMask(*container, 7);
  container->setTranslatesAutoresizingMaskIntoConstraints(false);
  buttonView_ = ui::StackView::create();
  buttonView_->setAxis(ui::LayoutConstraintAxis::Horizontal);
  buttonView_->setSpacing(0);
  buttonView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(buttonView_);
  for (const char* format : {"H:|-0-[buttonView]-0-|", "V:|-0-[buttonView]-0-|"}) {
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, {{"buttonView", buttonView_}}));
  }
  content->addSubview(container);
  // The gap below is 0: at kRowHeight, 8 of the 58 points go to the gap above and 50 remain for
  // the buttons.
  for (const char* format : {"H:|-8-[containerView]-8-|", "V:|-8-[containerView]-0-|"}) {
    content->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, {{"containerView", container}}));
  }
  if (IsPadDevice()) {
    content->setBackgroundColor(ovTintColorOffwhite()->colorWithAlphaComponent(0.5));
  } else {
    setBackgroundColor(ovTintColorOffwhite());
  }

  // The cell owns the buttons and the buttons hold these closures, so a strong pointer captured
  // here would form a cycle and keep the cell alive. Each tap locks the weak one and does nothing
  // once the cell is gone.
  auto weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<OVActivityTableViewCell>(weak.lock()); };
  // Equal and opposite insets move the image 6 points left without changing its size; the right
  // arrow mirrors them.
  leftButton_ = ArrowButton("activity-arrow-left", {0, -6, 0, 6});
  setAction(*leftButton_, [self] {
    if (auto cell = self()) cell->selectPreviousActivity();
  });
  rightButton_ = ArrowButton("activity-arrow-right", {0, 6, 0, -6});
  setAction(*rightButton_, [self] {
    if (auto cell = self()) cell->selectNextActivity();
  });

  activityButton_ = ui::Button::create(ui::ButtonType::Custom);
  // No line limit, since updateActivity puts the hint on a second line.
  activityButton_->titleLabel()->setNumberOfLines(0);
  activityButton_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  activityButton_->titleLabel()->setMinimumScaleFactor(0.8);
  // Priority 1 for both hugging and compression makes this the button that stretches or shrinks,
  // against the arrows' required priorities.
  activityButton_->setContentHuggingPriorityForAxis(1, ui::LayoutConstraintAxis::Horizontal);
  activityButton_->setContentCompressionResistancePriorityForAxis(1, ui::LayoutConstraintAxis::Horizontal);
  updateActivity(SettingsManager::sharedManager()->activeActivity());
  // The function is looked up at the tap, so services installed after the row was built still take
  // effect.
  setAction(*activityButton_, [] {
    if (auto present = Services().presentActivityViewController) present();
  });

  addButton(leftButton_);
  addButton(activityButton_);
  addButton(rightButton_);
  ui::Rect f = frame();
  f.size.height = kRowHeight;
  setFrame(f);
}

void OVActivityTableViewCell::updateActivity(const std::string& name) {
  // A missing function counts as no options: the title then has one line and takes no taps.
  const bool configurable = Services().activityHasOptions && Services().activityHasOptions();
  ui::AttributedString title(LocalizedString(name), {ui::Font::boldSystemFontOfSize(20), ui::Color::whiteColor()});
  if (configurable) {
    title.appendString("\n" + LocalizedString("Activities.ConfigureHint"),
                       {ui::Font::boldSystemFontOfSize(10), ovTintColorOffwhite()});
  }
  activityButton_->setAttributedTitle(title, ui::ControlStateNormal);
  activityButton_->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
  // An activity without options has no screen to offer: its name is only a name.
  activityButton_->setUserInteractionEnabled(configurable);
}

void OVActivityTableViewCell::refresh() { updateActivity(SettingsManager::sharedManager()->activeActivity()); }

void OVActivityTableViewCell::addButton(std::shared_ptr<ui::View> button) {
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  buttonView_->addArrangedSubview(std::move(button));
}

void OVActivityTableViewCell::selectPreviousActivity() { step(-1); }

void OVActivityTableViewCell::selectNextActivity() { step(1); }

void OVActivityTableViewCell::step(int direction) {
  // A copy, so the functions being called stay intact even if one of them installs other services.
  const ActivityRowServices services = Services();
  if (!services.availableActivities) return;
  const std::vector<std::string> names = services.availableActivities();
  if (names.empty()) return;
  auto settings = SettingsManager::sharedManager();
  const auto found = std::find(names.begin(), names.end(), settings->activeActivity());
  // An activity the manifest no longer lists counts as its first.
  const size_t index = found == names.end() ? 0 : static_cast<size_t>(found - names.begin());
  const size_t count = names.size();
  // Adding count keeps the unsigned sum from ending below zero on a step back. With 3 names, back
  // from index 0 gives (0 + 3 - 1) % 3 = 2, the last, and forward from 2 gives (2 + 3 + 1) % 3 =
  // 0. A single name leads back to itself, and its datasets are loaded again.
  const std::string& name = names[(index + count + direction) % count];
  settings->setActiveActivity(name);
  // Runs after the setting is written, because the datasets are built for the active activity.
  if (services.loadDatasets) services.loadDatasets();
  updateActivity(name);
}
