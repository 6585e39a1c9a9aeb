// The places database as a dataset ("pdb"): the file "<name>.pdb.gz" of the installed
// version, loaded into a places tree on first use. The tree is held strongly until a
// memory warning flushes the cache, then only weakly: it lives on while its places are
// referenced elsewhere, and `earth` finds it again meanwhile.
//
// Thread safety: `earth`, `cachedEarth` and `flushCache` may be called from any thread
// (search managers and the place lookup ask from their own queues).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/datasets/Dataset.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"

class PlacesDataset : public Dataset, public PlacesDatasetTree {
 public:
  PlacesDataset() : Dataset(DatasetClass::Places) {}

  void baseFileFragments(std::vector<std::string>& fragments) override;
  bool isDataInstalled() const override;
  void flushCache() override;

  // The tree, loaded when neither reference holds it; null when the file does not load
  // (a file whose content is invalid is deleted and no longer counts as installed, so
  // that it is fetched again; one that could not be read is kept).
  std::shared_ptr<WorldPDBPlace> earth();
  // The tree if it is in memory; never loads.
  std::shared_ptr<WorldPDBPlace> cachedEarth();
  std::shared_ptr<WorldPDBPlace> world() override { return earth(); }

  // Makes the manifest build places datasets as this kind.
  static void installKind();

 private:
  // Forgets the installed version once the loader deleted an invalid file, so that the
  // next update pass fetches it again.
  void forgetDeletedFile();

  std::mutex lock_;
  std::shared_ptr<WorldPDBPlace> strongEarth_;
  std::weak_ptr<WorldPDBPlace> weakEarth_;
};
