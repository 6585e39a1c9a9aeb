// render_tiles over the Monaco sample datasets with the standard style, run as a user
// runs it: every tile of zoom 14 and the centre tiles of zooms 15 to 17 render without
// an error, and three tiles (sea, harbour, old town) match their golden images, which
// are kept in tests/tools/golden for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/GoldenImage.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRunner.h"

namespace {

const std::string kMonacoSamples = ORVANTA_BUNDLE_DIR "/sample-data/monaco/";

std::vector<std::string> BaseArgs(const std::string& out) {
  return {"--style",   ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz",
          "--schema",  ORVANTA_BUNDLE_DIR "/metadata/osm.json",
          "--dataset", kMonacoSamples + "monaco_base.mcts",
          "--dataset", kMonacoSamples + "ov_city.mcts",
          "--out",     out};
}

TEST(RenderTiles, MonacoZoom14AndCentreTilesRender) {
  testsupport::TempDir dir;
  std::vector<std::string> args = BaseArgs(dir.path().string());
  for (const char* tile : {"15/17059/20819", "16/34119/41639", "17/68239/83279"}) {
    args.push_back("--tile");
    args.push_back(tile);
  }
  testsupport::ToolResult centre = testsupport::RunTool(RENDER_TILES_PATH, args);
  EXPECT_EQ(centre.status, 0) << centre.err;
  EXPECT_EQ(centre.err, "");

  args = BaseArgs(dir.path().string());
  args.insert(args.end(), {"--zoom", "14"});
  testsupport::ToolResult zoom14 = testsupport::RunTool(RENDER_TILES_PATH, args);
  EXPECT_EQ(zoom14.status, 0) << zoom14.err;
  EXPECT_NE(zoom14.out.find(".png"), std::string::npos);
}

TEST(RenderTiles, GoldenTilesOfSeaHarbourAndOldTown) {
  testsupport::TempDir dir;
  struct Case {
    const char* tile;
    const char* file;
    const char* golden;
  };
  const Case cases[] = {
      {"15/17061/20818", "15_17061_20818.png", "monaco_sea"},
      {"16/34119/41638", "16_34119_41638.png", "monaco_harbour"},
      {"16/34119/41637", "16_34119_41637.png", "monaco_old_town"},
  };
  std::vector<std::string> args = BaseArgs(dir.path().string());
  for (const Case& c : cases) {
    args.push_back("--tile");
    args.push_back(c.tile);
  }
  testsupport::ToolResult result = testsupport::RunTool(RENDER_TILES_PATH, args);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const Case& c : cases) {
    testsupport::RgbaImage image;
    ASSERT_TRUE(testsupport::ReadPng(dir.file(c.file), &image)) << c.file;
    EXPECT_TRUE(
        testsupport::MatchesGolden(image, ORVANTA_TEST_DATA_DIR "/golden/" + std::string(c.golden) + ".png", {3, 200}))
        << c.tile;
  }
}

// A whole view at a centre, zoom and rotation: the map view's own frame, sized in points
// times the scale.
TEST(RenderTiles, AFrameIsOneWholeViewAtItsCentreZoomAndRotation) {
  testsupport::TempDir dir;
  std::vector<std::string> args = BaseArgs(dir.path().string());
  args.insert(args.end(),
              {"--frame", "7.425,43.735", "--zoom", "16", "--rotation", "30", "--size", "200x150", "--scale", "2"});
  testsupport::ToolResult result = testsupport::RunTool(RENDER_TILES_PATH, args);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string path = dir.file("frame_16_7.425000_43.735000.png");
  EXPECT_NE(result.out.find(path), std::string::npos) << result.out;
  testsupport::RgbaImage image;
  ASSERT_TRUE(testsupport::ReadPng(path, &image));
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 300);

  for (const char* bad : {"7.4", "7.4,95", "x,y"}) {
    args = BaseArgs(dir.path().string());
    args.insert(args.end(), {"--frame", bad, "--zoom", "16"});
    EXPECT_EQ(testsupport::RunTool(RENDER_TILES_PATH, args).status, 2) << bad;
  }
}

}  // namespace
