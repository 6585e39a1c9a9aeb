/*
 * Resolves a path of subcategory indices against the category tree whenever a category is needed,
 * instead of storing the category itself. A reload hands radius, bounds and category to the
 * screen's manager and starts a collection only when features are to be shown; category levels
 * just rebuild their table from the tree. The radius is held as an index into the unit's choices,
 * saved in the settings and turned into world units through mpc(). The blocker check runs apart
 * from reloading, on map moves, on radius changes and when a screen without a category appears,
 * and reads the search area back from the manager. The position of the last location-driven reload
 * is shared by all instances.
 */
#include "app/search/screens/NearbyViewController.h"

#include <cstdio>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/MapDataset.h"
#include "app/search/screens/NearbyResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "data/DataProvider.h"
#include "mapview/MapView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"

using namespace std::string_view_literals;

namespace {

// The map screen's notification that the map moved or zoomed (posted by the map screen,
// which this library does not link).
constexpr const char* kMapBoundsChanged = "kMapViewDidChangeBounds";
constexpr const char* kRadiusHint = "Hint.LocalSearchRadius";
// The search never covers more than a square of twice this around the map's centre.
constexpr double kMaxHalfSideMeters = 128000;
// Inclusive: 10000 displayed results still offer show-all, 10001 do not.
constexpr size_t kShowAllMax = 10000;

std::string CategoryTitle(const NearbyCategory& category) { return LocalizedString("Category." + category.name); }

}  // namespace

// The manager passed here must be a NearbyResultsManager, because nearbyManager() casts to that
// type without a check.
std::shared_ptr<NearbyViewController> NearbyViewController::create() {
  return make<NearbyViewController>(std::make_shared<NearbyResultsManager>());
}

NearbyResultsManager& NearbyViewController::nearbyManager() const {
  return static_cast<NearbyResultsManager&>(*resultsManager());
}

// One static for the process, so a screen pushed later measures movement from the reload an
// earlier screen made. It starts at the world origin.
Vec2Cd& NearbyViewController::lastReloadPosition() {
  static Vec2Cd position{0, 0};
  return position;
}

// The settings store the index, not the distance, so the same index means different distances:
// index 2 is 32 * 1000 = 32000 m under unit 0, but 20 * 1609.344 = about 32187 m under unit 1.
// Keep both lists the same length, or a saved index may fall outside the other list after a change
// of unit.
std::vector<int> NearbyViewController::options(int32_t distanceUnit) {
  if (distanceUnit == 0) return {2, 8, 32, 64, 128};
  return {1, 5, 20, 40, 80};
}

double NearbyViewController::metersPerUnit(int32_t distanceUnit) {
  if (distanceUnit == 0) return 1000;
  if (distanceUnit == 1) return 1609.3439999999998;
  return 1852;
}

std::vector<int> NearbyViewController::options() const {
  return options(SettingsManager::sharedManager()->distanceUnit());
}

void NearbyViewController::initialize() {
  ResultsViewController::initialize();
  // The button belongs to this controller, so a strong capture in its handler would be a reference
  // cycle. shared_from_this() also needs an existing shared owner, which rules out doing this in
  // the constructor.
  std::weak_ptr<NearbyViewController> weak = std::static_pointer_cast<NearbyViewController>(shared_from_this());
  radiusButton_ = ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
    if (auto self = weak.lock()) self->radiusButtonClicked();
  });
  searchRadiusIndex_ = SettingsManager::sharedManager()->localSearchRadius();
}

void NearbyViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  navigationItem()->setRightBarButtonItem(radiusButton_);
}

void NearbyViewController::viewWillAppear(bool animated) {
  ResultsViewController::viewWillAppear(animated);
  // Read again because another nearby screen may have saved a different radius while this one was
  // covered.
  searchRadiusIndex_ = SettingsManager::sharedManager()->localSearchRadius();
  updateRadiusButton();
  // Without a path, currentCategory() would return the tree's root, which has no title of its own
  // to show here. A path that no longer resolves gives null and gets the same general title.
  const NearbyCategory* category = currentCategoryIndexPath_ ? currentCategory() : nullptr;
  if (category) {
    const std::string title = CategoryTitle(*category);
    setTitle(title);
    // An "All" category keeps its own name as the title, but the search prompt names its parent,
    // the subject actually searched.
    const std::string subject = category->isAll && category->parent ? CategoryTitle(*category->parent) : title;
    searchController()->searchBar()->setPlaceholder(
        stringWithArgString(LocalizedString("Category.SearchCategory"), "%@", subject));
  } else {
    setTitle(LocalizedString("Search.Local.Title"));
    searchController()->searchBar()->setPlaceholder(LocalizedString("Search.Local.Search"));
    adjustBlocker();
  }
  std::weak_ptr<NearbyViewController> weak = std::static_pointer_cast<NearbyViewController>(shared_from_this());
  boundsObserver_ =
      ns::NotificationCenter::defaultCenter().addObserver(kMapBoundsChanged, {}, [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->adjustBlocker();
      });
}

