/*
 * Lets the user enter an address in four fields, geocodes it and lists the matches as pins. The
 * form's doSearch joins the fields into one query, creates the results screen, passes on the
 * selector delegate, starts the search and pushes the screen. The geocoder's handler later fills
 * results_, sets searchFinished_ and reloads the table; these two members together decide whether
 * the table shows matches, a busy row or a no-results row. Tapping a match hands its pin to the
 * selector delegate.
 */
#include "app/search/screens/AddressSearch.h"

#include <algorithm>

#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBPlace.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UIView+Extras.h"
#include "base/WorldCoordinates.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/VisualEffectView.h"

namespace {

constexpr double kRowMinHeight = 80;
constexpr const char* kSearchCell = "SearchCell";
constexpr const char* kBusyCell = "BusyCell";

// Where the view's own content starts: below the navigation bar it reaches under.
double ContentTop(ui::ViewController& screen) {
  // Both edges are converted to the same outer coordinates before they are subtracted. A bar
  // ending at 64 over a view starting at 0 gives 64; a view that already starts at 64 gives 0. The
  // clamp keeps the result between 0 and the view's height.
  ui::NavigationController* navigation = screen.navigationController();
  ui::View& view = *screen.view();
  if (!navigation || navigation->isNavigationBarHidden() || !view.window()) return 0;
  const double barBottom =
      navigation->navigationBar()->convertRectToView(navigation->navigationBar()->bounds(), nullptr).maxY();
  const double mine = view.convertRectToView(view.bounds(), nullptr).minY();
  return std::clamp(barBottom - mine, 0.0, view.bounds().size.height);
}

}  // namespace

// ---- The results.

std::shared_ptr<AddressResultsViewController> AddressResultsViewController::create() {
  return make<AddressResultsViewController>();
}

void AddressResultsViewController::initialize() {
  OVTableViewController::initialize();
  setTitle(LocalizedString("Search.AddressesResults.Title"));
}

void AddressResultsViewController::viewDidLoad() {
  OVTableViewController::viewDidLoad();
  tableView()->setEstimatedRowHeight(kRowMinHeight);
}

void AddressResultsViewController::viewDidLayoutSubviews() {
  OVTableViewController::viewDidLayoutSubviews();
  ui::TableView& table = *tableView();
  ui::NavigationController* navigation = navigationController();
  if (!navigation || navigation->isNavigationBarHidden() || !table.window()) return;
  // The table's visible top edge lies at its content offset, so converting that point gives a
  // position that does not change as the list scrolls.
  const double top =
      navigation->navigationBar()->convertRectToView(navigation->navigationBar()->bounds(), nullptr).maxY() -
      table.convertRectToView({{0, table.contentOffset().y}, {0, 0}}, nullptr).minY();
  ui::EdgeInsets inset = table.contentInset();
  // Once the inset matches, later layout passes stop here, so the offset is not shifted again.
  if (top <= 0 || inset.top == top) return;
  const double shift = top - inset.top;
  inset.top = top;
  table.setContentInset(inset);
  // Moves the content down by as much as the inset grew: from inset 0 to 64, an offset of 0
  // becomes -64 and the first row sits below the bar.
  table.setContentOffset({table.contentOffset().x, table.contentOffset().y - shift});
}

void AddressResultsViewController::performSearch(const std::string& query) {
  results_.clear();
  // When this returns true no request is made; marking the search finished turns the table's
  // single row into the no-results row.
  if (sharedAppDelegate().presentLocalizedNetworkErrorMessageIfNeeded(std::string("Search.Addresses.Unavailable"))) {
    searchFinished_ = true;
    reloadData();
    return;
  }
  searchFinished_ = false;
  reloadData();
  // The pending request holds the screen weakly, so it does not keep a closed screen alive, and
  // the handler returns at once if the screen is gone.
  std::weak_ptr<AddressResultsViewController> weak =
      std::static_pointer_cast<AddressResultsViewController>(shared_from_this());
  OVGeocoder::sharedGeocoder()->geocodeAddressStringHandler(
      query, [weak](std::vector<Placemark> placemarks, std::optional<GeocodeError> error) {
        auto self = weak.lock();
        if (!self) return;
        // On an error, or with the screen no longer showing, the matches are dropped, but the
        // search is still marked finished so that the busy row goes away.
        if (self->onscreen() && !error) {
          for (const Placemark& placemark : placemarks) {
            const Vec2Cd at = LonLatToWorldCd(placemark.coordinate.longitude, placemark.coordinate.latitude);
            RefPtr<UserPin> pin(CreateUserPin(UserPin::kAddressResult, {uint32_t(at.x), uint32_t(at.y)}, ""));
            if (placemark.postalAddress) pin->address = FormatPostalAddressMailing(*placemark.postalAddress);
            self->results_.push_back(pin);
          }
        }
        self->searchFinished_ = true;
        self->reloadData();
      });
}

