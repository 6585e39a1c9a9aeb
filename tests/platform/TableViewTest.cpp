// The table view's call order, heights, updates, selection and reuse, through a table
// controller with three sections and real touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/ns/Format.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

std::string P(IndexPath p) {
  return ns::format("%lld.%lld", static_cast<long long>(p.section), static_cast<long long>(p.row));
}

class ThreeSections : public TableViewController {
 public:
  static std::shared_ptr<ThreeSections> create() { return make<ThreeSections>(); }

  std::vector<int64_t> counts{3, 20, 5};
  bool fixedHeights = true;
  Log log;
  std::optional<IndexPath> redirectFrom, redirectTo;
  int64_t refuseSection = -1;

  int64_t numberOfSectionsInTableView(TableView*) override {
    log.push_back("sections");
    return static_cast<int64_t>(counts.size());
  }
  int64_t numberOfRowsInSection(TableView*, int64_t section) override {
    log.push_back(ns::format("rows %lld", static_cast<long long>(section)));
    return counts[section];
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, IndexPath path) override {
    log.push_back("cell " + P(path));
    auto cell = table->dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Subtitle, "Cell");
    cell->textLabel()->setText("Row " + P(path));
    return cell;
  }
  bool implementsHeightForRow() const override { return fixedHeights; }
  double heightForRowAtIndexPath(TableView*, IndexPath path) override {
    log.push_back("height " + P(path));
    return 50;
  }
  void willDisplayCell(TableView*, TableViewCell* cell, IndexPath path) override {
    log.push_back(ns::format("display %@ %g", P(path), cell->frame().height()));
  }
  std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, IndexPath path) override {
    log.push_back("willSelect " + P(path));
    if (path.section == refuseSection) return std::nullopt;
    if (redirectFrom && path == *redirectFrom) return redirectTo;
    return path;
  }
  void didSelectRowAtIndexPath(TableView*, IndexPath path) override { log.push_back("didSelect " + P(path)); }
  void didDeselectRowAtIndexPath(TableView*, IndexPath path) override { log.push_back("didDeselect " + P(path)); }

 private:
  friend class ViewController;
};

struct Fixture {
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 390, 844));
  std::shared_ptr<ThreeSections> screen = ThreeSections::create();

  Fixture() {
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
  }
  Log take() { return std::exchange(screen->log, {}); }
};

TEST(TableViewTest, ReloadReadsCountsAtOnceThenLaysOutVisibleRowsInOrder) {
  Fixture f;
  testing::settle();
  f.take();
  auto table = f.screen->tableView();
  table->reloadData();
  EXPECT_EQ(f.take(), (Log{"sections", "rows 0", "rows 1", "rows 2"}));
  testing::settle();
  Log expected;
  for (int64_t s = 0; s < 3; ++s) {
    for (int64_t r = 0; r < f.screen->counts[s]; ++r) expected.push_back("height " + P({s, r}));
  }
  // 844 points of 50-point rows: the first section and 14 rows of the second.
  for (IndexPath p = {0, 0}; p != IndexPath{1, 14};
       p = p.section == 0 && p.row == 2 ? IndexPath{1, 0} : IndexPath{p.section, p.row + 1}) {
    expected.push_back("cell " + P(p));
    expected.push_back("display " + P(p) + " 50");
  }
  EXPECT_EQ(f.take(), expected);
  EXPECT_EQ(table->contentSize().height, 28 * 50);
  EXPECT_TRUE(table->cellForRowAtIndexPath({1, 13}));
  EXPECT_FALSE(table->cellForRowAtIndexPath({1, 14}));  // not visible
  EXPECT_FALSE(table->cellForRowAtIndexPath({2, 0}));
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 175}), (IndexPath{1, 0}));
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 28 * 50 + 1}), std::nullopt);  // below the last row

  // Scrolling reuses the cells that left: the data source sees only the new rows.
  table->setContentOffset({0, 500});
  testing::settle();
  Log scrolled = f.take();
  EXPECT_EQ(scrolled.front(), "cell 1.14");
  EXPECT_EQ(std::count_if(scrolled.begin(), scrolled.end(), [](const auto& l) { return l.rfind("height", 0) == 0; }),
            0);
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0}));
}

