// The address form and its results: the query text, the default city, Return through the
// fields, and a loopback geocoder's placemarks listed as address-result pins.
#include "app/search/screens/AddressSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBPlace.h"
#include "platform/dispatch/Queue.h"
#include "tests/app/search/screens/SearchScreenFixture.h"

namespace {

// Answers every address text with the placemarks it was given, on the main queue, as
// the platform service does; records the texts.
class LoopbackGeocoderBackend : public GeocoderBackend {
 public:
  bool isGeocoding() const override { return false; }
  // The handler runs on a later turn of the main queue, so doSearch returns before its results
  // exist and a test has to call Settle before reading them.
  void geocodeAddressString(const std::string& text, GeocodeHandler handler) override {
    texts.push_back(text);
    // The list is copied before the block is queued, so the answer is what was set at the time of
    // the request and the block holds no reference to this object.
    std::vector<Placemark> answer = placemarks;
    dispatch::async(dispatch::mainQueue(), [handler, answer] { handler(answer, std::nullopt); });
  }
  // These three do nothing and leave the handler uncalled, so a screen that asked through them
  // would wait without an answer.
  void geocodePostalAddress(const GeocoderPostalAddress&, GeocodeHandler) override {}
  void reverseGeocodeLocation(const loc::Location&, GeocodeHandler) override {}
  void cancelGeocode() override {}

  std::vector<std::string> texts;
  std::vector<Placemark> placemarks;
};

// The city of the sample places nearest Monaco's harbour, with its region and country.
std::shared_ptr<const PDBPlace> MonacoCity() {
  const auto& world = searchtest::SamplePlaces();
  if (!world) return nullptr;
  // The pointer names a city inside the tree but shares ownership of the whole world, so the
  // parent links the tests follow stay valid while the result is held.
  return {world, PDBPlace::FindNearestPlace(world.get(), searchtest::kMonaco.x, searchtest::kMonaco.y, 7000000)};
}

// Puts the loopback behind the shared geocoder, so the screens' own search path runs without a
// network. Members are built before the constructor body, so the form already exists when the
// current city is set; the tests rely on the form reading the city when it is shown.
class AddressSearchTest : public searchtest::SearchScreenTest {
 protected:
  AddressSearchTest() {
    OVGeocoder::setSharedGeocoderForTesting(std::make_shared<OVGeocoder>(backend));
    app->currentCity = MonacoCity();
    form->setUserObjectSelectorDelegate(picks);
  }
  // The shared geocoder outlives a test, so it is reset here to keep this backend from answering
  // the next one.
  ~AddressSearchTest() override { OVGeocoder::setSharedGeocoderForTesting(nullptr); }

