// Route and track drawing, on a map view whose renderer writes down every stroke and
// sprite of the frame.
#include "app/mapscreen/RouteDrawing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "base/Sprite.h"
#include "mapview/MapView.h"
#include "tests/app/mapscreen/DisplayCacheFixture.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/MainQueuePump.h"

namespace displaycachetest {
namespace {

// Draws routes and tracks inside a frame of a map view and checks the strokes and sprites that
// reach its renderer. A test calls Show to place the view, then Enter to give the path a cache
// entry at the view's zoom, then fills drawing.state with what is active, navigated or recorded,
// and last calls Draw. Draw runs one frame, whose finishing callback passes from the delegate to
// the test's lambda and so into RouteDrawing. The recorder keeps strokes and sprites in two lists,
// each in draw order, so layering can be checked by index within a list but not between a stroke
// and a sprite.
class StrokeRecorder : public mapviewtest::RecordingRenderer {
 public:
  static std::shared_ptr<StrokeRecorder> create() { return make<StrokeRecorder>(); }

  struct Stroke {
    std::vector<Vec2Ci> points;
    Color color;
    float width;
    bool optimize;
  };
  struct SpriteDraw {
    std::string name;
    // 1 for a single sprite, the number of positions for a batch: three turns drawn in one batch
    // are one entry with count 3.
    size_t count;
    float alpha;
    bool rotated;
  };
  std::vector<Stroke> strokes;
  std::vector<SpriteDraw> sprites;

  void Clear() {
    strokes.clear();
    sprites.clear();
  }
  // The strokes as "width colour" words, colours as hexadecimal with alpha in tenths.
  std::string Widths() const {
    std::ostringstream out;
    // tellp is 0 until something is written, so no space precedes the first width. Two outlined
    // lines read "6 4 6 4".
    for (const Stroke& s : strokes) out << (out.tellp() ? " " : "") << s.width;
    return out.str();
  }
  std::vector<std::string> SpriteNames() const {
    std::vector<std::string> names;
    for (const SpriteDraw& s : sprites) names.push_back(s.name);
    return names;
  }

  // A turned transform has a sine in this element, 0.5 in size at 30 degrees, while an unturned
  // one has 0 there. The flag holds until the next transform and is copied into each sprite drawn
  // meanwhile.
  void setFrameTransform(const Mat4<float>& m) override { rotated_ = m.mat[0].y != 0; }
  void drawPathWithColorAndWidthOptimize(Path<unsigned int> path, const Color& color, float width,
                                         bool optimize) override {
    // The points are copied, so a test can read them after the frame, when the drawing's own path
    // may be gone.
    strokes.push_back({{path.begin(), path.end()}, color, width, optimize});
  }
  void drawSpriteAtSizeAlpha(sprite_t* sprite, Vec2<float>, Vec2<float>, float alpha) override {
    sprites.push_back({sprite->name, 1, alpha, rotated_});
  }
  void drawSpriteBatchAtSizeAlpha(sprite_t* sprite, const std::vector<Vec2<float>>& positions, Vec2<float>,
                                  float alpha) override {
    sprites.push_back({sprite->name, positions.size(), alpha, rotated_});
  }

 private:
  friend class ui::View;
  StrokeRecorder() = default;
  bool rotated_ = false;
};

// Lets a test draw at the moment the view finishes a frame, which is when the drawing under test
// expects to run with the frame's bounds.
class FrameDrawer : public mapviewtest::RecordingDelegate {
 public:
  bool implementsMapViewWillFinishFrameForBounds() const override { return true; }
  void mapViewWillFinishFrameForBounds(const Bounds2Cd& bounds) override {
    // Calling an empty std::function throws, so a frame without a drawer passes through here
    // without effect.
    if (draw) draw(bounds);
  }
  std::function<void(const Bounds2Cd&)> draw;
};

// Pins by their name, the rest by their own names with the colour.
class NamedSprites : public RouteSprites {
 public:
  // A pin without a name becomes "pin-", which the tests use to recognise control points they left
  // unnamed.
  sprite_t* spriteForPin(UserPin* pin) override { return Named("pin-" + pin->name); }
  sprite_t* pathArrowSpriteForColor(const char* color) override { return Named(std::string("marker-arrow-") + color); }
  sprite_t* routeTurnSpriteForColor(const char* color) override {
    return Named(std::string("marker-route-turn-") + color);
  }
  sprite_t* routeTurnFocusSprite() override { return Named("marker-route-turn-focus"); }