TEST(TableViewTest, EstimatesStandInUntilRowsAreMeasuredOnScreen) {
  Fixture f;
  f.screen->fixedHeights = false;
  auto table = f.screen->tableView();
  table->setRowHeight(TableViewAutomaticDimension);
  table->setEstimatedRowHeight(52);
  table->reloadData();
  EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({2, 0}).origin.y, 23 * 52);
  f.take();
  testing::settle();
  const Log log = f.take();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "cell 0.0");
  EXPECT_EQ(log[1], "display 0.0 44");  // a one-line subtitle cell fits in the minimum
  // Measured rows count at 44, the rest still at the estimate.
  const size_t shown = table->visibleCells().size();
  EXPECT_EQ(shown, 20u);  // ceil(844 / 44)
  EXPECT_DOUBLE_EQ(table->contentSize().height, shown * 44 + (28 - shown) * 52);
  // A two-line subtitle row grows: text + 22.
  auto cell = TableViewCell::create(TableViewCellStyle::Subtitle, "");
  cell->textLabel()->setText("Title");
  cell->detailTextLabel()->setText("Detail");
  const double title = cell->textLabel()->sizeThatFits({1000, 1000}).height;
  const double detail = cell->detailTextLabel()->sizeThatFits({1000, 1000}).height;
  EXPECT_DOUBLE_EQ(cell->fittingHeightForWidth(390), std::max(44.0, std::ceil(title + detail) + 22));
}

// A finger's moves can come faster than frames (a busy machine hands over several at
// once): the list must not spring back to where its estimated end lay before the rows
// the drag uncovered were measured.
TEST(TableViewTest, AQuickDragEndsWhereTheFingerLeftItThoughRowsAreMeasuredLate) {
  Fixture f;
  f.screen->fixedHeights = false;
  auto table = f.screen->tableView();
  table->setRowHeight(TableViewAutomaticDimension);
  table->setEstimatedRowHeight(20);  // rows are measured taller (44)
  table->reloadData();
  testing::settle();
  const double start = table->contentOffset().y;
  const double estimatedEnd = table->maximumContentOffset().y;
  const double distance = estimatedEnd - start + 100;

  // Down, ten moves and up, sent back to back with no frame between them.
  const Point from{200, 800};
  auto touch = Touch::create(from, 0, 1);
  auto send = [&](TouchPhase phase, Point at) {
    touch->update(phase, at, 0);
    Event event;
    event.type = Event::Type::Touches;
    event.touches = {touch};
    f.window->sendEvent(event);
  };
  send(TouchPhase::Began, from);
  for (int i = 1; i <= 10; ++i) send(TouchPhase::Moved, {from.x, from.y - distance * i / 10});
  send(TouchPhase::Ended, {from.x, from.y - distance});
  testing::settle();
  EXPECT_DOUBLE_EQ(table->contentOffset().y, start + distance);
}

