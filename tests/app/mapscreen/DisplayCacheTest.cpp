/*
 * Checks how the display cache decides what lies in view and how its entries are built, marked
 * stale and dropped. The first tests take the bounds helpers alone, with views that cross the edge
 * of the wrapping world. The next ones drive single entries: a change of zoom or an explicit mark
 * only sets an entry's dirty flag, and the pieces are rebuilt when the entry is next looked up.
 * The last ones run UpdateForGroup over a group of tracks, which adds and removes entries by
 * visibility, size, hidden state and focus. Tests that look at the dirty flag therefore read the
 * map directly, before a lookup clears it.
 */
#include "app/mapscreen/DisplayCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/WorldCoordinates.h"
#include "tests/app/mapscreen/DisplayCacheFixture.h"

namespace displaycachetest {
namespace {

// 2^32, one past the largest unsigned coordinate. It is a double because views may reach beyond
// the world's edge, where an unsigned value would wrap to 0.
constexpr double kWorld = 4294967296.0;

TEST(DisplayCacheBoundsTest, MaximaHoldTheirWholeLastCell) {
  // An integer maximum of 30 stands for the whole cell from 30 up to 31, so the result is the
  // largest double below 31. The second maximum is the last unsigned value: adding 1 to it in 32
  // bits would give 0, so the sum has to be made in double.
  const Bounds2Cd box = ExclusiveBounds({{{10, 20}, {30, 4294967295u}}});
  EXPECT_EQ(box.min().x, 10);
  EXPECT_EQ(box.min().y, 20);
  EXPECT_EQ(box.max().x, std::nextafter(31.0, 0.0));
  EXPECT_EQ(box.max().y, std::nextafter(kWorld, 0.0));
  EXPECT_LT(box.max().x, 31);
  // Widening the maxima must not turn an empty box into one that holds something.
  EXPECT_TRUE(ExclusiveBounds(Bounds2Ci::Empty()).IsEmpty());
}

struct PointCase {
  const char* name;
  Vec2Cd point;
  bool inside;
};

TEST(DisplayCacheWrappedTest, PointTestTriesTheNeighbouringWorlds) {
  // A view straddling longitude 180: from 1000 units west of it to 500 units east.
  const Bounds2Cd view{{{kWorld - 1000, 100}, {kWorld + 500, 200}}};
  // A point is tried at its own place and one world over. With x = 100 the shifted place is 2^32 +
  // 100, inside the view's end at 2^32 + 500, while x = 600 lands past it. The edges themselves
  // count as inside.
  const PointCase cases[] = {
      {"west of 180", {kWorld - 10, 150}, true},
      {"east of 180, seen one world over", {100, 150}, true},
      {"east beyond the view", {600, 150}, false},
      {"west beyond the view", {kWorld - 1001, 150}, false},
      {"above", {100, 201}, false},
      {"on the edges", {kWorld - 1000, 200}, true},
  };
  for (const PointCase& c : cases) EXPECT_EQ(WrappedPointInBounds(c.point, view), c.inside) << c.name;

  // A view just east of 0 sees a point just west of 180 one world to the left.
  EXPECT_TRUE(WrappedPointInBounds({kWorld - 5, 500}, Bounds2Cd{{{-10, 0}, {1000, 1000}}}));
  // One world to the left the point is at x = -5, which this view, starting at 0, no longer
  // reaches.
  EXPECT_FALSE(WrappedPointInBounds({kWorld - 5, 500}, Bounds2Cd{{{0, 0}, {1000, 1000}}}));
  // The same on y.
  EXPECT_TRUE(WrappedPointInBounds({500, kWorld - 5}, Bounds2Cd{{{0, -10}, {1000, 1000}}}));
}

struct BoxCase {
  const char* name;
  Bounds2Ci box;
  bool intersects;
};

TEST(DisplayCacheWrappedTest, BoxTestShiftsABoxWhollyToOneSide) {
  const Bounds2Cd view{{{kWorld - 1000, 100}, {kWorld + 500, 200}}};
  // The near misses depend on the whole last cell. The view starts at 4294966296, and a box whose
  // last cell is 4294966295 ends just short of it. On the other side, 499 shifted by a world is
  // one unit inside the view's east edge and 501 one unit outside.
  const BoxCase cases[] = {
      {"east of 180", {{{100, 150}, {400, 160}}}, true},
      {"overlapping the view's east edge", {{{499, 150}, {900, 160}}}, true},
      {"east beyond the view", {{{501, 150}, {900, 160}}}, false},
      {"west of 180", {{{4294960000u, 150}, {4294966500u, 160}}}, true},
      {"west beyond the view", {{{4294960000u, 150}, {4294966295u, 160}}}, false},
      {"below the view", {{{100, 10}, {400, 99}}}, false},
      {"empty", Bounds2Ci::Empty(), false},
  };
  for (const BoxCase& c : cases) EXPECT_EQ(WrappedBoxIntersects(c.box, view), c.intersects) << c.name;

  // A box whose last cell holds the view's first point.
  const Bounds2Cd after{{{100.5, 0}, {200, 10}}};
  // Cell 100 reaches almost to 101 and so covers 100.5, where the view begins; cell 99 stops short
  // of 100.
  EXPECT_TRUE(WrappedBoxIntersects(Bounds2Ci{{{0, 0}, {100, 5}}}, after));
  EXPECT_FALSE(WrappedBoxIntersects(Bounds2Ci{{{0, 0}, {99, 5}}}, after));
}

TEST_F(DisplayCacheFixture, EachKindGetsItsClassAndTheTypedLookups) {
  RefPtr<UserTrack> track = MakeTrack({{{0, 0}, {100, 100}}});
  RefPtr<UserRoute> route = MakeRoute({{0, 0}, {100, 100}}, 0);
  RefPtr<UserListing> listing(new UserListing);
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {5, 5}, "pin"));