 private:
  // Makes a sprite the first time its name is asked for and returns the same pointer after that.
  // The map owns the sprites through unique_ptr, so the pointers stay valid as it grows and until
  // this object is destroyed.
  sprite_t* Named(const std::string& name) {
    auto& sprite = sprites_[name];
    if (!sprite) sprite = std::make_unique<sprite_t>(name, nullptr, 20, 20, 1);
    return sprite.get();
  }
  std::map<std::string, std::unique_ptr<sprite_t>> sprites_;
};

constexpr float kAlpha = 0.6f;
const Color kBase(0, 26 / 255.0f, 1);  // "#001aff"

// The tolerance absorbs float rounding in products such as 26 / 255 * 0.3, yet is far below one
// step of an 8-bit channel, about 0.0039.
bool SameColor(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 1e-4 && std::abs(a.g - b.g) < 1e-4 && std::abs(a.b - b.b) < 1e-4 &&
         std::abs(a.a - b.a) < 1e-4;
}
// Scales the three channels without clamping and sets alpha to 1 whatever it was. Times(kBase,
// 1.5f) therefore asks for a blue of 1.5 and a green of about 0.153.
Color Times(const Color& c, float f) { return Color(c.r * f, c.g * f, c.b * f, 1); }
Color WithAlpha(Color c, float a) {
  c.a = a;
  return c;
}

// Joins view, recorder and delegate once for each test. The delegate's lambda looks up drawFrame
// at every frame, so Draw can change what is drawn without touching the delegate again.
class RouteDrawingTest : public DisplayCacheFixture {
 protected:
  RouteDrawingTest() {
    view->installRenderer(renderer);
    mapviewtest::MakeDrawable(*view);
    view->setDelegate(delegate);
    delegate->draw = [this](const Bounds2Cd& bounds) {
      if (drawFrame) drawFrame(bounds);
    };
  }
  ~RouteDrawingTest() override {
    // The delegate's lambda captures this fixture, so it is detached before the main queue is
    // drained; work still waiting there then cannot call back into a fixture that is being
    // destroyed.
    view->setDelegate(std::weak_ptr<QVMapViewDelegate>());
    testsupport::runUntilIdle();
  }

  void Show(uint32_t zoom, Vec2Cd center) {
    view->setZoomLevel(zoom);
    view->setMapCenter(center);
    view->setUpdateEnabled(true);
    // The empty block returns once the frame queue has reached it, and the main queue is drained
    // after that, so what the zoom and centre changes set going is done before a test draws.
    dispatch::sync(view->frameQueue(), [] {});
    testsupport::runUntilIdle();
    // The cache keeps a zoom of its own, which has to agree with the view's before entries are
    // made.
    cache.SetZoom(int32_t(zoom));
  }
  // One frame, the entry of each path made as the group drawing would.
  void Draw(std::function<void(const Bounds2Cd&)> draw) {
    drawFrame = std::move(draw);
    // Frames drawn before this one may have left strokes behind; clearing here makes the lists
    // describe this frame alone.
    renderer->Clear();
    view->setNeedsDisplay();
    view->drawFrame();
    // The tests' lambdas capture locals by reference, so the drawer is dropped at once and no
    // later frame can run it after those locals are gone.
    drawFrame = nullptr;
  }
  // Call it after Show, because the entry takes the view's zoom at this moment. The focused flag
  // is what the tests vary to get the outlined look (true) or the translucent one (false).
  void Enter(UserObject* path, bool focused) {
    RefPtr<DisplayObject> entry = cache.GetOrCreate(path, true);
    entry->zoom = int32_t(view->zoomLevel());
    entry->focused = focused;
    entry->dirty = true;
  }

