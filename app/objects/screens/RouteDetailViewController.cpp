/*
 * Shows and edits a route: its transport options, colour, elevation graph, destinations and
 * segments. The table is built from a model whose section keys, not positions, steer the cells,
 * heights, titles and taps. Edits follow one pattern: change the route, start the fetches they
 * need, save, then refresh the table, the status line and the map. While the screen is visible,
 * notifications about location and fetch status bring it up to date. New destinations come from a
 * menu whose choices either add a point at once or open a picker, and both ways end in
 * finishAddDestination.
 */
#include "app/objects/screens/RouteDetailViewController.h"

#include <algorithm>
#include <utility>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/objects/screens/GraphViewController.h"
#include "app/objects/screens/RouteInstructionTableViewCell.h"
#include "app/objects/screens/RouteOptionsViewController.h"
#include "app/routing/GraphDataSource.h"
#include "app/routing/OVGraphView.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "base/Color.h"
#include "platform/ns/String.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"

using namespace std::string_view_literals;

namespace {

constexpr double kColorRowHeight = 72;
// Used for the row and for the graph view's frame, so the graph fills its row; the two have to
// stay equal.
constexpr double kGraphRowHeight = 200;
constexpr double kStatusLineHeight = 20;
// Routes in this mode have no avoidance texts, no segment rows, no navigate button and no fetching
// or failure message.
constexpr int32_t kModeStraightLine = 3;
constexpr int32_t kPinTypeNew = 0;
constexpr int32_t kPinTypeCurrentLocation = 8;
constexpr const char* kDefaultRouteColor = "#001aff";
constexpr const char* kColorCellIdentifier = "ColorCell";
constexpr const char* kInstructionCellIdentifier = "__InstructionCell";

// The car and bicycle groups do not overlap. Modes 2, 3 and 7 are in neither, so tollway and slope
// avoidances do not apply to them.
bool IsCarMode(int32_t mode) { return mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 64; }
bool IsBicycleMode(int32_t mode) { return mode == 1 || mode == 8 || mode == 9; }

std::shared_ptr<const ui::Color> StatusYellow() { return ui::Color::colorWithRedGreenBlueAlpha(1, 1, 0, 1); }

// Built on first use, so the order of static initialisation does not matter, and shared by all
// route screens.
RouteDetailViewController::DestinationSearchMaker& DestinationSearch() {
  static RouteDetailViewController::DestinationSearchMaker maker;
  return maker;
}

// Cuts the caller's buffer itself, so the full text is gone from it afterwards.
std::string FirstLine(TextBuffer& buffer) {
  KeepFirstLine(buffer);
  return std::string(buffer.str());
}

}  // namespace

// Gives a localisation key, not text to show. An unknown mode gives an empty key, so a new mode
// needs its own case here.
std::string RouteTransportModeKey(int32_t mode) {
  switch (mode) {
    case 0:
      return "Route.Options.TransportMode.DrivingFastest";
    case 1:
      return "Route.Options.TransportMode.Cycling";
    case 2:
      return "Route.Options.TransportMode.Walking";
    case 3:
      return "Route.Options.TransportMode.Line";
    case 4:
      return "Route.Options.TransportMode.SmallTruck";
    case 5:
      return "Route.Options.TransportMode.Truck";
    case 6:
      return "Route.Options.TransportMode.Scooter";
    case 7:
      return "Route.Options.TransportMode.Hiking";
    case 8:
      return "Route.Options.TransportMode.MTB";
    case 9:
      return "Route.Options.TransportMode.RacingBike";
    case 64:
      return "Route.Options.TransportMode.DrivingShortest";
    default:
      return {};
  }
}

// Lists what applies to the mode, not just what is switched on. For mode 1 with ferries, tollways
// and uphill set, the result is ferries and uphill: the tollway flag stays in the options but is
// left out. The order here is the order shown in the transport row.
std::vector<std::string> RouteAvoidanceTexts(const TransportOptions& options) {
  std::vector<std::string> texts;
  if (options.mode == kModeStraightLine) return texts;
  if (options.avoidFerries) texts.push_back(LocalizedString("Route.Options.Avoidances.Ferries"));
  if (options.avoidUnpaved) texts.push_back(LocalizedString("Route.Options.Avoidances.Unpaved"));
  if (IsCarMode(options.mode) && options.avoidTollways)
    texts.push_back(LocalizedString("Route.Options.Avoidances.Tollways"));
  if (IsBicycleMode(options.mode)) {
    if (options.avoidUphill) texts.push_back(LocalizedString("Route.Options.Avoidances.Uphill"));
    if (options.avoidDownhill) texts.push_back(LocalizedString("Route.Options.Avoidances.Downhill"));
  }
  return texts;
}

// Without a maker the add menu still works, but it gets no search controller for destinations.
void RouteDetailViewController::setDestinationSearchMaker(DestinationSearchMaker maker) {
  DestinationSearch() = std::move(maker);
}

