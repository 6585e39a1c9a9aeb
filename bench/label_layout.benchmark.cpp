// Label placement on the sample city's densest tile (the tile with the most named
// objects): every point of interest's name laid out at its point and every way's name
// along its path, against the tile's label collision detector, as the renderer places
// them (style order aside). Glyph metrics are synthetic (7 pixels a character), so the
// figure is the layout and the collision detection alone. The reference places the same
// labels each into an empty detector: the layout without a crowded tile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "mapview/LabelLayout.h"
#include "style/Symbolizers.h"

namespace {

namespace fs = std::filesystem;

constexpr float kTilePixels = 256;

struct Job {
  label_text_t text;
  std::vector<Vec2<float>> points;  // one point: at a point; more: along the path
};

// The tile is chosen once for the process, on the first Get(), and both benchmarks then read the
// same jobs. PlaceLabels calls Get() ahead of its timed loop, so reading the dataset is not in the
// figures.
struct DensestTile {
  static const DensestTile& Get() {
    static const DensestTile tile;
    return tile;
  }
  std::vector<Job> jobs;
  std::string name;

 private:
  DensestTile() {
    director_init();
    const std::string bundle = ORVANTA_BUNDLE_DIR;
    MetadataSet* schema = LoadMetadataSet(bundle + "/metadata/osm.json");
    const uint16_t nameKey = schema ? schema->FindKey("name") : 0;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the run then ends at the check for empty jobs below.
    for (const auto& entry : fs::directory_iterator(bundle + "/sample-data/monaco/ov_city", ec)) {
      if (entry.path().extension() != ".mbt") continue;
      unsigned z, x, y;
      // The scan stops after the third number, so whatever follows it in the file name is ignored;
      // a name without three numbers is skipped.
      if (std::sscanf(entry.path().filename().c_str(), "%u_%u_%u", &z, &x, &y) != 3) continue;
      const tile_descriptor_t tile = {z, static_cast<int32_t>(x), static_cast<int32_t>(y)};
      RefPtr<VectorMapData> data = LoadMBTTile(entry.path().string(), schema, tile);
      if (!data) continue;
      std::vector<Job> found = Jobs(*data, tile, nameKey);
      // Strictly greater: of tiles with equal counts the first one read stays, and the order of a
      // directory's entries is unspecified.
      if (found.size() > jobs.size()) {
        jobs = std::move(found);
        name = entry.path().filename().string();
      }
    }
    if (jobs.empty()) {
      std::fprintf(stderr, "no named objects in the sample dataset (build the sample_data target)\n");
      std::exit(1);
    }
  }

