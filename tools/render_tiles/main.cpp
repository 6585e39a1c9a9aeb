// render_tiles: renders tiles of map datasets with a compiled style to PNG files, through
// the map view's own tile routine and renderer.
//
//   render_tiles --style STYLE.mbs.gz --schema osm.json --dataset A.mcts [--dataset B.mcts]
//                --out DIR [--scale S] [--font FILE.ttf]...
//                (--tile Z/X/Y)... | --zoom Z [--bbox MINLON,MINLAT,MAXLON,MAXLAT]
//                | --frame LON,LAT --zoom Z [--rotation DEGREES] [--size WxH]
//
// With --zoom alone, every tile of the zoom that the datasets cover is rendered. Each
// tile goes to DIR/Z_X_Y.png. With --frame, one whole map view of WxH points (800x600)
// centred there is drawn as the map view draws it (tiles, point icons, every world copy)
// and goes to DIR/frame_Z_LON_LAT.png. The exit status is 1 when any tile fails.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/maponly/MapOnlyScene.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tools/render_tiles/TileBatch.h"

namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool WritePng(const std::string& path, const rendertiles::RenderedTile& tile) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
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
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: render_tiles --style FILE --schema FILE --dataset FILE... --out DIR [--scale S]\n"
               "                    [--font FILE]... (--tile Z/X/Y)... | --zoom Z [--bbox W,S,E,N]\n"
               "                    | --frame LON,LAT --zoom Z [--rotation DEGREES] [--size WxH]\n");
  return 2;
}

// Frames wait this long at most for all their tiles.
constexpr double kFrameSeconds = 120;

int RenderFrame(const rendertiles::Options& options, const maponly::Camera& camera, double width, double height,
                const std::string& out) {
  ui::DeviceOptions screen = ui::DeviceOptions::current();
  screen.screenWidth = width;
  screen.screenHeight = height;
  screen.screenScale = options.scale;
  ui::DeviceOptions::setCurrent(screen);
  maponly::Sources sources{options.stylePath, options.schemaPath, options.datasetPaths, options.fontPaths};
  auto parent = ui::View::create({{0, 0}, {width, height}});
  std::string error;
  std::shared_ptr<MapView> view = maponly::ShowMap(*parent, sources, camera, &error);
  if (!view) {
    std::fprintf(stderr, "render_tiles: %s\n", error.c_str());
    return 1;
  }
  const bool complete = maponly::RunUntilFrameComplete(*view, kFrameSeconds);
  std::shared_ptr<ui::Image> image = maponly::Snapshot(*view);
  char name[96];
  std::snprintf(name, sizeof name, "/frame_%u_%.6f_%.6f.png", camera.zoom, camera.lon, camera.lat);
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const std::string path = out + name;
  if (!image || !image->writePNG(path)) {
    std::fprintf(stderr, "render_tiles: cannot write %s\n", path.c_str());
    return 1;
  }
  if (!complete) {
    std::fprintf(stderr, "render_tiles: the frame was not complete after %g s\n", kFrameSeconds);
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rendertiles::Options options;
  std::string out;
  std::vector<tile_descriptor_t> tiles;
  int zoom = -1;
  bool haveBox = false;
  double box[4] = {};
  bool frame = false;
  maponly::Camera camera;
  double frameWidth = 800, frameHeight = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--style") {
      options.stylePath = value;
    } else if (arg == "--schema") {
      options.schemaPath = value;
    } else if (arg == "--dataset") {
      options.datasetPaths.push_back(value);
    } else if (arg == "--font") {
      options.fontPaths.push_back(value);
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--scale") {
      options.scale = std::atof(value);
    } else if (arg == "--zoom") {
      zoom = std::atoi(value);
    } else if (arg == "--tile") {
      unsigned z = 0;
      int x = 0, y = 0;
      if (std::sscanf(value, "%u/%d/%d", &z, &x, &y) != 3 || z > 24) return Usage();
      tiles.push_back({z, x, y});
    } else if (arg == "--frame") {
      if (std::sscanf(value, "%lf,%lf", &camera.lon, &camera.lat) != 2 || !(std::abs(camera.lat) <= 90) ||
          !(std::abs(camera.lon) <= 180))
        return Usage();
      frame = true;
    } else if (arg == "--rotation") {
      camera.rotation = std::atof(value);
    } else if (arg == "--size") {
      if (std::sscanf(value, "%lfx%lf", &frameWidth, &frameHeight) != 2 || !(frameWidth >= 1) ||
          !(frameHeight >= 1) || frameWidth > 8192 || frameHeight > 8192)
        return Usage();
    } else if (arg == "--bbox") {
      if (std::sscanf(value, "%lf,%lf,%lf,%lf", &box[0], &box[1], &box[2], &box[3]) != 4) return Usage();
      haveBox = true;
    } else {
      return Usage();
    }
  }
  if (options.stylePath.empty() || options.schemaPath.empty() || options.datasetPaths.empty() || out.empty() ||
      !(options.scale > 0) || (tiles.empty() && (zoom < 0 || zoom > 24)))
    return Usage();
  if (options.fontPaths.empty()) options.fontPaths.push_back(kDefaultFont);
  if (frame) {
    if (zoom < 0 || !tiles.empty() || haveBox) return Usage();
    camera.zoom = static_cast<uint32_t>(zoom);
    return RenderFrame(options, camera, frameWidth, frameHeight, out);
  }

  rendertiles::TileBatch batch;
  std::string error;
  if (!batch.open(options, &error)) {
    std::fprintf(stderr, "render_tiles: %s\n", error.c_str());
    return 1;
  }
  if (tiles.empty()) {
    if (haveBox) {
      const tile_descriptor_t a = rendertiles::TileAtLonLat(zoom, box[0], box[1]);
      const tile_descriptor_t b = rendertiles::TileAtLonLat(zoom, box[2], box[3]);
      for (int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x)
        for (int32_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y)
          tiles.push_back({static_cast<uint32_t>(zoom), x, y});
    } else {
      tiles = batch.tilesAtZoom(zoom);
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  int failures = 0;
  for (const tile_descriptor_t& tile : tiles) {
    rendertiles::RenderedTile rendered;
    const std::string path =
        out + "/" + std::to_string(tile.zoom) + "_" + std::to_string(tile.x) + "_" + std::to_string(tile.y) + ".png";
    if (!batch.render(tile, &rendered, &error) || !WritePng(path, rendered)) {
      std::fprintf(stderr, "render_tiles: %u/%d/%d: %s\n", tile.zoom, tile.x, tile.y,
                   error.empty() ? "cannot write the PNG file" : error.c_str());
      ++failures;
      continue;
    }
    std::printf("%s (%zu data tiles)\n", path.c_str(), rendered.dataTiles);
  }
  return failures ? 1 : 0;
}
