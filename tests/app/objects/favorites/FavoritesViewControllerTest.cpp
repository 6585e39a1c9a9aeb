// The favourites browser used as a person uses it: rows tapped through the touch driver,
// the edit button and toolbar pressed, the group chooser opened and closed; what changed
// is read back from the user database, after a restart where it must last.
#include "app/objects/favorites/FavoritesViewController.h"

#include <gtest/gtest.h>

#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/app/objects/favorites/FavoritesFixture.h"
#include "tests/app/objects/favorites/StandInPinScreen.h"
#include "tests/support/QueueGate.h"

namespace {

using favtest::FavoritesTest;
using Strings = std::vector<std::string>;

// Helpers for driving the browser. Browser builds a screen that is not yet shown, so that a test
// can still set its group, sort order or selector mode before Show puts it in the window.
class FavoritesViewControllerTest : public FavoritesTest {
 protected:
  // The kind -1 filters for no single kind and gives the general "Favorites" list.
  std::shared_ptr<FavoritesViewController> Browser(int kind = -1) {
    auto screen = FavoritesViewController::create();
    screen->setFilterObjType(kind);
    screen->setAllowsBatchGrouping(true);
    return screen;
  }
  // Null when the screen on top is not a favourites browser, so callers check the result before
  // they use it.
  std::shared_ptr<FavoritesViewController> Top() {
    return std::dynamic_pointer_cast<FavoritesViewController>(navigation->topViewController());
  }
  // Keyed by name, so two selected objects of the same name would fold into one entry; the tests
  // give their objects different names.
  static std::map<std::string, int> States(const FavoritesViewController& screen) {
    std::map<std::string, int> states;
    for (const auto& [object, state] : screen.selection()) states[object->name] = state.state;
    return states;
  }
};

TEST_F(FavoritesViewControllerTest, EachKindHasItsTitleStateKeyAndEmptyMessage) {
  struct Case {
    int kind;
    const char* title;
    const char* stateKey;
    const char* empty;
  };
  for (const Case& c : {Case{-1, "Favorites", "Favorites.item", "You have no favorites yet."},
                        Case{UK_PIN, "My Pins", "Favorites.pin", "You have no saved pins yet."},
                        Case{UK_LISTING, "My Places", "Favorites.listing", "You have no saved places yet."},
                        Case{UK_ROUTE, "My Routes", "Favorites.route", "You have no saved routes yet."},
                        Case{UK_TRACK, "My Tracks", "Favorites.track", "You have no saved tracks yet."},
                        Case{UK_GROUP, "My Groups", "Favorites.group", "You have no groups yet."}}) {
    SCOPED_TRACE(c.kind);
    auto screen = Browser(c.kind);
    Show(screen);
    EXPECT_EQ(screen->title(), c.title);
    EXPECT_EQ(screen->stateIdentityKey(), c.stateKey);
    EXPECT_TRUE(screen->blockerView()->isHidden());
    EXPECT_EQ(screen->emptyMessage(), c.empty);
    // Nothing to edit: no "Edit" (the groups' list offers a new group instead).
    EXPECT_NE(screen->navigationItem()->rightBarButtonItem(), screen->editButtonItem());
  }
  // A kind without a list of its own falls back to "item", the word also used in the state key of
  // the general list, and has no localization key.
  EXPECT_EQ(FavoritesViewController::kindWord(UK_ROUTE_SEG), "item");
  EXPECT_FALSE(FavoritesViewController::baseLocKeyForKind(UK_TRACK_SEG));

  // A list with something in it hides the message.
  AddPin("Beach", udb().favorites());
  // A fresh screen, built after the pin was added.
  auto screen = Browser(UK_PIN);
  Show(screen);
  EXPECT_EQ(screen->emptyMessage(), "");
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->editButtonItem());
  EXPECT_EQ(screen->searchController()->searchBar()->placeholder(), "Search in My Pins");
}

