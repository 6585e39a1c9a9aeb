/*
 * Reads height grids from files into memory and resamples them into square raster tiles, which are
 * written with an index as one dataset. ReadHGT and ReadRaw both produce a Grid with its rows from
 * the north, so the sampling code need not know the file format. WriteDataset checks the options,
 * counts the tiles the grids touch, and only then begins the output. For each tile it turns sample
 * positions into degrees, asks SampleGrids for a value and encodes the result. The index is
 * written after the tiles, and Commit comes last, so an earlier failure returns without reaching
 * it.
 */
#include "tools/elevation2mcts/ElevationTiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <utility>

#include "base/MemoryBuffer.h"
#include "base/WorldCoordinates.h"
#include "data/RasterMapData.h"
#include "tools/cli/CommandLine.h"
#include "tools/mcts_index/DatasetFolder.h"
#include "tools/mcts_index/MCTSIndexLines.h"
#include "tools/mcts_index/Progress.h"

namespace elevation2mcts {

namespace {

namespace fs = std::filesystem;

// The file's contents; null, with a message, when it cannot be read.
std::unique_ptr<base::MemoryBuffer> ReadFile(const std::string& path, std::string* error) {
  base::MemoryBufferOrError file = base::MemoryBuffer::OpenFile(path);
  if (!file.buffer) *error = "cannot read " + path;
  // On failure this hands back the null buffer, so callers test the pointer and pass on the
  // message already set.
  return std::move(file.buffer);
}

// Rows south to north, each west to east: the order tiles are listed in everywhere.
struct TileOrder {
  // Two tiles count as the same when zoom, y and x all match, so a TileSet keeps one copy of a
  // tile that several grids touch.
  bool operator()(const tile_descriptor_t& a, const tile_descriptor_t& b) const {
    if (a.zoom != b.zoom) return a.zoom < b.zoom;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  }
};
using TileSet = std::set<tile_descriptor_t, TileOrder>;

// The value of one grid at a point in degrees, or NaN when the point is outside or falls on a
// hole.
double GridSample(const Grid& grid, double lon, double lat) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The test is written as a negation so that NaN coordinates are refused too. The edges belong to
  // the grid, so a point on a border shared by two grids is covered by both.
  if (!(lon >= grid.west && lon <= grid.east && lat >= grid.south && lat <= grid.north)) return kNaN;
  // Position in columns: with west 7, east 8 and 5 columns, longitude 7.3 gives 1.2, so the sample
  // lies between columns 1 and 2 with weight 0.2 on column 2. Rows below count down from the north
  // edge.
  const double fx = grid.width > 1 ? (lon - grid.west) / (grid.east - grid.west) * (grid.width - 1) : 0;
  const double fy = grid.height > 1 ? (grid.north - lat) / (grid.north - grid.south) * (grid.height - 1) : 0;
  // The cap at width - 2 keeps a right-hand neighbour on the east edge: with 5 columns, position 4
  // gives column 3 and weight 1 on column 4. A grid one column wide uses column 0 for both.
  const uint32_t c0 = std::min(static_cast<uint32_t>(fx), grid.width > 1 ? grid.width - 2 : 0);
  const uint32_t r0 = std::min(static_cast<uint32_t>(fy), grid.height > 1 ? grid.height - 2 : 0);
  const uint32_t c1 = std::min(c0 + 1, grid.width - 1), r1 = std::min(r0 + 1, grid.height - 1);
  auto at = [&](uint32_t c, uint32_t r) { return grid.samples[static_cast<size_t>(r) * grid.width + c]; };
  const int16_t a = at(c0, r0), b = at(c1, r0), c = at(c0, r1), d = at(c1, r1);
  const double tx = fx - c0, ty = fy - r0;
  // All four corners must have data, since blending in the -32768 marker would produce a false
  // depth.
  if (a != kNoElevation && b != kNoElevation && c != kNoElevation && d != kNoElevation) {
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
  }
  // Beside a hole the closest corner decides alone; a tie at 0.5 goes to the east or south one.
  const int16_t nearest = at(tx < 0.5 ? c0 : c1, ty < 0.5 ? r0 : r1);
  return nearest == kNoElevation ? kNaN : nearest;
}

}  // namespace