  for (UserObject* object : std::initializer_list<UserObject*>{track.get(), route.get(), listing.get(), pin.get()})
    ASSERT_TRUE(cache.GetOrCreate(object, true));
  // A route is found both as a route and as a path, a track only as a path. A lookup of the wrong
  // kind gives null even though the object has an entry.
  EXPECT_TRUE(cache.GetPath(track.get()));
  EXPECT_FALSE(cache.GetRoute(track.get()));
  EXPECT_TRUE(cache.GetRoute(route.get()));
  EXPECT_TRUE(cache.GetPath(route.get()));
  EXPECT_TRUE(cache.GetListing(listing.get()));
  EXPECT_FALSE(cache.GetPath(pin.get()));
  EXPECT_TRUE(cache.Get(pin.get()));

  // No zoom was set and no group update ran, so the entry keeps its starting zoom and focus.
  const RefPtr<DisplayObject> plain = cache.Get(pin.get());
  EXPECT_FALSE(plain->focused);
  EXPECT_EQ(plain->zoom, 0);
  EXPECT_FALSE(plain->dirty);
  // The existing entry comes back, not a new one.
  EXPECT_EQ(cache.GetOrCreate(pin.get(), true), plain);

  // Passing false drops the existing entry as well as returning null. With the pin removed too,
  // the route and the listing are the two entries left at the end.
  EXPECT_FALSE(cache.GetOrCreate(track.get(), false));
  EXPECT_FALSE(cache.Get(track.get()));
  EXPECT_TRUE(cache.Remove(pin.get()));
  EXPECT_FALSE(cache.Remove(pin.get()));
  EXPECT_EQ(cache._cache.size(), 2u);
}

TEST_F(DisplayCacheFixture, APathIsSimplifiedAgainForEachZoom) {
  // A 300-unit bump survives zoom 14 (tolerance 256 units) but not zoom 13 (512).
  std::vector<Vec2Ci> points;
  // The peak stands 300 units off the straight line between the ends. Its neighbours are only
  // about 240 units off the lines from the ends to the peak, so at zoom 14 just the ends and the
  // peak remain.
  for (unsigned i = 0; i <= 10; ++i) points.push_back({kEquator + i * 1000, kEquator + (i == 5 ? 300u : 0u)});
  RefPtr<UserTrack> track = MakeTrack({points});
  cache.GetOrCreate(track.get(), true);

  // Setting the zoom simplifies nothing by itself; the GetPath below does the work and clears the
  // flag.
  cache.SetZoom(14);
  EXPECT_TRUE(cache._cache.at(track.get())->dirty);
  EXPECT_EQ(cache.GetPath(track.get())->pieces.at(0).points.count, 3u);
  cache.SetZoom(13);
  EXPECT_EQ(cache.GetPath(track.get())->pieces.at(0).points.count, 2u);
  // An unchanged zoom leaves the entry as it is.
  cache.SetZoom(13);
  EXPECT_FALSE(cache._cache.at(track.get())->dirty);
}

