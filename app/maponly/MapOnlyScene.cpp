/*
 * A data folder becomes a picture in steps: its manifest is resolved to file paths, the files are
 * loaded into a configured map view, the view's frame is watched until it is finished, and the
 * drawable is read back. Loading stops at the first problem and reports it through the error
 * string with a false or null result. FrameComplete is a single look that may block on the view's
 * queues, while RunUntilFrameComplete repeats it between slices of the main run loop, which has to
 * keep turning for work handed to the main queue to arrive.
 */
#include "app/maponly/MapOnlyScene.h"

#include <filesystem>

#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/FilterParser.h"
#include "data/MetadataLoader.h"
#include "data/mcts/MCTSDataProvider.h"
#include "mapview/MapView.h"
#include "mapview/Renderer.h"
#include "mapview/TileRender.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Clock.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Value.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"

namespace maponly {

namespace {

constexpr double kFrameWatchPollInterval = 0.05;

// The first match wins and entries without a text name are passed over. The result points into the
// manifest, so it is valid only as long as the manifest is.
const ns::Value* DatasetNamed(const ns::Value& manifest, const std::string& name) {
  const ns::Value& datasets = manifest["datasets"];
  for (size_t i = 0; i < datasets.size(); ++i) {
    const std::string* n = datasets[i]["name"].asString();
    if (n && *n == name) return &datasets[i];
  }
  return nullptr;
}

// "<folder>/<name>/<version>/<language>/<file>" of an installed dataset.
std::string DatasetFile(const std::string& folder, const ns::Value& dataset, const std::string& file) {
  const std::string name = dataset["name"].asString() ? *dataset["name"].asString() : "";
  const std::string language = dataset["langs"][0].asString() ? *dataset["langs"][0].asString() : "en";
  return folder + "/" + name + "/" + std::to_string(dataset["version"].integerValue()) + "/" + language + "/" + file;
}

}  // namespace

bool SourcesFromDataFolder(const std::string& folder, Sources* sources, std::string* error) {
  const std::string manifestPath = folder + "/manifest.json";
  std::optional<std::string> text = ns::FileManager::contentsAtPath(manifestPath);
  std::optional<ns::Value> manifest = text ? ns::Value::fromJSON(*text) : std::nullopt;
  if (!manifest) {
    *error = "cannot read the manifest " + manifestPath;
    return false;
  }
  const ns::Value& activity = (*manifest)["activities"][0];
  const std::string* styleName = activity["stylesheet"].asString();
  // Each lookup hangs on the one before: the activity names the style, and the style's "metadata"
  // names the schema. A missing link leaves null for the rest, so one test afterwards covers the
  // whole chain.
  const ns::Value* style = styleName ? DatasetNamed(*manifest, *styleName) : nullptr;
  const std::string* schemaName = style ? (*style)["metadata"].asString() : nullptr;
  const ns::Value* schema = schemaName ? DatasetNamed(*manifest, *schemaName) : nullptr;
  if (!style || !schema) {
    *error = "the manifest " + manifestPath + " names no activity with a style and its schema";
    return false;
  }
  *sources = {};
  // The reset above clears fontPaths too, so a caller with fonts of its own sets them after this
  // call.
  sources->stylePath = DatasetFile(folder, *style, *styleName + ".mbs.gz");
  sources->schemaPath = DatasetFile(folder, *schema, *schemaName + ".json");
  sources->properRenderingOrder = (*manifest)["useProperRenderingOrder"].boolValue();
  const ns::Value& providers = activity["providers"];
  for (size_t i = 0; i < providers.size(); ++i) {
    const std::string* name = providers[i].asString();
    const ns::Value* dataset = name ? DatasetNamed(*manifest, *name) : nullptr;
    // Map datasets only: derived datasets (contours) need the dataset layer to build them.
    const std::string* type = dataset ? (*dataset)["type"].asString() : nullptr;
    // A provider that matches no dataset is skipped without a message, like one of another type;
    // the rest keep the manifest's order, which is the drawing order.
    if (!type || *type != "mcts") continue;
    sources->datasetPaths.push_back(DatasetFile(folder, *dataset, *name + ".mcts"));
  }
  // Only the style and the schema are checked on disk here; a dataset file that is missing shows
  // when ShowMap opens it.
  for (const std::string& path : {sources->stylePath, sources->schemaPath}) {
    if (!std::filesystem::is_regular_file(path)) {
      *error = "missing " + path;
      return false;
    }
  }
  if (sources->datasetPaths.empty()) {
    *error = "the manifest " + manifestPath + " names no map dataset";
    return false;
  }
  return true;
}

std::shared_ptr<MapView> ShowMap(ui::View& parent, const Sources& sources, const Camera& camera, std::string* error) {
  director_init();
  MetadataSet* schema = LoadMetadataSet(sources.schemaPath);
  if (!schema) {
    *error = "cannot load the tag schema " + sources.schemaPath;
    return nullptr;
  }
  // Providers and style are loaded before the view exists, so a failure up to there leaves the
  // parent untouched. One dataset that does not open gives up the whole map.
  std::vector<RefPtr<DataProvider>> providers;
  for (const std::string& path : sources.datasetPaths) {
    RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(path));
    provider->metadata = schema;
    if (!provider->Open()) {
      *error = "cannot open the dataset " + path;
      return nullptr;
    }
    providers.push_back(provider);
  }
  std::shared_ptr<ui::Screen> screen = ui::Screen::mainScreen();
  const double scale = screen ? screen->scale() : 1.0;
  std::unique_ptr<StyleLoader> loader = StyleLoader::Create(sources.stylePath, schema);
  stylesheet_t* stylesheet = loader ? BuildStylesheet(loader.get(), static_cast<float>(scale)) : nullptr;
  if (!stylesheet) {
    *error = "cannot build the style " + sources.stylePath;
    return nullptr;
  }

