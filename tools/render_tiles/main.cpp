// render_tiles: renders tiles of map datasets with a compiled style to PNG files, through
// the map view's own tile routine and renderer.
//
//   render_tiles --style STYLE.mbs.gz --schema osm.json --dataset A.mcts [--dataset B.mcts]
//                --out DIR [--scale S] [--font FILE.ttf]...
//                (--tile Z/X/Y)... | --zoom Z [--bbox MINLON,MINLAT,MAXLON,MAXLAT]
//
// With --zoom alone, every tile of the zoom that the datasets cover is rendered. Each
// tile goes to DIR/Z_X_Y.png. The exit status is 1 when any tile fails.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/WorldCoordinates.h"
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
               "                    [--font FILE]... (--tile Z/X/Y)... | --zoom Z [--bbox W,S,E,N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  rendertiles::Options options;
  std::string out;
  std::vector<tile_descriptor_t> tiles;
  int zoom = -1;
  bool haveBox = false;
  double box[4] = {};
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