bool RouteDetailViewController::hasDestinationSearchMaker() { return static_cast<bool>(DestinationSearch()); }

std::shared_ptr<RouteDetailViewController> RouteDetailViewController::create() {
  return make<RouteDetailViewController>();
}

void RouteDetailViewController::setObjectInternal(UserObject* newObject) {
  route_ = newObject && newObject->kind == UK_ROUTE ? static_cast<UserRoute*>(newObject) : nullptr;
  // A new data source is made for each object and passed on if the graph view already exists. If
  // it does not, viewDidLoad picks up the stored one.
  graphDataSource_ = route_ ? std::make_shared<RouteGraphDataSource>(route_) : nullptr;
  if (graphView_) graphView_->setDatasource(graphDataSource_);
}

TransportOptions RouteDetailViewController::shownOptions() const {
  if (!route_) return {};
  // The first segment's options win over the route's own, which count only while there is no
  // segment. applyOptions writes both places to keep them equal.
  if (UserRouteSegment* first = route_->segmentAt(0)) return first->options;
  return route_->options;
}

int64_t RouteDetailViewController::destinationCount() const {
  return route_ ? static_cast<int64_t>(route_->controlPoints().size()) : 0;
}

std::string RouteDetailViewController::sectionKey(int64_t section) const {
  auto shownModel = model();
  // An unloaded model or a section out of range gives an empty key, so callers fall through to
  // their default handling instead of reading past the model.
  if (!shownModel || section < 0 || section >= shownModel->sectionCount()) return {};
  return shownModel->infoForSection(section)->key().value_or("");
}

// ---- Model

std::shared_ptr<QVTableViewModelSection> RouteDetailViewController::overviewSection() const {
  std::vector<std::string> rows{kOverviewHeader, kOverviewName, kOverviewTransport};
  if (showsGroups()) rows.push_back(kOverviewGroups);
  if (showsHidden()) rows.push_back(kOverviewHidden);
  return QVTableViewModelSection::infoWithKeyAndItemKeys(kOverviewSection, rows);
}

std::shared_ptr<QVTableViewModel> RouteDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kColorSection, 1));
  UserRouteSegment* first = route_ ? route_->segmentAt(0) : nullptr;
  // The graph row depends on the first segment having samples, so the section comes and goes as
  // route data arrives, and the positions of later sections shift with it.
  if (first && !first->samples.empty())
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kGraphSection, 1));
  // One row more than there are destinations, the last being the add row. Three destinations give
  // four rows, and row 3 adds another; an empty route has the add row alone.
  sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kDestinationsSection, destinationCount() + 1));
  // A first segment can only come from a route, so route_ is not null inside this branch.
  if (first && first->options.mode != kModeStraightLine) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
        kSegmentsSection, static_cast<int64_t>(route_->segments().size())));
  }
  return QVTableViewModel::modelWithSections(sections);
}

void RouteDetailViewController::reloadData(bool force) {
  // Off screen the graph is left alone; viewWillAppear loads its values before the screen is
  // shown.
  if (onscreen() && route_ && graphView_) graphView_->reloadData();
  DetailViewController::reloadData(force);
}

// ---- Buttons

void RouteDetailViewController::updateButtonsCell(OVButtonsTableViewCell& cell) {
  // With fewer than two destinations there is nothing to share, reverse or navigate, so the cell
  // gets no buttons from here, not even save or delete.
  if (destinationCount() < 2) return;
  updateButtonsCellAddShareButton(cell);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Turns a method into a control action. The screen is held weakly, so a tap that arrives after
  // it is gone does nothing.
  auto action = [weak](void (RouteDetailViewController::*method)()) {
    return [weak, method](ui::Control&) {
      if (auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock())) (alive.get()->*method)();
    };
  };
  cell.addButtonWithTitleImageTargetAction("DetailView.ReverseButtonLabel", ui::Image::named("overlay-reverse"), this,
                                           action(&RouteDetailViewController::routeReverseButtonClicked));
  bool settled = true;
  for (const auto& segment : route_->segments()) {
    // One failed or fetching segment is enough to withhold the navigate button, since the route's
    // data is not complete. routeStatusChanged reloads the table, which brings the button back.
    const int32_t status = static_cast<UserRouteSegment*>(segment.get())->status;
    if (status == UserRouteSegment::kFailed || status == UserRouteSegment::kFetching) settled = false;
  }
  AppServices& app = sharedAppDelegate();
  const bool navigating = app.navigationActive();
  // While another route is being navigated the button is left out. For the navigated route itself
  // it stays, with the "on" picture, because pressing it again ends navigation.
  if (settled && shownOptions().mode != kModeStraightLine && (!navigating || app.navigatingRoute() == route_)) {
    cell.addButtonWithTitleImageTargetAction("DetailView.NavButtonLabel",
                                             ui::Image::named(navigating ? "overlay-nav-on" : "overlay-nav"), this,
                                             action(&RouteDetailViewController::navButtonPressed));
  }
  if (isFav()) {
    updateButtonsCellAddDeleteButton(cell);
  } else {
    cell.addButtonWithTitleImageTargetAction("DetailView.SaveButtonLabel", ui::Image::named("overlay-plus"), this,
                                             action(&RouteDetailViewController::saveButtonClicked));
  }
  updateButtonsCellAddViewButton(cell);
}

