// What the map view asks of its renderer: the tile operations the tile queue drives,
// with the symbolizer announced before the elements it draws. OpenGLRenderer is the
// implementation; tests put recording doubles in its place.
#pragma once

#include <cstdint>

#include "base/Geometry.h"

struct map_obj_t;
struct style_t;
struct symbolizer_t;
struct tile_t;

struct renderer_caps_s {
  bool doubleBuffering : 1;
  bool fastCompositing : 1;
};

// The label transliteration mode of a tile: 0 none, 1 every label through the user's
// transliteration, 2 only labels with glyphs the font lacks.
struct RenderOptions {
  int32_t TransMode = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  virtual void getCapabilities(renderer_caps_s* caps) = 0;

  // The render target of a visual tile, or null.
  virtual void* allocTileData() = 0;
  virtual void releaseTileData(void* tileData) = 0;

  // False when the tile cannot be started; the caller then cancels it.
  virtual bool beginTile(tile_t* tile, RenderOptions options, const Bounds2Ci& bounds) = 0;
  virtual void setClipBox(const Bounds2Ci& box) = 0;
  virtual void unsetClipBox() = 0;
  virtual void symbolizerChanged(const symbolizer_t* symbolizer, const style_t* style) = 0;
  virtual void renderMapElement(const map_obj_t* element, const symbolizer_t* symbolizer) = 0;
  // Both end by telling the owner that the tile finished (rendered or cancelled). cancelTile
  // is also how a tile whose beginTile failed is given back.
  virtual void endTile(tile_t* tile) = 0;
  virtual void cancelTile(tile_t* tile) = 0;
  // After a run of tiles on the tile queue.
  virtual void finishTiles() = 0;
};
