// The screens that other libraries build, made for the delegate: the detail screen of
// each kind of user object, the screens a search result opens and the presenters' makers.
// Every screen made here hands the objects the user picks to the delegate, which shows
// and selects them on the map.
#include <memory>

#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/search/ResultsManager.h"
#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/CoordinatesViewController.h"
#include "app/search/screens/NearbyViewController.h"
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

  screens.nearby = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<NearbyViewController> screen = NearbyViewController::create();
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.address = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<AddressFormViewController> screen = AddressFormViewController::create();
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.coordinates = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<CoordinatesViewController> screen = CoordinatesViewController::create();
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
