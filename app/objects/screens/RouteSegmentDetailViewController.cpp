/*
 * Shows one route segment as the base screen's sections plus an elevation graph and a list of turn
 * instructions. createModel decides which of these sections exist, and the table methods find a
 * section by its key, not its position, passing the rest to the base class. A single graph view is
 * made in viewDidLoad and placed in the graph row, and its data source also feeds the full-screen
 * graph. While the screen is on show, two notifications drive refresh, so that the highlighted row
 * follows the map.
 */
#include "app/objects/screens/RouteSegmentDetailViewController.h"

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserPath.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/NameTransliteration.h"
#include "app/objects/screens/GraphViewController.h"
#include "app/objects/screens/RouteInstructionTableViewCell.h"
#include "app/routing/GraphDataSource.h"
#include "app/routing/OVGraphView.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

// Posted by the application delegate when an object becomes the map's active object.
constexpr const char* kObjectBecameActive = "OVObjectBecameActive";
// The arrival: its row shows no step distance.
constexpr int32_t kArrivalMovementType = 2;

}  // namespace

std::shared_ptr<RouteSegmentDetailViewController> RouteSegmentDetailViewController::create() {
  return make<RouteSegmentDetailViewController>();
}

RouteSegmentDetailViewController::~RouteSegmentDetailViewController() {
  // Covers a screen destroyed without viewWillDisappear. After that call the list is empty, so no
  // token is removed twice.
  for (auto token : refreshObservers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

UserObject* RouteSegmentDetailViewController::object() const { return segment_; }

void RouteSegmentDetailViewController::setObjectInternal(UserObject* object) {
  // The kind check is what makes the cast valid. An object of another kind gives null, which
  // createModel treats as a segment with neither graph nor instructions. The field is a plain
  // pointer and does not keep the segment alive.
  segment_ = object && object->kind == UK_ROUTE_SEG ? static_cast<UserRouteSegment*>(object) : nullptr;
  // A screen given another segment after it was shown graphs the new one.
  if (graphView_) {
    // Before viewDidLoad there is no graph view to update, and viewDidLoad builds the data source
    // from segment_ by itself.
    graphDataSource_ = std::make_shared<RouteGraphDataSource>(segment_);
    graphView_->setDatasource(graphDataSource_);
  }
}

// ---- Life.

void RouteSegmentDetailViewController::viewDidLoad() {
  DetailViewController::viewDidLoad();
  graphDataSource_ = std::make_shared<RouteGraphDataSource>(segment_);
  graphView_ = OVGraphView::create(ui::RectMake(0, 0, view()->frame().width(), kGraphRowHeight));
  graphView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  graphView_->setDatasource(graphDataSource_);
}

void RouteSegmentDetailViewController::viewWillAppear(bool animated) {
  DetailViewController::viewWillAppear(animated);
  // The screen is not yet in a window when it first reloads: the graph would stay empty.
  if (segment_ && graphView_) graphView_->reloadData();
  // The blocks hold the screen weakly; a strong reference would keep it alive for as long as they
  // stay registered.
  std::weak_ptr<RouteSegmentDetailViewController> weak =
      std::static_pointer_cast<RouteSegmentDetailViewController>(shared_from_this());
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  // Each appearance adds two tokens and viewWillDisappear takes them out again. Without that
  // pairing, a screen covered and shown again would refresh twice for one notification.
  for (const char* name : {kOVLocationGainedHighAccuracy, kObjectBecameActive}) {
    refreshObservers_.push_back(center.addObserver(name, nullptr, [weak](const ns::Notification&) {
      if (auto self = weak.lock()) self->refresh();
    }));
  }
}

void RouteSegmentDetailViewController::viewWillDisappear(bool animated) {
  DetailViewController::viewWillDisappear(animated);
  for (auto token : refreshObservers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  refreshObservers_.clear();
}

void RouteSegmentDetailViewController::refresh() { reloadData(false); }

// ---- Model.

std::shared_ptr<QVTableViewModel> RouteSegmentDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  // Sections without content are left out altogether, so no header stands above an empty list.
  if (segment_ && !segment_->samples.empty())
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kGraphSection, 1));
  // The count is what ties table rows to instructions: 12 instructions give rows 0 to 11, and the
  // row number is used directly as the index.
  if (segment_ && !segment_->instructions.empty()) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
        kInstructionsSection, static_cast<int64_t>(segment_->instructions.size())));
  }
  return QVTableViewModel::modelWithSections(std::move(sections));
}

void RouteSegmentDetailViewController::reloadData(bool force) {
  const std::shared_ptr<ui::View> shown = viewIfLoaded();
  // viewIfLoaded does not load the view just to refresh it. A graph outside a window is skipped
  // here, and viewWillAppear reloads it when the screen comes up.
  if (shown && shown->window() && segment_ && graphView_) graphView_->reloadData();
  DetailViewController::reloadData(force);
}

// Gives an empty string when there is no model, the section is out of range or it has no key. An
// empty key equals neither of this screen's keys, so the callers fall through to the base class.
std::string RouteSegmentDetailViewController::sectionKey(int64_t section) const {
  const std::shared_ptr<QVTableViewModel> shape = model();
  if (!shape || section < 0 || section >= shape->sectionCount()) return {};
  return shape->infoForSection(section)->key().value_or("");
}

