// What the favourites screen tests share: the search screens' fixture (sandbox, user
// database, map, phone window) with a delegate that also keeps the alerts and sheets
// presented and the delete confirmations asked for, and helpers to find rows by title and
// to reopen the user database from its files as after a restart.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/search/screens/ResultsViewController.h"
#include "platform/ui/AlertController.h"
#include "tests/app/search/screens/SearchScreenFixture.h"

namespace favtest {

class FavoritesAppServices : public searchtest::SearchAppServices {
 public:
  // Shown over the window's screens, so that an alert's button closes it and runs.
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool, Completion completion) override {
    presented.push_back(screen);
    if (auto root = shownIn ? shownIn->rootViewController() : nullptr) {
      root->presentViewController(screen, false, std::move(completion));
    } else if (completion) {
      completion();
    }
  }
  void confirmDeleteObjectFromViewControllerCompletion(UserObject* object, ViewControllerPtr,
                                                       std::function<void(bool)> completion) override {
    confirmations.push_back(object ? object->name : "-");
    pendingConfirmation = std::move(completion);
  }
  // No reverse geocoding of the pins a detail screen shows.
  bool isPointObject(UserObject*) override { return false; }
  // The screen a test wants for an object; the recording stand-in without one.
  ViewControllerPtr viewControllerForObject(UserObject* object) override {
    ViewControllerPtr made = screenForObject ? screenForObject(object) : nullptr;
    return made ? made : searchtest::SearchAppServices::viewControllerForObject(object);
  }
  std::shared_ptr<ui::AlertController> lastAlert() const {
    return presented.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertController>(presented.back());
  }

  std::shared_ptr<ui::Window> shownIn;
  std::vector<ViewControllerPtr> presented;
  std::vector<std::string> confirmations;
  std::function<void(bool)> pendingConfirmation;
  std::function<ViewControllerPtr(UserObject*)> screenForObject;
};

class FavoritesTest : public searchtest::SearchScreenTest {
 protected:
  FavoritesTest() {
    delegate->map = map.get();
    delegate->shownIn = window;
    installAppDelegate(delegate);
  }

  // Every row of a table whose title the screen's source gives, section by section.
  std::vector<std::string> Titles(ui::TableView& table, const std::function<std::string(ui::IndexPath)>& title) {
    std::vector<std::string> titles;
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
      for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
        std::string text = title({s, r});
        if (!text.empty()) titles.push_back(text);
      }
    }
    return titles;
  }
  std::vector<std::string> ResultTitles(ResultsViewController& screen) {
    return Titles(*screen.tableView(), [&](ui::IndexPath path) {
      const result_t* result = screen.resultForIndexPath(path);
      return result ? screen.resultsManager()->titleForResult(result).value_or("") : std::string();
    });
  }
  ui::IndexPath RowOf(ResultsViewController& screen, const std::string& title) {
    ui::TableView& table = *screen.tableView();
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
      for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
        const result_t* result = screen.resultForIndexPath({s, r});
        if (result && screen.resultsManager()->titleForResult(result) == title) return {s, r};
      }
    }
    ADD_FAILURE() << "no row " << title;
    return {0, 0};
  }
  static std::vector<std::string> Names(const UserGroup* group) {
    std::vector<std::string> names;
    for (const RefPtr<UserObject>& child : group->children()) names.push_back(child->name);
    return names;
  }
  static std::vector<std::string> Names(const std::vector<RefPtr<UserObject>>& objects) {
    std::vector<std::string> names;
    for (const RefPtr<UserObject>& object : objects) names.push_back(object->name);
    return names;
  }
  UserGroup* GroupNamed(UserGroup* in, const std::string& name) {
    for (const RefPtr<UserObject>& child : in->children()) {
      if (child->kind == UK_GROUP && child->name == name) return static_cast<UserGroup*>(child.get());
    }
    return nullptr;
  }
  // The user database as the next launch reads it from its files.
  void Restart() {
    window->setRootViewController(nullptr);
    navigation.reset();
    Settle();
    const std::string root = dir.path().string();
    UDBHelper::setSharedHelperForTesting(nullptr);
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
  }

  std::shared_ptr<FavoritesAppServices> delegate = std::make_shared<FavoritesAppServices>();
};

}  // namespace favtest
