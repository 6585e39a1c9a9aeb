/*
 * Keeps one position, location_, in step with two sets of wheels, a text field and the pin that Go
 * makes. A turned wheel goes through didSelectRow into location_ and on to the text; typed text
 * goes through displayFieldChanged into location_ and on to the wheels, and neither path writes
 * back to the control it came from. The page is read from the settings at each use, so it has to
 * be stored before the wheels are reloaded. Text that can't be read raises fieldNamesNoPosition_,
 * and Go then makes no pin until a wheel turn, a reload or readable text clears it.
 */
#include "app/search/screens/CoordinatesViewController.h"

#include <algorithm>
#include <cmath>

#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "app/toolkit/UIView+Extras.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"

namespace {

// The tallest a set of wheels gets; configureLayout gives less where the height doesn't allow it.
constexpr double kPickerHeight = 216;

// The wheels of a page: degrees, minutes, then seconds or tenths and hundredths of a
// minute, then the hemisphere.
int64_t ComponentCount(int32_t page) { return page == 1 ? 5 : 4; }

}  // namespace

std::shared_ptr<CoordinatesViewController> CoordinatesViewController::create() {
  return make<CoordinatesViewController>();
}

int32_t CoordinatesViewController::entryPage() {
  return SettingsManager::sharedManager()->coordEntryPage() == 1 ? 1 : 0;
}

// Builds the controls without figures or frames: viewWillAppear fills the wheels and the text,
// replaces both titles set here with those of the current page, and lays the form out.
void CoordinatesViewController::initialize() {
  OVViewController::initialize();
  setTitle(LocalizedString("Search.CoordinatesForm.Title"));
  ui::View& root = *view();
  root.setBackgroundColor(ovViewControllerMultiLayerBackgroundColor());
  if (IsPadDevice()) blurBackgroundWithStyle(root, ui::BlurEffectStyle::Light);

  // The button closures hold the controller weakly: it owns the controls that keep those closures,
  // so a strong pointer would form a cycle and neither would be freed.
  std::weak_ptr<CoordinatesViewController> weak =
      std::static_pointer_cast<CoordinatesViewController>(shared_from_this());
  formatButton_ = ui::BarButtonItem::createWithTitle(LocalizedString("Search.CoordinatesForm.DMS"),
                                                     ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
                                                       if (auto self = weak.lock()) self->formatButtonClicked();
                                                     });
  navigationItem()->setRightBarButtonItem(formatButton_);

  coordsDisplayField_ = ui::TextField::create();
  coordsDisplayField_->setFont(ui::Font::systemFontOfSize(16));
  coordsDisplayField_->setBackgroundColor(ui::Color::whiteColor());
  coordsDisplayField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  coordsDisplayField_->addTarget(this, ui::ControlEventEditingChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->displayFieldChanged();
  });
  root.addSubview(coordsDisplayField_);

  goButton_ = ui::Button::create();
  goButton_->setTitle(LocalizedString("Search.CoordinatesForm.GoButtonLabel"), ui::ControlStateNormal);
  makeOVStyle(*goButton_);
  goButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->goButtonPressed();
  });
  root.addSubview(goButton_);

  latLabel_ = ui::Label::create();
  latLabel_->setText(LocalizedString("Search.Coords.Latitude"));
  makeOVHeaderStyle(*latLabel_);
  longLabel_ = ui::Label::create();
  longLabel_->setText(LocalizedString("Search.Coords.Longitude"));
  makeOVHeaderStyle(*longLabel_);
  root.addSubview(latLabel_);
  root.addSubview(longLabel_);

  auto self = std::static_pointer_cast<CoordinatesViewController>(shared_from_this());
  // Goes through the addresses of the two members, so each is assigned before its wheels get a
  // data source. The callbacks tell latitude from longitude by comparing the picker with
  // latPickerView_.
  for (std::shared_ptr<ui::PickerView>* picker : {&latPickerView_, &longPickerView_}) {
    *picker = ui::PickerView::create();
    ui::PickerView& wheels = **picker;
    wheels.layer().setCornerRadius(7);
    wheels.layer().setMasksToBounds(true);
    wheels.layer().setBorderWidth(1);
    wheels.layer().setBorderColor(ui::Color::colorWithRedGreenBlueAlpha(0.85, 0.85, 0.85, 1));
    wheels.setBackgroundColor(IsPadDevice() ? ui::Color::clearColor() : ovCellBackgroundColor());
    wheels.setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    wheels.setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    root.addSubview(*picker);
  }
}

void CoordinatesViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  // With no map, or a centre that doesn't convert, location_ keeps what it had: the conversion
  // works on a copy, so a failure can't leave it half changed.
  if (MapView* map = sharedAppDelegate().mapView()) {
    Vec2Cd centre = map->mapCenter();
    if (WorldToLonLatInPlace(&centre)) location_ = centre;
  }
  reloadPage();
  reloadNextPageTitle();
  configureLayout(view()->bounds().size);
}

void CoordinatesViewController::viewDidLayoutSubviews() {
  OVViewController::viewDidLayoutSubviews();
  configureLayout(view()->bounds().size);
}

// Places the form for a given size: latitude above longitude when the view is taller than wide,
// side by side otherwise, a square included. The side margin is the left safe inset, or 10 when
// there is none.
void CoordinatesViewController::configureLayout(ui::Size size) {
  const double w = size.width, h = size.height;
  const ui::EdgeInsets safe = view()->safeAreaInsets();
  const double m = safe.left > 0 ? safe.left : 10;
  // The view reaches under the navigation bar: the form starts 10 below the bar.
  double top = 10;
  ui::NavigationController* navigation = navigationController();
  if (navigation && !navigation->isNavigationBarHidden() && view()->window()) {
    // Both edges are taken in window coordinates so they can be subtracted, which is why the view
    // must be in a window. A bar ending at 91 over a view starting at 0 gives a top of 101; a view
    // that already starts below the bar gives a negative difference, clamped to 0.
    const double barBottom =
        navigation->navigationBar()->convertRectToView(navigation->navigationBar()->bounds(), nullptr).maxY();
    const double mine = view()->convertRectToView(view()->bounds(), nullptr).minY();
    top += std::clamp(barBottom - mine, 0.0, h);
  }
  const double c = w - 2 * m;
  const ui::Rect go{{m + c - 74, top}, {74, 30}};
  goButton_->setFrame(go);
  const ui::Rect field{{m, top}, {go.origin.x - m - 10, 30}};
  coordsDisplayField_->setFrame(field);
  const double fieldBottom = field.origin.y + field.size.height;
  const double r = h - fieldBottom - 10;
  if (h > w) {
    // Each picker gives up 60 for labels and gaps. With h = 480 and the field ending at 40, r is
    // 430 and p is 155: latitude covers 80 to 235, longitude 275 to 430, which leaves 50 at the
    // bottom.
    const double p = std::min(r * 0.5 - 60, kPickerHeight);
    latLabel_->setFrame({{m, fieldBottom + 10}, {160, 20}});
    latPickerView_->setFrame({{m, fieldBottom + 40}, {c, p}});
    const double second = fieldBottom + 40 + p + 10;
    longLabel_->setFrame({{m, second}, {160, 20}});
    longPickerView_->setFrame({{m, second + 30}, {c, p}});
  } else {
    const double q = (c - 10) * 0.5;
    // The 40 is the picker's offset below the field, so an uncapped picker ends 10 above the
    // bottom safe inset.
    const double p = std::min(r - (safe.bottom + 40), kPickerHeight);
    latLabel_->setFrame({{m, fieldBottom + 10}, {160, 20}});
    latPickerView_->setFrame({{m, fieldBottom + 40}, {q, p}});
    longLabel_->setFrame({{m + q + 10, fieldBottom + 10}, {160, 20}});
    longPickerView_->setFrame({{m + q + 10, fieldBottom + 40}, {q, p}});
  }
}

