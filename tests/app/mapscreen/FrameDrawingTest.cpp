// The user content the map screen draws over a frame, on a map view whose renderer
// writes down every sprite it is asked to draw: groups clustered or not, hidden pins and
// the crosshair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/MapDataset.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/settings/SettingsManager.h"
#include "base/Sprite.h"
#include "base/WorldCoordinates.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Image.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/app/mapscreen/MapObjectBuilders.h"
#include "tests/app/mapscreen/ScreenOnMapView.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TestSchema.h"

namespace mapscreentest {
namespace {

// Monaco's harbour, a place with real coordinates for the pins.
constexpr Vec2Ci kHarbour{3229000000u, 2496000000u};

class SpriteLog : public mapviewtest::RecordingRenderer {
 public:
  static std::shared_ptr<SpriteLog> create(MapView* view) {
    auto renderer = make<SpriteLog>();
    renderer->view_ = view;
    return renderer;
  }
  struct Drawn {
    std::string name;
    size_t count;
    float alpha;
    Vec2<float> at;  // the first position, in the frame's coordinates
  };
  std::vector<Drawn> drawn;
  std::vector<Color> strokes;

  void display() override {
    if (view_) view_->drawFrame();
  }
  void drawSpriteAtSizeAlpha(sprite_t* sprite, Vec2<float> at, Vec2<float>, float alpha) override {
    drawn.push_back({sprite->name, 1, alpha, at});
  }
  void drawSpriteBatchAtSizeAlpha(sprite_t* sprite, const std::vector<Vec2<float>>& points, Vec2<float>,
                                  float alpha) override {
    drawn.push_back({sprite->name, points.size(), alpha, points.empty() ? Vec2<float>{0, 0} : points[0]});
  }
  void drawPathWithColorAndWidthOptimize(Path<unsigned int> path, const Color& color, float width,
                                         bool optimize) override {
    strokes.push_back(color);
    lines.push_back({color, width, optimize, path.count ? path.points[0] : Vec2Ci{0, 0}});
  }
  struct Line {
    Color color;
    float width;
    bool optimize;  // not simplified beforehand
    Vec2Ci first;
  };
  std::vector<Line> lines;
  void fillRectWithColor(const Bounds2Cd& box, const Color& color) override { fills.push_back({box, color}); }
  std::vector<std::pair<Bounds2Cd, Color>> fills;
  // "name xcount @alpha" per draw call, in order.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const Drawn& d : drawn)
      calls.push_back(d.name + " x" + std::to_string(d.count) + " @" + std::to_string(int(d.alpha * 10 + 0.5)));
    return calls;
  }
  size_t CountNamed(const std::string& prefix) const {
    size_t n = 0;
    for (const Drawn& d : drawn)
      if (d.name.rfind(prefix, 0) == 0) n += d.count;
    return n;
  }

 private:
  friend class ui::View;
  SpriteLog() = default;
  MapView* view_ = nullptr;
};

class PinServices : public MapScreenServices {
 public:
  bool showPins() override { return pins; }
  bool showFavPOI() override { return true; }
  bool isWaypointNavObject(UserObject* object) override { return waypoint && object == waypoint; }
  UserObject* waypoint = nullptr;
  bool pins = true;
};

class FrameDrawingTest : public MapScreenTest {
 protected:
  FrameDrawingTest() {
    installAppDelegate(services);
    view->installRenderer(renderer);
    mapviewtest::MakeDrawable(*view);
    screen->showOn(view);
  }
  ~FrameDrawingTest() override {
    view->setDelegate(std::weak_ptr<QVMapViewDelegate>());
    testsupport::runUntilIdle();
  }

