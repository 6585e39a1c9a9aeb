/*
 * Checks the sprites that MapSprites makes for pins, clusters, highlights, path arrows and route
 * turns: their names, sizes, anchors, pixels and caching. The fixture joins a map view without
 * tiles to a renderer that leaves a sprite's image in memory, so a test can ask for a sprite and
 * read its pixels back through SpriteImage and PixelAt. Highlights are drawn rather than returned,
 * so their test runs a callback inside a frame and then looks at what the renderer recorded.
 * Images and device options are shared beyond one test, so the fixture resets them during set-up.
 * The last test lays many of the pictures out on one sheet and compares it with a stored image.
 */
#include "app/mapscreen/Sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/mapscreen/MarkerStyles.h"
#include "app/toolkit/UIImage+Extras.h"
#include "base/Sprite.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using mapviewtest::NoTilesMapView;
using mapviewtest::RecordingRenderer;

// Keeps every sprite's image (it loads no textures) and records the sprites drawn.
class SpriteRecorder : public RecordingRenderer {
 public:
  // The view is held as a plain pointer, so the recorder does not keep it alive. Whoever calls
  // this must keep the view for as long as the recorder may display.
  static std::shared_ptr<SpriteRecorder> create(MapView* view) {
    auto renderer = make<SpriteRecorder>();
    renderer->view_ = view;
    return renderer;
  }
  // One sprite drawn at one point. The name is a copy, so an entry can still be read after the
  // sprite itself has left the cache.
  struct Drawn {
    std::string name;
    float alpha;
  };
  std::vector<Drawn> drawn;
  void display() override {
    if (view_) view_->drawFrame();
  }
  // Adds one entry per point, so a batch of three points gives three entries with the same name
  // and alpha. Positions and size are dropped, which means tests can check what was drawn and in
  // which order, but not where.
  void drawSpriteBatchAtSizeAlpha(sprite_t* sprite, const std::vector<Vec2<float>>& points, Vec2<float>,
                                  float alpha) override {
    for (size_t i = 0; i < points.size(); ++i) drawn.push_back({sprite->name, alpha});
  }

 private:
  // The constructor is private, so building goes through create, which also sets the view. The
  // friendship lets ui::View reach that constructor.
  friend class ui::View;
  SpriteRecorder() = default;
  MapView* view_ = nullptr;
};

// Runs a callback while the map view draws a frame, as the map screen draws its content.
class DrawingDelegate : public QVMapViewDelegate {
 public:
  std::function<void()> draw;
  bool implementsMapViewWillFinishFrameForBounds() const override { return true; }
  void mapViewWillFinishFrameForBounds(const Bounds2Cd&) override {
    if (draw) draw();
  }
  bool mapViewShouldRequireTileForProvider(tile_descriptor_t, DataProvider*) override { return false; }
  void mapViewNeedsTileForProvider(tile_descriptor_t, DataProvider*) override {}
};

struct Rgba {
  int r, g, b, a;
};

// Takes points, not pixels, and truncates after scaling: at scale 3 the point (10, 5.5) reads
// pixel (30, 16). The index is not checked, so the point must lie inside the image.
Rgba PixelAt(const ui::Image& image, double xPoints, double yPoints) {
  const std::vector<uint8_t> pixels = image.rgbaPixels();
  const int x = static_cast<int>(xPoints * image.scale()), y = static_cast<int>(yPoints * image.scale());
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * image.pixelWidth() + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The image a sprite still holds (the recorder loads no textures), at the screen's scale.
std::shared_ptr<ui::Image> SpriteImage(const sprite_t* sprite) {
  // Gives null when there is no sprite, when it is in another state than holding an image, or when
  // the image is gone. Callers assert on the result before reading pixels where a failure should
  // be reported cleanly.
  if (!sprite || sprite->state != kSpriteImage || !sprite->image) return nullptr;
  const r_image* image = sprite->image;
  std::vector<uint8_t> rgba(static_cast<size_t>(image->width) * image->height * 4);
  // Rows are copied one at a time because the source steps by bytesPerRow, which may be larger
  // than width x 4. The copy is packed tightly, as PixelAt expects.
  for (int y = 0; y < image->height; ++y)
    std::memcpy(&rgba[static_cast<size_t>(y) * image->width * 4], image->pixels + y * image->bytesPerRow,
                static_cast<size_t>(image->width) * 4);
  // With a scale of 3, a sprite 66 pixels wide reads back as 22 points, so its size compares
  // directly with sizes given in points.
  return ui::Image::imageWithRGBA(image->width, image->height, rgba.data(), 3);
}

// The tolerance covers the colour channels alone, and the pixel must be fully opaque. With the
// default of 3, an expected 102 accepts 99 to 105.
bool Near(Rgba p, int r, int g, int b, int tolerance = 3) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance &&
         p.a == 255;
}