// ---- Table

std::string RouteDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  const std::string key = sectionKey(section);
  if (key == kDestinationsSection) return LocalizedString("RouteDetailView.DestinationsHeader");
  if (key == kSegmentsSection) return LocalizedString("RouteDetailView.InstructionsHeader");
  if (key == kColorSection) return LocalizedString("TrackSegmentDetailView.ColorHeader");
  if (key == kGraphSection) return LocalizedString("TrackSegmentDetailView.GraphHeader");
  return DetailViewController::titleForHeaderInSection(tableView, section);
}

double RouteDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const std::string key = sectionKey(indexPath.section);
  if (key == kColorSection) return kColorRowHeight;
  if (key == kGraphSection) return kGraphRowHeight;
  return DetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ui::TableViewCell> RouteDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                    ui::IndexPath indexPath) {
  if (!route_ || !model()) return nullptr;
  const std::string key = sectionKey(indexPath.section);
  // Only the transport row of the overview is made here; its other rows go on to the base class.
  // The tap handler makes the same split.
  if (key == kOverviewSection &&
      model()->infoForSection(indexPath.section)->keyForItem(indexPath.row) == std::string(kOverviewTransport)) {
    return transportCell(tableView);
  }
  if (key == kColorSection) return colorCell(tableView);
  if (key == kGraphSection) return graphCell(tableView);
  if (key == kDestinationsSection) return destinationCell(tableView, indexPath.row);
  if (key == kSegmentsSection) return segmentCell(tableView, indexPath.row);
  return DetailViewController::cellForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ui::TableViewCell> RouteDetailViewController::transportCell(ui::TableView* tableView) {
  auto cell = imageCellForTableView(tableView, std::string(kOverviewTransport));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->imageView()->setImage(ui::Image::named("bar-toc"));
  const TransportOptions options = shownOptions();
  cell->textLabel()->setText(LocalizedString(RouteTransportModeKey(options.mode)));
  const std::vector<std::string> avoided = RouteAvoidanceTexts(options);
  // With no avoidances the detail line shows the options title as a prompt. Otherwise the texts
  // are joined with commas, so ferries and unpaved roads appear as two names with ", " between
  // them.
  std::string detail = LocalizedString("Route.Options.Title");
  if (!avoided.empty()) {
    detail = avoided[0];
    for (size_t i = 1; i < avoided.size(); ++i) detail += ", " + avoided[i];
  }
  cell->detailTextLabel()->setText(detail);
  return cell;
}

std::shared_ptr<ui::TableViewCell> RouteDetailViewController::colorCell(ui::TableView* tableView) {
  if (auto reused = tableView->dequeueReusableCellWithIdentifier(kColorCellIdentifier)) return reused;
  auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kColorCellIdentifier);
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setShowsSeparator(false);
  auto picker = SwatchColorPicker::create(cell->contentView()->bounds());
  picker->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  picker->setDefaultColors();
  // An empty colour is replaced before parsing and an unreadable one after it, so in both cases
  // the picker starts from the route default.
  const std::string text = route_->color.empty() ? kDefaultRouteColor : route_->color;
  Color parsed;
  if (!parsed.Parse(text.data(), text.data() + text.size())) {
    const std::string fallback = kDefaultRouteColor;
    parsed.Parse(fallback.data(), fallback.data() + fallback.size());
  }
  picker->setSelectedColor(SwatchColor::swatchWithColor(colorWithColor4f(parsed)));
  std::weak_ptr<ViewController> weak = weak_from_this();
  picker->addTarget(this, ui::ControlEventValueChanged, [weak](ui::Control& control) {
    auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock());
    // The cast lets controls of another class pass without effect, and both results are checked
    // before the change is applied.
    if (auto* swatches = dynamic_cast<SwatchColorPicker*>(&control); alive && swatches) alive->colorChanged(*swatches);
  });
  cell->contentView()->addSubview(picker);
  return cell;
}

std::shared_ptr<ui::TableViewCell> RouteDetailViewController::graphCell(ui::TableView* tableView) {
  if (auto reused = tableView->dequeueReusableCellWithIdentifier(kGraphSection)) return reused;
  auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kGraphSection);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  if (graphView_) {
    // The screen has a single graph view, so it is taken out of the cell that held it before it
    // goes into the new one. It is null until viewDidLoad, and then the cell stays empty.
    graphView_->removeFromSuperview();
    graphView_->setFrame(ui::RectMake(0, 0, cell->bounds().width(), kGraphRowHeight));
    cell->contentView()->addSubview(graphView_);
  }
  return cell;
}

