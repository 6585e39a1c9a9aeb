// Reading the sample dataset's version-6 tiles, each loaded whole into a container: once
// with its aux geometry file (the full paths, as the map view loads them) and once with
// label points only (as searches load them, leaving the geometry file unread). Beside
// them in the same run, the least any reader must do with the same files: read() the
// tile's bytes, and read() them and inflate the gzip geometry file with zlib. The page
// cache is warm after the first pass. Throughput counts the bytes of the files read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"

namespace {

namespace fs = std::filesystem;

struct Tile {
  std::string path;
  tile_descriptor_t tile;
  uint64_t bytes;          // the tile file
  uint64_t geometryBytes;  // its aux geometry file
  std::string geometryPath;
};

class SampleTiles {
 public:
  static const SampleTiles& Get() {
    static const SampleTiles tiles;
    return tiles;
  }

  std::vector<Tile> tiles;
  MetadataSet* schema = nullptr;

 private:
  SampleTiles() {
    director_init();
    const std::string bundle = ORVANTA_BUNDLE_DIR;
    schema = LoadMetadataSet(bundle + "/metadata/osm.json");
    const fs::path folder = fs::path(bundle) / "sample-data/monaco/ov_city";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".mbt") continue;
      Tile t;
      t.path = entry.path().string();
      unsigned z, x, y;
      if (std::sscanf(entry.path().filename().c_str(), "%u_%u_%u", &z, &x, &y) != 3) continue;
      t.tile = {z, static_cast<int32_t>(x), static_cast<int32_t>(y)};
      t.bytes = fs::file_size(entry.path());
      t.geometryBytes = MBTAuxGeometryPath(t.path, &t.geometryPath) ? fs::file_size(t.geometryPath, ec) : 0;
      if (ec) t.geometryBytes = 0;
      tiles.push_back(t);
    }
    if (!schema || tiles.empty()) {
      std::fprintf(stderr, "no sample dataset in %s (build the sample_data target)\n", folder.c_str());
      std::exit(1);
    }
  }
};

// The tile loaded into the context; false, with the benchmark skipped, when it cannot be.
bool LoadTile(benchmark::State& state, const SampleTiles& sample, const Tile& t, bool labelPointsOnly,
              MBTLoadContext& context) {
  context.path = t.path;
  context.metadata = sample.schema;
  context.tile = t.tile;
  context.labelPointsOnly = labelPointsOnly;
  if (ReadMBTFile(context)) return true;
  state.SkipWithError(("cannot read " + t.path).c_str());
  return false;
}

void ReadTiles(benchmark::State& state, bool labelPointsOnly) {
  const SampleTiles& sample = SampleTiles::Get();
  uint64_t bytes = 0, tiles = 0;
  for (auto _ : state) {
    for (const Tile& t : sample.tiles) {
      MBTLoadContext context;
      if (!LoadTile(state, sample, t, labelPointsOnly, context)) return;
      benchmark::DoNotOptimize(context.data.get());
      bytes += t.bytes + (labelPointsOnly ? 0 : t.geometryBytes);
      ++tiles;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
}

// The whole file into a heap block with read(); false when it cannot be read whole.
bool ReadBytes(const std::string& path, uint64_t size, std::vector<char>& bytes) {
  bytes.resize(size);
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  uint64_t done = 0;
  while (done < size) {
    ssize_t count = read(descriptor, bytes.data() + done, size - done);
    if (count <= 0) break;
    done += static_cast<uint64_t>(count);
  }
  close(descriptor);
  return done == size;
}

// The inflated size of a gzip file read into memory; -1 when it does not inflate.
int64_t Gunzip(const std::vector<char>& compressed, std::vector<char>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return -1;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.total_out == out.size()) out.resize(out.size() * 2 + 16384);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    result = inflate(&stream, Z_NO_FLUSH);
  }
  const int64_t size = result == Z_STREAM_END ? static_cast<int64_t>(stream.total_out) : -1;
  inflateEnd(&stream);
  return size;
}