  void Show(uint32_t zoom, Vec2Ci centre) {
    view->setZoomLevel(zoom);
    view->setMapCenter({double(centre.x), double(centre.y)});
    view->setUpdateEnabled(true);
    dispatch::sync(view->frameQueue(), [] {});
    testsupport::runUntilIdle();
  }
  void Draw() {
    renderer->drawn.clear();
    renderer->strokes.clear();
    renderer->lines.clear();
    renderer->fills.clear();
    view->setNeedsDisplay();
    view->drawFrame();
  }
  static RefPtr<UserPin> Pin(Vec2Ci at, const char* name) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, at, name));
    pin->InitIdentity(true);
    return pin;
  }
  UserGroup& Favorites() { return *UDBHelper::sharedHelper().favorites(); }

  std::shared_ptr<PinServices> services = std::make_shared<PinServices>();
  std::shared_ptr<mapviewtest::NoTilesMapView> view = mapviewtest::NoTilesMapView::create({{0, 0}, {400, 600}});
  std::shared_ptr<SpriteLog> renderer = SpriteLog::create(view.get());
  std::shared_ptr<ScreenOnMapView> screen = ScreenOnMapView::create();
};

// Two pins 10000 units apart: inside the 40-point radius at zoom 15 (20480 units), two
// screen points apart at zoom 16.
TEST_F(FrameDrawingTest, TwoNearPinsAreOneClusterUpToZoom15AndTwoPinsFromZoom16) {
  Favorites().AddChild(Pin(kHarbour, "a").get());
  Favorites().AddChild(Pin({kHarbour.x + 10000, kHarbour.y}, "b").get());

  Show(15, kHarbour);
  Draw();
  EXPECT_EQ(renderer->Calls(), (std::vector<std::string>{"pin_cluster_2 x1 @8"}));

  Show(16, kHarbour);
  Draw();
  EXPECT_EQ(renderer->CountNamed("pin_cluster"), 0u);
  ASSERT_EQ(renderer->drawn.size(), 1u) << "one picture, one batch";
  EXPECT_EQ(renderer->drawn[0].count, 2u);
  EXPECT_EQ(renderer->drawn[0].alpha, 1.0f);

  // Without clustering zoom 15 draws the pins too.
  SettingsManager::sharedManager()->setClustering(false);
  Show(15, kHarbour);
  Draw();
  EXPECT_EQ(renderer->CountNamed("pin_cluster"), 0u);
  ASSERT_EQ(renderer->drawn.size(), 1u);
  EXPECT_EQ(renderer->drawn[0].count, 2u);
}

// The centre moves to the middle of its members, so which cluster a pin joins depends on
// the order of the children: a and b 27000 apart are two clusters; c at 15000 joins a's, and
// only when c comes before b does b lie within 20480 of the moved centre (7500).
TEST_F(FrameDrawingTest, AClusterCentreMovesWithItsMembers) {
  Favorites().AddChild(Pin(kHarbour, "a").get());
  Favorites().AddChild(Pin({kHarbour.x + 15000, kHarbour.y}, "c").get());
  Favorites().AddChild(Pin({kHarbour.x + 27000, kHarbour.y}, "b").get());
  Show(15, kHarbour);
  Draw();
  EXPECT_EQ(renderer->Calls(), (std::vector<std::string>{"pin_cluster_3 x1 @8"}));

  Favorites().Clear();
  Favorites().AddChild(Pin(kHarbour, "a").get());
  Favorites().AddChild(Pin({kHarbour.x + 27000, kHarbour.y}, "b").get());
  Favorites().AddChild(Pin({kHarbour.x + 15000, kHarbour.y}, "c").get());
  Draw();
  EXPECT_EQ(renderer->CountNamed("pin_cluster_2"), 1u) << "c joins a, the first cluster near it";
  EXPECT_EQ(renderer->drawn.size(), 2u) << "b stays alone as a pin";
}

struct HiddenCase {
  const char* name;
  bool pinHidden;
  bool groupHidden;
  bool groupActive;
  bool showPins;
  size_t pinsDrawn;
};

