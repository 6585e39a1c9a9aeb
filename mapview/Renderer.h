// What the map view asks of its renderer: the tile work of the tile queue, the frame
// drawing of the main thread, sprite textures and fonts. The renderer is a view that
// the map view keeps as a subview of the same frame; the OpenGL renderer implements
// this, and tests put a recording double in its place.
//
// Thread safety: tile operations (beginTile .. finishTiles, setClipBox, symbolizer and
// element calls, loadFont) run on the tile queue; everything else on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "platform/ui/Geometry.h"

namespace ui {
class View;
}

struct map_obj_t;
struct r_tile;
struct sprite_t;
struct style_t;
struct symbolizer_t;
struct tile_t;

// The label transliteration mode of a tile: 0 none, 1 every label through the user's
// transliteration, 2 only labels with glyphs the font lacks.
struct RenderOptions {
  int32_t TransMode = 0;
};

struct renderer_caps_s {
  unsigned doubleBuffering : 1;
  unsigned fastCompositing : 1;
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // The view that shows the frames; the map view adds it as a subview.
  virtual std::shared_ptr<ui::View> rendererView() = 0;

  virtual void getCapabilities(renderer_caps_s* caps) = 0;
  virtual void stylesheetChanged() = 0;
  virtual void loadFont(const char* path) = 0;
  virtual void loadSprite(sprite_t* sprite) = 0;
  virtual void unloadSprite(sprite_t* sprite) = 0;
  virtual void setClipBox(const Bounds2Ci& box) = 0;
  virtual void unsetClipBox() = 0;
  virtual r_tile* allocTileData() = 0;
  virtual void releaseTileData(r_tile* data) = 0;
  // False when the tile cannot be started; the caller then cancels it, which is also how
  // such a tile is given back. endTile and cancelTile both end by telling the owner that
  // the tile finished.
  virtual bool beginTileOptionsBounds(tile_t* tile, RenderOptions options, const Bounds2Cd& bounds) = 0;
  virtual void endTile(tile_t* tile) = 0;
  virtual void cancelTile(tile_t* tile) = 0;
  virtual void finishTiles() = 0;
  // On the tile queue before any tile: lets a renderer pay its one-time costs (compiling
  // what its first tile draws with) by drawing into tile data that nobody is shown
  // (allocated and released on the main thread, as a tile's are).
  virtual void warmUp(r_tile* /*target*/) {}
  virtual void symbolizerChangedWithStyle(const symbolizer_t* symbolizer, const style_t* style) = 0;
  virtual void renderMapElementWithSymbolizer(const map_obj_t* element, const symbolizer_t* symbolizer) = 0;
  // Between these calls the tile's text and plate styles go over their elements once
  // before any drawing, so that the labels crossing the tile's edges are decided first;
  // nothing is drawn meanwhile. False: the renderer decides no labels that way, and the
  // pass is left out.
  virtual bool beginEdgeLabels() { return false; }
  // The data tile whose elements come next, in that pass or the tile's own: a neighbour
  // without it could not draw its part of a text reaching over the data tile's own edge.
  virtual void edgeLabelsFromDataTile(const Bounds2Ci& /*bounds*/) {}
  virtual void endEdgeLabels() {}
  // Draws a frame now, through the map view's frame drawing.
  virtual void display() = 0;
  virtual void beginFrame() = 0;
  virtual void endFrame() = 0;
  virtual void setFrameTransform(const Mat4<float>& transform) = 0;
  virtual void drawTileInRectOpacity(r_tile* data, ui::Rect rect, float opacity) = 0;
  void drawTileInRect(r_tile* data, ui::Rect rect) { drawTileInRectOpacity(data, rect, 1); }
  virtual void drawPathWithColorAndWidthOptimize(Path<unsigned int> path, const Color& color, float width,
                                                 bool optimize) = 0;
  virtual void drawSpriteAtSizeAlpha(sprite_t* sprite, Vec2<float> position, Vec2<float> size, float alpha) = 0;
  virtual void drawSpriteBatchAtSizeAlpha(sprite_t* sprite, const std::vector<Vec2<float>>& positions, Vec2<float> size,
                                          float alpha) = 0;
  virtual void drawRectWithColor(const Bounds2Cd& box, const Color& color) = 0;
  virtual void fillRectWithColor(const Bounds2Cd& box, const Color& color) = 0;
  virtual void drawLineWithColor(Path<unsigned int> line, const Color& color) = 0;
  virtual void drawCircleRadiusThicknessColor(ui::Point center, float radius, float thickness, const Color& color) = 0;
};