TEST_F(FavoritesViewControllerTest, MovingTwoPinsToGroupsShowsAPartlyChosenGroupAndLandsInTheDatabase) {
  RefPtr<UserObject> a = AddGroup("Alps", udb().favorites());
  AddGroup("Beaches", udb().favorites());
  RefPtr<UserObject> lake = AddPin("Lake", udb().favorites());
  AddPin("Peak", udb().favorites());
  // Lake is now in the favourites and in Alps, Peak in the favourites alone. This is what makes
  // Alps partly chosen when both pins are moved together.
  EXPECT_TRUE(udb().addObjectToGroup(lake.get(), static_cast<UserGroup*>(a.get())));
  auto screen = Browser();
  Show(screen);
  // The general list leaves out the two groups, and shows Lake once although it has two parents.
  EXPECT_EQ(ResultTitles(*screen), (Strings{"Lake", "Peak"}));

  // The right bar button is the edit button here, as the list is not empty.
  navigation->topViewController()->navigationItem()->rightBarButtonItem()->press();
  Settle();
  ASSERT_TRUE(screen->isEditing());
  EXPECT_FALSE(navigation->isToolbarHidden());
  // Moving needs a selection, so the button stays disabled until rows are tapped.
  EXPECT_FALSE(screen->moveItem()->isEnabled());
  Tap(*screen->tableView(), RowOf(*screen, "Lake"));
  Tap(*screen->tableView(), RowOf(*screen, "Peak"));
  EXPECT_EQ(Names([&] {
              std::vector<RefPtr<UserObject>> picked;
              for (const auto& entry : screen->selection()) picked.push_back(entry.first);
              return picked;
            }()),
            (Strings{"Lake", "Peak"}));
  ASSERT_TRUE(screen->moveItem()->isEnabled());
  screen->moveItem()->press();
  Settle();

  // The chooser is another browser pushed on the same navigation stack, hence the check that the
  // top screen is no longer the first one.
  auto chooser = Top();
  ASSERT_NE(chooser, screen);
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->selectorMode(), kObjectSelectorModeMultiple);
  EXPECT_EQ(chooser->title(), "Choose Groups");
  EXPECT_EQ(ResultTitles(*chooser), (Strings{"Alps", "Beaches"}));
  // Alps holds one of the two picked pins and is therefore mixed; Beaches holds neither.
  EXPECT_EQ(States(*chooser),
            (std::map<std::string, int>{{"Alps", kObjectSelectionMixed}, {"Beaches", kObjectSelectionNotSelected}}));
  auto alps = chooser->tableView()->cellForRowAtIndexPath(RowOf(*chooser, "Alps"));
  EXPECT_TRUE(alps->accessoryView());  // the grey tick of a partly chosen group

  // Partly chosen, chosen, not chosen, partly chosen again; then chosen for the move.
  std::vector<int> cycle;
  // Four taps from the mixed state pass through chosen, not chosen and mixed, and end on chosen.
  // The number matters: the group has to be left chosen for the move that follows.
  for (int i = 0; i < 4; ++i) {
    Tap(*chooser->tableView(), RowOf(*chooser, "Alps"));
    cycle.push_back(States(*chooser)["Alps"]);
  }
  EXPECT_EQ(cycle, (std::vector<int>{kObjectSelectionSelected, kObjectSelectionNotSelected, kObjectSelectionMixed,
                                     kObjectSelectionSelected}));
  EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath(RowOf(*chooser, "Alps"))->accessoryType(),
            ui::TableViewCellAccessoryType::Checkmark);
  // Leaving the chooser is what applies the choice; no button confirms it. The list then ends its
  // edit mode and clears its selection.
  navigation->popViewController(false);
  Settle();
  EXPECT_FALSE(screen->isEditing());
  EXPECT_TRUE(screen->selection().empty());

  // From here on the data comes from the files, so the group is looked up again by name and not
  // through the objects made above. Lake was already a member and must not be listed twice.
  Restart();
  UserGroup* stored = GroupNamed(udb().favorites(), "Alps");
  ASSERT_TRUE(stored);
  EXPECT_EQ(Names(stored), (Strings{"Lake", "Peak"}));
  EXPECT_TRUE(Names(GroupNamed(udb().favorites(), "Beaches")).empty());
}

