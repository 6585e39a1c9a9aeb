// Neighbouring visual tiles of the Monaco sample, each rendered on its own with the
// standard style through the tile routine and the OpenGL renderer: every text whose
// drawing (its halo included) reaches over the edge between two of them is drawn by both,
// at the same place, so no label is cut off at a tile's edge, and no tile draws two texts
// over one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/WorldCoordinates.h"
#include "data/FilterParser.h"
#include "data/mcts/MCTSDataProvider.h"
#include "mapview/OpenGLRenderer.h"
#include "mapview/TileRender.h"
#include "platform/ui/GLContext.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/style/StyleTestSupport.h"

namespace {

const std::string kBundle = ORVANTA_BUNDLE_DIR;

struct Drawn {
  std::vector<LabelRenderer::DrawnText> texts;
  float tile = 256;  // the tile's size in pixels
};

class TileEdgeLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    schema_ = styletest::OsmSchema();
    ASSERT_NE(schema_, nullptr);
    loader_ = StyleLoader::Create(kBundle + "/styles/osm.standard/osm.standard.mbs.gz", schema_);
    ASSERT_NE(loader_, nullptr);
    stylesheet_ = BuildStylesheet(loader_.get(), 1);
    ASSERT_NE(stylesheet_, nullptr);
    for (const char* name : {"monaco_base", "ov_city"}) {
      RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(kBundle + "/sample-data/monaco/" + name + ".mcts"));
      provider->metadata = schema_;
      ASSERT_TRUE(provider->Open()) << name;
      providers_.push_back(provider);
    }
    ASSERT_NO_FATAL_FAILURE(CreateRenderer(1));
  }
  void TearDown() override {
    DestroyRenderer();
    ui::GLContext::setCurrentContext(nullptr);
    styletest::Free(stylesheet_);
  }

  // The tile renderer at a screen's scale (2 or 3: tiles of 512 or 768 pixels, as phones
  // draw them).
  void CreateRenderer(double scale) {
    DestroyRenderer();
    OpenGLRenderer::Host host;
    host.tileFinishedRendering = [](tile_t*) {};
    host.bgColorTile = Color(0.95f, 0.93f, 0.88f, 1);
    // The style's sprites, as the map view hands them over: plates have their size.
    host.getSprite = [this](const char* name) { return FindStylesheetSprite(stylesheet_, name); };
    testing::internal::CaptureStdout();
    renderer_ = OpenGLRenderer::Create(scale, host);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(renderer_, nullptr);
    tileSize_ = static_cast<float>(OpenGLRenderer::TileSizeForScale(scale));
    renderer_->loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    renderer_->loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    for (auto& [name, sprite] : stylesheet_->sprites) renderer_->loadSprite(sprite);
    renderer_->labelRenderer().recordDrawnTexts(true);
  }
  void DestroyRenderer() {
    if (renderer_ && stylesheet_) {
      for (auto& [name, sprite] : stylesheet_->sprites) renderer_->unloadSprite(sprite);
    }
    renderer_.reset();
  }

  Drawn Render(const tile_descriptor_t& descriptor) {
    tile_t tile;
    tile.descriptor = descriptor;
    tile.bounds = TileWorldBounds(descriptor);
    const Bounds2Cd box = {{{static_cast<double>(tile.bounds.b[0].x), static_cast<double>(tile.bounds.b[0].y)},
                            {std::nextafter(static_cast<double>(tile.bounds.b[1].x) + 1, 0.0),
                             std::nextafter(static_cast<double>(tile.bounds.b[1].y) + 1, 0.0)}}};
    for (const RefPtr<MCTSDataProvider>& provider : providers_) {
      if (static_cast<int32_t>(descriptor.zoom) < provider->minZoom) continue;
      provider->EnumerateTilesInBounds(
          [&](tile_descriptor_t dataTile) {
            if (RefPtr<MapData> data = provider->LoadTile(dataTile)) {
              if (data->kind == kMapDataVector) provider->LoadAux(static_cast<VectorMapData&>(*data));
              tile.data.push_back(data);
            }
            return false;
          },
          box);
    }
    tile.tileData = renderer_->allocTileData();
    tile.state = kTileRendering;
    TileRenderSettings settings;
    settings.stylesheet = stylesheet_;
    settings.properRenderingOrder = true;
    settings.wayTextFilter = kLabelledWaysFilter;
    settings.poiTextFilter = kLabelledPointsFilter;
    RenderTile(*renderer_, &tile, settings, filters_);
    Drawn drawn{renderer_->labelRenderer().drawnTexts(), tileSize_};
    renderer_->releaseTileData(tile.tileData);
    return drawn;
  }

  MetadataSet* schema_ = nullptr;
  std::unique_ptr<StyleLoader> loader_;
  stylesheet_t* stylesheet_ = nullptr;
  std::vector<RefPtr<MCTSDataProvider>> providers_;
  std::unique_ptr<OpenGLRenderer> renderer_;
  float tileSize_ = 256;
  TileLabelFilters filters_;
};

