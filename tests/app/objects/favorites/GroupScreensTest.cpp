// The detail screen of a group and the list of groups, used as a person uses them: rows
// tapped through the touch driver, the chooser of members opened and closed, rows swiped
// away; the membership read back from the user database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/favorites/GroupDetailViewController.h"
#include "app/objects/favorites/GroupsViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/app/objects/favorites/FavoritesFixture.h"
#include "tests/support/QueueGate.h"

namespace {

using favtest::FavoritesTest;
using Strings = std::vector<std::string>;

// Enough names for letter sections.
constexpr const char* kMemberNames[] = {"Anse",  "Azur",      "Baie",        "Belvedere", "Cap",       "Corniche",
                                        "Digue", "Esplanade", "Fontvieille", "Gare",      "Hermitage", "Larvotto",
                                        "Monte", "Port",      "Rocher",      "Stade",     "Jardin",    "Kiosque",
                                        "Ninon", "Opera",     "Quai"};

// Shared ground for the tests of both screens. The helpers reach rows through the screen's own
// model and cells and find them by section key or title instead of fixed positions, so a test
// keeps working when sections come and go as members are added, removed or reloaded.
class GroupScreensTest : public FavoritesTest {
 protected:
  // The result is a plain pointer that owns nothing. The tests keep no RefPtr to the group, so it
  // has to stay in the favourites for as long as the pointer is used.
  UserGroup* Group(const std::string& name) { return static_cast<UserGroup*>(AddGroup(name, udb().favorites()).get()); }
  // The object is set before the screen is shown. A test that needs rows passes the result to
  // Show; one that only asks for a property can use it straight away.
  std::shared_ptr<GroupDetailViewController> Detail(UserGroup* group) {
    auto screen = GroupDetailViewController::create();
    screen->setObject(group);
    return screen;
  }
  // The member rows' titles, in table order.
  Strings Members(GroupDetailViewController& screen) {
    return Titles(*screen.tableView(), [&](ui::IndexPath path) -> std::string {
      // Large groups spread their members over one section per letter, all under the same key, so
      // the key is compared for each row instead of looking up one section. The empty string marks
      // a row that is no member, and the exact lists the tests expect rest on Titles leaving such
      // rows out.
      if (screen.model()->infoForSection(path.section)->key() != std::string(GroupDetailViewController::kItemsSection))
        return {};
      return screen.cellForRowAtIndexPath(screen.tableView().get(), path)->textLabel()->text();
    });
  }
  // Finds a member by title across every section with the members' key, so it works with and
  // without letter sections. With two members of the same title the first in table order wins.
  ui::IndexPath MemberRow(GroupDetailViewController& screen, const std::string& title) {
    ui::TableView& table = *screen.tableView();
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
      if (screen.model()->infoForSection(s)->key() != std::string(GroupDetailViewController::kItemsSection)) continue;
      for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
        if (screen.cellForRowAtIndexPath(&table, {s, r})->textLabel()->text() == title) return {s, r};
      }
    }
    // This failure does not stop the test: the caller goes on with the first row of the table, so
    // later failures may only be a consequence of this one.
    ADD_FAILURE() << "no member row " << title;
    return {0, 0};
  }
  ui::IndexPath SectionRow(GroupDetailViewController& screen, const char* key, int64_t row = 0) {
    // One key gives one section here, so for a group split into letters use MemberRow. A missing
    // key is reported without stopping the test, and NotFound is then passed on as the section.
    int64_t section = screen.model()->indexOfSectionWithKey(key);
    EXPECT_NE(section, QVTableViewModelSection::NotFound) << key;
    return {section, row};
  }
};

