// The contact card: the contact's picture and name above one row per postal address.
// Tapping an address asks the delegate whether to perform the card's own action (there
// is none on this device: a card that may act only deselects the row). Editing and
// actions are off unless asked for.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/contacts/Contacts.h"
#include "platform/ui/TableViewController.h"

namespace contacts {

class ContactViewController;

class ContactViewControllerDelegate {
 public:
  virtual ~ContactViewControllerDelegate() = default;
  // Whether the card should act on the property itself.
  virtual bool contactViewControllerShouldPerformDefaultActionForContactProperty(ContactViewController*,
                                                                                 const ContactProperty&) {
    return true;
  }
};

class ContactViewController : public ui::TableViewController {
 public:
  static std::shared_ptr<ContactViewController> viewControllerForContact(std::shared_ptr<const Contact> contact);
  std::string className() const override { return "ContactViewController"; }

  const std::shared_ptr<const Contact>& contact() const { return contact_; }
  std::shared_ptr<ContactViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ContactViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
  bool allowsActions() const { return allowsActions_; }
  void setAllowsActions(bool allows) { allowsActions_ = allows; }

  void viewDidLoad() override;
  int64_t numberOfSectionsInTableView(ui::TableView*) override { return 2; }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  bool implementsHeightForRow() const override { return true; }
  double heightForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  bool shouldHighlightRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override {
    return indexPath.section == 1;
  }
  void didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;

 protected:
  ContactViewController() : ui::TableViewController(ui::TableViewStyle::Grouped) {}
  friend class ui::ViewController;

 private:
  std::shared_ptr<const Contact> contact_;
  std::weak_ptr<ContactViewControllerDelegate> delegate_;
  bool allowsEditing_ = true;
  bool allowsActions_ = true;
};

}  // namespace contacts