void NearbyViewController::viewWillDisappear(bool animated) {
  // Pairs with the observer added in viewWillAppear. Resetting the token keeps a second
  // disappearance from removing the same observer twice.
  if (boundsObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*boundsObserver_);
  boundsObserver_.reset();
  ResultsViewController::viewWillDisappear(animated);
}

// Null when there is no manifest, no active activity, or a categories dataset of another type;
// adjustBlocker reports that as unsupported.
std::shared_ptr<CategoriesDataset> NearbyViewController::categoriesDataset() const {
  std::shared_ptr<DataManifest> manifest = sharedAppDelegate().manifest();
  std::shared_ptr<DataActivity> activity = manifest ? manifest->activeActivity() : nullptr;
  return activity ? std::dynamic_pointer_cast<CategoriesDataset>(activity->categoriesDataset()) : nullptr;
}

// Walks down from the root, so {2, 0} gives root->subCats[2]->subCats[0] and an empty path gives
// the root. Each index is checked, as the tree may have changed since the path was made; one out
// of range gives null. The result points into the dataset's tree and the local shared_ptr ends on
// return, so don't hold it across a data reload.
const NearbyCategory* NearbyViewController::categoryForIndexPath(const std::vector<int64_t>& path) const {
  std::shared_ptr<CategoriesDataset> categories = categoriesDataset();
  const NearbyCategory* node = categories ? categories->rootCategory() : nullptr;
  for (int64_t index : path) {
    if (!node || index < 0 || size_t(index) >= node->subCats.size()) return nullptr;
    node = node->subCats[size_t(index)].get();
  }
  return node;
}

// Without a path this is the root, not null. Callers that must tell the root level from a chosen
// category also test currentCategoryIndexPath_.
const NearbyCategory* NearbyViewController::currentCategory() const {
  return categoryForIndexPath(currentCategoryIndexPath_.value_or(std::vector<int64_t>{}));
}

std::vector<int64_t> NearbyViewController::getCurrentCategoryIndexPathForRow(int64_t row) const {
  std::vector<int64_t> path = currentCategoryIndexPath_.value_or(std::vector<int64_t>{});
  path.push_back(row);
  return path;
}

bool NearbyViewController::isShowingNearbyResults() const {
  if (searchController() && searchController()->isActive()) return true;
  const NearbyCategory* category = currentCategory();
  // The path test keeps the root level from counting as a leaf when the tree has no subcategories.
  return category && category->subCats.empty() && currentCategoryIndexPath_;
}

std::optional<std::string> NearbyViewController::stateIdentityKey() const {
  if (isShowingNearbyResults()) return std::string("Nearby.Results");
  return std::nullopt;
}

bool NearbyViewController::showsSortOnSearch(bool searching) const {
  return searching ? true : isShowingNearbyResults();
}

// Starting or ending a search at a level with subcategories switches between the category list and
// features, so a collection is needed. A leaf shows features either way.
bool NearbyViewController::needsReloadOnSearch() const {
  const NearbyCategory* category = currentCategory();
  return !currentCategoryIndexPath_ || (category && !category->subCats.empty());
}

bool NearbyViewController::showsShowAllOption() const {
  if (!isShowingNearbyResults()) return false;
  const size_t count = resultsManager()->getDisplayResultsCount();
  if (count < 2 || count > kShowAllMax) return false;
  const NearbyCategory* category = currentCategoryIndexPath_ ? currentCategory() : nullptr;
  const std::optional<std::string>& text = resultsManager()->searchText();
  const bool searching = text && !text->empty();
  // At the root the screen's category is the tree's root, which has no parent.
  const NearbyCategory* current = currentCategory();
  // An active search with empty text at the root therefore offers no show-all, while typed text
  // there does.
  if (!current || !(current->parent || searching)) return false;
  // These two types are excluded even while searching.
  if (category && (category->type == 1 || category->type == 2)) return false;
  return true;
}