TEST_F(FavoritesViewControllerTest, AChooserOfSeveralCyclesWithoutThePartlyStateWhenItIsNotAllowed) {
  AddPin("Beach", udb().favorites());
  auto screen = Browser();
  // Nothing allows the mixed state on this screen, so a tap just switches between chosen and not
  // chosen; the third tap is back where the first one was.
  screen->setSelectorMode(kObjectSelectorModeMultiple);
  Show(screen);
  std::vector<int> cycle;
  for (int i = 0; i < 3; ++i) {
    Tap(*screen->tableView(), RowOf(*screen, "Beach"));
    cycle.push_back(States(*screen)["Beach"]);
  }
  EXPECT_EQ(cycle, (std::vector<int>{kObjectSelectionSelected, kObjectSelectionNotSelected, kObjectSelectionSelected}));
}

TEST_F(FavoritesViewControllerTest, SelectAllTwiceSelectsEveryObjectButTheGroupsThenNothing) {
  auto trip = AddGroup("Trip", udb().favorites());
  auto* tripGroup = static_cast<UserGroup*>(trip.get());
  AddGroup("Day One", tripGroup);
  AddPin("Harbour", tripGroup);
  AddPin("Museum", tripGroup);
  auto screen = Browser(UK_GROUP);
  // With a current group the groups' list shows what is in that group, subgroups before pins.
  screen->setCurrentGroup(tripGroup);
  Show(screen);
  EXPECT_EQ(ResultTitles(*screen), (Strings{"Day One", "Harbour", "Museum"}));
  screen->setEditing(true, false);
  Settle();
  Tap(*screen->tableView(), RowOf(*screen, "Day One"));  // a group is never selected
  EXPECT_TRUE(screen->selection().empty());
  screen->selectAllButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  Settle();
  EXPECT_EQ(States(*screen), (std::map<std::string, int>{{"Harbour", 0}, {"Museum", 0}}));
  // Everything that can be selected already is, so the same button now clears the selection, and
  // delete is disabled with it.
  screen->selectAllButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  Settle();
  EXPECT_TRUE(screen->selection().empty());
  EXPECT_FALSE(screen->deleteItem()->isEnabled());
  // Without batch grouping the toolbar holds select all and delete only.
  EXPECT_EQ(screen->toolbarItems().size(), 7u);
  screen->setAllowsBatchGrouping(false);
  // The toolbar is made up again when the screen is about to appear. It is already on show, so the
  // call is made by hand to bring in the changed setting.
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->toolbarItems().size(), 4u);
  EXPECT_EQ(screen->toolbarItems().back(), screen->deleteItem());
}

TEST_F(FavoritesViewControllerTest, ReorderingWithoutSortLastsAcrossARestartAndStaysBelowTheGroups) {
  for (const char* name : {"Cap", "Anse", "Baie"}) AddPin(name, udb().favorites());
  auto screen = Browser();
  // Without a sort the rows follow the order of the group's children, which is the order the pins
  // were added in. That stored order is what a moved row changes.
  screen->setInitialSort(NoSort);
  Show(screen);
  ASSERT_EQ(screen->resultsManager()->sortOrder(), NoSort);
  EXPECT_EQ(ResultTitles(*screen), (Strings{"Cap", "Anse", "Baie"}));
  ui::IndexPath baie = RowOf(*screen, "Baie");
  EXPECT_FALSE(screen->canMoveRowAtIndexPath(screen->tableView().get(), baie));  // only while editing
  screen->setEditing(true, false);
  Settle();
  ASSERT_TRUE(screen->canMoveRowAtIndexPath(screen->tableView().get(), baie));
  // Baie is dropped on the row of Cap and takes its place, which pushes Cap and Anse down by one.
  screen->tableView()->userMovedRow(baie, RowOf(*screen, "Cap"));
  Settle();
  EXPECT_EQ(ResultTitles(*screen), (Strings{"Baie", "Cap", "Anse"}));
  Restart();
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Baie", "Cap", "Anse"}));

  // In a group that lists its groups first, a row cannot go above them.
  auto trip = AddGroup("Trip", udb().favorites());
  auto* tripGroup = static_cast<UserGroup*>(trip.get());
  AddPin("Harbour", tripGroup);
  AddGroup("Day One", tripGroup);
  AddPin("Museum", tripGroup);
  auto inner = Browser(UK_GROUP);
  inner->setCurrentGroup(tripGroup);
  // The group's children are stored as Harbour, Day One, Museum, yet the screen puts the subgroup
  // first. Row numbers and stored positions therefore differ in this half of the test.
  inner->setInitialSort(NoSort);
  Show(inner);
  EXPECT_EQ(ResultTitles(*inner), (Strings{"Day One", "Harbour", "Museum"}));
  inner->setEditing(true, false);
  Settle();
  ui::IndexPath first = RowOf(*inner, "Day One");
  EXPECT_FALSE(inner->canMoveRowAtIndexPath(inner->tableView().get(), first));
  // A target on a group's row is turned into the first row below the groups, here Harbour's; the
  // very top of the table is treated the same way.
  EXPECT_EQ(inner->targetIndexPathForMove(RowOf(*inner, "Museum"), first), RowOf(*inner, "Harbour"));
  EXPECT_EQ(inner->targetIndexPathForMove(RowOf(*inner, "Museum"), {0, 0}), RowOf(*inner, "Harbour"));
  inner->tableView()->userMovedRow(RowOf(*inner, "Museum"), first);
  Settle();
  // Museum lands before Harbour in the stored order as well. Day One ends up last among the
  // children, although the screen still lists groups first.
  EXPECT_EQ(Names(tripGroup), (Strings{"Museum", "Harbour", "Day One"}));
}