// Work that reloads a list (results come in, a download's state changes) finishes when the
// machine gets to it: between two drags, or under the finger. Wherever it lands, the drags
// leave the same row under the same point, as they do with no reload at all.
TEST(TableViewTest, AReloadWhileScrolledLeavesTheRowsWhereTheDragsPutThem) {
  enum class Reload { Never, BetweenDrags, DuringTheSecondDrag };
  struct Ending {
    std::optional<IndexPath> row;
    double top = 0;  // of that row, in the window
  };
  auto dragTwice = [](Reload reload) {
    Fixture f;
    f.screen->fixedHeights = false;
    f.screen->counts = {3, 60, 5};
    auto table = f.screen->tableView();
    table->setRowHeight(TableViewAutomaticDimension);
    table->setEstimatedRowHeight(20);  // rows are measured taller (44)
    table->reloadData();
    testing::settle();
    // One finger up the screen in ten moves, a frame after each, as a user's drag comes.
    auto drag = [&](bool reloadUnderTheFinger) {
      const Point from{200, 700};
      auto touch = Touch::create(from, 0, 1);
      Event event;
      event.type = Event::Type::Touches;
      event.touches = {touch};
      f.window->sendEvent(event);
      for (int i = 1; i <= 10; ++i) {
        touch->update(TouchPhase::Moved, {from.x, from.y - 50.0 * i}, 0);
        f.window->sendEvent(event);
        testing::settle();
        if (reloadUnderTheFinger && i == 5) table->reloadData();
      }
      touch->update(TouchPhase::Ended, {from.x, from.y - 500}, 0);
      f.window->sendEvent(event);
      testing::settle();
    };
    drag(false);
    if (reload == Reload::BetweenDrags) {
      table->reloadData();
      testing::settle();
    }
    drag(reload == Reload::DuringTheSecondDrag);
    const Point middle{10, table->contentOffset().y + 422};
    Ending ending;
    ending.row = table->indexPathForRowAtPoint(middle);
    if (ending.row) ending.top = table->rectForRowAtIndexPath(*ending.row).minY() - table->contentOffset().y;
    return ending;
  };

  const Ending undisturbed = dragTwice(Reload::Never);
  ASSERT_TRUE(undisturbed.row);
  EXPECT_EQ(*undisturbed.row, (IndexPath{1, 29}));  // 1000 + 422 points down: 3 + 29 rows of 44
  for (Reload reload : {Reload::BetweenDrags, Reload::DuringTheSecondDrag}) {
    SCOPED_TRACE(static_cast<int>(reload));
    const Ending ending = dragTwice(reload);
    ASSERT_TRUE(ending.row);
    EXPECT_EQ(*ending.row, *undisturbed.row);
    EXPECT_DOUBLE_EQ(ending.top, undisturbed.top);
  }
}

TEST(TableViewTest, BatchUpdatesCheckCountsAndCompleteOnTheNextTurn) {
  Fixture f;
  testing::settle();
  auto table = f.screen->tableView();
  f.take();

  // Delete 0.1, insert 2.0 and 2.1, inside nested begin/end.
  bool completed = false;
  table->performBatchUpdates(
      [&] {
        table->beginUpdates();
        f.screen->counts = {2, 20, 7};
        table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
        table->endUpdates();  // inner: nothing yet
        EXPECT_TRUE(f.screen->log.empty());
        table->insertRowsAtIndexPaths({{2, 0}, {2, 1}}, TableViewRowAnimation::Automatic);
      },
      [&](bool finished) { completed = finished; });
  EXPECT_EQ(f.take(), (Log{"sections", "rows 0", "rows 1", "rows 2"}));
  EXPECT_EQ(table->lastUpdates(), (Log{"delete 0.1 Fade", "insert 2.0 Automatic", "insert 2.1 Automatic"}));
  EXPECT_FALSE(completed);
  testing::settle();
  // Only the new rows are measured; the row that moved up into 0.1 keeps its cell.
  const Log log = f.take();
  EXPECT_EQ(log.front(), "height 2.0");
  EXPECT_EQ(log[1], "height 2.1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "cell 0.1"), 0);
  testsupport::runUntilIdle();
  EXPECT_TRUE(completed);
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);

  // A model that changed by more than the table was told.
  f.screen->counts = {2, 22, 7};
  EXPECT_THROW(table->insertRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::None), InconsistencyError);
  f.screen->counts = {2, 20, 7};
  EXPECT_THROW(table->deleteRowsAtIndexPaths({{0, 5}}, TableViewRowAnimation::None), InconsistencyError);
  f.screen->counts = {2, 20};
  EXPECT_THROW(table->insertRowsAtIndexPaths({{1, 20}}, TableViewRowAnimation::None), InconsistencyError);
  f.screen->counts = {2, 20, 7};
  EXPECT_NO_THROW(table->reloadRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None));
  f.screen->counts = {2, 7};
  table->deleteSections({1}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(1), 7);
}