  std::shared_ptr<mapviewtest::NoTilesMapView> view = mapviewtest::NoTilesMapView::create({{0, 0}, {400, 600}});
  std::shared_ptr<StrokeRecorder> renderer = StrokeRecorder::create();
  std::shared_ptr<FrameDrawer> delegate = std::make_shared<FrameDrawer>();
  NamedSprites sprites;
  // Built from the view and the sprites, so it has to be declared after both; members are made in
  // order of declaration and destroyed in reverse.
  RouteDrawing drawing{*view, cache, sprites};
  std::function<void(const Bounds2Cd&)> drawFrame;
};

// A route along the equator: one segment of 9 points 200000 units apart in a straight
// line (the display piece keeps only its ends), turns at points 0, 3 and 6, and a second
// segment still being fetched, 366 points long at zoom 10.
struct Followed {
  RefPtr<UserRoute> route;
  // Borrowed from the route, like the pointer below: both are good only while the route is held.
  UserRouteSegment* first;
  UserRouteSegment* second;
};

Followed MakeFollowedRoute() {
  constexpr unsigned kEnds[] = {0, 1600000, 6000000};
  Followed f;
  f.route = new UserRoute;
  f.route->InitIdentity(true);
  for (unsigned i = 0; i < 3; ++i)
    f.route->AppendDestination(CreateUserPin(UserPin::kRouteControlPoint, {kEquator + kEnds[i], kEquator},
                                             i == 0   ? "start"
                                             : i == 1 ? "via"
                                                      : "end"),
                               nullptr);
  f.first = f.route->segmentAt(0);
  f.second = f.route->segmentAt(1);
  // Nine points, the last at 8 * 200000 = 1600000, which is the second entry of kEnds, so the
  // first segment ends exactly at the via point where the second begins.
  for (unsigned i = 0; i <= 8; ++i) f.first->AppendPoint({kEquator + i * 200000, kEquator});
  // The first value is the index of the turn's point in the segment: 3 stands for the point at
  // 600000 and 6 for the one at 1200000.
  for (uint64_t at : {0, 3, 6}) f.first->instructions.push_back({at, 1, "turn", 0, 0});
  f.first->auxLoaded = true;
  f.second->AppendPoint({kEquator + 1600000, kEquator});
  f.second->AppendPoint({kEquator + 6000000, kEquator});
  f.second->status = UserRouteSegment::kFetching;
  f.second->auxLoaded = true;
  return f;
}

TEST_F(RouteDrawingTest, AFollowedRouteIsSplitAtTheCurrentInstruction) {
  Followed f = MakeFollowedRoute();
  // At zoom 11 a point is 8192 units, so the 400 points of width reach 1638400 units either side
  // of the centre. The start lies 38400 units inside the left edge, while the end at 6000000 is
  // off the right.
  Show(11, {kEquator + 1600000.0, kEquator});
  Enter(f.route.get(), true);
  // The 1 is an index into the segment's instructions, so the current one is the turn at point 3
  // and the next is the turn at point 6.
  drawing.state.navigator = NavigatorState{f.route.get(), f.first, 1};
  Draw([&](const Bounds2Cd& b) { drawing.drawRoute(f.route.get(), b); });

  const auto& s = renderer->strokes;
  // Stops the test on a wrong count, since the lines below index the list up to 5.
  ASSERT_EQ(s.size(), 6u) << renderer->Widths();
  // The segment being fetched, narrowed behind the selected one.
  EXPECT_EQ(s[0].width, 4);
  EXPECT_TRUE(SameColor(s[0].color, Times(kBase, 0.3f)));
  EXPECT_EQ(s[1].width, 2);
  EXPECT_TRUE(SameColor(s[1].color, Color(0.9f, 0.1f, 0.1f, 1)));
  // The selected segment: its outline, then behind instruction 1 (points 0 to 3) darker,
  // beyond instruction 2 (points 6 to 8) lighter, and points 3 to 6 in the route's colour.
  EXPECT_EQ(s[2].width, 6);
  EXPECT_TRUE(SameColor(s[2].color, Times(kBase, 0.3f)));
  // Neighbouring pieces share their boundary point, so the line has no gaps: 4 + 3 + 4 points
  // cover the segment's 9, with points 3 and 6 counted twice.
  EXPECT_EQ(s[3].points.size(), 4u);
  EXPECT_EQ(s[3].points.back().x, kEquator + 600000);
  EXPECT_TRUE(SameColor(s[3].color, Times(kBase, 0.7f)));
  EXPECT_EQ(s[4].points.size(), 3u);
  EXPECT_EQ(s[4].points.front().x, kEquator + 1200000);
  EXPECT_TRUE(SameColor(s[4].color, Times(kBase, 1.5f)));
  EXPECT_EQ(s[5].points.size(), 4u);
  EXPECT_EQ(s[5].points.front().x, kEquator + 600000);
  EXPECT_EQ(s[5].points.back().x, kEquator + 1200000);
  EXPECT_TRUE(SameColor(s[5].color, kBase));
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(s[i].width, 4);

  // The three turns in one batch, then the focus on the next instruction (2), then the
  // control points on screen (the end lies beyond it).
  const std::vector<std::string> expected = {"marker-route-turn-#001aff", "marker-route-turn-focus",
                                             "marker-route-turn-#001aff", "pin-start", "pin-via"};
  std::vector<std::string> names;
  std::vector<size_t> counts;
  for (const auto& sprite : renderer->sprites) {
    // How many arrows appear depends on marker spacing, which is not under test here, so they are
    // left out of the order.
    if (sprite.name.rfind("marker-arrow", 0) == 0) continue;
    names.push_back(sprite.name);
    counts.push_back(sprite.count);
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(counts, (std::vector<size_t>{3, 1, 1, 1, 1}));
}

TEST_F(RouteDrawingTest, TurnSpritesOnlyFromZoom11) {
  struct Case {
    uint32_t zoom;
    size_t turnDraws;
  } cases[] = {{10, 0}, {11, 3}, {12, 3}};
  for (const Case& c : cases) {
    Followed f = MakeFollowedRoute();
    Show(c.zoom, {kEquator + 1600000.0, kEquator});
    Enter(f.route.get(), true);
    drawing.state.navigator = NavigatorState{f.route.get(), f.first, 1};
    Draw([&](const Bounds2Cd& b) { drawing.drawRoute(f.route.get(), b); });
    // The batch of turns, then the focus and its turn.
    size_t turns = 0;
    // The prefix also matches the focus sprite. A batch counts once however many turns it holds,
    // so zoom 12, where only the turn at 1200000 is in view, still gives 3.
    for (const auto& sprite : renderer->sprites) turns += sprite.name.rfind("marker-route-turn", 0) == 0;
    EXPECT_EQ(turns, c.turnDraws) << c.zoom;
    // Each case makes a new route, so the entry of this one is removed before the next begins.
    cache.Clear();
  }
}

TEST_F(RouteDrawingTest, AnInactiveRouteIsTranslucentWithoutOutlinesOrPins) {
  Followed f = MakeFollowedRoute();
  // With both segments ready they are drawn in the same style, and the loop below can expect one
  // width and colour.
  f.second->status = UserRouteSegment::kReady;
  Show(11, {kEquator + 1600000.0, kEquator});
  Enter(f.route.get(), false);
  Draw([&](const Bounds2Cd& b) { drawing.drawRoute(f.route.get(), b); });
  ASSERT_EQ(renderer->strokes.size(), 2u);
  for (const auto& stroke : renderer->strokes) {
    EXPECT_EQ(stroke.width, 4);
    EXPECT_FALSE(stroke.optimize);  // the pieces come simplified
    EXPECT_TRUE(SameColor(stroke.color, WithAlpha(kBase, kAlpha)));
  }
  // The first segment's display piece: its straight run simplified to its two ends.
  EXPECT_EQ(renderer->strokes[0].points.size(), 2u);
  EXPECT_TRUE(renderer->sprites.empty());
}

TEST_F(RouteDrawingTest, ASelectedSegmentBeingFetchedIsNotDrawn) {
  Followed f = MakeFollowedRoute();
  Show(11, {kEquator + 1600000.0, kEquator});
  Enter(f.route.get(), true);
  drawing.state.activeRoute = f.route.get();
  // MakeFollowedRoute left this segment in kFetching, the state under test. No navigator is set,
  // so the selection comes from these two fields.
  drawing.state.activeRouteSegment = f.second;
  Draw([&](const Bounds2Cd& b) { drawing.drawRoute(f.route.get(), b); });
  // Only the other segment, narrowed and in the mid colour.
  ASSERT_EQ(renderer->strokes.size(), 2u) << renderer->Widths();
  EXPECT_EQ(renderer->strokes[1].width, 2);
  EXPECT_TRUE(SameColor(renderer->strokes[1].color, Times(kBase, 0.6f)));
}

TEST_F(RouteDrawingTest, AStraightLineRouteDrawsItsArcsEvenOffScreen) {
  RefPtr<UserRoute> route =
      MakeRoute({{kEquator, kEquator}, {kEquator + 4000000, kEquator + 1000000}, {kEquator + 80000000, kEquator}}, 3);
  // Only the middle point gets a name; the first would be recorded as "pin-" and this one as
  // "pin-via", so the list at the end tells them apart.
  route->controlPoints()[1]->name = "via";
  Show(12, {kEquator + 1000.0, kEquator});
  Enter(route.get(), true);
  drawing.state.activeRoute = route.get();
  drawing.state.activeObject = route->controlPoints()[1].get();
  Draw([&](const Bounds2Cd& b) { drawing.drawRoute(route.get(), b); });
  // Two arcs, each outlined; the second runs far off the view.
  ASSERT_EQ(renderer->strokes.size(), 4u) << renderer->Widths();
  EXPECT_EQ(renderer->Widths(), "6 4 6 4");
  EXPECT_TRUE(renderer->strokes[0].optimize);
  // The route ends 80000000 units away, while at zoom 12 the view reaches 819200 units from its
  // centre: the arc is passed on whole, not cut at the edge.
  EXPECT_GT(renderer->strokes[2].points.back().x, kEquator + 70000000);
  // Only the first control point is on screen; the active object is left to the
  // selection's own drawing.
  std::vector<std::string> pins;
  for (const std::string& name : renderer->SpriteNames())
    if (name.rfind("pin-", 0) == 0) pins.push_back(name);
  EXPECT_EQ(pins, (std::vector<std::string>{"pin-"}));
}

TEST_F(RouteDrawingTest, TheCurrentLocationIsNoControlPointToDraw) {
  RefPtr<UserRoute> route =
      MakeRoute({{kEquator, kEquator}, {kEquator + 20000, kEquator}}, 0, UserPin::kCurrentLocation);
  route->controlPoints()[1]->name = "end";
  UserRouteSegment* segment = route->segmentAt(0);
  segment->AddChild(CreateUserPin(UserPin::kRouteControlPoint, {kEquator + 10000, kEquator}, "via"));
  // The via point was added directly as a child of the segment, so the bounds are computed again
  // to take it in before drawing.
  segment->RecomputeBounds();
  Show(15, {kEquator + 10000.0, kEquator});
  Enter(route.get(), true);
  drawing.state.activeRoute = route.get();
  Draw([&](const Bounds2Cd& b) { drawing.drawRoute(route.get(), b); });
  // The points lie within 10000 units of the centre, about 20 points at zoom 15, so the start is
  // not left out for being off screen. Were it drawn, an extra "pin-" would appear.
  EXPECT_EQ(renderer->SpriteNames(), (std::vector<std::string>{"pin-via", "pin-end"}));
}

RefPtr<UserPin> Waypoint(Vec2Ci at, const char* name) {
  return RefPtr<UserPin>(CreateUserPin(UserPin::kTrackWaypoint, at, name));
}

TEST_F(RouteDrawingTest, AnInactiveSmallTrackHasNoOutlineNorWaypoints) {
  // 20000 units are 39 points, under the limit of 200, and the other track's 150000 are 293, over
  // it. Both waypoints are in view, so size alone decides which is shown.
  RefPtr<UserTrack> small = MakeTrack({{{kEquator, kEquator}, {kEquator + 20000, kEquator}}});
  small->AddWaypoint(Waypoint({kEquator, kEquator}, "small").get());
  RefPtr<UserTrack> large = MakeTrack({{{kEquator, kEquator + 50}, {kEquator + 150000, kEquator + 50}}});
  large->AddWaypoint(Waypoint({kEquator + 100, kEquator + 50}, "large").get());
  Show(15, {kEquator + 10000.0, kEquator});  // 512 units a point: 200 points are 102400
  Enter(small.get(), false);
  Enter(large.get(), false);
  Draw([&](const Bounds2Cd& b) {
    drawing.drawTrack(small.get(), b);
    drawing.drawTrack(large.get(), b);
  });
  ASSERT_EQ(renderer->strokes.size(), 2u);
  for (const auto& stroke : renderer->strokes) {
    EXPECT_EQ(stroke.width, 4);
    EXPECT_TRUE(SameColor(stroke.color, WithAlpha(kBase, kAlpha)));
  }
  EXPECT_EQ(renderer->SpriteNames(), (std::vector<std::string>{"pin-large"}));
}

TEST_F(RouteDrawingTest, ARecordedTrackOffScreenIsJoinedToTheCurrentLocation) {
  RefPtr<UserTrack> track = MakeTrack({{{kEquator - 9000000, kEquator}, {kEquator - 8000000, kEquator}},
                                       {{kEquator - 7000000, kEquator}, {kEquator - 6000000, kEquator + 10}}});
  Show(15, {kEquator + 0.0, kEquator});
  // The fractions show how the location becomes a whole map point: 10.7 and 20.2 are expected as
  // 10 and 20, cut off and not rounded.
  view->setCurrentLocation({kEquator + 10.7, kEquator + 20.2});
  Enter(track.get(), true);
  // The second segment is the one being recorded. It is drawn although it ends 6000000 units from
  // a view that reaches only 102400 to each side.
  drawing.state.recorder = {track.get(), track->segmentAt(1)};
  Draw([&](const Bounds2Cd& b) { drawing.drawTrack(track.get(), b); });
  // The earlier segment is off screen; the current one is drawn on top, then the live
  // line from its last point to here.
  ASSERT_EQ(renderer->Widths(), "6 4 6 4");
  EXPECT_EQ(renderer->strokes[3].points,
            (std::vector<Vec2Ci>{{kEquator - 6000000, kEquator + 10}, {kEquator + 10, kEquator + 20}}));
  EXPECT_TRUE(SameColor(renderer->strokes[3].color, kBase));
}

TEST_F(RouteDrawingTest, ActivePathsShowTheirArrowsTurnedWithTheMap) {
  RefPtr<UserTrack> track = MakeTrack({{{kEquator, kEquator}, {kEquator + 300000, kEquator}}});
  track->color = "#ff0000";
  Show(16, {kEquator + 50000.0, kEquator});
  view->setRotation(30);
  Enter(track.get(), true);
  drawing.state.activeTrack = track.get();
  Draw([&](const Bounds2Cd& b) { drawing.drawTrack(track.get(), b); });
  const RefPtr<DisplayPath> display = cache.GetPath(track.get());
  size_t visible = 0;
  const Bounds2Cd box{
      {{kEquator + 50000.0 - 200 * 256 - 32 * 256, 0}, {kEquator + 50000.0 + 200 * 256 + 32 * 256, 1e10}}};
  for (const DirectionMarker& marker : display->markers) visible += WrappedPointInBounds(marker.position, box);
  // Without a marker in view the lower bound on arrows below would hold for a frame that drew
  // none.
  ASSERT_GT(visible, 0u);
  size_t arrows = 0;
  for (const auto& sprite : renderer->sprites) {
    EXPECT_EQ(sprite.name, "marker-arrow-#ff0000");
    EXPECT_TRUE(sprite.rotated);
    ++arrows;
  }
  EXPECT_GE(arrows, visible);
  // The track is about 1172 points long and runs far past the view, so drawing every marker would
  // mean that those out of sight are not skipped.
  EXPECT_LT(arrows, display->markers.size());
  // Outlined in the dark colour.
  EXPECT_EQ(renderer->Widths(), "6 4");
  EXPECT_TRUE(SameColor(renderer->strokes[0].color, Color(0.3f, 0, 0, 1)));
}

}  // namespace
}  // namespace displaycachetest
