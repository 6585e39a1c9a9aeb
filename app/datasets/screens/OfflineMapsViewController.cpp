/*
 * Lists the saved map areas by turning the id paths in the settings back into places of the
 * database tree, and deletes an area on a swipe. `places_` holds plain pointers into the tree that
 * `earth_` keeps alive, so `viewWillAppear` takes the tree before it fills the list, and
 * `releaseHeld` drops both together. Cache notifications rebuild the list while the screen is
 * visible, except during a swipe. A deletion goes from the row to its place and key, and from
 * there to the settings, the download and the map data.
 */
#include "app/datasets/screens/OfflineMapsViewController.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/UDB/TransientUserObjects.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/base/Uint32ArrayJSON.h"
#include "app/datasets/MapCache.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/search/PDBHelper.h"
#include "app/UDB/UserObjectSelector.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UITableView+Extras.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

using namespace std::string_view_literals;

namespace {

// Case-insensitive ASCII order of UTF-8 names; bytes above ASCII compare as they are.
bool NameLess(const PDBPlace* a, const PDBPlace* b) {
  // A missing name compares as an empty one and so sorts first.
  std::string_view x = a->name ? a->name : "", y = b->name ? b->name : "";
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char c, char d) {
    // Going through unsigned char keeps the bytes of accented letters above ASCII: "É" starts with
    // 195 and sorts after "z", which is 122. "Paris" and "paris" compare as equal.
    auto lower = [](unsigned char ch) { return (ch >= 'A' && ch <= 'Z') ? ch + ('a' - 'A') : int(ch); };
    return lower(static_cast<unsigned char>(c)) < lower(static_cast<unsigned char>(d));
  });
}

}  // namespace

std::shared_ptr<OfflineMapsViewController> OfflineMapsViewController::create() {
  return make<OfflineMapsViewController>();
}

// The pointers belong to the tree under `earth`, so the caller has to hold that tree for as long
// as it uses them.
std::vector<const PDBPlace*> OfflineMapsViewController::SavedAreas(const PDBPlace* earth) {
  std::vector<const PDBPlace*> places;
  if (!earth) return places;
  for (const std::string& key : SettingsManager::sharedManager()->mapCacheKeys()) {
    std::vector<uint32_t> ids;
    // A key that is no JSON array of ids, or an empty one, is passed over, as is a path that leads
    // to no place in this database. The entry itself stays in the settings.
    if (!ParseUint32ArrayJSON(key, &ids) || ids.empty()) continue;
    const PDBPlace* place = PDBPlace::FindPlaceByIdPath(earth, ids.data(), ids.size());
    if (place && place != earth) places.push_back(place);
  }
  // Stable, so areas of the same name keep the order of the settings.
  std::stable_sort(places.begin(), places.end(), NameLess);
  return places;
}

std::optional<double> OfflineMapsViewController::SavedAreasSize(const PDBPlace* earth) {
  const std::vector<const PDBPlace*> places = SavedAreas(earth);
  // None tells "no saved area" apart from areas whose estimates add up to 0.
  if (places.empty()) return std::nullopt;
  double megabytes = 0;
  for (const PDBPlace* place : places) megabytes += sharedAppDelegate().estimateMapSizeForPlace(place);
  return megabytes;
}

OfflineMapsViewController::OfflineMapsViewController() : OVTableViewController(ui::TableViewStyle::Plain) {
  setTitle(LocalizedString("OfflineMaps.Title"));
}

OfflineMapsViewController::~OfflineMapsViewController() { releaseHeld(); }

// Runs when the screen disappears and again from the destructor. `holdsPMaps_` makes one release
// go with one hold, and the emptied token keeps the observer from being removed twice.
void OfflineMapsViewController::releaseHeld() {
  if (holdsPMaps_) sharedAppDelegate().releaseRetainedPMapsInMapDatasets(pmapProvidersCache_);
  holdsPMaps_ = false;
  pmapProvidersCache_.clear();
  if (cacheObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*cacheObserver_);
  cacheObserver_.reset();
  // The places point into the held tree: forget them with it.
  places_.clear();
  earth_.reset();
}

void OfflineMapsViewController::viewDidLoad() {
  OVTableViewController::viewDidLoad();
  setLongPressEnabled(*tableView(), true);
}

void OfflineMapsViewController::viewWillAppear(bool animated) {
  OVTableViewController::viewWillAppear(animated);
  earth_ = PDBHelper::sharedHelper()->world();
  pmapProvidersCache_ = sharedAppDelegate().mapDatasetsWithRetainedPMaps();
  holdsPMaps_ = true;
  // Comes last because the list is looked up in the tree taken above.
  reloadData();
}

void OfflineMapsViewController::viewDidAppear(bool animated) {
  OVTableViewController::viewDidAppear(animated);
  // An observer that is still registered is kept, so a second appearance does not lead to two
  // reloads for one change.
  if (cacheObserver_) return;
  // A weak pointer, so that the registration does not keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  cacheObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
      kMapCacheStatusChangedNotification, {}, [weak](const ns::Notification&) {
        if (auto self = std::dynamic_pointer_cast<OfflineMapsViewController>(weak.lock())) self->cacheStatusChanged();
      });
}