// An empty list still has one row, busy while searching and no-results afterwards. Three matches
// give 3 rows once finished, and 4 with the busy row before that.
int64_t AddressResultsViewController::numberOfRowsInSection(ui::TableView*, int64_t) {
  if (results_.empty()) return 1;
  return int64_t(results_.size()) + (searchFinished_ ? 0 : 1);
}

std::shared_ptr<ui::TableViewCell> AddressResultsViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                                       ui::IndexPath indexPath) {
  const size_t row = size_t(indexPath.row);
  const bool busy = !searchFinished_ && row >= results_.size();
  // The busy cell has its own identifier because it is created in another style and has an
  // indicator put into its image view; a shared pool would mix the two kinds.
  const std::string identifier = busy ? kBusyCell : kSearchCell;
  std::shared_ptr<ImageTableViewCell> cell =
      std::dynamic_pointer_cast<ImageTableViewCell>(table->dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    cell = ImageTableViewCell::create(busy ? ui::TableViewCellStyle::Default : ui::TableViewCellStyle::Subtitle,
                                      identifier);
  }
  cell->setMinHeight(kRowMinHeight);
  if (busy) {
    cell->textLabel()->setText(LocalizedString("Search.Searching"));
    injectIndicator(*cell->imageView());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  } else if (row < results_.size()) {
    cell->textLabel()->setText(results_[row]->address);
    cell->textLabel()->setNumberOfLines(3);
    cell->imageView()->setImage(ui::Image::named("info-addresses"));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  } else {
    cell->textLabel()->setText(LocalizedString("Search.NoResults"));
    // Match and no-results rows share one reuse identifier, so the three-line setting of an
    // earlier match has to be undone.
    cell->textLabel()->setNumberOfLines(1);
    cell->imageView()->setImage(ui::Image::named("error"));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  return cell;
}

void AddressResultsViewController::didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  // The busy and no-results rows lie past the end of results_, so tapping them does nothing.
  if (indexPath.row < 0 || size_t(indexPath.row) >= results_.size()) return;
  selectObject(results_[size_t(indexPath.row)].get());
}

void AddressResultsViewController::selectObject(UserObject* object) {
  // Without a delegate that accepts single objects, the selection is ignored.
  if (selectorDelegate_ && selectorDelegate_->respondsToDidSelectSingleObject())
    selectorDelegate_->viewControllerDidSelectSingleObject(this, RefPtr<UserObject>(object));
}

// ---- The form.

std::shared_ptr<AddressFormViewController> AddressFormViewController::create() {
  return make<AddressFormViewController>();
}

std::string AddressFormViewController::QueryText(const std::string& street, const std::string& city,
                                                 const std::string& region, const std::string& country) {
  // Empty fields keep their separators: just Paris and France give ", Paris, , France". A country
  // of exactly "United States" ends up as "United States of America"; other spellings pass
  // unchanged.
  std::string query = street + ", " + city + ", " + region + ", " + country;
  if (country == "United States") query += " of America";
  return query;
}

void AddressFormViewController::initialize() {
  OVViewController::initialize();
  setTitle(LocalizedString("Search.AddressForm.Title"));
}

void AddressFormViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  ui::View& root = *view();
  root.setBackgroundColor(ovViewControllerMultiLayerBackgroundColor());
  if (IsPadDevice()) blurBackgroundWithStyle(root, ui::BlurEffectStyle::Light);

  formView_ = ui::View::create();
  root.addSubview(formView_);
  auto self = std::static_pointer_cast<AddressFormViewController>(shared_from_this());
  // The tags run in the order Return visits the fields.
  const std::pair<std::shared_ptr<ui::TextField>*, const char*> fields[] = {
      {&streetField_, "Search.AddressForm.Street"},
      {&cityField_, "Search.AddressForm.City"},
      {&regionField_, "Search.AddressForm.Region"},
      {&countryField_, "Search.AddressForm.Country"},
  };
  // Tags 1 to 4 let textFieldShouldReturn find the next field as tag + 1. No view here is given
  // tag 5, so Return in the country field starts the search, which its Search key announces.
  int64_t tag = 1;
  for (const auto& [field, placeholder] : fields) {
    *field = ui::TextField::create();
    ui::TextField& text = **field;
    text.setTag(tag++);
    text.setPlaceholder(LocalizedString(placeholder));
    text.setBorderStyle(ui::TextBorderStyle::RoundedRect);
    text.setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    formView_->addSubview(*field);
  }
  countryField_->traits().returnKeyType = ui::ReturnKeyType::Search;
  searchButton_ = ui::Button::create();
  searchButton_->setTitle(LocalizedString("Search.AddressForm.SearchButton"), ui::ControlStateNormal);
  makeOVStyle(*searchButton_);
  // The form owns the button through its view, so a strong capture in the button's action would
  // keep the form alive in a cycle.
  std::weak_ptr<AddressFormViewController> weak = self;
  searchButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto form = weak.lock()) form->doSearch();
  });
  formView_->addSubview(searchButton_);
  formView_->setFrame({{10, 10}, {root.bounds().size.width - 20, 176}});
  formView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  if (!street_.empty()) streetField_->setText(street_);
}

void AddressFormViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  // Filled in on the first appearance alone, so returning from the results keeps what the user
  // typed.
  if (!defaultCityWasSet_) {
    setDefaultCity();
    defaultCityWasSet_ = true;
  }
  streetField_->becomeFirstResponder();
}

void AddressFormViewController::viewDidAppear(bool animated) {
  OVViewController::viewDidAppear(animated);
  // Asks again for the focus if the request in viewWillAppear did not take effect.
  if (!streetField_->isFirstResponder()) streetField_->becomeFirstResponder();
}

void AddressFormViewController::viewDidLayoutSubviews() {
  OVViewController::viewDidLayoutSubviews();
  const ui::Rect bounds = view()->bounds();
  ui::Rect panel = formView_->frame();
  const double top = ContentTop(*this);
  if (!IsPadDevice()) {
    // In portrait with a bar ending at 64, the panel starts at 10 + 64 = 74. In landscape with one
    // ending at 32, -10 + 32 = 22 would lie under the bar, so the max below raises it to 32.
    const bool portrait = bounds.size.height > bounds.size.width;
    panel.origin.y = portrait ? 10 : -10;
    panel.size.height = portrait ? 176 : 140;
  }
  panel.origin.y = std::max(panel.origin.y + top, top);
  panel.origin.x = 10;
  panel.size.width = bounds.size.width - 20;
  formView_->setFrame(panel);

  // Three rows: the street; city and region; country and the search button.
  const double pad = 10, gap = 8, w = panel.size.width;
  // A height of 176 leaves (176 - 20 - 16) / 3, about 46.7 per row; 140 leaves about 34.7. A panel
  // 300 wide has columns of 146, the right one starting at 154.
  const double row = (panel.size.height - 2 * pad - 2 * gap) / 3;
  const double half = (w - gap) / 2;
  streetField_->setFrame({{0, pad}, {w, row}});
  cityField_->setFrame({{0, pad + row + gap}, {half, row}});
  regionField_->setFrame({{half + gap, pad + row + gap}, {half, row}});
  countryField_->setFrame({{0, pad + 2 * (row + gap)}, {half, row}});
  searchButton_->setFrame({{half + gap, pad + 2 * (row + gap)}, {half, row}});
}

void AddressFormViewController::setDefaultCity() {
  std::shared_ptr<const PDBPlace> city = sharedAppDelegate().getCurrentCity();
  if (!city) return;
  // The region is the city's parent and the country the region's parent. A missing level leaves
  // its field empty, and without a region there is no country either.
  const PDBPlace* region = city->parent;
  const PDBPlace* country = region ? region->parent : nullptr;
  cityField_->setText(city->name ? city->name : "");
  regionField_->setText(region && region->name ? region->name : "");
  countryField_->setText(country && country->name ? country->name : "");
}

std::shared_ptr<AddressResultsViewController> AddressFormViewController::doSearch() {
  auto results = AddressResultsViewController::create();
  results->setUserObjectSelectorDelegate(selectorDelegate_);
  results->performSearch(
      QueryText(streetField_->text(), cityField_->text(), regionField_->text(), countryField_->text()));
  // Without a navigation controller the screen is not shown, and the caller must hold the returned
  // pointer, since the search keeps just a weak one.
  if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(results, true);
  return results;
}

void AddressFormViewController::back() {
  ui::NavigationController* navigation = navigationController();
  // As the first screen on the stack the form has nothing to pop to, so the whole modal screen is
  // closed.
  if (!navigation || navigation->viewControllers().size() <= 1) {
    sharedAppDelegate().closeModalViewController();
  } else {
    navigation->popViewController(true);
  }
}

bool AddressFormViewController::textFieldShouldReturn(ui::TextField* field) {
  std::shared_ptr<ui::View> parent = field ? field->superview() : nullptr;
  std::shared_ptr<ui::View> next = parent ? parent->viewWithTag(field->tag() + 1) : nullptr;
  if (next && next.get() != field) {
    next->becomeFirstResponder();
  } else {
    doSearch();
  }
  // Return has been dealt with here, by moving the focus or searching, so the field's default
  // handling is declined.
  return false;
}
