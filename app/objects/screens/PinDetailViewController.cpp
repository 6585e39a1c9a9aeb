/*
 * Runs a pin's detail screen and the icon chooser in it, a table section of tabs, a strip of
 * pictures and a row of colour swatches. The kind in iconType_, first read off the pin's stored
 * icon name, decides what the strip offers and whether the colour row exists. A pick, a prompt's
 * text or a swatch is written into the pin, after which the name cell is refreshed, the pin saved
 * and the map redrawn. The controls are made when the table first asks for their rows, so the
 * strip's refill has to cope with a missing picker. Drawing goes through one maker function that
 * is shared by the pin screens and may be unset.
 */
#include "app/objects/screens/PinDetailViewController.h"

#include <algorithm>
#include <utility>

#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ns/EmojiDetector.h"
#include "platform/ns/String.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kTabsRowHeight = 38;
constexpr double kSymbolRowHeight = 40;
constexpr double kPinColorRowHeight = 80;
// A stored icon is the prefix followed by the user's text, so "A1" is kept as "text-A1".
// setObjectInternal reads the same prefixes back to choose the tab, so changing one would orphan
// icons already stored.
constexpr const char* kTextPrefix = "text-";
constexpr const char* kEmojiPrefix = "emoji-";

// The function-local static is built on first use, so a maker can be installed at any point of
// start-up. The reference lets the setter replace it.
PinDetailViewController::IconImageMaker& IconMaker() {
  static PinDetailViewController::IconImageMaker maker;
  return maker;
}

// Searching backwards from position 0 can match at the start alone, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A null result still takes up a place in the strip, which keeps the slot numbers the same with or
// without a maker.
std::shared_ptr<ui::Image> IconImage(const std::string& icon, const Color& color) {
  return IconMaker() ? IconMaker()(icon, color) : nullptr;
}

// Colours are stored as text that may not parse. Such text gives the default grey, so callers get
// a colour in either case.
Color ParseColor(const std::string& text) {
  Color color;
  if (!color.Parse(text.data(), text.data() + text.size())) {
    const std::string fallback = PinDetailViewController::kDefaultColor;
    color.Parse(fallback.data(), fallback.data() + fallback.size());
  }
  return color;
}

// A cell that holds one control filling its content view.
std::shared_ptr<OVTableViewCell> ControlCell(const std::string& key, const std::shared_ptr<ui::View>& control) {
  auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, key);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  // The control takes the content view's present size, and the flexible mask makes it follow when
  // the table later resizes the cell.
  control->setFrame(cell->contentView()->bounds());
  control->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  cell->contentView()->addSubview(control);
  return cell;
}

}  // namespace

std::shared_ptr<PinDetailViewController> PinDetailViewController::create() { return make<PinDetailViewController>(); }

std::shared_ptr<DetailViewController> PinDetailViewController::screenForPin(UserObject* object) {
  // The kind has to be tested before the cast, because pinType exists on pins alone. The object is
  // only checked here and not handed over: the new screen has a null pin_ until its object is set.
  if (!object || object->kind != UK_PIN || static_cast<UserPin*>(object)->pinType == UserPin::kTrackMarker) {
    return nullptr;
  }
  return create();
}

// Replaces the maker for the pin screens as a whole, and an empty function removes it. Strips
// already filled keep their pictures until reloadIconPicker runs again.
void PinDetailViewController::setIconImageMaker(IconImageMaker maker) { IconMaker() = std::move(maker); }

bool PinDetailViewController::hasIconImageMaker() { return static_cast<bool>(IconMaker()); }

const std::vector<std::string>& PinDetailViewController::pinMarkerNames() {
  // The order is part of the behaviour: a slot number of the standard strip is an index into this
  // list. Names after the first ten are known but not offered, so moving a name across that border
  // changes the chooser.
  static const std::vector<std::string> names{"marker-pin",       "marker-pin-small",   "marker-pin-flag",
                                              "marker-pin-home",  "marker-pin-contact", "marker-pin-camera",
                                              "marker-pin-sleep", "marker-pin-food",    "marker-pin-footprint",
                                              "marker-pin-star",  "marker-path-pin",    "marker-path-pin-small"};
  return names;
}

