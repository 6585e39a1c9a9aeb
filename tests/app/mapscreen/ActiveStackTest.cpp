// The map screen's stack of active objects: the kind accessors, the focused display-cache
// entries, and the saved list across restarts and appearances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteNavigator.h"
#include "platform/ns/Log.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"

namespace {

using mapscreentest::MapScreenTest;

// Fills the database with a group in the favorites holding two routes and a pin, then launches the
// map screen. The tests change the controller's stack and compare three things: the stack itself,
// the display-cache entries and the UUID list in the settings.
class ActiveStackTest : public MapScreenTest {
 protected:
  ActiveStackTest() {
    UDBHelper& helper = UDBHelper::sharedHelper();
    // The identity comes first: the saved list names objects by UUID, and an object without one is
    // left out of it.
    group->InitIdentity(true);
    group->setName("Trip");
    EXPECT_TRUE(helper.addObjectToGroup(group.get(), helper.favorites()));
    for (UserObject* object : {static_cast<UserObject*>(route1.get()), static_cast<UserObject*>(route2.get()),
                               static_cast<UserObject*>(pin.get())}) {
      object->InitIdentity(true);
      EXPECT_TRUE(helper.addObjectToGroup(object, group.get()));
    }
    // Launched last, so the screen starts over a database that already holds the objects.
    launch();
  }

  // The live stack of the current controller. relaunch() replaces the controller, so don't keep
  // this reference across it.
  std::vector<RefPtr<UserObject>>& stack() { return *controller->activeObjectStack(); }
  // The stack as the objects' names.
  std::string names() {
    std::string text;
    for (const RefPtr<UserObject>& object : stack()) text += (text.empty() ? "" : " ") + object->name;
    return text;
  }
  static std::vector<std::string> saved() { return SettingsManager::sharedManager()->activeObjects(); }
  // Searches the cache without creating anything, since GetOrCreate would hide a missing entry.
  // The pointer is good only while the cache holds the entry.
  DisplayObject* entry(const UserObject* object) {
    auto it = controller->displayCache()->_cache.find(object);
    return it == controller->displayCache()->_cache.end() ? nullptr : it->second.get();
  }

  RefPtr<UserGroup> group{new UserGroup};
  RefPtr<UserRoute> route1{Named(new UserRoute, "R1")};
  RefPtr<UserRoute> route2{Named(new UserRoute, "R2")};
  RefPtr<UserPin> pin{Named(new UserPin, "P")};

