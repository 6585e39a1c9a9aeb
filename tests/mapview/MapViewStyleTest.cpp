#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/Sprite.h"
#include "data/ContourDataProvider.h"
#include "data/Filter.h"
#include "data/MapData.h"
#include "mapview/MapView.h"
#include "platform/ui/Image.h"
#include "render/Textures.h"
#include "style/Stylesheet.h"
#include "tests/mapview/RecordingRenderer.h"

namespace {

using mapviewtest::CountingMapView;
using mapviewtest::NoTilesMapView;
using mapviewtest::RecordingRenderer;

// Loads turn images into textures as the real renderer does, and it counts what is
// still loaded, so a texture left behind shows.
class TextureRenderer : public RecordingRenderer {
 public:
  static std::shared_ptr<TextureRenderer> create() { return make<TextureRenderer>(); }
  int live = 0;
  bool failLoads = false;
  void loadSprite(sprite_t* sprite) override {
    RecordingRenderer::loadSprite(sprite);
    if (!sprite || sprite->state != kSpriteImage) return;
    if (failLoads) {
      sprite->state = kSpriteUnusable;
      return;
    }
    sprite->releaseImage();
    sprite->texture = new r_texture{};
    sprite->state = kSpriteTexture;
    ++live;
  }
  void unloadSprite(sprite_t* sprite) override {
    RecordingRenderer::unloadSprite(sprite);
    if (!sprite || sprite->state != kSpriteTexture) return;
    delete sprite->texture;
    sprite->texture = nullptr;
    sprite->state = kSpriteUnusable;
    --live;
  }

 private:
  friend class ui::View;
  TextureRenderer() = default;
};

bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

r_image* NewImage(int width, int height) {
  auto* image = static_cast<r_image*>(std::calloc(1, sizeof(r_image)));
  image->width = width;
  image->height = height;
  return image;
}

sprite_t* NewSprite(const std::string& name, int side) {
  return new sprite_t(name, NewImage(side, side), side, side, 1);
}

// A built stylesheet in miniature: the groups the view asks for, sprites still holding
// their images, and one point symbolizer per listed sprite name (owned by the fixture,
// as a real stylesheet's belong to its rules).
struct Sheet {
  stylesheet_t* sheet = new stylesheet_t{};
  std::vector<std::unique_ptr<point_symbolizer_t>> points;

  Sheet(bool tile, bool overlay, std::initializer_list<const char*> sprites,
        std::initializer_list<const char*> pointNames = {}) {
    if (tile) sheet->tileGroup = sheet->groups["tile"] = new style_group_t{"tile", Color(1, 0, 0, 1), {}, false};
    if (overlay) {
      sheet->overlayGroup = sheet->groups["overlay"] = new style_group_t{"overlay", Color(0, 0, 1, 1), {}, true};
    }
    for (const char* name : sprites) sheet->sprites[name] = NewSprite(name, 20);
    for (const char* name : pointNames) {
      auto point = std::make_unique<point_symbolizer_t>();
      point->type = kSymbolizerPoint;
      std::snprintf(point->spriteName, sizeof point->spriteName, "%s", name);
      sheet->symbolizers.insert(point.get());
      points.push_back(std::move(point));
    }
  }
};

struct MapViewStyleTest : ::testing::Test {
  std::shared_ptr<CountingMapView> view = CountingMapView::create({{0, 0}, {320, 480}});
  std::shared_ptr<TextureRenderer> renderer = TextureRenderer::create();
  void SetUp() override {
    view->installRenderer(renderer);
    view->setZoomLevel(10);
    renderer->calls.clear();
  }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(renderer->calls.begin(), renderer->calls.end(), call));
  }
};