std::string PinDetailViewController::defaultIconForPinType(int32_t pinType) {
  switch (pinType) {
    case UserPin::kRouteControlPoint:
    case UserPin::kMovablePoint:
    case UserPin::kTrackMarker:
    case UserPin::kMeasureEnd:
      return "marker-path-pin-small";
    case UserPin::kGeocodedContact:
      return "marker-pin-contact";
    case UserPin::kAddressResult:
      return "marker-pin-home";
    case UserPin::kCoordinate:
    case UserPin::kTrackWaypoint:
      return "marker-pin-small";
    default:
      return "marker-pin";
  }
}

bool PinDetailViewController::isValidIconText(const std::string& text) {
  // Counted in UTF-16 units, not bytes: "äöü" takes six bytes in UTF-8 but three units and passes,
  // while "ABCD" has four and fails. A character outside the basic plane uses up two of the three.
  const size_t length = ns::utf16Length(text);
  return length >= 1 && length <= 3 && !ns::containsEmoji(text);
}

bool PinDetailViewController::isValidIconEmoji(const std::string& text) {
  // The three tests work together: empty text is turned down first, the second test refuses an
  // emoji mixed with letters, and the count refuses two emoji in a row.
  return !text.empty() && ns::consistsOfEmojiOnly(text) && ns::emojiCount(text) == 1;
}

// The tab follows the stored name: "text-A1" opens on the text tab, while a marker name or an
// empty one opens on the standard tab. Setting an object again drops whichever tab the user had
// switched to.
void PinDetailViewController::setObjectInternal(UserObject* object) {
  pin_ = object && object->kind == UK_PIN ? static_cast<UserPin*>(object) : nullptr;
  iconType_ = kIconStandard;
  if (pin_ && StartsWith(pin_->icon, kTextPrefix)) iconType_ = kIconText;
  if (pin_ && StartsWith(pin_->icon, kEmojiPrefix)) iconType_ = kIconEmoji;
}

// ---- What the screen shows

bool PinDetailViewController::showsNotes() const {
  if (pin_ && (pin_->pinType == UserPin::kRouteControlPoint || pin_->pinType == UserPin::kMovablePoint)) return false;
  return DetailViewController::showsNotes();
}

bool PinDetailViewController::showsGroups() const {
  return IsStandalonePin(pin_) && DetailViewController::showsGroups();
}

bool PinDetailViewController::showsHidden() const { return isFav() && IsStandalonePin(pin_); }

// Pictures are tied to the icon chooser, and the header ties adding pictures to this method, so a
// change to showsIconChooser moves all three.
bool PinDetailViewController::showsImages() const { return showsIconChooser(); }

bool PinDetailViewController::showsIconChooser() const {
  // Track waypoints are the one pin type admitted besides standalone pins. The null check belongs
  // to that branch, which reads pinType.
  return isFav() && (IsStandalonePin(pin_) || (pin_ && pin_->pinType == UserPin::kTrackWaypoint));
}

void PinDetailViewController::updateButtonsCell(OVButtonsTableViewCell& cell) {
  // Pins that are part of a route or track, and the current location, get just the delete button
  // here; the other types get the point object's buttons. The view button is added last in both
  // cases.
  switch (pin_ ? pin_->pinType : -1) {
    case UserPin::kRouteControlPoint:
    case UserPin::kMovablePoint:
    case UserPin::kTrackWaypoint:
    case UserPin::kCurrentLocation:
      updateButtonsCellAddDeleteButton(cell);
      break;
    default:
      updateButtonsCellAddPointObjectButtons(cell);
  }
  updateButtonsCellAddViewButton(cell);
}

std::shared_ptr<QVTableViewModel> PinDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  if (showsIconChooser()) {
    std::vector<std::string> rows{kIconTabs, kIconSymbol};
    // The emoji kind has two rows, the others three. Because the row count depends on iconType_, a
    // change of kind has to be followed by a reload of the table, as iconTabChanged does.
    if (iconType_ != kIconEmoji) rows.push_back(kIconColor);
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemKeys(kIconSection, rows));
  }
  return QVTableViewModel::modelWithSections(sections);
}

// ---- The icon chooser

