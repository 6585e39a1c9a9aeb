// The detail screen of one route segment, the leg of a route between two destinations:
// the base screen's sections, then the segment's elevation graph (when it has elevation
// samples) and its turn instructions (when it has any), one row each with the sign, the
// text and the step distance. Tapping an instruction shows its point on the map (and
// closes the screens on phones); the row of the instruction active on the map is green.
// Tapping the graph opens it full screen.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/objects/screens/DetailViewController.h"

class OVGraphView;
class RouteGraphDataSource;
class UserRouteSegment;

class RouteSegmentDetailViewController : public DetailViewController {
 public:
  static constexpr const char* kGraphSection = "_graph-section";
  static constexpr const char* kInstructionsSection = "_instructions-section";
  static constexpr const char* kInstructionCell = "__RouteInstructionCell";
  static constexpr double kGraphRowHeight = 200;

  static std::shared_ptr<RouteSegmentDetailViewController> create();
  ~RouteSegmentDetailViewController() override;
  std::string className() const override { return "RouteSegmentDetailViewController"; }

  UserObject* object() const override;
  UserRouteSegment* segment() const { return segment_; }
  const std::shared_ptr<OVGraphView>& graphView() const { return graphView_; }

  bool showsGroups() const override { return false; }
  bool showsNotes() const override { return false; }
  std::shared_ptr<QVTableViewModel> createModel() override;
  void reloadData(bool force) override;
  using DetailViewController::reloadData;
  // Reloads the screen: the highlighted instruction follows the map's active object.
  void refresh();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  RouteSegmentDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  std::string sectionKey(int64_t section) const;
  // Whether the map's active object is this segment's instruction at the index.
  bool isActiveInstruction(int64_t index) const;
  void selectInstruction(int64_t index);

  UserRouteSegment* segment_ = nullptr;
  std::shared_ptr<OVGraphView> graphView_;
  std::shared_ptr<RouteGraphDataSource> graphDataSource_;
  std::vector<ns::NotificationCenter::Token> refreshObservers_;
};
