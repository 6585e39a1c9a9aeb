// Selecting objects: the show chains that put an object on the map above what it belongs
// to, what the completion hears, where the map moves and at which zoom, and the detail
// screens of the active objects.
#include "app/shell/VexilAppDelegate+ObjectSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/routing/RouteNavigator.h"
#include "data/Director.h"
#include "data/Features.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/shell/ObjectsOnMapFixture.h"

namespace {

// A detail screen standing in for the screens other libraries make, named by its kind.
class StandInDetailScreen : public DetailViewController {
 public:
  static std::shared_ptr<StandInDetailScreen> create() { return make<StandInDetailScreen>(); }
  UserObject* object() const override { return object_.get(); }
  std::string className() const override { return "StandIn " + std::string(UserObjectKindName(object_->kind)); }

 protected:
  StandInDetailScreen() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override { object_ = object; }

 private:
  RefPtr<UserObject> object_;
};

class ObjectSelectionTest : public objectstest::ObjectsFixture {
 protected:
  ObjectSelectionTest() {
    ObjectSelection::Hooks hooks;
    hooks.viewControllerForObject = [](UserObject* object) -> ObjectSelection::ViewControllerPtr {
      return DetailViewController::screenForObject(object, nullptr);
    };
    hooks.presentInfoViewControllerStack = [this](const std::vector<ObjectSelection::ViewControllerPtr>& screens) {
      std::string line = "stack";
      for (const auto& screen : screens) line += " [" + screen->className() + "]";
      services->calls.push_back(line);
    };
    hooks.osmMetadata = [this] { return metadata; };
    selection = std::make_unique<ObjectSelection>(*objects, *screen, std::move(hooks));
    // The track screens are made by kind, as the application installs them.
    for (int32_t kind : {UK_TRACK, UK_TRACK_SEG})
      DetailViewController::setScreenMakerForKind(kind, [] { return StandInDetailScreen::create(); });
  }
  ~ObjectSelectionTest() override {
    for (int32_t kind : {UK_TRACK, UK_TRACK_SEG}) DetailViewController::setScreenMakerForKind(kind, nullptr);
    selection.reset();
  }

  // Selects through the check, as the screens do; the completion's answer.
  std::optional<bool> Select(UserObject* object, bool dismiss) {
    std::optional<bool> answer;
    selection->selectObjectDismissModalCompletion(RefPtr<UserObject>(object), dismiss,
                                                  [&](bool selected) { answer = selected; });
    return answer;
  }

  // A listing of a point of interest whose "place" tag, when given, has the value.
  RefPtr<UserListing> PlaceListing(const char* place, Vec2Ci at) {
    // The base sources: a point of interest is of source "poi".
    director_init();
    if (!metadata) {
      metadata = new MetadataSet("objects-selection-test");
      auto key = std::make_unique<MetadataKey>();
      key->names = {"place"};
      key->id = 1;
      key->type = kKeyTypeString;
      metadata->AddKey(std::move(key));
    }
    objectstest::MapObjectPtr point(NewMapObject(0, metadata));
    static_cast<poi_t*>(point.get())->pt = at;
    if (place) {
      feature_t tag;
      MakeFeature(&tag, metadata, 1, place);
      FeatureSet::AddTag(point->features, tag);
      ReleaseFeatureValue(&tag, metadata);
    }
    RefPtr<UserListing> listing(new UserListing);
    listing->InitIdentity(true);
    listing->setName(place ? place : "untagged");
    listing->location = at;
    listing->SetMapObject(point.get());
    return listing;
  }

