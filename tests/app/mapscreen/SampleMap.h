// The sample data folder's map at Monaco's harbour, for the map screen's tests that draw
// or touch a real map.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/maponly/MapOnlyScene.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/View.h"

namespace mapscreentest {

// The screen's size and scale for the life of a test, the earlier ones put back after.
// Named pictures stay cached at the scale of their first use, so every test drawing the
// sample in one process uses scale 2.
class SampleScreen {
 public:
  SampleScreen(double width, double height) {
    ui::DeviceOptions screen = saved_;
    screen.screenWidth = width;
    screen.screenHeight = height;
    screen.screenScale = 2;
    ui::DeviceOptions::setCurrent(screen);
  }
  ~SampleScreen() { ui::DeviceOptions::setCurrent(saved_); }
  SampleScreen(const SampleScreen&) = delete;
  SampleScreen& operator=(const SampleScreen&) = delete;

 private:
  ui::DeviceOptions saved_ = ui::DeviceOptions::current();
};

// A map view of the parent's size over the sample at the harbour and zoom, or null with
// the failure recorded. The sample's loading chatter is kept off the test's output.
inline std::shared_ptr<MapView> ShowSampleHarbour(ui::View& parent, uint32_t zoom) {
  maponly::Sources sources;
  std::string error;
  if (!maponly::SourcesFromDataFolder(SAMPLE_DATA_FOLDER, &sources, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  maponly::Camera camera = maponly::kSampleHarbour;
  camera.zoom = zoom;
  testing::internal::CaptureStdout();
  std::shared_ptr<MapView> view = maponly::ShowMap(parent, sources, camera, &error);
  testing::internal::GetCapturedStdout();
  if (!view) ADD_FAILURE() << error;
  return view;
}

}  // namespace mapscreentest
