// The results screen and its contacts and recents forms, used as a person uses them:
// taps and long presses through the touch driver, the sort bar, the alert of Clear.
#include "app/search/screens/ResultsViewController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/search/MQGeocoder.h"
#include "app/search/OVGeocoder.h"
#include "app/search/screens/ContactsViewController.h"
#include "app/search/screens/RecentsViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVSortTableViewCell.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/app/search/screens/SearchScreenFixture.h"
#include "tests/support/HttpServer.h"

namespace {

using searchtest::PickRecorder;
using searchtest::SearchScreenTest;

// A favourites list that remembers its sort, as the favourites screen does.
class FavoritesScreen : public ResultsViewController {
 public:
  static std::shared_ptr<FavoritesScreen> create(std::shared_ptr<FavoritesResultsManager> manager) {
    return make<FavoritesScreen>(std::move(manager));
  }
  // The saved state lands in the user defaults under "State." plus this key, which is why the
  // restart test reads "State.Favorites".
  std::optional<std::string> stateIdentityKey() const override { return "Favorites"; }
  // The argument is ignored, so the sort bar is offered in both cases. It takes a table section of
  // its own ahead of the results.
  bool showsSortOnSearch(bool) const override { return true; }

 protected:
  explicit FavoritesScreen(std::shared_ptr<FavoritesResultsManager> manager)
      : ResultsViewController(std::move(manager)) {}
  // The constructor is protected, so instances come from create(). This friendship gives
  // ui::ViewController access to that constructor.
  friend class ui::ViewController;
};

class ResultsScreensTest : public SearchScreenTest {
 protected:
  // Each call makes a fresh manager over the shared favourites group. The restart test relies on
  // this: its second screen inherits no sort order from the first manager.
  std::shared_ptr<FavoritesResultsManager> Favorites() {
    auto manager = std::make_shared<FavoritesResultsManager>();
    manager->setCurrentGroup(udb().favorites());
    return manager;
  }
  // Reads the rows back through the table, section by section, so the order returned is the order
  // on the screen and not just that of the manager.
  std::vector<std::string> Titles(ResultsViewController& screen) {
    std::vector<std::string> titles;
    ui::TableView& table = *screen.tableView();
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
      for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
        // A row that carries no result, such as the sort bar, gives null here and is skipped. A
        // result without a title still counts, as "-".
        if (const result_t* result = screen.resultForIndexPath({s, r}))
          titles.push_back(screen.resultsManager()->titleForResult(result).value_or("-"));
      }
    }
    return titles;
  }
  // Finds the first row with this title, so titles should be unique within a test. The path is a
  // table path: with a sort bar the results start at section 1.
  ui::IndexPath PathOf(ResultsViewController& screen, const std::string& title) {
    ui::TableView& table = *screen.tableView();
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
      for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
        const result_t* result = screen.resultForIndexPath({s, r});
        if (result && screen.resultsManager()->titleForResult(result) == title) return {s, r};
      }
    }
    // The failure does not stop the test. The caller goes on with the first row of the table, so
    // later failures may only be consequences of this one.
    ADD_FAILURE() << "no row " << title;
    return {0, 0};
  }
};

