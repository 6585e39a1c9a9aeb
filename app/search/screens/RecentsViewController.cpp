/*
 * Shows the recents group as a searchable list and lets the user empty it or remove one entry. The
 * base class builds the table and search field and gets its rows from a RecentsResultsManager;
 * this class adds the "Clear" button, deleting by swipe and the words for an empty list. Both ways
 * of removing change the group through UDBHelper first and then call reloadData(). While the
 * screen is in view, a notice that favorites were reloaded leads to the same reload.
 */
#include "app/search/screens/RecentsViewController.h"

#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/base/Localization.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/settings/AppServices.h"
#include "platform/ui/BarItems.h"

RecentsViewController::RecentsViewController() : ResultsViewController(std::make_shared<RecentsResultsManager>()) {}

std::shared_ptr<RecentsViewController> RecentsViewController::create() { return make<RecentsViewController>(); }

void RecentsViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  setTitle(LocalizedString("Search.Recents.Title"));
  searchController()->searchBar()->setPlaceholder(LocalizedString("Search.Recents.Search"));
  // The button belongs to this controller's own navigation item, so a strong pointer in its
  // handler would form a cycle.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithTitle(
      LocalizedString("Search.Recents.Clear"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = std::dynamic_pointer_cast<RecentsViewController>(weak.lock())) self->clearButtonPressed();
      }));
}

void RecentsViewController::viewDidAppear(bool animated) {
  ResultsViewController::viewDidAppear(animated);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Appearing twice in a row must not register twice, since there is room for one token to remove
  // later.
  if (!reloadedObserver_) {
    reloadedObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        kFavoritesReloadedNotification, {}, [weak](const ns::Notification&) {
          if (auto self = std::dynamic_pointer_cast<RecentsViewController>(weak.lock())) self->objectsChanged();
        });
  }
}

void RecentsViewController::viewWillDisappear(bool animated) {
  ResultsViewController::viewWillDisappear(animated);
  if (reloadedObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*reloadedObserver_);
  reloadedObserver_.reset();
}

void RecentsViewController::objectsChanged() { reloadData(); }

void RecentsViewController::displayResultsChanged(ResultsManager* manager) {
  ResultsViewController::displayResultsChanged(manager);
  updateEmptyMessage();
}

void RecentsViewController::activeStateChanged(ResultsManager* manager) {
  ResultsViewController::activeStateChanged(manager);
  updateEmptyMessage();
}

void RecentsViewController::updateEmptyMessage() {
  // Showing the message would load the view, so manager callbacks that come before that stop here.
  if (!isViewLoaded()) return;
  // Nothing listed to clear: the button would only ask a question that changes nothing.
  if (auto clear = navigationItem()->rightBarButtonItem()) clear->setEnabled(resultsManager()->hasCollectionResults());
  // While the list is still being read it is not known to be empty.
  if (!resultsManager()->active() && !resultsManager()->hasCollectionResults()) {
    showLocalizedEmptyMessage("Search.Recents.EmptyMessage");
  } else {
    hideBlocker();
  }
}

// Null while the shared helper is not loaded; asking does not load it. Callers use sharedHelper()
// only after a non-null answer.
UserGroup* RecentsViewController::recents() const {
  return UDBHelper::isSharedHelperLoaded() ? UDBHelper::sharedHelper().recents() : nullptr;
}

void RecentsViewController::clearButtonPressed() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Objects that live only in the recents are deleted with them, so the user confirms.
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      "Search.Recents.ClearConfirm", std::nullopt, "Cancel", "Search.Recents.Clear", [weak](int64_t button) {
        auto self = std::dynamic_pointer_cast<RecentsViewController>(weak.lock());
        if (self && button == 1) self->clearRecents();
      });
}

void RecentsViewController::clearRecents() {
  if (UserGroup* group = recents()) {
    // This list of its own stays the same while the group shrinks, and its references keep the
    // objects alive during the removal.
    std::vector<RefPtr<UserObject>> children = group->children();
    UDBHelper::sharedHelper().removeObjectsFromGroup(children, group);
  }
  reloadData();
}

void RecentsViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                               ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  const result_t* result = resultForIndexPath(indexPath);
  if (!result) return;
  // Holds a reference, because leaving the recents may delete the object.
  RefPtr<UserObject> object = resultsManager()->userObjectForResult(result);
  if (UserGroup* group = recents()) UDBHelper::sharedHelper().removeObjectFromGroup(object.get(), group);
  // Must be cleared before reloadData(), which would otherwise just note that a reload is due and
  // return.
  isSwipeDeleting_ = false;
  reloadData();
}
