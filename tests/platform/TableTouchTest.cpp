// What a finger does to a table besides choosing rows: a swipe uncovers a row's delete
// button, a row's reorder control drags it to a new place, the section index scrolls,
// and rows keep their accessories while editing. Real touches through the window, on
// the virtual clock; the editing look is pinned by a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "platform/ns/Format.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

std::string P(IndexPath p) {
  return ns::format("%lld.%lld", static_cast<long long>(p.section), static_cast<long long>(p.row));
}

// Two sections of named rows. Section 0's rows may be deleted and moved within their
// section; the last row of section 0 stays where it is (as an add row does) and takes
// an insert while editing. Every editing call is logged.
class Places : public TableViewController {
 public:
  static std::shared_ptr<Places> create() { return make<Places>(); }

  std::vector<std::vector<std::string>> names{{"Port", "Casino", "Larvotto", "Add"}, {"Monaco-Ville"}};
  std::vector<std::string> indexTitles;
  Log log;
  bool swipeEntersEditing = true;
  // As a source whose model follows a move only later (and reloads then): the move is
  // noted, the names stay as they were.
  bool defersMoves = false;
  std::vector<std::pair<IndexPath, IndexPath>> deferredMoves;

  int64_t numberOfSectionsInTableView(TableView*) override { return int64_t(names.size()); }
  int64_t numberOfRowsInSection(TableView*, int64_t s) override { return int64_t(names[size_t(s)].size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, IndexPath path) override {
    auto cell = table->dequeueReusableCellWithIdentifier("Place");
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "Place");
    cell->textLabel()->setText(names[size_t(path.section)][size_t(path.row)]);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setShowsReorderControl(path.section == 0);
    return cell;
  }
  std::string titleForHeaderInSection(TableView*, int64_t s) override { return s == 1 ? "Nearby" : ""; }
  std::vector<std::string> sectionIndexTitlesForTableView(TableView*) override { return indexTitles; }
  int64_t sectionForSectionIndexTitle(TableView*, const std::string& title, int64_t index) override {
    log.push_back(ns::format("index %@ %lld", title, static_cast<long long>(index)));
    return index % int64_t(names.size());
  }
  bool isAdd(IndexPath path) const { return path.section == 0 && path.row + 1 == int64_t(names[0].size()); }
  TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView*, IndexPath path) override {
    if (path.section != 0) return TableViewCellEditingStyle::None;
    return isAdd(path) ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
  }
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView*, IndexPath) override {
    return "Remove";
  }
  void willBeginEditingRowAtIndexPath(TableView*, IndexPath path) override {
    log.push_back("willBeginEditing " + P(path));
    // As the screens do: edit mode for the swipe.
    if (swipeEntersEditing) setEditing(true, false);
  }
  void didEndEditingRowAtIndexPath(TableView*, std::optional<IndexPath> path) override {
    log.push_back("didEndEditing " + (path ? P(*path) : std::string("none")));
    if (swipeEntersEditing) setEditing(false, false);
  }
  void commitEditingStyle(TableView* table, TableViewCellEditingStyle style, IndexPath path) override {
    log.push_back(ns::format("commit %d %@", static_cast<int>(style), P(path)));
    if (style == TableViewCellEditingStyle::Insert) {
      names[0].insert(names[0].begin() + path.row, "New");
    } else {
      names[size_t(path.section)].erase(names[size_t(path.section)].begin() + path.row);
    }
    table->reloadData();
  }
  bool canMoveRowAtIndexPath(TableView*, IndexPath path) override { return path.section == 0 && !isAdd(path); }
  IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView*, IndexPath from, IndexPath proposed) override {
    log.push_back("target " + P(proposed));
    // Not onto the add row, nor into another section.
    return proposed.section == from.section && !isAdd(proposed) ? proposed : from;
  }
  void moveRowAtIndexPath(TableView*, IndexPath from, IndexPath to) override {
    log.push_back("move " + P(from) + " " + P(to));
    if (defersMoves) {
      deferredMoves.emplace_back(from, to);
      return;
    }
    auto& rows = names[size_t(from.section)];
    const std::string moved = rows[size_t(from.row)];
    rows.erase(rows.begin() + from.row);
    rows.insert(rows.begin() + to.row, moved);
  }
  void willBeginReorderingRowAtIndexPath(TableView*, IndexPath path) override {
    log.push_back("willBeginReordering " + P(path));
  }
  void didEndReorderingRowAtIndexPath(TableView*, IndexPath path) override {
    log.push_back("didEndReordering " + P(path));
  }
  void didCancelReorderingRowAtIndexPath(TableView*, IndexPath path) override {
    log.push_back("didCancelReordering " + P(path));
  }
  void didSelectRowAtIndexPath(TableView*, IndexPath path) override { log.push_back("didSelect " + P(path)); }

 private:
  friend class ViewController;
};