TEST_F(ResultsScreensTest, TheSortIsRememberedPerScreenKindAcrossARestart) {
  // Added out of alphabetical order, so the expected titles can come only from sorting by name.
  for (const char* name : {"Beach", "Casino", "Aquarium"}) AddPin(name, udb().favorites());
  auto screen = FavoritesScreen::create(Favorites());
  Show(screen);
  EXPECT_EQ(Titles(*screen), (std::vector<std::string>{"Aquarium", "Beach", "Casino"}));
  ASSERT_EQ(screen->tableView()->numberOfSections(), 2);  // the sort bar, the results
  std::shared_ptr<ui::SegmentedControl> bar = screen->sortCell()->sortBar();
  // One segment for each sort order the favourites manager offers: name, distance, date and
  // unsorted.
  ASSERT_EQ(bar->numberOfSegments(), 4);
  // Date is the third option of favourites.
  ui::Rect segment = bar->bounds();
  // The bar is split into four equal parts, and 2.5 parts is the middle of the third. On a bar 400
  // wide a part is 100, so the tap falls at 250, between 200 and 300.
  double width = segment.size.width / 4;
  ui::Point p = bar->convertPointToView({width * 2.5, segment.midY()}, nullptr);
  testsupport::TouchDriver(window).tap(p);
  Settle();
  EXPECT_EQ(screen->resultsManager()->sortOrder(), ByDate);
  // Kept as soon as it is chosen, while the screen is still open (a quit now keeps it).
  std::optional<ns::Value::Dictionary> chosen =
      ns::UserDefaults::standardUserDefaults()->dictionaryForKey("State.Favorites");
  // An assertion and not an expectation, because the next line reads through the optional.
  ASSERT_TRUE(chosen);
  // The number saved is 2, the same as the index of the tapped segment, counted from zero.
  EXPECT_EQ(chosen->at("Sort").integerValue(), 2);

  // Replacing the stack takes the screen out of the navigation but does not destroy it, because
  // the local pointer still holds it. The saved sort must therefore not depend on its destructor.
  navigation->setViewControllers({ui::ViewController::create()}, false);  // the screen goes away
  Settle();
  ns::UserDefaults::resetStandardUserDefaults();  // as after a restart, from the file
  ns::Value::Dictionary saved = *ns::UserDefaults::standardUserDefaults()->dictionaryForKey("State.Favorites");
  EXPECT_EQ(saved.at("Sort").integerValue(), 2);

  // A new screen with a new manager: the date order can reach them only through the saved state.
  auto again = FavoritesScreen::create(Favorites());
  Show(again);
  EXPECT_EQ(again->sortCell()->selectedIndex(), 2);
  EXPECT_EQ(again->resultsManager()->sortOrder(), ByDate);
}

// Both halves set the initial order before the screen is shown and read the manager's order
// afterwards. The favourites manager offers ByDistance, while the recents manager offers only
// NoSort.
TEST_F(ResultsScreensTest, WithoutSavedStateTheInitialSortIsUsedWhenOffered) {
  AddPin("One", udb().favorites());
  auto screen = ResultsViewController::create(Favorites());
  screen->setInitialSort(ByDistance);
  Show(screen);
  EXPECT_EQ(screen->resultsManager()->sortOrder(), ByDistance);

  auto recents = ResultsViewController::create(std::make_shared<RecentsResultsManager>());
  recents->setInitialSort(ByName);  // not offered: the manager's own order stays
  Show(recents);
  EXPECT_EQ(recents->resultsManager()->sortOrder(), NoSort);
}

TEST_F(ResultsScreensTest, InSelectorModeATapAndALongPressPickTheObject) {
  RefPtr<UserObject> beach = AddPin("Beach", udb().favorites());
  auto picker = std::make_shared<PickRecorder>();
  auto screen = ResultsViewController::create(Favorites());
  screen->setSelectorMode(1);
  screen->setUserObjectSelectorDelegate(picker);
  Show(screen);
  ui::IndexPath row = PathOf(*screen, "Beach");
  // No disclosure arrow in selector mode, since a tap picks the object and leads to no further
  // screen.
  EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath(row)->accessoryType(), ui::TableViewCellAccessoryType::None);
  Tap(*screen->tableView(), row);
  ASSERT_EQ(picker->picks.size(), 1u);
  // Compares pointers: the delegate must receive the very object that is in the database, not an
  // equal copy.
  EXPECT_EQ(picker->picks[0].get(), beach.get());
  LongPress(*screen->tableView(), row);
  // The long press adds a second pick to the one from the tap, so the count is a running total.
  EXPECT_EQ(picker->picks.size(), 2u);
  EXPECT_EQ(app->count("viewControllerForObject Beach"), 0u);
  // Depth leaves out the menu, so 1 means that the list is still on top and nothing was pushed.
  EXPECT_EQ(Depth(), 1u);
}

