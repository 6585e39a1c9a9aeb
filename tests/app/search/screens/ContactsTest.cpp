// The address book over vCard files and the contacts source: parsing both versions,
// the formatters, the access question, and which contacts are listed.
#include "platform/contacts/Contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/search/PDBPlaceResultsManager.h"
#include "app/search/screens/ContactsResultsManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Sandbox.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using contacts::AuthorizationStatus;

// One card with CRLF line ends and no UID. The country is folded in the middle of the word: the
// line break and the one leading space go, giving "Monaco". The first address also has a group
// prefix, an escaped comma and two TYPE values in different cases.
constexpr const char* kVersion3 =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "N:Martin;Claire;;Dr.;\r\n"
    "FN:Dr. Claire Martin\r\n"
    "ORG:Musée Océanographique\r\n"
    "item1.ADR;TYPE=HOME,pref:;;Avenue Saint-Martin\\, 1;Monaco;;98000;Mo\r\n"
    " naco\r\n"
    "ADR;TYPE=WORK:;;2 Quai Antoine 1er;Monaco;;98000;Monaco\r\n"
    "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n"
    "END:VCARD\r\n";

// Three cards with bare newlines, each for a different rule: the first has a UID, an address and
// its picture as a data URI; the second has a name but no address; the third has an address but no
// name. Just the first qualifies for the contacts list.
constexpr const char* kVersion4 =
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "UID:urn:uuid:42\n"
    "N:Smith;Ann;;;\n"
    "ADR;TYPE=home:;;12 Elm Street\\nApt 3;Springfield;IL;62701;USA\n"
    "PHOTO:data:image/png;base64,iVBORw0KGgo=\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "FN:No Address\n"
    "N:Address;No;;;\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "ADR:;;3 Nameless Road;Nice;;06000;France\n"
    "END:VCARD\n";

TEST(ContactsTest, BothVersionsParseWithFoldingEscapesLabelsAndPictures) {
  auto three = contacts::ParseVCards(kVersion3, "a.vcf");
  ASSERT_EQ(three.size(), 1u);
  const contacts::Contact& claire = *three[0];
  // Without a UID the identifier is the given file name and the card's index from zero. The index
  // counts every card in the file, so the third card of b.vcf below is "#2" although the first one
  // has a UID.
  EXPECT_EQ(claire.identifier, "a.vcf#0");
  EXPECT_EQ(claire.givenName, "Claire");
  EXPECT_EQ(claire.familyName, "Martin");
  EXPECT_EQ(claire.namePrefix, "Dr.");
  EXPECT_EQ(claire.organizationName, "Musée Océanographique");
  ASSERT_EQ(claire.postalAddresses.size(), 2u);
  // TYPE=HOME,pref becomes plain "home": the label is lower case and the preference mark is not
  // part of it.
  EXPECT_EQ(claire.postalAddresses[0].label, "home");
  EXPECT_EQ(claire.postalAddresses[0].value.street, "Avenue Saint-Martin, 1");
  EXPECT_EQ(claire.postalAddresses[0].value.country, "Monaco");  // folded line joined
  EXPECT_EQ(claire.postalAddresses[1].label, "work");
  EXPECT_EQ(claire.thumbnailImageData, std::string("\x89PNG\r\n\x1a\n", 8));

  auto four = contacts::ParseVCards(kVersion4, "b.vcf");
  ASSERT_EQ(four.size(), 3u);
  EXPECT_EQ(four[0]->identifier, "urn:uuid:42");
  // The card holds a backslash and an n, which the parser turns into a real line break within the
  // street.
  EXPECT_EQ(four[0]->postalAddresses[0].value.street, "12 Elm Street\nApt 3");
  EXPECT_EQ(four[0]->thumbnailImageData, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(four[1]->postalAddresses.empty());
  EXPECT_EQ(four[2]->identifier, "b.vcf#2");
}

TEST(ContactsTest, FormattersNameAndAddress) {
  // Joined into one text, the cards are numbered through: 0 is Claire, 1 is Ann, 2 has no address
  // and 3 has no name.
  auto cards = contacts::ParseVCards(std::string(kVersion3) + kVersion4, "c.vcf");
  using contacts::ContactFormatter;
  using contacts::PostalAddressFormatter;
  constexpr auto kFull = contacts::ContactFormatterStyle::FullName;
  constexpr auto kMailing = contacts::PostalAddressFormatterStyle::MailingAddress;
  EXPECT_EQ(ContactFormatter::stringFromContact(*cards[0], kFull), "Dr. Claire Martin");
  EXPECT_EQ(ContactFormatter::stringFromContact(*cards[1], kFull), "Ann Smith");
  // A card without any name gives no value rather than an empty string, so callers must check
  // before using it.
  EXPECT_EQ(ContactFormatter::stringFromContact(*cards[3], kFull), std::nullopt);
  // The sort key puts the family name first, unlike the displayed "Ann Smith", which is what
  // places Martin before Smith in the list.
  EXPECT_EQ(ContactFormatter::sortKey(*cards[1]), "Smith Ann");
  // The town line has two layouts under the same style: the postal code before the town here, and
  // town, region and code for the American address below. The empty region leaves no stray comma
  // or blank.
  EXPECT_EQ(PostalAddressFormatter::stringFromPostalAddress(cards[0]->postalAddresses[1].value, kMailing),
            "2 Quai Antoine 1er\n98000 Monaco\nMonaco");
  EXPECT_EQ(PostalAddressFormatter::stringFromPostalAddress(cards[1]->postalAddresses[0].value, kMailing),
            "12 Elm Street\nApt 3\nSpringfield, IL 62701\nUSA");
}

// Runs the manager over real card files in a temporary sandbox. The access status and the prepared
// answer belong to the Store class, not to an object, so they are set for each test and the status
// is put back afterwards.
class ContactsResultsManagerTest : public testing::Test {
 protected:
  ContactsResultsManagerTest() {
    std::filesystem::create_directories(contacts::Store::contactsDirectory());
    // Each stream is a temporary that closes at the end of its statement, so the cards are fully
    // on disk before any reload reads them.
    std::ofstream(contacts::Store::contactsDirectory() + "/b.vcf") << kVersion4;
    std::ofstream(contacts::Store::contactsDirectory() + "/a.vcf") << kVersion3;
    contacts::Store::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    contacts::Store::setAccessAnswer(true);
  }
  ~ContactsResultsManagerTest() override {
    // Queued work is run while the manager and the sandbox still exist; members are destroyed
    // after this body.
    testsupport::runUntilIdle();
    contacts::Store::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const result_t* r : manager->getDisplayResults()) titles.push_back(manager->titleForResult(r).value_or("-"));
    return titles;
  }
  bool WaitForResults(size_t count) {
    // Both conditions are needed: the count could already be right while a reload is still
    // running.
    return testsupport::waitFor([&] { return manager->getDisplayResultsCount() == count && !manager->active(); });
  }

  // Declared before the manager so that it is built first and removed last; the manager's files
  // stay in place for its whole life.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<ContactsResultsManager> manager = std::make_shared<ContactsResultsManager>();
};