TEST_F(GroupScreensTest, BulkMembershipAddsThreeAndRemovesOneInOnePass) {
  UserGroup* trip = Group("Trip");
  // Both members also live in the favourites, so taking one out of the group later must leave it
  // there.
  for (const char* name : {"Harbour", "Museum"})
    EXPECT_TRUE(udb().addObjectToGroup(AddPin(name, udb().favorites()).get(), trip));
  for (const char* name : {"Beach", "Casino", "Garden"}) AddPin(name, udb().favorites());
  auto screen = Detail(trip);
  Show(screen);
  EXPECT_EQ(Members(*screen), (Strings{"Harbour", "Museum"}));
  EXPECT_EQ(screen->titleForHeaderInSection(screen->tableView().get(),
                                            SectionRow(*screen, GroupDetailViewController::kItemsAddSection).section),
            "Items");

  Tap(*screen->tableView(), SectionRow(*screen, GroupDetailViewController::kItemsAddSection));
  auto chooser = std::dynamic_pointer_cast<FavoritesViewController>(navigation->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->selectorMode(), kObjectSelectorModeMultiple);
  // A tap toggles. The first three names are not yet members and get selected; Harbour already is
  // one, so its tap deselects it. Museum is left alone and must stay.
  for (const char* name : {"Beach", "Casino", "Garden", "Harbour"}) Tap(*chooser->tableView(), RowOf(*chooser, name));
  // No button confirms the choice: going back from the chooser is the last step before the new
  // membership is expected.
  navigation->popViewController(false);
  Settle();
  // The group keeps the order in which members joined, so Museum comes first and the new ones
  // follow. The screen sorts by title, which is why the next list differs.
  EXPECT_EQ(Names(trip), (Strings{"Museum", "Beach", "Casino", "Garden"}));
  EXPECT_EQ(Members(*screen), (Strings{"Beach", "Casino", "Garden", "Museum"}));
  // The member left the group, not the favourites.
  EXPECT_EQ(Names(udb().favorites()).size(), 6u);
  Restart();
  // The group is looked up by name again, as the membership must come from the reopened database
  // and not from the object held before the restart.
  EXPECT_EQ(Names(GroupNamed(udb().favorites(), "Trip")), (Strings{"Museum", "Beach", "Casino", "Garden"}));
}

TEST_F(GroupScreensTest, MoreThanTwentyMembersBringTheSearchBarAndAnIndexThatLandsOnTheLetter) {
  UserGroup* twenty = Group("Twenty");
  for (int i = 0; i < 20; ++i) AddPin(kMemberNames[i], twenty);
  // Twenty members are still too few for search. The next pin, the 21st, is the first to cross the
  // limit, so the two checks pin down both sides of it.
  EXPECT_FALSE(Detail(twenty)->showsSearch());

  AddPin(kMemberNames[20], twenty);
  auto screen = Detail(twenty);
  Show(screen);
  ASSERT_TRUE(screen->searchController());
  ui::TableView& table = *screen->tableView();
  std::vector<std::string> index = table.sectionIndexTitles();
  ASSERT_GE(index.size(), 3u);
  // Entry 0 of the index is not a letter, so A is entry 1 and B entry 2. The lookup below
  // therefore passes position 2 along with the title.
  EXPECT_EQ(index[1], "A");
  int64_t b = screen->sectionForSectionIndexTitle(&table, index[2], 2);
  ASSERT_GE(b, 0);
  EXPECT_EQ(screen->titleForHeaderInSection(&table, b), "B");
  // Baie sorts before Belvedere, so it has to open the B section.
  EXPECT_EQ(screen->cellForRowAtIndexPath(&table, {b, 0})->textLabel()->text(), "Baie");
  EXPECT_TRUE(MatchesGolden("group_detail_index_phone", 3));
  // The screen lets go of the group it loaded while the user database is open.
  window->setRootViewController(nullptr);
  // The navigation and the local variable each hold the screen, so both must be dropped before
  // Settle lets pending work finish.
  navigation.reset();
  screen.reset();
  Settle();
}

