// Monaco tiles (256 pixels, 4 samples) rendered with the standard style through the map
// view's tile routine and the OpenGL renderer on the machine's GL (Mesa's software
// rasteriser here), at zooms 13 to 17: every covered tile of the sample city's box.
// Counters give the median and the worst milliseconds a tile, split into matching (the
// routine over a renderer that draws nothing: filters and style matching), and drawing
// (stroking, tessellation and GL, to the resolved texture). The references: the same number
// of empty tiles (the fixed cost of clearing and resolving a target), and mapnik drawing the
// same tiles from the extract the sample maps are built from, with the standard style
// written for it (bench/reference/mapnik_tiles.py, a child process taking turns with us,
// round by round; skipped when python3-mapnik is missing: `scripts/setup bench`). The whole
// run stays on the core it starts on, the child and the software rasteriser's threads
// included, so that both renderers get the same single core.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapview/TileRender.h"
#include "platform/ui/GLContext.h"
#include "tests/mapview/TileOnlyRenderer.h"
#include "tools/render_tiles/TileBatch.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullRenderer final : public mapviewtest::TileOnlyRenderer {
 public:
  bool beginTileOptionsBounds(tile_t*, RenderOptions, const Bounds2Cd&) override { return true; }
  void setClipBox(const Bounds2Ci&) override {}
  void unsetClipBox() override {}
  void symbolizerChangedWithStyle(const symbolizer_t*, const style_t*) override {}
  void renderMapElementWithSymbolizer(const map_obj_t*, const symbolizer_t*) override { ++elements; }
  void endTile(tile_t*) override {}
  void cancelTile(tile_t*) override {}
  void finishTiles() override {}
  size_t elements = 0;
};

// Before the GL context starts its threads.
void StayOnThisCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

rendertiles::TileBatch* Batch() {
  static rendertiles::TileBatch* batch = [] {
    StayOnThisCore();
    auto* b = new rendertiles::TileBatch;
    rendertiles::Options options;
    options.stylePath = ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz";
    options.schemaPath = ORVANTA_BUNDLE_DIR "/metadata/osm.json";
    options.datasetPaths = {ORVANTA_BUNDLE_DIR "/sample-data/monaco/monaco_base.mcts",
                            ORVANTA_BUNDLE_DIR "/sample-data/monaco/ov_city.mcts"};
    options.fontPaths = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    std::string error;
    if (!b->open(options, &error)) {
      delete b;
      return static_cast<rendertiles::TileBatch*>(nullptr);
    }
    return b;
  }();
  return batch;
}

