// The detail screen of a route: besides the standard sections, the transport options
// row, the route's colour, its elevation graph, the destinations in travel order with a
// row that adds one, and the segments between them; a status line above the table says
// when the route is incomplete, being fetched or could not be found.
//
// The screen stays in editing mode while shown, so the destinations can be dragged into
// a new order at any time; each move refetches the segments it changed. Destinations
// come from the add-destination menu (the map, the current location, the map centre,
// an address, the favourites, the contacts, its search bar), each pick handed to the application
// delegate, which appends it. Every change the screen makes (order, options, reversal,
// colour) writes the route at once, so none is lost when the fetch that follows fails
// or cannot start.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/UDB/UserPath.h"
#include "app/objects/screens/DetailViewController.h"

class ActionTableViewController;
class OVGraphView;
class RouteGraphDataSource;
class RouteOptionsViewController;
class SwatchColorPicker;

namespace ui {
class Color;
class Label;
class SearchController;
}  // namespace ui

// The title key of a transport mode, and the localized avoidances in force that apply
// to it, in the order the route screen lists them.
std::string RouteTransportModeKey(int32_t mode);
std::vector<std::string> RouteAvoidanceTexts(const TransportOptions& options);

class RouteDetailViewController : public DetailViewController {
 public:
  static constexpr const char* kOverviewTransport = "_overview-transport";
  static constexpr const char* kColorSection = "_color-section";
  static constexpr const char* kGraphSection = "_graph-section";
  static constexpr const char* kDestinationsSection = "_destinations-section";
  static constexpr const char* kSegmentsSection = "_segments-section";

  // Sources of the add-destination menu.
  enum QuickRouteSource : int {
    kQuickRouteMapObject = 0,
    kQuickRouteCurrentLocation = 1,
    kQuickRouteMapCenter = 2,
    kQuickRouteAddressSearch = 3,
    kQuickRouteFavorite = 4,
    kQuickRouteContact = 5,
  };

  // The search of the add-destination menu lives above this library; the shell installs
  // its maker. It is made over the menu's search controller with the menu as its results
  // screen, hands a picked object to omniSearchControllerDidSelectSingleObject and is kept
  // while the route screen lives.
  using DestinationSearchMaker = std::function<std::shared_ptr<void>(
      std::shared_ptr<ui::SearchController> search, std::shared_ptr<ActionTableViewController> menu,
      std::shared_ptr<RouteDetailViewController> screen)>;
  static void setDestinationSearchMaker(DestinationSearchMaker maker);
  static bool hasDestinationSearchMaker();

  static std::shared_ptr<RouteDetailViewController> create();
  std::string className() const override { return "RouteDetailViewController"; }

  UserObject* object() const override { return route_; }
  UserRoute* route() const { return route_; }
  bool destsAdded() const { return destsAdded_; }
  std::shared_ptr<OVGraphView> graphView() const { return graphView_; }
  // The options the transport row shows and edits: the first segment's, else the route's.
  TransportOptions shownOptions() const;

  // ---- Template methods and table.
  bool showsHidden() const override { return isFav(); }
  std::shared_ptr<QVTableViewModelSection> overviewSection() const override;
  std::shared_ptr<QVTableViewModel> createModel() override;
  void reloadData(bool force) override;
  using DetailViewController::reloadData;
  void updateButtonsCell(OVButtonsTableViewCell& cell) override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // ---- Life.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- Status line, colour, reverse, navigation.
  void refresh();
  void routeStatusChanged(const ns::Notification& notification);
  void updateHeaderMessage();
  void updateHeaderMessage(const std::string& key, std::shared_ptr<const ui::Color> color);
  void colorChanged(SwatchColorPicker& picker);
  void routeReverseButtonClicked();
  void navButtonPressed();
  // The options screen the transport row opens, applying its changes to the route.
  std::shared_ptr<RouteOptionsViewController> makeOptionsScreen();

  // ---- Reordering the destinations.
  void commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle, ui::IndexPath) override {}
  bool canMoveRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  // Where a dragged row lands: the proposed row when it is a destination row of the
  // same section, else back where it came from.
  ui::IndexPath targetIndexPathForMove(ui::IndexPath from, ui::IndexPath proposed) const;
  ui::IndexPath targetIndexPathForMoveFromRowAtIndexPath(ui::TableView*, ui::IndexPath from,
                                                         ui::IndexPath proposed) override {
    return targetIndexPathForMove(from, proposed);
  }
  void moveRowAtIndexPath(ui::TableView* tableView, ui::IndexPath from, ui::IndexPath to) override;

  // ---- Adding destinations.
  void showAddDestination();
  void quickRoute(int source);
  void finishAddDestination();
  // The menu last opened, while it lives.
  std::shared_ptr<ActionTableViewController> addDestinationMenu() const { return addMenu_.lock(); }
  // The search over the menu, as its maker made it; null without a maker.
  std::shared_ptr<void> omniController() const { return omniController_; }
  bool respondsToDidSelectSingleObject() const override { return true; }
  void viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object) override;
  void viewControllerDidSelectObject(ui::ViewController* screen, RefPtr<UserObject> object) override;
  void viewControllerDidFinishObjectSelecton(ui::ViewController* screen) override;
  void omniSearchControllerDidSelectSingleObject(RefPtr<UserObject> object);

 protected:
  RouteDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  std::string sectionKey(int64_t section) const;
  int64_t destinationCount() const;
  std::string destinationName(size_t index) const;
  void addPickedObject(UserObject* object);
  void redrawMap();
  void applyOptions(const TransportOptions& options);
  void observeRoute();
  void stopObservingRoute();
  std::shared_ptr<ui::TableViewCell> transportCell(ui::TableView* tableView);
  std::shared_ptr<ui::TableViewCell> colorCell(ui::TableView* tableView);
  std::shared_ptr<ui::TableViewCell> graphCell(ui::TableView* tableView);
  std::shared_ptr<ui::TableViewCell> destinationCell(ui::TableView* tableView, int64_t row);
  std::shared_ptr<ui::TableViewCell> segmentCell(ui::TableView* tableView, int64_t row);

  UserRoute* route_ = nullptr;
  bool destsAdded_ = false;
  std::shared_ptr<OVGraphView> graphView_;
  std::shared_ptr<RouteGraphDataSource> graphDataSource_;
  std::weak_ptr<ActionTableViewController> addMenu_;
  std::shared_ptr<void> omniController_;
  std::vector<ns::NotificationCenter::Token> routeObservers_;
};