void OfflineMapsViewController::viewWillDisappear(bool animated) {
  OVTableViewController::viewWillDisappear(animated);
  releaseHeld();
  // The list is empty now, and the table has to learn that it has no rows. It is told directly,
  // because this class's `reloadData` does nothing off screen.
  if (isViewLoaded()) tableView()->reloadData();
  sharedAppDelegate().processUnfinishedDataChanges();
}

void OfflineMapsViewController::reloadData() {
  // Off screen the tree may have been released, and the next appearance rebuilds the list anyway.
  if (!onscreen()) return;
  places_ = SavedAreas(earth_.get());
  OVTableViewController::reloadData();
  updateEmptyMessage();
}

void OfflineMapsViewController::updateEmptyMessage() {
  if (!isViewLoaded()) return;
  ui::TableView& table = *tableView();
  if (!places_.empty()) {
    hideEmptySeparators(table);
    return;
  }
  showEmptyMessage(table, LocalizedString("OfflineMaps.EmptyMessage"));
}

void OfflineMapsViewController::cacheStatusChanged() {
  // The row under the user's finger stays where it is.
  if (!isSwipeDeleting_) reloadData();
}

void OfflineMapsViewController::selectObject(RefPtr<UserObject> object) {
  if (selectorDelegate_) selectorDelegate_->viewControllerDidSelectSingleObject(this, std::move(object));
}

// Null for a row the list no longer has, for example after `releaseHeld` emptied it. The callers
// then do nothing or leave the cell blank.
const PDBPlace* OfflineMapsViewController::placeAt(ui::IndexPath indexPath) const {
  if (indexPath.section != 0 || indexPath.row < 0 || size_t(indexPath.row) >= places_.size()) return nullptr;
  return places_[size_t(indexPath.row)];
}

std::shared_ptr<ui::TableViewCell> OfflineMapsViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                    ui::IndexPath indexPath) {
  auto cell =
      std::dynamic_pointer_cast<ImageTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  const PDBPlace* place = placeAt(indexPath);
  if (!place) return cell;
  AppServices& app = sharedAppDelegate();
  cell->textLabel()->setText(place->name ? place->name : "");
  // The second argument holds two formats separated by a zero character. The `sv` suffix keeps its
  // full length; as a plain C string it would end after the first "%@". A missing status leaves
  // the text after the dash empty.
  cell->detailTextLabel()->setText(stringWithArgString("%0 - %1", "%@\0%@"sv,
                                                       DAVived::stringForMapSize(app.estimateMapSizeForPlace(place)),
                                                       app.cacheStatusLabelForPDB(place).value_or("")));
  cell->imageView()->setImage(app.imageForPDBPlace(place));
  return cell;
}

void OfflineMapsViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const PDBPlace* place = placeAt(indexPath);
  if (!place) return;
  // The reference takes the tree along, so the place stays valid in the new screen when this one
  // releases its own hold on disappearing.
  auto screen = PDBPlaceDetailViewController::create(PDBPlaceRef{place, earth_});
  screen->setUserObjectSelectorDelegate(selectorDelegate_);
  if (auto* navigation = navigationController()) navigation->pushViewController(screen, true);
  tableView->deselectRowAtIndexPath(indexPath, true);
}

void OfflineMapsViewController::didLongPressRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const PDBPlace* place = placeAt(indexPath);
  if (!place) return;
  selectObject(RefPtr<UserObject>(new UserPDBPlace(PDBPlaceRef{place, earth_})));
  tableView->deselectRowAtIndexPath(indexPath, true);
}

void OfflineMapsViewController::willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) {
  // Raised before editing begins, so that a status change in between cannot rebuild the list under
  // the swipe.
  isSwipeDeleting_ = true;
  setEditing(true, false);
}

void OfflineMapsViewController::didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath>) {
  isSwipeDeleting_ = false;
  setEditing(false, false);
}

void OfflineMapsViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                                   ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  const PDBPlace* place = placeAt(indexPath);
  if (!place) return;
  // The key and the package names are collected first: setting the status to 0 below removes the
  // entry they are read from.
  const std::string key = PDBPlaceDetailViewController::MapCacheKeyForPlace(place);
  std::vector<std::string> packages;
  if (std::optional<ns::Value::Array> options = SettingsManager::sharedManager()->mapCacheOptionsForKey(key)) {
    for (const ns::Value& option : *options)
      if (const std::string* name = option.asString()) packages.push_back(*name);
  }
  // Removes the entry and marks the clean-up pass due; the area's maps go with it.
  SettingsManager::sharedManager()->setMapCacheStatusForKey(0, key);
  // Called directly, since `cacheStatusChanged` holds its reload back while the swipe is going on.
  reloadData();
  // The download is cancelled before the data is removed; the other way round, a running download
  // could put maps back.
  sharedAppDelegate().cancelMapDownloadForKey(key);
  sharedAppDelegate().removeMapDataForKey(key, packages);
  sharedAppDelegate().queueCacheCheck();
}
