// Test doubles around the map view: a renderer that records what it is asked to do
// (display draws the map view's frame, as the real renderer does), a delegate that
// writes each callback as one word with the thread it came on, and a map view that
// counts its content requests.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/DataProvider.h"
#include "mapview/MapView.h"
#include "mapview/Renderer.h"
#include "platform/ui/View.h"
#include "style/Stylesheet.h"
#include "tests/mapview/TileOnlyRenderer.h"

namespace mapviewtest {

// A stylesheet with the two groups a map view needs and no styles, and a provider with
// no tiles: enough for the view to take updates and draw (empty) frames.
inline void MakeDrawable(MapView& view) {
  auto* sheet = new stylesheet_t{};
  sheet->tileGroup = new style_group_t{"tile", Color(1, 1, 1, 1), {}, false};
  sheet->overlayGroup = new style_group_t{"overlay", Color(1, 1, 1, 1), {}, true};
  sheet->groups = {{"tile", sheet->tileGroup}, {"overlay", sheet->overlayGroup}};
  view.setStylesheet(sheet);
  view.setProviders({RefPtr<DataProvider>(new DataProvider("none"))});
}

class RecordingRenderer : public ui::View, public TileOnlyRenderer {
 public:
  static std::shared_ptr<RecordingRenderer> create(MapView* mapView) {
    auto renderer = make<RecordingRenderer>();
    renderer->mapView_ = mapView;
    return renderer;
  }

  std::vector<std::string> calls;
  int displays = 0;

  std::shared_ptr<ui::View> rendererView() override { return shared_from_this(); }
  void getCapabilities(renderer_caps_s* caps) override {
    caps->doubleBuffering = 1;
    caps->fastCompositing = 1;
    calls.push_back("getCapabilities");
  }
  void stylesheetChanged() override { calls.push_back("stylesheetChanged"); }
  void loadFont(const char*) override { calls.push_back("loadFont"); }
  void loadSprite(sprite_t*) override { calls.push_back("loadSprite"); }
  void unloadSprite(sprite_t*) override { calls.push_back("unloadSprite"); }
  void setClipBox(const Bounds2Ci&) override { calls.push_back("setClipBox"); }
  void unsetClipBox() override { calls.push_back("unsetClipBox"); }
  r_tile* allocTileData() override { return nullptr; }
  void releaseTileData(r_tile*) override {}
  bool beginTileOptionsBounds(tile_t*, RenderOptions, const Bounds2Cd&) override { return true; }
  // As the real renderer does, both end by telling the owner the tile is done.
  void endTile(tile_t* tile) override {
    if (mapView_) mapView_->tileFinishedRendering(tile);
  }
  void cancelTile(tile_t* tile) override {
    if (mapView_) mapView_->tileFinishedRendering(tile);
  }
  void finishTiles() override {}
  void symbolizerChangedWithStyle(const symbolizer_t*, const style_t*) override {}
  void renderMapElementWithSymbolizer(const map_obj_t*, const symbolizer_t*) override {}
  void display() override {
    ++displays;
    calls.push_back("display");
    if (mapView_) mapView_->drawFrame();
  }
  void beginFrame() override { calls.push_back("beginFrame"); }
  void endFrame() override { calls.push_back("endFrame"); }

 protected:
  friend class ui::View;
  RecordingRenderer() = default;

 private:
  MapView* mapView_ = nullptr;
};

class RecordingDelegate : public QVMapViewDelegate {
 public:
  std::vector<std::string> log;
  // Every callback that came on another thread than the one that made the delegate.
  int offThread = 0;
  std::thread::id thread = std::this_thread::get_id();

  void note(const char* word) {
    if (std::this_thread::get_id() != thread) ++offThread;
    log.push_back(word);
  }
  // The log without repeats of the same word in a row, as one string.
  std::string squeezed() const {
    std::string out;
    std::string last;
    for (const std::string& word : log) {
      if (word == last) continue;
      if (!out.empty()) out += ' ';
      out += word;
      last = word;
    }
    return out;
  }

  void mapViewDidPan() override { note("pan"); }
  void mapViewDidBeginPan() override { note("beginPan"); }
  void mapViewDidEndPan() override { note("endPan"); }
  void mapViewDidScale() override { note("scale"); }
  void mapViewDidBeginScale() override { note("beginScale"); }
  void mapViewDidEndScale() override { note("endScale"); }
  void mapViewDidZoom() override { note("zoom"); }
  void mapViewDidRotate() override { note("rotate"); }
  void mapViewDidBeginRotate() override { note("beginRotate"); }
  void mapViewDidEndRotate() override { note("endRotate"); }
  void mapViewDidUnlockCenter() override { note("unlock"); }
  void mapViewTriedToMoveOutOfBounds(Vec2Cd) override { note("outOfBounds"); }
  bool mapViewShouldRequireTileForProvider(tile_descriptor_t, DataProvider*) override { return false; }
  void mapViewNeedsTileForProvider(tile_descriptor_t, DataProvider*) override {}
};

class CountingMapView : public MapView {
 public:
  static std::shared_ptr<CountingMapView> create(ui::Rect frame) {
    auto view = make<CountingMapView>();
    view->setFrame(frame);
    return view;
  }
  int contentRequests = 0;
  int forcedContentRequests = 0;
  void updateContent(bool force) override {
    ++contentRequests;
    if (force) ++forcedContentRequests;
  }
  using MapView::updateContent;

 private:
  friend class ui::View;
  CountingMapView() = default;
};

// A view whose frames need no tiles (none is queued, so no renderer double has to finish
// one): a frame draws only what the delegate adds.
class NoTilesMapView : public MapView {
 public:
  static std::shared_ptr<NoTilesMapView> create(ui::Rect frame) {
    auto view = make<NoTilesMapView>();
    view->setFrame(frame);
    return view;
  }
  bool queueTilesForBoundsAndZoomLevel(const Bounds2Cd&, uint32_t) override { return true; }

 private:
  friend class ui::View;
  NoTilesMapView() = default;
};

}  // namespace mapviewtest
