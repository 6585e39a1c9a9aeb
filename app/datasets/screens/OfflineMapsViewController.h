// The saved map areas: every place with an entry in the settings model's map cache,
// sorted by name, with its size estimate and download status. A row opens the place's
// region browser, where its packages are chosen; a long press shows the place; a swipe
// deletes the area (its data goes with the clean-up pass when the screen is left). With
// no saved area the list says so.
//
// The places database and the retained tile maps are held only while the screen is
// visible.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search/PDBPlace.h"
#include "app/toolkit/OVTableViewController.h"
#include "app/toolkit/UITableView+LongPress.h"
#include "base/RefCounted.h"
#include "platform/ns/NotificationCenter.h"

class MapDataset;
class UserObject;
class UserObjectSelectorDelegate;

class OfflineMapsViewController : public OVTableViewController, public TableViewLongPressDelegate {
 public:
  static constexpr const char* kCellIdentifier = "offline_cell";

  static std::shared_ptr<OfflineMapsViewController> create();
  // The saved areas the list shows, in its order: the places of the map cache's entries
  // under the earth of the places database.
  static std::vector<const PDBPlace*> SavedAreas(const PDBPlace* earth);
  // What the saved areas come to, as their rows give it (megabytes); none without one.
  static std::optional<double> SavedAreasSize(const PDBPlace* earth);
  ~OfflineMapsViewController() override;
  std::string className() const override { return "OfflineMapsViewController"; }

  bool isSwipeDeleting() const { return isSwipeDeleting_; }
  const std::vector<const PDBPlace*>& places() const { return places_; }
  const std::shared_ptr<UserObjectSelectorDelegate>& userObjectSelectorDelegate() const { return selectorDelegate_; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) {
    selectorDelegate_ = std::move(delegate);
  }

  // Rebuilds the list from the saved areas; only on screen.
  void reloadData() override;
  void cacheStatusChanged();
  void selectObject(RefPtr<UserObject> object);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return int64_t(places_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return ui::TableViewCellEditingStyle::Delete;
  }
  // A row entering and leaving the swipe-to-delete state.
  void willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath> indexPath) override;
  void commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;

 protected:
  OfflineMapsViewController();
  friend class ui::ViewController;

 private:
  const PDBPlace* placeAt(ui::IndexPath indexPath) const;
  // The list's footer: the words that say it is empty, or nothing.
  void updateEmptyMessage();
  void releaseHeld();

  bool isSwipeDeleting_ = false;
  std::shared_ptr<WorldPDBPlace> earth_;
  std::vector<const PDBPlace*> places_;
  std::vector<std::shared_ptr<MapDataset>> pmapProvidersCache_;
  bool holdsPMaps_ = false;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
  std::optional<ns::NotificationCenter::Token> cacheObserver_;
};