TEST(TableViewTest, TapsSelectThroughWillSelectWhileProgrammaticSelectionIsSilent) {
  testsupport::VirtualClock clock;
  Fixture f;
  testing::settle();
  auto table = f.screen->tableView();
  f.take();
  testsupport::TouchDriver touch(f.window);

  table->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
  EXPECT_TRUE(f.take().empty());
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());

  f.screen->redirectFrom = IndexPath{0, 1};
  f.screen->redirectTo = IndexPath{1, 0};
  touch.tap({100, 75});  // row 0.1
  EXPECT_EQ(f.take(), (Log{"willSelect 0.1", "didDeselect 0.2", "didSelect 1.0"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isHighlighted());

  f.screen->refuseSection = 0;
  touch.tap({100, 25});
  EXPECT_EQ(f.take(), (Log{"willSelect 0.0"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));

  // A drag scrolls and selects nothing.
  touch.drag({100, 400}, {100, 200}, 10, 0.3);
  const Log dragged = f.take();
  EXPECT_EQ(std::count_if(dragged.begin(), dragged.end(),
                          [](const auto& l) { return l.find("Select") != std::string::npos; }),
            0);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 200);

  table->reloadData();
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST(TableViewTest, RegisteredCellsAlwaysComeAndReloadPoolsTheVisibleOnes) {
  Fixture f;
  auto table = f.screen->tableView();
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), nullptr);
  table->registerCellForReuseIdentifier(
      "Other", [](const std::string& id) { return TableViewCell::create(TableViewCellStyle::Value1, id); });
  auto cell = table->dequeueReusableCellWithIdentifier("Other", {0, 0});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->style(), TableViewCellStyle::Value1);
  EXPECT_EQ(cell->reuseIdentifier(), "Other");
  testing::settle();
  table->reloadData();  // pools the visible cells
  EXPECT_TRUE(table->dequeueReusableCellWithIdentifier("Cell"));
}

class Editable : public ThreeSections {
 public:
  static std::shared_ptr<Editable> create() { return make<Editable>(); }
  std::vector<std::string> sectionIndexTitlesForTableView(TableView*) override { return {"A", "B", "C"}; }
  std::string titleForHeaderInSection(TableView*, int64_t s) override { return s == 2 ? "Third" : ""; }
  void commitEditingStyle(TableView* table, TableViewCellEditingStyle style, IndexPath path) override {
    log.push_back(ns::format("commit %d %@", static_cast<int>(style), P(path)));
    --counts[path.section];
    table->deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Automatic);
  }
  bool canMoveRowAtIndexPath(TableView*, IndexPath) override { return true; }
  void moveRowAtIndexPath(TableView*, IndexPath from, IndexPath to) override {
    log.push_back("move " + P(from) + " " + P(to));
    --counts[from.section];
    ++counts[to.section];
  }

 private:
  friend class ViewController;
};

TEST(TableViewTest, EditingMovesSectionIndexAndHeaderViews) {
  auto window = Window::create(RectMake(0, 0, 390, 844));
  auto screen = Editable::create();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  testing::settle();
  auto table = screen->tableView();
  screen->log.clear();

  screen->setEditing(true, false);
  EXPECT_TRUE(table->isEditing());
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isEditing());
  table->commitEditingForRowAtIndexPath({0, 1});
  EXPECT_EQ(screen->log.front(), "commit 1 0.1");
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);

  screen->log.clear();
  table->userMovedRow({1, 0}, {0, 0});
  EXPECT_EQ(screen->log, (Log{"move 1.0 0.0"}));  // no counts asked
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table->numberOfRowsInSection(1), 19);

  // The index jumps to the section with a title header, whose view is then shown.
  EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "B", "C"}));
  testing::settle();
  table->tapSectionIndexTitle(2);
  EXPECT_DOUBLE_EQ(table->contentOffset().y,
                   std::min(table->rectForSection(2).minY(), table->maximumContentOffset().y));
  EXPECT_GT(table->contentOffset().y, 0);
  testing::settle();
  auto header = table->headerViewForSection(2);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->frame(), table->rectForHeaderInSection(2));
  EXPECT_EQ(table->rectForHeaderInSection(2).height(), 28);
}

TEST(TableViewTest, RowsLieAboveTheBackgroundViewWhenItIsSetFirst) {
  Fixture f;
  auto table = f.screen->tableView();
  auto background = View::create();
  table->setBackgroundView(background);
  testing::settle();
  ASSERT_TRUE(table->cellForRowAtIndexPath({0, 0}));
  const auto& subviews = table->subviews();
  EXPECT_EQ(subviews.front(), background);
  // Every visible row is drawn over the background, never beneath it.
  for (const auto& cell : table->visibleCells()) {
    EXPECT_GT(std::find(subviews.begin(), subviews.end(), cell) - subviews.begin(), 0);
  }
}