TEST_F(MapViewStyleTest, InstallLoadsSpritesBindsPointsAndTakesTheBackgrounds) {
  Sheet s(true, true, {"cafe", "dot"}, {"cafe", "missing"});
  const int requests = view->contentRequests;
  view->setStylesheet(s.sheet);
  EXPECT_EQ(view->stylesheet(), s.sheet);
  EXPECT_TRUE(SameColor(view->bgColorTile(), Color(1, 0, 0, 1)));
  EXPECT_TRUE(SameColor(view->bgColorFrame(), Color(0, 0, 1, 1)));
  EXPECT_EQ(count("stylesheetChanged"), 1);
  EXPECT_EQ(renderer->live, 2);
  EXPECT_EQ(s.points[0]->sprite, s.sheet->sprites["cafe"]);
  EXPECT_EQ(s.points[1]->sprite, nullptr);
  EXPECT_EQ(view->contentRequests, requests + 1);
  // Zoom 10: half of 20 points at 2^14 world units per point, plus one.
  EXPECT_EQ(s.sheet->sprites["dot"]->collisionHalfExtent, (Vec2<uint32_t>{163841, 163841}));

  // The same stylesheet again is kept and set up once more.
  view->setStylesheet(s.sheet);
  EXPECT_EQ(view->stylesheet(), s.sheet);
  EXPECT_EQ(count("stylesheetChanged"), 2);
  EXPECT_EQ(count("unloadSprite"), 0);
  EXPECT_EQ(renderer->live, 2);

  // A replacement unloads the old sheet's textures and frees it (ASan checks the rest).
  Sheet next(true, true, {"bus"});
  view->dataTileCache().Add(RefPtr<MapData>(new VectorMapData(tile_descriptor_t{}, nullptr, 0)));
  view->setStylesheet(next.sheet);
  EXPECT_EQ(view->dataTileCache().Count(), 0u);
  EXPECT_EQ(renderer->live, 1);
  view->setStylesheet(nullptr);
  EXPECT_EQ(view->stylesheet(), nullptr);
  EXPECT_EQ(renderer->live, 0);
}

TEST_F(MapViewStyleTest, SheetWithoutTileOrOverlayGroupIsRefusedAndFreed) {
  for (bool tile : {false, true}) {
    Sheet installed(true, true, {"cafe"});
    view->setStylesheet(installed.sheet);
    ASSERT_EQ(renderer->live, 1);
    // Its sprites were never loaded: freeing it must release their images too.
    Sheet refused(tile, !tile, {"dot"});
    view->setStylesheet(refused.sheet);
    EXPECT_EQ(view->stylesheet(), nullptr) << tile;
    EXPECT_EQ(renderer->live, 0) << tile;
  }
  EXPECT_EQ(count("loadSprite"), 2);
}

TEST_F(MapViewStyleTest, AddSpriteOverAnExistingNameReleasesTheReplacedSprite) {
  sprite_t* first = NewSprite("pin", 20);
  view->prepareSpriteFree(first, false);
  view->addSpriteWithName(first, "pin");
  ASSERT_EQ(renderer->live, 1);
  sprite_t* second = NewSprite("pin", 10);
  view->prepareSpriteFree(second, false);
  view->addSpriteWithName(second, "pin");
  EXPECT_EQ(renderer->live, 1);  // the first texture is gone, not leaked
  EXPECT_EQ(view->spriteNamed("pin"), second);
  EXPECT_EQ(view->cachedSpriteCount(), 1u);
  // Adding the cached sprite again keeps it alive.
  view->addSpriteWithName(second, "pin");
  EXPECT_EQ(view->spriteNamed("pin"), second);
  view->addSpriteWithName(nullptr, "pin");
  EXPECT_EQ(view->spriteNamed("pin"), second);
  view->unloadCachedSprites();
  EXPECT_EQ(renderer->live, 0);
  EXPECT_EQ(view->cachedSpriteCount(), 0u);
}

TEST_F(MapViewStyleTest, CollisionSizesFollowTheZoomLevel) {
  Sheet s(true, true, {"cafe"});
  view->setStylesheet(s.sheet);
  sprite_t* pin = NewSprite("pin", 20);
  view->addSpriteWithName(pin, "pin");
  view->setZoomLevel(11);
  EXPECT_EQ(pin->collisionHalfExtent, (Vec2<uint32_t>{81921, 81921}));
  EXPECT_EQ(s.sheet->sprites["cafe"]->collisionHalfExtent, (Vec2<uint32_t>{81921, 81921}));
}

