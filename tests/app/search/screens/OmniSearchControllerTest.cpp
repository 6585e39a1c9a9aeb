// The omni search over real sources on the sample data: row limits and show more, the
// empty text, the widening of a typed search, selection mode, coordinates, contacts.
#include "app/search/screens/OmniSearchController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/base/DAVived.h"
#include "app/base/DisplaySettings.h"
#include "app/base/Localization.h"
#include "app/search/MQGeocoder.h"
#include "app/search/OVGeocoder.h"
#include "app/search/screens/ContactsResultsManager.h"
#include "app/search/screens/ResultsViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UISearchController+OVStyle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"
#include "tests/app/search/screens/SearchScreenFixture.h"
#include "tests/support/HttpServer.h"

namespace {

using searchtest::SearchScreenTest;

// Runs the omni search in a table whose header is the search bar, and checks the sections, row
// limits, cell texts and what a tap or long press yields. Make builds the controller and connects
// the recorder and the guides; Type then activates the search if needed, sets the text and waits
// until the sources are idle. Sections 0 and 1 hold the online row and the coordinate readings, so
// the helpers look for sources from section 2 on. The recorder keeps activation events and
// handed-over objects in order of arrival.
class OmniRecorder : public OmniSearchControllerDelegate {
 public:
  // While this is true a long press hands the object to the recorder, and so does a tap in
  // selection mode; a tap outside that mode still opens the object's screen.
  bool takesObjects = true;
  std::vector<RefPtr<UserObject>> picks;
  std::vector<std::string> events;
  void omniSearchControllerActivate(OmniSearchController*) override { events.push_back("activate"); }
  void omniSearchControllerDeactivate(OmniSearchController*) override { events.push_back("deactivate"); }
  bool implementsDidSelectSingleObject() const override { return takesObjects; }
  void omniSearchControllerDidSelectSingleObject(OmniSearchController*, RefPtr<UserObject> object) override {
    picks.push_back(std::move(object));
  }
};

// Serves the names a test sets. The empty flushCache keeps them when the controller flushes the
// list.
class FixedGuides : public GuidesDatasetList {
 public:
  std::vector<std::string> names;
  std::vector<std::string> getGuidesList() override { return names; }
  void flushCache() override {}
};

// A screen holding a table with the search bar on top, as the menu does, at the root of
// the phone's menu stack with the menu's title and its "Map" button.
class OmniSearchTest : public SearchScreenTest {
 protected:
  OmniSearchTest() {
    host = ui::TableViewController::create();
    host->setTitle(LocalizedString("Sidebar.Title"));
    host->navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::createWithTitle(LocalizedString("Map"), ui::BarButtonItemStyle::Plain, {}));
    // No separate results controller is given, since the results appear in the host's own table.
    search = ui::SearchController::create(nullptr);
    makeOVStyle(*search);
    navigation = ui::NavigationController::create(host);
    window->setRootViewController(navigation);
    // The bar gets its size before the table takes it as its header.
    search->searchBar()->sizeToFit();
    host->tableView()->setTableHeaderView(search->searchBar());
    Settle();
  }
  // Must run before Type, which waits on omni's managers. A test that calls it twice ends the
  // running search first, because both controllers would use the same search bar and table.
  std::shared_ptr<OmniSearchController> Make(bool selection = false) {
    omni = OmniSearchController::create(search, host, host->tableView(), OmniSearchController::kAllTypes);
    omni->setSelectionMode(selection);
    omni->setDelegate(recorder);
    omni->setGuidesDataset(guides);
    return omni;
  }
  // Activates the search as a tap on the bar does and types the text.
  void Type(const std::string& text) {
    // Just the first call taps the bar; later ones change the text of the running search, so a
    // test sees one activation however often it types.
    if (!search->isActive()) {
      ui::Rect bar = search->searchBar()->bounds();
      ui::Point p = search->searchBar()->convertPointToView({bar.midX(), bar.midY()}, nullptr);
      testsupport::TouchDriver(window).tap(p);
      Settle();
    }
    search->searchBar()->setText(text);
    SettleIdle();
  }
  void SettleIdle() {
    // The sources finish at different times, so the table is read once no manager is active. With
    // no managers the condition holds at once.
    SettleBackground([&] {
      for (const auto& m : omni->managers())
        if (m->active()) return false;
      return true;
    });
  }
  ui::TableView& table() { return *host->tableView(); }
  // Each source section as "title:rows".
  std::vector<std::string> Sections() {
    std::vector<std::string> out;
    // Counts the rows as displayed, so a shortened section includes its show more row: five
    // results and that row read "My Groups:6".
    for (int64_t s = 2; s < table().numberOfSections(); ++s)
      out.push_back(omni->titleForHeaderInSection(&table(), s) + ":" +
                    std::to_string(table().numberOfRowsInSection(s)));
    return out;
  }
  // Gives -1 when no source section has the title, which the tests also use to show that a source
  // is left out.
  int64_t SectionOf(const std::string& title) {
    for (int64_t s = 2; s < table().numberOfSections(); ++s)
      if (omni->titleForHeaderInSection(&table(), s) == title) return s;
    return -1;
  }
  // Asks the controller for the cell directly, so the row need not be scrolled into view.
  std::string RowTitle(int64_t section, int64_t row) {
    auto cell = omni->cellForRowAtIndexPath(&table(), {section, row});
    return cell->textLabel()->text();
  }