// The reference: each tile's bytes read, and with geometry its geometry file read and
// inflated, into fresh buffers as a loader would have them.
void ReadRaw(benchmark::State& state, bool withGeometry) {
  const SampleTiles& sample = SampleTiles::Get();
  uint64_t bytes = 0, tiles = 0;
  for (auto _ : state) {
    for (const Tile& t : sample.tiles) {
      std::vector<char> tile, compressed, geometry;
      if (!ReadBytes(t.path, t.bytes, tile)) {
        state.SkipWithError(("cannot read " + t.path).c_str());
        return;
      }
      benchmark::DoNotOptimize(tile.data());
      bytes += t.bytes;
      if (withGeometry && t.geometryBytes > 0) {
        if (!ReadBytes(t.geometryPath, t.geometryBytes, compressed) || Gunzip(compressed, geometry) < 0) {
          state.SkipWithError(("cannot inflate " + t.geometryPath).c_str());
          return;
        }
        benchmark::DoNotOptimize(geometry.data());
        bytes += t.geometryBytes;
      }
      ++tiles;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
}

// The floor of a label-point load in this object model: the tile's bytes read as in
// ReadRaw, then every way's record, object pointer and label point written, from points
// decoded beforehand, into one fresh block per tile. No reader that hands out a record
// per way can do less; tags, tag sets and the other objects are not even counted.
void BM_LabelPointRecordsFloor(benchmark::State& state) {
  const SampleTiles& sample = SampleTiles::Get();
  std::vector<std::vector<Vec2Ci>> labelPoints;
  for (const Tile& t : sample.tiles) {
    MBTLoadContext context;
    if (!LoadTile(state, sample, t, true, context)) return;
    std::vector<Vec2Ci>& points = labelPoints.emplace_back();
    for (const map_obj_list_t* list : context.data->lists) {
      if (!list || ds_kind(static_cast<unsigned>(list->ds)) != 1) continue;
      for (uint32_t i = 0; i < list->count; ++i) points.push_back(static_cast<way_t*>(list->objects[i])->path.points[0]);
    }
  }
  feature_set_t set{};
  uint64_t bytes = 0, tiles = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < sample.tiles.size(); ++k) {
      const Tile& t = sample.tiles[k];
      std::vector<char> tile;
      if (!ReadBytes(t.path, t.bytes, tile)) {
        state.SkipWithError(("cannot read " + t.path).c_str());
        return;
      }
      const std::vector<Vec2Ci>& points = labelPoints[k];
      const size_t n = points.size();
      char* block = static_cast<char*>(std::malloc(n * (sizeof(way_t) + sizeof(map_obj_t*) + sizeof(Vec2Ci)) + 1));
      auto* ways = reinterpret_cast<way_t*>(block);
      auto* objects = reinterpret_cast<map_obj_t**>(ways + n);
      auto* copies = reinterpret_cast<Vec2Ci*>(objects + n);
      for (size_t i = 0; i < n; ++i) {
        copies[i] = points[i];
        ways[i].features = &set;
        ways[i].path = {&copies[i], 1};
        ways[i].layout = 0;
        ways[i].bounds = uint64_t{points[i].x} >> 16 | uint64_t{points[i].y} >> 16 << 16;
        objects[i] = &ways[i];
      }
      benchmark::DoNotOptimize(block);
      std::free(block);
      bytes += t.bytes;
      ++tiles;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
}

void BM_ReadTilesWithGeometry(benchmark::State& state) { ReadTiles(state, false); }
void BM_RawReadPlusGunzip(benchmark::State& state) { ReadRaw(state, true); }
void BM_ReadTilesLabelPointsOnly(benchmark::State& state) { ReadTiles(state, true); }
void BM_RawRead(benchmark::State& state) { ReadRaw(state, false); }

BENCHMARK(BM_ReadTilesWithGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadPlusGunzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTilesLabelPointsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelPointRecordsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
