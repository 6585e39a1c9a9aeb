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
  // The guides the application has installed when asked: for a search that outlives
  // one load of the datasets (the menu's), which would otherwise keep searching the
  // guides of the launch, or none.
  static std::shared_ptr<GuidesDatasetTitles> ofInstalledGuides();
  std::vector<std::string> getGuidesList() override;
  void flushCache() override;

 private:
  GuidesDatasetTitles() = default;
  std::shared_ptr<GuidesDataset> dataset() const;

  std::shared_ptr<GuidesDataset> dataset_;
  bool installed_ = false;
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