std::string PinDetailViewController::currentIcon() const {
  if (!pin_) return {};
  // An empty name is resolved to the type's default so that the strip can mark it. An address
  // result without an icon gives "marker-pin-home", which is slot 3 of the standard strip.
  return pin_->icon.empty() ? defaultIconForPinType(pin_->pinType) : pin_->icon;
}

Color PinDetailViewController::currentColor() const {
  return ParseColor(pin_ && !pin_->color.empty() ? pin_->color : kDefaultColor);
}

std::vector<std::string> PinDetailViewController::recentIcons() const {
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  // Any kind other than emoji gets the text list, so callers must deal with the standard kind
  // themselves before asking.
  return iconType_ == kIconEmoji ? settings->recentPinIconEmoji() : settings->recentPinIconText();
}

void PinDetailViewController::reloadIconPicker() {
  // The picker does not exist until iconCell has made the strip's row, and calls can come before
  // that.
  if (!iconPicker_ || !pin_) return;
  const std::string icon = currentIcon();
  const Color color = currentColor();
  std::vector<std::shared_ptr<ui::Image>> images;
  // Stays at none when the pin's icon is not in the strip on show, for instance while the user
  // looks at the emoji tab of a pin with a standard marker.
  uint64_t selected = ImagePicker::kNone;
  if (iconType_ == kIconStandard) {
    const std::vector<std::string>& names = pinMarkerNames();
    for (size_t i = 0; i < kStandardIconCount; ++i) images.push_back(IconImage(names[i], color));
    auto found = std::find(names.begin(), names.end(), icon);
    if (found != names.end()) selected = uint64_t(found - names.begin());
  } else {
    const std::vector<std::string> recent = recentIcons();
    const size_t count = recent.size();
    // Most recent first; a slot without an icon stays empty and cannot be picked.
    for (size_t slot = 0; slot < kRecentSlots; ++slot) {
      // The recent list is oldest first, so it is read from its end. With three entries slot 0
      // shows entry 2, slot 2 shows entry 0, and slots 3 to 8 are null.
      images.push_back(slot < count ? IconImage(recent[count - 1 - slot], color) : nullptr);
    }
    // Nine slots come before it, filled or not, which puts this picture at index 9, the value of
    // kAddSlot.
    images.push_back(ui::Image::named("info-add"));
    auto found = std::find(recent.begin(), recent.end(), icon);
    // The same reversal as for the pictures: with three entries, an icon found at entry 0 is
    // selected in slot 2.
    if (found != recent.end()) selected = uint64_t(count - 1 - size_t(found - recent.begin()));
  }
  iconPicker_->setImages(images);
  iconPicker_->setSelectedIndex(selected);
  iconPicker_->setNeedsDisplay();
}

void PinDetailViewController::iconTabChanged(ui::SegmentedControl& control) {
  const int64_t segment = control.selectedSegmentIndex();
  // A segment other than 1 or 2 counts as standard. The kind must be set before the two reloads,
  // which both read it. The pin itself is left alone until the user picks something.
  iconType_ = segment == 1 ? kIconText : segment == 2 ? kIconEmoji : kIconStandard;
  reloadIconPicker();
  reloadData();
}

void PinDetailViewController::imagePickerPickedImage(ImagePicker& picker, const std::shared_ptr<ui::Image>&) {
  if (!pin_) return;
  // The pick is taken from the picker's index, not from the image, since equal or missing images
  // could not tell which icon was meant.
  const uint64_t slot = picker.selectedIndex();
  std::string icon;
  if (iconType_ == kIconStandard) {
    if (slot >= kStandardIconCount) return;
    icon = pinMarkerNames()[slot];
  } else {
    // Tested before the list is consulted. With more than nine recent icons index 9 would
    // otherwise be read as an icon, and with fewer the tap would be ignored.
    if (slot == kAddSlot) {
      showIconPrompt(iconType_ == kIconEmoji);
      return;
    }
    const std::vector<std::string> recent = recentIcons();
    if (slot >= recent.size()) return;
    // Must mirror the order used in reloadIconPicker, or the pin gets another icon than the one
    // tapped. The check above drops taps on slots without an icon.
    icon = recent[recent.size() - 1 - slot];
  }
  applyIcon(icon);
}