// Whether a pixel of the image's middle row is within 30 of the grey level on every channel.
bool MiddleRowHasGrey(const ui::Image& image, int level) {
  // Partly clear pixels are skipped, so the blended rim of a round badge cannot match by accident.
  // The bound is strict: level 255 accepts channels from 226 up, and level 0 accepts them up to
  // 29.
  const std::vector<uint8_t> pixels = image.rgbaPixels();
  const int y = image.pixelHeight() / 2;
  for (int x = 0; x < image.pixelWidth(); ++x) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * image.pixelWidth() + x) * 4];
    if (p[3] == 255 && std::abs(p[0] - level) < 30 && std::abs(p[1] - level) < 30 && std::abs(p[2] - level) < 30)
      return true;
  }
  return false;
}

RefPtr<UserPin> NewPin(int32_t type, const std::string& icon, const std::string& color, Vec2Ci location = {0, 0}) {
  RefPtr<UserPin> pin(new UserPin);
  pin->pinType = type;
  pin->icon = icon;
  pin->color = color;
  pin->location = location;
  return pin;
}

Color Rgb(float r, float g, float b) { return Color(r, g, b, 1); }

// The order of the members matters. The renderer is built from the view's pointer, so the view
// comes first, and destruction runs in reverse, so sprites goes before the view it was built on.
struct SpritesTest : ::testing::Test {
  // The application's bundle, where the pictures are.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<MapView> view = NoTilesMapView::create({{0, 0}, {320, 480}});
  std::shared_ptr<SpriteRecorder> renderer = SpriteRecorder::create(view.get());
  std::unique_ptr<MapSprites> sprites;

  void SetUp() override {
    // Device options are a global setting, so the phone is chosen here rather than relying on what
    // an earlier test left behind.
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    // Cached images are found by name, so one left by another test could answer a request that
    // this test expects to be drawn anew.
    clearCache();
    view->installRenderer(renderer);
    view->setZoomLevel(10);
    sprites = std::make_unique<MapSprites>(*view);
  }
  void TearDown() override { clearCache(); }

  // Draws one frame in which the callback runs.
  void DrawFrame(std::function<void()> draw) {
    mapviewtest::MakeDrawable(*view);
    auto delegate = std::make_shared<DrawingDelegate>();
    delegate->draw = std::move(draw);
    view->setDelegate(delegate);
    view->setMapCenter({2e9, 2e9});
    view->setUpdateEnabled(true);
    view->setNeedsDisplay();
    // Cleared just before the frame, so the list holds what this frame drew and nothing from
    // earlier displays.
    renderer->drawn.clear();
    view->drawFrame();
    // The callback may capture the test's locals by reference, so it must not be reachable from
    // the view once this returns.
    view->setDelegate({});
  }
};

