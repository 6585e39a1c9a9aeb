// The single-choice list: checkmark, second lines, footer translation, choosing.
#include "app/toolkit/SelectionTableViewController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using List = SelectionTableViewController;

// A bundle with a few translations, and the list at the top of a navigation stack.
struct ListScreen {
  // Members are destroyed in reverse order, so the sandbox, which was given this directory's path,
  // goes away before the directory does.
  testsupport::TempDir bundle;
  // Held by pointer because it can only be built in the constructor body, once the translations
  // are on disk.
  std::unique_ptr<testsupport::TemporarySandbox> sandbox;
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {390, 700}});
  std::shared_ptr<List> list = List::create();
  std::shared_ptr<ui::NavigationController> navigation;
  // Counts calls of the closure that configure() hands to the list. That closure captures this, so
  // the fixture has to stay where it was built while the list can still call it.
  int changes = 0;

  ListScreen() {
    std::filesystem::create_directories(bundle.path() / "en.lproj");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the sandbox is pointed at the bundle. "Imperial" and "Nautical" get no entry on purpose:
    // they stand for text without a translation.
    std::ofstream(bundle.path() / "en.lproj" / "Localizable.strings")
        << "\"Units.Title\" = \"Units\";\n\"Units.Footer\" = \"Used everywhere\";\n"
           "\"Units.Metric\" = \"Metric\";\n\"Units.Metric.Detail\" = \"Kilometres\";\n";
    sandbox = std::make_unique<testsupport::TemporarySandbox>(bundle.path().string());
    window->makeKeyAndVisible();
  }
  void configure(std::optional<std::string> selected, std::optional<std::vector<std::string>> details = {}) {
    list->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
        "Units.Title", "Units.Footer", {"Units.Metric", "Imperial", "Nautical"}, std::move(details),
        std::move(selected), [this] { ++changes; });
  }
  // Tests that call this configure the list first, so the table's first appearance already has
  // entries. Both the UI and the main queue are drained before returning, so assertions see the
  // finished state.
  void show() {
    navigation = ui::NavigationController::create(list);
    window->setRootViewController(navigation);
    ui::testing::settle();
    testsupport::runUntilIdle();
  }
  ui::TableView& table() { return *list->tableView(); }
  std::shared_ptr<ui::TableViewCell> cell(int64_t row) { return table().cellForRowAtIndexPath({0, row}); }
  std::vector<bool> checkmarks() {
    std::vector<bool> marks;
    // The result is as long as the table has rows, so comparing it with a three-element vector
    // also checks the row count. Every row needs a cell here, because the cell is dereferenced at
    // once.
    for (int64_t row = 0; row < table().numberOfRowsInSection(0); ++row) {
      marks.push_back(cell(row)->accessoryType() == ui::TableViewCellAccessoryType::Checkmark);
    }
    return marks;
  }
  void tapRow(int64_t row) {
    const ui::Rect r = table().rectForRowAtIndexPath({0, row});
    // The row's rectangle is in table coordinates. Converting to a null view gives window
    // coordinates, which the touch driver for this window needs.
    testsupport::TouchDriver(window).tap(table().convertPointToView({r.midX(), r.midY()}, nullptr));
    ui::testing::settle();
    testsupport::runUntilIdle();
  }
};

TEST(SelectionTableViewControllerTest, ConfigureChoosesByEntryOrIndex) {
  ListScreen s;
  s.configure("Imperial");
  EXPECT_EQ(s.list->selectedIndex(), 1);
  EXPECT_EQ(s.list->selected(), "Imperial");
  EXPECT_EQ(s.list->title(), "Units");
  EXPECT_EQ(s.list->titleText(), "Units.Title");

  s.list->setImages(std::vector<std::shared_ptr<ui::Image>>{});
  // "Furlongs" is not among the three entries, so the earlier choice of index 1 must be dropped
  // rather than kept.
  s.configure("Furlongs");
  EXPECT_EQ(s.list->selectedIndex(), List::kNoSelection);
  // Pins the number behind kNoSelection, the largest int64_t, so it can never be a real row.
  EXPECT_EQ(s.list->selectedIndex(), 9223372036854775807);
  EXPECT_FALSE(s.list->images());  // configuring clears them
  s.configure(std::nullopt);
  EXPECT_EQ(s.list->selectedIndex(), List::kNoSelection);

  s.list->configureTableWithTitleFooterItemsDetailItemsSelectedIndexOnChange("T", std::nullopt, {"a", "b"},
                                                                             std::nullopt, 1, nullptr);
  EXPECT_EQ(s.list->selected(), "b");
  // An index past the entries chooses none instead of reading past them.
  s.list->configureTableWithTitleFooterItemsDetailItemsSelectedIndexOnChange("T", std::nullopt, {"a", "b"},
                                                                             std::nullopt, 2, nullptr);
  EXPECT_EQ(s.list->selectedIndex(), List::kNoSelection);
  EXPECT_EQ(s.list->selected(), "");
}

