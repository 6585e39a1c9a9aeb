// The screens that other libraries build, made for the delegate: the screens a search
// result opens, the presenters' makers and the pickers screens ask for (the detail
// screens of each kind of object are installed with the other hooks, in
// VexilAppDelegate+Hooks.cpp). Every screen made here hands the objects the user picks to
// the delegate, which shows and selects them on the map.
#include <memory>

#include "app/Export/OVShareHelper.h"
#include "app/UDB/UserObject.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/guides/screens/GuidesListViewController.h"
#include "app/guides/screens/UserArticlesViewController.h"
#include "app/guides/screens/WikiDetailViewController.h"
#include "app/mapscreen/MapViewController.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/favorites/GroupsViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/search/ResultsManager.h"
#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/ContactsViewController.h"
#include "app/search/screens/CoordinatesViewController.h"
#include "app/search/screens/NearbyViewController.h"
#include "app/search/screens/RecentsViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/shell/VexilAppDelegate.h"

namespace {

// A favourites browser that picks one object among those `keeps` answers true for (all
// when it is null); the browser itself drops the results its filter answers true for.
std::shared_ptr<FavoritesViewController> FavouritePicker(std::function<bool(UserObject*)> keeps) {
  auto favorites = FavoritesViewController::create();
  favorites->setSelectorMode(kObjectSelectorModeSingle);
  if (keeps) {
    favorites->setResultsFilter(
        [keeps = std::move(keeps)](const result_t& result) { return !keeps(result.payload.object); });
  }
  return favorites;
}

// The screens hold their selector strongly while the delegate holds the screens: the
// selector they get reaches the delegate without keeping it alive.
class DelegateSelector : public UserObjectSelectorDelegate {
 public:
  explicit DelegateSelector(std::weak_ptr<VexilAppDelegate> delegate) : delegate_(std::move(delegate)) {}
  bool respondsToDidSelectSingleObject() const override { return true; }
  void viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object) override {
    if (auto delegate = delegate_.lock()) delegate->viewControllerDidSelectSingleObject(screen, std::move(object));
  }

 private:
  std::weak_ptr<VexilAppDelegate> delegate_;
};

// A screen that picks objects on the map, as the map chooser's client: its picks and the
// end of the choosing go to the screen's selector answers.
class ChooserScreenClient : public MapChooserClient {
 public:
  explicit ChooserScreenClient(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
  std::shared_ptr<ui::ViewController> chooserScreen() override { return screen_.lock(); }
  void viewControllerDidSelectObject(ui::ViewController* from, UserObject* object) override {
    if (auto selector = selectorOfScreen()) selector->viewControllerDidSelectObject(from, RefPtr<UserObject>(object));
  }
  void viewControllerDidFinishObjectSelection(ui::ViewController* from) override {
    if (auto selector = selectorOfScreen()) selector->viewControllerDidFinishObjectSelecton(from);
  }

 private:
  std::shared_ptr<UserObjectSelectorDelegate> selectorOfScreen() {
    return std::dynamic_pointer_cast<UserObjectSelectorDelegate>(screen_.lock());
  }
  std::weak_ptr<ui::ViewController> screen_;
};

// A screen of the delegate's making hands what the user picks to the delegate.
template <class Screen>
std::shared_ptr<Screen> PickingFor(std::shared_ptr<Screen> screen,
                                   std::shared_ptr<UserObjectSelectorDelegate> selector) {
  screen->setUserObjectSelectorDelegate(std::move(selector));
  return screen;
}

}  // namespace

void VexilAppDelegate::showMapChooserForScreen(ViewControllerPtr screen) {
  if (!screen || !std::dynamic_pointer_cast<UserObjectSelectorDelegate>(screen)) return;
  // The hosting holds its client weakly; the delegate keeps the latest one.
  chooserClient_ = std::make_shared<ChooserScreenClient>(screen);
  mapHosting_->showMapChooser(chooserClient_);
}

AppServices::ViewControllerPtr VexilAppDelegate::mapChooserViewController() {
  return mapHosting_ ? mapHosting_->mapChooserViewController() : nullptr;
}

