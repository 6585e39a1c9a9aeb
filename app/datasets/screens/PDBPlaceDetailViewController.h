// The region browser: one place of the places database with its children, pushed again
// for each child chosen. The root (the whole world) is the menu's screen for all maps:
// the offline maps row, the update check, the region the map shows and the continents.
// Below the root, the place's overview, its map download options (the manifest's map
// packages that cover it, ticked where chosen) and its children with a section index;
// a search field looks through every place below.
//
// The choice of map packages for a place is a saved map area in the settings model, read
// at every rebuild and written at every tap; a choice made for an enclosing region shows
// gray and locked here.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search/PDBPlace.h"
#include "app/search/ResultsManager.h"
#include "app/toolkit/OVTableViewController.h"
#include "app/toolkit/UITableView+LongPress.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/SearchController.h"

class DataManifest;
class EditableNameInfoGridTableViewCell;
class MapDataset;
class MapPackageOption;
class PDBPlaceResultsManager;
class QVTableViewModel;
class UserObject;
class UserObjectSelectorDelegate;

class PDBPlaceDetailViewController : public OVTableViewController,
                                     public ResultsManagerDelegate,
                                     public ui::SearchControllerDelegate,
                                     public ui::SearchResultsUpdating,
                                     public TableViewLongPressDelegate {
 public:
  static constexpr const char* kTopSectionKey = "TopSectionKey";
  static constexpr const char* kTopSectionOfflineMapsKey = "TopSectionOfflineMapsKey";
  static constexpr const char* kTopSectionUpdateKey = "TopSectionUpdateKey";
  static constexpr const char* kCurrentMapSectionKey = "CurrentMapSectionKey";
  static constexpr const char* kCurrentMapSectionMapKey = "CurrentMapSectionMapKey";
  static constexpr const char* kOverviewSectionKey = "OverviewSectionKey";
  static constexpr const char* kOverviewSectionNameKey = "OverviewSectionNameKey";
  static constexpr const char* kDownloadSectionKey = "DownloadSectionKey";
  static constexpr const char* kChildrenSectionKey = "ChildrenSectionKey";
  static constexpr const char* kNameInfoCellIdentifier = "__NameInfoCell";
  // The overview's value column takes this share of the row.
  static constexpr double kNameCellValueWidthMultiplier = 0.68;
  static constexpr double kEstimatedRowHeight = 44;
  static constexpr double kCaptionMinimumScaleFactor = 0.6;
  // The update check's time is kept under this user-defaults key.
  static constexpr const char* kLastCheckKey = "LastCheck";

  static std::shared_ptr<PDBPlaceDetailViewController> create(const PDBPlaceRef& place);
  ~PDBPlaceDetailViewController() override;
  std::string className() const override { return "PDBPlaceDetailViewController"; }

  const PDBPlaceRef& place() const { return place_; }
  const PDBPlaceRef& currentMapPlace() const { return currentMapPlace_; }
  bool isAnimating() const { return isAnimating_; }
  bool hasDownloadAbility() const { return hasDownloadAbility_; }
  const std::vector<std::shared_ptr<MapPackageOption>>& mapPackageOptions() const { return mapPackageOptions_; }
  const std::vector<uint32_t>& mapPackageIndents() const { return mapPackageIndents_; }
  const std::optional<std::vector<std::string>>& installedOptions() const { return installedOptions_; }
  const std::vector<std::string>& installedParentOptions() const { return installedParentOptions_; }
  const std::shared_ptr<QVTableViewModel>& model() const { return model_; }

  const std::shared_ptr<UserObjectSelectorDelegate>& userObjectSelectorDelegate() const { return selectorDelegate_; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) {
    selectorDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<PDBPlaceResultsManager>& resultsManager() const { return resultsManager_; }
  void setResultsManager(std::shared_ptr<PDBPlaceResultsManager> manager) { resultsManager_ = std::move(manager); }
  const std::shared_ptr<ui::SearchController>& searchController() const { return searchController_; }
  void setSearchController(std::shared_ptr<ui::SearchController> controller) {
    searchController_ = std::move(controller);
  }

  bool isRootMapsScreen() const;
  bool showsMapDownloadOptions() const;
  bool searchActive() const;

  void loadChildren();
  void reloadNameCellInfo();
  void updateModel();
  void reloadData() override;
  void reloadAllData();
  void reloadNotificationStatusChanged();
  void refreshNotificationStatusChanged();
  // With a notification's user info, or none for the first look-up.
  void mapBoundsChanged(const ns::Value* userInfo);
  void close();
  void viewPressed();
  void selectObject(RefPtr<UserObject> object);

  // The map download options.
  void updateMapOptions();
  void addMapOptions(const std::shared_ptr<MapPackageOption>& option, uint32_t level);
  void toggleOptionAtIndexPath(ui::IndexPath indexPath);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ResultsManagerDelegate.
  void displayResultsChanged(ResultsManager* manager) override;
  // Search controller.
  void willPresentSearchController(ui::SearchController*) override;
  void didPresentSearchController(ui::SearchController*) override;
  void willDismissSearchController(ui::SearchController*) override;
  void updateSearchResultsForSearchController(ui::SearchController* controller) override;

  // Table.
  int64_t numberOfSectionsInTableView(ui::TableView*) override;
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView*) override;
  int64_t sectionForSectionIndexTitle(ui::TableView*, const std::string&, int64_t index) override;
  int64_t indentationLevelForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return ui::TableViewCellEditingStyle::None;
  }
  void didLongPressRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // The place's saved-area key: its id path as a JSON array, top level first.
  static std::string MapCacheKeyForPlace(const PDBPlace* place);
  // Records the countries and regions whose maps the manifest's packages already hold on
  // the device (the data a first launch copies in) as saved areas that are downloaded,
  // so that they are offered for removal, not for a download that has nothing to fetch.
  // The topmost such place is recorded; the places inside it follow its choice. A place
  // that already has an entry keeps it. Starts no download and posts nothing. Pending
  // instead when the files are not known to be there: the saved-map pass then finds
  // them, or fetches what is missing. With `packages`, only those packages count. Notes
  // the record as made (mapcache::InstalledAreasRecorded).
  static void RecordInstalledAreas(const DataManifest& manifest, const PDBPlace* world, bool pending = false,
                                   const std::vector<std::string>* packages = nullptr);
  // The same, once, for a home whose first launch did not record its bundled maps (an
  // earlier version's): pending, and only for the packages the bundled manifest at the
  // path names (another package the home enabled holds maps of places the user never
  // asked for, which a pending area would download). On a home recorded, one look at a
  // setting; without places nothing is noted, and the next launch looks again. Whether
  // it recorded them now.
  static bool RecordBundledAreasOnce(const DataManifest& manifest, const PDBPlace* world,
                                     const std::string& bundledManifest);

 protected:
  explicit PDBPlaceDetailViewController(PDBPlaceRef place);
  friend class ui::ViewController;

 private:
  void initialize();
  std::optional<std::string> sectionKey(int64_t section) const;
  // The child place at a children-section row, or null.
  const PDBPlace* childPlaceAtIndexPath(ui::IndexPath indexPath) const;
  std::optional<std::string> cacheDetailForPlace(const PDBPlace* place) const;
  void configureOptionCell(ui::TableViewCell& cell, const MapPackageOption& option) const;
  void selectUpdateRow();
  void startObserving();
  void stopObserving();

  PDBPlaceRef place_;
  PDBPlaceRef currentMapPlace_;
  bool isAnimating_ = false;
  bool hasDownloadAbility_ = false;
  std::vector<std::shared_ptr<MapDataset>> pmapProvidersCache_;
  std::vector<std::shared_ptr<MapPackageOption>> mapPackageOptions_;
  std::vector<uint32_t> mapPackageIndents_;
  std::optional<std::vector<std::string>> installedOptions_;
  std::vector<std::string> installedParentOptions_;
  std::shared_ptr<EditableNameInfoGridTableViewCell> nameCell_;
  std::shared_ptr<QVTableViewModel> model_;
  std::optional<std::string> lastSearch_;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
  std::shared_ptr<PDBPlaceResultsManager> resultsManager_;
  std::shared_ptr<ui::SearchController> searchController_;
  std::vector<ns::NotificationCenter::Token> observers_;
  std::optional<ns::NotificationCenter::Token> boundsObserver_;
};
