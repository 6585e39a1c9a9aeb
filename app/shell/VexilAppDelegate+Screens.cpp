// The screens that other libraries build, made for the delegate: the detail screen of
// each kind of user object, the screens a search result opens and the presenters' makers.
// Every screen made here hands the objects the user picks to the delegate, which shows
// and selects them on the map.
#include <memory>

#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/favorites/GroupDetailViewController.h"
#include "app/objects/favorites/GroupsViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/search/ResultsManager.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/shell/VexilAppDelegate.h"

std::shared_ptr<UserObjectSelectorDelegate> VexilAppDelegate::objectSelector() {
  return std::static_pointer_cast<UserObjectSelectorDelegate>(shared_from_this());
}

void VexilAppDelegate::viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> object) {
  if (object) selectObjectDismissModalCompletion(object.get(), true, nullptr);
}

void VexilAppDelegate::installScreens() {
  PresenterScreens& screens = presenters_->screens();
  screens.offlineMaps = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<OfflineMapsViewController> screen = OfflineMapsViewController::create();
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.favorites = [this](int64_t kind) -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<FavoritesViewController> screen = FavoritesViewController::create();
    screen->setFilterObjType(int(kind));
    screen->setAllowsBatchGrouping(true);
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.groups = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<GroupsViewController> screen = GroupsViewController::create();
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  DetailViewController::setScreenMakerForKind(UK_GROUP, [] { return GroupDetailViewController::create(); });
  // The detail screens set the chooser up themselves: several groups, their own starting
  // selection, themselves as the answer's receiver.
  DetailViewController::setGroupChooserFactory([] { return FavoritesViewController::create(); });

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