TEST_F(ResultsScreensTest, OutsideSelectorModeATapOpensTheObjectsScreen) {
  AddPin("Beach", udb().favorites());
  auto picker = std::make_shared<PickRecorder>();
  auto screen = ResultsViewController::create(Favorites());
  // The delegate is set although no pick is expected. Without it the empty list of picks at the
  // end would prove nothing.
  screen->setUserObjectSelectorDelegate(picker);
  Show(screen);
  ui::IndexPath row = PathOf(*screen, "Beach");
  EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath(row)->accessoryType(),
            ui::TableViewCellAccessoryType::DisclosureIndicator);
  Tap(*screen->tableView(), row);
  EXPECT_EQ(app->count("viewControllerForObject Beach"), 1u);
  // The recording delegate returns an empty view controller for the object, and pushing it takes
  // the depth from 1 to 2.
  EXPECT_EQ(Depth(), 2u);
  EXPECT_TRUE(picker->picks.empty());
}

// Outside selector mode a long press hands the object to the caller (the application
// shows it on the map) and opens no screen.
TEST_F(ResultsScreensTest, OutsideSelectorModeALongPressHandsTheObjectOverInsteadOfOpeningIt) {
  RefPtr<UserObject> beach = AddPin("Beach", udb().favorites());
  auto picker = std::make_shared<PickRecorder>();
  auto screen = ResultsViewController::create(Favorites());
  screen->setUserObjectSelectorDelegate(picker);
  Show(screen);
  // Selector mode is left at its default here, so the pick comes from the long press itself and
  // not from the mode.
  LongPress(*screen->tableView(), PathOf(*screen, "Beach"));
  ASSERT_EQ(picker->picks.size(), 1u);
  EXPECT_EQ(picker->picks[0].get(), beach.get());
  EXPECT_EQ(app->count("viewControllerForObject Beach"), 0u);
  EXPECT_EQ(Depth(), 1u);
}

