// The sample data folder's map at Monaco's harbour, for the map screen's tests that draw
// or touch a real map.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/maponly/MapOnlyScene.h"
#include "mapview/MapView.h"
#include "platform/ui/View.h"

namespace mapscreentest {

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