  static std::vector<Job> Jobs(const VectorMapData& data, const tile_descriptor_t& tile, uint16_t nameKey) {
    // World coordinates span 32 bits, so a tile's side is 2^(32 - zoom) units: 65536 at zoom 16.
    // The shift is done in 64 bits because at zoom 0 the side is 2^32.
    const double size = static_cast<double>(uint64_t{1} << (32 - tile.zoom));
    const double x0 = static_cast<double>(uint64_t(uint32_t(tile.x)) << (32 - tile.zoom));
    const double y0 = static_cast<double>(uint64_t(uint32_t(tile.y)) << (32 - tile.zoom));
    // At zoom 16, a point 16384 units right of the tile's left edge lands at 16384 / 65536 * 256 =
    // 64 pixels. The subtraction stays in double, as a float cannot hold every 32-bit coordinate
    // exactly. Points beyond the tile are not clipped and fall below 0 or above 256.
    auto pixels = [&](Vec2Ci p) {
      return Vec2<float>{static_cast<float>((p.x - x0) / size * kTilePixels),
                         static_cast<float>((p.y - y0) / size * kTilePixels)};
    };
    std::vector<Job> jobs;
    for (const map_obj_list_t* list : data.lists) {
      if (!list) continue;
      for (uint32_t i = 0; i < list->count; ++i) {
        const map_obj_t* obj = list->objects[i];
        const int kind = MapObjectKind(obj);
        const char* text = nullptr;
        for (uint8_t t = 0; t < obj->features->count; ++t) {
          feature_t tag;
          // Copied out, so that the read does not depend on how the tag is aligned in the array.
          std::memcpy(&tag, &obj->features->tags[t], sizeof tag);
          if (tag.key == nameKey) text = tag.value.str;
        }
        // The kind decides the cast below, 0 to poi_t and 1 to way_t, so any other kind must be
        // dropped here, along with objects whose name is absent or empty.
        if (!text || !*text || kind < 0 || kind > 1) continue;
        Job job;
        job.text.ascender = 10;
        job.text.descender = -3;
        job.text.text = text;
        for (const char* c = text; *c; ++c) {
          // UTF-8 continuation bytes add no glyph: "Café" is five bytes but gives four glyphs and
          // a width of 28.
          if ((*c & 0xC0) == 0x80) continue;
          job.text.glyphs.push_back({static_cast<uint32_t>(*c), 7, 0, 0, -2, 6, 8});
          job.text.width += 7;
        }
        if (kind == 0) {
          job.points.push_back(pixels(static_cast<const poi_t*>(obj)->pt));
        } else {
          const auto* way = static_cast<const way_t*>(obj);
          // Guards the [0] below. Only the first outer path is used, so a way gives at most one
          // job.
          if (WayOuterPathCount(way) == 0) continue;
          for (const Vec2Ci& p : WayOuterPaths(way)[0]) job.points.push_back(pixels(p));
        }
        jobs.push_back(std::move(job));
      }
    }
    return jobs;
  }
};

void PlaceLabels(benchmark::State& state, bool alone) {
  const DensestTile& tile = DensestTile::Get();
  // A copy of its own, so that nothing the layout does to a text reaches the other benchmark's
  // run.
  std::vector<Job> jobs = tile.jobs;
  text_symbolizer_t symbolizer{};
  symbolizer.minimumDistance = 40;
  symbolizer.minimumPadding = 2;
  symbolizer.maxAngleThreshold = 0.15224099f;
  symbolizer.verticalAlignment = 2;
  pf::LabelCollisionDetector detector;
  // From -640 to 896 pixels on both axes: the tile with two and a half tiles of margin on each
  // side. The finder below points at this same member, so the detector has to outlive it.
  detector.bounds_ = {{{-2.5f * kTilePixels, -2.5f * kTilePixels}, {3.5f * kTilePixels, 3.5f * kTilePixels}}};
  uint64_t labels = 0, placed = 0;
  for (auto _ : state) {
    // Without this, the labels of the previous pass would still occupy the detector and each pass
    // would measure a different problem.
    detector.clear();
    pf::PlacementFinder finder{&detector, &detector.bounds_};
    for (Job& job : jobs) {
      if (alone) detector.clear();
      pf::LabelLayout layout(&job.text, symbolizer, 1);
      layout.avoidEdges = true;
      // The number of points picks the routine, not the object's kind, which the job no longer
      // holds.
      if (job.points.size() == 1) {
        pf::PlaceAtPoint(finder, layout, job.points[0], pf::AlignmentWord(2, 0, 0), 0, 0);
        pf::CommitLabels(finder, layout);
      } else {
        pf::PlaceOnPath(finder, layout, job.points.data(), job.points.size());
      }
      // This counts placements while the next line counts labels tried, so a label that finds no
      // room adds only to the latter.
      placed += layout.placements.size();
      ++labels;
    }
  }
  state.SetLabel(tile.name + ", " + std::to_string(jobs.size()) + " named objects");
  // Both totals run over all iterations; kIsRate divides them by the elapsed time.
  state.counters["labels/s"] = benchmark::Counter(static_cast<double>(labels), benchmark::Counter::kIsRate);
  state.counters["placed/s"] = benchmark::Counter(static_cast<double>(placed), benchmark::Counter::kIsRate);
}

void BM_PlaceLabelsWithCollisions(benchmark::State& state) { PlaceLabels(state, false); }
void BM_PlaceLabelsEachAlone(benchmark::State& state) { PlaceLabels(state, true); }

BENCHMARK(BM_PlaceLabelsWithCollisions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceLabelsEachAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