  std::shared_ptr<ui::TableViewController> host;
  std::shared_ptr<ui::SearchController> search;
  std::shared_ptr<OmniSearchController> omni;
  std::shared_ptr<OmniRecorder> recorder = std::make_shared<OmniRecorder>();
  std::shared_ptr<FixedGuides> guides = std::make_shared<FixedGuides>();
};

TEST_F(OmniSearchTest, RowLimitsFollowTheSectionCountAndShowMoreListsOneSectionWhole) {
  for (int i = 0; i < 10; ++i) {
    AddPin("Qx favourite " + std::to_string(i), udb().favorites());
    AddPin("Qx recent " + std::to_string(i), udb().recents());
    AddGroup("Qx group " + std::to_string(i), udb().favorites());
  }
  Make();
  Type("qx");
  // Ten objects match in each of three sections; the limit is then five, and the show more row
  // makes six.
  EXPECT_EQ(Sections(), (std::vector<std::string>{"My Groups:6", "Favorites:6", "Recents:6"}));
  int64_t favourites = SectionOf("Favorites");
  // Row 5 follows the five results at rows 0 to 4. Its detail gives the full count of 10, not the
  // five still hidden.
  auto more = omni->cellForRowAtIndexPath(&table(), {favourites, 5});
  EXPECT_EQ(more->textLabel()->text(), "Show More Results");
  EXPECT_EQ(more->detailTextLabel()->text(), "10 items");
  Tap(table(), {favourites, 5});
  EXPECT_EQ(Sections(), (std::vector<std::string>{"My Groups:6", "Favorites:10", "Recents:6"}));

  Type("qx favourite");
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Favorites:10"}));  // still shown whole
  Type("qx recent");
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Recents:8"}));  // 7 and show more

  for (int i = 0; i < 10; ++i) guides->names.push_back("Qx guide " + std::to_string(i));
  // Ending the search and making a new controller drops the expanded state: Favorites goes back to
  // a limited list below.
  search->setActive(false);
  Settle();
  Make();
  Type("qx");
  // Four sections allow three results each, plus the show more row.
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Travel Guides:4", "My Groups:4", "Favorites:4", "Recents:4"}));
  EXPECT_EQ(OmniSearchController::RowLimitForSectionCount(2), 7);
  EXPECT_EQ(OmniSearchController::RowLimitForSectionCount(5), 3);
}