// A sprite's name is its picture, a dash and its colour, and the pin's type can decide either
// part. A movable point gets "#ff8300" although its own colour is "#0000ff", a coordinate without
// a colour gets "#666666", and an address result without an icon gets the home picture.
TEST_F(SpritesTest, PinSpritesAreNamedByPictureAndColourAndAnchoredByStyle) {
  struct Row {
    int32_t type;
    const char* icon;
    const char* color;
    const char* name;
    float offsetY;  // of the picture's centre above the point
  } rows[] = {
      {UserPin::kMovablePoint, "", "#0000ff", "marker-path-pin-small-#ff8300", 0},
      {UserPin::kCoordinate, "", "", "marker-pin-small-#666666", 0},
      {UserPin::kNewPin, "", "#3366cc", "marker-pin-#3366cc", 0},
      {UserPin::kNewPin, "marker-pin-star", "#3366cc", "marker-pin-star-#3366cc", 14},
      {UserPin::kAddressResult, "", "#cc0000", "marker-pin-home-#cc0000", 14},
      {UserPin::kNewPin, "text-AB", "#000000", "text-AB-#000000", 0},
      {UserPin::kNewPin, "no-such-icon", "#ff0000", "no-such-icon-#ff0000", 0},
  };
  size_t count = 0;
  for (const Row& row : rows) {
    const RefPtr<UserPin> pin = NewPin(row.type, row.icon, row.color);
    sprite_t* sprite = sprites->spriteForPin(*pin);
    ASSERT_NE(sprite, nullptr) << row.name;
    EXPECT_EQ(sprite->name, row.name);
    // The offset leads from the pin's point to the picture's corner, so minus half the size
    // centres it. A style that lifts the picture adds 14 to y: a height of 40 would give -20 when
    // centred and -6 when lifted.
    EXPECT_EQ(sprite->anchorOffset.x, -0.5f * sprite->size.x) << row.name;
    EXPECT_EQ(sprite->anchorOffset.y, row.offsetY - 0.5f * sprite->size.y) << row.name;
    // The seven names all differ, so the cache must grow by exactly one per row, from 1 to 7.
    EXPECT_EQ(view->cachedSpriteCount(), ++count) << row.name;
    // Made once: the second request finds it.
    EXPECT_EQ(sprites->spriteForPin(*pin), sprite) << row.name;
  }
}

TEST_F(SpritesTest, AnIconNoRowKnowsIsThePlainUntintedPin) {
  auto plain = ui::Image::named("marker-pin");
  ASSERT_TRUE(plain);
  auto sprite = SpriteImage(sprites->spriteForPin(*NewPin(UserPin::kNewPin, "no-such-icon", "#ff0000")));
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->pixelWidth(), plain->pixelWidth());
  // The pixels must be equal byte for byte, which proves that the pin's red was not applied to the
  // fallback picture.
  EXPECT_EQ(sprite->rgbaPixels(), plain->rgbaPixels());
}

TEST_F(SpritesTest, AnEmptyIconNameIsThePlainPinInTheColour) {
  auto empty = sprites->imageForPinIconAndColor("", Rgb(1, 0, 0));
  ASSERT_TRUE(empty);
  auto named = sprites->imageForPinIconAndColor("marker-pin", Rgb(1, 0, 0));
  ASSERT_TRUE(named);
  EXPECT_EQ(empty->size().width, named->size().width);
  EXPECT_EQ(empty->rgbaPixels(), named->rgbaPixels());
  // The mid grey of the picture's body takes the colour.
  EXPECT_TRUE(Near(PixelAt(*empty, empty->size().width / 2 + 5, empty->size().height / 2), 255, 0, 0));
}

TEST_F(SpritesTest, TextBadgesBySizeWithTextInTheContrastingColour) {
  // The side follows the length of the text: 18 points for one letter or none, 22 for two, and 26
  // for three or more. Text is white on dark colours and black on light ones such as the yellow
  // (1, 0.8, 0).
  struct Row {
    const char* icon;
    Color color;
    double side;
    int textLevel;  // 255 white, 0 black
  } rows[] = {
      {"text-A", Rgb(0, 0, 0), 18, 255},
      {"text-AB", Rgb(0, 0, 0), 22, 255},
      {"text-AB", Rgb(1, 1, 1), 22, 0},
      {"text-ABC", Rgb(1, 0.8f, 0), 26, 0},
      {"text-ABCD", Rgb(0.2f, 0.2f, 0.6f), 26, 255},
      {"text-", Rgb(0.5f, 0.5f, 0.5f), 18, -1},
  };
  for (const Row& row : rows) {
    auto image = sprites->imageForPinIconAndColor(row.icon, row.color);
    ASSERT_TRUE(image) << row.icon;
    EXPECT_EQ(image->size().width, row.side) << row.icon;
    EXPECT_EQ(image->size().height, row.side) << row.icon;
    // Round: the corner is clear.
    EXPECT_EQ(PixelAt(*image, 0, 0).a, 0) << row.icon;
    // A level of -1 marks the badge without text, where there are no letters to look for. In the
    // other rows the badge's colour is not within 30 of the text level, so the fill cannot pass
    // for the letters.
    if (row.textLevel >= 0) {
      EXPECT_TRUE(MiddleRowHasGrey(*image, row.textLevel)) << row.icon;
    }
    // Kept under the name and the colour.
    EXPECT_EQ(cacheImageNamed(std::string(row.icon) + "-" + row.color.ToHexString()), image) << row.icon;
  }
}

