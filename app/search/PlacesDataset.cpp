#include "app/search/PlacesDataset.h"

#include "app/datasets/DataManifest.h"
#include "base/Files.h"
#include "platform/dispatch/Queue.h"

void PlacesDataset::baseFileFragments(std::vector<std::string>& fragments) {
  Dataset::baseFileFragments(fragments);
  fragments.push_back(updatePathFragmentWithExtension("pdb.gz"));
}

bool PlacesDataset::isDataInstalled() const {
  return base::FileExists(localResourcePathWithExtension("pdb.gz").c_str());
}

std::shared_ptr<WorldPDBPlace> PlacesDataset::earth() {
  std::lock_guard<std::mutex> guard(lock_);
  if (strongEarth_) return strongEarth_;
  if (std::shared_ptr<WorldPDBPlace> alive = weakEarth_.lock()) return alive;
  // The loader deletes the file only when its content is invalid, never after a read error
  // (a full disk or a file still being moved in), so a good database is not fetched again.
  bool deleted = false;
  std::shared_ptr<WorldPDBPlace> loaded = LoadPlacesDatabaseFile(localResourcePathWithExtension("pdb.gz"), &deleted);
  if (deleted) forgetDeletedFile();
  if (!loaded) return nullptr;
  strongEarth_ = loaded;
  weakEarth_ = loaded;
  return loaded;
}

void PlacesDataset::forgetDeletedFile() {
  // Still recorded as installed, the deleted file would never be fetched again. The
  // record belongs to the main thread; elsewhere the manifest finds the dataset there.
  if (dispatch::isMainThread()) return forgetInstalledVersion();
  std::weak_ptr<DataManifest> manifest = this->manifest();
  dispatch::async(dispatch::mainQueue(), [manifest, datasetName = name(), self = this] {
    std::shared_ptr<DataManifest> owner = manifest.lock();
    std::shared_ptr<Dataset> dataset = owner ? owner->datasetWithName(datasetName) : nullptr;
    if (dataset.get() == self) dataset->forgetInstalledVersion();
  });
}

std::shared_ptr<WorldPDBPlace> PlacesDataset::cachedEarth() {
  std::lock_guard<std::mutex> guard(lock_);
  return strongEarth_ ? strongEarth_ : weakEarth_.lock();
}

void PlacesDataset::flushCache() {
  Dataset::flushCache();
  std::lock_guard<std::mutex> guard(lock_);
  strongEarth_.reset();
}

void PlacesDataset::installKind() {
  Dataset::setFactory(DatasetClass::Places, [] { return std::make_shared<PlacesDataset>(); });
}