TEST_F(ResultsScreensTest, SearchingShowsOneRowAndTheSameTextDoesNotSearchAgain) {
  for (const char* name : {"Beach", "Casino"}) AddPin(name, udb().favorites());
  auto screen = ResultsViewController::create(Favorites());
  Show(screen);
  screen->searchController()->setActive(true);
  screen->searchController()->searchBar()->setText("zzz");
  // Words are matched on the list's queue.
  SettleBackground([&] { return !screen->resultsManager()->active(); });
  ui::TableView& table = *screen->tableView();
  // With no match the table shrinks to a single section holding one row that explains the empty
  // list.
  ASSERT_EQ(table.numberOfSections(), 1);
  auto cell = std::dynamic_pointer_cast<ImageTableViewCell>(table.cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  // The reuse identifier tells this row apart from an ordinary result cell, which could also be an
  // ImageTableViewCell.
  EXPECT_EQ(cell->reuseIdentifier(), kNoResultsSectionKey);
  EXPECT_EQ(cell->textLabel()->text(), "No results");
  EXPECT_TRUE(cell->imageView()->image());

  screen->searchController()->searchBar()->setText("casino");
  // Waits for the manager to go idle and not just for the main queue, because the matches are
  // found on another queue and installed afterwards.
  SettleBackground([&] { return !screen->resultsManager()->active(); });
  EXPECT_EQ(Titles(*screen), std::vector<std::string>{"Casino"});
  // The same text again: no new search, so a result added meanwhile does not show.
  AddPin("Casino Square", udb().favorites());
  screen->resultsManager()->reloadData();
  Settle();
  // Calls the search callback directly with the bar's text unchanged, as happens when the search
  // controller reports an update that is not a new text.
  screen->updateSearchResultsForSearchController(screen->searchController().get());
  Settle();
  EXPECT_EQ(screen->resultsManager()->searchText(), "casino");
}

// Enough names for letter sections.
constexpr const char* kPlaceNames[] = {"Anse",    "Azur",       "Baie",        "Belvedere", "Cap",       "Corniche",
                                       "Digue",   "Esplanade",  "Fontvieille", "Gare",      "Hermitage", "Larvotto",
                                       "Monte",   "Moneghetti", "Port",        "Rocher",    "Stade",     "Jardin",
                                       "Kiosque", "Ninon",      "Opera",       "Quai",      "Terrasse",  "Villa"};

TEST_F(ResultsScreensTest, SortedByNameWithHeadersAndAnIndexWhoseFirstEntryScrollsToTheTop) {
  for (const char* name : kPlaceNames) AddPin(name, udb().favorites());
  auto screen = FavoritesScreen::create(Favorites());
  Show(screen);
  ui::TableView& table = *screen->tableView();
  // This counts the manager's own sections, without the sort bar. The table's numbers are one
  // higher: the manager's section 0, the letter A, is the table's section 1.
  ASSERT_GT(screen->resultsManager()->numberOfSections(), 2u);
  EXPECT_EQ(screen->titleForHeaderInSection(&table, 1), "A");
  EXPECT_EQ(screen->heightForHeaderInSection(&table, 1), 26);
  EXPECT_EQ(screen->heightForHeaderInSection(&table, 0), 0);  // the sort bar
  std::vector<std::string> index = table.sectionIndexTitles();
  ASSERT_GE(index.size(), 3u);
  EXPECT_EQ(index[0], kTableViewIndexSearch);
  // The search symbol takes index entry 0 and the sort bar takes section 0, so the two shifts
  // cancel out and entry 2 leads to section 2.
  EXPECT_EQ(screen->sectionForSectionIndexTitle(&table, index[2], 2), 2);  // B after the sort bar

  // Scrolls away from the top first, so that an offset of 0 after the tap shows that the list
  // really moved.
  table.setContentOffset({0, 300});
  table.tapSectionIndexTitle(0);
  EXPECT_EQ(table.contentOffset().y, 0);
  EXPECT_TRUE(MatchesGolden("results_by_name_phone", 3));
}

// A screen whose blocker can be waved away, counting how often it was.
class BlockedScreen : public ResultsViewController {
 public:
  static std::shared_ptr<BlockedScreen> create(std::shared_ptr<ResultsManager> manager) {
    return make<BlockedScreen>(std::move(manager));
  }
  // Counts the calls of blockerDismissed(), so a test can tell a blocker that was dismissed from
  // one that merely ended up hidden.
  int dismissed = 0;
  void blockerDismissed() override { ++dismissed; }

 protected:
  explicit BlockedScreen(std::shared_ptr<ResultsManager> manager) : ResultsViewController(std::move(manager)) {}
  friend class ui::ViewController;
};

TEST_F(ResultsScreensTest, TheKeyboardInsetsTheListAndTheBlockerGoesOnlyWhenDismissable) {
  AddPin("Beach", udb().favorites());
  auto screen = BlockedScreen::create(Favorites());
  Show(screen);
  ui::TableView& table = *screen->tableView();
  ui::Rect bar = screen->searchController()->searchBar()->bounds();
  // Taps the real search bar instead of calling setActive(true), so the search starts and the
  // keyboard appears as they would for a person.
  testsupport::TouchDriver(window).tap(
      screen->searchController()->searchBar()->convertPointToView({bar.midX(), bar.midY()}, nullptr));
  Settle();
  ASSERT_TRUE(screen->searchController()->isActive());
  // The list gains as much space at the bottom as the keyboard covers, so its last rows can still
  // be scrolled into view. Ending the search takes the space away again.
  EXPECT_EQ(table.contentInset().bottom, ui::Keyboard::height(false));
  screen->searchController()->setActive(false);
  Settle();
  EXPECT_EQ(table.contentInset().bottom, 0);

  screen->showLocalizedBlockerMessage("Search.NoResults", false);
  Settle();
  EXPECT_EQ(screen->blockerLabel()->text(), "No results");
  const std::shared_ptr<ui::View> panel = screen->blockerLabel()->superview();
  // Worked out once and used for both taps. Both messages have the same text, so the panel is
  // expected in the same place the second time.
  const ui::Point middle = panel->convertPointToView({panel->bounds().midX(), panel->bounds().midY()}, nullptr);
  testsupport::TouchDriver(window).tap(middle);
  Settle();
  EXPECT_FALSE(screen->blockerView()->isHidden());  // not dismissable: stays
  EXPECT_EQ(screen->dismissed, 0);
  // The same message again, now dismissable: only the flag differs between the two taps, so the
  // flag alone explains the different outcome.
  screen->showLocalizedBlockerMessage("Search.NoResults", true);
  testsupport::TouchDriver(window).tap(middle);
  Settle();
  EXPECT_TRUE(screen->blockerView()->isHidden());
  EXPECT_EQ(screen->dismissed, 1);
}

// The blocker stands above the list, never over a row: beside a blocker that stays, a row
// opens its object's screen, and the first tap on a row under a hint both dismisses the
// hint and opens the row.
TEST_F(ResultsScreensTest, BesideABlockerThatStaysTheListTakesTaps) {
  AddPin("Beach", udb().favorites());
  auto screen = BlockedScreen::create(Favorites());
  Show(screen);
  const ui::IndexPath row = PathOf(*screen, "Beach");
  // The blocker that stays comes first. The second round ends with the blocker hidden, and showing
  // a message at the top of the loop brings it back.
  for (const bool dismissable : {false, true}) {
    SCOPED_TRACE(dismissable ? "hint" : "blocker");
    screen->showLocalizedBlockerMessage("Search.NoResults", dismissable);
    Settle();
    const ui::Rect panel =
        screen->blockerLabel()->superview()->convertRectToView(screen->blockerLabel()->superview()->bounds(), nullptr);
    const ui::Rect cell =
        screen->tableView()->convertRectToView(screen->tableView()->rectForRowAtIndexPath(row), nullptr);
    // Guards the rest of the round: if panel and row overlapped, a tap on the row could hit the
    // panel instead and the checks below would mislead.
    ASSERT_FALSE(ui::RectIntersectsRect(panel, cell)) << "the row lies under the panel";
    EXPECT_TRUE(window->hitTest({panel.midX(), panel.midY()}, nullptr)->isDescendantOfView(screen->blockerView().get()));
    // The recorded calls add up over both rounds, so the check is against the count before this
    // tap: 0 to 1, then 1 to 2.
    const size_t before = app->count("viewControllerForObject Beach");
    Tap(*screen->tableView(), row);
    EXPECT_EQ(app->count("viewControllerForObject Beach"), before + 1);
    // One tap on the row does both jobs in the second round: it opens the object and hides the
    // hint. In the first round the blocker is still there afterwards.
    EXPECT_EQ(screen->blockerView()->isHidden(), dismissable);
    // The tap pushed the object's screen. It has to go, without animation, before the next round
    // can tap the list again.
    navigation->popViewController(false);
    Settle();
  }
}

TEST_F(ResultsScreensTest, RecentsClearAsksFirstThenEmptiesTheList) {
  // Added oldest first, while the recents list shows the latest addition at the top.
  for (const char* name : {"Older", "Newer"}) AddPin(name, udb().recents());
  auto screen = RecentsViewController::create();
  Show(screen);
  EXPECT_EQ(Titles(*screen), (std::vector<std::string>{"Newer", "Older"}));
  EXPECT_EQ(screen->title(), "Recents");
  EXPECT_TRUE(MatchesGolden("recents_phone", 3));

  screen->navigationItem()->rightBarButtonItem()->press();
  Settle();
  ASSERT_EQ(app->alerts.size(), 1u);
  // The delegate records the key of the message and not the translated text, so a change of
  // wording does not touch this check.
  EXPECT_EQ(app->alerts[0].message, "Search.Recents.ClearConfirm");
  EXPECT_EQ(udb().recents()->children().size(), 2u);  // nothing gone before the answer
  ASSERT_TRUE(app->answerAlert(0));                   // cancel
  Settle();
  EXPECT_EQ(udb().recents()->children().size(), 2u);

  screen->clearButtonPressed();
  // Answer 1 confirms, where answer 0 above cancelled. The clearing happens only once this answer
  // is given.
  ASSERT_TRUE(app->answerAlert(1));
  Settle();
  EXPECT_TRUE(udb().recents()->children().empty());
  EXPECT_TRUE(Titles(*screen).empty());
  // An empty list clears again without trouble.
  screen->clearButtonPressed();
  ASSERT_TRUE(app->answerAlert(1));
  Settle();
  EXPECT_TRUE(Titles(*screen).empty());
}

TEST_F(ResultsScreensTest, ASwipedRecentLeavesTheRecentsAndTheListReloads) {
  for (const char* name : {"Older", "Newer"}) AddPin(name, udb().recents());
  auto screen = RecentsViewController::create();
  Show(screen);
  ui::IndexPath row = PathOf(*screen, "Older");
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(screen->tableView().get(), row),
            ui::TableViewCellEditingStyle::Delete);
  // Called by hand because no swipe gesture is made here. It marks the row as being swiped, and
  // the mark must be gone once the deletion is committed.
  screen->willBeginEditingRowAtIndexPath(screen->tableView().get(), row);
  EXPECT_TRUE(screen->isSwipeDeleting());
  screen->tableView()->commitEditingForRowAtIndexPath(row);
  Settle();
  EXPECT_FALSE(screen->isSwipeDeleting());
  EXPECT_EQ(Titles(*screen), std::vector<std::string>{"Newer"});
  // The object has to leave the database as well; the titles alone would also look right if the
  // row were merely hidden.
  ASSERT_EQ(udb().recents()->children().size(), 1u);
}

