// render_tiles: renders tiles of map datasets with a compiled style to PNG files, through
// the map view's own tile routine and renderer (see kHelp below for the command line).
//
// With --zoom alone, every tile of the zoom that the datasets cover is rendered. Each
// tile goes to DIR/Z_X_Y.png. With --frame, one whole map view of WxH points (800x600)
// centred there is drawn as the map view draws it (tiles, point icons, every world copy)
// and goes to DIR/frame_Z_LON_LAT.png. The exit status is 1 when any tile fails or lacks
// a data tile that cannot be read, 2 for a command line it cannot use.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/maponly/MapOnlyScene.h"
#include "base/WorldCoordinates.h"
#include "data/TileGrid.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tools/cli/CommandLine.h"
#include "tools/mcts_index/Progress.h"
#include "tools/render_tiles/TileBatch.h"

namespace {

constexpr const char* kTool = "render_tiles";

constexpr char kHelp[] =
    "usage: render_tiles --style FILE --schema FILE --dataset FILE... --out DIR [options]\n"
    "                    (--tile Z/X/Y)... | --zoom Z [--bbox W,S,E,N]\n"
    "                    | --frame LON,LAT --zoom Z [--rotation DEGREES] [--size WxH]\n"
    "\n"
    "Renders map tiles of MCTS datasets with a compiled style into PNG files in DIR.\n"
    "\n"
    "  --style FILE        the compiled style (.mbs or .mbs.gz)\n"
    "  --schema FILE       the datasets' tag schema (.json)\n"
    "  --dataset FILE      an MCTS index; give it again for more datasets, drawn in order\n"
    "  --out DIR           where the pictures go (made when missing)\n"
    "  --tile Z/X/Y        one tile, written as DIR/Z_X_Y.png; give it again for more\n"
    "  --zoom Z            every tile of zoom Z (0 to 24) that the datasets cover\n"
    "  --bbox W,S,E,N      with --zoom: only the tiles over this box, in degrees\n"
    "  --frame LON,LAT     with --zoom: one whole map view centred there, written as\n"
    "                      DIR/frame_Z_LON_LAT.png\n"
    "  --rotation DEGREES  the frame's rotation (0)\n"
    "  --size WxH          the frame's size in points, 1 to 8192 each (800x600)\n"
    "  --scale S           device pixels per point, above 0 up to 8 (1)\n"
    "  --font FILE         a label font; give it again for more (DejaVu Sans and its bold)\n"
    "  --max-tiles N       refuse when more tiles than N would be rendered (default 1000000)\n"
    "  -h, --help          this help\n"
    "\n"
    "Each written picture's path goes to the standard output; on a terminal a progress bar\n"
    "stands in for the list. The exit status is 0 when every picture was written, 1 when a\n"
    "tile failed or lacks a data tile that cannot be read, 2 for a command line it cannot use.\n";

// Returns true only when libpng has finished and the file has closed without error. libpng reports
// a failure by jumping back to the setjmp below, so no object with a destructor may be created in
// the block after it. A write that fails part way leaves its partial file behind.
bool WritePng(const std::string& path, const rendertiles::RenderedTile& tile) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // setjmp gives 0 on the first pass, which enters the block. After a libpng error it returns
  // again with a non-zero value and the block is skipped. ok is still false then, because it is
  // set only after the last libpng call.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, tile.width, tile.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < tile.height; ++y)
      png_write_row(png, const_cast<png_bytep>(&tile.rgba[static_cast<size_t>(y) * tile.width * 4]));
    png_write_end(png, nullptr);
    ok = true;
  }
  // Success, a failed allocation and a jump out of libpng all come through here, so the structs
  // are released on every path. libpng accepts null pointers in this call.
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that the file is closed even when ok is false. Its result counts
  // because buffered bytes may fail to reach the disk only at this point.
  return std::fclose(file) == 0 && ok;
}

// "A<sep>B" as two numbers.
bool ParsePair(std::string_view text, char separator, double* a, double* b) {
  // Splits at the first separator: "800x600" with 'x' gives "800" and "600". *a may already be
  // changed when the second number fails, so callers must give up on false.
  const size_t at = text.find(separator);
  return at != std::string_view::npos && cli::ParseNumber(text.substr(0, at), a) &&
         cli::ParseNumber(text.substr(at + 1), b);
}