// The index must lie within the control points and a route must be set; segmentCell checks the
// range before calling. A current location pin gets a fixed localised name instead of one made
// from its content.
std::string RouteDetailViewController::destinationName(size_t index) const {
  const UserPin* pin = route_->controlPoints()[index].get();
  if (pin->pinType == kPinTypeCurrentLocation) return LocalizedString("CurrentLocation");
  TextBuffer name;
  DescribeUserObject(pin, &name, nullptr, kDescribeNameFromContent);
  return std::string(name.str());
}

std::shared_ptr<ui::TableViewCell> RouteDetailViewController::destinationCell(ui::TableView* tableView, int64_t row) {
  auto cell = imageCellForTableView(tableView, std::string(kDestinationsSection));
  const int64_t count = destinationCount();
  // The row after the last destination is the add row. It returns before the reorder control is
  // switched on, so it offers no handle, and its wording depends on whether there are no, one or
  // more destinations.
  if (row >= count) {
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->imageView()->setImage(ui::Image::named("info-add"));
    cell->textLabel()->setText(LocalizedString(count == 0   ? "RouteDetailView.AddStartDestination"
                                               : count == 1 ? "RouteDetailView.AddDestination"
                                                            : "RouteDetailView.AddAnotherDestination"));
    return cell;
  }
  UserPin* pin = route_->controlPoints()[static_cast<size_t>(row)].get();
  cell->setShowsReorderControl(true);
  if (pin->pinType == kPinTypeCurrentLocation) {
    cell->textLabel()->setText(LocalizedString("CurrentLocation"));
    cell->detailTextLabel()->setText(LocalizedString("CurrentLocation.WaitingFix"));
    cell->imageView()->setImage(ui::Image::named("info-currentlocation"));
  } else {
    // The description is made in one call that fills both buffers. The info text may have several
    // lines, of which the detail label takes the first.
    TextBuffer name, info;
    DescribeUserObject(pin, &name, &info, kDescribeNameFromContent);
    cell->textLabel()->setText(std::string(name.str()));
    cell->detailTextLabel()->setText(FirstLine(info));
    cell->imageView()->setImage(sharedAppDelegate().imageForObject(pin));
  }
  if (!tableView->isEditing()) cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  return cell;
}

std::shared_ptr<ui::TableViewCell> RouteDetailViewController::segmentCell(ui::TableView* tableView, int64_t row) {
  auto cell = std::dynamic_pointer_cast<RouteInstructionTableViewCell>(
      tableView->dequeueReusableCellWithIdentifier(kInstructionCellIdentifier));
  if (!cell) cell = RouteInstructionTableViewCell::create(ui::TableViewCellStyle::Value1, kInstructionCellIdentifier);
  // A reused cell may still carry the detail text and the spinner of its last segment. Both are
  // cleared before the early return below, so that a row without a segment does not show them.
  cell->detailTextLabel()->setText("");
  dejectIndicator(*cell->imageView());
  UserRouteSegment* segment = route_->segmentAt(static_cast<size_t>(row));
  if (!segment) return cell;
  const size_t index = static_cast<size_t>(row);
  if (!segment->name.empty()) {
    // A segment's own name comes first. Without one it is named after its ends: segment 0 joins
    // points 0 and 1, segment 1 joins points 1 and 2. The test on the upper index keeps both
    // lookups within the list.
    cell->textLabel()->setText(segment->name);
  } else if (index + 1 < route_->controlPoints().size()) {
    // The string view literal keeps the zero character between the two placeholders. As a plain C
    // string the argument would end after the first "%@".
    cell->textLabel()->setText(stringWithArgString(LocalizedString("RouteDetailView.SegmentName"), "%@\0%@"sv,
                                                   destinationName(index), destinationName(index + 1)));
  }
  const auto& points = route_->controlPoints();
  // A segment that starts or ends at the current location is shown as busy whatever its status,
  // because one of its ends is not a fixed place.
  const bool waiting = (index < points.size() && points[index]->pinType == kPinTypeCurrentLocation) ||
                       (index + 1 < points.size() && points[index + 1]->pinType == kPinTypeCurrentLocation);
  if (segment->status == UserRouteSegment::kFetching || waiting) {
    cell->imageView()->setImage(nullptr);
    injectIndicator(*cell->imageView());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  } else if (segment->status == UserRouteSegment::kFailed) {
    cell->imageView()->setImage(ui::Image::named("error"));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  } else {
    // This row takes a highlight, while busy and failed rows do not. That fits the tap handler,
    // which opens a segment only when it is ready.
    cell->imageView()->setImage(ui::Image::named("info-segment"));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  }
  return cell;
}

void RouteDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (!route_ || !model()) return;
  const std::string key = sectionKey(indexPath.section);
  // Null when the screen is not inside a navigation controller. Each push below checks for it, and
  // the tap then just removes the selection.
  ui::NavigationController* navigation = navigationController();
  if (key == kOverviewSection &&
      model()->infoForSection(indexPath.section)->keyForItem(indexPath.row) == std::string(kOverviewTransport)) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (navigation) navigation->pushViewController(makeOptionsScreen(), true);
    return;
  }
  if (key == kDestinationsSection) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    // The same border as in destinationCell: rows below the count are pins and may be used as an
    // index, the one after them opens the add menu.
    if (indexPath.row >= destinationCount()) {
      showAddDestination();
      return;
    }
    auto screen = sharedAppDelegate().viewControllerForObject(route_->controlPoints()[indexPath.row].get());
    if (screen && navigation) navigation->pushViewController(screen, true);
    return;
  }
  if (key == kSegmentsSection) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    UserRouteSegment* segment = route_->segmentAt(static_cast<size_t>(indexPath.row));
    // Segments that are still fetching or have failed have no detail to open, so the tap ends
    // here.
    if (!segment || segment->status != UserRouteSegment::kReady) return;
    auto screen = sharedAppDelegate().viewControllerForObject(segment);
    if (screen && navigation) navigation->pushViewController(screen, true);
    return;
  }
  if (key == kGraphSection) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (navigation && graphDataSource_)
      navigation->pushViewController(GraphViewController::create(graphDataSource_), true);
    return;
  }
  DetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
}

// ---- Life

void RouteDetailViewController::viewDidLoad() {
  DetailViewController::viewDidLoad();
  graphView_ = OVGraphView::create(ui::RectMake(0, 0, view()->bounds().width(), kGraphRowHeight));
  graphView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  // The object may have been set before the view was loaded, in which case setObjectInternal had
  // no graph view to give its data source to.
  graphView_->setDatasource(graphDataSource_);
}

void RouteDetailViewController::viewWillAppear(bool animated) {
  // Not yet on screen, so the reload below leaves the graph alone: its values come now.
  if (graphView_ && route_) graphView_->reloadData();
  DetailViewController::viewWillAppear(animated);
  // Editing mode is switched on each time the screen appears, because the table's reorder handles
  // belong to that mode.
  setEditing(true, false);
  // Needed on each appearance: notifications are not observed while the screen is hidden, so a
  // fetch may have ended in the meantime.
  updateHeaderMessage();
  observeRoute();
}

void RouteDetailViewController::viewWillDisappear(bool animated) {
  DetailViewController::viewWillDisappear(animated);
  stopObservingRoute();
}

void RouteDetailViewController::observeRoute() {
  // Drops earlier tokens first, so appearing twice in a row does not register the handlers twice.
  // The handlers hold the screen weakly, so registration does not keep it alive.
  stopObservingRoute();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<ViewController> weak = weak_from_this();
  routeObservers_ = {
      center.addObserver(kOVLocationGainedHighAccuracy, {},
                         [weak](const ns::Notification&) {
                           if (auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock()))
                             alive->refresh();
                         }),
      center.addObserver(kOVRouteFetchStatusChanged, {},
                         [weak](const ns::Notification& notification) {
                           if (auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock()))
                             alive->routeStatusChanged(notification);
                         }),
  };
}

// Can be called when nothing is registered: the loop then has no tokens. Clearing the list keeps a
// later call from removing the same tokens again.
void RouteDetailViewController::stopObservingRoute() {
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  for (ns::NotificationCenter::Token token : routeObservers_) center.removeObserver(token);
  routeObservers_.clear();
}

// ---- Status line

void RouteDetailViewController::refresh() { reloadData(true); }

void RouteDetailViewController::routeStatusChanged(const ns::Notification& notification) {
  // The notification is sent for other routes too, so its object is compared with the route on
  // show by address.
  if (!route_ || notification.object.pointer<UserRoute>() != route_) return;
  updateHeaderMessage();
  // The segment rows and the navigate button follow their segments' status.
  reloadData(true);
}

// Chooses one message by priority: a lone destination, then a missing location fix, then a failed
// segment, then one still fetching. If none applies, the header is removed.
void RouteDetailViewController::updateHeaderMessage() {
  // Without a loaded view there is no header to change; viewWillAppear calls this again once there
  // is.
  if (!isViewLoaded()) return;
  auto table = tableView();
  const int64_t count = destinationCount();
  // Exactly one destination counts as incomplete. An empty route has no segment, so it reaches the
  // branch below that clears the header.
  if (count == 1) return updateHeaderMessage("RouteStatus.Incomplete", StatusYellow());
  if (route_ && RouteHelper::sharedHelper()->isWaitingForCurrentLocation(route_))
    return updateHeaderMessage("CurrentLocation.WaitingFix", StatusYellow());
  UserRouteSegment* first = route_ ? route_->segmentAt(0) : nullptr;
  if (!first || first->options.mode == kModeStraightLine) {
    table->setTableHeaderView(nullptr);
    return;
  }
  bool fetching = false;
  for (const auto& segment : route_->segments()) {
    const int32_t status = static_cast<UserRouteSegment*>(segment.get())->status;
    // The first failure ends the search, so its reason is the one shown. Fetching is merely noted,
    // since a later segment may have failed: with fetching, failed, ready the failure is shown.
    if (status == UserRouteSegment::kFailed)
      return updateHeaderMessage(RouteFailureStatusKey(static_cast<UserRouteSegment*>(segment.get())),
                                 ovTintColorRed());
    if (status == UserRouteSegment::kFetching) fetching = true;
  }
  if (fetching) return updateHeaderMessage("RouteStatus.Fetching", StatusYellow());
  table->setTableHeaderView(nullptr);
}

