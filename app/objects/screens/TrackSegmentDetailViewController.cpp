/*
 * Shows one track segment as a table in which a graph row and one row per child follow the base's
 * sections. createModel decides whether those two sections exist, and the table methods branch on
 * the section key and pass other keys to the base. viewDidLoad builds a single graph view and a
 * single data source, and the full screen graph opened by a tap reads that same data source. The
 * segment has to be set before the view loads, because the data source is built from it there.
 */
#include "app/objects/screens/TrackSegmentDetailViewController.h"

#include <cmath>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/objects/screens/GraphViewController.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

// Sizes both the row and the graph view inside it, so the two stay equal when it changes.
constexpr double kSegmentGraphRowHeight = 200;
// A graph of fewer samples than this says nothing.
constexpr size_t kMinimumGraphSamples = 3;
// The marker rows show the pins' icons at the list size.
constexpr int64_t kMarkerImageSize = 1;

}  // namespace

// Only the first segment's length is tested: sizes 2 and 500 give false, sizes 3 and 0 go on to
// the sample check. There a speed of 0 is enough for true, while samples with -1 for both accuracy
// and speed count for nothing. Null entries after the first are skipped.
bool TrackSegmentsHaveGraph(const std::vector<const UserTrackSegment*>& segments) {
  if (segments.empty() || !segments.front() || segments.front()->samples.size() < kMinimumGraphSamples) return false;
  for (const UserTrackSegment* segment : segments) {
    if (!segment) continue;
    for (const TrackSample& sample : segment->samples) {
      if (sample.verticalAccuracy >= 0 || sample.speed >= 0) return true;
    }
  }
  return false;
}

std::shared_ptr<TrackSegmentDetailViewController> TrackSegmentDetailViewController::create() {
  return make<TrackSegmentDetailViewController>();
}

UserObject* TrackSegmentDetailViewController::object() const { return segment_; }

// The kind is checked before the cast, so an object of another kind leaves segment_ null and
// object() then returns null too.
void TrackSegmentDetailViewController::setObjectInternal(UserObject* newObject) {
  segment_ = newObject && newObject->kind == UK_TRACK_SEG ? static_cast<UserTrackSegment*>(newObject) : nullptr;
}

void TrackSegmentDetailViewController::updateButtonsCell(OVButtonsTableViewCell& cell) {
  updateButtonsCellAddDeleteButton(cell);
  updateButtonsCellAddViewButton(cell);
}

std::shared_ptr<QVTableViewModel> TrackSegmentDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  if (segment_) {
    if (TrackSegmentsHaveGraph({segment_})) {
      sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kGraphSection, 1));
    }
    // Every child gets a row, whatever its kind, so a row number is also an index into children().
    if (!segment_->children().empty()) {
      sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
          kMarkersSection, static_cast<int64_t>(segment_->children().size())));
    }
  }
  return QVTableViewModel::modelWithSections(std::move(sections));
}

// The graph is refreshed only on screen and once viewDidLoad has made it; the base reload runs in
// every case.
void TrackSegmentDetailViewController::reloadData(bool force) {
  // The graph row shows the values of the last reload: a recording grows meanwhile.
  if (onscreen() && segment_ && graphView_) graphView_->reloadData();
  DetailViewController::reloadData(force);
}

void TrackSegmentDetailViewController::viewDidLoad() {
  DetailViewController::viewDidLoad();
  graphDataSource_ = std::make_shared<TrackGraphDataSource>(segment_);
  graphView_ = OVGraphView::create(ui::RectMake(0, 0, view()->bounds().width(), kSegmentGraphRowHeight));
  graphView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  // The embedded graph takes no interaction of its own; opening it is left to the row's selection.
  graphView_->setIsInteractive(false);
  graphView_->setDatasource(graphDataSource_);
}

