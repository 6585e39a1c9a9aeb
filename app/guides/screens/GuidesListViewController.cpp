#include "app/guides/screens/GuidesListViewController.h"

#include "app/base/Localization.h"
#include "app/guides/GuidesDataset.h"
#include "app/settings/AppServices.h"

std::vector<std::string> GuidesDatasetTitles::getGuidesList() {
  if (!dataset_) return {};
  return dataset_->getGuidesList().value_or(std::vector<std::string>{});
}

void GuidesDatasetTitles::flushCache() {
  if (dataset_) dataset_->flushCache();
}

std::shared_ptr<GuidesListViewController> GuidesListViewController::create() {
  auto guides = std::dynamic_pointer_cast<GuidesDataset>(sharedAppDelegate().guidesDataset());
  return make<GuidesListViewController>(
      std::make_shared<GuidesResultsManager>(std::make_shared<GuidesDatasetTitles>(std::move(guides))));
}

void GuidesListViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  setTitle(LocalizedString("Guides.AllArticles.Title"));
  searchController()->searchBar()->setPlaceholder(LocalizedString("Search.Guides.Search"));
  searchController()->setHidesNavigationBarDuringPresentation(false);
}
