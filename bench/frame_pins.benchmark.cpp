// What a map frame spends on finding the pins of the group it draws, on a group of
// 10,000 / 100,000 / 1,000,000 pins spread over the Alps (a pin every few hundred metres,
// as launch_pins_bench stores them), the view a phone's (390 x 844 points) at zoom 15 with
// the 80 points a frame adds around it, in the middle of the pins.
//
// BM_FrameFromIndex: the frame as it is now: the index is brought in step (nothing
// changed), 256 members' locations are read again and the index is asked for the pins in
// the view. BM_FrameWalkEveryChild: the walk every
// frame made before, measured in the same run: every child's kind and position tested
// (once; the frame made that pass two or three times, for routes, listings and pins).
// BM_IndexBuild: the first reading of a group, which the application spreads over turns
// of 16,384 children. Counters: pins visited and pins found per frame.
//
// BM_ListingDoubleFromIndex: whether the favourites hold a listing equivalent to one the
// frame draws (asked of every listing drawn outside them), as it is now: the index asked
// for the members at the listing's spot. BM_ListingDoubleWalk: the walk over every child
// that the question made before. The listing lies where one of the pins does, no
// favourite being its double: the walk's whole length.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/DisplayCache.h"
#include "app/mapscreen/GroupPinIndex.h"
#include "base/WorldCoordinates.h"

namespace {

RefPtr<UserGroup> MakeGroup(int pins) {
  RefPtr<UserGroup> group(new UserGroup);
  const int columns = 1000;
  for (int i = 0; i < pins; ++i) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {0, 0}, "pin"));
    // Spread over the Alps as the launch bench does, the grid kept square-ish for fewer pins.
    const int across = pins < columns * columns ? std::max(1, int(std::sqrt(double(pins)))) : columns;
    pin->location = LonLatToWorldCi(6.0 + (i % across) * 0.005, 44.0 + (i / across) * 0.003);
    group->AddChild(pin.get());
  }
  return group;
}

// The enlarged view of a frame at zoom 15 over the middle of the group.
Bounds2Cd FrameBounds(const UserGroup& group) {
  const Vec2Ci middle = group.children()[group.children().size() / 2]->location;
  const double unitsPerPoint = double((1u << 24) >> 15);
  const double halfWidth = (390 / 2 + 80) * unitsPerPoint, halfHeight = (844 / 2 + 80) * unitsPerPoint;
  return Bounds2Cd{{{middle.x - halfWidth, middle.y - halfHeight}, {middle.x + halfWidth, middle.y + halfHeight}}};
}

struct Fixture {
  explicit Fixture(int pins) : group(MakeGroup(pins)), index(group.get()), bounds(FrameBounds(*group)) {
    index.BuildSome(size_t(pins));
  }
  RefPtr<UserGroup> group;
  GroupPinIndex index;
  Bounds2Cd bounds;
};

Fixture& FixtureFor(int pins) {
  // One of each size, kept for the run: making a million pins takes longer than the frames.
  static std::vector<std::pair<int, std::unique_ptr<Fixture>>> made;
  for (auto& [count, fixture] : made)
    if (count == pins) return *fixture;
  made.emplace_back(pins, std::make_unique<Fixture>(pins));
  return *made.back().second;
}

void BM_FrameFromIndex(benchmark::State& state) {
  Fixture& fixture = FixtureFor(int(state.range(0)));
  std::vector<UserObject*> found;
  const size_t visitedBefore = fixture.index.visited();
  size_t frames = 0;
  for (auto _ : state) {
    if (!fixture.index.Sync()) state.SkipWithError("the index is not in step");
    fixture.index.PointsInBounds(fixture.bounds, &found);
    for (UserObject* path : fixture.index.Paths()) benchmark::DoNotOptimize(path);
    benchmark::DoNotOptimize(found.data());
    ++frames;
  }
  state.counters["visited"] = double(fixture.index.visited() - visitedBefore) / double(frames);
  state.counters["found"] = double(found.size());
}

void BM_FrameWalkEveryChild(benchmark::State& state) {
  Fixture& fixture = FixtureFor(int(state.range(0)));
  std::vector<UserObject*> found;
  for (auto _ : state) {
    found.clear();
    for (const RefPtr<UserObject>& child : fixture.group->children()) {
      if (child->kind != UK_PIN && child->kind != UK_LISTING) continue;
      const Vec2Ci at = child->Location();
      if (WrappedPointInBounds({at.x + 0.5, at.y + 0.5}, fixture.bounds)) found.push_back(child.get());
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["visited"] = double(fixture.group->children().size());
  state.counters["found"] = double(found.size());
}

void BM_IndexBuild(benchmark::State& state) {
  Fixture& fixture = FixtureFor(int(state.range(0)));
  for (auto _ : state) {
    GroupPinIndex index(fixture.group.get());
    index.BuildSome(fixture.group->children().size());
    benchmark::DoNotOptimize(index.size());
  }
}

RefPtr<UserListing> ListingAtTheMiddle(const Fixture& fixture) {
  RefPtr<UserListing> listing(new UserListing);
  listing->elementId = "n42";
  listing->location = fixture.group->children()[fixture.group->children().size() / 2]->location;
  return listing;
}

void BM_ListingDoubleFromIndex(benchmark::State& state) {
  Fixture& fixture = FixtureFor(int(state.range(0)));
  RefPtr<UserListing> listing = ListingAtTheMiddle(fixture);
  std::vector<UserObject*> near;
  bool found = false;
  for (auto _ : state) {
    if (!fixture.index.Sync()) state.SkipWithError("the index is not in step");
    const Vec2Ci at = listing->Location();
    fixture.index.PointsInBounds(Bounds2Cd{{{at.x + 0.25, at.y + 0.25}, {at.x + 0.75, at.y + 0.75}}}, &near);
    found = std::any_of(near.begin(), near.end(), [&](const UserObject* child) { return child->IsEquivalent(listing.get()); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
}

void BM_ListingDoubleWalk(benchmark::State& state) {
  Fixture& fixture = FixtureFor(int(state.range(0)));
  RefPtr<UserListing> listing = ListingAtTheMiddle(fixture);
  bool found = false;
  for (auto _ : state) {
    const auto& children = fixture.group->children();
    found = std::any_of(children.begin(), children.end(),
                        [&](const RefPtr<UserObject>& child) { return child->IsEquivalent(listing.get()); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
}

}  // namespace

BENCHMARK(BM_ListingDoubleFromIndex)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListingDoubleWalk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFromIndex)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWalkEveryChild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