// Regression: "WWW" was cut by its circle. Wide letters shrink until the text stands
// inside: the ring just inside the circle's edge is the badge's colour all round, and the
// white text is still there in the middle.
TEST_F(SpritesTest, ABadgeOfWideLettersStaysInsideItsCircle) {
  for (const char* icon : {"text-WWW", "text-MMM", "text-WW", "text-ABC"}) {
    SCOPED_TRACE(icon);
    auto image = sprites->imageForPinIconAndColor(icon, Rgb(0.2f, 0.4f, 0.8f));
    ASSERT_TRUE(image);
    const double side = image->size().width, radius = side / 2;
    // The red limit of 120 used below means roughly a third of white over the badge's colour, as
    // 51 + 204 x 0.34 is about 120. Fainter blending at the edge of a letter is not counted.
    int inked = 0;
    // Steps of pi/36 are 5 degrees, so 72 of them go once round. A badge 26 points wide has its
    // centre at 13 and is sampled on a ring of radius 11.5.
    for (int step = 0; step < 72; ++step) {
      const double angle = step * 3.14159265358979 / 36;
      const Rgba ring = PixelAt(*image, radius + (radius - 1.5) * std::cos(angle), radius + (radius - 1.5) * std::sin(angle));
      // White ink reaching the ring lifts the red channel far above the badge's 51.
      if (ring.r > 120) ++inked;
    }
    EXPECT_EQ(inked, 0);
    EXPECT_TRUE(MiddleRowHasGrey(*image, 255));
  }
}

TEST_F(SpritesTest, AnEmojiIsASquareOfItsOwnColours) {
  auto image = sprites->imageForPinIconAndColor("emoji-\U0001F600", Rgb(0, 0, 1));
  ASSERT_TRUE(image);
  // No single size is expected for an emoji, just a square with an even side between 18 and 26
  // points.
  const ui::Size size = image->size();
  EXPECT_EQ(size.width, size.height);
  EXPECT_EQ(std::fmod(size.width, 2.0), 0.0);
  EXPECT_GE(size.width, 18);
  EXPECT_LE(size.width, 26);
  // The face's yellow, not the label's white text colour.
  const std::vector<uint8_t> pixels = image->rgbaPixels();
  // Counts opaque pixels with high red, fairly high green and low blue. The blue passed as the
  // pin's colour fails that test, so a badge filled with it would not pass. More than a tenth must
  // match: at least 292 of the 2916 pixels in a 54 x 54 image.
  int yellow = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    yellow += pixels[i + 3] == 255 && pixels[i] > 200 && pixels[i + 1] > 150 && pixels[i + 2] < 90;
  EXPECT_GT(yellow, image->pixelWidth() * image->pixelHeight() / 10);
  // An emoji with nothing after the prefix cannot be drawn: its pin is the plain marker.
  EXPECT_EQ(sprites->imageForPinIconAndColor("emoji-", Rgb(0, 0, 1)), nullptr);
  // Unlike an unknown icon, which keeps its own name and colour in the sprite's name, this pin
  // shares the sprite of the plain marker and its name carries no colour.
  sprite_t* fallback = sprites->spriteForPin(*NewPin(UserPin::kNewPin, "emoji-", "#0000ff"));
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->name, "marker-pin");
}

