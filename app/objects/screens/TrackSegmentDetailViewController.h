// The detail screen of one track segment (one recording or one imported piece of a
// track): the base's standard sections, an elevation and speed graph of the segment and
// the list of its marker pins. Tapping the graph opens it full screen; tapping a marker
// selects it on the map.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/objects/screens/DetailViewController.h"
#include "app/routing/GraphDataSource.h"
#include "app/routing/OVGraphView.h"

class UserTrackSegment;

class TrackSegmentDetailViewController : public DetailViewController {
 public:
  static constexpr const char* kGraphSection = "_graph-section";
  static constexpr const char* kMarkersSection = "_markers-section";
  static constexpr const char* kGraphCellIdentifier = "__graphCell";

  static std::shared_ptr<TrackSegmentDetailViewController> create();
  std::string className() const override { return "TrackSegmentDetailViewController"; }

  UserObject* object() const override;
  UserTrackSegment* segment() const { return segment_; }
  bool showsGroups() const override { return false; }
  bool showsNotes() const override { return false; }
  void updateButtonsCell(OVButtonsTableViewCell& cell) override;
  std::shared_ptr<QVTableViewModel> createModel() override;
  void reloadData(bool force) override;
  using DetailViewController::reloadData;

  std::shared_ptr<OVGraphView> graphView() const { return graphView_; }
  std::shared_ptr<TrackGraphDataSource> graphDataSource() const { return graphDataSource_; }

  void viewDidLoad() override;

  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  TrackSegmentDetailViewController() = default;
  friend class ui::ViewController;

  void setObjectInternal(UserObject* object) override;

 private:
  UserTrackSegment* segment_ = nullptr;
  std::shared_ptr<OVGraphView> graphView_;
  std::shared_ptr<TrackGraphDataSource> graphDataSource_;
};

// Whether a graph of the segments is worth showing: the first has at least 3 samples and
// some sample of any of them has a valid altitude or a known speed.
bool TrackSegmentsHaveGraph(const std::vector<const UserTrackSegment*>& segments);