TEST_F(FrameDrawingTest, HiddenPinsAreSkippedUnlessTheirGroupIsActive) {
  const HiddenCase cases[] = {
      {"visible pins", false, false, false, true, 2},
      {"hidden pins", true, false, false, true, 0},
      {"pins of a hidden group", false, true, false, true, 0},
      {"hidden pins of the active group", true, false, true, true, 2},
      {"pins of the hidden active group", false, true, true, true, 2},
      {"pins switched off", false, false, false, false, 0},
      {"pins switched off, the group active", false, false, true, false, 2},
  };
  Show(17, kHarbour);
  for (const HiddenCase& c : cases) {
    SCOPED_TRACE(c.name);
    while (screen->activeObject()) screen->popActiveObject();
    Favorites().Clear();
    RefPtr<UserGroup> group(new UserGroup);
    group->InitIdentity(true);
    group->hidden = c.groupHidden;
    for (unsigned i = 0; i < 2; ++i) {
      RefPtr<UserPin> pin = Pin({kHarbour.x + i * 20000, kHarbour.y}, "p");
      pin->hidden = c.pinHidden;
      group->AddChild(pin.get());
    }
    // Not active, the pins show as favourites too; a hidden group hides them there.
    if (c.groupActive)
      screen->addActiveObject(group.get());
    else
      for (const RefPtr<UserObject>& child : group->children()) Favorites().AddChild(child.get());
    services->pins = c.showPins;
    Draw();
    size_t pins = 0;
    for (const SpriteLog::Drawn& d : renderer->drawn) pins += d.count;
    EXPECT_EQ(pins, c.pinsDrawn);
  }
}

struct CrosshairCase {
  const char* name;
  bool crosshair;
  bool locked;
  ui::Point offset;
  bool drawn;
};

TEST_F(FrameDrawingTest, TheCrosshairIsDrawnAtTheInsetCentreUnlessTheLocatorMarksIt) {
  const uint8_t white[4 * 4 * 4] = {255};
  view->addSpriteWithName(view->loadSpriteWithNameImage("marker-center", *ui::Image::imageWithRGBA(4, 4, white)),
                          "marker-center");
  const CrosshairCase cases[] = {
      {"off", false, false, {0, 0}, false},
      {"on", true, false, {0, 0}, true},
      {"on, centred on the location", true, true, {0, 0}, false},
      {"on, locked but offset", true, true, {0, 40}, true},
  };
  Show(14, kHarbour);
  services->insetCenter = {double(kHarbour.x), double(kHarbour.y)};
  for (const CrosshairCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsManager::sharedManager()->setMapCrosshair(c.crosshair);
    view->setContentOffset(c.offset);
    view->setCenterLocked(c.locked);
    Draw();
    EXPECT_EQ(renderer->CountNamed("marker-center"), c.drawn ? 1u : 0u);
    for (const SpriteLog::Drawn& d : renderer->drawn) EXPECT_TRUE(d.name != "marker-center" || d.alpha == 1.0f);
  }
}

// The group lies under the active objects, an active pin's halo under the pin, and the
// crosshair over everything.
TEST_F(FrameDrawingTest, ActiveObjectsAreDrawnOverTheGroupAndTheCrosshairLast) {
  const uint8_t white[4 * 4 * 4] = {255};
  view->addSpriteWithName(view->loadSpriteWithNameImage("marker-center", *ui::Image::imageWithRGBA(4, 4, white)),
                          "marker-center");
  SettingsManager::sharedManager()->setMapCrosshair(true);
  RefPtr<UserPin> favourite = Pin(kHarbour, "favourite");
  favourite->color = "#ff0000";
  Favorites().AddChild(favourite.get());
  RefPtr<UserPin> opened = Pin({kHarbour.x + 20000, kHarbour.y}, "opened");
  opened->color = "#00ff00";
  Favorites().AddChild(opened.get());
  screen->addActiveObject(opened.get());
  Show(17, kHarbour);
  Draw();
  ASSERT_EQ(renderer->drawn.size(), 4u) << testing::PrintToString(renderer->Calls());
  EXPECT_EQ(renderer->Calls()[0], "marker-pin-#ff0000 x1 @10") << "the opened pin is left out of the group";
  EXPECT_NE(renderer->drawn[1].name.find("focus"), std::string::npos) << renderer->drawn[1].name;
  EXPECT_EQ(renderer->Calls()[2], "marker-pin-#00ff00 x1 @10");
  EXPECT_EQ(renderer->drawn[3].name, "marker-center");
}