// The title names the page in use, the button the other page, which a tap leads to.
void CoordinatesViewController::reloadNextPageTitle() {
  const bool dms = entryPage() == 0;
  setTitle(LocalizedString(dms ? "Search.CoordinatesForm.DMS" : "Search.CoordinatesForm.DM"));
  formatButton_->setTitle(LocalizedString(dms ? "Search.CoordinatesForm.DM" : "Search.CoordinatesForm.DMS"));
}

void CoordinatesViewController::formatButtonClicked() {
  // Stored first, because both calls below read the page back from the settings. location_ isn't
  // touched, so the same position appears in the other notation, and reloadPage replaces any typed
  // text with it.
  SettingsManager::sharedManager()->setCoordEntryPage(entryPage() == 0 ? 1 : 0);
  reloadNextPageTitle();
  reloadPage();
}

void CoordinatesViewController::reloadPage() {
  updatePicker(*latPickerView_, kLatitude);
  updatePicker(*longPickerView_, kLongitude);
  updateDisplayField();
}

// Turns a signed value into wheel rows by way of a whole count of the smallest displayed unit. On
// page 0 a longitude of -12.5125 gives 18450 tenths of a second, so the rows are 12, 30, 45 and W;
// on page 1 it gives 307500 units, so 12, 30, 7, 5 and W.
void CoordinatesViewController::updatePicker(ui::PickerView& picker, ValueType type) {
  const double v = type == kLatitude ? location_.y : location_.x;
  // The page may have changed since the last load, and with it the number of wheels, so they are
  // rebuilt before rows are selected on them.
  picker.reloadAllComponents();
  const bool seconds = entryPage() == 0;
  // The wheels stand on the displayed text's figures: the value is rounded as the text
  // rounds it (tenths of a second, ten-thousandths of a minute), carrying into the
  // minute and the degree, and only then cut to what the wheels can show. Cut from the
  // raw value, 24.0" a hair short would stand on 23, and 59.96" shown as the next minute
  // on the minute before.
  const int64_t unitsPerMinute = seconds ? 600 : 10000;
  const double unitsPerDegree = 60.0 * unitsPerMinute;
  const double magnitude = std::fabs(v);
  double degrees = std::floor(magnitude);
  double units = std::floor((magnitude - degrees) * unitsPerDegree + 0.5);
  // Rounding can fill the whole degree: 12.999999 on page 0 rounds to 36000 units, which has to
  // show as 13° 0' 0" because the minute wheel has no row 60.
  if (units >= unitsPerDegree) units -= unitsPerDegree, degrees += 1;
  const int64_t whole = int64_t(units);
  int64_t component = 0;
  picker.selectRow(int64_t(degrees), component++, false);
  picker.selectRow(whole / unitsPerMinute, component++, false);
  const int64_t inMinute = whole % unitsPerMinute;
  if (seconds) {
    picker.selectRow(inMinute / 10, component++, false);
  } else {
    picker.selectRow(inMinute / 1000, component++, false);
    picker.selectRow(inMinute / 100 % 10, component++, false);
  }
  // The hemisphere rows run N, S for latitude but W, E for longitude, so the sign maps the
  // opposite way round. Zero counts as N and as E.
  const int64_t hemisphere = type == kLatitude ? (v >= 0 ? 0 : 1) : (v >= 0 ? 1 : 0);
  picker.selectRow(hemisphere, component, false);
}

int64_t CoordinatesViewController::numberOfComponentsInPickerView(ui::PickerView*) {
  return ComponentCount(entryPage());
}

// Rows start at 0, so 91 and 181 rows reach 90 and 180 degrees. The hemisphere is tested before
// the final line because its index depends on the page: 3 on page 0, 4 on page 1.
int64_t CoordinatesViewController::numberOfRowsInComponent(ui::PickerView* picker, int64_t component) {
  const int64_t last = ComponentCount(entryPage()) - 1;
  if (component == 0) return picker == latPickerView_.get() ? 91 : 181;
  if (component == 1) return 60;
  if (component == last) return 2;
  return entryPage() == 0 ? 60 : 10;
}

