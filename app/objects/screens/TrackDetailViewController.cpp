/*
 * Shows one track as rows for its colour, waypoints, segments and graph, and edits the track in
 * place. createModel lays out the sections and the table methods branch on the section key. Adding
 * a waypoint runs through a menu: showAddWaypoint pushes it, quickTrack acts on the choice, a
 * picker answers through the selection callbacks, and finishAddWaypoint returns here. Moving a
 * waypoint, choosing a colour and reversing the track each end in save(). Blocks given to buttons,
 * menu rows and the recording call hold the screen weakly, because it may be gone when they run.
 */
#include "app/objects/screens/TrackDetailViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/objects/PlaceInfo.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/objects/screens/GraphViewController.h"
#include "app/objects/screens/TrackSegmentDetailViewController.h"
#include "app/search/PDBHelper.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "base/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"

namespace {

// The colour picker stretches with its cell, so this height is the room the swatches get.
constexpr double kTrackColorRowHeight = 72;
// Used for the row and for the graph's frame alike, so the two must change together.
constexpr double kTrackGraphRowHeight = 200;
// The list size of the waypoints' icons.
constexpr int64_t kWaypointImageSize = 0;
// Pins keep their colour as text. These two are written into the end markers of a reversed
// segment, green for the start and red for the end.
constexpr const char* kStartMarkerColor = "#00ff00";
constexpr const char* kEndMarkerColor = "#ff0000";

// One set of pickers serves every track screen. A function-local static is built at its first use,
// so registering pickers during start-up does not depend on the order in which files are
// initialised.
TrackDetailViewController::WaypointPickers& Pickers() {
  static TrackDetailViewController::WaypointPickers pickers;
  return pickers;
}

// The pointers are borrowed from the track, so the list should not be kept across a change to its
// segments.
std::vector<const UserTrackSegment*> SegmentsOf(const UserTrack& track) {
  std::vector<const UserTrackSegment*> segments;
  for (size_t i = 0; i < track.segments().size(); ++i) segments.push_back(track.segmentAt(i));
  return segments;
}

// A NaN or infinite time counts as no time. One finite time in any segment is enough, and the
// search stops there.
bool HasTimedSample(const UserTrack& track) {
  for (const UserTrackSegment* segment : SegmentsOf(track)) {
    for (const TrackSample& sample : segment->samples) {
      if (std::isfinite(sample.time)) return true;
    }
  }
  return false;
}

SwatchColorRef SwatchOfText(const std::string& text) {
  ::Color color;
  // Empty text skips the parser through the short circuit and, like text that does not parse, ends
  // up as the default track colour.
  if (text.empty() || !color.Parse(text.data(), text.data() + text.size())) {
    const std::string fallback = TrackDetailViewController::kDefaultTrackColor;
    color.Parse(fallback.data(), fallback.data() + fallback.size());
  }
  // Alpha is fixed at 1, so a half-transparent track colour still gives an opaque swatch.
  return SwatchColor::swatchWithColor(ui::Color::colorWithRedGreenBlueAlpha(color.r, color.g, color.b, 1));
}

}  // namespace

// Returns false, with the markers untouched, when there is no track or Reverse declines. The
// caller saves and reloads only on true.
bool ReverseTrackAndMarkers(UserTrack* track) {
  if (!track || !track->Reverse()) return false;
  for (size_t i = 0; i < track->segments().size(); ++i) {
    UserTrackSegment* segment = track->segmentAt(i);
    const auto& markers = segment->children();
    // With a single child, front and back are the same marker, which would be painted green and
    // then red.
    if (markers.size() < 2) continue;
    // The former end marker is where the track now starts.
    if (markers.front()->kind == UK_PIN) markers.front()->color = kStartMarkerColor;
    // Each end is checked on its own, because a segment's first or last child need not be a pin.
    if (markers.back()->kind == UK_PIN) markers.back()->color = kEndMarkerColor;
  }
  return true;
}

// Replaces the whole set at once. A picker left empty makes its menu choice do nothing, since
// pushPicker tests for it.
void TrackDetailViewController::setWaypointPickers(WaypointPickers pickers) { Pickers() = std::move(pickers); }

const TrackDetailViewController::WaypointPickers& TrackDetailViewController::waypointPickers() { return Pickers(); }

std::shared_ptr<TrackDetailViewController> TrackDetailViewController::create() {
  return make<TrackDetailViewController>();
}

