// The detail screen of a track: the base's standard sections, the track's colour, its
// waypoints (reorderable, with a menu that adds more), its segments and a smoothed
// elevation and speed graph; the actions record into the track, reverse it, share,
// delete and show it on the map.
//
// The add-waypoint menu offers screens that live above this library (the search over
// everything, the address form, the favourites, the contacts); the shell installs their
// makers with setWaypointPickers. A picked object comes back through the selector
// answers and is added to the track at once.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/objects/screens/DetailViewController.h"
#include "app/routing/GraphDataSource.h"
#include "app/routing/OVGraphView.h"

class ActionTableViewController;
class SwatchColorPicker;
class UserTrack;

class TrackDetailViewController : public DetailViewController {
 public:
  static constexpr const char* kColorSection = "_color-section";
  static constexpr const char* kWaypointsSection = "_waypoints-section";
  static constexpr const char* kSegmentsSection = "_segments-section";
  static constexpr const char* kGraphSection = "_graph-section";
  // The colour a track without a colour of its own is drawn in.
  static constexpr const char* kDefaultTrackColor = "#001aff";

  // Choices of the add-waypoint menu.
  enum QuickTrackChoice : int32_t {
    kQuickTrackMapObject = 0,
    kQuickTrackMapCenter = 2,
    kQuickTrackAddressSearch = 3,
    kQuickTrackFavorite = 4,
    kQuickTrackContact = 5,
  };

  // The makers of the menu's screens. A picker is made in single-pick mode and hands
  // what the user picks to the selector it is given (the track screen). The search is
  // made over the menu's search controller with the menu as its results screen; it hands
  // a picked object to omniSearchControllerDidSelectSingleObject and is kept while the
  // track screen lives.
  using PickerMaker =
      std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<UserObjectSelectorDelegate> selector)>;
  struct WaypointPickers {
    std::function<std::shared_ptr<void>(std::shared_ptr<ui::SearchController> search,
                                        std::shared_ptr<ActionTableViewController> menu,
                                        std::shared_ptr<TrackDetailViewController> screen)>
        search;
    PickerMaker addressForm;
    // Shows every kind but offers only groups and point objects.
    PickerMaker favorites;
    PickerMaker contacts;
  };
  static void setWaypointPickers(WaypointPickers pickers);
  static const WaypointPickers& waypointPickers();

  static std::shared_ptr<TrackDetailViewController> create();
  std::string className() const override { return "TrackDetailViewController"; }

  UserObject* object() const override;
  UserTrack* track() const { return track_; }
  bool showsHidden() const override { return isFav(); }
  bool showsImages() const override;
  // The photos of the track's waypoints, waypoint by waypoint.
  std::vector<std::string> imagesIdentifierArray() const;
  void updateButtonsCell(OVButtonsTableViewCell& cell) override;
  std::shared_ptr<QVTableViewModel> createModel() override;
  void reloadData(bool force) override;
  using DetailViewController::reloadData;

  // ---- Actions.
  void showAddWaypoint();
  void quickTrack(int32_t choice);
  void finishAddWaypoint();
  void colorChanged(SwatchColorPicker& picker);
  void recordButtonClicked();
  void trackReverseButtonClicked();

  // ---- Picks.
  bool respondsToDidSelectSingleObject() const override { return true; }
  void viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object) override;
  void viewControllerDidSelectObject(ui::ViewController* screen, RefPtr<UserObject> object) override;
  void viewControllerDidFinishObjectSelecton(ui::ViewController* screen) override;
  void omniSearchControllerDidSelectSingleObject(RefPtr<UserObject> object);

  // ---- State.
  std::shared_ptr<OVGraphView> graphView() const { return graphView_; }
  std::shared_ptr<TrackGraphDataSource> graphDataSource() const { return graphDataSource_; }
  std::shared_ptr<SwatchColorPicker> colorPicker() const { return colorPicker_; }
  std::shared_ptr<ActionTableViewController> addWaypointMenu() const { return menu_.lock(); }
  std::shared_ptr<ui::SearchController> menuSearchController() const { return menuSearchController_; }
  std::shared_ptr<void> omniController() const { return omniController_; }
  bool waypointsAdded() const { return waypointsAdded_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- Table.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  bool canMoveRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  // Where a dragged waypoint may land: inside the waypoints and above the add row, else
  // where it came from.
  ui::IndexPath targetIndexPathForMoveFromRowAtIndexPath(ui::TableView* tableView, ui::IndexPath from,
                                                         ui::IndexPath proposed) override;
  void moveRowAtIndexPath(ui::TableView* tableView, ui::IndexPath from, ui::IndexPath to) override;

 protected:
  TrackDetailViewController() = default;
  friend class ui::ViewController;

  void setObjectInternal(UserObject* object) override;

 private:
  std::shared_ptr<TrackDetailViewController> self();
  void addPickedObject(UserObject* object);
  void pushPicker(const PickerMaker& maker);

  UserTrack* track_ = nullptr;
  bool waypointsAdded_ = false;
  std::shared_ptr<OVGraphView> graphView_;
  std::shared_ptr<TrackGraphDataSource> graphDataSource_;
  std::shared_ptr<void> omniController_;
  std::shared_ptr<ui::SearchController> menuSearchController_;
  std::weak_ptr<ActionTableViewController> menu_;
  std::shared_ptr<SwatchColorPicker> colorPicker_;
};

// Mirrors the track's direction of travel for the screen: the track is reversed, and in
// every segment with at least two markers the first becomes the green start and the last
// the red end. False, changing nothing, when the track cannot be reversed.
bool ReverseTrackAndMarkers(UserTrack* track);
