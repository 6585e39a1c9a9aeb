// The map view alone, without the application around it: a style, a tag schema and map
// datasets put into a map view at a chosen camera, a wait for the frame to be complete,
// and the view's drawable read back as a picture. `orvanta --map` shows the sample data
// folder this way until the application delegate exists, and render_tiles draws whole
// frames with it.
//
// A desktop window reuses the same path: it creates its own window (and puts the GL
// contexts on its display before any exists), then calls ShowMap with that window as the
// parent and keeps the returned view; the display link draws frames as in the headless
// run, and the window composes the view's drawable.
//
// Thread safety: main thread only, like the map view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"

class MapView;

namespace ui {
class Image;
class View;
}  // namespace ui

namespace maponly {

// The label fonts when none are given: the styles set some labels and every shield in bold.
inline constexpr const char* kDefaultFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

struct Sources {
  std::string stylePath;                  // a compiled style file
  std::string schemaPath;                 // the datasets' tag schema
  std::vector<std::string> datasetPaths;  // MCTS index files, drawn in this order
  std::vector<std::string> fontPaths;     // label fonts; DejaVu Sans when empty
  bool properRenderingOrder = false;      // the manifest's "useProperRenderingOrder"
};

struct Camera {
  double lon = 0, lat = 0;  // the centre, degrees
  uint32_t zoom = 15;
  double rotation = 0;  // degrees
};

// Monaco's harbour, at the zoom the sample is read best at.
inline constexpr Camera kSampleHarbour{7.4250, 43.7350, 15, 0};

// The sources of a data folder with a "manifest.json" (the sample data folder's layout,
// "<folder>/<name>/<version>/<language>/<name>.<ext>"): the first activity's style, its
// schema, its map datasets and the drawing order. False with a message when the manifest
// or a file is missing.
bool SourcesFromDataFolder(const std::string& folder, Sources* sources, std::string* error);

// A map view of the parent's size on the sources at the camera, added to the parent, with
// its OpenGL renderer at the screen's scale and updates on. Null with a message when the
// schema, the style or a dataset cannot be loaded.
std::shared_ptr<MapView> ShowMap(ui::View& parent, const Sources& sources, const Camera& camera, std::string* error);

// Whether the view's frame shows everything: all visual tiles rendered, nothing queued on
// its queues and no frame pending. Waits for the work its frame and data queues hold.
bool FrameComplete(MapView& view);

// Looks at the frame again and again: complete once it was complete that many looks in a
// row, since a content pass that has started no longer counts as queued.
class FrameWatch {
 public:
  explicit FrameWatch(int quietLooks = 5) : quietLooks_(quietLooks) {}
  bool look(MapView& view) {
    quiet_ = FrameComplete(view) ? quiet_ + 1 : 0;
    return quiet_ >= quietLooks_;
  }

 private:
  int quietLooks_;
  int quiet_ = 0;
};

// Runs the main run loop until the frame is complete or `seconds` of clock time have
// passed; whether it completed. Not for use inside a run-loop callback.
bool RunUntilFrameComplete(MapView& view, double seconds);

// Draws a frame now and reads the view's drawable back; null without a GL renderer.
std::shared_ptr<ui::Image> Snapshot(MapView& view);

}  // namespace maponly