// A typed strong reference for handing the screen out as a delegate. It needs a shared_ptr to own
// the screen already, so it cannot be used from the constructor.
std::shared_ptr<TrackDetailViewController> TrackDetailViewController::self() {
  return std::static_pointer_cast<TrackDetailViewController>(shared_from_this());
}

UserObject* TrackDetailViewController::object() const { return track_; }

void TrackDetailViewController::setObjectInternal(UserObject* newObject) {
  // The kind check makes the cast valid, and an object of another kind clears the track. The
  // pointer does not own the track.
  track_ = newObject && newObject->kind == UK_TRACK ? static_cast<UserTrack*>(newObject) : nullptr;
}

// ---- Photos

std::vector<std::string> TrackDetailViewController::imagesIdentifierArray() const {
  // Identifiers follow the order of the waypoints and then of the images in each, so moving a
  // waypoint moves its photos too. An image used by two waypoints is listed twice.
  std::vector<std::string> identifiers;
  if (!track_) return identifiers;
  for (const RefPtr<UserPin>& waypoint : track_->waypoints()) {
    identifiers.insert(identifiers.end(), waypoint->images.begin(), waypoint->images.end());
  }
  return identifiers;
}

// Outside a search this is true exactly when imagesIdentifierArray would return something, but it
// stops at the first waypoint with an image and copies nothing.
bool TrackDetailViewController::showsImages() const {
  if (searchActive() || !track_) return false;
  return std::any_of(track_->waypoints().begin(), track_->waypoints().end(),
                     [](const RefPtr<UserPin>& waypoint) { return !waypoint->images.empty(); });
}

// ---- Buttons and model

void TrackDetailViewController::updateButtonsCell(OVButtonsTableViewCell& cell) {
  updateButtonsCellAddShareButton(cell);
  // Turns a member function into a button handler. The weak pointer is locked at each tap, which
  // also keeps the screen alive until the method returns.
  auto action = [weak = weak_from_this()](void (TrackDetailViewController::*method)()) {
    return [weak, method](ui::Control&) {
      if (auto alive = weak.lock()) (static_cast<TrackDetailViewController*>(alive.get())->*method)();
    };
  };
  // Samples with times are a recording: reversed, their times would run backwards.
  if (track_ && !HasTimedSample(*track_)) {
    cell.addButtonWithTitleImageTargetAction("DetailView.ReverseButtonLabel", ui::Image::named("overlay-reverse"), this,
                                             action(&TrackDetailViewController::trackReverseButtonClicked));
  }
  AppServices& app = sharedAppDelegate();
  const bool recording = app.recordingActive();
  // toggleTrackRecording takes no track, so the button is left out while another track is being
  // recorded. It appears when nothing is recording, or with the "on" icon when the recording is
  // this track's.
  if (!recording || app.recordingTrack() == track_) {
    cell.addButtonWithTitleImageTargetAction("DetailView.RecordButtonLabel",
                                             ui::Image::named(recording ? "overlay-record-on" : "overlay-record"), this,
                                             action(&TrackDetailViewController::recordButtonClicked));
  }
  if (isFav()) updateButtonsCellAddDeleteButton(cell);
  updateButtonsCellAddViewButton(cell);
}

std::shared_ptr<QVTableViewModel> TrackDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  if (track_) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kColorSection, 1));
    // One row more than there are waypoints: the last row adds a new one. Three waypoints give
    // four rows, with row 3 as the add row, and a track without waypoints still shows that row.
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
        kWaypointsSection, static_cast<int64_t>(track_->waypoints().size()) + 1));
    if (!track_->segments().empty()) {
      sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
          kSegmentsSection, static_cast<int64_t>(track_->segments().size())));
      // Having segments is not enough for a graph row; their samples must also give something to
      // draw.
      if (TrackSegmentsHaveGraph(SegmentsOf(*track_))) {
        sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kGraphSection, 1));
      }
    }
  }
  return QVTableViewModel::modelWithSections(std::move(sections));
}

void TrackDetailViewController::reloadData(bool force) {
  // A reused graph cell is returned as it is, so reloading the table would not make the graph read
  // its data again. It is told to do so here, and only while on screen.
  if (onscreen() && track_ && graphView_) graphView_->reloadData();
  DetailViewController::reloadData(force);
}

// ---- Life