bool ReadHGT(const std::string& path, Grid* grid, std::string* error) {
  std::string name = fs::path(path).filename().string();
  char ns = 0, ew = 0;
  int lat = 0, lon = 0, used = 0;
  // The %n count must be 7 and the whole name 11 characters, so short forms are refused: N43E7.hgt
  // stops after 5 characters.
  if (std::sscanf(name.c_str(), "%c%2d%c%3d%n", &ns, &lat, &ew, &lon, &used) != 4 || used != 7 || name.size() != 11 ||
      !(name.compare(7, 4, ".hgt") == 0 || name.compare(7, 4, ".HGT") == 0)) {
    *error = path + ": not an SRTM height file name (like N43E007.hgt)";
    return false;
  }
  // Lower-case hemisphere letters are accepted. The cast to unsigned char is needed because
  // toupper is undefined for negative char values.
  ns = static_cast<char>(std::toupper(static_cast<unsigned char>(ns)));
  ew = static_cast<char>(std::toupper(static_cast<unsigned char>(ew)));
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || lat > 89 || lon > 180) {
    *error = path + ": not an SRTM height file name (like N43E007.hgt)";
    return false;
  }
  std::unique_ptr<base::MemoryBuffer> file = ReadFile(path, error);
  if (!file) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file->start());
  // The side comes from the file size alone: 2884802 bytes are 1442401 samples, which is 1201 a
  // side. Rounding can hide a wrong size, so the next check multiplies back: 10 bytes round to
  // side 2, but that needs 8. An empty file gives side 0 and is refused as well.
  const uint32_t side = static_cast<uint32_t>(std::lround(std::sqrt(file->size() / 2.0)));
  if (side < 2 || size_t{side} * side * 2 != file->size()) {
    *error = path + ": not a square grid of 16-bit samples";
    return false;
  }
  grid->width = grid->height = side;
  // The name gives the south-west corner, so S01W073 becomes south -1 and west -73, with north 0
  // and east -72.
  grid->south = ns == 'N' ? lat : -lat;
  grid->west = ew == 'E' ? lon : -lon;
  grid->north = grid->south + 1;
  grid->east = grid->west + 1;
  grid->samples.resize(size_t{side} * side);
  // Samples are put together byte by byte, high byte first, so the byte order of the machine does
  // not matter: FF 38 becomes -200.
  for (size_t i = 0; i < grid->samples.size(); ++i)
    grid->samples[i] = static_cast<int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return true;
}

bool ReadRaw(const std::string& path, uint32_t width, uint32_t height, double west, double south, double east,
             double north, Grid* grid, std::string* error) {
  // Requiring west < east and south < north in negated form also turns away NaN, which a plain
  // range test would let through.
  if (width < 1 || height < 1 || !(west < east && south < north) || west < -180 || east > 180 ||
      south < -kMaxLatitude || north > kMaxLatitude) {
    *error = path + ": the size or the box is not usable";
    return false;
  }
  std::unique_ptr<base::MemoryBuffer> file = ReadFile(path, error);
  if (!file) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file->start());
  if (file->size() != size_t{width} * height * 2) {
    *error = path + ": " + std::to_string(file->size()) + " bytes, not " + std::to_string(width) + " x " +
             std::to_string(height) + " samples";
    return false;
  }
  *grid = Grid{width, height, west, south, east, north, std::vector<int16_t>(size_t{width} * height)};
  // Here the low byte comes first: 38 FF becomes -200.
  for (size_t i = 0; i < grid->samples.size(); ++i)
    grid->samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return true;
}

