// The map view's renderer on OpenGL ES 2: two GL contexts in one share group, each with
// its render context. The frame context draws the visible frame on the main thread and
// keeps the pool of tile textures; the tile context renders map tiles through its
// super-sampler into those textures on the tile queue. Style symbolizers become
// render-core drawing state; text and shields go to the label renderer.
//
// Thread safety: construction, the frame operations, tile data and sprites belong to the
// main thread; the tile operations to the tile queue, each leaving no GL context current
// at its end. The owner serialises the two as the map view does.
//
// The two contexts never work at the same time: the software rasteriser crashes when the
// contexts of one share group draw on two threads at once (with the rasteriser on the
// calling threads, or on one thread of its own). A tile holds the GL work from its begin
// to its end; a frame asked for meanwhile is not drawn and stays due; the frame context's
// other work (tile data, sprites, read-backs) waits for the tile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "mapview/LabelRenderer.h"
#include "mapview/Renderer.h"
#include "style/Symbolizers.h"

namespace ui {
class GLContext;
class GLView;
}  // namespace ui
class MapView;
struct r_context_t;
struct r_font;
struct r_texture;
struct r_tile;
struct sprite_t;

struct FontHash {
  size_t operator()(const font_t& font) const {
    return std::hash<std::string>()(font.name) * 31 + std::hash<int32_t>()(font.size);
  }
};

class OpenGLRenderer final : public Renderer {
 public:
  // What the owning map view provides.
  struct Host {
    // A tile's drawing completed or was cancelled; may be called on the tile queue.
    std::function<void(tile_t*)> tileFinishedRendering;
    std::function<sprite_t*(const char* name)> getSprite;
    std::function<std::string(std::string_view)> transliterateName;
    RightToLeftTest isRightToLeft;
    Color bgColorTile{1, 1, 1, 1};
    Color bgColorFrame{1, 1, 1, 1};
    // The map view's live values, when set, in place of the two colours above.
    std::function<Color()> tileBackground, frameBackground;
    // The frame: the world box the view shows, the view's zoom level for path
    // simplification, and the map view's frame drawing that display() runs.
    std::function<Bounds2Cd()> renderBounds;
    std::function<unsigned()> zoomLevel;
    std::function<void()> drawFrame;
  };

  // Tile size and sample count for a screen scale: 256 px and 4 samples at scale 1.
  static int32_t TileSizeForScale(double scale) { return static_cast<int32_t>(scale * 256); }
  static int32_t SamplesForScale(double scale) { return scale < 2 ? 4 : 2; }

  // Null, with the reason logged, when a GL context cannot be made or made current, or
  // either render context or the render target cannot be set up.
  static std::unique_ptr<OpenGLRenderer> Create(double scale, Host host);
  // The renderer of a map view: the view's camera, colours and frame drawing. The
  // renderer keeps the map view weakly; the owner sets tileFinishedRendering and
  // getSprite in host, the rest is filled in here.
  static std::unique_ptr<OpenGLRenderer> CreateForMapView(MapView& mapView, double scale, Host host);
  ~OpenGLRenderer() override;
  OpenGLRenderer(const OpenGLRenderer&) = delete;
  OpenGLRenderer& operator=(const OpenGLRenderer&) = delete;

  // Renderer: the tile side.
  void getCapabilities(renderer_caps_s* caps) override;
  r_tile* allocTileData() override;
  void releaseTileData(r_tile* tileData) override;
  bool beginTileOptionsBounds(tile_t* tile, RenderOptions options, const Bounds2Cd& bounds) override;
  void setClipBox(const Bounds2Ci& box) override;
  void unsetClipBox() override;
  void symbolizerChangedWithStyle(const symbolizer_t* symbolizer, const style_t* style) override;
  void renderMapElementWithSymbolizer(const map_obj_t* element, const symbolizer_t* symbolizer) override;
  bool beginEdgeLabels() override;
  void edgeLabelsFromDataTile(const Bounds2Ci& bounds) override;
  void endEdgeLabels() override;
  void endTile(tile_t* tile) override;
  void cancelTile(tile_t* tile) override;
  void finishTiles() override;
  void warmUp(r_tile* target) override;
  void stylesheetChanged() override;
  // Registers the font file with the tile context; while a tile render holds that context
  // on the tile queue, the font is registered as the next tile begins.
  void loadFont(const char* path) override;
  // A sprite holding its image becomes a texture (state 2), or unusable (state 0).
  void loadSprite(sprite_t* sprite) override;
  void unloadSprite(sprite_t* sprite) override;

  // The lifecycle of the application.
  void applicationWillResignActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();