void RouteDetailViewController::updateHeaderMessage(const std::string& key, std::shared_ptr<const ui::Color> color) {
  auto table = tableView();
  // A new label replaces the previous header each time, so no text or colour is left over from the
  // last message. Its width is that of the table at this moment.
  auto label = ui::Label::create(ui::RectMake(0, 0, table->bounds().width(), kStatusLineHeight));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::boldSystemFontOfSize(ui::Font::systemFontSize()));
  label->setText(LocalizedString(key));
  label->setTextColor(std::move(color));
  label->setBackgroundColor(ovBarBackgroundColor());
  table->setTableHeaderView(label);
}

// ---- Colour, reverse, navigation, options

void RouteDetailViewController::redrawMap() { sharedAppDelegate().mapViewSetNeedsDisplay(); }

void RouteDetailViewController::colorChanged(SwatchColorPicker& picker) {
  if (!route_) return;
  const SwatchColorRef& swatch = picker.selectedColor();
  // Black is the value stored when the picker has no swatch or the swatch has no colour.
  Color chosen(0, 0, 0);
  if (swatch && swatch->color()) chosen = Color4f(*swatch->color());
  route_->color = chosen.ToHexString();
  updateNameCellIcon();
  save();
  redrawMap();
}

void RouteDetailViewController::routeReverseButtonClicked() {
  if (!route_) return;
  route_->Reverse();
  const auto& points = route_->controlPoints();
  if (!points.empty()) {
    // After reversing, the old end is the start, so the end colours are set again: green for the
    // start, red for the finish. A single point is both, and stays green.
    points.front()->color = "#00ff00";
    if (points.size() > 1) points.back()->color = "#ff0000";
  }
  reloadData(true);
  RouteHelper::sharedHelper()->fetchRouteDataForRoute(route_);
  // Written now: the fetches write again when they succeed, but a refused or failed one
  // must not lose the new order.
  save();
  updateName();
  updateHeaderMessage();
  redrawMap();
}

void RouteDetailViewController::navButtonPressed() {
  if (!route_) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Navigation is toggled in the completion, so the route is shown on the map first. The screen
  // may be gone by then, hence the weak reference.
  sharedAppDelegate().showObjectCompletion(route_, [weak](bool) {
    AppServices& app = sharedAppDelegate();
    // A toggle, so the same button starts and ends navigation.
    app.setNavigationActive(!app.navigationActive());
    if (IsPadDevice()) {
      // On a tablet the screen stays open and must be reloaded to change the button's picture. On
      // other devices the modal screen is closed instead.
      if (auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock())) alive->reloadData(true);
    } else {
      app.closeModalViewController();
    }
  });
}

std::shared_ptr<RouteOptionsViewController> RouteDetailViewController::makeOptionsScreen() {
  auto screen = RouteOptionsViewController::create();
  screen->setOptions(shownOptions());
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The options screen holds this action, so a strong reference to that screen inside it would be
  // a cycle and keep it from being released.
  std::weak_ptr<ViewController> weakScreen = screen;
  screen->setOptionChangedAction([weak, weakScreen] {
    auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock());
    auto options = std::static_pointer_cast<RouteOptionsViewController>(weakScreen.lock());
    // Runs on each change in the options screen, not when it closes, so the route follows while
    // the user is still choosing.
    if (alive && options) alive->applyOptions(options->options());
  });
  return screen;
}

void RouteDetailViewController::applyOptions(const TransportOptions& options) {
  // Compared with what the route has now, not with what the screen opened with: after
  // A, B, A the route must be back at A and fetched again.
  if (!route_ || options == shownOptions()) return;
  route_->options = options;
  // The segments carry their own copy, and shownOptions reads the first of them, so writing the
  // route alone would leave the old values on show. Both are set before the fetch, which needs the
  // new options.
  for (const auto& segment : route_->segments()) static_cast<UserRouteSegment*>(segment.get())->options = options;
  RouteHelper::sharedHelper()->fetchRouteDataForRoute(route_);
  save();
  reloadData(true);
  updateHeaderMessage();
  redrawMap();
}

// ---- Reordering

bool RouteDetailViewController::canMoveRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  // A route needs two destinations for a move to mean anything, and the add row has to stay last,
  // so it cannot be moved.
  return sectionKey(indexPath.section) == kDestinationsSection && destinationCount() >= 2 &&
         indexPath.row < destinationCount();
}