// "Z/X/Y" of a tile that exists at its zoom.
bool ParseTile(std::string_view text, tile_descriptor_t* tile) {
  const size_t first = text.find('/');
  // Passing npos on avoids a find from npos + 1, which wraps to 0 and would search from the start
  // again.
  const size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  uint32_t z = 0;
  if (!cli::ParseNumberIn<uint32_t>(text.substr(0, first), 0, 24, &z)) return false;
  // The last valid index on either axis: 0 at zoom 0, 3 at zoom 2 and 16777215 at zoom 24, which
  // still fits an int32_t.
  const int32_t last = static_cast<int32_t>((uint32_t{1} << z) - 1);
  int32_t x = 0, y = 0;
  // For "16/34000/22000" first is 2 and second is 8, so x is the 5 characters from position 3.
  // *tile is written only once all three parts are valid.
  if (!cli::ParseNumberIn<int32_t>(text.substr(first + 1, second - first - 1), 0, last, &x) ||
      !cli::ParseNumberIn<int32_t>(text.substr(second + 1), 0, last, &y))
    return false;
  *tile = {z, x, y};
  return true;
}

// What Parse collects, set up with the values that hold when an option is not given. Options with
// a single value keep the last one given, while --tile, --dataset and --font add to a list.
struct CommandLine {
  rendertiles::Options options;
  std::string out;
  std::vector<tile_descriptor_t> tiles;
  // -1 stands for no --zoom, since 0 is a valid zoom.
  int zoom = -1;
  bool haveBox = false;
  double box[4] = {};
  bool frame = false;
  // Parsing fills in the centre and the rotation. The zoom is copied in by main afterwards, as
  // --zoom may come before or after --frame.
  maponly::Camera camera;
  double frameWidth = 800, frameHeight = 600;
  uint64_t maxTiles = cli::kDefaultMaxTiles;
};

enum class Parsed { kRun, kHelp, kBad };

