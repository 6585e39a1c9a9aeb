// The device's address book: contacts read from vCard files (versions 3 and 4, one or
// more cards per file) in the home folder's "Contacts" folder, the access question the
// user answers once, and the formatters of names and postal addresses.
//
// A contact's fields are what the application reads: the name parts, the organisation,
// the postal addresses with their labels, and the thumbnail picture's bytes (an inline
// PHOTO, base64 in either version's form).
//
// Access: the status starts not determined; requestAccessForEntityType asks once and
// answers on another thread with the device's answer (granted unless the device says
// otherwise, as a user who taps Allow). Contacts are read only with access granted.
//
// Thread safety: contacts are immutable once read; the store and the access state may
// be used from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contacts {

enum class EntityType { Contacts = 0 };

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

struct PostalAddress {
  std::string street;  // lines separated by "\n"
  std::string city;
  std::string state;
  std::string postalCode;
  std::string country;
  std::string isoCountryCode;  // lower case; may be empty
  bool operator==(const PostalAddress&) const = default;
};

struct LabeledPostalAddress {
  std::string label;  // "home", "work" ... or empty
  PostalAddress value;
};

class Contact {
 public:
  std::string identifier;  // the card's UID, else the file name and card number
  std::string namePrefix, givenName, middleName, familyName, nameSuffix;
  std::string organizationName;
  std::vector<LabeledPostalAddress> postalAddresses;
  std::string thumbnailImageData;  // encoded picture bytes; empty without one
};

// A property of a contact as the contact card hands it out.
struct ContactProperty {
  std::shared_ptr<const Contact> contact;
  std::string key;  // "postalAddresses" ...
  std::optional<PostalAddress> postalAddress;
};

// The cards of one vCard text, in order; cards without END are taken as they stand.
std::vector<std::shared_ptr<Contact>> ParseVCards(std::string_view text, const std::string& source);

class Store {
 public:
  static AuthorizationStatus authorizationStatusForEntityType(EntityType type);
  // The answer comes on another thread; granted answers true. A status that is already
  // determined answers at once by it, without asking.
  void requestAccessForEntityType(EntityType type, std::function<void(bool granted)> completion);

  // Every contact, files in name order and cards in file order; empty with an error
  // when access is not granted.
  std::vector<std::shared_ptr<Contact>> unifiedContacts(std::string* error = nullptr) const;

  // The folder the cards are read from: "<home>/Contacts".
  static std::string contactsDirectory();

  // Device and test hooks: the current status, and what the user answers when asked.
  static void setAuthorizationStatus(AuthorizationStatus status);
  static void setAccessAnswer(bool granted);
  // How many times the user was asked.
  static int accessRequestCount();
};

enum class ContactFormatterStyle { FullName = 0 };

struct ContactFormatter {
  // The prefix, given, middle and family names and the suffix; the organisation when
  // the contact has no name; none for neither.
  static std::optional<std::string> stringFromContact(const Contact& contact, ContactFormatterStyle style);
  // The key contacts sort by: family name first, then given name.
  static std::string sortKey(const Contact& contact);
};

enum class PostalAddressFormatterStyle { MailingAddress = 0 };

struct PostalAddressFormatter {
  // Lines: the street lines, the city line in the country's order, the country.
  static std::string stringFromPostalAddress(const PostalAddress& address, PostalAddressFormatterStyle style);
};

}  // namespace contacts