ui::IndexPath RouteDetailViewController::targetIndexPathForMove(ui::IndexPath from, ui::IndexPath proposed) const {
  // A drop in another section or on the add row goes back to where it started. With three
  // destinations rows 0 to 2 are accepted and row 3 is not.
  if (proposed.section == from.section && sectionKey(proposed.section) == kDestinationsSection && proposed.row >= 0 &&
      proposed.row < destinationCount()) {
    return proposed;
  }
  return from;
}

void RouteDetailViewController::moveRowAtIndexPath(ui::TableView* tableView, ui::IndexPath from, ui::IndexPath to) {
  // The target is checked here again, so the move does not rely on the table having asked for a
  // corrected one.
  to = targetIndexPathForMove(from, to);
  if (!route_ || from == to || !canMoveRowAtIndexPath(tableView, from)) {
    // The table may already show the row in its new place, so a refused move has to be reloaded to
    // match the route.
    reloadData(true);
    return;
  }
  const size_t source = static_cast<size_t>(from.row), target = static_cast<size_t>(to.row);
  // The route gives up the pin in RemoveDestination, and this reference keeps it alive until it is
  // inserted again. The route is held in the same way for the length of the move.
  RefPtr<UserPin> pin = route_->controlPoints()[source];
  RefPtr<UserRoute> keep(route_);
  std::shared_ptr<RouteHelper> helper = RouteHelper::sharedHelper();
  // Taking out a destination can leave a segment whose ends have changed. It is returned, and its
  // data is fetched anew.
  if (UserRouteSegment* refetch = route_->RemoveDestination(source)) helper->fetchRouteDataForSegment(refetch);
  // The target counts positions after the removal. Moving A in A, B, C from 0 to 2 leaves B, C,
  // and inserting at 2 gives B, C, A.
  route_->InsertControlPoint(target, pin.get(), nullptr);
  helper->resetRouteColors(route_);
  const size_t segments = route_->segments().size();
  // The moved pin touches two segments, the one that starts at it and the one that ends at it. As
  // the last of three it has only segment 1 before it; as the first, only segment 0 after it.
  if (target < segments) helper->fetchRouteDataForSegment(route_->segmentAt(target));
  // The test for zero comes first because the index is unsigned and subtracting one from it would
  // wrap.
  if (target > 0 && target - 1 < segments) helper->fetchRouteDataForSegment(route_->segmentAt(target - 1));
  // Written now, so the new order survives a fetch that is refused or fails.
  save();
  // An unnamed route is called after its ends, which the move may have changed.
  updateName();
  reloadData(true);
  updateHeaderMessage();
  redrawMap();
}

// ---- Adding destinations

void RouteDetailViewController::showAddDestination() {
  ui::NavigationController* navigation = navigationController();
  if (!route_ || !navigation) return;
  auto menu = ActionTableViewController::create();
  const int64_t count = destinationCount();
  menu->setTitle(LocalizedString(count == 0   ? "RouteDetailView.AddStartDestination"
                                 : count == 1 ? "RouteDetailView.AddDestination"
                                              : "RouteDetailView.AddAnotherDestination"));
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Builds a menu row that passes its source number to quickRoute. The numbers must match the
  // cases of the switch there.
  auto row = [weak](int32_t type, const char* name, const char* icon, int source) {
    return ActionTableViewCellInfo::infoWithTypeNameIconAction(
        type, name, ui::Image::named(icon), [weak, source](ActionTableViewCellInfo&) {
          if (auto alive = std::static_pointer_cast<RouteDetailViewController>(weak.lock())) alive->quickRoute(source);
        });
  };
  std::vector<ActionTableViewCellInfo::Ref> rows;
  const bool tablet = IsPadDevice();
  // Tablets get no row for choosing an object on the map; a footer hint takes its place.
  if (!tablet) rows.push_back(row(DisclosureActionTableViewCellType, "QuickRoute.MapObject", "info-map", 0));
  rows.push_back(row(DefaultActionTableViewCellType, "QuickRoute.CurrentLocation", "info-currentlocation", 1));
  rows.push_back(row(DefaultActionTableViewCellType, "QuickRoute.MapCenter", "info-center", 2));
  rows.push_back(row(DisclosureActionTableViewCellType, "QuickRoute.AddressSearch", "info-addresses", 3));
  rows.push_back(row(DisclosureActionTableViewCellType, "QuickRoute.Favorite", "info-all-favs", 4));
  rows.push_back(row(DisclosureActionTableViewCellType, "QuickRoute.Contact", "info-contacts", 5));
  menu->setSections({ActionTableViewSectionInfo::infoWithTitleAndItems(std::nullopt, rows)});
  if (tablet) menu->setFooterText("RouteDetailView.AddDestinationFooterHint");

  std::shared_ptr<ui::SearchController> search = makeMenuSearch(*menu->tableView());
  omniController_ =
      DestinationSearch()
          ? DestinationSearch()(search, menu, std::static_pointer_cast<RouteDetailViewController>(shared_from_this()))
          : nullptr;
  addMenu_ = menu;
  navigation->pushViewController(menu, true);
}