// Needs a pin: both callers check pin_ first. It leaves the strip as it is, so a caller whose
// change alters the recent list must refill it afterwards.
void PinDetailViewController::applyIcon(const std::string& icon) {
  pin_->icon = icon;
  updateNameCellIcon();
  save();
  sharedAppDelegate().mapViewSetNeedsDisplay();
}

void PinDetailViewController::colorChanged(SwatchColorPicker& picker) {
  // A picker without a selected swatch, or a swatch without a colour, leaves the pin's colour
  // unchanged.
  if (!pin_ || !picker.selectedColor() || !picker.selectedColor()->color()) return;
  pin_->color = Color4f(*picker.selectedColor()->color()).ToHexString();
  updateNameCellIcon();
  save();
  sharedAppDelegate().mapViewSetNeedsDisplay();
  // The strip's pictures are drawn in the pin's colour, so they are out of date once it changes.
  reloadIconPicker();
}

void PinDetailViewController::showIconTextPrompt() { showIconPrompt(false); }

void PinDetailViewController::showIconEmojiPrompt() { showIconPrompt(true); }

void PinDetailViewController::showIconPrompt(bool emoji) {
  auto alert = ui::AlertController::create(
      LocalizedString(emoji ? "PinDetailView.PinOptions.CreateEmojiTitle" : "PinDetailView.PinOptions.CreateTextTitle"),
      LocalizedString(emoji ? "PinDetailView.PinOptions.CreateEmoji" : "PinDetailView.PinOptions.CreateText"),
      ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler(
      [](ui::TextField& field) { field.setReturnKeyType(ui::ReturnKeyType::Done); });
  // The alert's actions hold the screen weakly, so an open prompt does not keep it alive. The
  // alert is weak too: it owns the action, and a strong reference from the action's closure back
  // to it would be a cycle that is not released.
  auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
  auto me = [weak] { return std::static_pointer_cast<PinDetailViewController>(weak.lock()); };
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  // One validator serves both the enabling of the button and the check when it is pressed, so the
  // two cannot disagree.
  auto valid = emoji ? &PinDetailViewController::isValidIconEmoji : &PinDetailViewController::isValidIconText;
  auto create = ui::AlertAction::create(
      LocalizedString("Create"), ui::AlertActionStyle::Default, [me, weakAlert, emoji, valid](ui::AlertAction&) {
        auto alive = me();
        auto shown = weakAlert.lock();
        if (!alive || !alive->pin_) return;
        // A vanished alert or a missing field reads as empty text, which both validators refuse,
        // so nothing is stored.
        const std::string text = shown && !shown->textFields().empty() ? shown->textFields()[0]->text() : "";
        if (valid(text)) {
          const std::string icon = (emoji ? kEmojiPrefix : kTextPrefix) + text;
          alive->applyIcon(icon);
          if (emoji) {
            SettingsManager::sharedManager()->addRecentPinIconEmoji(icon);
          } else {
            SettingsManager::sharedManager()->addRecentPinIconText(icon);
          }
        }
        // Comes after the icon is added to the recent list, so the strip is built with it. It also
        // runs for refused text, which takes the selection off the add slot.
        alive->reloadIconPicker();
      });
  alert->addAction(create);
  // Cancel puts the strip back, which takes the selection off the add slot.
  alert->addAction(
      ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel, [me](ui::AlertAction&) {
        if (auto alive = me()) alive->reloadIconPicker();
      }));
  alert->enableActionWhileTextFieldValid(create, 0, valid);
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
}

// ---- Table

