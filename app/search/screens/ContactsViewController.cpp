/*
 * Shows the contact list and turns a chosen address into a pin for the selector. A tap pushes the
 * contact's card, whose address choice comes back through the card delegate method; a long press
 * skips the card. Both ways end in geocodeAndSelectAddressForContact, which waits for the geocoder
 * behind a spinner. The empty message is worked out again after each reload, result change or
 * activity change.
 */
#include "app/search/screens/ContactsViewController.h"

#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/search/screens/ContactGeocoding.h"
#include "app/search/screens/ContactsResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

void AddBarBackgroundBehindNavigation(ui::NavigationController* navigation) {
  if (!navigation || IsPadDevice()) return;
  std::weak_ptr<ui::ViewController> weak = navigation->weak_from_this();
  // Runs in a later turn of the main queue and holds the controller weakly, so one that has gone
  // by then is left alone.
  dispatch::async(dispatch::mainQueue(), [weak] {
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(weak.lock());
    if (!nav) return;
    ui::Rect bar = nav->navigationBar()->frame();
    double status = ui::Window::statusBarHeight();
    // Stretches the bar's frame up over the status bar: a bar at y 20 of height 44 with a status
    // bar of 20 gives y 0 and height 64. Index 0 puts the view behind its siblings.
    auto background = ui::View::create({{0, bar.origin.y - status}, {bar.size.width, bar.size.height + status}});
    background->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleBottomMargin);
    background->setBackgroundColor(ovBarBackgroundColor());
    nav->view()->insertSubviewAtIndex(background, 0);
  });
}

ContactsViewController::ContactsViewController() : ResultsViewController(std::make_shared<ContactsResultsManager>()) {}

std::shared_ptr<ContactsViewController> ContactsViewController::create() { return make<ContactsViewController>(); }

void ContactsViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  searchController()->searchBar()->setPlaceholder(LocalizedString("Search.Contacts.Search"));
}

void ContactsViewController::viewWillAppear(bool animated) {
  ResultsViewController::viewWillAppear(animated);
  // Chosen at each appearance, so a selector mode set after creation still gets the right title.
  setTitle(LocalizedString(selectorMode() ? "Search.Contacts.ChooserTitle" : "Search.Contacts.Title"));
}

void ContactsViewController::reloadData() {
  ResultsViewController::reloadData();
  // Follows the base class call, here and in the two overrides below, so that the message reflects
  // the state after the base class has done its work.
  updateEmptyMessage();
}

void ContactsViewController::displayResultsChanged(ResultsManager* manager) {
  ResultsViewController::displayResultsChanged(manager);
  updateEmptyMessage();
}

void ContactsViewController::activeStateChanged(ResultsManager* manager) {
  ResultsViewController::activeStateChanged(manager);
  updateEmptyMessage();
}

void ContactsViewController::updateEmptyMessage() {
  if (!isViewLoaded()) return;
  switch (contacts::Store::authorizationStatusForEntityType(contacts::EntityType::Contacts)) {
    case contacts::AuthorizationStatus::Denied:
    case contacts::AuthorizationStatus::Restricted:
      showLocalizedEmptyMessage("Search.Contacts.NoAccess");
      return;
    case contacts::AuthorizationStatus::Authorized:
      // An empty list counts as empty only when the manager is no longer active, so the message
      // does not show during a collection.
      if (!resultsManager()->active() && !resultsManager()->hasCollectionResults()) {
        showLocalizedEmptyMessage("Search.Contacts.EmptyMessage");
        return;
      }
      break;
    case contacts::AuthorizationStatus::NotDetermined:
      break;
  }
  // Reached when there are results, a collection is running or access is still undecided; it
  // removes a message left from an earlier state.
  hideBlocker();
}

void ContactsViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  if (const result_t* result = resultForIndexPath(indexPath)) {
    if (auto card = ViewControllerForResultInfo(resultsManager()->infoViewControllerForResult(result))) {
      if (ui::NavigationController* navigation = navigationController()) {
        navigation->pushViewController(card, true);
        // Comes after the push; the background belongs to the navigation controller's view, not to
        // the card.
        AddBarBackgroundBehindNavigation(navigation);
      }
    }
  }
  table->deselectRowAtIndexPath(indexPath, true);
}

void ContactsViewController::didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  const contacts::Contact* contact = ContactsResultsManager::ContactForResult(resultForIndexPath(indexPath));
  // Takes the first address without asking, even if the contact has several; the others can be
  // chosen on the card. A row without a result gives a null contact and is only deselected.
  if (contact && !contact->postalAddresses.empty())
    geocodeAndSelectAddressForContact(contact->postalAddresses.front().value, *contact);
  table->deselectRowAtIndexPath(indexPath, true);
}

// Returns false on every path, so the card never performs its own action for a property. Without a
// network the user gets the error message and nothing is geocoded; properties other than a postal
// address are ignored.
bool ContactsViewController::contactViewControllerShouldPerformDefaultActionForContactProperty(
    contacts::ContactViewController*, const contacts::ContactProperty& property) {
  if (sharedAppDelegate().presentLocalizedDefaultNetworkErrorMessageIfNeeded()) return false;
  if (property.key == "postalAddresses" && property.postalAddress && property.contact)
    geocodeAndSelectAddressForContact(*property.postalAddress, *property.contact);
  return false;
}

void ContactsViewController::geocodeAndSelectAddressForContact(const contacts::PostalAddress& address,
                                                               const contacts::Contact& contact) {
  // Paired with spinEnd in the answer, which runs before the pin is checked, so a failed search
  // also stops the spinner but selects nothing. A screen already destroyed is skipped.
  spinBegin();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  GeocodeContactAddress(address, contact, [weak](RefPtr<UserPin> pin) {
    auto self = std::dynamic_pointer_cast<ContactsViewController>(weak.lock());
    if (!self) return;
    self->spinEnd();
    if (pin) self->selectObject(RefPtr<UserObject>(pin.get()));
  });
}