void NearbyViewController::showAllResults() {
  spinBegin();
  // If the screen is gone when recovery ends, the completion does nothing and no group is
  // selected.
  std::weak_ptr<NearbyViewController> weak = std::static_pointer_cast<NearbyViewController>(shared_from_this());
  nearbyManager().recoverAllObjectsWithCompletion([weak](RefPtr<UserGroup> group) {
    if (auto self = weak.lock()) self->showAllCompletion(RefPtr<UserObject>(group.get()));
  });
}

void NearbyViewController::showAllCompletion(RefPtr<UserObject> group) {
  spinEnd();
  // A long press puts the pressed subcategory into the manager; this reload puts the screen's own
  // category back. It is done before the empty check so that it also happens when nothing was
  // found.
  reloadData();
  // The unchecked cast relies on showAllResults, which passes nothing but a UserGroup or null.
  auto* children = group ? static_cast<UserGroup*>(group.get()) : nullptr;
  if (!children || children->children().empty()) {
    sharedAppDelegate().presentLocalizedMessage("Search.Local.ShowAllNoResults");
    return;
  }
  sharedAppDelegate().selectObjectDismissModalCompletion(group.get(), true, nullptr);
}

void NearbyViewController::updateModel() {
  ResultsViewController::updateModel();
  if (isShowingNearbyResults()) return;
  const NearbyCategory* category = currentCategory();
  const int64_t count = category ? int64_t(category->subCats.size()) : 0;
  // The category section goes after whatever the base built. Its row numbers are indices into
  // subCats, which getCurrentCategoryIndexPathForRow relies on, so rows must keep the tree's
  // order. An unresolved category gives a section with no rows.
  QVTableViewModel::Sections sections = model()->sections();
  sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kCategorySectionKey, count));
  model()->setSections(std::move(sections));
}

// Divides metres by mpc() to get world units: index 1 under unit 0 with mpc() of 0.5 gives 8 *
// 1000 / 0.5 = 16000. Index -1, an index past the choices and an mpc() that is not positive all
// give 0, which means the current map.
double NearbyViewController::currentSearchRadius() const {
  if (searchRadiusIndex_ < 0) return 0;
  const std::vector<int> choices = options();
  if (size_t(searchRadiusIndex_) >= choices.size() || mpc() <= 0) return 0;
  return choices[size_t(searchRadiusIndex_)] * metersPerUnit(SettingsManager::sharedManager()->distanceUnit()) / mpc();
}

void NearbyViewController::updateRadiusButton() {
  const std::vector<int> choices = options();
  // The same range test as in currentSearchRadius, so the label says current map whenever the
  // index yields no radius.
  if (searchRadiusIndex_ < 0 || size_t(searchRadiusIndex_) >= choices.size()) {
    radiusButton_->setTitle(LocalizedString("Search.Local.RadiusOption.CurrentMap.Short"));
    return;
  }
  radiusButton_->setTitle(std::to_string(choices[size_t(searchRadiusIndex_)]) + " " +
                          SettingsManager::sharedManager()->distanceUnitStr());
}

void NearbyViewController::radiusButtonClicked() {
  auto alert = ui::AlertController::create(LocalizedString("Search.Local.RadiusPrompt"), "",
                                           ui::AlertControllerStyle::ActionSheet);
  std::weak_ptr<NearbyViewController> weak = std::static_pointer_cast<NearbyViewController>(shared_from_this());
  // Builds one handler per choice, each with its own copy of the index; -1 stands for the current
  // map.
  auto choose = [weak](int64_t index) {
    return [weak, index](ui::AlertAction&) {
      if (auto self = weak.lock()) self->chooseRadiusIndex(index);
    };
  };
  alert->addAction(ui::AlertAction::create(LocalizedString("Search.Local.RadiusOption.CurrentMap"),
                                           ui::AlertActionStyle::Default, choose(-1)));
  const std::vector<int> choices = options();
  const std::string unit = SettingsManager::sharedManager()->distanceUnitStr();
  for (size_t i = 0; i < choices.size(); ++i) {
    // The sv suffix keeps the text after the embedded NUL. As a plain C string the list would end
    // at "%i" and the unit's placeholder would be lost.
    alert->addAction(ui::AlertAction::create(
        stringWithArgString(LocalizedString("Search.Local.RadiusOption"), "%i\0%@"sv, choices[i], unit),
        ui::AlertActionStyle::Default, choose(int64_t(i))));
  }
  alert->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(alert, true, {});
}