void RouteDetailViewController::quickRoute(int source) {
  if (!route_) return;
  if (isViewLoaded()) tableView()->setContentOffset({0, 0}, false);
  AppServices& app = sharedAppDelegate();
  ui::NavigationController* navigation = navigationController();
  auto self = std::static_pointer_cast<RouteDetailViewController>(shared_from_this());
  // Captures by reference, which holds because it is used within this call and is not stored. A
  // screen that is not a selector is still pushed, just without a delegate, so no pick would be
  // reported back.
  auto pushPicker = [&](AppServices::ViewControllerPtr screen, bool single) {
    auto selector = std::dynamic_pointer_cast<UserObjectSelector>(screen);
    if (!screen || !navigation) return;
    if (selector) {
      selector->setUserObjectSelectorDelegate(self);
      if (single) selector->setSelectorMode(kObjectSelectorModeSingle);
    }
    navigation->pushViewController(screen, true);
  };
  switch (source) {
    case kQuickRouteMapObject:
      // Nothing is finished here: the screen is passed along, and the choice on the map comes
      // later.
      app.showMapChooserForScreen(self);
      break;
    case kQuickRouteCurrentLocation:
      app.addCurrentLocationToRoute(route_);
      // The point is already in the route, so the menu can close at once. The picker sources below
      // wait for a delegate call instead.
      finishAddDestination();
      break;
    case kQuickRouteMapCenter: {
      const Vec2Cd centre = app.mapViewInsetCenter();
      // The conversion drops the fraction of the map coordinates. The road search then gets the
      // point by address and may move it before the pin is made from it.
      Vec2Ci point{static_cast<unsigned int>(centre.x), static_cast<unsigned int>(centre.y)};
      app.findClosestPointOnRoad(&point);
      RefPtr<UserPin> pin(CreateUserPin(kPinTypeNew, point, ""));
      app.addObjectToRoute(pin.get(), route_);
      finishAddDestination();
      break;
    }
    case kQuickRouteAddressSearch:
      // Checked before the form is made: if an error was presented, the user stays in the menu.
      if (app.presentLocalizedDefaultNetworkErrorMessageIfNeeded()) return;
      pushPicker(app.makeAddressFormViewController(), false);
      break;
    case kQuickRouteFavorite: {
      auto screen = app.makeFavoritesViewControllerWithFilter([](UserObject* candidate) {
        if (!candidate) return false;
        // Groups pass the filter along with point objects, although they are not points
        // themselves. A null candidate is refused before its kind is read.
        return sharedAppDelegate().isPointObject(candidate) || candidate->kind == UK_GROUP;
      });
      if (auto selector = std::dynamic_pointer_cast<UserObjectSelector>(screen)) selector->setObjectTypeFilter(-1);
      pushPicker(screen, true);
      break;
    }
    case kQuickRouteContact:
      pushPicker(app.makeContactsViewController(), true);
      break;
    default:
      break;
  }
}

// Adds nothing for a null pick or a missing route. The single-pick callers still finish
// afterwards, so the menu closes in that case too.
void RouteDetailViewController::addPickedObject(UserObject* picked) {
  if (picked && route_) sharedAppDelegate().addObjectToRoute(picked, route_);
}

void RouteDetailViewController::viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> picked) {
  addPickedObject(picked.get());
  finishAddDestination();
}

void RouteDetailViewController::omniSearchControllerDidSelectSingleObject(RefPtr<UserObject> picked) {
  addPickedObject(picked.get());
  finishAddDestination();
}

void RouteDetailViewController::viewControllerDidSelectObject(ui::ViewController*, RefPtr<UserObject> picked) {
  // Picks can come one after another here, so the flag just records that something was chosen, and
  // the menu stays until the picker reports that it is done.
  destsAdded_ = true;
  addPickedObject(picked.get());
}

void RouteDetailViewController::viewControllerDidFinishObjectSelecton(ui::ViewController*) {
  // Closing the picker without a pick leaves the user in the add menu. Resetting the flag makes a
  // second report without new picks do nothing.
  if (!destsAdded_) return;
  destsAdded_ = false;
  finishAddDestination();
}

void RouteDetailViewController::finishAddDestination() {
  // A pick from the menu's search ends the search before the menu goes.
  if (searchActive()) searchController()->setActive(false);
  // Pops to this screen rather than by one step, because a picker may still lie above the menu.
  if (ui::NavigationController* navigation = navigationController()) navigation->popToViewController(this, true);
  // Saving by itself waits for a second destination, so a route with one point is not stored. A
  // favourite is skipped because it is stored already.
  if (route_ && destinationCount() >= 2 && !isFav() && SettingsManager::sharedManager()->routeAutoSave())
    saveButtonClicked();
  reloadData(true);
  updateHeaderMessage();
}