 private:
  // Hands back the pointer it was given, so a field can be created and named in its own
  // initializer.
  template <class T>
  static T* Named(T* object, const char* name) {
    object->setName(name);
    return object;
  }
};

TEST_F(ActiveStackTest, KindAccessorsAnswerTheLowestEntryAndTheTopIsTheActiveObject) {
  EXPECT_EQ(controller->activeObject(), nullptr);
  EXPECT_EQ(controller->activeRoute(), nullptr);
  controller->addActiveObject(group.get());
  controller->addActiveObject(route1.get());
  controller->addActiveObject(route2.get());
  // With the stack at Trip, R1, R2, the route accessor gives R1, the lowest route, while the
  // active object is R2, the top.
  EXPECT_EQ(controller->activeGroup(), group.get());
  EXPECT_EQ(controller->activeRoute(), route1.get());
  EXPECT_EQ(controller->activeObject(), route2.get());
  EXPECT_EQ(controller->activeTrack(), nullptr);
  EXPECT_EQ(controller->activeRouteSegment(), nullptr);
  EXPECT_EQ(controller->activeTrackSegment(), nullptr);
  EXPECT_TRUE(controller->isActiveObject(route1.get()));
  EXPECT_FALSE(controller->isActiveObject(pin.get()));
  EXPECT_EQ(saved(),
            (std::vector<std::string>{group->uuid.ToString(), route1->uuid.ToString(), route2->uuid.ToString()}));
}

TEST_F(ActiveStackTest, ActiveObjectsHaveFocusedEntriesAtTheMapsZoom) {
  map().setZoomLevel(12);
  controller->addActiveObject(route1.get());
  ASSERT_NE(entry(route1.get()), nullptr);
  EXPECT_TRUE(entry(route1.get())->focused);
  EXPECT_EQ(entry(route1.get())->zoom, 12);
  // A zoom change reaches the entries; bringing them up to date keeps them focused.
  map().setZoomLevel(13);
  EXPECT_EQ(entry(route1.get())->zoom, 13);
  // Emptied behind the controller's back, so the entry found next must have been rebuilt by the
  // update.
  controller->displayCache()->_cache.clear();
  controller->updateDisplayCacheActiveObjects();
  ASSERT_NE(entry(route1.get()), nullptr);
  EXPECT_TRUE(entry(route1.get())->focused);
  EXPECT_EQ(entry(route1.get())->zoom, 13);
  EXPECT_TRUE(entry(route1.get())->dirty);
  controller->clearDisplayCache();
  EXPECT_EQ(entry(route1.get()), nullptr);
}

TEST_F(ActiveStackTest, ADrawnGroupKeepsTheEntriesOfFocusedObjectsOnly) {
  controller->addActiveObject(route1.get());
  controller->displayCache()->GetOrCreate(route2.get(), true);  // an entry of an earlier frame
  // This group is empty and holds neither route: R1's entry survives because R1 is on the stack,
  // and R2's goes because nothing focuses it.
  RefPtr<UserGroup> drawn(new UserGroup);
  controller->updateDisplayCacheForGroupInBounds(drawn.get(), map().mapBounds());
  EXPECT_NE(entry(route1.get()), nullptr);
  EXPECT_EQ(entry(route2.get()), nullptr);
}

TEST_F(ActiveStackTest, ADuplicateIsRemovedLowestFirstAndItsEntryDropped) {
  controller->addActiveObject(route1.get());
  controller->addActiveObject(pin.get());
  controller->addActiveObject(route1.get());
  EXPECT_EQ(names(), "R1 P R1");
  EXPECT_TRUE(controller->removeActiveObject(route1.get()));
  EXPECT_EQ(names(), "P R1");
  // Removal drops the entry even though the second R1 is still on the stack, so a focused object
  // can be without an entry for a while.
  EXPECT_EQ(entry(route1.get()), nullptr);
  EXPECT_TRUE(controller->isFocusedObject(route1.get()));

  // Not on the stack: NO, and the saved list is not written.
  SettingsManager::sharedManager()->setActiveObjects({"sentinel"});
  EXPECT_FALSE(controller->removeActiveObject(route2.get()));
  EXPECT_EQ(saved(), std::vector<std::string>{"sentinel"});
}

TEST_F(ActiveStackTest, PoppingAnEmptyStackDoesNothing) {
  // A marker the screen would not write itself: if it is still there after the pop, nothing was
  // saved.
  SettingsManager::sharedManager()->setActiveObjects({"sentinel"});
  controller->popActiveObject();
  EXPECT_TRUE(stack().empty());
  EXPECT_EQ(saved(), std::vector<std::string>{"sentinel"});
  controller->addActiveObject(pin.get());
  // The first pop empties the stack and saves the empty list; the second finds nothing to remove.
  controller->popActiveObject();
  controller->popActiveObject();
  EXPECT_TRUE(stack().empty());
  EXPECT_EQ(saved(), std::vector<std::string>{});
}

TEST_F(ActiveStackTest, TheNavigatedRouteKeepsItsEntryWhenPoppedOrRemoved) {
  controller->setNavigator(RouteNavigator::navigatorWithRoute(route1.get()));
  // Navigation alone gives focus; the route is not on the stack yet.
  EXPECT_TRUE(controller->isFocusedObject(route1.get()));
  EXPECT_FALSE(controller->isFocusedObject(route2.get()));
  controller->addActiveObject(route1.get());
  controller->addActiveObject(route2.get());
  controller->addActiveObject(route1.get());
  // Pops the upper R1 and leaves R1 R2. Removing the other R1 then takes the route off the stack
  // entirely, and its entry stays because of the navigator. R2 has no such hold and loses its
  // entry.
  controller->popActiveObject();
  EXPECT_NE(entry(route1.get()), nullptr);
  EXPECT_TRUE(controller->removeActiveObject(route1.get()));
  EXPECT_NE(entry(route1.get()), nullptr);
  EXPECT_TRUE(controller->removeActiveObject(route2.get()));
  EXPECT_EQ(entry(route2.get()), nullptr);
  controller->setNavigator(nullptr);
}

TEST_F(ActiveStackTest, TheStackComesBackAfterARestartWithoutScreenOnlyAndDeletedObjects) {
  RefPtr<UserPin> screenOnly(new UserPin);
  screenOnly->setName("screen only");
  controller->addActiveObject(group.get());
  controller->addActiveObject(screenOnly.get());
  controller->addActiveObject(route2.get());
  controller->addActiveObject(pin.get());
  EXPECT_EQ(saved().size(), 3u);  // the object without identity is not saved
  // Of the four objects added, three were saved; with this one deleted, two come back, and the
  // saved list shrinks to match.
  UDBHelper::sharedHelper().deleteObject(route2);

  relaunch();
  EXPECT_EQ(names(), "Trip P");
  EXPECT_EQ(saved(), (std::vector<std::string>{group->uuid.ToString(), pin->uuid.ToString()}));
}

// Every appearance of the screen used to load the saved list on top of the stack.
TEST_F(ActiveStackTest, ThreeAppearancesLoadTheSavedStackOnce) {
  controller->addActiveObject(group.get());
  controller->addActiveObject(route1.get());
  relaunch();
  // The launch inside relaunch() is the first appearance, and covering and uncovering the screen
  // twice makes three. Loading at each one would leave Trip R1 on the stack three times over.
  for (int i = 0; i < 2; ++i) {
    auto cover = ui::ViewController::create();
    controller->presentViewController(cover, false);
    // Lets the presentation finish before the dismissal, so that the screen really disappears and
    // appears again.
    testsupport::runUntilIdle();
    controller->dismissViewController(false);
    testsupport::runUntilIdle();
  }
  EXPECT_EQ(names(), "Trip R1");
  EXPECT_EQ(saved().size(), 2u);
}

// A saved text that is no UUID used to throw out of the launch.
TEST_F(ActiveStackTest, ASavedTextThatIsNoUUIDIsSkippedWithAWarning) {
  const std::string all0 = UUID{}.ToString();
  SettingsManager::sharedManager()->setActiveObjects(
      {group->uuid.ToString(), "not-a-uuid", all0, "", route1->uuid.ToString()});
  // Capturing starts before the relaunch because the saved list is read, and the warning logged,
  // during it.
  ns::LogCapture log;
  relaunch();
  EXPECT_EQ(names(), "Trip R1");
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "Warning: Skipping saved active object \"not-a-uuid\", which is no UUID"),
      1);
  // Loading also cleans the settings: of the five saved texts, the two that name stored objects
  // remain, in their old order.
  EXPECT_EQ(saved(), (std::vector<std::string>{group->uuid.ToString(), route1->uuid.ToString()}));
}

}  // namespace