struct Fixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 390, 600));
  std::shared_ptr<Places> screen = Places::create();
  testsupport::TouchDriver touch{window};

  explicit Fixture(std::vector<std::string> indexTitles = {}) {
    screen->indexTitles = std::move(indexTitles);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    testing::settle();
  }
  Log take() { return std::exchange(screen->log, {}); }
  std::shared_ptr<TableView> table() { return screen->tableView(); }
  // The middle of a row, in the window.
  Point row(IndexPath path) {
    const Rect r = table()->rectForRowAtIndexPath(path);
    return table()->convertPointToView({r.midX(), r.midY()}, nullptr);
  }
  // The middle of a row's reorder control, in the window.
  Point grip(IndexPath path) {
    auto cell = table()->cellForRowAtIndexPath(path);
    const Rect r = cell->reorderControlFrame();
    return cell->convertPointToView({r.midX(), r.midY()}, nullptr);
  }
  std::vector<std::string> shownOrder() {
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& cell : table()->visibleCells()) {
      if (cell->frame().minX() == 0)
        rows.emplace_back(cell->convertPointToView({0, 0}, nullptr).y, cell->textLabel()->text());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (const auto& [y, name] : rows) out.push_back(name);
    return out;
  }
  std::shared_ptr<Button> deleteButton(IndexPath path) {
    auto cell = table()->cellForRowAtIndexPath(path);
    for (const auto& sub : cell ? cell->subviews() : std::vector<std::shared_ptr<View>>{}) {
      auto button = std::dynamic_pointer_cast<Button>(sub);
      if (button && button->superview() && !button->isHidden()) return button;
    }
    return nullptr;
  }
};

TEST(TableTouchTest, ASwipeUncoversTheDeleteButtonWhosePressCommits) {
  Fixture f;
  const Point casino = f.row({0, 1});
  f.touch.drag({350, casino.y}, {100, casino.y});
  testing::settle();
  EXPECT_EQ(f.take(), (Log{"willBeginEditing 0.1"}));
  EXPECT_EQ(f.table()->rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
  // The screen went into edit mode for the swipe; the other rows did not.
  EXPECT_TRUE(f.table()->isEditing());
  EXPECT_FALSE(f.table()->cellForRowAtIndexPath({0, 0})->isEditing());
  auto button = f.deleteButton({0, 1});
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentTitle(), "Remove");
  // The row slid left by the button's width; the button fills the row's right end.
  EXPECT_NEAR(button->frame().maxX(), f.table()->cellForRowAtIndexPath({0, 1})->bounds().width(), 1e-9);

  f.touch.tap(button->convertPointToView({button->bounds().midX(), button->bounds().midY()}, nullptr));
  EXPECT_EQ(f.take(), (Log{"commit 1 0.1", "didEndEditing 0.1"}));
  EXPECT_EQ(f.screen->names[0], (std::vector<std::string>{"Port", "Larvotto", "Add"}));
  EXPECT_FALSE(f.table()->rowShowingDeleteConfirmation());
  EXPECT_FALSE(f.table()->isEditing());
}