// The order of the grids is their priority. A hole in an earlier grid does not end the search, so
// a later grid that overlaps it can fill the gap.
double SampleGrids(const std::vector<Grid>& grids, double lon, double lat) {
  for (const Grid& grid : grids) {
    double v = GridSample(grid, lon, lat);
    if (!std::isnan(v)) return v;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

bool WriteDataset(const std::vector<Grid>& grids, const Options& options, Report* report, std::string* error) {
  *report = {};
  if (options.zoom > 24) {
    *error = "the data zoom must lie between 0 and 24";
    return false;
  }
  // At least 2 samples are needed because the sample spacing below divides by size - 1.
  if (options.size < 2 || options.size > kMaxRasterSide) {
    *error = "a tile must be 2 to " + std::to_string(kMaxRasterSide) + " samples a side";
    return false;
  }
  mcts::DatasetFolder output(options.outputDir, options.name, "elevation2mcts");
  if (!output.Check(options.force, error)) return false;

  // Every tile a grid's box touches is a candidate; counted before any is listed.
  std::vector<Bounds2Cd> boxes;
  for (const Grid& grid : grids) {
    Bounds2Cd box = LonLatBoundsToWorld(grid.west, grid.south, grid.east, grid.north);
    // The world is 2^32 units wide, so 4294967295 is its last unit; the cap keeps an east edge
    // beyond it from reaching a column of tiles that does not exist.
    box.b[1].x = std::min(box.b[1].x, 4294967295.0);
    boxes.push_back(box);
    // With a null list the call only counts. Tiles shared by overlapping boxes count once per box
    // here, so the limit is tested against a sum that may exceed the size of the set built later.
    report->candidates += ListTilesInBounds(options.zoom, nullptr, box);
  }
  if (report->candidates > options.maxTiles) {
    *error = cli::TooManyTiles("the grids touch " + std::to_string(report->candidates) + " tiles", options.zoom,
                               options.maxTiles);
    return false;
  }
  TileSet candidates;
  for (const Bounds2Cd& box : boxes) {
    // The first call gives the vector its size, and the second, with the same zoom and box, fills
    // it.
    std::vector<tile_descriptor_t> tiles(ListTilesInBounds(options.zoom, nullptr, box));
    ListTilesInBounds(options.zoom, tiles.data(), box);
    candidates.insert(tiles.begin(), tiles.end());
  }
  if (!output.Begin(options.force, error)) return false;
  const fs::path& folder = output.tileFolder();
  mcts::Progress progress(options.progress, options.progressBar);
  progress.Start("zoom " + std::to_string(options.zoom), candidates.size(), "tiles");
  uint64_t done = 0;

  const uint32_t n = options.size;
  const double span = std::ldexp(1.0, 32 - static_cast<int>(options.zoom));
  // The spacing uses span - 1 so that the last sample stays on the tile's own last unit: at zoom
  // 24 a tile is 256 units wide, and 256 samples lie exactly 1 unit apart.
  const double step = (span - 1) / (n - 1);
  std::vector<int16_t> samples(size_t{n} * n);
  std::vector<uint8_t> file;
  std::vector<tile_descriptor_t> written;
  for (const tile_descriptor_t& tile : candidates) {
    progress.Update(done++);
    bool any = false;
    for (uint32_t stored = 0; stored < n; ++stored) {
      // World y grows northward while rows are stored from the north, so row 0 gets the largest y
      // and row n - 1 the tile's south edge.
      const double y = tile.y * span + (n - 1 - stored) * step;
      for (uint32_t c = 0; c < n; ++c) {
        Vec2Cd p{tile.x * span + c * step, y};
        // The conversion overwrites p with degrees; where it fails, the sample is treated as
        // having no data.
        double v = WorldToLonLatInPlace(&p) ? SampleGrids(grids, p.x, p.y) : NAN;
        int16_t sample = kNoElevation;
        if (!std::isnan(v)) {
          // The lower limit is -32767 because -32768 marks missing data, and a real elevation must
          // not turn into that marker.
          sample = static_cast<int16_t>(std::clamp<long>(std::lround(v), -32767, 32767));
          any = true;
        }
        samples[size_t{stored} * n + c] = sample;
      }
    }
    // A tile of holes only gets neither a file nor a place in the list the index is made from.
    if (!any) continue;
    if (!GFWXEncode(samples.data(), n, n, options.gfwx, file, error)) return false;
    char key[kTileKeyBufferSize];
    FormatTileKey(tile, key, sizeof(key));
    const fs::path path = folder / (std::string(key) + ".gfwx");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Flushing here brings out write errors while they can still be reported; a file that did not
    // open fails this test too.
    if (!out.flush()) {
      *error = "cannot write " + path.string();
      return false;
    }
    written.push_back(tile);
    report->tiles.push_back(tile);
    report->bytes += file.size();
  }
  progress.Line("zoom " + std::to_string(options.zoom) + ": " + std::to_string(written.size()) + " tiles");
  if (written.empty() && !options.allowEmpty) {
    *error = "no sample of the grids has data (all -32768) in the " + std::to_string(candidates.size()) +
             " tiles they touch; nothing to write (give --allow-empty for an empty dataset)";
    return false;
  }

  // The index is made from the written tiles, not from the candidates, so it cannot promise a
  // raster that was skipped as empty.
  if (!mcts::WriteIndexFile(output.indexPath().string(), "4 raster .gfwx", mcts::PyramidLines(options.zoom, written),
                            error))
    return false;
  // The use is added up only now because the index has to exist before its size on disk can count.
  mcts::DiskUse use;
  for (const tile_descriptor_t& tile : written) {
    char key[kTileKeyBufferSize];
    FormatTileKey(tile, key, sizeof(key));
    use.Add(folder / (std::string(key) + ".gfwx"));
  }
  use.Add(output.indexPath());
  use.Add(folder / mcts::kDatasetMarker);
  report->files = use.files;
  report->allocated = use.allocated;
  return output.Commit(error);
}

}  // namespace elevation2mcts