TEST_F(FavoritesViewControllerTest, ARowMovedToWhereNoObjectIsShownGoesToTheEndOfItsGroup) {
  for (const char* name : {"Cap", "Anse", "Baie"}) AddPin(name, udb().favorites());
  auto screen = Browser();
  screen->setInitialSort(NoSort);
  Show(screen);
  screen->setEditing(true, false);
  Settle();
  ui::IndexPath cap = RowOf(*screen, "Cap");
  // Row 7 lies beyond the three rows shown, so there is no object to insert before and Cap goes to
  // the end. The method is called directly, with a target that matches no row.
  screen->moveRowAtIndexPath(screen->tableView().get(), cap, {cap.section, 7});
  Settle();
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Anse", "Baie", "Cap"}));
}

TEST_F(FavoritesViewControllerTest, SwipingDeletesAtTheRootAndOnlyLeavesTheGroupElsewhere) {
  auto trip = AddGroup("Trip", udb().favorites());
  auto* tripGroup = static_cast<UserGroup*>(trip.get());
  RefPtr<UserObject> harbour = AddPin("Harbour", udb().favorites());
  // Harbour now has two parents, so taking it out of Trip must leave it in the favourites.
  EXPECT_TRUE(udb().addObjectToGroup(harbour.get(), tripGroup));
  AddPin("Museum", udb().favorites());

  auto inner = Browser();
  inner->setCurrentGroup(tripGroup);
  Show(inner);
  EXPECT_EQ(inner->titleForDeleteConfirmationButton(), "Remove from Group");
  ui::IndexPath row = RowOf(*inner, "Harbour");
  // A swipe is played by hand in the order begin, commit, end. It sets the table editing for a row
  // but is not the screen's edit mode, so the toolbar stays hidden.
  inner->willBeginEditingRowAtIndexPath(inner->tableView().get(), row);
  EXPECT_TRUE(inner->tableView()->isEditing());
  EXPECT_TRUE(navigation->isToolbarHidden());
  inner->tableView()->commitEditingForRowAtIndexPath(row);
  inner->didEndEditingRowAtIndexPath(inner->tableView().get(), row);
  Settle();
  EXPECT_TRUE(Names(tripGroup).empty());
  // Only the membership in Trip is gone. The same swipe at the root, further down, removes the pin
  // from the favourites.
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Harbour", "Museum"}));

  auto root = Browser();
  Show(root);
  EXPECT_EQ(root->titleForDeleteConfirmationButton(), "Delete");
  row = RowOf(*root, "Harbour");
  root->willBeginEditingRowAtIndexPath(root->tableView().get(), row);
  root->tableView()->commitEditingForRowAtIndexPath(row);
  root->didEndEditingRowAtIndexPath(root->tableView().get(), row);
  Settle();
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Museum"}));
  // Trip is still in the database but not among the rows, since the general list shows no groups.
  EXPECT_EQ(ResultTitles(*root), Strings{"Museum"});

  // A chooser of objects offers no swipe.
  auto chooser = Browser();
  chooser->setSelectorMode(kObjectSelectorModeSingle);
  Show(chooser);
  EXPECT_EQ(chooser->editingStyleForRowAtIndexPath(chooser->tableView().get(), RowOf(*chooser, "Museum")),
            ui::TableViewCellEditingStyle::None);
}