TEST_F(GroupScreensTest, OneMemberSectionHasNoTitleAndASwipedRowNeverLeavesTheTableCountingGoneResults) {
  UserGroup* trip = Group("Trip");
  RefPtr<UserObject> harbour = AddPin("Harbour", udb().favorites());
  // Harbour now has two homes, the favourites and Trip, while Museum below has only Trip. The two
  // swipes thus cover leaving a group and being deleted.
  EXPECT_TRUE(udb().addObjectToGroup(harbour.get(), trip));
  AddPin("Museum", trip);  // only in the group: removing it deletes it
  auto screen = Detail(trip);
  Show(screen);
  ui::IndexPath first = SectionRow(*screen, GroupDetailViewController::kItemsSection);
  // Letter titles only help when there are several member sections; a lone one has an empty title.
  EXPECT_EQ(screen->titleForHeaderInSection(screen->tableView().get(), first.section), "");
  EXPECT_EQ(screen->titleForDeleteConfirmationButton(), "Remove from Group");
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(screen->tableView().get(), {0, 0}),
            ui::TableViewCellEditingStyle::None);

  // Stands in for the tap on the delete button. Members are sorted by title, so the first row is
  // Harbour.
  screen->tableView()->commitEditingForRowAtIndexPath(first);
  // The manager empties its shown list as it reloads, and reports that in the same turn:
  // the table follows at once instead of counting rows whose results are gone, and the
  // members come back with the manager's next report.
  EXPECT_FALSE(screen->isDeleting());
  EXPECT_EQ(Members(*screen), Strings{});
  Settle();
  EXPECT_FALSE(screen->isDeleting());
  EXPECT_EQ(Members(*screen), Strings{"Museum"});
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Harbour"}));

  // The row is looked up afresh because the reload has rebuilt the sections. It is now Museum,
  // whose only home is Trip, so it must not turn up in the favourites, even after the restart.
  screen->tableView()->commitEditingForRowAtIndexPath(SectionRow(*screen, GroupDetailViewController::kItemsSection));
  Settle();
  EXPECT_TRUE(Members(*screen).empty());
  Restart();
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Harbour"}));
}

// Every label text in the view and below it, depth first.
void CollectTexts(const ui::View& view, Strings& texts) {
  // A label's own text is added before those of its subviews, and the walk goes on below labels
  // too.
  if (auto* label = dynamic_cast<const ui::Label*>(&view)) texts.push_back(label->text());
  for (const auto& child : view.subviews()) CollectTexts(*child, texts);
}

// The shape a zip import leaves: a group holding an object and the import group of a file's
// pins.
class SubGroupTest : public GroupScreensTest {
 protected:
  // Builds favourites > Harbour > Museum and Cafes, with Cafe de Paris and La Rascasse inside
  // Cafes. Harbour is the only parent of Cafes at this point, which the removal tests depend on.
  SubGroupTest() {
    harbour = Group("Harbour");
    AddPin("Museum", harbour);
    cafes = static_cast<UserGroup*>(AddGroup("Cafes", harbour).get());
    paris = AddPin("Cafe de Paris", cafes);
    rascasse = AddPin("La Rascasse", cafes);
    // Lets a tapped row open a real screen: groups get a detail screen, everything else gets none.
    delegate->screenForObject = [](UserObject* object) -> std::shared_ptr<ui::ViewController> {
      if (!object || object->kind != UK_GROUP) return nullptr;
      auto screen = GroupDetailViewController::create();
      screen->setObject(object);
      return screen;
    };
  }
  // The screens let go of the groups they show while the user database is open.
  ~SubGroupTest() override {
    // This runs before the base fixture is torn down, and after the test body's own screen
    // pointers are gone, so dropping the window's root and the navigation releases the last
    // holders here.
    window->setRootViewController(nullptr);
    navigation.reset();
    Settle();
  }

  UserGroup* harbour = nullptr;
  UserGroup* cafes = nullptr;
  // Held by reference so that their parents can still be read after a group has been swiped away.
  RefPtr<UserObject> paris, rascasse;
};

