// The objects-on-the-map component over the base map screen, for the tests of it and of
// the delegate components built on it: the screen as it sees it, with the info panel and
// the overlays as plain state and what was asked of them as lines, and the fixture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "data/Director.h"
#include "data/MapObjects.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/support/MainQueuePump.h"

namespace objectstest {

// The info panel and the overlays as plain state, with the calls as lines.
class FakeScreen : public ObjectsOnMapScreen {
 public:
  explicit FakeScreen(CoreMapViewController* map) : map_(map) {}
  CoreMapViewController& controller() override { return *map_; }
  UserObject* infoPanelObject() override { return panelObject; }
  bool infoPanelVisible() override { return panelVisible; }
  double infoPanelAlpha() override { return panelVisible ? 1.0 : 0.0; }
  void infoPanelShowObject(UserObject* object) override {
    panelObject = object;
    panelVisible = true;
    calls.push_back("panel " + object->name);
  }
  void infoPanelRefresh() override { calls.push_back("refresh"); }
  void infoPanelHide() override {
    panelObject = nullptr;
    panelVisible = false;
    calls.push_back("hide");
  }
  void infoPanelSlideLeft(double) override { calls.push_back("slideLeft"); }
  void infoPanelSlideRight(double) override { calls.push_back("slideRight"); }
  void clearSelectionHistory() override {}
  void adjustOverlayFramesAnimated(bool) override {}
  void setChooserAcceptButtonVisible(bool visible) override { calls.push_back(visible ? "accept" : "noAccept"); }
  void setRecordingActive(bool active) override { calls.push_back(active ? "record" : "stopRecording"); }

  UserObject* panelObject = nullptr;
  bool panelVisible = false;
  std::vector<std::string> calls;

 private:
  CoreMapViewController* map_;
};

struct MapObjectDeleter {
  void operator()(map_obj_t* object) const { DeleteMapObject(object, true); }
};
using MapObjectPtr = std::unique_ptr<map_obj_t, MapObjectDeleter>;

// A map object of the base source of the kind (0 point of interest, 1 way), without tags.
inline MapObjectPtr MapObject(int kind) {
  director_init();
  return MapObjectPtr(NewMapObject(kind, nullptr));
}

// Also records the hints and the three-button questions.
class ObjectServices : public mapscreentest::MapScreenServices {
 public:
  void presentLocalizedHintMessage(const std::string& message) override { calls.push_back("hint " + message); }
  void presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      const std::string& message, const std::optional<std::string>& title, const std::string& cancel,
      const std::string& other, const std::string& otherOther, ButtonHandler handler) override {
    calls.push_back("question " + message);
    alerts.push_back({message, title, {cancel, other, otherOther}, std::move(handler)});
  }
  // Sheets and alerts by their title, other screens by their class; kept, and shown over
  // the host screen when there is one, so that their actions can be pressed.
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool, Completion) override {
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen);
    calls.push_back(alert ? "present \"" + alert->title() + "\"" : "present " + screen->className());
    presented.push_back(screen);
    if (auto shownOn = host.lock(); shownOn && !shownOn->presentedViewController())
      shownOn->presentViewController(screen, false);
  }
  std::weak_ptr<ui::ViewController> host;
  void closeModalViewController() override { calls.push_back("closeModalViewController"); }
  void presentLocalizedWarningMessage(const std::string& message) override { calls.push_back("warning " + message); }

  // The last sheet or alert presented, or null.
  std::shared_ptr<ui::AlertController> lastAlert() const {
    for (auto it = presented.rbegin(); it != presented.rend(); ++it)
      if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(*it)) return alert;
    return nullptr;
  }
  std::vector<ViewControllerPtr> presented;
};

// The titles of the alert's actions, in order.
inline std::vector<std::string> ActionTitles(const ui::AlertController& alert) {
  std::vector<std::string> titles;
  for (const auto& action : alert.actions()) titles.push_back(action->title());
  return titles;
}

// Taps the action and lets its handler run.
inline bool Press(ui::AlertController& alert, const std::string& title) {
  if (!alert.pressActionWithTitle(title)) return false;
  ui::testing::settle();
  testsupport::runUntilIdle();
  return true;
}

// The objects-on-the-map component over the base map screen in a window, with a user
// database of its own and the delegate's questions recorded.
class ObjectsFixture : public mapscreentest::MapScreenTest {
 protected:
  ObjectsFixture() {
    installAppDelegate(services);
    launch();
    services->host = controller;
    screen = std::make_unique<FakeScreen>(controller.get());
    objects = std::make_unique<ObjectsOnMap>(screen.get());
  }
  ~ObjectsFixture() override {
    objects.reset();
    if (controller) controller->setRecorder(nullptr);
  }

  UDBHelper& udb() { return UDBHelper::sharedHelper(); }

  RefPtr<UserRoute> Route(const std::string& name, int destinations) {
    RefPtr<UserRoute> route(new UserRoute());
    route->InitIdentity(true);
    route->setName(name.c_str());
    for (uint32_t i = 0; i < static_cast<uint32_t>(destinations); ++i) {
      std::string pinName = name + "-" + std::to_string(i + 1);
      route->AppendDestination(CreateUserPin(UserPin::kRouteControlPoint, {i * 1000, 0}, pinName), nullptr);
    }
    return route;
  }
  RefPtr<UserTrack> Track(const std::string& name, bool withWaypoint) {
    RefPtr<UserTrack> track(new UserTrack());
    track->InitIdentity(true);
    track->setName(name.c_str());
    if (withWaypoint) track->AddWaypoint(CreateUserPin(UserPin::kTrackWaypoint, {5, 5}, name + "-wp"));
    return track;
  }
  RefPtr<UserGroup> SavedGroup(const std::string& name) {
    RefPtr<UserGroup> group(new UserGroup());
    group->InitIdentity(true);
    group->setName(name.c_str());
    EXPECT_TRUE(udb().addObjectToGroup(group.get(), udb().favorites()));
    return group;
  }
  // Through the delegate's path: the checks, then the map screen.
  bool Show(UserObject* object) {
    bool result = false, answered = false;
    objects->showObjectCompletion(RefPtr<UserObject>(object), [&](bool shown) {
      result = shown;
      answered = true;
    });
    EXPECT_TRUE(answered) << "no answer for " << object->name;
    return result;
  }
  // The stack as the objects' names, oldest first.
  std::string names() {
    std::string text;
    for (const RefPtr<UserObject>& object : *controller->activeObjectStack()) {
      text += (text.empty() ? "" : " ") + object->name;
    }
    return text;
  }
  std::vector<std::string> recentNames() {
    std::vector<std::string> result;
    for (const RefPtr<UserObject>& object : udb().recents()->children()) result.push_back(object->name);
    return result;
  }

  std::shared_ptr<ObjectServices> services = std::make_shared<ObjectServices>();
  std::unique_ptr<FakeScreen> screen;
  std::unique_ptr<ObjectsOnMap> objects;
};

}  // namespace objectstest