TEST_F(FavoritesViewControllerTest, SwipingAGroupAsksTheDelegateAndItsAnswerReloads) {
  AddGroup("Trip", udb().favorites());
  auto screen = Browser(UK_GROUP);
  Show(screen);
  ui::IndexPath row = RowOf(*screen, "Trip");
  screen->willBeginEditingRowAtIndexPath(screen->tableView().get(), row);
  screen->tableView()->commitEditingForRowAtIndexPath(row);
  // For a group the commit changes nothing by itself: the delegate is asked and keeps the
  // completion. The swipe counts as running until that completion is called, here with a refusal.
  ASSERT_EQ(delegate->confirmations, Strings{"Trip"});
  EXPECT_TRUE(screen->isSwipeDeleting());
  delegate->pendingConfirmation(false);
  EXPECT_FALSE(screen->isSwipeDeleting());
}

TEST_F(FavoritesViewControllerTest, DeletingTheSelectionOffersRemovalOnlyInsideAGroup) {
  auto trip = AddGroup("Trip", udb().favorites());
  auto* tripGroup = static_cast<UserGroup*>(trip.get());
  for (const char* name : {"Harbour", "Museum"}) {
    RefPtr<UserObject> pin = AddPin(name, udb().favorites());
    EXPECT_TRUE(udb().addObjectToGroup(pin.get(), tripGroup));
  }
  auto inner = Browser();
  inner->setCurrentGroup(tripGroup);
  Show(inner);
  inner->setEditing(true, false);
  Settle();
  Tap(*inner->tableView(), RowOf(*inner, "Harbour"));
  Tap(*inner->tableView(), RowOf(*inner, "Museum"));
  inner->deleteItem()->press();
  std::shared_ptr<ui::AlertController> sheet = delegate->lastAlert();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), "Delete 2 items?");
  // Inside a group the sheet has three actions, with removal at index 1. At the root it has two,
  // and deletion is at index 0, which is the one pressed there.
  ASSERT_EQ(sheet->actions().size(), 3u);
  EXPECT_EQ(sheet->actions()[1]->title(), "Remove from Group");
  ASSERT_TRUE(sheet->pressActionAtIndex(1));
  Settle();
  EXPECT_TRUE(Names(tripGroup).empty());
  // Both pins left Trip but kept their place in the favourites, so this was a removal and not a
  // deletion.
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Harbour", "Museum"}));
  EXPECT_FALSE(inner->isEditing());

  auto root = Browser();
  Show(root);
  root->setEditing(true, false);
  Settle();
  Tap(*root->tableView(), RowOf(*root, "Museum"));
  root->deleteItem()->press();
  // The delegate keeps each screen presented and returns the latest, so this is the root's sheet
  // and not the one from the group.
  sheet = delegate->lastAlert();
  ASSERT_EQ(sheet->actions().size(), 2u);
  ASSERT_TRUE(sheet->pressActionAtIndex(0));
  Settle();
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Trip", "Harbour"}));
}

TEST_F(FavoritesViewControllerTest, ANewGroupIsSavedWithTheTypedNameEvenAnEmptyOneAndJoinsAChoice) {
  auto screen = Browser(UK_GROUP);
  screen->setSelectorMode(kObjectSelectorModeMultiple);
  Show(screen);
  ASSERT_EQ(navigation->topViewController()->navigationItem()->rightBarButtonItem(), screen->newGroupItem());
  // The second round enters an empty name, which has to be saved as it is; the placeholder "New
  // Group" must not take its place.
  for (const char* name : {"Alps", ""}) {
    screen->newGroupItem()->press();
    std::shared_ptr<ui::AlertController> alert = delegate->lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "New Group");
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), "New Group");
    alert->textFields()[0]->setText(name);
    ASSERT_TRUE(alert->pressActionAtIndex(0));
    Settle();
  }
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Alps", ""}));
  // Groups made while choosing join the selection at once, without a tap on their rows.
  EXPECT_EQ(States(*screen), (std::map<std::string, int>{{"Alps", 0}, {"", 0}}));
  Restart();
  EXPECT_EQ(Names(udb().favorites()), (Strings{"Alps", ""}));
}