TEST_F(DisplayCacheFixture, APathCreatedAtZoomZeroStillGetsItsPieces) {
  // SetZoom is not called here, so the pieces cannot depend on a zoom change to mark the new
  // entry.
  RefPtr<UserTrack> track = MakeTrack({{{0, 0}, {kEquator, kEquator}}, {}});
  cache.GetOrCreate(track.get(), true);
  const RefPtr<DisplayPath> path = cache.GetPath(track.get());
  ASSERT_EQ(path->pieces.size(), 2u);
  EXPECT_EQ(path->pieces[0].points.count, 2u);
  EXPECT_EQ(path->pieces[0].bounds.max().x, std::nextafter(double(kEquator) + 1, 0.0));
  // A segment without points gives a piece without points.
  EXPECT_EQ(path->pieces[1].points.count, 0u);
}

TEST_F(DisplayCacheFixture, AChangedObjectIsRebuiltOnlyOnceMarked) {
  RefPtr<UserTrack> changed = MakeTrack({{{0, 0}, {100, 0}}});
  RefPtr<UserTrack> other = MakeTrack({{{0, 0}, {100, 0}}});
  // Counting goes through GetPath, so each call also rebuilds the entry if it is marked.
  auto count = [&](UserTrack* track) { return cache.GetPath(track)->pieces.at(0).points.count; };
  cache.GetOrCreate(changed.get(), true);
  cache.GetOrCreate(other.get(), true);
  ASSERT_EQ(count(changed.get()), 2u);
  ASSERT_EQ(count(other.get()), 2u);
  changed->segmentAt(0)->points.clear();
  other->segmentAt(0)->points.clear();

  // The database says nothing yet: the entry draws what it built.
  EXPECT_EQ(count(changed.get()), 2u);
  cache.SetDirty(changed.get());
  EXPECT_EQ(count(changed.get()), 0u);
  EXPECT_EQ(count(other.get()), 2u);
  // A reload of the favourites marks every entry.
  cache.SetAllDirty();
  EXPECT_EQ(count(other.get()), 0u);
}

TEST_F(DisplayCacheFixture, TheDisplayObjectHoldsTheTrackPointsLoaded) {
  RefPtr<UserTrack> track = MakeTrack({{{kEquator, kEquator}, {kEquator + 5000, kEquator}}});
  for (int i = 0; i < 2; ++i) track->segmentAt(0)->AppendSample();
  // The track is stored first, so that its points can leave memory and be read back later.
  EXPECT_TRUE(UDBHelper::sharedHelper().addObjectToGroup(track.get(), UDBHelper::sharedHelper().favorites()));
  ASSERT_TRUE(track->IsAuxLoaded());

  cache.GetOrCreate(track.get(), true);
  // The entry holds one load of the track's bulk data. Removing it gives that load back, and at a
  // count of zero the points are freed.
  EXPECT_EQ(track->auxLoadCount, 1);
  cache.Remove(track.get());
  EXPECT_EQ(track->auxLoadCount, 0);
  EXPECT_FALSE(track->IsAuxLoaded());
  EXPECT_TRUE(track->segments()[0]->points.empty());

  // Drawn again, the points are read back.
  cache.GetOrCreate(track.get(), true);
  EXPECT_TRUE(track->IsAuxLoaded());
  EXPECT_EQ(cache.GetPath(track.get())->pieces.at(0).points.count, 2u);
}

// Keeping the cache in step with a drawn group.
class DisplayCacheGroupTest : public DisplayCacheFixture {
 protected:
  // A track of one segment over the box.
  RefPtr<UserTrack> Add(UserGroup* to, Vec2Ci min, Vec2Ci max) {
    RefPtr<UserTrack> track = MakeTrack({{min, max}});
    to->AddChild(track.get());
    return track;
  }

  // Looks in the map itself, since a lookup through Get would rebuild a stale entry and clear its
  // flag.
  bool Has(const UserObject* object) const { return cache._cache.contains(object); }

  RefPtr<UserGroup> group{new UserGroup};
  // A view 10000 points wide at 1 world unit per point, straddling longitude 180.
  const Bounds2Cd view{{{kWorld - 5000, 0}, {kWorld + 5000, 10000}}};
  // No focus test, not the active group, 1 world unit per point, integer zoom 15. Tests change
  // single fields and update again.
  DisplayGroupContext context{nullptr, false, 1, 15};
};