void TrackDetailViewController::viewDidLoad() {
  DetailViewController::viewDidLoad();
  // Kept in a field because the full-screen graph is later given this source directly, without the
  // smoothing put around it for the row.
  graphDataSource_ = std::make_shared<TrackGraphDataSource>(track_);
  graphView_ = OVGraphView::create(ui::RectMake(0, 0, view()->bounds().width(), kTrackGraphRowHeight));
  graphView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  // A tap on this row opens the full-screen graph, so the small one is not meant to react by
  // itself.
  graphView_->setIsInteractive(false);
  // A long track would crowd the row: it shows bucket averages.
  graphView_->setDatasource(std::make_shared<SmoothGraphDataSource>(graphDataSource_));
}

void TrackDetailViewController::viewWillAppear(bool animated) {
  DetailViewController::viewWillAppear(animated);
  // Waypoint rows show their reorder controls.
  setEditing(true, false);
}

// ---- Table

std::shared_ptr<ui::TableViewCell> TrackDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                    ui::IndexPath indexPath) {
  // Without a track the key stays empty and none of the branches below match, which is why they
  // can use track_ without testing it.
  const std::string key = track_ ? sectionKey(indexPath.section) : std::string();
  if (key == kWaypointsSection) {
    auto cell = imageCellForTableView(tableView, std::string(kWaypointsSection));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    const auto& waypoints = track_->waypoints();
    if (indexPath.row >= 0 && size_t(indexPath.row) < waypoints.size()) {
      UserPin* waypoint = waypoints[size_t(indexPath.row)].get();
      // A lone waypoint has nowhere to go. This agrees with canMoveRowAtIndexPath, which asks for
      // at least two.
      cell->setShowsReorderControl(waypoints.size() > 1);
      TextBuffer name, info;
      DescribeUserObject(waypoint, &name, &info, 0);
      KeepFirstLine(info);
      cell->textLabel()->setText(std::string(View(name)));
      cell->detailTextLabel()->setText(std::string(View(info)));
      cell->imageView()->setImage(sharedAppDelegate().imageForObjectSize(waypoint, kWaypointImageSize));
    } else {
      cell->textLabel()->setText(LocalizedString("QuickRoute.AddWaypoint"));
      cell->imageView()->setImage(ui::Image::named("info-add"));
    }
    return cell;
  }
  if (key == kSegmentsSection) {
    auto cell = typeLabelCellForTableView(tableView, std::string(kSegmentsSection));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    // A negative row would turn into a huge index when cast to size_t, so it is raised to 0 first.
    UserTrackSegment* segment = track_->segmentAt(size_t(std::max<int64_t>(indexPath.row, 0)));
    TextBuffer name, info, place;
    DescribeUserObject(segment, &name, &info, 0);
    cell->textLabel()->setText(std::string(View(name)));
    setDarkUnitText(*cell->detailTextLabel(), std::string(View(info)));
    cell->imageView()->setImage(ui::Image::named("info-segment"));
    if (segment) {
      PDBPlaceRef associated = PDBHelper::sharedHelper()->pdbAssociatedWithObjectCache(segment);
      AppendPlaceAddressLine(associated.ref, &place);
    }
    // Set even when the place is empty, so that a reused cell does not keep another segment's
    // address.
    cell->typeLabel()->setText(std::string(View(place)));
    return cell;
  }
  if (key == kGraphSection) {
    // A reused cell already has the graph view inside it. The view is placed only when the cell is
    // first made.
    if (auto cell = tableView->dequeueReusableCellWithIdentifier(kGraphSection)) return cell;
    auto cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kGraphSection);
    graphView_->setFrame(ui::RectMake(0, 0, cell->bounds().width(), kTrackGraphRowHeight));
    cell->contentView()->addSubview(graphView_);
    return cell;
  }
  if (key == kColorSection) {
    auto cell = tableView->dequeueReusableCellWithIdentifier(kColorSection);
    // The picker is built once, together with its cell. A reused cell brings its picker along, and
    // the loop further down finds it among the subviews, so new and reused cells take the same
    // path from there.
    if (!cell) {
      cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kColorSection);
      cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
      cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
      static_cast<OVTableViewCell&>(*cell).setShowsSeparator(false);
      auto picker = SwatchColorPicker::create(cell->contentView()->bounds());
      picker->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
      picker->setDefaultColors();
      picker->setRowCount(SwatchColorPicker::defaultColorsRowCount());
      picker->addTarget(this, ui::ControlEventValueChanged, [weak = weak_from_this()](ui::Control& control) {
        if (auto alive = weak.lock()) {
          static_cast<TrackDetailViewController*>(alive.get())->colorChanged(static_cast<SwatchColorPicker&>(control));
        }
      });
      cell->contentView()->addSubview(picker);
    }
    // The picker of the row on show; a reused row shows this track's colour.
    for (const auto& subview : cell->contentView()->subviews()) {
      if (auto picker = std::dynamic_pointer_cast<SwatchColorPicker>(subview)) colorPicker_ = picker;
    }
    if (colorPicker_) colorPicker_->setSelectedColor(SwatchOfText(track_->color));
    return cell;
  }
  return DetailViewController::cellForRowAtIndexPath(tableView, indexPath);
}

