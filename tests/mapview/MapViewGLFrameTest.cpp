// Whole frames of the map view through the OpenGL renderer and the real tile pipeline,
// compared with golden pictures: tiles, point icons thinned by collisions at zoom 17 but
// not at 18, the location dot with its accuracy circle, and both copies of the world
// where the view straddles longitude 180.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DataProvider.h"
#include "data/Director.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/GLContext.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Image.h"
#include "style/Stylesheet.h"
#include "tests/style/StyleTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

constexpr uint16_t kLeisureKeyId = 72, kNameKeyId = 100;
constexpr const char* kGLFrameFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kTileSide = 256;

// A point at a pixel of the 256-pixel zoom-14 tile, from its minimum corner (y up).
Vec2Ci At(const tile_descriptor_t& tile, double px, double py) {
  const Bounds2Ci box = TileWorldBounds(tile);
  const double unit = (static_cast<double>(box.b[1].x) - box.b[0].x + 1) / 256;
  return {static_cast<uint32_t>(box.b[0].x + px * unit), static_cast<uint32_t>(box.b[0].y + py * unit)};
}

// A park square filling most of the zoom-14 tile and named points: at zoom 17 (a tile
// pixel is 8 points) the first two lie 4 points apart, the third well clear of them.
// Stored as the whole-world tile that a single-file provider serves.
std::string WriteTile(const testsupport::TempDir& dir, const std::string& name, const tile_descriptor_t& at,
                      MetadataSet* schema) {
  mbt::Tile tile;
  tile.version = 0;
  tile.tile = {0, 0, 0};
  mbt::Section ways;
  ways.kind = 1;
  ways.name = "way";
  mbt::Object park;
  park.outer.push_back({At(at, 20, 20), At(at, 236, 20), At(at, 236, 236), At(at, 20, 236), At(at, 20, 20)});
  park.tags = {mbt::MakeTag(schema, kLeisureKeyId, "park")};
  ways.objects.push_back(park);
  mbt::Section pois;
  pois.kind = 0;
  pois.name = "poi";
  for (auto [px, py] : {std::pair{128.0, 128.0}, {128.5, 128.0}, {131.0, 130.0}}) {
    mbt::Object poi;
    poi.point = At(at, px, py);
    poi.tags = {mbt::MakeTag(schema, kNameKeyId, "Place")};
    pois.objects.push_back(poi);
  }
  tile.sections = {ways, pois};
  const std::string path = dir.file(name);
  EXPECT_TRUE(mbt::WriteTileFiles(tile, path, ""));
  return path;
}

stylesheet_t* BuildStyle(const testsupport::TempDir& dir, MetadataSet* schema) {
  mbs::MBS file;
  mbs::StyleGroup* tiles = file.add_groups();
  tiles->set_name("tile");
  tiles->mutable_background()->set_r(0.95f);
  tiles->mutable_background()->set_g(0.93f);
  tiles->mutable_background()->set_b(0.88f);
  mbs::Style* parks = styletest::AddStyle(tiles, "parks", "way", 0, 559082265, "[leisure] = 'park'");
  styletest::AddPolygon(styletest::AddRule(parks, 0, 559082265), 0.6f, 0.85f, 0.55f);
  mbs::StyleGroup* overlay = file.add_groups();
  overlay->set_name("overlay");
  // The frame's own colour, where no tile is drawn.
  overlay->mutable_background()->set_r(0.3f);
  overlay->mutable_background()->set_g(0.3f);
  overlay->mutable_background()->set_b(0.35f);
  mbs::Style* places = styletest::AddStyle(overlay, "places", "poi", 0, 559082265, "[name]");
  styletest::AddPoint(styletest::AddRule(places, 0, 559082265), "pin");
  styletest::AddSprite(&file, "pin", 1, 14, 14);
  std::string report;
  return styletest::Build(styletest::WriteStyle(dir.file("style.mbs"), file), schema, 1, &report);
}

std::shared_ptr<ui::Image> Disc(uint32_t rgba) {
  constexpr int kSize = 12;
  std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = x - 5.5, dy = y - 5.5;
      if (dx * dx + dy * dy > 30) continue;
      uint8_t* p = &pixels[(y * kSize + x) * 4];
      p[0] = rgba >> 24;
      p[1] = (rgba >> 16) & 255;
      p[2] = (rgba >> 8) & 255;
      p[3] = rgba & 255;
    }
  }
  return ui::Image::imageWithRGBA(kSize, kSize, pixels.data());
}

