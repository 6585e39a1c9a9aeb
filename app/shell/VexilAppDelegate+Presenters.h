// One presenter per main screen: each builds its screen, wires it to the delegate and shows
// it from the menu (pushed onto the sidebar on tablets, onto the menu's stack on phones,
// which the menu has already opened when its rows call them). The contact table, the map
// legend, the legal page, the guides' tabs and the two share flows (the current location,
// a picture of the map) are built here; the screens that live elsewhere come from the
// makers the delegate fills in (PresenterScreens), and a presenter whose maker is missing
// logs and shows nothing.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"

class ActionTableViewController;
class AppServices;
class Dataset;
class HostedMapScreen;
class HostedMenu;
class UserObject;

namespace ns {
class Timer;
}  // namespace ns

namespace ui {
class Image;
class View;
class ViewController;
class Window;
}  // namespace ui

// The screens that other parts of the program make. Each maker wires its screen's object
// selector to the application delegate.
struct PresenterScreens {
  using ViewControllerPtr = std::shared_ptr<ui::ViewController>;
  std::function<ViewControllerPtr()> offlineMaps;
  // Favourites of one object kind (-1 all), grouping several at once allowed.
  std::function<ViewControllerPtr(int64_t kind)> favorites;
  std::function<ViewControllerPtr()> groups;
  // One guide article's screen, and opening an article in it once it is shown.
  std::function<ViewControllerPtr()> guideArticle;
  std::function<void(ui::ViewController& screen, const std::string& title)> openGuideArticle;
  std::function<ViewControllerPtr()> guidesList;
  // The user's own article lists, kept in the user defaults under the key.
  std::function<ViewControllerPtr(const std::string& userDefaultsKey)> userArticles;
  // The platform's share flow: an object, a picture, or (both null) all user data. The
  // object lives for the call: a flow that outlasts it takes a reference.
  std::function<void(UserObject* object, std::shared_ptr<ui::Image> image)> share;
  // The nearby search, the address form and the coordinate entry.
  std::function<ViewControllerPtr()> nearby;
  std::function<ViewControllerPtr()> address;
  std::function<ViewControllerPtr()> coordinates;
};

// What the presenters ask of the rest of the delegate.
class PresentersHost {
 public:
  virtual ~PresentersHost() = default;
  // The delegate's own operations: presenting, closing the menu, messages, links.
  virtual AppServices& app() = 0;
  virtual std::shared_ptr<ui::Window> window() const = 0;
  virtual HostedMapScreen* mapScreen() = 0;
  virtual HostedMenu* menu() = 0;
  // Tablets: the sidebar's view, else null.
  virtual std::shared_ptr<ui::View> sidebarView() = 0;
  // Tablets: the sidebar shown, the action run while it is out of sight; nothing when it
  // is already shown or on phones.
  virtual void showSidebarWithOffscreenAction(std::function<void()> action) = 0;
  // The active map activity's legend dataset, or null.
  virtual std::shared_ptr<Dataset> legendDataset() = 0;
  // The guide index's article titles; none while no guides dataset is installed.
  virtual std::optional<std::vector<std::string>> guideTitles() = 0;
  // Runs the task with the next fix's world position; it may never run.
  virtual void addLocationTask(std::function<void(Vec2Cd worldPosition)> task) = 0;
  // Whether the user refused the application the location.
  virtual bool locationAuthorizationRefused() = 0;
};

class PresentersComponent {
 public:
  using ViewControllerPtr = std::shared_ptr<ui::ViewController>;

  // The longest wait for a fix to share.
  static constexpr double kShareLocationPatience = 30;
  // Legend icons are drawn at twice their size in points.
  static constexpr double kLegendIconScale = 2;
  // The outside addresses of the contact rows.
  static constexpr const char* kFAQAddress = "https://orvanta.app/faq";
  static constexpr const char* kForumAddress = "https://forum.orvanta.app";
  static constexpr const char* kWebsiteAddress = "https://orvanta.app";
  static constexpr const char* kSupportMailAddress = "mailto:support@orvanta.app";
  static constexpr const char* kStoreAddress = "https://orvanta.app/download";
  static constexpr const char* kFacebookAddress = "https://www.facebook.com/orvanta.app";
  static constexpr const char* kTwitterAddress = "https://twitter.com/orvanta_app";
  static constexpr const char* kInstagramAppAddress = "instagram://user?username=orvanta.app";
  static constexpr const char* kInstagramAddress = "https://www.instagram.com/orvanta.app";

  explicit PresentersComponent(PresentersHost& host);
  ~PresentersComponent();
  PresentersComponent(const PresentersComponent&) = delete;
  PresentersComponent& operator=(const PresentersComponent&) = delete;

  void setScreens(PresenterScreens screens) { screens_ = std::move(screens); }
  PresenterScreens& screens() { return screens_; }

  void presentOfflineMapsViewController();
  void presentSearchViewControllerNearby();
  void presentSearchViewControllerAddress();
  void presentSearchViewControllerCoordinates();
  void presentFavoritesViewControllerForType(int64_t kind);
  void presentGroupsViewController();
  void presentGuidesViewController();
  void presentOmniSearch();
  void presentMenu();
  void presentExportViewController();
  void presentContactViewController();
  void presentMapLegendViewController();
  void presentLegalViewController();
  void presentShareCurrentLocationViewController();
  void presentShareMapScreenshotViewController();

  // The two tables, built but not shown; the legend's is null (with the message shown)
  // when its dataset has no legend.
  std::shared_ptr<ActionTableViewController> makeContactViewController();
  std::shared_ptr<ActionTableViewController> makeMapLegendViewController();

  // The share-location request waits for a fix.
  static bool shareLocationWaiting();
  // The location service was refused: a waiting share-location request ends. A request
  // made while it is refused ends at once.
  void locationRefused();

 private:
  void endShareLocationWait(const char* message);
  void share(UserObject* object, std::shared_ptr<ui::Image> image);

  PresentersHost& host_;
  PresenterScreens screens_;
  std::shared_ptr<ns::Timer> shareLocationTimer_;
  // Which share-location request a late fix belongs to.
  uint64_t shareLocationRequest_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