AppServices::ViewControllerPtr VexilAppDelegate::makeAddressFormViewController() {
  return AddressFormViewController::create();
}

AppServices::ViewControllerPtr VexilAppDelegate::makeFavoritesViewControllerWithFilter(
    std::function<bool(UserObject*)> keeps) {
  return FavouritePicker(std::move(keeps));
}

AppServices::ViewControllerPtr VexilAppDelegate::makeContactsViewController() {
  return ContactsViewController::create();
}

std::shared_ptr<UserObjectSelectorDelegate> VexilAppDelegate::objectSelector() {
  if (!objectSelector_) objectSelector_ = std::make_shared<DelegateSelector>(weak_from_this());
  return objectSelector_;
}

void VexilAppDelegate::installScreens() {
  PresenterScreens& screens = presenters_->screens();
  screens.offlineMaps = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(OfflineMapsViewController::create(), objectSelector());
  };
  screens.allMaps = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<WorldPDBPlace> world = PDBHelper::sharedHelper()->world();
    if (!world) return nullptr;
    const PDBPlace* root = world.get();
    std::shared_ptr<PDBPlaceDetailViewController> screen = PDBPlaceDetailViewController::create({root, world});
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.recents = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(RecentsViewController::create(), objectSelector());
  };
  screens.contacts = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(ContactsViewController::create(), objectSelector());
  };
  // Each flow's helper lives as long as its sheets do.
  screens.share = [](UserObject* object, std::shared_ptr<ui::Image> image) {
    std::shared_ptr<OVShareHelper> helper = image    ? OVShareHelper::createWithImage(std::move(image))
                                            : object ? OVShareHelper::createWithObject(object)
                                                     : OVShareHelper::create();
    helper->presentWithCompletion(nullptr);
  };

  screens.favorites = [this](int64_t kind) -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<FavoritesViewController> screen = FavoritesViewController::create();
    screen->setFilterObjType(int(kind));
    screen->setAllowsBatchGrouping(true);
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.groups = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(GroupsViewController::create(), objectSelector());
  };

  screens.guideArticle = []() -> PresenterScreens::ViewControllerPtr { return GuideViewController::create(); };
  screens.openGuideArticle = [](ui::ViewController& screen, const std::string& title) {
    if (auto* viewer = dynamic_cast<GuideViewController*>(&screen)) viewer->loadGuide(title);
  };
  screens.guidesList = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(GuidesListViewController::create(), objectSelector());
  };
  screens.userArticles = [](const std::string& key) -> PresenterScreens::ViewControllerPtr {
    return UserArticlesViewController::create(key);
  };
  resultScreens_["GuideViewController"] = [](const ResultInfoScreen& info) -> ViewControllerPtr {
    std::shared_ptr<GuideViewController> viewer = GuideViewController::create();
    viewer->loadGuide(info.guideName);
    return viewer;
  };

  screens.nearby = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(NearbyViewController::create(), objectSelector());
  };
  screens.addressForm = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(AddressFormViewController::create(), objectSelector());
  };
  screens.coordinates = [this]() -> PresenterScreens::ViewControllerPtr {
    return PickingFor(CoordinatesViewController::create(), objectSelector());
  };
  resultScreens_["PDBPlaceDetailViewController"] = [this](const ResultInfoScreen& info) -> ViewControllerPtr {
    return PickingFor(PDBPlaceDetailViewController::create(info.place), objectSelector());
  };
}

AppServices::ViewControllerPtr VexilAppDelegate::viewControllerForObject(UserObject* object) {
  // A listing with an encyclopedia article opens with the article's preview.
  if (object && object->kind == UK_LISTING && isWikiObject(object)) {
    std::shared_ptr<WikiDetailViewController> screen = WikiDetailViewController::create();
    screen->setObject(object);
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  }
  return DetailViewController::screenForObject(object, objectSelector());
}

AppServices::ViewControllerPtr VexilAppDelegate::viewControllerForResultInfo(const ResultInfoScreen& info) {
  if (info.controller) return info.controller;
  if (info.className.empty()) return viewControllerForObject(info.object.get());
  auto maker = resultScreens_.find(info.className);
  if (maker == resultScreens_.end()) return nullptr;
  return maker->second(info);
}