// Reads the options in one pass, then checks how they fit together, since they may come in any
// order. The first error ends the parse with its message in *problem. Help returns at once too, so
// it wins over required options that are absent, but not over a bad option that stands before it.
Parsed Parse(int argc, char** argv, CommandLine* c, std::string* problem) {
  cli::Arguments args(argc, argv);
  std::string_view arg, value;
  while (args.Next(&arg)) {
    if (arg == "-h" || arg == "--help") return Parsed::kHelp;
    // ParseMaxTiles takes the value from args itself, so this option must be handled before the
    // general code below takes one.
    if (arg == "--max-tiles") {
      if (!cli::ParseMaxTiles(args, &c->maxTiles, problem)) return Parsed::kBad;
      continue;
    }
    static constexpr std::string_view kValued[] = {"--style", "--schema",   "--dataset", "--font",
                                                   "--out",   "--scale",    "--zoom",    "--tile",
                                                   "--frame", "--rotation", "--size",    "--bbox"};
    // The name is checked before a value is taken, so a mistyped last option is reported as
    // unknown and not as lacking a value.
    if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued)) {
      *problem = "unknown option " + std::string(arg);
      return Parsed::kBad;
    }
    if (!args.Value(&value)) {
      *problem = std::string(arg) + " needs a value";
      return Parsed::kBad;
    }
    const std::string wrong = "bad " + std::string(arg) + " \"" + std::string(value) + "\": ";
    if (arg == "--style") {
      c->options.stylePath = value;
    } else if (arg == "--schema") {
      c->options.schemaPath = value;
    } else if (arg == "--dataset") {
      c->options.datasetPaths.emplace_back(value);
    } else if (arg == "--font") {
      c->options.fontPaths.emplace_back(value);
    } else if (arg == "--out") {
      c->out = value;
    } else if (arg == "--scale") {
      // The range is a negated positive test because every comparison with NaN is false: NaN is
      // refused here, while "scale <= 0 || scale > 8" would let it through. The other ranges below
      // are written the same way.
      if (!cli::ParseNumber(value, &c->options.scale) || !(c->options.scale > 0 && c->options.scale <= 8)) {
        *problem = wrong + "a number above 0 up to 8";
        return Parsed::kBad;
      }
    } else if (arg == "--zoom") {
      if (!cli::ParseNumberIn(value, 0, 24, &c->zoom)) {
        *problem = wrong + "a whole number from 0 to 24";
        return Parsed::kBad;
      }
    } else if (arg == "--tile") {
      tile_descriptor_t tile{};
      if (!ParseTile(value, &tile)) {
        *problem = wrong + "Z/X/Y with Z from 0 to 24 and X, Y from 0 to 2^Z - 1";
        return Parsed::kBad;
      }
      c->tiles.push_back(tile);
    } else if (arg == "--frame") {
      if (!ParsePair(value, ',', &c->camera.lon, &c->camera.lat) || !(std::abs(c->camera.lat) <= 90) ||
          !(std::abs(c->camera.lon) <= 180)) {
        *problem = wrong + "LON,LAT in degrees";
        return Parsed::kBad;
      }
      c->frame = true;
    } else if (arg == "--rotation") {
      if (!cli::ParseNumber(value, &c->camera.rotation) || !std::isfinite(c->camera.rotation)) {
        *problem = wrong + "a number of degrees";
        return Parsed::kBad;
      }
    } else if (arg == "--size") {
      if (!ParsePair(value, 'x', &c->frameWidth, &c->frameHeight) || !(c->frameWidth >= 1 && c->frameWidth <= 8192) ||
          !(c->frameHeight >= 1 && c->frameHeight <= 8192)) {
        *problem = wrong + "WxH, each from 1 to 8192";
        return Parsed::kBad;
      }
    } else if (arg == "--bbox") {
      double* b = c->box;
      if (!cli::ParseBox(value, b) || !(std::abs(b[0]) <= 180 && std::abs(b[2]) <= 180) ||
          !(std::abs(b[1]) <= 90 && std::abs(b[3]) <= 90)) {
        *problem = wrong + "W,S,E,N in degrees";
        return Parsed::kBad;
      }
      c->haveBox = true;
    }
  }
  // Only the first gap in this order is named. An option given with an empty value counts as
  // missing too.
  const char* missing = c->options.stylePath.empty()      ? "--style"
                        : c->options.schemaPath.empty()   ? "--schema"
                        : c->options.datasetPaths.empty() ? "--dataset"
                        : c->out.empty()                  ? "--out"
                                                          : nullptr;
  if (missing) {
    *problem = std::string("missing ") + missing;
    return Parsed::kBad;
  }
  // A frame needs a zoom and nothing that picks tiles. Otherwise exactly one of --tile and --zoom
  // must be given: the equality below is true both when neither is there (true == true) and when
  // both are (false == false).
  if (c->frame) {
    if (c->zoom < 0 || !c->tiles.empty() || c->haveBox) {
      *problem = "--frame takes --zoom, and neither --tile nor --bbox";
      return Parsed::kBad;
    }
  } else if (c->tiles.empty() == (c->zoom < 0)) {
    *problem = "give either --tile or --zoom";
    return Parsed::kBad;
  } else if (c->haveBox && c->zoom < 0) {
    *problem = "--bbox needs --zoom";
    return Parsed::kBad;
  }
  return Parsed::kRun;
}

// Frames wait this long at most for all their tiles.
constexpr double kFrameSeconds = 120;