TEST_F(OmniSearchTest, AnEmptyTextListsEverythingNearButNoContactsAndTypingWidens) {
  // A contact exists and access is granted, so a missing Contacts section below comes from the
  // search text and not from a lack of data. The address names Monaco so that the later search for
  // "monaco" can show that addresses are not matched.
  std::filesystem::create_directories(contacts::Store::contactsDirectory());
  std::ofstream(contacts::Store::contactsDirectory() + "/a.vcf")
      << "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Marco;;;\nADR:;;Boulevard 1;Monaco;;98000;Monaco\nEND:VCARD\n";
  contacts::Store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
  AddPin("Casino", udb().favorites());
  AddPin("Yesterday", udb().recents());
  guides->names = {"Monaco", "Paris"};
  PDBPlace shown;
  shown.name = "Monaco";
  Make();
  // Passes the address of a local, which stays in scope for the whole test, and does so before the
  // first search so that the guides can be narrowed to that place.
  omni->setCurrentMapPlace({&shown, nullptr});
  Type("");
  // The guides about the place the map shows.
  ASSERT_NE(SectionOf("Travel Guides"), -1);
  EXPECT_EQ(table().numberOfRowsInSection(SectionOf("Travel Guides")), 1);
  EXPECT_EQ(RowTitle(SectionOf("Travel Guides"), 0), "Monaco");
  EXPECT_EQ(table().numberOfRowsInSection(0), 1);  // the online row comes first
  EXPECT_EQ(RowTitle(0, 0), "Search Addresses Online");
  EXPECT_EQ(SectionOf("Contacts"), -1);
  EXPECT_EQ(RowTitle(SectionOf("Favorites"), 0), "Casino");
  EXPECT_EQ(RowTitle(SectionOf("Recents"), 0), "Yesterday");
  ASSERT_NE(SectionOf("Places"), -1);  // Monaco lies within 10 km
  double m = MetersPerWorldUnitAt(searchtest::kMonaco);
  // The radius is kept in world units, so the 10000 metres are divided by the metres per unit at
  // Monaco.
  EXPECT_NEAR(omni->mapsManager()->searchRadius(), 10000 / m, 1e-6);

  Type("monaco");
  // Zero means no distance limit.
  EXPECT_EQ(omni->mapsManager()->searchRadius(), 0);
  int64_t places = SectionOf("Places");
  ASSERT_NE(places, -1);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the title begins with "Monaco".
  EXPECT_EQ(RowTitle(places, 0).rfind("Monaco", 0), 0u) << RowTitle(places, 0);
  EXPECT_EQ(SectionOf("Contacts"), -1);  // names are matched, not the addresses
  Type("marco");
  ASSERT_NE(SectionOf("Contacts"), -1);
  // The card stores the family name first; the row puts the given name first.
  EXPECT_EQ(RowTitle(SectionOf("Contacts"), 0), "Marco Rossi");
  Type("");
  EXPECT_EQ(omni->mapsManager()->searchRadius(), 0);  // stays wide until the next activation
  EXPECT_EQ(SectionOf("Contacts"), -1);
}

TEST_F(OmniSearchTest, TypingMonacoListsThePlaceWhichOpensItsScreen) {
  AddPin("Monaco harbour", udb().favorites());
  AddPin("Monaco station", udb().recents(), 7.4197, 43.7396);
  Make();
  // Typed key by key into the bar, as a person does.
  Type("");
  // The empty Type above has tapped the bar, so the keys go there. This path goes around Type,
  // hence the separate wait after it.
  testsupport::TouchDriver(window).typeText("Monaco");
  SettleIdle();
  EXPECT_EQ(omni->lastSearch(), "Monaco");
  int64_t places = SectionOf("Places");
  ASSERT_NE(places, -1);
  // Six keys were typed, yet the search was activated once.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"activate"});
  EXPECT_TRUE(MatchesGolden("omni_search_phone", 3));
  Tap(table(), {places, 0});
  EXPECT_EQ(app->count("viewControllerForResultInfo PDBPlaceDetailViewController"), 1u);
  // The host and the place's screen pushed on top of it.
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(OmniSearchTest, SelectionModeLeavesOutGroupsAndGuidesAndHandsObjectsBack) {
  RefPtr<UserObject> casino = AddPin("Zz casino", udb().favorites());
  AddGroup("Zz group", udb().favorites());
  guides->names = {"Zz guide"};
  Make(true);
  Type("zz");
  std::vector<std::string> titles = omni->managerTitles();
  // The titles here are localization keys, not the header text. A count of 0 shows that the groups
  // source was not set up at all, rather than being empty.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "GroupsListView.MyGroupsHeader"), 0);
  EXPECT_EQ(Sections(), std::vector<std::string>{"Favorites:1"});  // no guides, no groups
  Tap(table(), {SectionOf("Favorites"), 0});
  ASSERT_EQ(recorder->picks.size(), 1u);
  // The very object that was added comes back, not a copy.
  EXPECT_EQ(recorder->picks[0].get(), casino.get());
  // The tap pushed no screen: the stack still holds just the host.
  EXPECT_EQ(navigation->viewControllers().size(), 1u);

  // Places are cities only.
  Type("monaco");
  int64_t places = SectionOf("Places");
  ASSERT_NE(places, -1);
  for (const result_t* r : omni->mapsManager()->getDisplayResults()) EXPECT_EQ(r->payload.place->type, PDBPlace::kCity);
}

TEST_F(OmniSearchTest, CoordinateReadingsBecomeTypeThreePinsAndEndingGivesTheTableBack) {
  // Taken before Make, because the search puts its own data source on the table and must give this
  // one back at the end.
  auto original = host->tableView()->dataSource();
  DAVived::setCoordDisplayModeReader([] { return int32_t(CoordDisplayModeDecimalDegrees); });
  // The rows read the user's display mode from the settings, as the reader does.
  SettingsManager::sharedManager()->setCoordDisplayMode(CoordDisplayModeDecimalDegrees);
  Make();
  Type("43.7384, 7.4246");
  ASSERT_GE(table().numberOfRowsInSection(1), 1);
  // Both names refer to the entry in the coordinate results, so they are used up before the next
  // Type, which empties that section.
  const auto& [label, pin] = omni->coordinateResults().front();
  EXPECT_FALSE(label.empty());
  EXPECT_EQ(pin->pinType, 3);
  // The row describes the pin's location moved by half a unit on both axes, so the expected text
  // adds the same 0.5.
  EXPECT_EQ(RowTitle(1, 0), *DAVived::stringForCoord({pin->Location().x + 0.5, pin->Location().y + 0.5}));
  EXPECT_FALSE(RowTitle(1, 0).empty());
  DAVived::setCoordDisplayModeReader(nullptr);
  EXPECT_EQ(omni->cellForRowAtIndexPath(&table(), {1, 0})->detailTextLabel()->text(), "Coordinates (" + label + ")");
  // The long press hands the pin over although selection mode is off.
  LongPress(table(), {1, 0});
  ASSERT_EQ(recorder->picks.size(), 1u);
  EXPECT_EQ(recorder->picks[0].get(), pin.get());
  Type("no coordinates here");
  // The section stays in place with no rows, which keeps the sources starting at section 2.
  EXPECT_EQ(table().numberOfRowsInSection(1), 0);

  search->setActive(false);
  Settle();
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"activate", "deactivate"}));
  EXPECT_EQ(host->tableView()->dataSource(), original);
  // Ending the search drops the sources, so mapsManager() is null from here until another
  // activation.
  EXPECT_TRUE(omni->managers().empty());
  EXPECT_FALSE(omni->mapsManager());
}

