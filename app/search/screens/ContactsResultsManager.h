// Results over the device's address book: the contacts that have a postal address, so
// that the user can find a friend's address and put it on the map. Access is asked for
// at the first reload; the list fills by itself once it is granted. Contacts are read on
// the search queue and each listed contact is held until the next collection.
//
// Thread safety: as ResultsManager; the access answer may come on any thread and only
// hops to the main queue.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "app/search/ResultsManager.h"
#include "platform/contacts/Contacts.h"

class ContactsResultsManager : public ResultsManager {
 public:
  ContactsResultsManager();

  // Gets the store, asking for access when the user has not answered yet.
  void createAndAuthorizeContactStore();
  void reloadData() override;

  std::vector<SortOrder> sortOptions() const override { return {ContactSort}; }
  bool backgroundAllowed() const override { return true; }
  void collectResults() override;
  void clearResults() override;

  // The contact of a result of this manager.
  static const contacts::Contact* ContactForResult(const result_t* result);
  std::shared_ptr<const contacts::Contact> contactForResult(const result_t* result) const;

  std::optional<std::string> titleForResult(const result_t* result) const override;
  std::optional<std::string> descriptionForResult(const result_t* result) const override;
  std::shared_ptr<ui::Image> imageForResult(const result_t* result) const override;
  double distanceForResult(const result_t* result) const override;
  // The contact card, with the manager's delegate as the card's delegate.
  std::optional<ResultInfoScreen> infoViewControllerForResult(const result_t* result) const override;

  bool isAuthorizing() const { return isAuthorizing_.load(); }
  const std::shared_ptr<contacts::Store>& contactStore() const { return contactStore_; }

 private:
  std::shared_ptr<contacts::Store> contactStore_;
  std::atomic<bool> isAuthorizing_{false};
  std::vector<std::shared_ptr<const contacts::Contact>> contacts_;
};
