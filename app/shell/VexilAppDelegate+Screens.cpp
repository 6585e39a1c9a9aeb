// The screens that other libraries build, made for the delegate: the detail screen of
// each kind of user object, the screens a search result opens and the presenters' makers.
// Every screen made here hands the objects the user picks to the delegate, which shows
// and selects them on the map.
#include <memory>

#include "app/UDB/UserObject.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/guides/screens/GuidesListViewController.h"
#include "app/guides/screens/UserArticlesViewController.h"
#include "app/guides/screens/WikiDetailViewController.h"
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

  screens.guideArticle = []() -> PresenterScreens::ViewControllerPtr { return GuideViewController::create(); };
  screens.openGuideArticle = [](ui::ViewController& screen, const std::string& title) {
    if (auto* viewer = dynamic_cast<GuideViewController*>(&screen)) viewer->loadGuide(title);
  };
  screens.guidesList = [this]() -> PresenterScreens::ViewControllerPtr {
    std::shared_ptr<GuidesListViewController> screen = GuidesListViewController::create();
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
  };
  screens.userArticles = [](const std::string& key) -> PresenterScreens::ViewControllerPtr {
    return UserArticlesViewController::create(key);
  };
  resultScreens_["GuideViewController"] = [](const ResultInfoScreen& info) -> ViewControllerPtr {
    std::shared_ptr<GuideViewController> viewer = GuideViewController::create();
    viewer->loadGuide(info.guideName);
    return viewer;
  };

  resultScreens_["PDBPlaceDetailViewController"] = [this](const ResultInfoScreen& info) -> ViewControllerPtr {
    std::shared_ptr<PDBPlaceDetailViewController> screen = PDBPlaceDetailViewController::create(info.place);
    screen->setUserObjectSelectorDelegate(objectSelector());
    return screen;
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
