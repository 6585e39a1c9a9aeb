// The one search field of the menu and of the destination and waypoint pickers. While
// its search controller is presented it takes over a results table, runs every results
// source on the typed text at once and shows them in one table: the online address row,
// readings of the text as coordinates, then one section per source that is busy or has
// results, each limited to a few rows with a row to show the rest. Choosing a result
// opens its screen or, in selection mode, hands the chosen object back to the caller.
// Contacts are geocoded and placed as pins.
//
// Making one (the menu's search bar):
//   auto omni = OmniSearchController::create(searchController, menuScreen, menuTable,
//                                            OmniSearchController::kAllTypes);
//   omni->setDelegate(menu);  // activate, deactivate, didSelectSingleObject
//   omni->setCurrentMapPlace(place);  // kept up to date while the map moves
// The sources are made afresh at each activation with the map's centre and bounds.
//
// Thread safety: main thread only; the sources call back there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/search/PDBPlaceResultsManager.h"
#include "app/search/ResultsManager.h"
#include "app/UDB/UserObjectSelector.h"
#include "app/toolkit/UITableView+LongPress.h"
#include "platform/contacts/ContactViewController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"

class ContactsResultsManager;
class FavoritesResultsManager;
class GroupsResultsManager;
class OmniSearchController;
class RecentsResultsManager;

class OmniSearchControllerDelegate {
 public:
  virtual ~OmniSearchControllerDelegate() = default;
  virtual void omniSearchControllerActivate(OmniSearchController*) {}
  virtual void omniSearchControllerDeactivate(OmniSearchController*) {}
  // Whether the delegate takes chosen objects; in selection mode a result is handed over
  // only then.
  virtual bool implementsDidSelectSingleObject() const { return false; }
  virtual void omniSearchControllerDidSelectSingleObject(OmniSearchController*, RefPtr<UserObject>) {}
};