TEST_F(SubGroupTest, ASubGroupIsListedLikeAGroupRowAndOpensItsOwnScreen) {
  auto screen = Detail(harbour);
  Show(screen);
  ui::TableView& table = *screen->tableView();
  EXPECT_EQ(Members(*screen), (Strings{"Cafes", "Museum"}));
  // The overview's count and the rows agree.
  Strings overview;
  const int64_t section = SectionRow(*screen, DetailViewController::kOverviewSection).section;
  for (int64_t r = 0; r < table.numberOfRowsInSection(section); ++r)
    CollectTexts(*screen->cellForRowAtIndexPath(&table, {section, r}), overview);
  // Only direct members count: Cafes and Museum make 2, whereas counting the pins inside Cafes
  // would give more. The label may hold other text too, hence the substring.
  EXPECT_THAT(overview, ::testing::Contains(::testing::HasSubstr("2 items"))) << ::testing::PrintToString(overview);

  ui::IndexPath row = SectionRow(*screen, GroupDetailViewController::kItemsSection);
  auto cell = screen->cellForRowAtIndexPath(&table, row);
  EXPECT_EQ(cell->textLabel()->text(), "Cafes");
  // This 2 is the sub-group's own count, its two pins, and not that of Harbour.
  EXPECT_EQ(cell->detailTextLabel()->text(), "2 items");
  EXPECT_EQ(cell->imageView()->image(), delegate->imageForObject(cafes));
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
  EXPECT_TRUE(MatchesGolden("group_detail_subgroup_phone", 3));

  Tap(table, row);
  auto opened = std::dynamic_pointer_cast<GroupDetailViewController>(navigation->topViewController());
  ASSERT_TRUE(opened);
  // Harbour's screen and the one just pushed on top of it.
  EXPECT_EQ(Depth(), 2u);
  EXPECT_EQ(opened->object(), cafes);
  EXPECT_EQ(Members(*opened), (Strings{"Cafe de Paris", "La Rascasse"}));
}

// A sub-group with another home is taken out of this group only; one whose only home this
// is cannot be swiped away, which would delete it and leave its pins in no list.
class SubGroupRemovalTest : public SubGroupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SubGroupRemovalTest, SwipingASubGroupAwayKeepsWhatLivesElsewhere) {
  const bool groupAlsoInFavorites = GetParam();
  // La Rascasse gets a second home in both runs, so the favourites hold it whatever happens to
  // Cafes.
  EXPECT_TRUE(udb().addObjectToGroup(rascasse.get(), udb().favorites()));
  if (groupAlsoInFavorites) {
    EXPECT_TRUE(udb().addObjectToGroup(cafes, udb().favorites()));
  }
  // Names follow the order of joining: Harbour from the constructor, then La Rascasse, then Cafes
  // if it was added.
  const Strings favoritesAfter =
      groupAlsoInFavorites ? Strings{"Harbour", "La Rascasse", "Cafes"} : Strings{"Harbour", "La Rascasse"};
  const Strings harbourAfter = groupAlsoInFavorites ? Strings{"Museum"} : Strings{"Cafes", "Museum"};
  auto screen = Detail(harbour);
  Show(screen);
  ui::TableView& table = *screen->tableView();
  const ui::IndexPath row = MemberRow(*screen, "Cafes");
  EXPECT_EQ(screen->canEditRowAtIndexPath(&table, row), groupAlsoInFavorites);
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(&table, row),
            groupAlsoInFavorites ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None);
  // Museum too has Harbour as its only home, yet it may be swiped away: the restriction is for
  // groups, whose members would be left without a list.
  EXPECT_TRUE(screen->canEditRowAtIndexPath(&table, MemberRow(*screen, "Museum")));
  // Committed even when the row is not editable, so the screen itself must refuse and not rely on
  // the table never asking.
  table.commitEditingForRowAtIndexPath(row);
  Settle();
  EXPECT_EQ(Members(*screen), harbourAfter);
  EXPECT_EQ(Names(udb().favorites()), favoritesAfter);
  // Every pin keeps a home.
  EXPECT_EQ(rascasse->parents().size(), 2u);
  // Cafe de Paris still has Cafes as its one parent, and La Rascasse has Cafes and the favourites,
  // in both runs.
  EXPECT_EQ(paris->parents().size(), 1u);

  Restart();
  EXPECT_EQ(Names(udb().favorites()), favoritesAfter);
  // The stored order is Museum, Cafes, while harbourAfter is in title order, so order is ignored
  // here.
  EXPECT_THAT(Names(GroupNamed(udb().favorites(), "Harbour")), ::testing::UnorderedElementsAreArray(harbourAfter));
  // Cafes is looked for where it should have survived: directly in the favourites if it was swiped
  // out of Harbour, otherwise still inside Harbour.
  EXPECT_EQ(
      Names(GroupNamed(groupAlsoInFavorites ? udb().favorites() : GroupNamed(udb().favorites(), "Harbour"), "Cafes")),
      (Strings{"Cafe de Paris", "La Rascasse"}));
}