TEST_F(DisplayCacheGroupTest, VisibleNotTinyPathsGetEntries) {
  const RefPtr<UserTrack> inside = Add(group.get(), {100, 100}, {200, 200});
  const RefPtr<UserTrack> westOf180 = Add(group.get(), {4294967000u, 100}, {4294967200u, 200});
  const RefPtr<UserTrack> outside = Add(group.get(), {6000, 100}, {7000, 200});
  // 8 points both ways, under the limit of 10. A path is left out only when both its width and
  // height are too small.
  const RefPtr<UserTrack> tiny = Add(group.get(), {100, 100}, {108, 108});
  const RefPtr<UserTrack> thin = Add(group.get(), {100, 100}, {100, 300});
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {100, 100}, "pin"));
  group->AddChild(pin.get());

  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_TRUE(Has(inside.get()));
  EXPECT_TRUE(Has(westOf180.get()));
  EXPECT_FALSE(Has(outside.get()));
  EXPECT_FALSE(Has(tiny.get()));
  EXPECT_TRUE(Has(thin.get()));  // small one way only
  EXPECT_FALSE(Has(pin.get()));
  // A new entry takes the context's zoom and stays marked, so its pieces wait for the first
  // lookup.
  EXPECT_EQ(cache._cache.at(inside.get())->zoom, 15);
  EXPECT_TRUE(cache._cache.at(inside.get())->dirty);

  // Zoomed out four times, the same track is under 10 points.
  context.zoomScale = 16;
  // At 16 units per point the 100-unit track measures 6.25 points, while the thin one is still
  // 12.5 points tall.
  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_FALSE(Has(inside.get()));
  EXPECT_TRUE(Has(thin.get()));
}

TEST_F(DisplayCacheGroupTest, HiddenPathsAreDrawnOnlyInTheActiveGroup) {
  const RefPtr<UserTrack> hidden = Add(group.get(), {100, 100}, {200, 200});
  hidden->hidden = true;
  RefPtr<UserGroup> hiddenGroup(new UserGroup);
  hiddenGroup->hidden = true;
  // This track is not hidden itself; it is left out because the group around it is.
  const RefPtr<UserTrack> inHiddenGroup = Add(hiddenGroup.get(), {300, 100}, {400, 200});
  group->AddChild(inHiddenGroup.get());

  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_FALSE(Has(hidden.get()));
  EXPECT_FALSE(Has(inHiddenGroup.get()));

  context.isActiveGroup = true;
  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_TRUE(Has(hidden.get()));
  EXPECT_TRUE(Has(inHiddenGroup.get()));
}

TEST_F(DisplayCacheGroupTest, FocusedObjectsStayAndOthersOutsideTheGroupGo) {
  const RefPtr<UserTrack> focusedOutside = Add(group.get(), {6000, 100}, {7000, 200});
  const RefPtr<UserTrack> visible = Add(group.get(), {100, 100}, {200, 200});
  RefPtr<UserGroup> other(new UserGroup);
  const RefPtr<UserTrack> elsewhere = Add(other.get(), {100, 100}, {200, 200});
  RefPtr<UserPin> activePin(CreateUserPin(UserPin::kNewPin, {1, 1}, "active"));
  // The update gives pins no entries and this track is in another group, so both entries are made
  // by hand. The track's place is in view, yet it goes because the drawn group does not contain
  // it; the pin stays through its focus alone.
  cache.GetOrCreate(elsewhere.get(), true);
  cache.GetOrCreate(activePin.get(), true);

  context.isFocusedObject = [&](const UserObject* object) {
    return object == focusedOutside.get() || object == activePin.get();
  };
  cache.UpdateForGroup(group.get(), view, context);
  ASSERT_TRUE(Has(focusedOutside.get()));
  EXPECT_TRUE(cache._cache.at(focusedOutside.get())->focused);
  EXPECT_FALSE(cache._cache.at(visible.get())->focused);
  EXPECT_TRUE(Has(activePin.get()));
  EXPECT_FALSE(Has(elsewhere.get()));

  // Losing focus marks the entry stale; the next frame drops it once it is off screen.
  cache.Get(visible.get());
  context.isFocusedObject = [&](const UserObject* object) { return object == visible.get(); };
  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_TRUE(cache._cache.at(visible.get())->focused);
  // The Get before this update cleared the flag and the zoom is unchanged, so the mark comes from
  // gaining focus.
  EXPECT_TRUE(cache._cache.at(visible.get())->dirty);
  EXPECT_FALSE(Has(focusedOutside.get()));
  EXPECT_FALSE(Has(activePin.get()));
}

}  // namespace
}  // namespace displaycachetest