class OmniSearchController : public std::enable_shared_from_this<OmniSearchController>,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public TableViewLongPressDelegate,
                             public ui::SearchControllerDelegate,
                             public ui::SearchResultsUpdating,
                             public ResultsManagerDelegate,
                             public contacts::ContactViewControllerDelegate,
                             public UserObjectSelectorDelegate {
 public:
  enum SupportedType : uint32_t {
    kFavorites = 0x01,
    kNearby = 0x02,
    kContacts = 0x04,
    kPlaces = 0x08,
    kGuides = 0x10,
    kRecents = 0x20,
    kCoordinates = 0x40,
    kOnlineAddress = 0x80,
    kGroups = 0x100,
    kAllTypes = 0xFFFFFFFF,
  };

  static std::shared_ptr<OmniSearchController> create(std::shared_ptr<ui::SearchController> searchController,
                                                      std::shared_ptr<ui::ViewController> resultsViewController,
                                                      std::shared_ptr<ui::TableView> resultsTableView,
                                                      uint32_t supportedTypes);

  // What the source rows need from outside search: the installed travel guides, and the
  // address form the online address row opens (street, selector) -> screen.
  void setGuidesDataset(std::shared_ptr<GuidesDatasetList> guides) { guidesDataset_ = std::move(guides); }
  using AddressFormMaker = std::function<std::shared_ptr<ui::ViewController>(
      const std::string& street, std::shared_ptr<UserObjectSelectorDelegate> selector)>;
  void setAddressFormMaker(AddressFormMaker maker) { addressFormMaker_ = std::move(maker); }

  void beginSearch();
  void performSearch(const std::string& text);
  void willEndSearch();
  void didEndSearch();
  void updateSectionCaches();
  void selectObject(RefPtr<UserObject> object);
  void geocodeAndSelectAddressForContact(const contacts::PostalAddress& address, const contacts::Contact& contact);

  // The search controller.
  void willPresentSearchController(ui::SearchController*) override;
  void didPresentSearchController(ui::SearchController*) override {}
  void updateSearchResultsForSearchController(ui::SearchController* controller) override;
  void willDismissSearchController(ui::SearchController*) override { willEndSearch(); }
  void didDismissSearchController(ui::SearchController*) override { didEndSearch(); }
  // The sources.
  void displayResultsChanged(ResultsManager* manager) override;
  void activeStateChanged(ResultsManager* manager) override;
  // The table.
  int64_t numberOfSectionsInTableView(ui::TableView*) override;
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  bool implementsHeightForHeader() const override { return true; }
  double heightForHeaderInSection(ui::TableView* table, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView* table, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  // The address form's pick, and the contact card's address.
  bool respondsToDidSelectSingleObject() const override { return true; }
  void viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> object) override;
  bool contactViewControllerShouldPerformDefaultActionForContactProperty(contacts::ContactViewController*,
                                                                         const contacts::ContactProperty&) override;

  // Accessors.
  uint32_t types() const { return types_; }
  bool selectionMode() const { return selectionMode_; }
  void setSelectionMode(bool on) { selectionMode_ = on; }
  std::shared_ptr<OmniSearchControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<OmniSearchControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  const PDBPlaceRef& currentMapPlace() const { return currentMapPlace_; }
  void setCurrentMapPlace(PDBPlaceRef place) { currentMapPlace_ = std::move(place); }
  const std::optional<std::string>& lastSearch() const { return lastSearch_; }
  const std::vector<std::pair<std::string, RefPtr<UserPin>>>& coordinateResults() const { return coordinateResults_; }
  const std::vector<int>& sectionIndexes() const { return sectionIndexes_; }
  const std::vector<std::shared_ptr<ResultsManager>>& managers() const { return managers_; }
  const std::vector<std::string>& managerTitles() const { return managerTitles_; }
  const std::shared_ptr<ResultsManager>& showMoreManager() const { return showMoreManager_; }
  const std::optional<result_t>& selectedResult() const { return selectedResult_; }
  const std::shared_ptr<PDBPlaceResultsManager>& mapsManager() const { return mapsManager_; }
  const std::shared_ptr<ResultsManager>& nearbyManager() const { return nearbyManager_; }
  const std::shared_ptr<FavoritesResultsManager>& favsManager() const { return favsManager_; }
  const std::shared_ptr<GuidesResultsManager>& guidesManager() const { return guidesManager_; }
  const std::shared_ptr<ContactsResultsManager>& contactsManager() const { return contactsManager_; }
  const std::shared_ptr<GroupsResultsManager>& groupsManager() const { return groupsManager_; }
  const std::shared_ptr<RecentsResultsManager>& recentsManager() const { return recentsManager_; }
  const std::shared_ptr<WorldPDBPlace>& world() const { return world_; }
  const std::shared_ptr<ui::TableView>& resultsTableView() const { return resultsTableView_; }

  // The row limit of a source section when `sections` source sections show.
  static int64_t RowLimitForSectionCount(size_t sections);

 private:
  OmniSearchController(std::shared_ptr<ui::SearchController> searchController,
                       std::shared_ptr<ui::ViewController> resultsViewController,
                       std::shared_ptr<ui::TableView> resultsTableView, uint32_t supportedTypes);
  bool supports(uint32_t type) const { return (types_ & type) != 0; }
  std::shared_ptr<ResultsManager> managerForSection(int64_t section) const;
  // Whether the row is the show-more row of its source section.
  bool isShowMoreRow(const ResultsManager& manager, int64_t row) const;
  void reloadTable();
  void push(std::shared_ptr<ui::ViewController> controller);

  std::optional<std::string> lastSearch_;
  std::shared_ptr<WorldPDBPlace> world_;
  std::optional<result_t> selectedResult_;
  std::vector<std::pair<std::string, RefPtr<UserPin>>> coordinateResults_;
  // Each reading's own longitude and latitude, beside its row: its pin's world point
  // stops short of the poles, where the row's text must not.
  std::vector<Vec2Cd> coordinatePositions_;
  std::vector<int> sectionIndexes_;
  uint32_t types_;
  bool selectionMode_ = false;
  std::weak_ptr<OmniSearchControllerDelegate> delegate_;
  std::shared_ptr<ui::SearchController> searchController_;
  std::weak_ptr<ui::ViewController> resultsViewController_;
  std::shared_ptr<ui::TableView> resultsTableView_;
  std::weak_ptr<ui::TableViewDelegate> originalTableViewDelegate_;
  std::weak_ptr<ui::TableViewDataSource> originalTableViewDataSource_;
  bool originalLongPressEnabled_ = false;
  std::shared_ptr<PDBPlaceResultsManager> mapsManager_;
  std::shared_ptr<ResultsManager> nearbyManager_;
  std::shared_ptr<FavoritesResultsManager> favsManager_;
  std::shared_ptr<GuidesResultsManager> guidesManager_;
  std::shared_ptr<ContactsResultsManager> contactsManager_;
  std::shared_ptr<GroupsResultsManager> groupsManager_;
  std::shared_ptr<RecentsResultsManager> recentsManager_;
  std::vector<std::shared_ptr<ResultsManager>> managers_;
  std::vector<std::string> managerTitles_;
  std::shared_ptr<ResultsManager> showMoreManager_;
  PDBPlaceRef currentMapPlace_;
  std::shared_ptr<GuidesDatasetList> guidesDataset_;
  AddressFormMaker addressFormMaker_;
};
