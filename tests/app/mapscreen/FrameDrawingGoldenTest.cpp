// The map screen's user content over whole frames of the built Monaco sample, through the
// real renderer, kept as golden pictures for a person to look at: a group of pins with
// marker, text and emoji pictures clustered at zoom 14 and apart at zoom 17, and a
// straight-line route through three destinations with a recorded track and its markers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/maponly/MapOnlyScene.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tests/app/mapscreen/SampleMap.h"
#include "tests/app/mapscreen/ScreenOnMapView.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using mapscreentest::ScreenOnMapView;

class FrameDrawingGoldenTest : public testing::Test {
 protected:
  FrameDrawingGoldenTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    installAppDelegate(app);
  }
  ~FrameDrawingGoldenTest() override {
    if (view) view->setDelegate(std::weak_ptr<QVMapViewDelegate>());
    screen.reset();
    view.reset();
    parent.reset();
    testsupport::runUntilIdle();
    UDBHelper::setSharedHelperForTesting(nullptr);
    SettingsManager::resetSharedManager();
    installAppDelegate(nullptr);
  }

  // The sample's map at the harbour and zoom with the screen drawing over it.
  void Show(uint32_t zoom) {
    parent = ui::View::create({{0, 0}, {400, 300}});
    view = mapscreentest::ShowSampleHarbour(*parent, zoom);
    ASSERT_NE(view, nullptr);
    screen->showOn(view);
  }
  void ExpectGolden(const std::string& name) {
    ASSERT_TRUE(view);
    view->setNeedsDisplay();
    EXPECT_TRUE(maponly::RunUntilFrameComplete(*view, 120)) << name;
    std::shared_ptr<ui::Image> image = maponly::Snapshot(*view);
    ASSERT_NE(image, nullptr);
    testsupport::RgbaImage pixels(image->pixelWidth(), image->pixelHeight());
    pixels.pixels = image->rgbaPixels();
    EXPECT_TRUE(testsupport::MatchesGolden(pixels, ORVANTA_TEST_DATA_DIR "/golden/" + name + ".png", {3, 200})) << name;
  }

  static Vec2Ci Harbour(double dxPoints17, double dyPoints17) {
    // Offsets in points at zoom 17, where a point is 128 world units.
    const Vec2Ci centre = LonLatToWorldCi(maponly::kSampleHarbour.lon, maponly::kSampleHarbour.lat);
    return {unsigned(int64_t(centre.x) + int64_t(dxPoints17 * 128)),
            unsigned(int64_t(centre.y) + int64_t(dyPoints17 * 128))};
  }

  mapscreentest::SampleScreen screenSize{400, 300};
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::TempDir dir;
  // The application shows pins and favourite places unless the user hides them.
  struct PinsShown : testsupport::RecordingAppServices {
    bool showPins() override { return true; }
    bool showFavPOI() override { return true; }
  };
  std::shared_ptr<PinsShown> app = std::make_shared<PinsShown>();
  std::shared_ptr<ui::View> parent;
  std::shared_ptr<MapView> view;
  std::shared_ptr<ScreenOnMapView> screen = ScreenOnMapView::create();
};

// Thirty favourites on a grid 54 points apart at zoom 17: ten marker pictures, ten text
// badges and ten emoji, in several colours.
TEST_F(FrameDrawingGoldenTest, ThirtyPinsClusteredAtZoom14AndApartAtZoom17) {
  const char* icons[] = {"marker-pin", "marker-pin-star", "marker-pin-food", "marker-pin-home", "marker-pin-camera",
                         "text-1",     "text-AB",         "text-ABC",        "text-7",          "text-Z",
                         "emoji-🍕",    "emoji-⛵",         "emoji-🏰",         "emoji-🎰",         "emoji-🌊"};
  const char* colors[] = {"#d32f2f", "#1976d2", "#388e3c", "#fbc02d", "#7b1fa2", "#ffffff"};
  UserGroup& favorites = *UDBHelper::sharedHelper().favorites();
  for (int i = 0; i < 30; ++i) {
    RefPtr<UserPin> pin(
        CreateUserPin(UserPin::kNewPin, Harbour(-135 + 54 * (i % 6), -108 + 54 * (i / 6)), "pin " + std::to_string(i)));
    pin->InitIdentity(true);
    pin->icon = icons[(i % 3) * 5 + (i / 6) % 5];
    pin->color = colors[i % 6];
    favorites.AddChild(pin.get());
  }
  for (uint32_t zoom : {14u, 17u}) {
    Show(zoom);
    ExpectGolden("frame_pins_z" + std::to_string(zoom));
  }
}

// A straight-line route east of the harbour through three destinations, and a recorded
// track of two segments west of it, both opened: the destinations and the track's markers show.
TEST_F(FrameDrawingGoldenTest, RouteThroughThreeDestinationsAndRecordedTrackWithMarkers) {
  UserGroup& favorites = *UDBHelper::sharedHelper().favorites();
  RefPtr<UserRoute> route(new UserRoute);
  route->InitIdentity(true);
  route->options.mode = 3;
  route->color = "#d32f2f";
  const Vec2Ci stops[] = {Harbour(20, -100), Harbour(150, -40), Harbour(60, 110)};
  for (size_t i = 0; i < 3; ++i) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kRouteControlPoint, stops[i], "destination " + std::to_string(i)));
    pin->InitIdentity(true);
    route->AppendDestination(pin.get(), nullptr);
  }
  favorites.AddChild(route.get());

  RefPtr<UserTrack> track(new UserTrack);
  track->InitIdentity(true);
  track->color = "#1976d2";
  // Two recorded stretches up the west of the view, zigzagging a little as a walk does,
  // each with its start and end markers.
  for (int s = 0; s < 2; ++s) {
    RefPtr<UserTrackSegment> segment(new UserTrackSegment);
    segment->InitIdentity(true);
    const Vec2Ci start = Harbour(-180 + 70 * s, -130 + 140 * s), end = Harbour(-120 + 70 * s, 0 + 140 * s);
    for (int i = 0; i <= 40; ++i) {
      const double t = i / 40.0;
      segment->AppendPoint({unsigned(start.x + (double(end.x) - start.x) * t + (i % 2) * 600),
                            unsigned(start.y + (double(end.y) - start.y) * t)});
    }
    for (Vec2Ci at : {start, end}) {
      RefPtr<UserPin> marker(CreateUserPin(UserPin::kTrackMarker, at, "marker"));
      marker->InitIdentity(true);
      segment->AddChild(marker.get());
    }
    segment->auxLoaded = true;
    track->AddSegment(segment.get());
  }
  favorites.AddChild(track.get());

  Show(17);
  screen->addActiveObject(route.get());
  screen->addActiveObject(track.get());
  ExpectGolden("frame_route_track_z17");
}

}  // namespace