// Shows the map on a screen of the wanted size, waits for its tiles and saves a snapshot. A frame
// that timed out or lacks data tiles is still written and its path still printed; the messages and
// the status of 1 tell it apart from a complete one.
int RenderFrame(const rendertiles::Options& options, const maponly::Camera& camera, double width, double height,
                const std::string& out) {
  // The size and scale must be current before the views below are created. Fields that are not set
  // here keep their present values.
  ui::DeviceOptions screen = ui::DeviceOptions::current();
  screen.screenWidth = width;
  screen.screenHeight = height;
  screen.screenScale = options.scale;
  ui::DeviceOptions::setCurrent(screen);
  maponly::Sources sources{options.stylePath, options.schemaPath, options.datasetPaths, options.fontPaths};
  sources.properRenderingOrder = options.properRenderingOrder;
  auto parent = ui::View::create({{0, 0}, {width, height}});
  std::string error;
  std::shared_ptr<MapView> view = maponly::ShowMap(*parent, sources, camera, &error);
  if (!view) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 1;
  }
  const bool complete = maponly::RunUntilFrameComplete(*view, kFrameSeconds);
  std::shared_ptr<ui::Image> image = maponly::Snapshot(*view);
  char name[96];
  // The name begins with the slash that joins it to out: zoom 14 at 7.42, 43.73 gives
  // /frame_14_7.420000_43.730000.png. Within the ranges Parse accepts it has at most 36
  // characters, well inside the buffer.
  std::snprintf(name, sizeof name, "/frame_%u_%.6f_%.6f.png", camera.zoom, camera.lon, camera.lat);
  std::error_code ec;
  // A failure here gets no message of its own; the write below then fails and names the path.
  std::filesystem::create_directories(out, ec);
  const std::string path = out + name;
  if (!image || !image->writePNG(path)) {
    std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
    return 1;
  }
  int status = 0;
  if (!complete) {
    std::fprintf(stderr, "%s: the frame was not complete after %g s\n", kTool, kFrameSeconds);
    status = 1;
  }
  for (const TileID& tile : view->failedDataTiles()) {
    // The cast gives null for a provider of another type, and the message then has no path to
    // name. A dataset that has both parts is reported by its MBT path.
    auto* provider = dynamic_cast<MCTSDataProvider*>(tile.provider.get());
    const int part = provider && provider->HasPart(kMCTSPartMBT) ? kMCTSPartMBT : kMCTSPartRaster;
    std::fprintf(stderr, "%s: cannot read the map tile %s\n", kTool,
                 provider ? provider->GetTilePath(tile.tile, part).c_str() : "of a dataset");
    status = 1;
  }
  std::printf("%s\n", path.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine c;
  std::string problem;
  switch (Parse(argc, argv, &c, &problem)) {
    case Parsed::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case Parsed::kBad:
      return cli::UsageError(kTool, problem);
    case Parsed::kRun:
      break;
  }
  rendertiles::Options& options = c.options;
  // Fonts given with --font replace the defaults and are not added to them.
  if (options.fontPaths.empty())
    options.fontPaths.assign(std::begin(maponly::kDefaultFonts), std::end(maponly::kDefaultFonts));
  if (c.frame) {
    c.camera.zoom = static_cast<uint32_t>(c.zoom);
    return RenderFrame(options, c.camera, c.frameWidth, c.frameHeight, c.out);
  }

  // The count comes before anything is listed: a slip of --zoom or --bbox must not run
  // for minutes into gigabytes first.
  const auto zoom = static_cast<uint32_t>(std::max(c.zoom, 0));
  tile_descriptor_t first{}, last{};
  if (c.haveBox) {
    // Corners as a box, so that an east edge at 180 degrees stays on the last column.
    const Bounds2Cd world = LonLatBoundsToWorld(std::min(c.box[0], c.box[2]), std::min(c.box[1], c.box[3]),
                                                std::max(c.box[0], c.box[2]), std::max(c.box[1], c.box[3]));
    // This must come before the casts in corner below: Parse accepts latitudes up to the poles,
    // and converting a double that is not finite to an integer is undefined.
    for (double v : {world.b[0].x, world.b[0].y, world.b[1].x, world.b[1].y}) {
      if (!std::isfinite(v)) return cli::UsageError(kTool, "bad --bbox: a corner lies off the map");
    }
    auto corner = [](double x, double y) { return Vec2Ci{static_cast<uint32_t>(x), static_cast<uint32_t>(y)}; };
    const tile_descriptor_t a = TileAtWorldPoint(zoom, corner(world.b[0].x, world.b[0].y));
    const tile_descriptor_t b = TileAtWorldPoint(zoom, corner(world.b[1].x, world.b[1].y));
    // Sorting each axis makes first the smaller index on both, whichever way the corners map to
    // tiles. The count and the loops that list the box rely on it.
    first = {zoom, std::min(a.x, b.x), std::min(a.y, b.y)};
    last = {zoom, std::max(a.x, b.x), std::max(a.y, b.y)};
    // Both ends count: x from 5 to 7 and y from 3 to 4 give 3 * 2 = 6. The product needs 64 bits,
    // as zoom 24 has 2^48 tiles in all.
    const uint64_t count = (uint64_t(last.x - first.x) + 1) * (uint64_t(last.y - first.y) + 1);
    if (count > c.maxTiles) {
      std::fprintf(stderr, "%s: %s\n", kTool,
                   cli::TooManyTiles("the box holds " + std::to_string(count) + " tiles", zoom, c.maxTiles).c_str());
      return 1;
    }
  } else if (c.tiles.size() > c.maxTiles) {
    std::fprintf(stderr, "%s: %zu tiles asked for, more than the limit of %llu; raise it with --max-tiles\n", kTool,
                 c.tiles.size(), static_cast<unsigned long long>(c.maxTiles));
    return 1;
  }

  rendertiles::TileBatch batch;
  std::string error;
  if (!batch.open(options, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 1;
  }
  std::vector<tile_descriptor_t> tiles = c.tiles;
  // Parse lets through either a list of tiles or a zoom, so an empty list means --zoom.
  if (tiles.empty()) {
    if (c.haveBox) {
      for (int32_t x = first.x; x <= last.x; ++x)
        for (int32_t y = first.y; y <= last.y; ++y) tiles.push_back({zoom, x, y});
    } else {
      // Without a box the number depends on the datasets, so it can be asked for only once the
      // batch is open. The estimate meets the limit before tilesAtZoom builds the real list.
      const uint64_t estimate = batch.estimateTilesAtZoom(zoom);
      if (estimate > c.maxTiles) {
        std::fprintf(stderr, "%s: %s\n", kTool,
                     cli::TooManyTiles("about " + std::to_string(estimate) + " tiles", zoom, c.maxTiles).c_str());
        return 1;
      }
      tiles = batch.tilesAtZoom(zoom);
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(c.out, ec);
  // On a terminal a bar stands in for the list of paths; a pipe or a file gets the list.
  const bool terminal = isatty(STDOUT_FILENO);
  mcts::Progress progress(terminal ? &std::cout : nullptr, true);
  progress.Start(c.out, tiles.size(), "tiles");
  int failures = 0;
  uint64_t done = 0, written = 0;
  for (const tile_descriptor_t& tile : tiles) {
    // Shows how many tiles were finished before this one; the Update after the loop brings it to
    // the full count. done includes failed tiles, written does not.
    progress.Update(done++);
    rendertiles::RenderedTile rendered;
    const std::string path =
        c.out + "/" + std::to_string(tile.zoom) + "_" + std::to_string(tile.x) + "_" + std::to_string(tile.y) + ".png";
    const bool ok = batch.render(tile, &rendered, &error);
    for (const std::string& file : rendered.unreadable)
      std::fprintf(stderr, "%s: cannot read the map tile %s\n", kTool, file.c_str());
    if (!ok || !WritePng(path, rendered)) {
      std::fprintf(stderr, "%s: %u/%d/%d: %s\n", kTool, tile.zoom, tile.x, tile.y,
                   !ok ? error.c_str() : "cannot write the PNG file");
      // A failed tile does not stop the run; the remaining ones are still tried.
      ++failures;
      continue;
    }
    ++written;
    // An incomplete tile has been written but also counts as a failure, so written and failures
    // can add up to more than the number of tiles.
    if (rendered.incomplete) {
      std::fprintf(stderr, "%s: %u/%d/%d: drawn without a data tile that cannot be read\n", kTool, tile.zoom, tile.x,
                   tile.y);
      ++failures;
    }
    if (!terminal) std::printf("%s (%zu data tiles)\n", path.c_str(), rendered.dataTiles);
  }
  progress.Update(done);
  if (terminal) progress.Line(std::to_string(written) + " tiles written to " + c.out);
  return failures ? 1 : 0;
}