// Runs the test with false, where Harbour is the only home of Cafes, and with true.
INSTANTIATE_TEST_SUITE_P(SubGroupHomes, SubGroupRemovalTest, ::testing::Bool());

// The chooser of members offers no groups, so a sub-group keeps its membership through it.
TEST_F(SubGroupTest, TheMemberChooserLeavesASubGroupInPlace) {
  AddPin("Beach", udb().favorites());
  auto screen = Detail(harbour);
  Show(screen);
  Tap(*screen->tableView(), SectionRow(*screen, GroupDetailViewController::kItemsAddSection));
  auto chooser = std::dynamic_pointer_cast<FavoritesViewController>(navigation->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_THAT(ResultTitles(*chooser), ::testing::Not(::testing::Contains("Cafes")));
  // Only Beach is tapped. Museum stays chosen because it was a member already, and Cafes must stay
  // although the chooser never showed it.
  Tap(*chooser->tableView(), RowOf(*chooser, "Beach"));
  navigation->popViewController(false);
  Settle();
  EXPECT_EQ(Names(harbour), (Strings{"Museum", "Cafes", "Beach"}));
  EXPECT_EQ(Members(*screen), (Strings{"Beach", "Cafes", "Museum"}));
  EXPECT_EQ(Names(cafes), (Strings{"Cafe de Paris", "La Rascasse"}));
}

TEST_F(GroupScreensTest, TheGroupsListCountsDirectFavouritesAndOpensEachKind) {
  UserGroup* trip = Group("Trip");
  AddPin("Inside Only", trip);
  for (const char* name : {"Beach", "Casino", "Garden"}) AddPin(name, udb().favorites());
  auto screen = GroupsViewController::create();
  Show(screen);
  ui::TableView& table = *screen->tableView();
  // Reads the count from a freshly requested cell of the first section, so each call sees the
  // current state.
  auto count = [&](int64_t row) { return screen->cellForRowAtIndexPath(&table, {0, row})->detailTextLabel()->text(); };
  EXPECT_EQ(count(0), "0 items");
  // Beach, Casino and Garden. Inside Only belongs to Trip alone and Trip is a group, so neither is
  // counted.
  EXPECT_EQ(count(1), "3 items");
  AddPin("Hotel", udb().favorites());
  // The list is already on screen when Hotel is added, so the new count must arrive through an
  // update and not a reload by hand.
  Settle();
  EXPECT_EQ(count(1), "4 items");
  EXPECT_EQ(screen->titleForHeaderInSection(&table, 0), "Filters");
  EXPECT_EQ(screen->titleForHeaderInSection(&table, 1), "My Groups");
  EXPECT_EQ(ResultTitles(*screen), Strings{"Trip"});

  Tap(table, {0, 1});
  EXPECT_EQ(delegate->count("presentFavoritesViewControllerForType 3"), 1u);
  Tap(table, {0, 3});
  EXPECT_EQ(delegate->count("presentFavoritesViewControllerForType 7"), 1u);
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(&table, {0, 0}), ui::TableViewCellEditingStyle::None);

  // While a row shows its delete button the list is not rebuilt under it.
  ui::IndexPath row = RowOf(*screen, "Trip");
  screen->willBeginEditingRowAtIndexPath(screen->tableView().get(), row);
  EXPECT_TRUE(table.isEditing());
  // Committing does not delete yet: the delegate is asked to confirm, and the screen counts as
  // swipe deleting until the answer comes.
  table.commitEditingForRowAtIndexPath(row);
  ASSERT_EQ(delegate->confirmations, Strings{"Trip"});
  EXPECT_TRUE(screen->isSwipeDeleting());
  // Answering no must end that state as well, or the list would stay held back.
  delegate->pendingConfirmation(false);
  EXPECT_FALSE(screen->isSwipeDeleting());
}