  std::shared_ptr<LoopbackGeocoderBackend> backend = std::make_shared<LoopbackGeocoderBackend>();
  std::shared_ptr<AddressFormViewController> form = AddressFormViewController::create();
  std::shared_ptr<searchtest::PickRecorder> picks = std::make_shared<searchtest::PickRecorder>();
};

TEST(AddressQueryText, FourPartsAndTheUnitedStatesInFull) {
  struct Case {
    const char* street;
    const char* city;
    const char* region;
    const char* country;
    const char* query;
  };
  // All four parts are joined even when empty, so a missing region and country still leave their
  // separators: "Springfield, , ". Just the exact spelling "United States" is lengthened: lower
  // case passes through, and the full name is not lengthened a second time.
  const Case cases[] = {
      {"1 Main St", "Springfield", "", "", "1 Main St, Springfield, , "},
      {"1 Main St", "Springfield", "IL", "United States", "1 Main St, Springfield, IL, United States of America"},
      {"1 Main St", "Springfield", "IL", "united states", "1 Main St, Springfield, IL, united states"},
      {"", "", "", "United States of America", ", , , United States of America"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(AddressFormViewController::QueryText(each.street, each.city, each.region, each.country), each.query);
}

TEST_F(AddressSearchTest, TheCityAtTheMapCentreFillsTheFormOnceAndReturnWalksTheFields) {
  std::shared_ptr<const PDBPlace> city = MonacoCity();
  // The expected region and country come from the city's two parents, so both must exist before
  // they are read below.
  ASSERT_TRUE(city && city->parent && city->parent->parent);
  form->setStreet("Boulevard Albert 1er");
  Show(form);
  EXPECT_EQ(form->streetField()->text(), "Boulevard Albert 1er");
  EXPECT_EQ(form->cityField()->text(), city->name);
  EXPECT_EQ(form->regionField()->text(), city->parent->name);
  EXPECT_EQ(form->countryField()->text(), city->parent->parent->name);
  EXPECT_TRUE(form->streetField()->isFirstResponder());
  EXPECT_TRUE(MatchesGolden("address_form_phone", 3));

  // Typed text survives coming back to the form.
  form->cityField()->setText("Elsewhere");
  form->viewWillAppear(false);
  EXPECT_EQ(form->cityField()->text(), "Elsewhere");

  // Return moves on field by field, and on the last one searches.
  EXPECT_FALSE(form->textFieldShouldReturn(form->streetField().get()));
  EXPECT_TRUE(form->cityField()->isFirstResponder());
  // The field is passed in, so the step from region to country can be checked without first moving
  // the focus there.
  form->textFieldShouldReturn(form->regionField().get());
  EXPECT_TRUE(form->countryField()->isFirstResponder());
  EXPECT_TRUE(backend->texts.empty());
  form->textFieldShouldReturn(form->countryField().get());
  Settle();
  ASSERT_EQ(backend->texts.size(), 1u);
  // The query mixes all sources of text: the street set before showing, the city typed over, and
  // the region and country filled from the map centre.
  EXPECT_EQ(backend->texts[0],
            "Boulevard Albert 1er, Elsewhere, " + std::string(city->parent->name) + ", " + city->parent->parent->name);
  // The form and the results screen pushed on top of it.
  EXPECT_EQ(Depth(), 2u);
}

TEST_F(AddressSearchTest, PlacemarksBecomeAddressPinsAndAPickGoesToTheSelector) {
  Placemark palace;
  // A placemark's coordinate is latitude first, while LonLatToWorldCd below takes longitude first;
  // the two numbers swap places between here and the location check.
  palace.coordinate = {43.7314, 7.4197};
  palace.postalAddress = GeocoderPostalAddress{"Place du Palais", "Monaco", "", "98000", "Monaco"};
  Placemark casino;
  casino.coordinate = {43.7394, 7.4276};
  casino.postalAddress = GeocoderPostalAddress{"Place du Casino", "Monaco", "", "98000", "Monaco"};
  backend->placemarks = {palace, casino};
  Show(form);
  form->streetField()->setText("Place");
  std::shared_ptr<AddressResultsViewController> results = form->doSearch();
  Settle();
  ASSERT_TRUE(results->searchFinished());
  ASSERT_EQ(results->results().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const UserPin& pin = *results->results()[i];
    EXPECT_EQ(pin.pinType, UserPin::kAddressResult);
    // A geocoded pin has no name of its own; what tells it apart is the mailing text of its
    // address.
    EXPECT_TRUE(pin.name.empty());
    EXPECT_EQ(pin.address, FormatPostalAddressMailing(*backend->placemarks[i].postalAddress));
  }
  const Vec2Cd at = LonLatToWorldCd(7.4197, 43.7314);
  // World coordinates are cut to whole units, not rounded, so the expected point needs the same
  // cast.
  EXPECT_EQ(results->results()[0]->location, (Vec2Ci{uint32_t(at.x), uint32_t(at.y)}));
  EXPECT_TRUE(MatchesGolden("address_results_phone", 3));

  // Section 0, row 1 is the second placemark, the casino. The pick is compared by pointer, so the
  // selector must get the listed pin itself and not an equal copy.
  Tap(*results->tableView(), {0, 1});
  ASSERT_EQ(picks->picks.size(), 1u);
  EXPECT_EQ(picks->picks[0].get(), results->results()[1].get());
}

TEST_F(AddressSearchTest, NoPlacemarkShowsTheNoResultsRow) {
  Show(form);
  std::shared_ptr<AddressResultsViewController> results = form->doSearch();
  // The search is still open here because the empty answer is waiting on the main queue.
  EXPECT_FALSE(results->searchFinished());
  Settle();
  EXPECT_TRUE(results->searchFinished());
  EXPECT_TRUE(results->results().empty());
  // The list is empty but the table still has one row, the message. A tap on it must not be taken
  // as an index into the results.
  EXPECT_EQ(results->tableView()->numberOfRowsInSection(0), 1);
  Tap(*results->tableView(), {0, 0});
  EXPECT_TRUE(picks->picks.empty());
}

}  // namespace