testsupport::RgbaImage Pixels(const ui::Image& image) {
  testsupport::RgbaImage out(image.pixelWidth(), image.pixelHeight());
  out.pixels = image.rgbaPixels();
  return out;
}

struct MapViewGLFrameTest : ::testing::Test {
  ui::DeviceOptions saved = ui::DeviceOptions::current();
  testsupport::TempDir dir;
  MetadataSet* schema = styletest::OsmSchema();
  std::shared_ptr<MapView> view;

  void SetUp() override {
    ui::DeviceOptions screen = saved;
    screen.screenWidth = screen.screenHeight = kTileSide;
    screen.screenScale = 1;
    ui::DeviceOptions::setCurrent(screen);
    director_init();
  }
  void TearDown() override {
    view.reset();
    ui::GLContext::setCurrentContext(nullptr);
    ui::DeviceOptions::setCurrent(saved);
  }
  void Open(std::vector<std::pair<std::string, tile_descriptor_t>> files) {
    view = MapView::create({{0, 0}, {kTileSide, kTileSide}});
    testing::internal::CaptureStdout();
    view->initRenderer();
    view->registerFonts({kGLFrameFont});
    testing::internal::GetCapturedStdout();
    view->setStylesheet(BuildStyle(dir, schema));
    ASSERT_NE(view->stylesheet(), nullptr);
    std::vector<RefPtr<DataProvider>> providers;
    for (const auto& [name, tile] : files) {
      RefPtr<DataProvider> provider(new DataProvider(WriteTile(dir, name, tile, schema), schema));
      ASSERT_TRUE(provider->Open());
      providers.push_back(provider);
    }
    view->setProviders(providers);
  }
  // Shows the camera and waits until the frame is complete and quiet.
  std::shared_ptr<ui::Image> Frame(uint32_t zoom, Vec2Cd center) {
    view->setZoomLevel(zoom);
    view->setMapCenter(center);
    view->setUpdateEnabled(true);
    int quiet = 0;
    for (int i = 0; i < 2000 && quiet < 5; ++i) {
      ns::RunLoop::main().runFor(0.01);
      const bool done = view->frameTilesComplete() && !view->isViewRendering() && view->frameOpsCancelling() == 0 &&
                        !view->frameDirty();
      quiet = done ? quiet + 1 : 0;
    }
    EXPECT_EQ(quiet, 5) << "the frame never completed";
    auto* gl = dynamic_cast<ui::GLView*>(view->renderer()->rendererView().get());
    if (!gl) return nullptr;
    view->setNeedsDisplay();
    view->renderer()->display();
    return gl->snapshot();
  }
};

TEST_F(MapViewGLFrameTest, IconsAreThinnedAtZoom17ButNotAt18WithTheLocationDot) {
  const tile_descriptor_t tile{14, 8514, 5925};
  Open({{"tile.mbt", tile}});
  view->loadLocatorDotWithImageLocatorArrowWithImage(*Disc(0x1a75f6ff), *Disc(0x1a75f6ff));
  view->setShowCurrentLocation(true);
  view->setLocationCircle(true);
  const Vec2Ci centre = At(tile, 128, 128);
  const Vec2Ci located = At(tile, 124, 124);
  view->setCurrentLocation({static_cast<double>(located.x), static_cast<double>(located.y)});
  view->setCurrentLocationRadius(60);
  for (uint32_t zoom : {17u, 18u}) {
    std::shared_ptr<ui::Image> image = Frame(zoom, {static_cast<double>(centre.x), static_cast<double>(centre.y)});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(view->overlays().size(), zoom == 17 ? 2u : 3u) << zoom;
    const std::string name = "frame_icons_z" + std::to_string(zoom);
    EXPECT_TRUE(testsupport::MatchesGolden(Pixels(*image), ORVANTA_TEST_DATA_DIR "/golden/" + name + ".png", {3, 20}))
        << name;
  }
}

TEST_F(MapViewGLFrameTest, AcrossLongitude180BothCopiesOfTheWorldAppear) {
  // The last tile column west of the seam and the first east of it, each with its park.
  Open({{"west.mbt", {14, 16383, 5925}}, {"east.mbt", {14, 0, 5925}}});
  const Vec2Ci west = At({14, 16383, 5925}, 128, 128);
  std::shared_ptr<ui::Image> image = Frame(13, {0, static_cast<double>(west.y)});
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(view->worldTransforms().size(), 2u);
  EXPECT_TRUE(testsupport::MatchesGolden(Pixels(*image), ORVANTA_TEST_DATA_DIR "/golden/frame_seam_z13.png", {3, 20}));
}

}  // namespace
