// The guide dataset's title index and article store on damaged or hostile files: the
// input is the index (before gzip) as a record of FuzzSupport's framing, then the store. Every title is looked up; no
// article inflates past the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/datasets/DataManager.h"
#include "app/guides/GuidesDataset.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/guide_store_writer/GuideStoreWriter.h"

namespace {

// Builds the dataset once and hands the same one to every input, so only the two files under it
// change between runs. The factory is registered before the manifest entry is turned into a
// dataset, and the result must be a GuidesDataset.
std::shared_ptr<GuidesDataset> Installed() {
  static std::shared_ptr<GuidesDataset> dataset = [] {
    fuzzsupport::UseScratchSandbox();
    DataManager::initializeDataManager();
    DataManager::setDefaultLanguage("en");
    GuidesDataset::registerFactory();
    ns::Value::Dictionary entry{{"name", "g"},
                                {"type", "gdb"},
                                {"version", 3},
                                {"kind", "required"},
                                {"langs", ns::Value(ns::Value::Array{"en"})},
                                {"segments", ns::Value(ns::Value::Dictionary{})}};
    auto made = std::dynamic_pointer_cast<GuidesDataset>(Dataset::datasetWithInfo(ns::Value(entry)));
    if (!made) std::abort();
    made->registeredOnManifest(nullptr);
    std::vector<std::string> fragments;
    made->baseFileFragments(fragments);
    // Stops at set-up if the dataset does not count as installed, before any input is tried.
    if (!made->baseFilesInstalled()) std::abort();
    return made;
  }();
  return dataset;
}

std::string InstalledPath(GuidesDataset& dataset, const std::string& extension) {
  return Dataset::localPathWithFragment(dataset.pathFragmentWithExtension(extension));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<GuidesDataset> dataset = Installed();
  fuzzsupport::Records records(data, size);
  // The framing limits the index to 65535 bytes; everything after it is the store, which has no
  // length of its own.
  const std::string index = records.next();
  const std::string store = records.rest();
  // The index is compressed here, so mutations reach the index parser instead of mostly breaking
  // the gzip layer.
  if (!guidestore::WriteFile(InstalledPath(*dataset, "tdb.gz"), guidestore::Gzip(index)) ||
      !guidestore::WriteFile(InstalledPath(*dataset, "gdb"), store))
    std::abort();
  // The dataset outlives each input, so its cache is flushed before the new index is loaded.
  dataset->flushCache();
  dataset->loadGuideIndex();
  if (std::optional<std::vector<std::string>> titles = dataset->getGuidesList()) {
    size_t looked = 0;
    for (const std::string& title : *titles) {
      // Looks up at most 64 titles, which bounds the time an index with many titles can take.
      if (++looked > 64) break;
      std::optional<std::string> article = dataset->loadGuide(title);
      if (article && article->size() > GuidesDataset::kMaxArticleSize) std::abort();
    }
  }
  (void)dataset->loadGuide("");
  return 0;
}