TEST(TableTouchTest, ATouchElsewhereOrAShortSwipeClosesWithoutDeleting) {
  Fixture f;
  const Point port = f.row({0, 0});
  f.touch.drag({350, port.y}, {150, port.y});
  ASSERT_TRUE(f.table()->rowShowingDeleteConfirmation());
  // A tap on another row closes the button and chooses nothing.
  f.touch.tap(f.row({0, 2}));
  EXPECT_EQ(f.take(), (Log{"willBeginEditing 0.0", "didEndEditing 0.0"}));
  EXPECT_FALSE(f.table()->rowShowingDeleteConfirmation());

  // A swipe back closes it too; one too short to uncover half the button never opens.
  f.touch.drag({350, port.y}, {150, port.y});
  f.touch.drag({150, port.y}, {380, port.y});
  f.touch.drag({350, port.y}, {335, port.y});
  EXPECT_EQ(f.take(),
            (Log{"willBeginEditing 0.0", "didEndEditing 0.0", "willBeginEditing 0.0", "didEndEditing 0.0"}));
  EXPECT_EQ(f.screen->names[0].size(), 4u);

  // A row without a delete style does not slide: the list takes the drag.
  f.touch.drag(f.row({1, 0}), {100, f.row({1, 0}).y});
  EXPECT_EQ(f.take(), Log{});
}

TEST(TableTouchTest, EditModeControlsDeleteAfterConfirmingAndInsertAtOnce) {
  Fixture f;
  f.screen->setEditing(true, false);
  testing::settle();
  auto cell = f.table()->cellForRowAtIndexPath({0, 2});
  ASSERT_TRUE(cell->isEditing());
  EXPECT_EQ(cell->editingControls().style, TableViewCellEditingStyle::Delete);
  // The control takes the left; the content moved right for it.
  EXPECT_GE(cell->contentView()->frame().minX(), 38);
  // No swipe in edit mode: the delete control uncovers the button, without the swipe's calls.
  const Rect control = cell->editingControlFrame();
  f.touch.tap(cell->convertPointToView({control.midX(), control.midY()}, nullptr));
  EXPECT_EQ(f.table()->rowShowingDeleteConfirmation(), (IndexPath{0, 2}));
  auto button = f.deleteButton({0, 2});
  ASSERT_TRUE(button);
  f.touch.tap(button->convertPointToView({button->bounds().midX(), button->bounds().midY()}, nullptr));
  EXPECT_EQ(f.take(), (Log{"commit 1 0.2"}));
  testing::settle();

  auto add = f.table()->cellForRowAtIndexPath({0, 2});
  ASSERT_EQ(add->textLabel()->text(), "Add");
  EXPECT_EQ(add->editingControls().style, TableViewCellEditingStyle::Insert);
  const Rect plus = add->editingControlFrame();
  f.touch.tap(add->convertPointToView({plus.midX(), plus.midY()}, nullptr));
  EXPECT_EQ(f.take(), (Log{"commit 2 0.2"}));
  EXPECT_EQ(f.screen->names[0], (std::vector<std::string>{"Port", "Casino", "New", "Add"}));
}

TEST(TableTouchTest, TheReorderControlDragsARowToItsNewPlace) {
  Fixture f;
  f.screen->setEditing(true, false);
  testing::settle();
  // The add row and the other section's row show no control: they cannot move.
  EXPECT_TRUE(f.table()->cellForRowAtIndexPath({0, 3})->reorderControlFrame().isNull());
  EXPECT_TRUE(f.table()->cellForRowAtIndexPath({1, 0})->reorderControlFrame().isNull());
  EXPECT_FALSE(f.table()->cellForRowAtIndexPath({0, 0})->reorderControlFrame().isNull());

  // Port below Larvotto: the finger holds the control and moves down two rows and a bit.
  const Point from = f.grip({0, 0});
  const Point to{from.x, f.row({0, 2}).y + 10};
  const size_t finger = f.touch.down(from);
  f.touch.wait(0.1);
  for (int i = 1; i <= 10; ++i) f.touch.move(finger, {from.x, from.y + (to.y - from.y) * i / 10});
  // Meanwhile the rows make room and nothing has moved yet.
  EXPECT_EQ(f.shownOrder()[0], "Casino");
  EXPECT_EQ(f.table()->rowBeingReordered(), (IndexPath{0, 0}));
  EXPECT_EQ(f.screen->names[0][0], "Port");
  f.touch.up(finger);
  testing::settle();
  Log log = f.take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "willBeginReordering 0.0");
  EXPECT_EQ(log[log.size() - 3], "target 0.2");
  EXPECT_EQ(log[log.size() - 2], "move 0.0 0.2");
  EXPECT_EQ(log.back(), "didEndReordering 0.2");
  EXPECT_EQ(f.screen->names[0], (std::vector<std::string>{"Casino", "Larvotto", "Port", "Add"}));
  EXPECT_EQ(f.shownOrder(), (std::vector<std::string>{"Casino", "Larvotto", "Port", "Add", "Monaco-Ville"}));
  EXPECT_FALSE(f.table()->rowBeingReordered());

  // Dropped onto the add row, the delegate sends it back: a cancelled reorder.
  const Point grip = f.grip({0, 1});
  f.touch.drag(grip, {grip.x, f.row({0, 3}).y + 15});
  log = f.take();
  EXPECT_EQ(log.back(), "didCancelReordering 0.1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "move 0.1 0.3"), 0);
  EXPECT_EQ(f.screen->names[0], (std::vector<std::string>{"Casino", "Larvotto", "Port", "Add"}));

  // A drag that starts on the row away from its control scrolls, as ever.
  f.touch.drag(f.row({0, 0}), {f.row({0, 0}).x, f.row({0, 0}).y + 60});
  EXPECT_EQ(f.take(), Log{});
}