  std::shared_ptr<MapView> view = MapView::create({{0, 0}, parent.bounds().size});
  parent.addSubview(view);
  view->initRenderer();
  std::vector<std::string> fonts = sources.fontPaths;
  if (fonts.empty()) fonts.assign(std::begin(kDefaultFonts), std::end(kDefaultFonts));
  view->registerFonts(fonts);
  view->setStylesheet(stylesheet);
  // By now the view is in the parent, so a style it did not take means removing it again before
  // returning null.
  if (!view->stylesheet()) {
    view->removeFromSuperview();
    *error = "the style " + sources.stylePath + " has no tile or overlay group";
    return nullptr;
  }
  // As the application does once its style is in: labels that reach into the next tile
  // are drawn by that tile as well, so they come out whole.
  view->setWayTextFilterString(kLabelledWaysFilter);
  view->setPoiTextFilterString(kLabelledPointsFilter);
  view->setProviders(std::move(providers));
  view->setUseProperRenderingOrder(sources.properRenderingOrder);
  view->setZoomLevel(camera.zoom);
  view->setMapCenter(LonLatToWorldCd(camera.lon, camera.lat));
  view->setRotation(camera.rotation);
  // Updates go on last, once the style, providers and camera are all in place.
  view->setUpdateEnabled(true);
  return view;
}

bool FrameComplete(MapView& view) {
  auto drawn = [&view] {
    return view.frameTilesComplete() && !view.isViewRendering() && view.frameOpsCancelling() == 0 && !view.frameDirty();
  };
  // The counters first: while they say the frame is unfinished, the main thread need not
  // wait on the queues.
  if (!drawn()) return false;
  // Work running on the view's queues shows in no counter: a data tile being loaded, the
  // content pass that adds its objects (the overlay icons among them). Wait for what the
  // queues hold now, the loads first, since each queues its end on the frame queue; what
  // they hand to the main queue shows at the next look.
  if (const auto& data = view.dataQueue()) dispatch::sync(data, [] {});
  // Stays false when the view has no frame queue; otherwise it is read on that queue, behind the
  // load ends already waiting there.
  bool loading = false;
  if (const auto& frame = view.frameQueue())
    dispatch::sync(frame, [&view, &loading] { loading = !view.cachingTileIDs().empty(); });
  // The counters are read again because the work just waited for may have changed them.
  return !loading && drawn();
}

bool RunUntilFrameComplete(MapView& view, double seconds) {
  ns::RunLoop& loop = ns::RunLoop::main();
  // The limit is tested between slices, so the call can overrun it by one slice and one look. With
  // zero or negative seconds it returns false without looking.
  const double end = ns::Clock::current()->now() + seconds;
  FrameWatch watch;
  while (ns::Clock::current()->now() < end) {
    // A default FrameWatch wants five complete looks in a row, so even a finished frame takes
    // about 5 x 0.05 = 0.25 s. A limit of 0.1 s leaves room for about two looks and ends in false.
    loop.runFor(kFrameWatchPollInterval);
    if (watch.look(view)) return true;
  }
  return false;
}

std::shared_ptr<ui::Image> Snapshot(MapView& view) {
  Renderer* renderer = view.renderer();
  // The cast also gives null when the renderer draws into some other kind of view, which ends the
  // same way as having no renderer.
  auto* gl = renderer ? dynamic_cast<ui::GLView*>(renderer->rendererView().get()) : nullptr;
  if (!gl) return nullptr;
  // Marking the view and displaying it here draws the frame within this call, so the picture read
  // back does not wait for the display link.
  view.setNeedsDisplay();
  renderer->display();
  return gl->snapshot();
}

}  // namespace maponly