TEST_F(OmniSearchTest, ALongPressedContactIsGeocodedWithTheIndicatorShownAtOnce) {
  std::filesystem::create_directories(contacts::Store::contactsDirectory());
  std::ofstream(contacts::Store::contactsDirectory() + "/a.vcf")
      << "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Marco;;;\nADR:;;Boulevard 1;Monaco;;98000;Monaco\nEND:VCARD\n";
  contacts::Store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
  testsupport::HttpServer server;
  SettingsManager::resetSharedManager();
  // The key goes into a fresh settings manager, so it must follow the reset above, which would
  // otherwise discard it.
  SettingsManager::sharedManager()->setMapQuestKey("key");
  MQGeocoder::setServiceBaseURL(server.url(""));
  // Drops a shared geocoder left from earlier, so that none made before the key and the server
  // address were set answers here.
  OVGeocoder::setSharedGeocoderForTesting(nullptr);
  // The local server answers the address lookup with a single location, so the result does not
  // depend on a network service.
  server.route(
      "GET", "/geocoding/v1/address",
      testsupport::HttpResponse::json(
          200, "{\"results\":[{\"locations\":[{\"street\":\"1\",\"latLng\":{\"lat\":43.74,\"lng\":7.42}}]}]}"));
  Make();
  Type("marco");
  int64_t contactsSection = SectionOf("Contacts");
  ASSERT_NE(contactsSection, -1);
  LongPress(table(), {contactsSection, 0});
  // The object arrives after the server's reply, when the search sources are long idle, so the
  // wait is for the pick itself.
  SettleBackground([&] { return !recorder->picks.empty(); });
  ASSERT_EQ(recorder->picks.size(), 1u);
  // The cast is unchecked; the pin type tested next confirms what kind of object came back.
  auto* pin = static_cast<UserPin*>(recorder->picks[0].get());
  EXPECT_EQ(pin->pinType, UserPin::kGeocodedContact);
  // The reply carries no name, so this one must come from the contact.
  EXPECT_EQ(pin->name, "Marco Rossi");
  // One showing and one dismissal: the indicator is neither shown twice nor left up after the
  // reply.
  EXPECT_EQ(app->count("presentLoadingIndicatorImmediate YES"), 1u);
  EXPECT_EQ(app->count("dismissLoadingIndicator"), 1u);
  search->setActive(false);
  Settle();
  server.stop();
  // The geocoder and the settings outlive the fixture, so both are reset to keep the test key from
  // reaching later tests.
  OVGeocoder::setSharedGeocoderForTesting(nullptr);
  SettingsManager::resetSharedManager();
}

}  // namespace