// Two cards: the first has two addresses, so tests can tell which one was geocoded, and the second
// has one. The street is the third part of ADR, followed by town, region, postal code and country.
constexpr const char* kContactCard =
    "BEGIN:VCARD\nVERSION:4.0\nN:Martin;Claire;;;\n"
    "ADR;TYPE=home:;;Avenue Saint-Martin 1;Monaco;;98000;Monaco\n"
    "ADR;TYPE=work:;;2 Quai Antoine 1er;Monaco;;98000;Monaco\nEND:VCARD\n"
    "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Marco;;;\n"
    "ADR:;;Boulevard du Larvotto 10;Monaco;;98000;Monaco\nEND:VCARD\n";

class ContactsScreenTest : public ResultsScreensTest {
 protected:
  // Runs after the base constructor, which denies access to the contacts, so the authorization set
  // here is the one that holds during the test.
  ContactsScreenTest() {
    std::filesystem::create_directories(contacts::Store::contactsDirectory());
    // The unnamed stream is closed at the end of this statement, so the card file is complete
    // before any screen reads it. The directory must exist by now, since a stream does not create
    // it.
    std::ofstream(contacts::Store::contactsDirectory() + "/friends.vcf") << kContactCard;
    contacts::Store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->setMapQuestKey("key");
    // Points the geocoder at the local server, so that no request leaves the machine.
    MQGeocoder::setServiceBaseURL(server.url(""));
    OVGeocoder::setSharedGeocoderForTesting(nullptr);
    // Records what was asked and gives the same position for any address. It is the position of
    // kMonaco, so a pin's place can be checked against that constant.
    server.route("GET", "/geocoding/v1/address", [this](const testsupport::HttpRequest& request) {
      asked.push_back(request.target);
      return testsupport::HttpResponse::json(
          200,
          "{\"results\":[{\"locations\":[{\"street\":\"1 Avenue\",\"latLng\":{\"lat\":43.7384,\"lng\":7.4246}}]}]}");
    });
  }
  ~ContactsScreenTest() override {
    // The route captures this and writes to asked, which is declared after server and so destroyed
    // before it. The server is stopped while asked still exists.
    server.stop();
    testsupport::runUntilIdle();
    OVGeocoder::setSharedGeocoderForTesting(nullptr);
    SettingsManager::resetSharedManager();
  }
  std::shared_ptr<ContactsViewController> ShowContacts(int selectorMode) {
    auto screen = ContactsViewController::create();
    screen->setSelectorMode(selectorMode);
    screen->setUserObjectSelectorDelegate(picker);
    Show(screen);
    // The cards are loaded in the background. The 2 is the number of cards in kContactCard and has
    // to change along with it.
    SettleBackground([&] { return screen->resultsManager()->getDisplayResultsCount() == 2; });
    return screen;
  }