// ---- Table.

std::string RouteSegmentDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  const std::string key = sectionKey(section);
  if (key == kInstructionsSection) return LocalizedString("RouteDetailView.InstructionsHeader");
  if (key == kGraphSection) return LocalizedString("TrackSegmentDetailView.GraphHeader");
  return DetailViewController::titleForHeaderInSection(tableView, section);
}

double RouteSegmentDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (sectionKey(indexPath.section) == kGraphSection) return kGraphRowHeight;
  return DetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

// Compares the segment and the index instead of the instruction objects, because selectInstruction
// makes a new object for every tap and two objects for the same turn would never be equal.
bool RouteSegmentDetailViewController::isActiveInstruction(int64_t index) const {
  UserObject* active = sharedAppDelegate().activeObject();
  if (!active || active->kind != UK_ROUTE_INST) return false;
  const auto* instruction = static_cast<const UserRouteInstruction*>(active);
  return instruction->segment.get() == segment_ && instruction->index == index;
}

std::shared_ptr<ui::TableViewCell> RouteSegmentDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                           ui::IndexPath indexPath) {
  const std::string key = sectionKey(indexPath.section);
  if (key == kGraphSection && segment_) {
    std::shared_ptr<ui::TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kGraphSection);
    if (!cell) cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kGraphSection);
    // There is one graph view for the whole screen, and adding it to a cell takes it out of the
    // one it was in before. The frame follows the cell's present width, as a reused cell may
    // differ from the first.
    graphView_->setFrame(ui::RectMake(0, 0, cell->bounds().width(), kGraphRowHeight));
    cell->contentView()->addSubview(graphView_);
    return cell;
  }
  // The row is checked against the instruction list itself, so a row count from a model built for
  // an earlier segment cannot index past the end.
  if (key != kInstructionsSection || !segment_ || indexPath.row < 0 ||
      indexPath.row >= static_cast<int64_t>(segment_->instructions.size()))
    return DetailViewController::cellForRowAtIndexPath(tableView, indexPath);

  std::shared_ptr<ui::TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kInstructionCell);
  if (!cell) {
    cell = RouteInstructionTableViewCell::create(ui::TableViewCellStyle::Value1, kInstructionCell);
    // Clear label backgrounds let the cell's own colour, green for the active instruction, show
    // behind the text.
    cell->textLabel()->setBackgroundColor(ui::Color::clearColor());
    cell->detailTextLabel()->setBackgroundColor(ui::Color::clearColor());
  }
  const RouteInstruction& instruction = segment_->instructions[static_cast<size_t>(indexPath.row)];
  cell->textLabel()->setText(TransliterateName(instruction.text));
  cell->imageView()->setImage(
      ui::Image::named(RouteHelper::imageNameForRouteInstructionMovementType(instruction.movementType)));
  // Set every time: a reused cell may carry another instruction's distance.
  cell->detailTextLabel()->setText(
      instruction.movementType == kArrivalMovementType ? "" : DAVived::stringForDistance(instruction.distance));
  // Both colours are set in either case, since a reused cell may have belonged to the active
  // instruction before.
  const bool active = isActiveInstruction(indexPath.row);
  cell->setBackgroundColor(active ? ovCellGreenBackgroundColor() : ovCellBackgroundColor());
  cell->detailTextLabel()->setTextColor(active ? ui::Color::blackColor() : ovTintColorDark());
  return cell;
}

void RouteSegmentDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const std::string key = sectionKey(indexPath.section);
  if (key == kInstructionsSection) {
    // The table's selection is cleared at once; the lasting mark of a chosen instruction is its
    // green background.
    tableView->deselectRowAtIndexPath(indexPath, false);
    selectInstruction(indexPath.row);
  } else if (key == kGraphSection) {
    if (ui::NavigationController* navigation = navigationController())
      navigation->pushViewController(GraphViewController::create(graphDataSource_), true);
  } else {
    DetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
  }
}

void RouteSegmentDetailViewController::selectInstruction(int64_t index) {
  if (!segment_ || index < 0 || index >= static_cast<int64_t>(segment_->instructions.size())) return;
  // An instruction naming a point past the line has no place on the map: showing it
  // would move the map to the world's origin.
  if (segment_->instructions[static_cast<size_t>(index)].pointIndex >= segment_->points.size()) return;
  // Made for this one selection. The local reference holds it through the call below and is
  // dropped when the method returns.
  RefPtr<UserRouteInstruction> instruction(new UserRouteInstruction(segment_, index));
  const bool phone = !IsPadDevice();
  std::weak_ptr<RouteSegmentDetailViewController> weak =
      std::static_pointer_cast<RouteSegmentDetailViewController>(shared_from_this());
  std::function<void(bool)> completion;
  // On a phone the screens close, so nothing is left to refresh and the completion stays empty. On
  // a tablet this screen remains, and the reload moves the green background to the chosen row.
  if (!phone) {
    completion = [weak](bool) {
      if (auto self = weak.lock()) self->reloadData(false);
    };
  }
  sharedAppDelegate().selectObjectDismissModalCompletion(instruction.get(), phone, std::move(completion));
}