TEST_F(SpritesTest, ClusterLabelsAndSharedSprites) {
  // Counts up to 9 show as they are, 10 to 99 become a 9 with a raised plus, and from 100 on the
  // label stays at 99 with a raised plus. The side grows with the label's one, two or three
  // characters, giving 54, 66 or 78 pixels.
  struct Row {
    int32_t count;
    const char* label;
    int side;
  } rows[] = {{1, "1", 18},        {2, "2", 18},          {9, "9", 18},           {10, "9\u207A", 22},
              {99, "9\u207A", 22}, {100, "99\u207A", 26}, {12345, "99\u207A", 26}};
  for (const Row& row : rows) {
    EXPECT_EQ(MapSprites::clusterLabel(row.count), row.label) << row.count;
    sprite_t* sprite = sprites->spriteForClusterOfSize(row.count);
    ASSERT_NE(sprite, nullptr) << row.count;
    EXPECT_EQ(sprite->name, std::string("pin_cluster_") + row.label);
    // Made at the screen's scale of 3.
    EXPECT_EQ(sprite->pixelSize, (Vec2<int32_t>{row.side * 3, row.side * 3})) << row.count;
  }
  // Sprites are shared by label, not by count: 10 and 99 have the same label and so the same
  // pointer, while 9 and 10 differ.
  EXPECT_EQ(sprites->spriteForClusterOfSize(10), sprites->spriteForClusterOfSize(99));
  EXPECT_NE(sprites->spriteForClusterOfSize(9), sprites->spriteForClusterOfSize(10));
  // Seven counts, but five labels: 1, 2, 9, and the two with a plus.
  EXPECT_EQ(view->cachedSpriteCount(), 5u);
}

TEST_F(SpritesTest, FocusImagesAreRedForTemporaryPinsAndTwelvePointsWider) {
  auto pin = ui::Image::named("marker-pin");
  ASSERT_TRUE(pin);
  // A temporary pin's focus image has a red centre and the other kind a black one. The 12 points
  // are the growth of the whole width and height.
  for (bool temp : {true, false}) {
    auto focus = MapSprites::focusImageForImageTemp(*pin, temp);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->size().width, pin->size().width + 12);
    EXPECT_EQ(focus->size().height, pin->size().height + 12);
    EXPECT_TRUE(Near(PixelAt(*focus, focus->size().width / 2, focus->size().height / 2), temp ? 255 : 0, 0, 0));
  }
}

TEST_F(SpritesTest, HighlightsUnderPins) {
  // Three ways to get a highlight: the plain pin has a stored halo, the star uses the halo shared
  // by bubbles, and the text badge has none, so its halo is made from its own picture.
  const RefPtr<UserPin> plain = NewPin(UserPin::kNewPin, "", "#3366cc", {1 << 30, 1 << 30});
  const RefPtr<UserPin> star = NewPin(UserPin::kNewPin, "marker-pin-star", "#3366cc", {1 << 30, 1 << 30});
  const RefPtr<UserPin> badge = NewPin(UserPin::kNewPin, "text-AB", "#3366cc", {1 << 30, 1 << 30});
  DrawFrame([&] {
    sprites->drawHighlightForPinTemp(*plain, true);
    sprites->drawHighlightForPinTemp(*plain, false);
    sprites->drawHighlightForPinTemp(*star, false);
    sprites->drawHighlightForPinTemp(*badge, true);
  });
  std::vector<std::string> names;
  for (const auto& drawn : renderer->drawn) {
    names.push_back(drawn.name);
    EXPECT_EQ(drawn.alpha, 1.0f);
  }
  // The order is that of the four calls. A temporary pin adds "-temp", and the badge's halo is
  // named by its icon without the pin's colour.
  EXPECT_EQ(names, (std::vector<std::string>{"marker-focus-default-temp", "marker-focus-default", "marker-focus-bubble",
                                             "text-AB-focus-temp"}));
  // A temporary pin's halo is the stored one in red; a favourite's is the stored one.
  auto temp = SpriteImage(view->spriteNamed("marker-focus-default-temp"));
  auto stored = ui::Image::named("marker-focus-default");
  ASSERT_TRUE(temp && stored);
  EXPECT_EQ(temp->pixelWidth(), stored->pixelWidth());
  const Rgba middle = PixelAt(*temp, temp->size().width / 2, temp->size().height / 2);
  // Tinting must change the colour and leave the coverage as it was, so the alpha has to equal
  // that of the stored picture at the same place.
  EXPECT_EQ(middle.a, PixelAt(*stored, stored->size().width / 2, stored->size().height / 2).a);
  // Near does not fit here because it asks for an alpha of 255, while this pixel has whatever
  // alpha the stored halo has.
  EXPECT_TRUE(middle.r > 250 && middle.g < 5 && middle.b < 5);
  EXPECT_EQ(SpriteImage(view->spriteNamed("marker-focus-default"))->rgbaPixels(), stored->rgbaPixels());
  // The bubble's halo stands above the point as the bubble does.
  sprite_t* bubble = view->spriteNamed("marker-focus-bubble");
  // The same lift of 14 that the star pin gets, so halo and bubble stay lined up.
  EXPECT_EQ(bubble->anchorOffset.y, 14 - 0.5f * bubble->size.y);
  // Without a style, the pin's own picture made red and wider.
  auto badgeFocus = SpriteImage(view->spriteNamed("text-AB-focus-temp"));
  ASSERT_TRUE(badgeFocus);
  // The two-letter badge is 22 points wide and the focus adds 12, so 34 points, or 102 pixels at
  // scale 3.
  EXPECT_EQ(badgeFocus->size().width, 22 + 12);
}