TEST_F(FavoritesViewControllerTest, SharingSeveralOffersTheGroupFormatsAndLeavesNoTraceInTheirParents) {
  for (const char* name : {"Harbour", "Museum", "Casino"}) AddPin(name, udb().favorites());
  auto screen = Browser();
  Show(screen);
  screen->setEditing(true, false);
  Settle();
  screen->selectAllButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  Settle();
  ASSERT_EQ(screen->selection().size(), 3u);
  // While the format sheet is open each of the pins has a second parent besides the favourites.
  // Cancelling has to undo that, so the count of parents is checked before and after.
  screen->shareItem()->press();
  std::shared_ptr<ui::AlertController> formats = delegate->lastAlert();
  ASSERT_TRUE(formats);
  EXPECT_EQ(formats->title(), "Export as");
  ASSERT_GE(formats->actions().size(), 3u);  // archive, GPX, Cancel
  for (const auto& [object, state] : screen->selection()) EXPECT_EQ(object->parents().size(), 2u);
  // Cancel is pressed as the last action, so the test does not depend on how many formats are
  // offered.
  ASSERT_TRUE(formats->pressActionAtIndex(formats->actions().size() - 1));
  Settle();
  for (const auto& [object, state] : screen->selection()) EXPECT_EQ(object->parents().size(), 1u);

  // One pin shares the pin itself, without the format choice.
  Tap(*screen->tableView(), RowOf(*screen, "Museum"));
  // All three were still selected after the cancel, so these taps deselect two of them and leave
  // Casino.
  Tap(*screen->tableView(), RowOf(*screen, "Harbour"));
  ASSERT_EQ(screen->selection().size(), 1u);
  const size_t shown = delegate->presented.size();
  screen->shareItem()->press();
  ASSERT_EQ(delegate->presented.size(), shown + 1);
  // Something was presented, as the count above shows, but it is not an alert, so lastAlert gives
  // null.
  EXPECT_FALSE(delegate->lastAlert());
}

// ---- pictures

TEST_F(FavoritesViewControllerTest, GoldenChooserWithGroupsAndPins) {
  AddGroup("Beaches", udb().favorites());
  AddGroup("Alps", udb().favorites());
  AddPin("Harbour", udb().favorites());
  AddPin("Casino", udb().favorites(), 7.428, 43.739);
  auto screen = Browser();
  screen->setSelectorMode(kObjectSelectorModeSingle);
  Show(screen);
  // In a chooser the groups are rows too. They come before the pins, and both parts are in
  // alphabetical order although they were added in another.
  EXPECT_EQ(ResultTitles(*screen), (Strings{"Alps", "Beaches", "Casino", "Harbour"}));
  EXPECT_TRUE(MatchesGolden("favorites_groups_and_pins_phone", 3));
}

TEST_F(FavoritesViewControllerTest, GoldenEditModeWithTheToolbar) {
  for (const char* name : {"Harbour", "Museum", "Casino"}) AddPin(name, udb().favorites());
  auto screen = Browser();
  Show(screen);
  navigation->topViewController()->navigationItem()->rightBarButtonItem()->press();
  Settle();
  // One row is picked before the picture is taken, so the picture holds a selected row beside two
  // that are not.
  Tap(*screen->tableView(), RowOf(*screen, "Museum"));
  EXPECT_TRUE(MatchesGolden("favorites_edit_phone", 3));
}

