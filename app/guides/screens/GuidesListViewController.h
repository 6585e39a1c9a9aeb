// Every article of the installed guides, searchable; a row opens its article in a new
// guide viewer.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/search/PDBPlaceResultsManager.h"
#include "app/search/screens/ResultsViewController.h"

class GuidesDataset;

// The guide results' view of the guides dataset.
class GuidesDatasetTitles : public GuidesDatasetList {
 public:
  explicit GuidesDatasetTitles(std::shared_ptr<GuidesDataset> dataset) : dataset_(std::move(dataset)) {}
  std::vector<std::string> getGuidesList() override;
  void flushCache() override;

 private:
  std::shared_ptr<GuidesDataset> dataset_;
};

class GuidesListViewController : public ResultsViewController {
 public:
  // Over the shell's guides dataset.
  static std::shared_ptr<GuidesListViewController> create();
  std::string className() const override { return "GuidesListViewController"; }

  void viewDidLoad() override;

 protected:
  explicit GuidesListViewController(std::shared_ptr<ResultsManager> manager)
      : ResultsViewController(std::move(manager)) {}
  friend class ui::ViewController;
};