std::string TrackDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  // No test of track_ is needed here, since the titles read nothing from the track and createModel
  // adds these keys only when there is one.
  const std::string key = sectionKey(section);
  if (key == kColorSection) return LocalizedString("TrackSegmentDetailView.ColorHeader");
  if (key == kWaypointsSection) return LocalizedString("TrackDetailView.WaypointsHeader");
  if (key == kSegmentsSection) return LocalizedString("TrackDetailView.SegmentsHeader");
  if (key == kGraphSection) return LocalizedString("TrackSegmentDetailView.GraphHeader");
  return DetailViewController::titleForHeaderInSection(tableView, section);
}

double TrackDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const std::string key = track_ ? sectionKey(indexPath.section) : std::string();
  if (key == kColorSection) return kTrackColorRowHeight;
  if (key == kGraphSection) return kTrackGraphRowHeight;
  return DetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

void TrackDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const std::string key = track_ ? sectionKey(indexPath.section) : std::string();
  // The colour section is listed although no branch below handles it: a tap beside the swatches is
  // only deselected and does not reach the base class.
  if (key != kWaypointsSection && key != kSegmentsSection && key != kGraphSection && key != kColorSection) {
    DetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
    return;
  }
  tableView->deselectRowAtIndexPath(indexPath, false);
  ui::NavigationController* navigation = navigationController();
  // Does nothing when the screen is outside a navigation controller or when no screen was made for
  // the object.
  auto push = [navigation](AppServices::ViewControllerPtr screen) {
    if (navigation && screen) navigation->pushViewController(std::move(screen), true);
  };
  if (key == kWaypointsSection) {
    const auto& waypoints = track_->waypoints();
    if (indexPath.row >= 0 && size_t(indexPath.row) < waypoints.size()) {
      push(sharedAppDelegate().viewControllerForObject(waypoints[size_t(indexPath.row)].get()));
    } else {
      showAddWaypoint();
    }
  } else if (key == kSegmentsSection) {
    if (UserTrackSegment* segment = track_->segmentAt(size_t(std::max<int64_t>(indexPath.row, 0)))) {
      push(sharedAppDelegate().viewControllerForObject(segment));
    }
  } else if (key == kGraphSection) {
    // The full-screen graph shows every sample, not the row's averages.
    push(GraphViewController::create(graphDataSource_));
  }
}

// ---- Reordering waypoints

bool TrackDetailViewController::canMoveRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  // The add row sits at index count and must stay last, so it cannot be moved. With three
  // waypoints, rows 0 to 2 can move and row 3 cannot.
  if (!track_ || sectionKey(indexPath.section) != kWaypointsSection) return false;
  const int64_t count = static_cast<int64_t>(track_->waypoints().size());
  return count >= 2 && indexPath.row >= 0 && indexPath.row < count;
}

ui::IndexPath TrackDetailViewController::targetIndexPathForMoveFromRowAtIndexPath(ui::TableView*, ui::IndexPath from,
                                                                                  ui::IndexPath proposed) {
  // Answering with the starting position refuses the move. This keeps a waypoint from being
  // dropped into another section.
  if (!track_ || proposed.section != from.section || sectionKey(proposed.section) != kWaypointsSection) return from;
  const int64_t count = static_cast<int64_t>(track_->waypoints().size());
  // Row count is the add row, so nothing may land on it or beyond it. With three waypoints, a drop
  // proposed at row 3 goes back to where it began.
  if (proposed.row < 0 || proposed.row >= count) return from;
  return proposed;
}