  MetadataSet* metadata = nullptr;
  std::unique_ptr<ObjectSelection> selection;
};

TEST_F(ObjectSelectionTest, ATrackMarkerGoesUpWithItsTrackAndSegmentWhoseScreensOpen) {
  RefPtr<UserTrack> track = Track("Track", false);
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  segment->InitIdentity(true);
  segment->setName("Segment");
  segment->AppendPoint({4000, 4000});
  segment->AppendPoint({6000, 6000});
  track->AddSegment(segment.get());
  RefPtr<UserPin> marker(CreateUserPin(UserPin::kTrackMarker, {6000, 6000}, "Marker"));
  segment->AppendWaypoint(marker.get());

  EXPECT_EQ(Select(marker.get(), true), true);
  EXPECT_EQ(names(), "Track Segment Marker");
  EXPECT_EQ(map().zoomLevel(), ObjectSelection::kPointZoom);
  EXPECT_EQ(services->count("closeModalViewController"), 1u);

  // The marker has no screen of its own: the track's and the segment's open, bottom first.
  selection->showInfoViewController();
  EXPECT_EQ(services->calls.back(), "stack [StandIn UK_TRACK] [StandIn UK_TRACK_SEG]");

  // A marker that belongs to no segment shows nothing, and says so.
  RefPtr<UserPin> loose(CreateUserPin(UserPin::kTrackMarker, {10, 10}, "Loose"));
  EXPECT_EQ(Select(loose.get(), false), false);
  EXPECT_EQ(names(), "Track Segment Marker");
}

TEST_F(ObjectSelectionTest, TheCompletionHearsWhetherTheObjectWasSelected) {
  // Another route is navigated: its segments may not be shown.
  RefPtr<UserRoute> navigated = Route("Navigated", 2);
  RefPtr<UserRoute> other = Route("Other", 2);
  controller->setNavigator(RouteNavigator::navigatorWithRoute(navigated.get()));
  EXPECT_EQ(Select(other->segmentAt(0), true), false);
  EXPECT_EQ(names(), "");
  controller->setNavigator(nullptr);

  // An empty group is refused with a message and leaves the modal screens open.
  RefPtr<UserGroup> empty = SavedGroup("Empty");
  services->calls.clear();
  EXPECT_EQ(Select(empty.get(), true), false);
  EXPECT_EQ(services->count("presentLocalizedMessage"), 1u);
  EXPECT_EQ(services->alerts.back().message, "Group.ShowEmptyWarning");
  EXPECT_EQ(services->count("closeModalViewController"), 0u);

  // A segment goes up over its route.
  EXPECT_EQ(Select(other->segmentAt(0), true), true);
  EXPECT_EQ(names(), "Other " + other->segmentAt(0)->name);
  EXPECT_EQ(services->count("closeModalViewController"), 1u);
}

TEST_F(ObjectSelectionTest, APlaceListingZoomsByItsPlaceTag) {
  struct Case {
    const char* place;
    uint32_t zoom;
  };
  const Case cases[] = {{"city", 12}, {"town", 14}, {"village", 16}, {nullptr, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place ? c.place : "no tag");
    map().setZoomLevel(5);
    RefPtr<UserListing> listing = PlaceListing(c.place, {2'000'000, 3'000'000});
    EXPECT_EQ(Select(listing.get(), false), true);
    EXPECT_EQ(map().zoomLevel(), c.zoom);
    EXPECT_NEAR(map().mapCenter().x, 2'000'000.5, 1);
    EXPECT_NEAR(map().mapCenter().y, 3'000'000.5, 1);
  }
  // Without the metadata loaded the tag is not read.
  RefPtr<UserListing> city = PlaceListing("city", {2'000'000, 3'000'000});
  metadata = nullptr;
  map().setZoomLevel(5);
  selection->moveMapToObjectAnimated(city.get(), false);
  EXPECT_EQ(map().zoomLevel(), 16u);
}

TEST_F(ObjectSelectionTest, ARouteWithoutGeometryIsShownButTheMapStays) {
  RefPtr<UserRoute> route(new UserRoute);
  route->InitIdentity(true);
  route->setName("Empty route");
  const Vec2Cd before = map().mapCenter();
  EXPECT_EQ(Select(route.get(), false), true);
  EXPECT_EQ(names(), "Empty route");
  EXPECT_EQ(map().mapCenter(), before);
}

class TabletSelectionTest : public ObjectSelectionTest {
 protected:
  TabletSelectionTest() {
    saved = ui::DeviceOptions::current();
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  }
  ~TabletSelectionTest() override { ui::DeviceOptions::setCurrent(saved); }

  // A track with one segment, as the sidebar's detail screens show them.
  RefPtr<UserTrack> TrackWithSegment() {
    RefPtr<UserTrack> track = Track("Track", false);
    RefPtr<UserTrackSegment> segment(new UserTrackSegment);
    segment->InitIdentity(true);
    segment->setName("Segment");
    segment->AppendPoint({4000, 4000});
    track->AddSegment(segment.get());
    return track;
  }

  ui::DeviceOptions saved;
};

TEST_F(TabletSelectionTest, APickInTheSidebarKeepsItOpenAndPushesTheObjectsScreen) {
  RefPtr<UserTrack> track = TrackWithSegment();
  auto list = ui::ViewController::create();
  auto sidebar = ui::NavigationController::create(list);
  selection->viewControllerDidSelectSingleObject(list.get(), track);
  ui::testing::settle();
  EXPECT_EQ(names(), "Track");
  EXPECT_EQ(services->count("closeModalViewController"), 0u);
  ASSERT_EQ(sidebar->viewControllers().size(), 2u);
  EXPECT_EQ(sidebar->topViewController()->className(), "StandIn UK_TRACK");

  // Picked again on its own detail screen: the modal screens close, nothing is pushed.
  selection->viewControllerDidSelectSingleObject(sidebar->topViewController().get(), track);
  ui::testing::settle();
  EXPECT_EQ(services->count("closeModalViewController"), 1u);
  EXPECT_EQ(sidebar->viewControllers().size(), 2u);
}

TEST_F(TabletSelectionTest, ClosingADetailScreenInTheSidebarTakesItsObjectOffTheMap) {
  RefPtr<UserTrack> track = TrackWithSegment();
  UserObject* segment = track->segments()[0].get();
  auto trackScreen = DetailViewController::screenForObject(track.get(), nullptr);
  auto segmentScreen = DetailViewController::screenForObject(segment, nullptr);
  auto sidebar = ui::NavigationController::create(ui::ViewController::create());
  sidebar->pushViewController(trackScreen, false);
  sidebar->pushViewController(segmentScreen, false);
  ASSERT_EQ(Select(segment, false), true);
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kTrackMarker, {4000, 4000}, "Above"));
  ASSERT_TRUE(Show(pin.get()));
  ASSERT_EQ(names(), "Track Segment Above");

  // Still in the stack: nothing leaves the map.
  selection->detailViewControllerWillDisappearWithObject(segmentScreen, segment);
  EXPECT_EQ(names(), "Track Segment Above");

  sidebar->popViewController(false);
  selection->detailViewControllerWillDisappearWithObject(segmentScreen, segment);
  EXPECT_EQ(names(), "Track");
}

}  // namespace
