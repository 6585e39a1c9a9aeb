// The screens that other libraries build, made for the delegate: the detail screen of
// each kind of user object, the screens a search result opens and the presenters' makers.
// Every screen made here hands the objects the user picks to the delegate, which shows
// and selects them on the map.
#include <memory>

#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/objects/screens/TrackDetailViewController.h"
#include "app/objects/screens/TrackSegmentDetailViewController.h"
#include "app/search/ResultsManager.h"
#include "app/search/screens/ContactsViewController.h"
#include "app/search/screens/OmniSearchController.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/toolkit/ActionTableViewController.h"

namespace {

// The search of a track screen's add-waypoint menu: it owns the search over the menu and
// hands what the user picks to the track screen while that lives.
class TrackWaypointSearch : public OmniSearchControllerDelegate {
 public:
  bool implementsDidSelectSingleObject() const override { return true; }
  void omniSearchControllerDidSelectSingleObject(OmniSearchController*, RefPtr<UserObject> object) override {
    if (auto alive = screen.lock()) alive->omniSearchControllerDidSelectSingleObject(std::move(object));
  }
  std::weak_ptr<TrackDetailViewController> screen;
  std::shared_ptr<OmniSearchController> omni;
};

void InstallTrackScreens() {
  DetailViewController::setScreenMakerForKind(UK_TRACK, [] { return TrackDetailViewController::create(); });
  DetailViewController::setScreenMakerForKind(UK_TRACK_SEG, [] { return TrackSegmentDetailViewController::create(); });
  TrackDetailViewController::WaypointPickers pickers;
  pickers.search = [](std::shared_ptr<ui::SearchController> search, std::shared_ptr<ActionTableViewController> menu,
                      std::shared_ptr<TrackDetailViewController> screen) -> std::shared_ptr<void> {
    auto holder = std::make_shared<TrackWaypointSearch>();
    holder->screen = screen;
    holder->omni =
        OmniSearchController::create(std::move(search), menu, menu->tableView(), OmniSearchController::kAllTypes);
    holder->omni->setDelegate(holder);
    holder->omni->setSelectionMode(true);
    return holder;
  };
  pickers.contacts = [](std::shared_ptr<UserObjectSelectorDelegate> selector) -> std::shared_ptr<ui::ViewController> {
    auto contacts = ContactsViewController::create();
    contacts->setUserObjectSelectorDelegate(std::move(selector));
    contacts->setSelectorMode(kObjectSelectorModeSingle);
    return contacts;
  };
  TrackDetailViewController::setWaypointPickers(std::move(pickers));
}

}  // namespace

std::shared_ptr<UserObjectSelectorDelegate> VexilAppDelegate::objectSelector() {
  return std::static_pointer_cast<UserObjectSelectorDelegate>(shared_from_this());
}

void VexilAppDelegate::viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> object) {
  if (object) selectObjectDismissModalCompletion(object.get(), true, nullptr);
}

void VexilAppDelegate::installScreens() {
  InstallTrackScreens();
  PresenterScreens& screens = presenters_->screens();
  screens.offlineMaps = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<OfflineMapsViewController> screen = OfflineMapsViewController::create();
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };

  resultScreens_["PDBPlaceDetailViewController"] = [this](const ResultInfoScreen& info) -> ViewControllerPtr {
    std::shared_ptr<PDBPlaceDetailViewController> screen = PDBPlaceDetailViewController::create(info.place);
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
}

AppServices::ViewControllerPtr VexilAppDelegate::viewControllerForObject(UserObject* object) {
  return DetailViewController::screenForObject(object, objectSelector());
}

AppServices::ViewControllerPtr VexilAppDelegate::viewControllerForResultInfo(const ResultInfoScreen& info) {
  if (info.controller) return info.controller;
  if (info.className.empty()) return viewControllerForObject(info.object.get());
  auto maker = resultScreens_.find(info.className);
  if (maker == resultScreens_.end()) return nullptr;
  return maker->second(info);
}
