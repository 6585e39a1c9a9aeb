// The address-book contacts that have postal addresses; an empty list, or one the
// contacts may not be read for, says so. A tap opens the contact's card;
// a long press, or choosing an address on the card, turns the address into a pin
// through the geocoder and hands it to the selector delegate. Route and track screens
// open it in picking mode (selectorMode 1) to take an address as a destination.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "app/search/screens/ResultsViewController.h"
#include "platform/contacts/ContactViewController.h"

class ContactsViewController : public ResultsViewController, public contacts::ContactViewControllerDelegate {
 public:
  static std::shared_ptr<ContactsViewController> create();
  std::string className() const override { return "ContactsViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void reloadData() override;
  void displayResultsChanged(ResultsManager* manager) override;
  void activeStateChanged(ResultsManager* manager) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  bool contactViewControllerShouldPerformDefaultActionForContactProperty(contacts::ContactViewController*,
                                                                         const contacts::ContactProperty&) override;
  void geocodeAndSelectAddressForContact(const contacts::PostalAddress& address, const contacts::Contact& contact);

 protected:
  ContactsViewController();
  friend class ui::ViewController;

 private:
  // Says so when there is no contact to list, or no access to the contacts.
  void updateEmptyMessage();
};

// On a phone, a plain view in the bar colour behind the navigation controller's status
// and navigation bars, so that a pushed contact card's bar area shows the product colour.
void AddBarBackgroundBehindNavigation(ui::NavigationController* navigation);