void TrackDetailViewController::moveRowAtIndexPath(ui::TableView* tableView, ui::IndexPath from, ui::IndexPath to) {
  if (!canMoveRowAtIndexPath(tableView, from)) return;
  // The destination is checked again here, so the limits hold even for a position that did not
  // come from targetIndexPathForMoveFromRowAtIndexPath.
  const ui::IndexPath target = targetIndexPathForMoveFromRowAtIndexPath(tableView, from, to);
  // True for a refused drop as well as for one in the same place. The track is unchanged in both
  // cases, so nothing is saved.
  if (target == from) {
    // The table moved the row already: put it back.
    if (tableView) tableView->reloadData();
    return;
  }
  std::vector<RefPtr<UserPin>> order(track_->waypoints().begin(), track_->waypoints().end());
  RefPtr<UserPin> moved = order[size_t(from.row)];
  // Taking the waypoint out first makes target.row its index in the finished list, with no
  // correction for the gap. Moving row 0 to row 2 in A B C D leaves B C D and then gives B C A D.
  order.erase(order.begin() + from.row);
  order.insert(order.begin() + target.row, moved);
  // The track's list is rebuilt in the new order; the references above keep every
  // waypoint alive meanwhile.
  for (const RefPtr<UserPin>& waypoint : order) track_->RemoveWaypoint(waypoint.get());
  // Starts only after all the waypoints are out, and counts on AddWaypoint placing each one last;
  // that is what turns this vector's order into the track's order.
  for (const RefPtr<UserPin>& waypoint : order) track_->AddWaypoint(waypoint.get());
  if (tableView && target != to) tableView->reloadData();
  save();
}

// ---- Adding waypoints

void TrackDetailViewController::showAddWaypoint() {
  ui::NavigationController* navigation = navigationController();
  if (!track_ || !navigation) return;
  auto menu = ActionTableViewController::create();
  menu->setTitle(LocalizedString("QuickRoute.AddWaypoint"));
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // All rows share this handler shape: each captures only its choice number, and quickTrack
  // decides what that number does.
  auto row = [weak](const char* name, const char* icon, int32_t choice) {
    return ActionTableViewCellInfo::infoWithNameIconAction(
        name, ui::Image::named(icon), [weak, choice](ActionTableViewCellInfo&) {
          if (auto alive = weak.lock()) {
            static_cast<TrackDetailViewController*>(alive.get())->quickTrack(choice);
          }
        });
  };
  std::vector<ActionTableViewCellInfo::Ref> rows;
  const bool pad = IsPadDevice();
  // Tablets show the map beside the sidebar: the map is picked from directly.
  if (!pad) rows.push_back(row("QuickRoute.MapObject", "info-map", kQuickTrackMapObject));
  rows.push_back(row("QuickRoute.MapCenter", "info-center", kQuickTrackMapCenter));
  rows.push_back(row("QuickRoute.AddressSearch", "info-addresses", kQuickTrackAddressSearch));
  rows.push_back(row("QuickRoute.Favorite", "info-all-favs", kQuickTrackFavorite));
  rows.push_back(row("QuickRoute.Contact", "info-contacts", kQuickTrackContact));
  menu->setSections({ActionTableViewSectionInfo::infoWithTitleAndItems(std::nullopt, rows)});
  if (pad) menu->setFooterText(LocalizedString("TrackDetailView.AddWaypointFooterHint"));

  std::shared_ptr<ui::SearchController> search = makeMenuSearch(*menu->tableView());
  // The search is optional. Without a registered maker the field becomes null, which also drops
  // the controller of an earlier menu.
  omniController_ = Pickers().search ? Pickers().search(search, menu, self()) : nullptr;
  menu_ = menu;
  navigation->pushViewController(menu, true);
}

// Gives up quietly when no maker is registered, there is no navigation controller or the maker
// returns nothing; the menu then stays in view. The maker gets this screen as the delegate, and
// the picked object comes back through the callbacks below.
void TrackDetailViewController::pushPicker(const PickerMaker& maker) {
  ui::NavigationController* navigation = navigationController();
  if (!maker || !navigation) return;
  if (std::shared_ptr<ui::ViewController> picker =
          maker(std::static_pointer_cast<UserObjectSelectorDelegate>(self()))) {
    navigation->pushViewController(picker, true);
  }
}