std::string CoordinatesViewController::titleForRow(ui::PickerView* picker, int64_t row, int64_t component) {
  const int32_t page = entryPage();
  const int64_t last = ComponentCount(page) - 1;
  if (component == last) {
    const bool latitude = picker == latPickerView_.get();
    return LocalizedString(latitude ? (row == 0 ? "Headings.N" : "Headings.S")
                                    : (row == 0 ? "Headings.W" : "Headings.E"));
  }
  if (component == 0) return std::to_string(row) + "°";
  if (component == 1) return std::to_string(row) + "'";
  if (page == 0) return std::to_string(row) + "\"";
  return std::to_string(row);
}

// Ignores which wheel moved and rebuilds the value from every wheel of this picker, so anything
// finer than the wheels show is dropped from this coordinate. The other coordinate keeps its full
// precision.
void CoordinatesViewController::didSelectRow(ui::PickerView* picker, int64_t, int64_t) {
  if (!picker) return;
  auto row = [&](int64_t component) { return double(picker->selectedRowInComponent(component)); };
  const int32_t page = entryPage();
  double value = row(0) + row(1) / 60;
  // On page 1 the third and fourth wheels are tenths and hundredths of a minute, hence 600 and
  // 6000 to the degree: 12, 30, 7, 5 gives 12 + 0.5 + 7/600 + 5/6000 = 12.5125. row() returns a
  // double, so none of these divisions cuts to a whole number.
  value += page == 0 ? row(2) / 3600 : row(2) / 600 + row(3) / 6000;
  const int64_t hemisphere = picker->selectedRowInComponent(ComponentCount(page) - 1);
  if (picker == latPickerView_.get()) {
    location_.y = hemisphere == 1 ? -value : value;
  } else {
    location_.x = hemisphere == 0 ? -value : value;
  }
  updateDisplayField();
}

void CoordinatesViewController::updateDisplayField() {
  const int format = entryPage() == 0 ? 3 : 2;
  coordsDisplayField_->setText(DAVived::stringForCoordFormatIsSrcLatLon(location_, format, true).value_or(""));
  // The text now comes from location_, so an earlier unreadable entry no longer holds Go back.
  fieldNamesNoPosition_ = false;
}

void CoordinatesViewController::displayFieldChanged() {
  Vec2Cd position;
  // The latitude test is written as a negated <= so that a NaN fails it too. On failure location_
  // and the wheels stay at the last good position.
  if (!DAVived::parseCoordStringVecZoomDesc(coordsDisplayField_->text(), &position, nullptr, nullptr) ||
      !std::isfinite(position.x) || !(std::fabs(position.y) <= 90)) {
    fieldNamesNoPosition_ = true;
    return;
  }
  // The wheels reach 180 degrees either way: a longitude past it is the same meridian
  // from the other side.
  position.x = std::remainder(position.x, 360.0);
  location_ = position;
  fieldNamesNoPosition_ = false;
  // The typed text stays as it was typed: it names the pin.
  updatePicker(*latPickerView_, kLatitude);
  updatePicker(*longPickerView_, kLongitude);
}

RefPtr<UserPin> CoordinatesViewController::goButtonPressed() {
  if (fieldNamesNoPosition_) {
    sharedAppDelegate().presentLocalizedErrorMessage("Search.CoordinatesForm.NotAPosition");
    return nullptr;
  }
  Vec2Cd world = location_;
  LonLatToWorldInPlace(&world);
  // World coordinates are unsigned whole units, so the fraction is cut off.
  const Vec2Ci at{uint32_t(world.x), uint32_t(world.y)};
  // One pin: the recents keep it under the displayed text, and it is what the selector
  // shows, so the pin on the map and the recent entry are the same object.
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kCoordinate, at, coordsDisplayField_->text()));
  // The pin enters the recents whether or not a delegate takes it: the delegate is optional and is
  // asked first if it handles a single object.
  sharedAppDelegate().addRecent(pin.get());
  if (selectorDelegate_ && selectorDelegate_->respondsToDidSelectSingleObject())
    selectorDelegate_->viewControllerDidSelectSingleObject(this, RefPtr<UserObject>(pin.get()));
  return pin;
}