// Whether the box, in pixels of a tile, overlaps the tile dx, dy tiles away from it.
bool Overlaps(const pf::Box& box, float tile, int dx, int dy) {
  const float x0 = tile * static_cast<float>(dx), y0 = tile * static_cast<float>(dy);
  return box.max().x > x0 + 0.5f && box.min().x < x0 + tile - 0.5f && box.max().y > y0 + 0.5f &&
         box.min().y < y0 + tile - 0.5f;
}

// Whether a text drawn by a tile shows both in it and in the neighbour dx, dy away.
bool ReachesInto(const pf::Box& box, float tile, int dx, int dy) {
  return Overlaps(box, tile, 0, 0) && Overlaps(box, tile, dx, dy);
}

// The texts of one tile whose drawing reaches into the other and are not drawn there at
// the same place.
std::vector<std::string> CutTexts(const Drawn& from, const Drawn& to, int dx, int dy) {
  std::vector<std::string> cut;
  const float ox = from.tile * static_cast<float>(dx), oy = from.tile * static_cast<float>(dy);
  for (const LabelRenderer::DrawnText& text : from.texts) {
    if (!ReachesInto(text.drawn, from.tile, dx, dy)) continue;
    bool found = false;
    for (const LabelRenderer::DrawnText& other : to.texts) {
      found |= other.text == text.text && std::abs(other.box.min().x + ox - text.box.min().x) < 0.05f &&
               std::abs(other.box.min().y + oy - text.box.min().y) < 0.05f;
    }
    if (!found) {
      std::ostringstream out;
      out << "\"" << text.text << "\" at " << text.box.min().x << "," << text.box.min().y;
      for (const LabelRenderer::DrawnText& other : to.texts)
        if (other.text == text.text)
          out << " [other " << other.box.min().x + ox << "," << other.box.min().y + oy << "]";
      cut.push_back(out.str());
    }
  }
  return cut;
}

// The pairs of texts or plates drawn by one tile over one another: a glyph box of one
// overlaps one of the other's by more than the half pixel a plate moves when it is
// snapped to whole pixels after its place was decided.
std::vector<std::string> OverlappingTexts(const Drawn& drawn) {
  std::vector<std::string> pairs;
  const auto overlap = [](const pf::Box& a, const pf::Box& b) {
    return std::min(a.max().x, b.max().x) - std::max(a.min().x, b.min().x) > 0.5f &&
           std::min(a.max().y, b.max().y) - std::max(a.min().y, b.min().y) > 0.5f;
  };
  for (size_t i = 0; i < drawn.texts.size(); ++i) {
    for (size_t j = i + 1; j < drawn.texts.size(); ++j) {
      const LabelRenderer::DrawnText& a = drawn.texts[i];
      const LabelRenderer::DrawnText& b = drawn.texts[j];
      const bool meet = std::any_of(a.boxes.begin(), a.boxes.end(), [&](const pf::Box& p) {
        return std::any_of(b.boxes.begin(), b.boxes.end(), [&](const pf::Box& q) { return overlap(p, q); });
      });
      if (meet) pairs.push_back("\"" + a.text + "\" and \"" + b.text + "\"");
    }
  }
  return pairs;
}

// Checks every pair of neighbours in a block of size by size tiles around the place at each
// zoom, each tile drawn once, for the texts or for the plates, and that no tile draws
// two texts or plates over one another; returns how many of them reach over an inner edge.
size_t ExpectWholeOverEveryEdge(const std::function<Drawn(const tile_descriptor_t&)>& render, Vec2Ci place,
                                const std::vector<uint32_t>& zooms, bool shields, int32_t size = 3) {
  size_t edgeLabels = 0;
  for (uint32_t zoom : zooms) {
    const int32_t cx = static_cast<int32_t>(place.x >> (32 - zoom));
    const int32_t cy = static_cast<int32_t>(place.y >> (32 - zoom));
    std::vector<std::vector<Drawn>> block(static_cast<size_t>(size));
    for (int32_t j = 0; j < size; ++j) {
      for (int32_t i = 0; i < size; ++i) {
        Drawn drawn = render({zoom, cx - size / 2 + i, cy - size / 2 + j});
        EXPECT_EQ(OverlappingTexts(drawn), std::vector<std::string>{}) << "zoom " << zoom << ", tile " << i << "," << j;
        std::erase_if(drawn.texts, [&](const LabelRenderer::DrawnText& text) { return text.shield != shields; });
        block[j].push_back(std::move(drawn));
      }
    }
    for (int32_t j = 0; j < size; ++j) {
      for (int32_t i = 0; i < size; ++i) {
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
          if (i + dx >= size || j + dy >= size) continue;
          const Drawn& a = block[j][i];
          const Drawn& b = block[j + dy][i + dx];
          for (const LabelRenderer::DrawnText& text : a.texts) edgeLabels += ReachesInto(text.drawn, a.tile, dx, dy);
          EXPECT_EQ(CutTexts(a, b, dx, dy), std::vector<std::string>{})
              << "zoom " << zoom << ", tile " << i << "," << j << " to its neighbour " << dx << "," << dy;
          EXPECT_EQ(CutTexts(b, a, -dx, -dy), std::vector<std::string>{})
              << "zoom " << zoom << ", tile " << i + dx << "," << j + dy << " to its neighbour " << -dx << "," << -dy;
        }
      }
    }
  }
  return edgeLabels;
}