void NearbyViewController::chooseRadiusIndex(int64_t index) {
  // Set first, since the button title, the reload and the blocker check below all work from this
  // member. The value is not range-checked here; the readers do that.
  searchRadiusIndex_ = index;
  SettingsManager::sharedManager()->setLocalSearchRadius(index);
  updateRadiusButton();
  reloadData();
  adjustBlocker();
}

void NearbyViewController::reloadData() {
  if (offscreen()) return;
  refreshMapInfo();
  NearbyResultsManager& manager = nearbyManager();
  // Radius, bounds and category must all be in place before manager.reloadData(), which picks its
  // providers by the current category's tag at that moment.
  manager.setSearchRadius(currentSearchRadius());
  Bounds2Cd bounds{{{0, 0}, {0, 0}}};
  if (MapView* map = sharedAppDelegate().mapView()) bounds = map->mapBounds();
  // The limit in world units; 0 when the scale is unknown, which turns the cut below off. With
  // mpc() of 0.5, half is 256000, so a map of 600000 by 700000 is cut to a 512000 square about its
  // centre. The cut applies when both sides are longer than 2 * half.
  const double half = mpc() > 0 ? kMaxHalfSideMeters / mpc() : 0;
  const double width = bounds.b[1].x - bounds.b[0].x, height = bounds.b[1].y - bounds.b[0].y;
  if (half > 0 && width > 2 * half && height > 2 * half) {
    const double cx = (bounds.b[0].x + bounds.b[1].x) / 2, cy = (bounds.b[0].y + bounds.b[1].y) / 2;
    bounds = {{{cx - half, cy - half}, {cx + half, cy + half}}};
  }
  manager.setSearchBounds(bounds);
  manager.setCurrentCategory(currentCategory());
  // A category level configures the manager too but collects nothing; its rows come straight from
  // the tree.
  if (isShowingNearbyResults()) {
    manager.reloadData();
  }
  reloadTables();
}

// The cheap counterpart of reloadData: it hands the manager no new radius, bounds or category. A
// category level has no results to refresh, so its tables are simply rebuilt.
void NearbyViewController::refreshData() {
  if (offscreen()) return;
  if (!isShowingNearbyResults()) {
    reloadTables();
    return;
  }
  ResultsViewController::refreshData();
}

void NearbyViewController::currentLocationChanged() {
  MapView* map = sharedAppDelegate().mapView();
  // Location changes matter only while the map follows them; otherwise the map's centre does not
  // move with the user.
  if (!map || !map->centerLocked()) return;
  const Vec2Cd location = map->mapCenter();
  const double r = currentSearchRadius();
  Vec2Cd& last = lastReloadPosition();
  const double dx = location.x - last.x, dy = location.y - last.y;
  // Reloads once the centre is a quarter of the radius from the last reload; squares are compared
  // to avoid a root. With r = 16000, a move of 3000 only refreshes and one of 4000 reloads. The
  // stored position changes on reload alone, so small steps add up. With r = 0 every change
  // reloads.
  if (r != 0 && dx * dx + dy * dy < (r / 4) * (r / 4)) {
    refreshData();
  } else {
    reloadData();
    last = location;
  }
}