TEST_F(ContactsResultsManagerTest, TheFirstReloadAsksOnceAndTheListFillsByItself) {
  EXPECT_EQ(manager->sortOptions(), std::vector<SortOrder>{ContactSort});
  EXPECT_TRUE(manager->backgroundAllowed());
  manager->reloadData();
  manager->reloadData();  // while the question is open (or answered): no second question
  ASSERT_TRUE(WaitForResults(2));
  EXPECT_EQ(contacts::Store::accessRequestCount(), 1);
  // Sorted by family name; the card without an address and the one without a name are left out.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Dr. Claire Martin", "Ann Smith"}));

  const result_t* claire = manager->getDisplayResults()[0];
  const result_t* ann = manager->getDisplayResults()[1];
  // Several addresses are summed up as a count, while a single one is written out in full, as for
  // Ann below.
  EXPECT_EQ(manager->descriptionForResult(claire), "2 addresses");
  EXPECT_EQ(manager->descriptionForResult(ann), "12 Elm Street\nApt 3\nSpringfield, IL 62701\nUSA");
  // A contact has no known position, so its distance is NaN. NaN is unequal even to itself, hence
  // isnan instead of a comparison.
  EXPECT_TRUE(std::isnan(manager->distanceForResult(ann)));
  EXPECT_EQ(manager->distanceAndLocationStringForResult(ann), std::nullopt);
  std::optional<ResultInfoScreen> card = manager->infoViewControllerForResult(ann);
  ASSERT_TRUE(card && card->controller);
  EXPECT_EQ(card->controller->className(), "ContactViewController");
}

TEST_F(ContactsResultsManagerTest, RefusedAccessLeavesTheListEmpty) {
  contacts::Store::setAccessAnswer(false);
  manager->reloadData();
  // First the question must be answered, then the queue emptied; otherwise the zero count below
  // could just mean that the results had not arrived yet.
  ASSERT_TRUE(testsupport::waitFor([&] { return !manager->isAuthorizing(); }));
  testsupport::runUntilIdle();
  EXPECT_FALSE(manager->contactStore());
  EXPECT_EQ(manager->getDisplayResultsCount(), 0u);
  EXPECT_EQ(contacts::Store::authorizationStatusForEntityType(contacts::EntityType::Contacts),
            AuthorizationStatus::Denied);
  // Denied: a later reload asks nothing.
  manager->reloadData();
  testsupport::runUntilIdle();
  // Still the one request from the first reload.
  EXPECT_EQ(contacts::Store::accessRequestCount(), 1);
}

TEST_F(ContactsResultsManagerTest, ImagesAreRoundAndFortyTwoHigh) {
  // Access is granted beforehand, so the reload goes straight to the cards and the request count
  // at the end stays zero.
  contacts::Store::setAuthorizationStatus(AuthorizationStatus::Authorized);
  manager->reloadData();
  ASSERT_TRUE(WaitForResults(2));
  // The picture data in both cards is just the eight-byte PNG signature, from which no picture can
  // be decoded, yet each row must still have an image.
  for (const result_t* r : manager->getDisplayResults()) {
    std::shared_ptr<ui::Image> image = manager->imageForResult(r);
    ASSERT_TRUE(image) << *manager->titleForResult(r);
    EXPECT_DOUBLE_EQ(image->size().height, 42);
  }
  EXPECT_EQ(contacts::Store::accessRequestCount(), 0);
}

}  // namespace

namespace {

// Every picture a search row names is in the bundle, so no row shows a blank.
TEST(SearchPicturesTest, TheBundleHoldsEveryPictureTheSearchRowsName) {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  for (const char* name :
       {"contact", "info-guide", "info-addresses", "info-coordinates", "info-add", "error", "info-map"}) {
    EXPECT_TRUE(ui::Image::named(name)) << name;
  }
  // Neither a parent object nor a result is given: the guides' picture must not depend on either.
  auto guides = std::make_shared<GuidesResultsManager>(nullptr);
  EXPECT_TRUE(guides->imageForResult(nullptr));
}

}  // namespace