// Section headers whose title is centred on their safe area, as the application's are.
class SafeAreaHeaders : public ThreeSections {
 public:
  static std::shared_ptr<SafeAreaHeaders> create() { return make<SafeAreaHeaders>(); }
  bool implementsHeightForHeader() const override { return true; }
  double heightForHeaderInSection(TableView*, int64_t) override { return 26; }
  std::shared_ptr<View> viewForHeaderInSection(TableView*, int64_t section) override {
    auto header = View::create(RectMake(0, 0, 390, 26));
    header->setBackgroundColor(Color::colorWithWhiteAlpha(0.5, 1));
    auto title = Label::create();
    title->setText("Section " + std::to_string(section));
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->addSubview(title);
    auto guide = header->safeAreaLayoutGuide();
    LayoutConstraint::activateConstraints({
        title->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor(), 16),
        title->centerYAnchor().constraintEqualToAnchor(guide->centerYAnchor()),
    });
    titles[section] = title;
    return header;
  }

  std::map<int64_t, std::shared_ptr<Label>> titles;

 private:
  friend class ViewController;
};

// Two sections of 16 and 20 rows of 50 under headers of 26, on a phone's window.
struct TwoHeaderedSections {
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 390, 844));
  std::shared_ptr<SafeAreaHeaders> screen = SafeAreaHeaders::create();

  TwoHeaderedSections() {
    screen->counts = {16, 20};
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    testing::settle();
  }
};

// A header first laid out under the home indicator, where its safe area is cut short,
// takes its full height again once a scroll brings it up: its title stands in its middle
// instead of half out of it.
TEST(TableViewTest, AHeaderScrolledOutFromUnderTheHomeIndicatorCentresItsTitleAgain) {
  // The second header starts below the first and 16 rows of 50: at 826, under the
  // indicator's 810 to 844.
  TwoHeaderedSections f;
  auto& screen = f.screen;
  auto table = screen->tableView();
  ASSERT_TRUE(table->headerViewForSection(1));
  auto header = table->headerViewForSection(1);
  ASSERT_EQ(header->frame().minY() - table->contentOffset().y, 826);
  EXPECT_GT(header->safeAreaInsets().bottom, 0);
  auto title = screen->titles.at(1);
  EXPECT_LT(title->frame().midY(), 13) << "laid out against the cut safe area";

  table->setContentOffset({0, 400});
  testing::settle();
  ASSERT_EQ(table->headerViewForSection(1), header);
  EXPECT_EQ(header->safeAreaInsets().bottom, 0);
  EXPECT_DOUBLE_EQ(title->frame().midY(), 13);
}

// A scrolled plain list keeps the header of the section at its top whole, just below the
// bars and over the rows, until the next header pushes it up; then that one stays.
TEST(TableViewTest, TheHeaderOfTheSectionAtTheTopStaysWholeBelowTheBarsWhileRowsScrollUnderIt) {
  // Section 0: header 0 to 26, rows to 826; section 1: header 826 to 852, rows to 1852.
  TwoHeaderedSections f;
  auto table = f.screen->tableView();
  // A bar laid over the list's top, as a translucent navigation bar is.
  table->setContentInset({44, 0, 0, 0});
  const double inset = table->adjustedContentInset().top;
  ASSERT_GE(inset, 44);

  struct Case {
    double top;                         // the first content line below the bars
    std::map<int64_t, double> headers;  // section -> the header's top in content, where asked
  };
  const Case cases[] = {
      {0, {{0, 0}}},                // at rest: where the section begins
      {300, {{0, 300}}},            // rows of section 0 pass under its header
      {810, {{0, 800}, {1, 826}}},  // the next header pushes it up
      {1000, {{1, 1000}}},          // the next one has taken its place
      {-40, {{0, 0}}},              // pulled down past the top: the header goes with the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    table->setContentOffset({0, c.top - inset});
    testing::settle();
    const auto& subviews = table->subviews();
    for (int64_t section = 0; section < 2; ++section) {
      auto header = table->headerViewForSection(section);
      auto expected = c.headers.find(section);
      if (expected == c.headers.end()) {
        // Scrolled away, or further down the list: never at the top.
        EXPECT_TRUE(!header || header->frame().maxY() <= c.top || header->frame().minY() >= c.top + 26)
            << "section " << section;
        continue;
      }
      ASSERT_TRUE(header) << "section " << section;
      EXPECT_DOUBLE_EQ(header->frame().minY(), expected->second) << "section " << section;
      EXPECT_EQ(header->frame().height(), 26);
      // Drawn over every row, so the rows passing under it never cover its title.
      const auto at = std::find(subviews.begin(), subviews.end(), header);
      for (const auto& cell : table->visibleCells())
        EXPECT_LT(std::find(subviews.begin(), subviews.end(), cell), at) << "section " << section;
    }
  }
}