std::vector<tile_descriptor_t> Tiles(uint32_t zoom) {
  const tile_descriptor_t a = rendertiles::TileAtLonLat(zoom, 7.409, 43.725);
  const tile_descriptor_t b = rendertiles::TileAtLonLat(zoom, 7.439, 43.752);
  std::vector<tile_descriptor_t> tiles;
  for (int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x)
    for (int32_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) tiles.push_back({zoom, x, y});
  return tiles;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Drawn to the resolved texture: the tile context is finished before the clock stops.
double RenderOnce(rendertiles::TileBatch* batch, const tile_descriptor_t& tile, std::vector<RefPtr<MapData>> data) {
  std::string error;
  const auto start = Clock::now();
  batch->renderData(tile, std::move(data), nullptr, &error);
  ui::GLContext::setCurrentContext(batch->renderer()->tileGLContext());
  glFinish();
  ui::GLContext::setCurrentContext(nullptr);
  return Ms(Clock::now() - start);
}

void BM_MonacoTile(benchmark::State& state) {
  rendertiles::TileBatch* batch = Batch();
  if (!batch) {
    state.SkipWithError("cannot open the Monaco sample with the standard style");
    return;
  }
  const auto zoom = static_cast<uint32_t>(state.range(0));
  const std::vector<tile_descriptor_t> tiles = Tiles(zoom);
  std::vector<std::vector<RefPtr<MapData>>> data;
  for (const tile_descriptor_t& tile : tiles) data.push_back(batch->dataFor(tile));
  for (size_t i = 0; i < tiles.size(); ++i) RenderOnce(batch, tiles[i], data[i]);  // shaders, caches
  std::vector<double> total, matching;
  for (auto _ : state) {
    for (size_t i = 0; i < tiles.size(); ++i) {
      NullRenderer null;
      TileLabelFilters filters;
      TileRenderSettings settings;
      settings.stylesheet = batch->stylesheet();
      tile_t tile;
      tile.descriptor = tiles[i];
      tile.bounds = TileWorldBounds(tiles[i]);
      tile.data = data[i];
      const auto start = Clock::now();
      RenderMapForTile(null, &tile, settings, filters);
      matching.push_back(Ms(Clock::now() - start));
      total.push_back(RenderOnce(batch, tiles[i], data[i]));
    }
  }
  std::vector<double> drawing(total.size());
  for (size_t i = 0; i < total.size(); ++i) drawing[i] = std::max(0.0, total[i] - matching[i]);
  state.counters["tiles"] = static_cast<double>(tiles.size());
  state.counters["median_ms"] = Median(total);
  state.counters["worst_ms"] = Worst(total);
  state.counters["matching_median_ms"] = Median(matching);
  state.counters["drawing_median_ms"] = Median(drawing);
}
BENCHMARK(BM_MonacoTile)->DenseRange(13, 17)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EmptyTileReference(benchmark::State& state) {
  rendertiles::TileBatch* batch = Batch();
  if (!batch) {
    state.SkipWithError("cannot open the Monaco sample with the standard style");
    return;
  }
  std::vector<double> total;
  for (auto _ : state) total.push_back(RenderOnce(batch, {16, 0, 0}, {}));
  state.counters["median_ms"] = Median(total);
  state.counters["worst_ms"] = Worst(total);
}
BENCHMARK(BM_EmptyTileReference)->Unit(benchmark::kMillisecond)->Iterations(50);

// The mapnik reference as a child that takes turns with us: each line of tiles written to it
// is drawn once, a line "z/x/y milliseconds" a tile, then "end". It inherits the core.
class MapnikChild {
 public:
  MapnikChild() {
    if (std::system("/usr/bin/python3 -c 'import mapnik, osmium' 2>/dev/null") != 0) {
      error_ = "python3-mapnik or python3-pyosmium is missing: run scripts/setup bench";
      return;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a child that died is a failed draw, not the end of the run
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return;
    if (pipe(fromChild) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[0]);
      close(toChild[1]);
      close(fromChild[0]);
      close(fromChild[1]);
      execl("/usr/bin/python3", "python3", ORVANTA_SOURCE_DIR "/bench/reference/mapnik_tiles.py", "--osm",
            ORVANTA_SOURCE_DIR "/resources/sample-data/osrm_monaco.osm.pbf", "--icons",
            ORVANTA_SOURCE_DIR "/resources/styles/osm.standard/icons", "--work", MAPNIK_REFERENCE_WORK, "--serve",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (pid_ < 0) {
      close(toChild[1]);
      close(fromChild[0]);
      return;
    }
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~MapnikChild() {
    if (in_) std::fclose(in_);  // the child's input ends, and so does the child
    if (out_) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  MapnikChild(const MapnikChild&) = delete;
  MapnikChild& operator=(const MapnikChild&) = delete;

  const std::string& error() const { return error_; }

  // Milliseconds a tile, in order; empty when the child failed.
  std::vector<double> draw(const std::vector<tile_descriptor_t>& tiles) {
    std::vector<double> ms;
    if (!in_ || !out_) return ms;
    std::string line;
    for (const tile_descriptor_t& tile : tiles)
      line += std::to_string(tile.zoom) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y) + " ";
    line += "\n";
    if (std::fputs(line.c_str(), in_) < 0 || std::fflush(in_) != 0) return fail();
    char name[64];
    double value = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
      if (std::fscanf(out_, "%63s %lf", name, &value) != 2) return fail();
      ms.push_back(value);
    }
    if (std::fscanf(out_, "%63s", name) != 1 || std::string(name) != "end") return fail();
    return ms;
  }

 private:
  std::vector<double> fail() {
    if (error_.empty()) error_ = "the mapnik reference failed";
    if (in_) std::fclose(in_);
    in_ = nullptr;
    return {};
  }

  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::string error_;
};

MapnikChild* Mapnik() {
  static auto* child = new MapnikChild;  // started after the pinning, kept for the run
  return child;
}

// Ours and mapnik take turns on the same tiles (ours, mapnik, ours, ...), so that a change
// of the machine's load falls on both; each round's ratio is of the two rounds' medians,
// and the counter is the median of those ratios. Both draw every tile once before the
// clock runs: the first tile of a process pays for compiling and loading shaders, and
// mapnik's sources build their indexes on first use.
void BM_BesideMapnik(benchmark::State& state) {
  rendertiles::TileBatch* batch = Batch();
  if (!batch) {
    state.SkipWithError("cannot open the Monaco sample with the standard style");
    return;
  }
  MapnikChild* mapnik = Mapnik();
  if (!mapnik->error().empty()) {
    state.SkipWithError(mapnik->error().c_str());
    return;
  }
  const auto zoom = static_cast<uint32_t>(state.range(0));
  const std::vector<tile_descriptor_t> tiles = Tiles(zoom);
  std::vector<std::vector<RefPtr<MapData>>> data;
  for (const tile_descriptor_t& tile : tiles) data.push_back(batch->dataFor(tile));
  for (size_t i = 0; i < tiles.size(); ++i) RenderOnce(batch, tiles[i], data[i]);
  mapnik->draw(tiles);
  // At least 60 tiles a side, in at least five rounds.
  const size_t rounds = std::max<size_t>(5, (60 + tiles.size() - 1) / tiles.size());
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    for (size_t round = 0; round < rounds; ++round) {
      std::vector<double> oursRound;
      for (size_t i = 0; i < tiles.size(); ++i) oursRound.push_back(RenderOnce(batch, tiles[i], data[i]));
      const std::vector<double> theirsRound = mapnik->draw(tiles);
      if (theirsRound.empty()) {
        state.SkipWithError(mapnik->error().c_str());
        return;
      }
      if (Median(theirsRound) > 0) ratios.push_back(Median(oursRound) / Median(theirsRound));
      ours.insert(ours.end(), oursRound.begin(), oursRound.end());
      theirs.insert(theirs.end(), theirsRound.begin(), theirsRound.end());
    }
  }
  state.counters["tiles"] = static_cast<double>(tiles.size());
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["ours_median_ms"] = Median(ours);
  state.counters["mapnik_median_ms"] = Median(theirs);
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_low"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_high"] = Worst(ratios);
}
BENCHMARK(BM_BesideMapnik)->DenseRange(13, 17)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