std::shared_ptr<ui::TableViewCell> PinDetailViewController::iconCell(ui::TableView* tableView, const std::string& row) {
  auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
  auto me = [weak] { return std::static_pointer_cast<PinDetailViewController>(weak.lock()); };
  auto reused = tableView->dequeueReusableCellWithIdentifier(row);
  if (row == kIconTabs) {
    // A dequeued cell is usable only together with the control kept in the member, because the
    // code below sets values through that member. If either is missing, both are made anew. The
    // other two rows follow the same rule.
    if (!reused || !iconTabs_) {
      iconTabs_ = ui::SegmentedControl::create({LocalizedString("PinDetailView.IconOptions.Standard"),
                                                LocalizedString("PinDetailView.IconOptions.Text"),
                                                LocalizedString("PinDetailView.IconOptions.Emoji")});
      iconTabs_->addTarget(this, ui::ControlEventValueChanged, [me](ui::Control& control) {
        if (auto alive = me()) alive->iconTabChanged(static_cast<ui::SegmentedControl&>(control));
      });
      auto cell = ControlCell(row, iconTabs_);
      cell->contentView()->setBackgroundColor(ovTintColorOffwhite());
      cell->setSeparatorInset({0, 0, 0, 0});
      reused = cell;
    }
    // The reverse of the mapping in iconTabChanged; the two must be changed together.
    iconTabs_->setSelectedSegmentIndex(iconType_ == kIconText ? 1 : iconType_ == kIconEmoji ? 2 : 0);
    return reused;
  }
  if (row == kIconSymbol) {
    if (!reused || !iconPicker_) {
      iconPicker_ = ImagePicker::create();
      iconPicker_->setBackgroundColor(ui::Color::whiteColor());
      iconPicker_->setSelectedColor(ovTintColorDark());
      iconPicker_->setDividerColor(ovTintColorDarkBlue());
      iconPicker_->setDelegate(std::static_pointer_cast<PinDetailViewController>(shared_from_this()));
      auto cell = ControlCell(row, iconPicker_);
      cell->setShowsSeparator(false);
      reused = cell;
    }
    // Filled on each request, so a reused cell also shows the present pin, kind and colour.
    reloadIconPicker();
    return reused;
  }
  // Whatever key is not the tabs or the strip is treated as the colour row, so a new row needs its
  // own branch above this point.
  if (!reused || !colorPicker_) {
    colorPicker_ = SwatchColorPicker::create();
    colorPicker_->setDefaultColors();
    colorPicker_->setRowCount(SwatchColorPicker::defaultColorsRowCount());
    colorPicker_->addTarget(this, ui::ControlEventValueChanged, [me](ui::Control& control) {
      if (auto alive = me()) alive->colorChanged(static_cast<SwatchColorPicker&>(control));
    });
    auto cell = ControlCell(row, colorPicker_);
    cell->setShowsSeparator(false);
    reused = cell;
  }
  colorPicker_->setSelectedColor(SwatchColor::swatchWithColor(colorWithColor4f(currentColor())));
  return reused;
}

std::shared_ptr<ui::TableViewCell> PinDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                  ui::IndexPath indexPath) {
  std::shared_ptr<QVTableViewModelSection> info = model() ? model()->infoForSection(indexPath.section) : nullptr;
  // The section is recognised by its key, since its position depends on how many standard sections
  // come before it.
  if (pin_ && info && info->key() == std::string(kIconSection)) {
    return iconCell(tableView, info->keyForItem(indexPath.row).value_or(""));
  }
  return PhotoDetailViewController::cellForRowAtIndexPath(tableView, indexPath);
}

std::string PinDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  // The range is checked before the model is asked for the section, so an index outside it goes to
  // the base class.
  if (model() && section >= 0 && section < model()->sectionCount() &&
      model()->infoForSection(section)->key() == std::string(kIconSection)) {
    return LocalizedString("PinDetailView.IconHeader");
  }
  return PhotoDetailViewController::titleForHeaderInSection(tableView, section);
}

double PinDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  std::shared_ptr<QVTableViewModelSection> info = model() ? model()->infoForSection(indexPath.section) : nullptr;
  if (pin_ && info && info->key() == std::string(kIconSection)) {
    const std::string row = info->keyForItem(indexPath.row).value_or("");
    // The order of tests matches iconCell: a key that is neither of the first two gets the colour
    // row's height.
    if (row == kIconTabs) return kTabsRowHeight;
    if (row == kIconSymbol) return kSymbolRowHeight;
    return kPinColorRowHeight;
  }
  return PhotoDetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

void PinDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  std::shared_ptr<QVTableViewModelSection> info = model() ? model()->infoForSection(indexPath.section) : nullptr;
  // The controls in these rows handle their own touches, so selecting the row itself does nothing.
  if (info && info->key() == std::string(kIconSection)) return;
  PhotoDetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
}