// The place area: with "ShowPlaceArea" on, an active city fills each tile of the city maps
// under its square; anything else, or the setting off, fills nothing.
TEST_F(FrameDrawingTest, AnActiveCityFillsTheCityMapsTilesUnderItsSquare) {
  // The sample's own city maps, as the application installs them.
  namespace fs = std::filesystem;
  DataManager::initializeDataManager();
  const fs::path data = DataManager::dataFolder();
  fs::copy(SAMPLE_DATA_FOLDER, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath((data / "manifest.json").string());
  ASSERT_TRUE(manifest);
  auto city = std::dynamic_pointer_cast<MapDataset>(manifest->datasetWithName("ov_city"));
  ASSERT_TRUE(city);
  city->baseFilesInstalled();
  ASSERT_TRUE(city->isAvailable());
  city->load();
  ASSERT_TRUE(city->provider());
  services->manifestForScreens = manifest;

  std::shared_ptr<WorldPDBPlace> world =
      LoadPlacesDatabaseFile((data / "places" / "1" / "en" / "places.pdb.gz").string());
  ASSERT_TRUE(world);
  Vec2Cd centre{7.4246, 43.7384};
  ASSERT_TRUE(LonLatToWorldInPlace(&centre));
  const PDBPlace* monaco = PDBHelper::PlaceOfPoint(world.get(), centre.x, centre.y);
  ASSERT_TRUE(monaco);
  ASSERT_EQ(monaco->type, PDBPlace::kCity);
  size_t tiles = 0;
  city->provider()->EnumerateTilesInBounds([&](tile_descriptor_t) { return ++tiles, false; }, monaco->bounds());
  ASSERT_GT(tiles, 0u);

  RefPtr<UserPDBPlace> place(new UserPDBPlace(PDBPlaceRef{monaco, world}));
  screen->addActiveObject(place.get());
  Show(15, {static_cast<unsigned>(centre.x), static_cast<unsigned>(centre.y)});
  const Color yellow(1.0f, 1.0f, 0.0f, 0.2f);
  auto filled = [&] {
    size_t n = 0;
    for (const auto& [box, color] : renderer->fills)
      n += color.r == yellow.r && color.g == yellow.g && color.b == yellow.b && color.a == yellow.a;
    return n;
  };
  SettingsManager::sharedManager()->setShowPlaceArea(false);
  Draw();
  EXPECT_EQ(filled(), 0u);
  SettingsManager::sharedManager()->setShowPlaceArea(true);
  Draw();
  // Each tile once per world copy on screen: one at this zoom.
  EXPECT_EQ(filled(), tiles);
  // A pin is no place.
  screen->removeActiveObject(place.get());
  RefPtr<UserPin> pin = Pin({static_cast<unsigned>(centre.x), static_cast<unsigned>(centre.y)}, "pin");
  screen->addActiveObject(pin.get());
  Draw();
  EXPECT_EQ(filled(), 0u);
}

enum : uint16_t { kRouteKey = 1, kColorKey = 2 };

MetadataSet* TransitSchema() {
  static MetadataSet* schema = nullptr;
  if (!schema || FindMetadataSet("osm") != schema) {
    director_init();
    schema = testsupport::MakeSchema(
        "osm", {{kRouteKey, "route", kKeyTypeEnum, {"bus"}}, {kColorKey, "color", kKeyTypeString}});
  }
  return schema;
}

testsupport::MapObjectPtr Way(const std::vector<std::vector<Vec2Ci>>& parts) { return MakeWay(TransitSchema(), parts); }

bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

RefPtr<UserListing> Listing(const map_obj_t* element, Vec2Ci at) {
  RefPtr<UserListing> listing(new UserListing);
  listing->InitIdentity(true);
  listing->SetMapObject(element);
  listing->location = at;
  return listing;
}

// A place drawn as a way: in the group its parts are green wherever they lie; alone in a
// cluster only its parts on screen are drawn, in red; opened, it leaves the group and is
// drawn blue, every part. A hidden one shows only while its group is open.
TEST_F(FrameDrawingTest, AListingsWayIsGreenInTheGroupRedAloneInAClusterAndBlueWhenOpened) {
  const Vec2Ci farAway{kHarbour.x + 1000000, kHarbour.y};
  testsupport::MapObjectPtr way =
      Way({{kHarbour, {kHarbour.x + 5000, kHarbour.y + 5000}}, {farAway, {farAway.x + 5000, farAway.y}}});
  testsupport::MapObjectPtr hiddenWay =
      Way({{{kHarbour.x, kHarbour.y + 3000}, {kHarbour.x + 4000, kHarbour.y + 3000}}});
  RefPtr<UserListing> listing = Listing(way.get(), kHarbour);
  RefPtr<UserListing> hidden = Listing(hiddenWay.get(), kHarbour);
  hidden->hidden = true;
  Favorites().AddChild(listing.get());
  Favorites().AddChild(hidden.get());
  SettingsManager::sharedManager()->setClustering(true);

  struct Case {
    const char* name;
    uint32_t zoom;
    bool opened;
    Color color;
    std::vector<Vec2Ci> firsts;
  };
  const Color green(0.1f, 1.0f, 0.1f, 0.5f), red(1.0f, 0.1f, 0.1f, 0.8f), blue(0.1f, 0.1f, 1.0f, 0.8f);
  const Case cases[] = {
      {"in the group", 17, false, green, {kHarbour, farAway}},
      {"alone in its cluster", 15, false, red, {kHarbour}},
      {"opened", 17, true, blue, {kHarbour, farAway}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.opened) screen->addActiveObject(listing.get());
    Show(c.zoom, kHarbour);
    Draw();
    std::vector<Vec2Ci> firsts;
    for (const SpriteLog::Line& line : renderer->lines) {
      EXPECT_TRUE(SameColor(line.color, c.color));
      EXPECT_EQ(line.width, 4);
      firsts.push_back(line.first);
    }
    EXPECT_EQ(firsts, c.firsts);
  }
  screen->removeActiveObject(listing.get());
  Favorites().Clear();
}

// An opened transit line: every path on screen outlined in black 2 points wider, all
// outlines under all strokes in the line's colour, as the display cache simplified them.
TEST_F(FrameDrawingTest, AnOpenedTransitLineIsOutlinedUnderItsColouredStrokes) {
  const Vec2Ci farAway{kHarbour.x + 1000000, kHarbour.y};
  testsupport::MapObjectPtr first = Way({{kHarbour, {kHarbour.x + 8000, kHarbour.y}}});
  testsupport::MapObjectPtr offScreen = Way({{farAway, {farAway.x + 8000, farAway.y}}});
  const Vec2Ci crossing{kHarbour.x + 4000, kHarbour.y - 4000};
  testsupport::MapObjectPtr second = Way({{crossing, {crossing.x, crossing.y + 8000}}});
  testsupport::MapObjectPtr relation =
      testsupport::TaggedObject(2, TransitSchema(), {{kRouteKey, "bus"}, {kColorKey, "#ff8000"}});
  auto* rel = static_cast<rel_t*>(relation.get());
  const map_obj_t* members[] = {first.get(), offScreen.get(), second.get()};
  rel->count = 3;
  rel->members = static_cast<rel_member_t*>(std::calloc(4, sizeof(rel_member_t)));
  for (uint32_t i = 0; i < 3; ++i) rel->members[i].obj = const_cast<map_obj_t*>(members[i]);
  RefPtr<UserListing> line = Listing(relation.get(), kHarbour);

  Show(17, kHarbour);
  screen->addActiveObject(line.get());
  Draw();
  Color orange;
  const char* text = "#ff8000";
  ASSERT_TRUE(orange.Parse(text, text + 7));
  const Color black(0, 0, 0, 1);
  ASSERT_EQ(renderer->lines.size(), 4u);
  const std::vector<std::pair<Color, float>> expected = {{black, 7}, {black, 7}, {orange, 5}, {orange, 5}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameColor(renderer->lines[i].color, expected[i].first)) << i;
    EXPECT_EQ(renderer->lines[i].width, expected[i].second) << i;
    EXPECT_FALSE(renderer->lines[i].optimize) << i;
  }
  EXPECT_EQ(renderer->lines[0].first, kHarbour);
  EXPECT_EQ(renderer->lines[1].first, crossing);
  EXPECT_EQ(renderer->lines[2].first, kHarbour);
  EXPECT_EQ(renderer->lines[3].first, crossing);
  // The members are this test's: nothing may reach them once it ends.
  screen->removeActiveObject(line.get());
}