TEST_F(MapViewStyleTest, UnknownResourceNameGivesNullAndCachesNothing) {
  for (int i = 0; i < 2; ++i) EXPECT_EQ(view->spriteNamed("no-such-image-anywhere"), nullptr);
  EXPECT_EQ(view->cachedSpriteCount(), 0u);
}

TEST_F(MapViewStyleTest, FreeSpriteByState) {
  // Unusable after a failed load: the image the load left behind is released and the
  // renderer is not asked.
  renderer->failLoads = true;
  sprite_t* failed = NewSprite("bad", 4);
  view->prepareSpriteFree(failed, false);
  EXPECT_EQ(failed->state, kSpriteUnusable);
  view->freeSprite(failed);
  EXPECT_EQ(count("unloadSprite"), 0);
  view->freeSprite(nullptr);

  // With free YES a failed load leaves no image behind.
  sprite_t* freed = NewSprite("bad", 4);
  view->prepareSpriteFree(freed, true);
  EXPECT_EQ(freed->image, nullptr);
  view->freeSprite(freed);

  renderer->failLoads = false;
  sprite_t* loaded = NewSprite("ok", 4);
  view->prepareSpriteFree(loaded, true);
  EXPECT_EQ(loaded->state, kSpriteTexture);
  view->freeSprite(loaded);
  EXPECT_EQ(count("unloadSprite"), 1);
  EXPECT_EQ(renderer->live, 0);
}

TEST_F(MapViewStyleTest, LocatorSpritesAndUnloadAllWithoutStylesheet) {
  const uint8_t rgba[4 * 4 * 4] = {};
  auto dot = ui::Image::imageWithRGBA(4, 4, rgba, 2);
  auto arrow = ui::Image::imageWithRGBA(4, 4, rgba, 1);
  ASSERT_TRUE(dot && arrow);
  view->loadLocatorDotWithImageLocatorArrowWithImage(*dot, *arrow);
  ASSERT_NE(view->locatorDotSprite(), nullptr);
  EXPECT_EQ(view->locatorDotSprite()->name, "locatorDotSprite");
  EXPECT_EQ(view->locatorArrowSprite()->name, "locatorArrowSprite");
  EXPECT_EQ(view->locatorDotSprite()->pixelSize, (Vec2<int32_t>{4, 4}));
  // A sprite measures as many points as its image at any screen: the "@2x" dot of 4
  // pixels is 2 points across on this 1x view too, the plain arrow 4.
  EXPECT_EQ(view->locatorDotSprite()->size, (Vec2<float>{2, 2}));
  EXPECT_EQ(view->locatorArrowSprite()->size, (Vec2<float>{4, 4}));
  // Loading them again replaces the first pair.
  view->loadLocatorDotWithImageLocatorArrowWithImage(*dot, *arrow);
  EXPECT_EQ(renderer->live, 2);
  view->addSpriteWithName(NewSprite("pin", 4), "pin");
  view->unloadAllSprites();
  EXPECT_EQ(view->locatorDotSprite(), nullptr);
  EXPECT_EQ(view->locatorArrowSprite(), nullptr);
  EXPECT_EQ(view->cachedSpriteCount(), 0u);
  EXPECT_EQ(renderer->live, 0);
}