TEST_F(SpritesTest, ArrowAndTurnSpritesInTheDarkenedColour) {
  sprite_t* arrow = sprites->pathArrowSpriteForColor("#ff0000");
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->name, "marker-arrow-#ff0000");
  EXPECT_EQ(sprites->pathArrowSpriteForColor("#ff0000"), arrow);
  // The picture's mid grey under the overlay of 0.4 red: 2 x 0.4 x 0.5 of red.
  auto arrowImage = SpriteImage(arrow);
  ASSERT_TRUE(arrowImage);
  EXPECT_TRUE(Near(PixelAt(*arrowImage, 8, 9), 102, 0, 0));

  sprite_t* turn = sprites->routeTurnSpriteForColor("#00ff00");
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->name, "marker-route-turn-#00ff00");
  // The same darkening as for the arrow, now in green: 2 x 0.4 x 0.5 x 255 is 102.
  EXPECT_TRUE(Near(PixelAt(*SpriteImage(turn), 10, 5.5), 0, 102, 0));

  sprite_t* focus = sprites->routeTurnFocusSprite();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->name, "marker-route-turn-focus");
  // The turn picture is 20 points wide, so with the 12 of the focus the sprite measures 96 pixels
  // a side.
  EXPECT_EQ(focus->pixelSize, (Vec2<int32_t>{(20 + 12) * 3, (20 + 12) * 3}));
  EXPECT_EQ(sprites->routeTurnFocusSprite(), focus);
}

TEST_F(SpritesTest, TheBundleHoldsEveryPictureTheMapDrawsByName) {
  // Each name is looked up twice, as a picture in the bundle and as a sprite of the map view,
  // because highlights and other sprites are fetched from the view by these names.
  for (const char* name :
       {"marker-pin", "marker-pin-small", "marker-path-pin", "marker-path-pin-small", "marker-focus-default",
        "marker-focus-small", "marker-focus-bubble", "marker-arrow", "marker-route-turn", "marker-center"}) {
    EXPECT_TRUE(ui::Image::named(name)) << name;
    EXPECT_NE(view->spriteNamed(name), nullptr) << name;
  }
}

TEST_F(SpritesTest, EveryColourEverPickedDoesNotStayCached) {
  for (int i = 0; i < 300; ++i) {
    // Room for "#", six digits and the closing zero.
    char color[8];
    // The colours run from #100000 to #112c2b without repeating, so each pass asks for a sprite
    // that is not cached yet.
    std::snprintf(color, sizeof color, "#%06x", 0x100000 + i * 0x101);
    ASSERT_NE(sprites->spriteForPin(*NewPin(UserPin::kNewPin, "", color)), nullptr) << color;
  }
  // The cache stops at 256 sprites, so 300 different colours push out 300 - 256 = 44.
  EXPECT_EQ(view->cachedSpriteCount(), 256u);
  EXPECT_EQ(view->evictedSpriteCount(), 44u);
}