// Dragged up past the first row, the row stops at the section's top, and there it takes
// the first place.
TEST(TableTouchTest, ARowDraggedAboveTheFirstTakesTheFirstPlace) {
  Fixture f;
  f.screen->setEditing(true, false);
  testing::settle();
  const Point last = f.grip({0, 2});
  f.touch.drag(last, {last.x, f.row({0, 0}).y - 40});
  const Log log = f.take();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "move 0.2 0.0");
  EXPECT_EQ(log.back(), "didEndReordering 0.0");
  EXPECT_EQ(f.screen->names[0], (std::vector<std::string>{"Larvotto", "Port", "Casino", "Add"}));
  EXPECT_EQ(f.shownOrder(), (std::vector<std::string>{"Larvotto", "Port", "Casino", "Add", "Monaco-Ville"}));
}

TEST(TableTouchTest, AMovedRowKeepsItsCellUntilTheSourceCatchesUp) {
  Fixture f;
  f.screen->defersMoves = true;
  f.screen->setEditing(true, false);
  testing::settle();
  const Point grip = f.grip({0, 0});
  f.touch.drag(grip, {grip.x, f.row({0, 2}).y + 10});
  testing::settle();
  ASSERT_EQ(f.screen->deferredMoves.size(), 1u);
  // The source still answers for the old order; the rows stay where the finger left them.
  EXPECT_EQ(f.screen->names[0][0], "Port");
  EXPECT_EQ(f.shownOrder(), (std::vector<std::string>{"Casino", "Larvotto", "Port", "Add", "Monaco-Ville"}));
  // Once it has caught up and reloads, nothing jumps.
  auto& rows = f.screen->names[0];
  std::rotate(rows.begin(), rows.begin() + 1, rows.begin() + 3);
  f.table()->reloadData();
  testing::settle();
  EXPECT_EQ(f.shownOrder(), (std::vector<std::string>{"Casino", "Larvotto", "Port", "Add", "Monaco-Ville"}));
  // The moved row is the one a tap now selects.
  f.screen->setEditing(false, false);
  testing::settle();
  f.take();
  f.touch.tap(f.row({0, 2}));
  EXPECT_EQ(f.take(), (Log{"didSelect 0.2"}));
}

