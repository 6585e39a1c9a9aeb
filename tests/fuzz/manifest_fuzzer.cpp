// The data manifest on a damaged or hostile file: validation, the datasets, packages,
// activities and options it builds, and the file names every dataset derives from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/datasets/DataManifest.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  fuzzsupport::Schema();  // the director, which the manifest registers data sources with
  const std::string path = fuzzsupport::WriteScratchFile("manifest.json", data, size);
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(path);
  if (!manifest) return 0;
  (void)manifest->description();
  for (const std::string& name : manifest->availablePackages()) (void)manifest->packageWithName(name);
  for (const std::string& name : manifest->availableActivities()) (void)manifest->activityWithName(name);
  for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
    if (!dataset) continue;
    std::vector<std::string> fragments;
    dataset->baseFileFragments(fragments);
    dataset->extendedFileFragments(fragments);
    (void)dataset->description();
    (void)dataset->dataFolder();
    (void)dataset->isDataInstalled();
    (void)dataset->approximateSize();
  }
  return 0;
}