void TrackDetailViewController::quickTrack(int32_t choice) {
  if (!track_) return;
  AppServices& app = sharedAppDelegate();
  switch (choice) {
    case kQuickTrackMapObject:
      app.showMapChooserForScreen(self());
      break;
    case kQuickTrackMapCenter: {
      // The cast goes through a signed 64-bit integer because converting a negative double
      // straight to unsigned is undefined, while integer to unsigned wraps. A coordinate of -1.5
      // floors to -2 and becomes 4294967294, and 4294967301.7 becomes 5.
      const Vec2Cd center = app.mapViewInsetCenter();
      // World grid coordinates wrap at 2^32.
      const Vec2Ci location{static_cast<unsigned int>(static_cast<int64_t>(std::floor(center.x))),
                            static_cast<unsigned int>(static_cast<int64_t>(std::floor(center.y)))};
      // The centre is known at once, so the waypoint is added and the flow finished right here.
      // The choices that open a picker finish in the selection callbacks instead.
      RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, location, ""));
      app.addObjectToTrack(pin.get(), track_);
      finishAddWaypoint();
      break;
    }
    case kQuickTrackAddressSearch:
      // When an error message is presented the method stops before pushing the form, and the menu
      // stays open for another choice.
      if (app.presentLocalizedDefaultNetworkErrorMessageIfNeeded()) return;
      pushPicker(Pickers().addressForm);
      break;
    case kQuickTrackFavorite:
      pushPicker(Pickers().favorites);
      break;
    case kQuickTrackContact:
      pushPicker(Pickers().contacts);
      break;
    default:
      break;
  }
}

// A null pick adds nothing, but the callers still carry on with their own next step, such as
// closing the picker.
void TrackDetailViewController::addPickedObject(UserObject* picked) {
  if (track_ && picked) sharedAppDelegate().addObjectToTrack(picked, track_);
}

// For pickers that return one object: the first pick also ends the flow. The omni search callback
// works the same way.
void TrackDetailViewController::viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> picked) {
  addPickedObject(picked.get());
  finishAddWaypoint();
}

void TrackDetailViewController::omniSearchControllerDidSelectSingleObject(RefPtr<UserObject> picked) {
  addPickedObject(picked.get());
  finishAddWaypoint();
}

// For pickers that can return several objects. This may run many times while the picker stays
// open, so it only notes that something was added and leaves the closing to
// viewControllerDidFinishObjectSelecton.
void TrackDetailViewController::viewControllerDidSelectObject(ui::ViewController*, RefPtr<UserObject> picked) {
  addPickedObject(picked.get());
  waypointsAdded_ = true;
}

void TrackDetailViewController::viewControllerDidFinishObjectSelecton(ui::ViewController*) {
  // Finishing without a pick leaves the navigation stack as it is. The flag is cleared before the
  // flow ends, so the next picker starts from false.
  if (!waypointsAdded_) return;
  waypointsAdded_ = false;
  finishAddWaypoint();
}

void TrackDetailViewController::finishAddWaypoint() {
  // Popping to this screen removes the menu and any picker above it in one step, however many were
  // pushed.
  if (ui::NavigationController* navigation = navigationController()) navigation->popToViewController(this, true);
  // A track that is not yet a favourite is saved once it has a waypoint; an empty one is left
  // unsaved.
  if (track_ && !track_->waypoints().empty() && !isFav()) saveButtonClicked();
}

// ---- Colour, recording, reversing

void TrackDetailViewController::colorChanged(SwatchColorPicker& picker) {
  // Leaves the track alone when the picker has no selection or its colour cannot be split into
  // components, so a failed read never overwrites the stored colour.
  if (!track_ || !picker.selectedColor()) return;
  double red = 0, green = 0, blue = 0, alpha = 1;
  if (!picker.selectedColor()->color()->getRedGreenBlueAlpha(&red, &green, &blue, &alpha)) return;
  // Stored as hex text, the form SwatchOfText parses when the colour row is next shown. The
  // assignment comes before the icon update so that the icon can use the new colour.
  track_->color = ::Color(float(red), float(green), float(blue), float(alpha)).ToHexString();
  updateNameCellIcon();
  save();
}

void TrackDetailViewController::recordButtonClicked() {
  if (!track_) return;
  // The track is brought up first, and recording is toggled only if that succeeded. The toggle
  // does not need this screen and happens even if it has gone by then; only the reload depends on
  // it.
  sharedAppDelegate().showObjectCompletion(track_, [weak = weak_from_this()](bool shown) {
    if (shown) sharedAppDelegate().toggleTrackRecording();
    if (auto alive = weak.lock()) static_cast<TrackDetailViewController*>(alive.get())->reloadData();
  });
}

void TrackDetailViewController::trackReverseButtonClicked() {
  // Nothing is saved or reloaded when the track was not reversed. After a reversal the reload is a
  // forced one, as the order of the points and the marker colours have both changed.
  if (!ReverseTrackAndMarkers(track_)) return;
  save();
  reloadData(true);
}