TEST(TableTouchTest, TheIndexStandsAtTheRightEdgeAndATouchOrADragScrolls) {
  Fixture f({"{search}", "A", "B"});
  // Many rows in section 1, so the list scrolls.
  f.screen->names[1].assign(40, "Row");
  f.table()->reloadData();
  testing::settle();
  auto index = f.table()->sectionIndexView();
  ASSERT_TRUE(index);
  EXPECT_EQ(index->frame().maxX(), f.table()->bounds().maxX());
  // Rows reach under it, their content and accessory stop short of it.
  auto cell = f.table()->cellForRowAtIndexPath({0, 0});
  EXPECT_EQ(cell->frame().maxX(), 390);
  EXPECT_LE(cell->contentView()->frame().maxX(), index->frame().minX());
  const Rect b = index->bounds();
  auto titleMiddle = [&](int i) {
    const double line = std::min(14.0, b.height() / 3);
    const double top = b.minY() + (b.height() - 3 * line) / 2;
    return index->convertPointToView({b.midX(), top + line * (i + 0.5)}, nullptr);
  };
  f.touch.tap(titleMiddle(2));
  EXPECT_EQ(f.take(), (Log{"index B 2"}));
  // "B" names section 0 here (2 % 2): the list is at its top already; a drag up over "A"
  // goes to section 1.
  f.touch.drag(titleMiddle(2), titleMiddle(1), 4, 0.2);
  EXPECT_EQ(f.take(), (Log{"index B 2", "index A 1"}));
  const double top = f.table()->adjustedContentInset().top;
  EXPECT_DOUBLE_EQ(f.table()->contentOffset().y, f.table()->rectForSection(1).minY() - top);
  testing::settle();
  // The index moved with the list and still stands at its right edge in view, below the
  // status bar.
  EXPECT_EQ(index->frame().minY(), f.table()->bounds().minY() + top);
  EXPECT_EQ(f.take(), Log{});
}

// A drag along the index scrolls with every title it passes, and the window lays the
// table out only between frames: a busy frame leaves several moves of the finger, and its
// lift, for before the next. A drag down past the last title ends at the last section and
// one up past the first at the top, each move read against where the index stands then,
// and none taken for the list's own drag.
TEST(TableTouchTest, ADragAlongTheIndexBetweenLayoutsFollowsTheFingerToEitherEnd) {
  std::vector<std::string> titles{"{search}"};
  for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
  Fixture f(titles);
  // As many sections as titles, each longer than the screen.
  f.screen->names.assign(titles.size(), std::vector<std::string>(20, "Row"));
  f.table()->reloadData();
  testing::settle();
  auto index = f.table()->sectionIndexView();
  ASSERT_TRUE(index);
  const Rect frame = index->convertRectToView(index->bounds(), nullptr);
  const double top = f.table()->adjustedContentInset().top;
  struct Case {
    double fromY, toY;
    std::string lastTitle;
    int64_t section;  // where the list ends up
  };
  const std::vector<Case> cases{{frame.midY(), frame.maxY() + 20, "Z", 26},
                                {frame.midY(), frame.minY() - 20, "{search}", 0},
                                {frame.minY() + 5, frame.maxY() - 1, "Z", 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastTitle + " from " + std::to_string(c.fromY));
    f.take();
    // The raw phases, with no layout between them.
    const size_t finger = f.touch.down({frame.midX(), c.fromY});
    for (int i = 1; i <= 10; ++i) f.touch.move(finger, {frame.midX(), c.fromY + (c.toY - c.fromY) * i / 10});
    f.touch.up(finger);
    const Log log = f.take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), ns::format("index %@ %lld", c.lastTitle, static_cast<long long>(c.section)));
    const double expected = std::clamp(f.table()->rectForSection(c.section).minY() - top,
                                       f.table()->minimumContentOffset().y, f.table()->maximumContentOffset().y);
    EXPECT_DOUBLE_EQ(f.table()->contentOffset().y, expected);
    testing::settle();
  }
}

// A finger on the index is the index's, however long it stays before it moves (in the
// window a busy frame holds its moves back past a long press's time): the table's own
// gestures, a long press on the row under it among them, leave it alone, and the drag that
// follows still ends at the last section.
TEST(TableTouchTest, AFingerHeldOnTheIndexBeforeItsDragIsNoLongPress) {
  std::vector<std::string> titles{"{search}"};
  for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
  Fixture f(titles);
  f.screen->names.assign(titles.size(), std::vector<std::string>(20, "Row"));
  f.table()->reloadData();
  int longPresses = 0;
  f.table()->addGestureRecognizer(LongPressGestureRecognizer::create(nullptr, [&](GestureRecognizer& recognizer) {
    if (recognizer.state() == GestureRecognizerState::Began) ++longPresses;
  }));
  testing::settle();
  auto index = f.table()->sectionIndexView();
  ASSERT_TRUE(index);
  const Rect frame = index->convertRectToView(index->bounds(), nullptr);
  f.take();
  const size_t finger = f.touch.down({frame.midX(), frame.midY()});
  f.touch.wait(1);
  for (int i = 1; i <= 10; ++i) f.touch.move(finger, {frame.midX(), frame.midY() + (frame.height() / 2 + 20) * i / 10});
  f.touch.up(finger);
  EXPECT_EQ(longPresses, 0);
  const Log log = f.take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "index Z 26");
  const double top = f.table()->adjustedContentInset().top;
  EXPECT_DOUBLE_EQ(f.table()->contentOffset().y,
                   std::min(f.table()->rectForSection(26).minY() - top, f.table()->maximumContentOffset().y));
}