TEST_F(GroupScreensTest, TheGroupsListMakesNewGroupsOneWithAnEmptyName) {
  Group("Trip");
  AddPin("Beach", udb().favorites());
  auto screen = GroupsViewController::create();
  Show(screen);
  ASSERT_EQ(navigation->topViewController()->navigationItem()->rightBarButtonItem(), screen->newGroupItem());
  // The empty name comes first: it is accepted as it is, and a second group can be made after it.
  for (const char* name : {"", "Alps"}) {
    screen->newGroupItem()->press();
    std::shared_ptr<ui::AlertController> alert = delegate->lastAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    alert->textFields()[0]->setText(name);
    // The alert has two actions, and the first is the one that creates the group.
    ASSERT_TRUE(alert->pressActionAtIndex(0));
    Settle();
  }
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Beach", "", "Alps"}));
  // Trip, the unnamed group and Alps; Beach is a pin and is not listed.
  EXPECT_EQ(ResultTitles(*screen).size(), 3u);
  screen->cellForRowAtIndexPath(screen->tableView().get(), {0, 0});
  // The favourites hold four objects, but three are groups, so the count is 1, with the singular
  // word.
  EXPECT_EQ(screen->cellForRowAtIndexPath(screen->tableView().get(), {0, 1})->detailTextLabel()->text(), "1 item");
  EXPECT_TRUE(MatchesGolden("groups_list_phone", 3));
}

// A group of many members says they are being gathered while they are, instead of a
// blank list, and a rename of the group lists its members again.
TEST_F(GroupScreensTest, ALargeGroupSaysItsMembersAreBeingGatheredAndKeepsThemAfterARename) {
  UserGroup* big = Group("Big");
  // Built from the constant, so the group stays above the minimum for sorting on the queue even if
  // that value changes.
  const int count = int(UserObjectResultsManager::kQueueSortMinimum) + 1000;
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < count; ++i) {
    const std::string name = "Member " + std::to_string(i);
    pins.emplace_back(CreateUserPin(UserPin::kNewPin, {1000u + uint32_t(i), 1000u}, name));
  }
  // Added in one call, as one by one would mean thousands of separate changes to the group.
  ASSERT_TRUE(udb().addObjectsToGroup(pins, big));
  auto screen = Detail(big);
  const auto loading = [&] {
    return screen->model()->indexOfSectionWithKey(GroupDetailViewController::kItemsLoadingSection) !=
           QVTableViewModelSection::NotFound;
  };
  {
    // Holds up the search queue so that the loading state can be observed; without it the sort
    // might finish before the checks. The block must end before the wait below, which needs the
    // queue to run.
    testsupport::QueueGate gate(screen->resultsManager()->searchQueue());
    Show(screen);
    ASSERT_TRUE(loading());
    auto cell = screen->cellForRowAtIndexPath(screen->tableView().get(),
                                              SectionRow(*screen, GroupDetailViewController::kItemsLoadingSection));
    EXPECT_EQ(cell->textLabel()->text(), "Searching…");
    EXPECT_TRUE(Members(*screen).empty());
  }
  // The sort runs on a background queue, so the wait is for the manager to become inactive.
  SettleBackground([&] { return !screen->resultsManager()->active(); });
  EXPECT_FALSE(loading());
  EXPECT_EQ(Members(*screen).size(), size_t(count));

  big->setName("Bigger");
  // Setting the name changes the object; this call passes the change to the database, after which
  // the members are gathered again and none may be lost.
  udb().updateObject(big);
  SettleBackground([&] { return !screen->resultsManager()->active(); });
  EXPECT_EQ(Members(*screen).size(), size_t(count));
  // The screen lets go of the group it loaded while the user database is open.
  window->setRootViewController(nullptr);
  navigation.reset();
  screen.reset();
  Settle();
}

}  // namespace