// The measuring tool: its line in its default colour between its two ends, then both ends.
TEST_F(FrameDrawingTest, AnOpenMeasuringToolDrawsItsLineAndBothEnds) {
  RefPtr<MeasureTool> tool(new MeasureTool);
  tool->start->location = kHarbour;
  tool->end->location = {kHarbour.x + 20000, kHarbour.y + 10000};
  screen->addActiveObject(tool.get());
  Show(16, kHarbour);
  Draw();
  ASSERT_FALSE(renderer->strokes.empty());
  for (const Color& c : renderer->strokes) {
    EXPECT_NEAR(c.r, 0x9e / 255.0, 1e-3);
    EXPECT_NEAR(c.g, 0x61 / 255.0, 1e-3);
    EXPECT_NEAR(c.b, 0xa3 / 255.0, 1e-3);
  }
  size_t ends = 0;
  for (const SpriteLog::Drawn& d : renderer->drawn) ends += d.count;
  EXPECT_EQ(ends, 2u);
}

// The waypoint navigation leads to is joined to the current location by a great circle.
TEST_F(FrameDrawingTest, TheNavigationWaypointIsJoinedToTheCurrentLocation) {
  RefPtr<UserPin> target = Pin({kHarbour.x + 30000, kHarbour.y + 20000}, "target");
  screen->addActiveObject(target.get());
  Show(15, kHarbour);
  view->setCurrentLocation({double(kHarbour.x), double(kHarbour.y)});
  Draw();
  EXPECT_TRUE(renderer->strokes.empty()) << "not the waypoint";

  services->waypoint = target.get();
  Draw();
  ASSERT_FALSE(renderer->strokes.empty());
  for (const Color& c : renderer->strokes) {
    EXPECT_NEAR(c.r, 0, 1e-4);
    EXPECT_NEAR(c.g, 0.5, 1e-4);
    EXPECT_NEAR(c.b, 0.6, 1e-4);
    EXPECT_NEAR(c.a, 0.6, 1e-4);
  }
}