// A list that gains its index in the same turn as a finger lands (a busy window draws
// less often than it takes touches, and lays out only when it draws) gives the finger to
// the index the next frame shows there, not to the row beneath it.
TEST(TableTouchTest, AFingerOnAnIndexReloadedSinceTheLastLayoutIsTheIndexs) {
  Fixture f;
  std::vector<std::string> titles{"{search}"};
  for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
  f.screen->names.assign(titles.size(), std::vector<std::string>(20, "Row"));
  int longPresses = 0;
  f.table()->addGestureRecognizer(LongPressGestureRecognizer::create(nullptr, [&](GestureRecognizer& recognizer) {
    if (recognizer.state() == GestureRecognizerState::Began) ++longPresses;
  }));
  f.screen->indexTitles = titles;
  f.table()->reloadData();
  ASSERT_FALSE(f.table()->sectionIndexView());
  f.take();
  const Rect table = f.table()->convertRectToView(f.table()->bounds(), nullptr);
  const Point at{table.maxX() - 10, table.midY()};
  const size_t finger = f.touch.down(at);
  f.touch.wait(1);
  for (int i = 1; i <= 10; ++i) f.touch.move(finger, {at.x, at.y + (table.height() / 2 + 20) * i / 10});
  f.touch.up(finger);
  EXPECT_EQ(longPresses, 0);
  const Log log = f.take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "index Z 26");
}

TEST(TableTouchTest, RowsKeepTheirAccessoryWhileEditingUnlessAnEditingOneIsSet) {
  auto cell = TableViewCell::create(TableViewCellStyle::Default, "");
  cell->setFrame(RectMake(0, 0, 390, 44));
  auto toggle = Switch::create();
  cell->setAccessoryView(toggle);
  cell->setEditing(true);
  cell->layoutIfNeeded();
  EXPECT_EQ(toggle->superview(), cell);
  EXPECT_FALSE(toggle->isHidden());
  EXPECT_EQ(cell->editingAccessoryView(), toggle);
  EXPECT_LE(cell->contentView()->frame().maxX(), toggle->frame().minX());

  cell->setEditingAccessoryType(TableViewCellAccessoryType::Checkmark);
  cell->layoutIfNeeded();
  EXPECT_EQ(toggle->superview(), nullptr);
  EXPECT_EQ(cell->editingAccessoryType(), TableViewCellAccessoryType::Checkmark);
  cell->setEditing(false);
  EXPECT_EQ(toggle->superview(), cell);
}

TEST(TableTouchTest, EditingLookWithControlsIndexAndAnUncoveredDeleteButton) {
  Fixture f({"{search}", "A", "B"});
  f.screen->names[1] = {"Monaco-Ville", "Fontvieille"};
  f.table()->reloadData();
  f.screen->setEditing(true, false);
  testing::settle();
  auto editing = renderView(*f.window, 1);
  ASSERT_TRUE(editing);
  EXPECT_TRUE(testing::MatchesGolden(*editing, "table_editing_controls"));

  f.screen->setEditing(false, false);
  testing::settle();
  const Point casino = f.row({0, 1});
  f.touch.drag({340, casino.y}, {100, casino.y});
  testing::settle();
  auto swiped = renderView(*f.window, 1);
  ASSERT_TRUE(swiped);
  EXPECT_TRUE(testing::MatchesGolden(*swiped, "table_swiped_row"));
}

}  // namespace
}  // namespace ui