TEST_F(MapViewStyleTest, ProvidersFontsAndFilters) {
  RefPtr<DataProvider> plain(new DataProvider());
  RefPtr<ContourDataProvider> contours(new ContourDataProvider(nullptr, 1, 10, {}, {}, -1));
  view->dataTileCache().Add(RefPtr<MapData>(new VectorMapData(tile_descriptor_t{}, nullptr, 0)));
  view->setProviders({plain, RefPtr<DataProvider>(contours.get())});
  EXPECT_EQ(view->dataTileCache().Count(), 0u);
  EXPECT_EQ(contours->dataTileCache, &view->dataTileCache());
  std::vector<RefPtr<DataProvider>> copy = view->providers();
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].get(), plain.get());

  view->registerFonts({"a.ttf", "b.ttf"});
  EXPECT_EQ(count("loadFont"), 2);

  EXPECT_EQ(view->tileFilter().get(), nullptr);
  RefPtr<Filter> filter(new BoundsTestFilter(Bounds2Ci{}, tile_descriptor_t{}));
  view->setFrameFilter(filter);
  EXPECT_EQ(view->frameFilter().get(), filter.get());
  view->setFrameFilter(nullptr);
  EXPECT_EQ(view->frameFilter().get(), nullptr);
}

TEST_F(MapViewStyleTest, TheSpriteCacheKeepsTheMostRecentlyUsedAndFreesTheRest) {
  for (int i = 0; i < 300; ++i) {
    const std::string name = "marker-pin-#" + std::to_string(100000 + i);
    sprite_t* sprite = NewSprite(name, 4);
    view->prepareSpriteFree(sprite, false);
    view->addSpriteWithName(sprite, name.c_str());
    // The first one stays in use, so it is never the one to go.
    ASSERT_NE(view->spriteNamed("marker-pin-#100000"), nullptr) << i;
  }
  EXPECT_EQ(view->cachedSpriteCount(), 256u);
  EXPECT_EQ(view->evictedSpriteCount(), 44u);
  // Outside a frame the evicted textures go at once.
  EXPECT_EQ(renderer->live, 256);
  EXPECT_EQ(count("unloadSprite"), 44);
  EXPECT_EQ(view->spriteNamed("marker-pin-#100001"), nullptr);
  view->unloadCachedSprites();
  EXPECT_EQ(renderer->live, 0);
}

// Adds one sprite while the frame is drawn, as the screen adds a pin's sprite on first
// use, and notes how many textures are loaded at that moment.
class AddingDelegate : public mapviewtest::RecordingDelegate {
 public:
  MapView* view = nullptr;
  TextureRenderer* renderer = nullptr;
  sprite_t* evicted = nullptr;
  int liveAfterAdding = -1;
  bool implementsMapViewWillFinishFrameForBounds() const override { return true; }
  void mapViewWillFinishFrameForBounds(const Bounds2Cd&) override {
    sprite_t* sprite = NewSprite("late", 4);
    view->prepareSpriteFree(sprite, false);
    view->addSpriteWithName(sprite, "late");
    liveAfterAdding = renderer->live;
    // Still a valid sprite: the frame may draw it yet.
    if (evicted) view->drawSpriteAtOpacity(evicted, {0, 0}, 1);
  }
};

TEST_F(MapViewStyleTest, ASpriteEvictedWhileAFrameIsDrawnLastsUntilTheFrameEnds) {
  auto view = NoTilesMapView::create({{0, 0}, {320, 480}});
  view->installRenderer(renderer);
  view->setZoomLevel(10);
  mapviewtest::MakeDrawable(*view);
  sprite_t* oldest = nullptr;
  for (int i = 0; i < 256; ++i) {
    const std::string name = "s" + std::to_string(i);
    sprite_t* sprite = NewSprite(name, 4);
    view->prepareSpriteFree(sprite, false);
    view->addSpriteWithName(sprite, name.c_str());
    if (i == 0) oldest = sprite;
  }
  auto delegate = std::make_shared<AddingDelegate>();
  delegate->view = view.get();
  delegate->renderer = renderer.get();
  delegate->evicted = oldest;
  view->setDelegate(delegate);
  view->setMapCenter({2e9, 2e9});
  view->setUpdateEnabled(true);
  view->setNeedsDisplay();
  view->drawFrame();
  EXPECT_EQ(delegate->liveAfterAdding, 257);
  EXPECT_EQ(renderer->live, 256);
  EXPECT_EQ(view->evictedSpriteCount(), 1u);
  EXPECT_EQ(view->spriteNamed("s0"), nullptr);
  view->setDelegate({});
}

}  // namespace