// What a frame draws, as text: each picture with how many it drew, its opacity and where
// the first went, to a tenth of a point.
std::vector<std::string> SpritesAsText(const SpriteLog& log) {
  std::vector<std::string> picture;
  for (const SpriteLog::Drawn& d : log.drawn)
    picture.push_back(d.name + " x" + std::to_string(d.count) + " @" + std::to_string(int(d.alpha * 10 + 0.5)) + " (" +
                      std::to_string(int(d.at.x * 10)) + "," + std::to_string(int(d.at.y * 10)) + ")");
  return picture;
}

// Frames read the group's pins from its index. Over a group with pins in and around the
// view and at the world's wrap, at every zoom, clustered and not, after pans that bring
// pins in from the edges and after pins are added, moved and deleted, each frame draws
// exactly what the walk over every child draws.
TEST_F(FrameDrawingTest, AFrameFromTheGroupsIndexDrawsWhatTheWalkOverEveryChildDraws) {
  std::mt19937 random(20260118);
  const std::vector<const char*> colours = {"", "#ff0000", "#00ff00"};
  auto somewhere = [&](Vec2Ci around, uint32_t reach) {
    return Vec2Ci{uint32_t(around.x + random() % (2 * reach) - reach),
                  uint32_t(around.y + random() % (2 * reach) - reach)};
  };
  const Vec2Ci wrap{100000, kHarbour.y};
  std::vector<RefPtr<UserPin>> pins;
  for (int i = 0; i < 700; ++i) {
    const Vec2Ci at = i % 5 == 4 ? somewhere({0, kHarbour.y}, 300000) : somewhere(kHarbour, i % 2 ? 250000 : 2500000);
    RefPtr<UserPin> pin = Pin(at, "p");
    pin->color = colours[i % colours.size()];
    pins.push_back(pin);
    Favorites().AddChild(pin.get());
  }

  struct Look {
    uint32_t zoom;
    Vec2Ci centre;
  };
  // At zoom 16 the view is 102,400 by 153,600 units: the pans move it by most of a view.
  const std::vector<Look> looks = {{10, kHarbour},
                                   {13, kHarbour},
                                   {15, kHarbour},
                                   {16, kHarbour},
                                   {16, {kHarbour.x + 90000, kHarbour.y}},
                                   {16, {kHarbour.x + 90000, kHarbour.y + 140000}},
                                   {17, {kHarbour.x - 60000, kHarbour.y - 30000}},
                                   {18, kHarbour},
                                   {16, wrap},
                                   {14, wrap},
                                   {16, {UINT32_MAX - 50000, kHarbour.y}}};
  auto compare = [&](const char* after) {
    size_t drawnSomething = 0;
    for (bool clustering : {true, false}) {
      SettingsManager::sharedManager()->setClustering(clustering);
      for (const Look& look : looks) {
        SCOPED_TRACE(std::string(after) + " zoom " + std::to_string(look.zoom) + " at " +
                     std::to_string(look.centre.x) + "," + std::to_string(look.centre.y) +
                     (clustering ? " clustered" : ""));
        Show(look.zoom, look.centre);
        screen->setFramesWalkWholeGroup(true);
        Draw();
        const std::vector<std::string> walked = SpritesAsText(*renderer);
        screen->setFramesWalkWholeGroup(false);
        Draw();
        ASSERT_NE(screen->groupIndexForDrawing(&Favorites()), nullptr);
        EXPECT_EQ(SpritesAsText(*renderer), walked);
        drawnSomething += walked.empty() ? 0 : 1;
      }
    }
    EXPECT_GT(drawnSomething, looks.size()) << after;
  };
  compare("the first frames");

  // Moved, as an edit or a drag's end says it; added and deleted as the database says it.
  // The screen hears the database's notifications as a loaded one does.
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  const ns::NotificationCenter::Token heard = center.addObserver(
      kObjectsChangedNotification, nullptr, [this](const ns::Notification& n) { screen->objectsChanged(n); });
  for (size_t i = 0; i < pins.size(); i += 7) {
    pins[i]->location = somewhere(kHarbour, 120000);
    UDBHelper::postObjectChangedNotification(pins[i].get());
  }
  for (int i = 0; i < 30; ++i) {
    RefPtr<UserPin> pin = Pin(somewhere(kHarbour, 100000), "new");
    Favorites().InsertChild(size_t(random() % Favorites().children().size()), pin.get());
    UDBHelper::postObjectChangedNotification(&Favorites());
  }
  for (int i = 0; i < 30; ++i) Favorites().RemoveChildAt(size_t(random() % Favorites().children().size()));
  UDBHelper::postObjectChangedNotification(&Favorites());
  compare("moves, adds and deletions");
  center.removeObserver(heard);
}