// A row scrolled to the top of a plain list comes to rest just below the header kept there,
// where it can be seen and touched, not under it.
TEST(TableViewTest, ARowScrolledToTheTopRestsBelowItsSectionsHeader) {
  TwoHeaderedSections f;
  auto table = f.screen->tableView();
  table->setContentInset({44, 0, 0, 0});
  const double top = table->adjustedContentInset().top;
  for (IndexPath path : {IndexPath{0, 5}, IndexPath{1, 0}, IndexPath{1, 3}}) {
    SCOPED_TRACE(P(path));
    table->scrollToRowAtIndexPath(path, TableViewScrollPosition::Top, false);
    testing::settle();
    auto header = table->headerViewForSection(path.section);
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->frame().minY() - table->contentOffset().y, top);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(path).minY(), header->frame().maxY());
  }
}

// Many sections of rows not yet measured: one layout asks each row's estimate a bounded
// number of times, not once for every section below it.
class ManySections : public TableViewController {
 public:
  static std::shared_ptr<ManySections> create() { return make<ManySections>(); }
  int64_t estimates = 0;

  int64_t numberOfSectionsInTableView(TableView*) override { return 40; }
  int64_t numberOfRowsInSection(TableView*, int64_t) override { return 500; }
  std::string titleForHeaderInSection(TableView*, int64_t section) override {
    return "Section " + std::to_string(section);
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, IndexPath) override {
    auto cell = table->dequeueReusableCellWithIdentifier("Cell");
    return cell ? cell : TableViewCell::create(TableViewCellStyle::Default, "Cell");
  }
  bool implementsEstimatedHeightForRow() const override { return true; }
  double estimatedHeightForRowAtIndexPath(TableView*, IndexPath) override {
    ++estimates;
    return 50;
  }

 private:
  friend class ViewController;
};

TEST(TableViewTest, ALayoutOfManySectionsAsksEachRowsEstimateABoundedNumberOfTimes) {
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 390, 844));
  auto screen = ManySections::create();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  testing::settle();
  auto table = screen->tableView();
  for (double offset : {0.0, 40 * 500 * 25.0}) {
    SCOPED_TRACE(offset);
    table->setContentOffset({0, offset}, false);
    testing::settle();
    screen->estimates = 0;
    table->setNeedsLayout();
    table->layoutIfNeeded();
    EXPECT_GT(screen->estimates, 0);
    EXPECT_LE(screen->estimates, 3 * 40 * 500);
    // The headers shown stand where their sections start, the top one held at the top.
    int shown = 0;
    for (int64_t s = 0; s < 40; ++s) {
      std::shared_ptr<View> view = table->headerViewForSection(s);
      if (!view) continue;
      ++shown;
      const Rect expected = table->rectForHeaderInSection(s);
      const double top = table->bounds().minY() + table->adjustedContentInset().top;
      EXPECT_DOUBLE_EQ(view->frame().minY(), std::max(expected.minY(), top)) << s;
      EXPECT_DOUBLE_EQ(view->frame().height(), expected.height()) << s;
    }
    EXPECT_GT(shown, 0);
  }
  // A point finds its row far down the list, and none on a header.
  const Rect row = table->rectForRowAtIndexPath({25, 100});
  EXPECT_EQ(table->indexPathForRowAtPoint({10, row.midY()}), (IndexPath{25, 100}));
  EXPECT_EQ(table->indexPathForRowAtPoint({10, row.minY()}), (IndexPath{25, 100}));
  EXPECT_EQ(table->indexPathForRowAtPoint({10, table->rectForHeaderInSection(25).midY()}), std::nullopt);
}

}  // namespace
}  // namespace ui