// Road-number plates along the ways of the sample, where its numbered roads run.
TEST_F(TileEdgeLabels, PlatesOverAnEdgeAreDrawnWholeByBothNeighbours) {
  const auto render = [this](const tile_descriptor_t& tile) { return Render(tile); };
  size_t edgePlates = 0;
  for (const auto& [lon, lat] : {std::pair{7.4236, 43.7347}, std::pair{7.4180, 43.7290}, std::pair{7.4400, 43.7500}})
    edgePlates += ExpectWholeOverEveryEdge(render, LonLatToWorldCi(lon, lat), {13u, 14u, 15u, 16u, 17u}, true);
  // The blocks have plates over their inner edges at all: the check above is not empty.
  EXPECT_GT(edgePlates, 3u);
}

// Blocks of tiles at a screen's scale. Around the harbour, as phones show it (tiles of
// 512 and 768 pixels over 8 by 8 tiles, from the zoom of the town names to the streets'),
// streets come from both the base map and the city map, in data tiles of different sizes:
// where the same name from each meets near a tile's corner, a neighbour that lacks the
// smaller data tile must still decide it as the tile that has it; and where a street
// name's halo alone reaches over the edge of its data tile, the tile across lacks the
// name and would cut the halo off.
TEST_F(TileEdgeLabels, TextsOverAnEdgeAreDrawnWholeByBothNeighbours) {
  struct Block {
    double scale;
    double lon, lat;
    std::vector<uint32_t> zooms;
    int32_t size;
    size_t edgeTexts;  // at least this many texts reach over the block's inner edges
  };
  const Block blocks[] = {{1, 7.4236, 43.7347, {16u, 17u}, 3, 5},
                          {2, 7.4250, 43.7350, {14u, 15u, 16u, 17u}, 8, 40},
                          {3, 7.4250, 43.7350, {14u, 15u, 16u, 17u}, 8, 40}};
  const auto render = [this](const tile_descriptor_t& tile) { return Render(tile); };
  for (const Block& block : blocks) {
    SCOPED_TRACE(testing::Message() << "scale " << block.scale << " at " << block.lon << "," << block.lat);
    ASSERT_NO_FATAL_FAILURE(CreateRenderer(block.scale));
    const size_t edgeTexts =
        ExpectWholeOverEveryEdge(render, LonLatToWorldCi(block.lon, block.lat), block.zooms, false, block.size);
    // The block has texts over its inner edges at all: the check above is not empty.
    EXPECT_GT(edgeTexts, block.edgeTexts);
  }
}

// The town name beside the harbour at zoom 14 lies over the edge between two tiles and
// within a few pixels of another edge: both tiles draw it, at the same place, whatever
// the screen's scale.
TEST_F(TileEdgeLabels, TheTownNameBesideTheHarbourIsDrawnAtZoom14) {
  const Vec2Ci harbour = LonLatToWorldCi(7.4250, 43.7350);
  const int32_t x = static_cast<int32_t>(harbour.x >> 18), y = static_cast<int32_t>(harbour.y >> 18) + 1;
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    ASSERT_NO_FATAL_FAILURE(CreateRenderer(scale));
    const Drawn left = Render({14u, x, y}), right = Render({14u, x + 1, y});
    const auto name = [](const Drawn& drawn) {
      for (const LabelRenderer::DrawnText& text : drawn.texts)
        if (text.text == "MONTE-CARLO" && Overlaps(text.drawn, drawn.tile, 0, 0)) return text.box.min();
      return Vec2<float>{std::nanf(""), std::nanf("")};
    };
    const Vec2<float> a = name(left), b = name(right);
    ASSERT_FALSE(std::isnan(a.x) || std::isnan(b.x)) << "left " << a.x << ", right " << b.x;
    EXPECT_NEAR(a.x, b.x + left.tile, 0.05f);
    EXPECT_NEAR(a.y, b.y, 0.05f);
  }
}

}  // namespace