  // Renderer: the frame side, drawn into the view's drawable on the main thread.
  std::shared_ptr<ui::View> rendererView() override;
  const std::shared_ptr<ui::GLView>& glView() const { return view_; }
  void display() override;
  // The view's drawable size sets the viewport and the projection (done by display).
  void layoutFrame();
  void beginFrame() override;
  void endFrame() override;
  void setFrameTransform(const Mat4<float>& transform) override;
  void drawTileInRectOpacity(r_tile* data, ui::Rect rect, float opacity) override;
  void drawPathWithColorAndWidthOptimize(Path<unsigned int> path, const Color& color, float width,
                                         bool optimize) override;
  void drawSpriteAtSizeAlpha(sprite_t* sprite, Vec2<float> position, Vec2<float> size, float alpha) override;
  void drawSpriteBatchAtSizeAlpha(sprite_t* sprite, const std::vector<Vec2<float>>& positions, Vec2<float> size,
                                  float alpha) override;
  void drawRectWithColor(const Bounds2Cd& box, const Color& color) override;
  void fillRectWithColor(const Bounds2Cd& box, const Color& color) override;
  void drawLineWithColor(Path<unsigned int> line, const Color& color) override;
  void drawCircleRadiusThicknessColor(ui::Point center, float radius, float thickness, const Color& color) override;

  // The texture of a rendered tile.
  static r_texture* TileTexture(r_tile* tileData);
  // The rendered tile's pixels as RGBA rows from the top (north), for tools and snapshots.
  bool readTile(r_tile* tileData, std::vector<uint8_t>* rgba, int* width, int* height);

  double scale() const { return scale_; }
  // The label renderer of the tile queue, for a look at what a tile drew.
  LabelRenderer& labelRenderer() { return labels_; }
  int32_t tileSize() const { return tileSize_; }
  int32_t samples() const { return samples_; }
  size_t cachedFontCount() const { return fontCache_.size(); }
  r_context_t* frameContext() const { return FGContext_; }
  r_context_t* tileContext() const { return TRContext_; }
  const std::shared_ptr<ui::GLContext>& viewGLContext() const { return viewContext_; }
  const std::shared_ptr<ui::GLContext>& tileGLContext() const { return renderContext_; }

 private:
  OpenGLRenderer(double scale, Host host);
  bool initDrawContext();
  bool initRenderContext();
  bool makeViewContextCurrent();
  bool makeTileContextCurrent();
  // Ends the tile context's turn: no context current, the GL work let go.
  void releaseTileContext();
  // Ends an open batch: cancelled or not; reopen keeps the symbolizer for the clip change.
  void flushBatch(bool cancel, bool reopen);

  void renderPoint(const map_obj_t* element);
  void renderLine(const map_obj_t* element);
  void renderPolygon(const map_obj_t* element);

  Color tileBackground() const { return host_.tileBackground ? host_.tileBackground() : host_.bgColorTile; }
  Color frameBackground() const { return host_.frameBackground ? host_.frameBackground() : host_.bgColorFrame; }

  static void TargetFinished(void* userData, r_context_t* ctx, r_tile* target);

  Host host_;
  double scale_;
  int32_t tileSize_;
  int32_t samples_;
  std::shared_ptr<ui::GLContext> viewContext_, renderContext_;
  // The turn of one context at a time (see above); recursive, since the frame's drawing
  // allocates tile data and loads sprites.
  std::recursive_mutex glWork_;
  bool tileHoldsGLWork_ = false;  // tile queue only
  std::shared_ptr<ui::GLView> view_;
  std::vector<uint64_t> observers_;
  Mat4<float> frameOrtho_ = Mat4<float>::Identity(), frameTransform_ = Mat4<float>::Identity();
  r_context_t* FGContext_ = nullptr;
  r_context_t* TRContext_ = nullptr;
  bool active_ = false;

  r_tile* tile_ = nullptr;
  Bounds2Ci tileBounds_{};
  uint32_t tileZoom_ = 0;
  Vec2<double> xformDelta_{0, 0}, xformScale_{1, 1};
  Vec2<double> frameXFormDelta_{0, 0}, frameXFormScale_{1, 1};
  float frameWidth_ = 0, frameHeight_ = 0;
  const symbolizer_t* symbolizer_ = nullptr;
  bool batch_ = false;
  Bounds2Ci clipBounds_{};
  std::unordered_map<font_t, r_font*, FontHash> fontCache_;
  // Font files handed over while the tile context was busy; guarded by pendingFontsLock_.
  std::mutex pendingFontsLock_;
  std::vector<std::string> pendingFonts_;
  void registerPendingFonts();  // with the tile context current
  r_font* currFont_ = nullptr;
  RenderOptions renderOptions_{};
  LabelRenderer labels_;
  std::vector<Vec2Ci> tempPoints_;
  std::vector<float> tempPixels_;
  std::vector<Vec2Ci> tempFramePoints_;
  std::vector<float> tempFramePixels_;
  std::vector<float> dashes_;
};