TEST(SelectionTableViewControllerTest, ChoosingMovesTheCheckmarkCallsOnChangeAndStays) {
  ListScreen s;
  // An unknown entry starts the list without a checkmark, so the one seen after the tap can only
  // come from the tap.
  s.configure("Furlongs");
  s.show();
  EXPECT_EQ(s.checkmarks(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(s.cell(0)->textLabel()->text(), "Metric");
  EXPECT_EQ(s.cell(0)->selectionStyle(), ui::TableViewCellSelectionStyle::Gray);

  s.tapRow(2);
  EXPECT_EQ(s.list->selectedIndex(), 2);
  EXPECT_EQ(s.list->selected(), "Nautical");
  EXPECT_EQ(s.checkmarks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(s.changes, 1);
  // The tap leaves no selected row behind; the checkmark alone shows the choice.
  EXPECT_FALSE(s.table().indexPathForSelectedRow());
  // Choosing the checked entry again keeps it and still reports.
  s.tapRow(2);
  EXPECT_EQ(s.checkmarks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(s.changes, 2);
  // Choosing does not leave the screen: the list is still on top after two taps.
  EXPECT_EQ(s.navigation->topViewController(), s.list);
}

TEST(SelectionTableViewControllerTest, SecondLinesFooterAndReloadOnScreen) {
  ListScreen s;
  // Second lines pair with entries by position. Row 0 has a translation and shows "Kilometres",
  // while row 2 has none and shows its own text.
  s.configure("Units.Metric", std::vector<std::string>{"Units.Metric.Detail", "Miles", "Sea miles"});
  s.show();
  EXPECT_EQ(s.cell(0)->detailTextLabel()->text(), "Kilometres");
  EXPECT_EQ(s.cell(2)->detailTextLabel()->text(), "Sea miles");
  EXPECT_EQ(s.list->titleForFooterInSection(&s.table(), 0), "Used everywhere");
  EXPECT_GT(s.table().rectForFooterInSection(0).height(), 24);

  // On screen, configuring reloads at once; reused cells lose their second lines.
  s.list->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      "Units.Title", "Units.Untranslated", {"Units.Metric", "Imperial"}, std::nullopt, "Imperial", nullptr);
  ui::testing::settle();
  // Stops the test here if the count is wrong, because the lines below read rows 0 and 1.
  ASSERT_EQ(s.table().numberOfRowsInSection(0), 2);
  EXPECT_EQ(s.checkmarks(), (std::vector<bool>{false, true}));
  EXPECT_EQ(s.cell(0)->detailTextLabel()->text(), "");
  EXPECT_EQ(s.cell(1)->detailTextLabel()->text(), "");
  // A footer key without a translation gives an empty footer, unlike a second line, which falls
  // back to its own text. The footer's height then drops to 0.
  EXPECT_EQ(s.list->titleForFooterInSection(&s.table(), 0), "");
  EXPECT_EQ(s.table().rectForFooterInSection(0).height(), 0);
}

TEST(SelectionTableViewControllerTest, ConfiguredBeforeShownShowsOnAppearance) {
  ListScreen s;
  // Loads the view early, so the table exists before the first configuration and can be reloaded
  // by hand.
  s.list->view();
  s.configure("Imperial");
  // Makes the table take in the "Imperial" state. If appearing did not reload it, the checkmark
  // would still be on row 1 instead of row 2.
  s.list->tableView()->reloadData();
  s.configure("Nautical");  // not on screen: nothing reloads yet
  s.show();
  EXPECT_EQ(s.checkmarks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(s.list->title(), "Units");
}

}  // namespace
