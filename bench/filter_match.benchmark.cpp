// Matching compiled filter expressions against tag sets, as the renderer does for every
// object of a tile: the transit-stop filter (an eight-way disjunction), a road-class
// test, and compiling an expression.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "data/Director.h"
#include "data/FilterParser.h"
#include "data/MapObjects.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"

namespace {

// Both match benchmarks run through one helper, which parses the expression and builds 1024
// objects before the timed loop, so that only the Match calls are measured. The third benchmark
// times the parser alone. Filters and objects are made against one schema, loaded on first use and
// kept for the whole run.
constexpr const char* kStopFilter =
    "[public_transport] or [amenity]='bus_stop' or [highway]='bus_stop' or [amenity]='bus_station' or "
    "[railway]='station' or [railway]='halt' or [railway]='tram_stop' or [aerialway]='station'";

MetadataSet* Schema() {
  static MetadataSet* schema = [] {
    director_init();
    MetadataSet* set = LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json");
    if (!set) std::fprintf(stderr, "cannot load the osm tag schema\n");
    return set;
  }();
  return schema;
}

// A mix of typical tag sets: roads with names and layers, buildings, shops, stops.
std::vector<map_obj_t*> Objects(MetadataSet* schema) {
  // Only the bus stop kind satisfies the transit-stop filter, and it does so with the first term.
  // The other seven kinds fail all eight terms.
  const std::vector<std::vector<std::pair<const char*, const char*>>> kinds = {
      {{"highway", "residential"}, {"name", "Rue Grimaldi"}, {"oneway", "yes"}},
      {{"building", "yes"}},
      {{"highway", "primary"}, {"layer", "1"}, {"bridge", "yes"}, {"ref", "D 6007"}},
      {{"shop", "bakery"}, {"name", "Boulangerie"}, {"addr:street", "Rue Grimaldi"}},
      {{"highway", "bus_stop"}, {"name", "Place d'Armes"}, {"public_transport", "platform"}},
      {{"natural", "tree"}},
      {{"amenity", "restaurant"}, {"cuisine", "italian"}, {"name", "Chez nous"}},
      {{"landuse", "residential"}},
  };
  std::vector<map_obj_t*> objects;
  // With eight kinds taken in turn, each one makes 1024 / 8 = 128 objects.
  for (int i = 0; i < 1024; ++i) {
    map_obj_t* object = NewMapObject(0, schema);
    for (const auto& [name, text] : kinds[i % kinds.size()]) {
      feature_t tag;
      MakeFeature(&tag, schema, schema->FindKey(name), text);
      FeatureSet::AddTag(object->features, tag);
      // One release for each MakeFeature, and only after AddTag has used the tag.
      ReleaseFeatureValue(&tag, schema);
    }
    objects.push_back(object);
  }
  return objects;
}

void MatchAll(benchmark::State& state, const char* expression) {
  MetadataSet* schema = Schema();
  RefPtr<Filter> filter = ParseFilter(expression, schema);
  std::vector<map_obj_t*> objects = Objects(schema);
  for (auto _ : state) {
    // Summing the results and handing over the total keeps the compiler from dropping the matches.
    int passed = 0;
    for (const map_obj_t* object : objects) passed += filter->Match(object, 0);
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
  // The objects come as raw pointers that this function has to delete, which happens after the
  // timing has ended.
  for (map_obj_t* object : objects) DeleteMapObject(object, false);
}

void BM_MatchTransitStopFilter(benchmark::State& state) { MatchAll(state, kStopFilter); }
BENCHMARK(BM_MatchTransitStopFilter);

void BM_MatchRoadFilter(benchmark::State& state) {
  // The two comparisons select a range of road classes, both ends included, so they depend on the
  // order of the values. No object carries a tunnel tag, so the last term rejects none of them.
  MatchAll(state, "[highway] >= 'motorway' and [highway] <= 'tertiary_link' and not [tunnel]");
}
BENCHMARK(BM_MatchRoadFilter);

void BM_ParseTransitStopFilter(benchmark::State& state) {
  // Fetched before the loop, so that loading the schema is not counted as parsing.
  MetadataSet* schema = Schema();
  for (auto _ : state) benchmark::DoNotOptimize(ParseFilter(kStopFilter, schema));
}
BENCHMARK(BM_ParseTransitStopFilter);

}  // namespace