// A group too large to index within one frame is read a slice at a time on the main
// queue; its frames walk every child meanwhile, and once it is read, draw the same from it
// while looking only at the pins near the view.
TEST_F(FrameDrawingTest, ALargeGroupIsIndexedOverSeveralTurnsAndDrawsTheSameMeanwhile) {
  std::mt19937 random(20260119);
  for (int i = 0; i < 40000; ++i) {
    const Vec2Ci at{uint32_t(kHarbour.x + random() % 4000000 - 2000000),
                    uint32_t(kHarbour.y + random() % 4000000 - 2000000)};
    Favorites().AddChild(Pin(at, "p").get());
  }
  SettingsManager::sharedManager()->setClustering(false);
  view->setZoomLevel(16);
  view->setMapCenter({double(kHarbour.x), double(kHarbour.y)});
  view->setUpdateEnabled(true);
  dispatch::sync(view->frameQueue(), [] {});
  Draw();
  EXPECT_EQ(screen->groupIndexForDrawing(&Favorites()), nullptr) << "still being read";
  const std::vector<std::string> meanwhile = SpritesAsText(*renderer);
  EXPECT_FALSE(meanwhile.empty());
  testsupport::runUntilIdle();
  GroupPinIndex* index = screen->groupIndexForDrawing(&Favorites());
  ASSERT_NE(index, nullptr);
  const size_t visitedBefore = index->visited();
  Draw();
  EXPECT_EQ(SpritesAsText(*renderer), meanwhile);
  // The frame looked at the pins near its view, not at the group's 40,000.
  const size_t visited = index->visited() - visitedBefore;
  EXPECT_GE(visited, meanwhile.size());
  EXPECT_LT(visited, 400u);
}

}  // namespace
}  // namespace mapscreentest
