/*
 * Supplies article titles to the guides search and sets up the screen that lists them. The
 * screen's results manager asks a titles adapter, which either keeps the dataset it was built with
 * or looks up the application's current one at each call.
 */
#include "app/guides/screens/GuidesListViewController.h"

#include "app/base/Localization.h"
#include "app/guides/GuidesDataset.h"
#include "app/settings/AppServices.h"

std::shared_ptr<GuidesDatasetTitles> GuidesDatasetTitles::ofInstalledGuides() {
  std::shared_ptr<GuidesDatasetTitles> titles(new GuidesDatasetTitles());
  titles->installed_ = true;
  return titles;
}

std::shared_ptr<GuidesDataset> GuidesDatasetTitles::dataset() const {
  // With installed_ set the lookup is repeated at each call, so a dataset replaced later is picked
  // up; the cast gives null when there is none.
  if (!installed_) return dataset_;
  return std::dynamic_pointer_cast<GuidesDataset>(sharedAppDelegate().guidesDataset());
}

std::vector<std::string> GuidesDatasetTitles::getGuidesList() {
  std::shared_ptr<GuidesDataset> guides = dataset();
  if (!guides) return {};
  return guides->getGuidesList().value_or(std::vector<std::string>{});
}

void GuidesDatasetTitles::flushCache() {
  if (std::shared_ptr<GuidesDataset> guides = dataset()) guides->flushCache();
}

std::shared_ptr<GuidesListViewController> GuidesListViewController::create() {
  auto guides = std::dynamic_pointer_cast<GuidesDataset>(sharedAppDelegate().guidesDataset());
  // Binds the dataset present now; a null one is accepted and yields no titles.
  return make<GuidesListViewController>(
      std::make_shared<GuidesResultsManager>(std::make_shared<GuidesDatasetTitles>(std::move(guides))));
}

void GuidesListViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  setTitle(LocalizedString("Guides.AllArticles.Title"));
  searchController()->searchBar()->setPlaceholder(LocalizedString("Search.Guides.Search"));
  searchController()->setHidesNavigationBarDuringPresentation(false);
}
