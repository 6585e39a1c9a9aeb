// A renderer double for the tile routine: the frame side, sprites and fonts do nothing,
// so that a double records or counts only the tile work.
#pragma once

#include <memory>
#include <vector>

#include "mapview/Renderer.h"

namespace mapviewtest {

class TileOnlyRenderer : public Renderer {
 public:
  std::shared_ptr<ui::View> rendererView() override { return nullptr; }
  void getCapabilities(renderer_caps_s*) override {}
  void stylesheetChanged() override {}
  void loadFont(const char*) override {}
  void loadSprite(sprite_t*) override {}
  void unloadSprite(sprite_t*) override {}
  void display() override {}
  void beginFrame() override {}
  void endFrame() override {}
  void setFrameTransform(const Mat4<float>&) override {}
  void drawTileInRectOpacity(r_tile*, ui::Rect, float) override {}
  void drawPathWithColorAndWidthOptimize(Path<unsigned int>, const Color&, float, bool) override {}
  void drawSpriteAtSizeAlpha(sprite_t*, Vec2<float>, Vec2<float>, float) override {}
  void drawSpriteBatchAtSizeAlpha(sprite_t*, const std::vector<Vec2<float>>&, Vec2<float>, float) override {}
  void drawRectWithColor(const Bounds2Cd&, const Color&) override {}
  void fillRectWithColor(const Bounds2Cd&, const Color&) override {}
  void drawLineWithColor(Path<unsigned int>, const Color&) override {}
  void drawCircleRadiusThicknessColor(ui::Point, float, float, const Color&) override {}
  // Tile data is the double itself: never null, never dereferenced.
  r_tile* allocTileData() override { return reinterpret_cast<r_tile*>(this); }
  void releaseTileData(r_tile*) override {}
};

}  // namespace mapviewtest