bool NearbyViewController::adjustBlocker() {
  // The checks run in a fixed order and the first that fails decides the message, so the radius
  // hint appears only when a search could work.
  if (!categoriesDataset()) {
    showLocalizedBlockerMessage("Search.Local.Unsupported", false);
    return false;
  }
  MapView* map = sharedAppDelegate().mapView();
  NearbyResultsManager& manager = nearbyManager();
  // Asked when the map moved: the area to check is around the map's centre now.
  refreshMapInfo();
  // The radius goes in before the area is read back, so the area reflects the current choice.
  manager.setSearchRadius(currentSearchRadius());
  const Bounds2Cd area = manager.currentSearchBounds();
  // The size comparison is skipped while the map follows the user's location, and when there is no
  // map to compare with.
  if (!(sharedAppDelegate().locationEnabled() && map && map->centerLocked()) && map) {
    const Bounds2Cd shown = map->mapBounds();
    const double visible = (shown.b[1].x - shown.b[0].x) * (shown.b[1].y - shown.b[0].y);
    const double searched = (area.b[1].x - area.b[0].x) * (area.b[1].y - area.b[0].y);
    // Areas are compared, not sides: for a search area of 1000 by 1000, a 3000 by 3000 map passes
    // (9 times) and a 4000 by 3000 map is blocked (12 times).
    if (visible > 10 * searched) {
      showLocalizedBlockerMessage("Search.Local.Unavailable", false);
      return false;
    }
  }
  bool found = false;
  if (std::shared_ptr<DataManifest> manifest = sharedAppDelegate().manifest()) {
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
      auto mapData = std::dynamic_pointer_cast<MapDataset>(dataset);
      if (!mapData || !mapData->isAvailable() || !mapData->hasTag("searchable") || !mapData->provider()) continue;
      const RefPtr<DataProvider>& provider = mapData->provider();
      provider->EnumerateTilesInBounds(
          [&](tile_descriptor_t tile) {
            // One tile present in one searchable dataset is enough. Each call overwrites found, so
            // returning it must end the enumeration at the first hit; a later missing tile would
            // otherwise undo it. The break then skips the remaining datasets.
            found = provider->HasTile(tile);
            return found;
          },
          area);
      if (found) break;
    }
  }
  if (!found) {
    showLocalizedBlockerMessage("Search.Local.AllDataMissing", false);
    return false;
  }
  SettingsManager& settings = *SettingsManager::sharedManager();
  if (settings.hintDisplayed(kRadiusHint)) {
    hideBlocker();
    return true;
  }
  // Marked as shown before it appears, so the next call that passes the checks above hides it
  // instead of showing it again.
  settings.setHintDisplayed(kRadiusHint);
  showLocalizedBlockerMessage(kRadiusHint, true);
  return false;
}

std::shared_ptr<ui::TableViewCell> NearbyViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                               ui::IndexPath indexPath) {
  if (keyForSection(indexPath.section) != kCategorySectionKey)
    return ResultsViewController::cellForRowAtIndexPath(table, indexPath);
  auto cell =
      std::dynamic_pointer_cast<TypeLabelTableViewCell>(table->dequeueReusableCellWithIdentifier(kCategorySectionKey));
  // The cast gives null when no cell is waiting for reuse, and a new one is made under the same
  // identifier.
  if (!cell) cell = TypeLabelTableViewCell::cellWithReuseIdentifier(kCategorySectionKey);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  const NearbyCategory* category = categoryForIndexPath(getCurrentCategoryIndexPathForRow(indexPath.row));
  if (!category) return cell;
  std::shared_ptr<CategoriesDataset> categories = categoriesDataset();
  cell->imageView()->setImage(categories ? categories->categoryImageForCategory(category) : nullptr);
  cell->textLabel()->setText(CategoryTitle(*category));
  // A missing type list sets empty text, so that a reused cell does not keep the text of its
  // former row.
  cell->detailTextLabel()->setText(LocalizedStringOrNil("Category." + category->name + ".TypeList").value_or(""));
  return cell;
}

void NearbyViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  if (keyForSection(indexPath.section) != kCategorySectionKey) {
    ResultsViewController::didSelectRowAtIndexPath(table, indexPath);
    return;
  }
  auto next = NearbyViewController::create();
  // Set before the push because viewWillAppear takes the title and search prompt from the path.
  // The selector delegate is passed on so that a pick made levels deeper still reaches the same
  // receiver.
  next->setCurrentCategoryIndexPath(getCurrentCategoryIndexPathForRow(indexPath.row));
  next->setUserObjectSelectorDelegate(userObjectSelectorDelegate());
  if (navigationController()) navigationController()->pushViewController(next, true);
  table->deselectRowAtIndexPath(indexPath, true);
}

void NearbyViewController::didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  if (keyForSection(indexPath.section) == kCategorySectionKey) {
    // Changes the manager's category alone; the screen's own path stays as it is. Show-all then
    // collects for the pressed subcategory, using the radius and bounds last given to the manager.
    nearbyManager().setCurrentCategory(categoryForIndexPath(getCurrentCategoryIndexPathForRow(indexPath.row)));
    showAllResults();
  } else if (const result_t* result = resultForIndexPath(indexPath)) {
    if (RefPtr<UserListing> listing = nearbyManager().recoverObjectForResult(result))
      selectObject(RefPtr<UserObject>(listing.get()));
    // Releases the tiles loaded to rebuild the object. It runs after the selection, and also when
    // recovery gave null, since tiles may have been loaded by then.
    nearbyManager().finalizeRecovery();
  }
  table->deselectRowAtIndexPath(indexPath, true);
}