TEST_F(SpritesTest, SheetOfRepresentativeSprites) {
  std::vector<std::vector<std::shared_ptr<ui::Image>>> rows(4);
  const char* colors[] = {"#3366cc", "#cc3333", "#33aa55", "#ffcc00", "#666666"};
  for (const char* color : colors) rows[0].push_back(sprites->imageForPin(*NewPin(UserPin::kNewPin, "", color)));
  rows[0].push_back(sprites->imageForPin(*NewPin(UserPin::kCoordinate, "", "")));
  rows[0].push_back(sprites->imageForPin(*NewPin(UserPin::kRouteControlPoint, "", "#3366cc")));
  rows[0].push_back(sprites->imageForPin(*NewPin(UserPin::kNewPin, "marker-path-pin", "#cc3333")));
  const char* bubbles[] = {"marker-pin-flag",  "marker-pin-home", "marker-pin-contact",   "marker-pin-camera",
                           "marker-pin-sleep", "marker-pin-food", "marker-pin-footprint", "marker-pin-star"};
  // There are eight bubbles and five colours, so the colours start again at the sixth bubble.
  for (size_t i = 0; i < 8; ++i)
    rows[1].push_back(sprites->imageForPin(*NewPin(UserPin::kNewPin, bubbles[i], colors[i % 5])));
  rows[2] = {
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "text-A", "#000000")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "text-AB", "#ffffff")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "text-12", "#cc3333")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "text-Zoo", "#ffcc00")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "text-WWW", "#3366cc")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "emoji-\U0001F600", "#000000")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "emoji-\U0001F355", "#000000")),
      sprites->imageForPin(*NewPin(UserPin::kNewPin, "emoji-\u2615", "#000000")),
      MapSprites::focusImageForImageTemp(*sprites->imageForPin(*NewPin(UserPin::kNewPin, "", "#3366cc")), true),
  };
  // These come back as sprites, not images, so they pass through SpriteImage. One that could not
  // be made turns into null and is reported by its row number while the sheet is drawn.
  rows[3] = {
      SpriteImage(sprites->spriteForClusterOfSize(2)),
      SpriteImage(sprites->spriteForClusterOfSize(42)),
      SpriteImage(sprites->spriteForClusterOfSize(420)),
      SpriteImage(sprites->pathArrowSpriteForColor("#3366cc")),
      SpriteImage(sprites->pathArrowSpriteForColor("#cc3333")),
      SpriteImage(sprites->routeTurnSpriteForColor("#3366cc")),
      SpriteImage(sprites->routeTurnSpriteForColor("#33aa55")),
      SpriteImage(sprites->routeTurnFocusSprite()),
  };
  // Four rows make a sheet of 400 x 200 points. The layout is part of the stored picture: changing
  // these sizes, the colours or the order of the images means that picture must be made again.
  constexpr double kGap = 8, kRowHeight = 50, kWidth = 400;
  auto sheet = ui::ImageRenderer({kWidth, kRowHeight * rows.size()}, 3, true).image([&](ui::GraphicsContext& c) {
    // The map's land colour, so the pins show as they do on the map.
    c.setFillColor(*ui::Color::colorWithRedGreenBlueAlpha(0.95, 0.94, 0.91, 1));
    c.fillRect({{0, 0}, {kWidth, kRowHeight * rows.size()}});
    for (size_t r = 0; r < rows.size(); ++r) {
      double x = kGap;
      for (const auto& image : rows[r]) {
        // A failed assertion leaves the lambda, not the test. Drawing stops there, and the
        // unfinished sheet still goes on to the comparison.
        ASSERT_TRUE(image) << "row " << r;
        const ui::Size size = image->size();
        // Centres the image in its row: one 22 points high starts (50 - 22) / 2 = 14 points below
        // the row's top.
        c.drawImage({{x, kRowHeight * r + (kRowHeight - size.height) / 2}, size}, *image);
        x += size.width + kGap;
      }
    }
  });
  ASSERT_TRUE(sheet);
  testsupport::RgbaImage rgba(sheet->pixelWidth(), sheet->pixelHeight());
  rgba.pixels = sheet->rgbaPixels();
  EXPECT_TRUE(
      testsupport::MatchesGolden(rgba, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/sprite_sheet.png", {2, 40}));
}

}  // namespace