TEST_F(FavoritesViewControllerTest, GoldenGroupChooserOfAPinsDetailScreen) {
  auto alps = AddGroup("Alps", udb().favorites());
  AddGroup("Beaches", udb().favorites());
  RefPtr<UserObject> pin = AddPin("Harbour", udb().favorites());
  EXPECT_TRUE(udb().addObjectToGroup(pin.get(), static_cast<UserGroup*>(alps.get())));
  // The detail screen gets its chooser from this shared factory, so it is set before the chooser
  // is opened and put back to null before the test ends.
  DetailViewController::setGroupChooserFactory([] { return FavoritesViewController::create(); });
  auto detail = StandInPinScreen::create();
  detail->setObject(pin.get());
  Show(detail);
  detail->showGroupChooser();
  Settle();
  auto chooser = Top();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(ResultTitles(*chooser), (Strings{"Alps", "Beaches"}));
  Tap(*chooser->tableView(), RowOf(*chooser, "Beaches"));
  EXPECT_TRUE(MatchesGolden("favorites_group_chooser_phone", 3));
  // As with a move, going back applies the choice: the pin keeps Alps, which was chosen from the
  // start, and gains Beaches.
  navigation->popViewController(false);
  Settle();
  EXPECT_EQ(detail->groupNames(), (Strings{"Alps", "Beaches"}));
  DetailViewController::setGroupChooserFactory(nullptr);
  // The detail screen lets go of the pin it loaded while the user database is open.
  window->setRootViewController(nullptr);
  navigation.reset();
  chooser.reset();
  detail.reset();
  Settle();
}

// A long list shows the rows of its first slice while the rest is gathered and sorted,
// under a row that says more are coming, gone with the whole list; under typed words it
// shows the searching row or rows the words match, never the rows from before them.
TEST_F(FavoritesViewControllerTest, ALongListShowsItsFirstRowsMeanwhileAndItsSearchShowsOnlyMatchingRows) {
  // Long enough for the sort to go to the background queue, which is what makes the half-loaded
  // state possible.
  const int count = int(UserObjectResultsManager::kQueueSortMinimum) + 1000;
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < count; ++i) {
    // The names alternate, so "odd" matches exactly the odd numbers below count, which is count /
    // 2 rounded down.
    const std::string name = (i % 2 ? "Odd " : "Even ") + std::to_string(i);
    pins.emplace_back(CreateUserPin(UserPin::kNewPin, {1000u + uint32_t(i), 1000u}, name));
  }
  ASSERT_TRUE(udb().addObjectsToGroup(pins, udb().favorites()));
  auto screen = Browser();
  // Gives the text of the loading row, or an empty string when its section is not in the table.
  // "no cell" keeps a row with the wrong type of cell apart from a missing row.
  const auto loadingText = [&] {
    const int64_t section = screen->model()->indexOfSectionWithKey(kSearchingSectionKey);
    if (section == QVTableViewModelSection::NotFound) return std::string();
    auto cell = std::dynamic_pointer_cast<ImageTableViewCell>(
        screen->cellForRowAtIndexPath(screen->tableView().get(), {section, 0}));
    return cell ? cell->textLabel()->text() : std::string("no cell");
  };
  {
    // Holds the search queue until the end of this block. The sort cannot finish meanwhile, so the
    // checks on the first slice do not race with it.
    testsupport::QueueGate gate(screen->resultsManager()->searchQueue());
    Show(screen);
    // Gathered, the whole list waits for its sort on the queue; the first slice shows,
    // below the row that says so, where the list opens.
    EXPECT_EQ(loadingText(), LocalizedString("Search.Searching"));
    EXPECT_LT(screen->model()->indexOfSectionWithKey(kSearchingSectionKey),
              screen->model()->indexOfSectionWithKey(kResultsSectionKey));
    EXPECT_EQ(ResultTitles(*screen).size(), UserObjectResultsManager::kCollectSliceSize);
  }
  // The gate is gone, so the sort can run now; the wait ends when the manager has no more work.
  SettleBackground([&] { return !screen->resultsManager()->active(); });
  EXPECT_EQ(loadingText(), "");
  EXPECT_EQ(ResultTitles(*screen).size(), size_t(count));

  screen->searchController()->setActive(true);
  Settle();
  // The rows are read straight after this, without settling first, because the old list must be
  // gone as soon as the text changes and not just when the matches arrive.
  screen->searchController()->searchBar()->setText("odd");
  EXPECT_TRUE(ResultTitles(*screen).empty());
  SettleBackground([&] { return !screen->resultsManager()->active(); });
  const Strings titles = ResultTitles(*screen);
  EXPECT_EQ(titles.size(), size_t(count / 2));
  // Counts the titles that do not begin with "Odd "; rfind from position 0 can match at the start
  // only. The typed word is in lower case, so the match ignores case.
  EXPECT_EQ(std::count_if(titles.begin(), titles.end(), [](const std::string& t) { return t.rfind("Odd ", 0) != 0; }),
            0);
}

}  // namespace
