/*
 * Lists the contacts that have both a postal address and a full name, and supplies the title,
 * description, picture and card for a result. A reload without a store turns into an access
 * request, and once access is granted the new store starts the reload again. Collection then takes
 * the store from the main thread and fills the results. Each result carries a raw pointer to its
 * contact, which contacts_ keeps alive, so the two must be filled and cleared together.
 */
#include "app/search/screens/ContactsResultsManager.h"

#include <algorithm>
#include <limits>

#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/toolkit/UIImage+Extras.h"
#include "base/UTFConversion.h"
#include "platform/contacts/ContactViewController.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Image.h"

namespace {
constexpr double kContactImageHeight = 42;
}  // namespace

ContactsResultsManager::ContactsResultsManager() : ResultsManager("ContactsResultsManager") {
  // The key function is set on ResultsSet itself, not on this object. It captures nothing, so it
  // does not depend on this manager's lifetime; a result without a contact gets an empty key.
  ResultsSet::SetContactKeyFunction([](const result_t* result) {
    const contacts::Contact* contact = ContactForResult(result);
    return contact ? contacts::ContactFormatter::sortKey(*contact) : std::string();
  });
}

void ContactsResultsManager::createAndAuthorizeContactStore() {
  // Does nothing once there is a store or while the user's answer is pending, so repeated reloads
  // do not ask twice.
  if (contactStore_ || isAuthorizing_.load()) return;
  switch (contacts::Store::authorizationStatusForEntityType(contacts::EntityType::Contacts)) {
    case contacts::AuthorizationStatus::Authorized:
      // The store must be set before the reload, because reloadData without a store comes straight
      // back here.
      contactStore_ = std::make_shared<contacts::Store>();
      reloadData();
      return;
    case contacts::AuthorizationStatus::NotDetermined: {
      isAuthorizing_ = true;
      auto store = std::make_shared<contacts::Store>();
      // The pending request keeps the store alive but not the manager; if the manager is gone when
      // the answer comes, the answer is dropped.
      std::weak_ptr<ResultsManager> weak = weak_from_this();
      store->requestAccessForEntityType(contacts::EntityType::Contacts, [weak, store](bool granted) {
        auto self = std::static_pointer_cast<ContactsResultsManager>(weak.lock());
        if (!self) return;
        self->isAuthorizing_ = false;
        if (!granted) return;
        // contactStore_ is assigned on the main queue because collectResults reads it there.
        dispatch::async(dispatch::mainQueue(), [self, store] {
          self->contactStore_ = store;
          self->reloadData();
        });
      });
      return;
    }
    default:
      return;
  }
}

void ContactsResultsManager::reloadData() {
  if (!contactStore_) {
    createAndAuthorizeContactStore();
    return;
  }
  ResultsManager::reloadData();
}

void ContactsResultsManager::collectResults() {
  std::shared_ptr<contacts::Store> store;
  // Copies the shared pointer on the main thread, so the collection keeps its own reference to the
  // store while it runs elsewhere.
  RunOnMain([&] { store = contactStore_; });
  if (!store) return;
  for (std::shared_ptr<contacts::Contact>& contact : store->unifiedContacts()) {
    if (_collectionCanceling.load() != 0) return;
    if (contact->postalAddresses.empty()) continue;
    std::optional<std::string> name =
        contacts::ContactFormatter::stringFromContact(*contact, contacts::ContactFormatterStyle::FullName);
    if (!name) continue;
    std::u16string unicode = base::Utf8ToUtf16(*name);
    result_t result;
    result.name = allocateName(unicode.c_str(), unicode.size());
    result.payload.pointer = contact.get();
    // The contact is held before its result is offered, so the raw pointer in the payload has an
    // owner. If the result is refused, pop_back drops exactly the contact just added.
    contacts_.push_back(contact);
    if (!collectResult(&result)) contacts_.pop_back();
  }
}

void ContactsResultsManager::clearResults() {
  // The results go first, since their payloads point into the contacts released on the next line.
  ResultsManager::clearResults();
  contacts_.clear();
}

const contacts::Contact* ContactsResultsManager::ContactForResult(const result_t* result) {
  return result ? static_cast<const contacts::Contact*>(result->payload.pointer) : nullptr;
}

std::shared_ptr<const contacts::Contact> ContactsResultsManager::contactForResult(const result_t* result) const {
  const contacts::Contact* contact = ContactForResult(result);
  // Finds the owning pointer by comparing addresses, a linear search; a result whose contact is no
  // longer held gives null.
  for (const auto& held : contacts_) {
    if (held.get() == contact) return held;
  }
  return nullptr;
}

std::optional<std::string> ContactsResultsManager::titleForResult(const result_t* result) const {
  const contacts::Contact* contact = ContactForResult(result);
  if (!contact) return std::nullopt;
  return contacts::ContactFormatter::stringFromContact(*contact, contacts::ContactFormatterStyle::FullName);
}

std::optional<std::string> ContactsResultsManager::descriptionForResult(const result_t* result) const {
  const contacts::Contact* contact = ContactForResult(result);
  if (!contact) return std::nullopt;
  // One address is shown in full, while three give the message with the number 3.
  size_t count = contact->postalAddresses.size();
  if (count == 1) {
    return contacts::PostalAddressFormatter::stringFromPostalAddress(
        contact->postalAddresses.front().value, contacts::PostalAddressFormatterStyle::MailingAddress);
  }
  if (count >= 2) {
    return LocalizedMessage("Search.Contacts.MultipleAddresses", {int64_t(count)});
  }
  return LocalizedString("Search.Contacts.NoAddress");
}

std::shared_ptr<ui::Image> ContactsResultsManager::imageForResult(const result_t* result) const {
  const contacts::Contact* contact = ContactForResult(result);
  if (!contact) return nullptr;
  std::shared_ptr<ui::Image> image;
  if (!contact->thumbnailImageData.empty()) image = ui::Image::imageWithData(contact->thumbnailImageData);
  // The stock picture serves both a contact without a thumbnail and one whose data yields no
  // image.
  if (!image) image = ui::Image::named("contact");
  if (!image) return nullptr;
  std::shared_ptr<ui::Image> round = roundImage(*image);
  return round ? scaleToHeight(*round, kContactImageHeight) : nullptr;
}

double ContactsResultsManager::distanceForResult(const result_t*) const {
  // A contact has an address but no coordinate here, so there is no distance to give; NaN compares
  // unequal to everything, so test it with isnan.
  return std::numeric_limits<double>::quiet_NaN();
}

std::optional<ResultInfoScreen> ContactsResultsManager::infoViewControllerForResult(const result_t* result) const {
  std::shared_ptr<const contacts::Contact> contact = contactForResult(result);
  if (!contact) return std::nullopt;
  auto card = contacts::ContactViewController::viewControllerForContact(contact);
  // The cast gives null when the manager's delegate does not also implement the card's delegate
  // interface, and the card then has no delegate.
  card->setDelegate(std::dynamic_pointer_cast<contacts::ContactViewControllerDelegate>(delegate()));
  card->setAllowsEditing(false);
  card->setAllowsActions(false);
  ResultInfoScreen screen;
  screen.className = "ContactViewController";
  screen.controller = card;
  return screen;
}