std::shared_ptr<ui::TableViewCell> TrackSegmentDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                           ui::IndexPath indexPath) {
  // Without a segment the key stays empty and the row goes to the base, which is why the branches
  // below use segment_ without a null check.
  const std::string key = object() ? sectionKey(indexPath.section) : std::string();
  if (key == kGraphSection) {
    // A cell with this identifier already holds the graph view, added when the cell was made
    // below, so it is returned as it is.
    auto cell = tableView->dequeueReusableCellWithIdentifier(kGraphCellIdentifier);
    if (cell) return cell;
    auto graphCell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kGraphCellIdentifier);
    graphView_->setFrame(ui::RectMake(0, 0, graphCell->bounds().width(), kSegmentGraphRowHeight));
    graphCell->contentView()->addSubview(graphView_);
    return graphCell;
  }
  if (key == kMarkersSection) {
    auto cell = imageCellForTableView(tableView, std::string(kMarkersSection));
    const auto& children = segment_->children();
    // The row count dates from the last model, so the index is checked against the present
    // children; a row beyond them gets a blank cell.
    UserObject* child = indexPath.row >= 0 && size_t(indexPath.row) < children.size()
                            ? const_cast<UserObject*>(children[size_t(indexPath.row)].get())
                            : nullptr;
    TextBuffer name, info;
    // A child that is not a pin keeps its row, with empty texts and no image, so the rows after it
    // still match their children.
    if (child && child->kind == UK_PIN) DescribeUserObject(child, &name, &info, 0);
    cell->textLabel()->setText(std::string(View(name)));
    setDarkUnitText(*cell->detailTextLabel(), std::string(View(info)));
    cell->imageView()->setImage(
        child && child->kind == UK_PIN ? sharedAppDelegate().imageForObjectSize(child, kMarkerImageSize) : nullptr);
    // Both colours are set explicitly, so a row that is no longer active loses its green on the
    // next reload.
    const bool active = child && sharedAppDelegate().activeObject() == child;
    cell->setBackgroundColor(active ? ovCellGreenBackgroundColor() : ovCellBackgroundColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    return cell;
  }
  return DetailViewController::cellForRowAtIndexPath(tableView, indexPath);
}

std::string TrackSegmentDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  const std::string key = sectionKey(section);
  if (key == kGraphSection) return LocalizedString("TrackSegmentDetailView.GraphHeader");
  if (key == kMarkersSection) return LocalizedString("TrackSegmentDetailView.SegmentMarkersHeader");
  return DetailViewController::titleForHeaderInSection(tableView, section);
}

double TrackSegmentDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (object() && sectionKey(indexPath.section) == kGraphSection) return kSegmentGraphRowHeight;
  return DetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

void TrackSegmentDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const std::string key = object() ? sectionKey(indexPath.section) : std::string();
  if (key == kGraphSection) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    // Without a navigation controller the tap only deselects the row.
    if (ui::NavigationController* navigation = navigationController()) {
      navigation->pushViewController(GraphViewController::create(graphDataSource_), true);
    }
    return;
  }
  if (key == kMarkersSection) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    const auto& children = segment_->children();
    if (indexPath.row < 0 || size_t(indexPath.row) >= children.size()) return;
    UserObject* pin = const_cast<UserObject*>(children[size_t(indexPath.row)].get());
    // On a phone the call gets true for dismissing and an empty completion. On a pad it gets false
    // and a completion that reloads this table, which moves the green background to the chosen
    // marker.
    const bool pad = IsPadDevice();
    std::function<void(bool)> completion;
    if (pad) {
      // The sidebar stays, so this screen shows the marker it just made active.
      completion = [weak = weak_from_this()](bool) {
        if (auto alive = std::static_pointer_cast<TrackSegmentDetailViewController>(weak.lock())) alive->reloadData();
      };
    }
    sharedAppDelegate().selectObjectDismissModalCompletion(pin, !pad, std::move(completion));
    return;
  }
  DetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
}