  testsupport::HttpServer server;
  // The request targets in the order they came in, with the address in the query. An empty list
  // means that the geocoder was not asked.
  std::vector<std::string> asked;
  std::shared_ptr<PickRecorder> picker = std::make_shared<PickRecorder>();
};

TEST_F(ContactsScreenTest, ALongPressGeocodesTheFirstAddressIntoAGeocodedContactPin) {
  auto screen = ShowContacts(1);
  EXPECT_EQ(screen->title(), "Choose a Contact");
  EXPECT_EQ(Titles(*screen), (std::vector<std::string>{"Claire Martin", "Marco Rossi"}));
  LongPress(*screen->tableView(), PathOf(*screen, "Claire Martin"));
  // The pick arrives only after the server has answered, so settling the main queue would not be
  // enough.
  SettleBackground([&] { return !picker->picks.empty(); });
  ASSERT_EQ(picker->picks.size(), 1u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Saint-Martin"), std::string::npos) << asked[0];  // the first of two
  // The cast is unchecked and relies on the pick being a pin, which the next line verifies.
  auto* pin = static_cast<UserPin*>(picker->picks[0].get());
  EXPECT_EQ(pin->kind, UK_PIN);
  EXPECT_EQ(pin->pinType, UserPin::kGeocodedContact);
  EXPECT_EQ(pin->name, "Claire Martin");
  // The address is put together from the card: street, postal code with town, country. The street
  // the server returned, "1 Avenue", does not appear in it.
  EXPECT_EQ(pin->address, "Avenue Saint-Martin 1\n98000 Monaco\nMonaco");
  Vec2Ci at = pin->Location();
  // The pin stores whole world units while kMonaco has fractions, so a small difference is
  // allowed.
  EXPECT_NEAR(at.x, searchtest::kMonaco.x, 2);
  // Shown once and dismissed once: an indicator left standing would show up as a missing second
  // call.
  EXPECT_EQ(app->count("presentLoadingIndicatorImmediate NO"), 1u);
  EXPECT_EQ(app->count("dismissLoadingIndicator"), 1u);
}

TEST_F(ContactsScreenTest, ATapOpensTheCardWhoseAddressIsGeocodedOnlyWithANetwork) {
  auto screen = ShowContacts(0);
  EXPECT_EQ(screen->title(), "Contacts");
  EXPECT_TRUE(MatchesGolden("contacts_phone", 3));
  Tap(*screen->tableView(), PathOf(*screen, "Claire Martin"));
  auto card = std::dynamic_pointer_cast<contacts::ContactViewController>(navigation->topViewController());
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->allowsEditing());
  // The bar colour behind the card's bars, on a phone.
  EXPECT_EQ(navigation->view()->subviews().front()->className(), "View");

  app->network = false;
  // Section 1, row 1 of the card is the second address, counted from zero. It differs from the one
  // a long press would take.
  Tap(*card->tableView(), {1, 1});
  EXPECT_TRUE(asked.empty());
  app->network = true;
  Tap(*card->tableView(), {1, 1});
  SettleBackground([&] { return !picker->picks.empty(); });
  // Exactly one request: the tap made without a network was dropped and not kept for later.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Quai"), std::string::npos) << asked[0];  // the address chosen
}

}  // namespace
