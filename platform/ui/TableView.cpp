/*
 * Shows sections of rows by keeping cells for the rows in view alone. Counts come from the data
 * source in readCounts(), heights from the delegate, a fixed height or the cell itself, and
 * running sums turn them into positions without going through the rows. A layout pass ends in
 * relayout(), which loads if needed, places the visible rows, pools the cells that left and then
 * places headers, footers and the index. Touches select, swipe or reorder rows, and classify()
 * decides whose a drag is. Batched updates are checked against the data source's new counts before
 * the table's lists change.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextLayout.h"

namespace ui {

namespace {

// Heights not known yet: not asked, or asked and waiting for the cell to measure it.
constexpr double kNotAsked = -1;
// Both marks are negative, so h >= 0 tests for a known height. They differ in
// computeHeightsIfNeeded(), which asks again for a row marked kNotAsked but leaves a kMeasure row
// to relayout(), where there is a cell to measure.
constexpr double kMeasure = -2;

// The section index: its width at the right edge, the tallest line a title gets, and its
// titles' size.
constexpr double kIndexWidth = 20;
constexpr double kIndexLineHeight = 14;
constexpr double kIndexFontSize = 11;
// A swipe released past this share of the delete button's width leaves it uncovered.
constexpr double kSwipeOpenShare = 0.5;
// A swipe may pull the row this much further than the button is wide.
constexpr double kSwipeOvershoot = 1.5;

// Where the section index stands over the table's rows when `visible` is in view (the
// table's coordinates): along the right edge, between the content's insets.
Rect IndexFrameIn(const TableView& table, Rect visible) {
  const EdgeInsets inset = table.adjustedContentInset();
  return RectMake(visible.maxX() - kIndexWidth, visible.minY() + inset.top, kIndexWidth,
                  std::max(0.0, visible.height() - inset.top - inset.bottom));
}

// The section index: the titles down the right edge, centred; a touch or a drag scrolls
// the table to the section of the title under the finger.
class SectionIndexView : public View {
 public:
  static std::shared_ptr<SectionIndexView> create(TableView* table) {
    auto view = make<SectionIndexView>();
    view->table_ = table;
    view->setOpaque(false);
    return view;
  }
  std::string className() const override { return "TableViewIndex"; }
  void setTitles(std::vector<std::string> titles) {
    if (titles == titles_) return;
    titles_ = std::move(titles);
    setNeedsDisplay();
  }
  // The line each title takes and where the first begins, in an index of that height.
  double lineHeight(double height) const {
    // Titles take 14 points while they fit and share the height evenly when they do not: 26 titles
    // in 600 points get 14 each and begin at (600 - 364) / 2 = 118, while 100 titles get 6 each
    // and begin at 0.
    return titles_.empty() ? 0 : std::min(kIndexLineHeight, height / double(titles_.size()));
  }
  double top(double height) const { return (height - lineHeight(height) * double(titles_.size())) / 2; }
  // The title at y points below the top of an index of that height.
  size_t titleAt(double y, double height) const {
    const double line = lineHeight(height);
    if (titles_.empty() || line <= 0) return 0;
    const double index = std::floor((y - top(height)) / line);
    // Clamping gives a finger above or below the centred titles the first or the last one. With 26
    // titles in 600 points, y = 150 gives (150 - 118) / 14, about 2.3, and so title 2.
    return size_t(std::clamp(index, 0.0, double(titles_.size() - 1)));
  }

  void drawRect(GraphicsContext& context, Rect) override {
    const double line = lineHeight(bounds().height());
    TextAttributes attributes;
    attributes.font = Font::boldSystemFontOfSize(std::min(kIndexFontSize, line * 0.8));
    attributes.foregroundColor = tintColor();
    const Rect b = bounds();
    for (size_t i = 0; i < titles_.size(); ++i) {
      const double y = bounds().minY() + top(bounds().height()) + line * double(i);
      if (titles_[i] == TableViewIndexSearch) {
        // A magnifying glass: a ring and its handle.
        const double r = std::min(3.5, line * 0.25);
        const Point c{b.midX() - 1, y + line / 2 - 1};
        context.setStrokeColor(*tintColor());
        context.setLineWidth(1.5);
        context.strokeEllipseInRect(RectMake(c.x - r, c.y - r, 2 * r, 2 * r));
        context.beginPath();
        context.moveToPoint({c.x + r * 0.7, c.y + r * 0.7});
        context.addLineToPoint({c.x + r * 1.6, c.y + r * 1.6});
        context.strokePath();
        continue;
      }
      const Size size = sizeWithAttributes(titles_[i], attributes);
      drawAtPointWithAttributes(titles_[i], {b.midX() - size.width / 2, y + (line - size.height) / 2}, attributes);
    }
  }

  void touchesBegan(const std::vector<Touch*>& touches, const Event&) override {
    last_.reset();
    // A finger on the index is the index's, however long it rests before it moves (in the
    // window a busy frame holds its moves back): the table's own gestures, its drag and a
    // long press on the row below among them, give it up. Disabled for a moment, each one
    // that was waiting fails for this touch alone.
    if (table_) {
      for (const auto& recognizer : table_->gestureRecognizers()) {
        if (!recognizer->isEnabled() || recognizer->state() != GestureRecognizerState::Possible) continue;
        recognizer->setEnabled(false);
        recognizer->setEnabled(true);
      }
    }
    follow(touches);
  }
  void touchesMoved(const std::vector<Touch*>& touches, const Event&) override { follow(touches); }
  void touchesEnded(const std::vector<Touch*>&, const Event&) override { last_.reset(); }
  void touchesCancelled(const std::vector<Touch*>&, const Event&) override { last_.reset(); }

 private:
  friend class View;
  void follow(const std::vector<Touch*>& touches) {
    if (touches.empty() || titles_.empty() || !table_) return;
    // Measured against where the index stands now: each title scrolls the list, and the
    // frame this view was given follows only at the table's next layout, which a quick
    // drag (or a busy frame) leaves for after several moves of the finger.
    const Rect area = IndexFrameIn(*table_, table_->bounds());
    const size_t index = titleAt(touches.front()->locationInView(table_).y - area.minY(), area.height());
    // Moves within one title's line stop here, so the table scrolls once per title reached. A new
    // touch clears last_, which lets a tap on the same title scroll again.
    if (last_ == index) return;
    last_ = index;
    table_->tapSectionIndexTitle(index);
  }
  TableView* table_ = nullptr;  // the superview, which outlives it
  std::vector<std::string> titles_;
  std::optional<size_t> last_;
};

const char* AnimationName(TableViewRowAnimation animation) {
  switch (animation) {
    case TableViewRowAnimation::Fade:
      return "Fade";
    case TableViewRowAnimation::Right:
      return "Right";
    case TableViewRowAnimation::Left:
      return "Left";
    case TableViewRowAnimation::Top:
      return "Top";
    case TableViewRowAnimation::Bottom:
      return "Bottom";
    case TableViewRowAnimation::None:
      return "None";
    case TableViewRowAnimation::Middle:
      return "Middle";
    case TableViewRowAnimation::Automatic:
      return "Automatic";
  }
  return "?";
}

// The title view of a section header or footer.
std::shared_ptr<View> TitleView(const std::string& title, bool header, TableViewStyle style) {
  // The label gets tag 1, by which LayoutTitleView() finds it again. A plain header needs its
  // nearly white background because it stays in view while rows pass beneath it; a grouped one
  // lets the table's colour show.
  auto view = View::create();
  view->setBackgroundColor(style == TableViewStyle::Plain ? Color::colorWithWhiteAlpha(0.97, 1) : nullptr);
  view->setOpaque(false);
  auto label = Label::create();
  label->setText(title);
  label->setNumberOfLines(header ? 1 : 0);
  label->setFont(Font::systemFontOfSize(header && style == TableViewStyle::Plain ? 17 : 13));
  label->setTextColor(Color::colorWithWhiteAlpha(header && style == TableViewStyle::Plain ? 0 : 0.43, 1));
  label->setTag(1);
  view->addSubview(label);
  return view;
}

void LayoutTitleView(View& view, bool header, TableViewStyle style) {
  // Called for delegate views too. One without a label tagged 1 inside it keeps its own layout,
  // and a view that is itself the label found is left alone, as it cannot be placed within itself.
  auto label = std::dynamic_pointer_cast<Label>(view.viewWithTag(1));
  if (!label || label.get() == &view) return;
  const Rect b = view.bounds();
  const double margin = TableViewCell::defaultMargin();
  const Size size = label->sizeThatFits({b.width() - 2 * margin, 10000});
  double y = (b.height() - size.height) / 2;
  // A grouped header's text sits 6 points above its bottom edge, next to its rows; a footer's
  // begins 8 points down, half of the 16 that footerHeight() adds to the text.
  if (style == TableViewStyle::Grouped) y = header ? b.height() - size.height - 6 : 8;
  label->setFrame(RectMake(margin, y, b.width() - 2 * margin, size.height));
}

// Measures a footer's text for footerHeight(). The font size and the unlimited lines have to match
// what TitleView() gives a footer's label, or the text would not fit the height reserved.
double TextHeight(const std::string& text, double width) {
  auto label = Label::create();
  label->setFont(Font::systemFontOfSize(13));
  label->setNumberOfLines(0);
  label->setText(text);
  return label->sizeThatFits({width, 10000}).height;
}

}  // namespace

std::shared_ptr<TableView> TableView::create(Rect frame, TableViewStyle style) {
  std::shared_ptr<TableView> table(new TableView());
  table->style_ = style;
  table->initialize();
  table->setFrame(frame);
  return table;
}

void TableView::initialize() {
  ScrollView::initialize();
  setBackgroundColor(style_ == TableViewStyle::Grouped ? Color::colorWithRedGreenBlueAlpha(0.949, 0.949, 0.969, 1)
                                                       : Color::whiteColor());
  separatorColor_ = Color::colorWithRedGreenBlueAlpha(0.78, 0.78, 0.8, 1);
  // A list bounces however few its rows, as the platform's does.
  setAlwaysBounceVertical(true);
  // A finger that swipes a row sideways or holds a row's reorder control moves the row,
  // not the list: the list's own drag refuses exactly these (panShouldBegin).
  rowPan_ = PanGestureRecognizer::create(this, [this](GestureRecognizer&) { rowPanned(); });
  rowPan_->setMaximumNumberOfTouches(1);
  // classify() also answers for the list's own drag in panShouldBegin(). A swipe or a reorder goes
  // to this recognizer, None goes to the list, and a drag on the section index goes to neither.
  rowPan_->setShouldBegin([this](GestureRecognizer& recognizer) {
    auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
    const RowGesture gesture = classify(pan.startLocationInView(this), pan.translationInView(this));
    return gesture == RowGesture::Swipe || gesture == RowGesture::Reorder;
  });
  addGestureRecognizer(rowPan_);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  delegate_ = delegate;
  setScrollDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  measuredBefore_.clear();
  if (loaded_) {
    // Without estimates, resetting a height to kNotAsked works only together with clearing
    // rowsAsked_: computeHeightsIfNeeded() skips a section whose flag is set without looking at
    // its rows.
    for (auto& section : heights_) std::fill(section.begin(), section.end(), kNotAsked);
    std::fill(rowsAsked_.begin(), rowsAsked_.end(), 0);
    invalidateAllRows();
    setNeedsLayout();
  }
}

void TableView::setEstimatedRowHeight(double height) {
  if (height == estimatedRowHeight_) return;
  estimatedRowHeight_ = height;
  // Rows not yet measured count at the new estimate; without one every row is asked.
  std::fill(rowsAsked_.begin(), rowsAsked_.end(), 0);
  // Measured heights stay; the sums are dropped because they count unmeasured rows at the old
  // estimate.
  invalidateAllRows();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubviewAtIndex(backgroundView_, 0);
  }
  setNeedsLayout();
}

int64_t TableView::numberOfRowsInSection(int64_t section) const {
  return section >= 0 && section < numberOfSections() ? rows_[section] : 0;
}

bool TableView::hasEstimate() const {
  auto d = delegate();
  return estimatedRowHeight_ > 0 || (d && d->implementsEstimatedHeightForRow());
}

// ---- loading

void TableView::readCounts() {
  auto ds = dataSource();
  rows_.clear();
  indexTitles_.clear();
  if (ds) {
    const int64_t sections = std::max<int64_t>(0, ds->numberOfSectionsInTableView(this));
    // A negative count from the data source is taken as 0, here and in applyUpdates(), because the
    // counts size the vectors of heights.
    for (int64_t s = 0; s < sections; ++s) rows_.push_back(std::max<int64_t>(0, ds->numberOfRowsInSection(this, s)));
    indexTitles_ = ds->sectionIndexTitlesForTableView(this);
  }
  // What the rows measured stands in for them until they are measured again: work that
  // reloads a scrolled list (whenever it happens to finish) must not move what is in view.
  std::vector<std::vector<double>> before(rows_.size());
  for (size_t s = 0; s < rows_.size(); ++s) {
    const bool measured = s < heights_.size() && std::any_of(heights_[s].begin(), heights_[s].end(),
                                                             [](double h) { return h >= 0; });
    const bool measuredEarlier = s < measuredBefore_.size() && !measuredBefore_[s].empty();
    if (!measured && !measuredEarlier) continue;
    before[s].assign(rows_[s], kNotAsked);
    // Rows are matched by position. Current heights 50, unknown, 60 over earlier ones 48, 44, 61
    // give 50, 44, 60. Rows past the old counts stay kNotAsked, which estimateFor() passes over.
    for (size_t r = 0; r < before[s].size(); ++r) {
      if (s < heights_.size() && r < heights_[s].size() && heights_[s][r] >= 0) {
        before[s][r] = heights_[s][r];
      } else if (s < measuredBefore_.size() && r < measuredBefore_[s].size()) {
        before[s][r] = measuredBefore_[s][r];
      }
    }
  }
  measuredBefore_ = std::move(before);
  heights_.assign(rows_.size(), {});
  for (size_t s = 0; s < rows_.size(); ++s) heights_[s].assign(rows_[s], kNotAsked);
  headerHeights_.assign(rows_.size(), kNotAsked);
  footerHeights_.assign(rows_.size(), kNotAsked);
  rowsAsked_.assign(rows_.size(), 0);
  sectionRows_.assign(rows_.size(), {});
  sectionTopsValid_ = false;
  loaded_ = true;
  // moveRowByUser() compares this count to learn whether the data source reloaded the table inside
  // its callback.
  ++reloads_;
}

void TableView::reloadData() {
  // The rows go back to the pool: a delete button or a dragged row goes with them.
  if (reorder_) {
    const IndexPath from = reorder_->from;
    // Cleared before the delegate hears of it, so a layout or reload started from the callback
    // finds no drag to carry on.
    reorder_.reset();
    if (auto d = delegate()) d->didCancelReorderingRowAtIndexPath(this, from);
  }
  selected_.clear();
  readCounts();
  poolAllCells();
  for (auto* views : {&headerViews_, &footerViews_}) {
    for (auto& [section, view] : *views) view->removeFromSuperview();
    views->clear();
  }
  setNeedsLayout();
  endDeleteConfirmation();
}

// Takes a cell out of the table. The delegate hears before prepareForReuse(), while the cell still
// has its content. A cell with an empty identifier is not kept for reuse; the table lets go of it.
void TableView::poolCell(const std::shared_ptr<TableViewCell>& cell, IndexPath path) {
  cell->removeFromSuperview();
  if (auto d = delegate()) d->didEndDisplayingCell(this, cell.get(), path);
  cell->prepareForReuse();
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::poolAllCells() {
  // The map is emptied before the callbacks run, so the delegate sees no visible cells and cannot
  // disturb the loop by changing visible_.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [path, cell] : cells) poolCell(cell, path);
}

// ---- heights

double TableView::rowHeightFor(IndexPath path, TableViewCell* cell) {
  // The delegate's height goes before rowHeight_, and a negative value from either asks for
  // automatic sizing. Without a cell the answer is then kMeasure; with one it is the height that
  // fits the table's width, measured after the cell was told the room the index takes.
  double height = rowHeight_;
  if (auto d = delegate(); d && d->implementsHeightForRow()) height = d->heightForRowAtIndexPath(this, path);
  if (height >= 0) return height;
  if (!cell) return kMeasure;
  cell->setIndexInset(indexInset());
  return cell->fittingHeightForWidth(bounds().width());
}

double TableView::indexInset() const { return indexTitles_.empty() ? 0 : kIndexWidth; }

// Stands in for a row not measured yet: its height from before the last reload, then the
// delegate's estimate, then estimatedRowHeight_ and at last 44. The earlier measure goes first so
// that a reload leaves the rows above the view as tall as they were and the same offset keeps
// showing the same rows.
double TableView::estimateFor(IndexPath path) {
  if (path.section >= 0 && path.row >= 0 && size_t(path.section) < measuredBefore_.size() &&
      size_t(path.row) < measuredBefore_[path.section].size() && measuredBefore_[path.section][path.row] >= 0)
    return measuredBefore_[path.section][path.row];
  auto d = delegate();
  if (d && d->implementsEstimatedHeightForRow()) return d->estimatedHeightForRowAtIndexPath(this, path);
  return estimatedRowHeight_ > 0 ? estimatedRowHeight_ : 44;
}

// The delegate decides first, then a fixed height of 0 or more. The built-in heights depend on the
// style: a plain header without a title takes no room, while a grouped section keeps a gap of 18,
// or 35 above the first section, even when untitled.
double TableView::headerHeight(int64_t section) {
  if (auto d = delegate(); d && d->implementsHeightForHeader()) return d->heightForHeaderInSection(this, section);
  if (sectionHeaderHeight_ >= 0) return sectionHeaderHeight_;
  auto ds = dataSource();
  const bool titled = ds && !ds->titleForHeaderInSection(this, section).empty();
  if (style_ == TableViewStyle::Plain) return titled ? 28 : 0;
  if (titled) return section == 0 ? 55 : 38;
  return section == 0 ? 35 : 18;
}

double TableView::footerHeight(int64_t section) {
  if (auto d = delegate(); d && d->implementsHeightForFooter()) return d->heightForFooterInSection(this, section);
  if (sectionFooterHeight_ >= 0) return sectionFooterHeight_;
  auto ds = dataSource();
  const std::string title = ds ? ds->titleForFooterInSection(this, section) : std::string();
  if (style_ == TableViewStyle::Plain) return title.empty() ? 0 : 28;
  if (title.empty()) return 18;
  const double margin = TableViewCell::defaultMargin();
  // The added 16 leaves 8 points above the text, where LayoutTitleView() begins it, and 8 below.
  // Text 31.2 high gives 32 + 16 = 48.
  return std::ceil(TextHeight(title, bounds().width() - 2 * margin)) + 16;
}

// Fills in the headers and footers still marked kNotAsked and, without an estimate, the heights of
// the rows. It has to run before code that reads positions, as in relayout() and
// scrollToRowAtIndexPath(), or unknown heights would count as 0 or as estimates.
void TableView::computeHeightsIfNeeded() {
  const bool estimate = hasEstimate();
  for (int64_t s = 0; s < numberOfSections(); ++s) {
    if (headerHeights_[s] == kNotAsked) {
      headerHeights_[s] = headerHeight(s);
      sectionTopsValid_ = false;
    }
    if (footerHeights_[s] == kNotAsked) {
      footerHeights_[s] = footerHeight(s);
      sectionTopsValid_ = false;
    }
    // A section whose rows were all asked costs nothing here, however long.
    if (estimate || rowsAsked_[s]) continue;
    for (int64_t r = 0; r < rows_[s]; ++r) {
      // No cell is at hand here, so an automatic row turns into kMeasure and keeps counting at its
      // estimate until it comes into view.
      if (heights_[s][r] == kNotAsked) heights_[s][r] = rowHeightFor({s, r}, nullptr);
    }
    rowsAsked_[s] = 1;
    invalidateSectionRows(s);
  }
}

// ---- running sums of the rows' heights

void TableView::SectionRows::build() {
  // Builds a Fenwick tree in one pass: entry i holds the sum of the rows ending at row i - 1, as
  // many as the lowest set bit of i says. An entry is added to the next one that covers it.
  // Heights 10, 20, 30, 40 give entries 10, 30, 30, 100 from index 1 on.
  const size_t n = height.size();
  tree.assign(n + 1, 0);
  total = 0;
  for (size_t i = 1; i <= n; ++i) {
    tree[i] += height[i - 1];
    total += height[i - 1];
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree[parent] += tree[i];
  }
  valid = true;
}

// Changes one height by adding the difference to the entries that cover the row, about log2(n) of
// them, instead of building again. In a section of 4, row 0 touches entries 1, 2 and 4. The tree
// must be built, as its size ends the loop.
void TableView::SectionRows::set(size_t row, double h) {
  const double delta = h - height[row];
  if (delta == 0) return;
  height[row] = h;
  total += delta;
  for (size_t i = row + 1; i < tree.size(); i += i & (~i + 1)) tree[i] += delta;
}

// Sums the rows above the given one by stripping the lowest set bit. For 10, 20, 30, 40 and row 3
// it adds entry 3 (30) and entry 2 (30) for 60. A row past the end gives the total.
double TableView::SectionRows::before(size_t row) const {
  double sum = 0;
  for (size_t i = std::min(row, height.size()); i > 0; i -= i & (~i + 1)) sum += tree[i];
  return sum;
}

// Counts the rows that end at or above y, which is also the index of the row at y, by walking down
// the tree in halving steps. With 10, 20, 30, 40 and y = 35, entry 4 (100) is too much, entry 2
// (30) fits and leaves 5, entry 3 (30) does not, so the answer is 2. A y past the rows gives their
// count. Heights must not be negative.
size_t TableView::SectionRows::rowsAbove(double y) const {
  const size_t n = height.size();
  if (n == 0 || y < 0) return 0;
  size_t step = 1;
  while (step * 2 <= n) step *= 2;
  size_t pos = 0;
  double rest = y;
  for (; step > 0; step /= 2) {
    if (pos + step <= n && tree[pos + step] <= rest) {
      pos += step;
      rest -= tree[pos];
    }
  }
  return pos;
}

double TableView::countedHeight(IndexPath path) const {
  const double h = heights_[path.section][path.row];
  if (h >= 0) return h;
  // Placing rows needs heights that never go below nothing.
  return std::max(0.0, const_cast<TableView*>(this)->estimateFor(path));
}

// Builds a section's sums when they are first needed after an invalidation. The section must be in
// range. The returned reference stays good while rows are measured, since setKnownHeight() updates
// the sums in place; relayout() relies on that.
TableView::SectionRows& TableView::sectionRows(int64_t section) const {
  SectionRows& rows = sectionRows_[size_t(section)];
  if (!rows.valid) {
    rows.height.resize(size_t(rows_[section]));
    for (int64_t r = 0; r < rows_[section]; ++r) rows.height[size_t(r)] = countedHeight({section, r});
    rows.build();
  }
  return rows;
}

void TableView::invalidateSectionRows(int64_t section) {
  if (section < 0 || size_t(section) >= sectionRows_.size()) return;
  SectionRows& rows = sectionRows_[size_t(section)];
  rows.valid = false;
  rows.height.clear();
  rows.tree.clear();
  sectionTopsValid_ = false;
}

void TableView::invalidateAllRows() {
  for (int64_t s = 0; s < int64_t(sectionRows_.size()); ++s) invalidateSectionRows(s);
  sectionTopsValid_ = false;
}

// Records a measured height. Sums not built yet need no care, since building reads heights_; built
// ones are corrected in place, and the section tops are worked out again when next asked.
void TableView::setKnownHeight(IndexPath path, double height) {
  heights_[path.section][path.row] = height;
  SectionRows& rows = sectionRows_[size_t(path.section)];
  if (!rows.valid) return;
  rows.set(size_t(path.row), countedHeight(path));
  sectionTopsValid_ = false;
}

void TableView::forgetMeasuredBefore() {
  for (size_t s = 0; s < measuredBefore_.size(); ++s) {
    if (!measuredBefore_[s].empty()) invalidateSectionRows(int64_t(s));
  }
  measuredBefore_.clear();
}

double TableView::tableHeaderHeight() const { return tableHeaderView_ ? tableHeaderView_->frame().height() : 0; }

// A section's top measured from the end of the table header. The list has one more entry than
// there are sections, so sectionTop(numberOfSections()) is where the last one ends. Two sections
// with a header of 28 and 100 of rows give 0, 128, 256.
double TableView::sectionTop(int64_t section) const {
  if (!sectionTopsValid_) {
    const int64_t sections = numberOfSections();
    sectionTops_.resize(size_t(sections) + 1);
    double y = 0;
    for (int64_t s = 0; s < sections; ++s) {
      sectionTops_[size_t(s)] = y;
      y += std::max(0.0, headerHeights_[s]) + sectionRows(s).total + std::max(0.0, footerHeights_[s]);
    }
    sectionTops_[size_t(sections)] = y;
    sectionTopsValid_ = true;
  }
  return sectionTops_[size_t(section)];
}

// The section lying at y, measured like the tops; a result equal to the number of sections means y
// is past them. With tops 0, 128, 256 a y of 128 gives section 1, because an end exactly at y does
// not count as below it.
int64_t TableView::sectionEndingBelow(double y) const {
  const int64_t sections = numberOfSections();
  if (sections == 0) return 0;
  // Called for its effect: it refreshes sectionTops_.
  sectionTop(0);
  // The tops only grow: the first section whose end (the next one's top) lies below y.
  auto it = std::upper_bound(sectionTops_.begin() + 1, sectionTops_.end(), y);
  return std::min<int64_t>(sections, int64_t(it - (sectionTops_.begin() + 1)));
}

// ---- geometry

Rect TableView::rectForRowAtIndexPath(IndexPath path) const {
  if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 || path.row >= rows_[path.section]) {
    return RectNull();
  }
  const SectionRows& rows = sectionRows(path.section);
  const double y = tableHeaderHeight() + sectionTop(path.section) + std::max(0.0, headerHeights_[path.section]) +
                   rows.before(size_t(path.row));
  return RectMake(0, y, bounds().width(), rows.height[size_t(path.row)]);
}

Rect TableView::rectForSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return RectNull();
  const Rect header = rectForHeaderInSection(section);
  const Rect footer = rectForFooterInSection(section);
  return RectMake(0, header.minY(), bounds().width(), footer.maxY() - header.minY());
}

Rect TableView::rectForHeaderInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return RectNull();
  return RectMake(0, tableHeaderHeight() + sectionTop(section), bounds().width(),
                  std::max(0.0, headerHeights_[section]));
}

Rect TableView::rectForFooterInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return RectNull();
  const double y = tableHeaderHeight() + sectionTop(section) + std::max(0.0, headerHeights_[section]) +
                   sectionRows(section).total;
  return RectMake(0, y, bounds().width(), std::max(0.0, footerHeights_[section]));
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
  if (point.x < 0 || point.x >= bounds().width() || point.y < 0) return std::nullopt;
  const double y = point.y - tableHeaderHeight();
  const int64_t s = sectionEndingBelow(y);
  if (s >= numberOfSections()) return std::nullopt;
  // A point on the table header has a negative y; it lands in section 0 with inRows below 0 and
  // finds no row, as on a section header.
  const double inRows = y - sectionTop(s) - std::max(0.0, headerHeights_[s]);
  if (inRows < 0) return std::nullopt;  // on the header
  const SectionRows& rows = sectionRows(s);
  const size_t row = rows.rowsAbove(inRows);
  if (row >= rows.height.size()) return std::nullopt;  // on the footer
  return IndexPath{s, int64_t(row)};
}

// ---- layout

void TableView::setBounds(Rect bounds) {
  // Scrolling changes the origin of the bounds and not the size, so it passes through without
  // touching the heights. The old width has to be read before the base class stores the new one.
  const bool resized = bounds.size.width != this->bounds().size.width;
  ScrollView::setBounds(bounds);
  if (resized) forgetMeasuredBefore();
  if (resized && loaded_) {
    // Automatic heights depend on the width.
    if (rowHeight_ < 0) {
      for (auto& section : heights_) std::fill(section.begin(), section.end(), kNotAsked);
      std::fill(rowsAsked_.begin(), rowsAsked_.end(), 0);
      invalidateAllRows();
    }
    for (auto* heights : {&headerHeights_, &footerHeights_}) std::fill(heights->begin(), heights->end(), kNotAsked);
    sectionTopsValid_ = false;
    setNeedsLayout();
  }
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    sendSubviewToBack(backgroundView_.get());
  }
  relayout();
}

void TableView::relayout() {
  // Comes first because what follows indexes rows_ and the height lists by section, which the load
  // sizes. It also loads when a new data source or delegate has cleared loaded_.
  if (!loaded_) reloadData();
  computeHeightsIfNeeded();
  auto ds = dataSource();
  auto d = delegate();
  const Rect visible = bounds();
  const double width = visible.width();
  if (tableHeaderView_) tableHeaderView_->setFrame(RectMake(0, 0, width, tableHeaderView_->frame().height()));
  const double headerEnd = tableHeaderHeight();
  std::set<IndexPath> shown;
  // Only the rows in view are visited: the first is found through the running sums, and
  // each one measured in view moves the ones below it, as they are laid out in turn.
  int64_t first = ds ? sectionEndingBelow(visible.minY() - headerEnd) : numberOfSections();
  double y = first < numberOfSections() ? headerEnd + sectionTop(first) : 0;
  for (int64_t s = first; s < numberOfSections() && y < visible.maxY(); ++s) {
    y += std::max(0.0, headerHeights_[s]);
    SectionRows& counted = sectionRows(s);
    int64_t r = 0;
    if (y < visible.minY()) {
      // Jumps over the rows above the view. With rows of 50 beginning at 28 and the view's top at
      // 300, 272 points lie in the rows: 5 rows are passed and y becomes 278.
      r = int64_t(counted.rowsAbove(visible.minY() - y));
      y += counted.before(size_t(r));
    }
    for (; r < rows_[s] && y < visible.maxY(); ++r) {
      const IndexPath path{s, r};
      double h = heights_[s][r];
      const double guess = counted.height[size_t(r)];
      // A row that ends at or above the view's top is passed at its counted height, without a
      // cell. This can follow a first row that measured shorter than its estimate.
      if (!(y + guess > visible.minY())) {
        y += guess;
        continue;
      }
      std::shared_ptr<TableViewCell> cell;
      bool fresh = false;
      if (auto it = visible_.find(path); it != visible_.end()) {
        cell = it->second;
      } else {
        cell = ds->cellForRowAtIndexPath(this, path);
        if (!cell) {
          ns::log("TableView: the data source returned no cell for row %lld in section %lld", static_cast<long long>(r),
                  static_cast<long long>(s));
          cell = TableViewCell::create(TableViewCellStyle::Default, "");
        }
        fresh = true;
      }
      if (h < 0) {
        cell->setFrame(RectMake(0, y, width, cell->frame().height()));
        h = rowHeightFor(path, cell.get());
        if (h < 0) h = cell->fittingHeightForWidth(width);
        // Updates the sums at once, so the content size below and the tops of later sections count
        // the measured height.
        setKnownHeight(path, h);
      }
      cell->setFrame(RectMake(0, y, width, h));
      cell->setIndexInset(indexInset());
      cell->setShowsSeparator(style_ == TableViewStyle::Plain || r + 1 < rows_[s]);
      if (fresh) {
        if (d) cell->setIndentationLevel(d->indentationLevelForRowAtIndexPath(this, path));
        cell->setSelected(std::find(selected_.begin(), selected_.end(), path) != selected_.end());
        configureEditing(path, *cell);
        // The cell is filed and in the table before willDisplayCell goes out, so the delegate can
        // look it up by its path from the callback.
        visible_[path] = cell;
        // Rows lie above the background view, below everything else.
        insertSubviewAtIndex(cell, backgroundView_ ? 1 : 0);
        cell->layoutIfNeeded();
        if (d) d->willDisplayCell(this, cell.get(), path);
      }
      shown.insert(path);
      y += h;
    }
    if (r < rows_[s]) break;
    y += std::max(0.0, footerHeights_[s]);
  }
  // Cells that left the view are pooled after the new rows have been given theirs, so a cell
  // leaving in this pass serves from the next one on. The entry is erased before poolCell() tells
  // the delegate.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (shown.count(it->first)) {
      ++it;
      continue;
    }
    auto cell = it->second;
    const IndexPath path = it->first;
    it = visible_.erase(it);
    poolCell(cell, path);
  }
  double end = headerEnd + sectionTop(numberOfSections());
  if (tableFooterView_) {
    tableFooterView_->setFrame(RectMake(0, end, width, tableFooterView_->frame().height()));
    end += tableFooterView_->frame().height();
  }
  setContentSize({width, end});
  // The order matters: the drag shifts frames that the loop above has just set, and the index goes
  // last so that it ends up over the headers added before it.
  layoutReorder();
  layoutSectionViews(visible);
  layoutSectionIndex(visible);
}

void TableView::layoutSectionIndex(Rect visible) {
  if (indexTitles_.empty()) {
    if (indexView_) indexView_->removeFromSuperview();
    indexView_.reset();
    return;
  }
  if (!indexView_) indexView_ = SectionIndexView::create(this);
  static_cast<SectionIndexView&>(*indexView_).setTitles(indexTitles_);
  indexView_->setFrame(IndexFrameIn(*this, visible));
  // Over the rows and the headers that follow the scrolling.
  if (indexView_->superview().get() != this) {
    addSubview(indexView_);
  } else {
    bringSubviewToFront(indexView_.get());
  }
}

std::shared_ptr<View> TableView::sectionIndexView() const { return indexView_; }

void TableView::layoutSectionViews(Rect visible) {
  auto ds = dataSource();
  auto d = delegate();
  // A plain list keeps the header of the section at its top in view, below the bars,
  // until the next section's header pushes it up: scrolled away with its rows it would
  // leave the top of the list cut through its title.
  const double pinnedTop = visible.minY() + adjustedContentInset().top;
  // Every section's header and footer place from the sections' running tops.
  const int64_t sections = numberOfSections();
  std::vector<double> headerTops(static_cast<size_t>(sections)), footerTops(static_cast<size_t>(sections));
  const double headerEnd = tableHeaderHeight();
  for (int64_t s = 0; s < sections; ++s) {
    headerTops[size_t(s)] = headerEnd + sectionTop(s);
    footerTops[size_t(s)] = headerTops[size_t(s)] + std::max(0.0, headerHeights_[s]) + sectionRows(s).total;
  }
  const double width = bounds().width();
  for (int header = 1; header >= 0; --header) {
    auto& views = header ? headerViews_ : footerViews_;
    for (int64_t s = 0; s < sections; ++s) {
      Rect rect = header ? RectMake(0, headerTops[size_t(s)], width, std::max(0.0, headerHeights_[s]))
                         : RectMake(0, footerTops[size_t(s)], width, std::max(0.0, footerHeights_[s]));
      if (header && style_ == TableViewStyle::Plain && rect.minY() < pinnedTop) {
        const double sectionEnd = footerTops[size_t(s)] + std::max(0.0, footerHeights_[s]);
        // The header follows the top of the view but ends with its section, and the outer max()
        // keeps it from rising above its own place. For a header of 28 in a section from 100 to
        // 500, a top at 300 puts it at 300 and a top at 480 at 472, where the section's end pushes
        // it up.
        rect.origin.y = std::max(rect.minY(), std::min(pinnedTop, sectionEnd - rect.height()));
      }
      const bool onScreen = rect.height() > 0 && rect.minY() < visible.maxY() && rect.maxY() > visible.minY();
      auto it = views.find(s);
      if (!onScreen) {
        if (it != views.end()) {
          it->second->removeFromSuperview();
          views.erase(it);
        }
        continue;
      }
      if (it == views.end()) {
        std::shared_ptr<View> view;
        // The delegate's view goes before a title from the data source. If there is neither, no
        // view is kept, so both are asked again at the next layout.
        if (d) view = header ? d->viewForHeaderInSection(this, s) : d->viewForFooterInSection(this, s);
        if (!view && ds) {
          const std::string title =
              header ? ds->titleForHeaderInSection(this, s) : ds->titleForFooterInSection(this, s);
          if (!title.empty()) view = TitleView(title, header, style_);
        }
        if (!view) continue;
        it = views.emplace(s, view).first;
        addSubview(view);
        view->setFrame(rect);
        if (d) {
          if (header) {
            d->willDisplayHeaderView(this, view.get(), s);
          } else {
            d->willDisplayFooterView(this, view.get(), s);
          }
        }
      }
      it->second->setFrame(rect);
      LayoutTitleView(*it->second, header, style_);
    }
  }
}

// ---- cells

void TableView::registerCellForReuseIdentifier(const std::string& identifier, CellFactory factory) {
  registered_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  return cell;
}

// Goes from the pool to the registered factory and then to a default cell with the identifier, so
// a factory that returns null still leads to a cell. The path is not used.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier, IndexPath) {
  if (auto cell = dequeueReusableCellWithIdentifier(identifier)) return cell;
  if (auto it = registered_.find(identifier); it != registered_.end() && it->second) {
    if (auto cell = it->second(identifier)) return cell;
  }
  return TableViewCell::create(TableViewCellStyle::Default, identifier);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const {
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (const auto& [path, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (const auto& [path, cell] : visible_) out.push_back(path);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
  for (const auto& [path, c] : visible_) {
    if (c.get() == cell) return path;
  }
  return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(int64_t section) const {
  auto it = headerViews_.find(section);
  return it == headerViews_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int64_t section) const {
  auto it = footerViews_.find(section);
  return it == footerViews_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated) {
  // May run before the first layout, so it loads and asks heights itself; otherwise the row would
  // have no position yet.
  if (!loaded_) reloadData();
  computeHeightsIfNeeded();
  const Rect rect = rectForRowAtIndexPath(path);
  if (rect.isNull()) return;
  const EdgeInsets inset = adjustedContentInset();
  const double height = bounds().height();
  Point offset = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top:
      // With a row at 500, an inset of 64 and a header of 28 the offset becomes 500 - 64 - 28 =
      // 408.
      offset.y = rect.minY() - inset.top;
      // Below the header a plain list keeps at the top, not under it.
      if (style_ == TableViewStyle::Plain) offset.y -= std::max(0.0, headerHeights_[path.section]);
      break;
    case TableViewScrollPosition::Middle:
      // Puts the row's middle halfway between the insets. For a height of 600, insets of 64 and 50
      // and a middle at 1000 the offset is 1000 - 307 = 693, so the free part runs from 757 to
      // 1243.
      offset.y = rect.midY() - (height + inset.top - inset.bottom) / 2;
      break;
    case TableViewScrollPosition::Bottom:
      offset.y = rect.maxY() - height + inset.bottom;
      break;
    case TableViewScrollPosition::None:
      scrollRectToVisible(rect, animated);
      return;
  }
  offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset(offset, animated);
}

// ---- selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return *std::min_element(selected_.begin(), selected_.end());
}

void TableView::setCellSelected(IndexPath path, bool selected) {
  if (auto cell = cellForRowAtIndexPath(path)) cell->setSelected(selected);
}

// Selecting from code does not call the selection callbacks, unlike tapRow(). No path clears the
// selection. The selection holds paths, so a row out of view can be selected too; relayout() marks
// its cell when it appears.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position) {
  if (!path) {
    for (const auto& p : selected_) setCellSelected(p, false);
    selected_.clear();
    return;
  }
  if (!allowsMultipleSelection_) {
    for (const auto& p : selected_) {
      if (p != *path) setCellSelected(p, false);
    }
    selected_.clear();
  }
  if (std::find(selected_.begin(), selected_.end(), *path) == selected_.end()) selected_.push_back(*path);
  setCellSelected(*path, true);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool) {
  std::erase(selected_, path);
  setCellSelected(path, false);
}

std::optional<IndexPath> TableView::rowAtTouch(const Touch* touch) const {
  return indexPathForRowAtPoint(touch->locationInView(this));
}

// Decides what a touch will do and leaves selecting to touchesEnded(). An open delete button goes
// first, then the editing controls, which act at once, and then the row's highlight. touchedRow_
// stays empty when the touch is not to choose a row, as when the delegate refuses the highlight.
void TableView::touchesBegan(const std::vector<Touch*>& touches, const Event&) {
  touchedRow_.reset();
  closeOnLift_ = false;
  if (touches.empty()) return;
  // A touch anywhere but on the delete button (which takes its own) closes it when it
  // lifts, and does nothing else; a swipe back slides it closed instead.
  if (confirming_) {
    closeOnLift_ = true;
    return;
  }
  auto path = rowAtTouch(touches.front());
  if (!path) return;
  auto cell = cellForRowAtIndexPath(*path);
  if (cell && editing_) {
    const Point inCell = touches.front()->locationInView(cell.get());
    if (RectContainsPoint(cell->editingControlFrame(), inCell)) {
      if (cell->editingControls().style == TableViewCellEditingStyle::Insert) {
        commitEditingForRowAtIndexPath(*path);
      } else {
        showDeleteConfirmation(*path, false, 0, false);
      }
      return;
    }
    // The reorder control moves the row; it does not choose it.
    if (RectContainsPoint(cell->reorderControlFrame(), inCell)) return;
  }
  if (!allowsSelection_) return;
  auto d = delegate();
  if (d && !d->shouldHighlightRowAtIndexPath(this, *path)) return;
  touchedRow_ = path;
  if (cell) cell->setHighlighted(true);
}

void TableView::touchesMoved(const std::vector<Touch*>&, const Event&) {}

void TableView::touchesEnded(const std::vector<Touch*>& touches, const Event&) {
  if (std::exchange(closeOnLift_, false)) endDeleteConfirmation();
  auto path = std::exchange(touchedRow_, std::nullopt);
  if (!path) return;
  if (auto cell = cellForRowAtIndexPath(*path)) cell->setHighlighted(false);
  if (!touches.empty() && rowAtTouch(touches.front()) != path) return;
  tapRow(*path);
}

void TableView::touchesCancelled(const std::vector<Touch*>&, const Event&) {
  // The list's drag closes the delete button; the row's own swipe slides it.
  if (std::exchange(closeOnLift_, false) && rowPan_->state() != GestureRecognizerState::Began) endDeleteConfirmation();
  auto path = std::exchange(touchedRow_, std::nullopt);
  if (!path) return;
  if (auto cell = cellForRowAtIndexPath(*path)) cell->setHighlighted(false);
}

// Selects or deselects for the user, with the delegate's will and did callbacks around it. The
// will callbacks may answer another path, which is then used, or none to refuse. Without a
// delegate the tapped path stands.
void TableView::tapRow(IndexPath path) {
  // Holds the table for the length of the call, since a delegate may drop the last other reference
  // to it.
  auto keep = shared_from_this();
  auto d = delegate();
  if (allowsMultipleSelection_ && std::find(selected_.begin(), selected_.end(), path) != selected_.end()) {
    std::optional<IndexPath> target = d ? d->willDeselectRowAtIndexPath(this, path) : path;
    if (!target) return;
    deselectRowAtIndexPath(*target, false);
    if (d) d->didDeselectRowAtIndexPath(this, *target);
    return;
  }
  std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(this, path) : path;
  if (!target) return;
  if (!allowsMultipleSelection_) {
    // A copy, because deselectRowAtIndexPath() erases from selected_ while this loop runs.
    const auto previous = selected_;
    for (const auto& p : previous) {
      if (p == *target) continue;
      deselectRowAtIndexPath(p, false);
      if (d) d->didDeselectRowAtIndexPath(this, p);
    }
  }
  if (std::find(selected_.begin(), selected_.end(), *target) == selected_.end()) selected_.push_back(*target);
  setCellSelected(*target, true);
  if (d) d->didSelectRowAtIndexPath(this, *target);
}

// ---- editing

void TableView::setEditing(bool editing, bool animated) {
  // The mode is stored even while a swipe holds a row open; endDeleteConfirmation() and
  // deletePressed() call this again afterwards so that the rows catch up.
  editing_ = editing;
  // A screen that enters edit mode for a swipe leaves the other rows as they are.
  if (confirmingBySwipe_) return;
  if (!editing) endDeleteConfirmation();
  for (const auto& [path, cell] : visible_) {
    cell->setEditing(editing, animated);
    configureEditing(path, *cell);
  }
}

// Gives a cell the controls for its row. Outside edit mode it gets the default set, which replaces
// what a reused cell carried. In edit mode the data source says whether the row may be edited or
// moved, and without a delegate the style of an editable row is Delete.
void TableView::configureEditing(IndexPath path, TableViewCell& cell) {
  const bool editing = editing_ && !confirmingBySwipe_;
  cell.setEditing(editing);
  TableViewCell::EditingControls controls;
  if (editing) {
    auto ds = dataSource();
    auto d = delegate();
    if (ds && ds->canEditRowAtIndexPath(this, path)) {
      controls.style = d ? d->editingStyleForRowAtIndexPath(this, path) : TableViewCellEditingStyle::Delete;
    }
    controls.indents = !d || d->shouldIndentWhileEditingRowAtIndexPath(this, path);
    controls.movable = cell.showsReorderControl() && ds && ds->canMoveRowAtIndexPath(this, path);
  }
  cell.setEditingControls(controls);
}

void TableView::commitEditingForRowAtIndexPath(IndexPath path) {
  auto ds = dataSource();
  if (!ds || !ds->canEditRowAtIndexPath(this, path)) return;
  auto d = delegate();
  const TableViewCellEditingStyle style =
      d ? d->editingStyleForRowAtIndexPath(this, path) : TableViewCellEditingStyle::Delete;
  if (style != TableViewCellEditingStyle::None) ds->commitEditingStyle(this, style, path);
}

std::optional<IndexPath> TableView::rowBeingReordered() const {
  return reorder_ ? std::optional<IndexPath>(reorder_->from) : std::nullopt;
}

// Decides whose a drag is, by where it started and which way it went. The order of the checks
// counts: the section index covers the rows beneath it, the reorder control takes movement in
// either direction, and after these the direction decides.
TableView::RowGesture TableView::classify(Point start, Point translation) const {
  // Where the index stands now, as start is measured now: a scroll the index made since
  // the last layout moved both alike.
  if (indexView_ && indexView_->superview().get() == this && RectContainsPoint(IndexFrameIn(*this, bounds()), start))
    return RowGesture::Index;
  const std::optional<IndexPath> path = indexPathForRowAtPoint(start);
  auto cell = path ? cellForRowAtIndexPath(*path) : nullptr;
  if (!cell) return RowGesture::None;
  const Point inCell = convertPointToView(start, cell.get());
  if (editing_ && !confirmingBySwipe_ && RectContainsPoint(cell->reorderControlFrame(), inCell))
    return RowGesture::Reorder;
  // Movement must be more sideways than vertical: 10 across and 10 down is None and scrolls the
  // list, 11 across and 10 down can swipe.
  if (std::abs(translation.x) <= std::abs(translation.y)) return RowGesture::None;
  // Sideways: the row with its button open slides back or further; another row uncovers
  // its delete button when it has one and the table is not editing.
  if (confirming_ == path && confirmingBySwipe_) return RowGesture::Swipe;
  if (confirming_ || editing_) return RowGesture::None;
  auto ds = dataSource();
  auto d = delegate();
  if (!ds || !ds->canEditRowAtIndexPath(const_cast<TableView*>(this), *path)) return RowGesture::None;
  const TableViewCellEditingStyle style = d ? d->editingStyleForRowAtIndexPath(const_cast<TableView*>(this), *path)
                                            : TableViewCellEditingStyle::Delete;
  return style == TableViewCellEditingStyle::Delete ? RowGesture::Swipe : RowGesture::None;
}

bool TableView::panShouldBegin() {
  if (!ScrollView::panShouldBegin()) return false;
  auto pan = panGestureRecognizer();
  return classify(pan->startLocationInView(this), pan->translationInView(this)) == RowGesture::None;
}

// Handles the row gesture from start to end. The kind is settled once, when the gesture begins,
// and kept in rowGesture_ for the later calls. The reorder and the swipe branch both check that
// their state still exists, because a reload or an update may have ended it in between.
void TableView::rowPanned() {
  auto keep = shared_from_this();
  const GestureRecognizerState state = rowPan_->state();
  const Point finger = rowPan_->locationInView(this);
  if (state == GestureRecognizerState::Began) {
    // The start is used and not the finger's present place, which may have left the row by the
    // time the recognizer begins.
    const Point start = rowPan_->startLocationInView(this);
    rowGesture_ = classify(start, rowPan_->translationInView(this));
    const std::optional<IndexPath> path = indexPathForRowAtPoint(start);
    if (!path) {
      rowGesture_ = RowGesture::None;
      return;
    }
    if (rowGesture_ == RowGesture::Reorder) {
      endDeleteConfirmation();
      const Rect rect = rectForRowAtIndexPath(*path);
      // The third value is how far below the row's top the finger took hold, the fourth the row's
      // top. Taken at 230 on a row at 200 the hold is 30, so a finger at 300 puts the row at 270.
      reorder_ = Reorder{*path, *path, start.y - rect.minY(), rect.minY()};
      if (auto d = delegate()) d->willBeginReorderingRowAtIndexPath(this, *path);
    } else if (rowGesture_ == RowGesture::Swipe) {
      auto cell = cellForRowAtIndexPath(*path);
      // A swipe on an open row goes on from where the row stands: open at -80 and moved 30 to the
      // right, it is at -50.
      swipeStart_ = cell && confirming_ == path ? cell->slide_ : 0;
      if (confirming_ != path) showDeleteConfirmation(*path, true, 0, true);
    }
  }
  switch (rowGesture_) {
    case RowGesture::Reorder: {
      if (!reorder_) return;
      if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
        const IndexPath from = reorder_->from;
        const Rect first = rectForRowAtIndexPath({from.section, 0});
        const Rect last = rectForRowAtIndexPath({from.section, rows_[from.section] - 1});
        const double height = rectForRowAtIndexPath(from).height();
        // Keeps the dragged row inside its section, from the first row's top to where its bottom
        // meets the last row's.
        reorder_->top = std::clamp(finger.y - reorder_->grab, first.minY(), last.maxY() - height);
        // The place proposed: after every other row of the section whose middle the
        // dragged row's has reached, going down, or not passed, going up. Held against
        // the top the dragged row's middle is the first row's, and it must still take
        // the first place (as held against the bottom it takes the last).
        // The middles only grow down the section, so each side is counted by a search.
        const double middle = reorder_->top + height / 2;
        auto midOf = [this, &from](int64_t r) { return rectForRowAtIndexPath({from.section, r}).midY(); };
        auto countBelow = [&](int64_t lo, int64_t hi, bool orEqual) {
          // How many of the rows lo..hi-1 have their middle above (or at) the dragged row's.
          int64_t a = lo, b = hi;
          while (a < b) {
            const int64_t m = a + (b - a) / 2;
            const double other = midOf(m);
            if (orEqual ? other <= middle : other < middle) {
              a = m + 1;
            } else {
              b = m;
            }
          }
          return a - lo;
        };
        // Rows above count when their middle is strictly above, rows below when it is at or above.
        // With rows of 50 from 0, row 1 dragged to a top of 100 has its middle at 125: row 0 (25)
        // and row 2 (125) count, so it goes to row 2.
        const int64_t row = countBelow(0, from.row, false) + countBelow(from.row + 1, rows_[from.section], true);
        IndexPath to{from.section, row};
        if (auto d = delegate()) to = d->targetIndexPathForMoveFromRowAtIndexPath(this, from, to);
        reorder_->to = to;
        setNeedsLayout();
        layoutIfNeeded();
        return;
      }
      // The drag is copied and ended before the callbacks, so a reload inside them does not report
      // it as cancelled too.
      const Reorder done = *reorder_;
      reorder_.reset();
      auto d = delegate();
      if (state == GestureRecognizerState::Ended && done.to != done.from) {
        moveRowByUser(done.from, done.to);
        if (d) d->didEndReorderingRowAtIndexPath(this, done.to);
      } else if (d) {
        d->didCancelReorderingRowAtIndexPath(this, done.from);
      }
      setNeedsLayout();
      return;
    }
    case RowGesture::Swipe: {
      if (!confirming_ || !confirmingBySwipe_) return;
      auto cell = cellForRowAtIndexPath(*confirming_);
      auto d = delegate();
      const std::string title =
          d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(this, *confirming_) : std::string("Delete");
      const double width = TableViewCell::deleteButtonWidth(title);
      // For a button 80 wide the row may go from -120 to 0; it does not slide to the right.
      const double offset = std::clamp(swipeStart_ + rowPan_->translationInView(this).x, -width * kSwipeOvershoot, 0.0);
      if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
        showDeleteConfirmation(*confirming_, true, offset, true);
      } else if (state == GestureRecognizerState::Ended && offset <= -width * kSwipeOpenShare) {
        // With a button 80 wide, a row released at -40 or further snaps to -80 and stays open; at
        // less it closes, as it does when the gesture is cancelled.
        showDeleteConfirmation(*confirming_, true, -width, false);
      } else {
        endDeleteConfirmation();
      }
      return;
    }
    case RowGesture::None:
    case RowGesture::Index:
      return;
  }
}

// Opens a row's delete button or moves the row of an open one. The state changes even when the row
// has no cell in view. For a swipe the delegate hears willBeginEditing once, at the opening, and
// not at the later slides. Unless sliding, the offset given is ignored and the row opens to the
// button's full width.
void TableView::showDeleteConfirmation(IndexPath path, bool bySwipe, double offset, bool sliding) {
  if (confirming_ && confirming_ != path) endDeleteConfirmation();
  auto d = delegate();
  const bool opening = !confirming_;
  confirming_ = path;
  if (opening) {
    confirmingBySwipe_ = bySwipe;
    if (bySwipe && d) d->willBeginEditingRowAtIndexPath(this, path);
  }
  auto cell = cellForRowAtIndexPath(path);
  if (!cell) return;
  const std::string title =
      d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(this, path) : std::string("Delete");
  if (!sliding) offset = -TableViewCell::deleteButtonWidth(title);
  // The action is handed to the cell, so a weak reference prevents it from holding the table that
  // holds the cell.
  std::weak_ptr<View> weak = weak_from_this();
  cell->slideToDelete(offset, title,
                      [weak, path] {
                        if (auto table = std::static_pointer_cast<TableView>(weak.lock())) table->deletePressed(path);
                      },
                      sliding);
}

// The data source commits before the delegate hears that a swipe's editing ended, and setEditing()
// then brings the rows in line with the present mode.
void TableView::deletePressed(IndexPath path) {
  if (confirming_ != path) return;
  auto keep = shared_from_this();
  const bool bySwipe = std::exchange(confirmingBySwipe_, false);
  confirming_.reset();
  if (auto cell = cellForRowAtIndexPath(path)) cell->slideToDelete(0, "", nullptr, false);
  // The button is gone before the data source answers, so a reload in its commit finds no
  // open row to close.
  auto ds = dataSource();
  auto d = delegate();
  if (ds && ds->canEditRowAtIndexPath(this, path)) ds->commitEditingStyle(this, TableViewCellEditingStyle::Delete, path);
  if (bySwipe && d) d->didEndEditingRowAtIndexPath(this, path);
  setEditing(editing_);
}

void TableView::endDeleteConfirmation() {
  if (!confirming_) return;
  auto keep = shared_from_this();
  // The state is cleared before the callbacks, so a nested call from the delegate returns at the
  // check above and does not report the end twice.
  const IndexPath path = *std::exchange(confirming_, std::nullopt);
  const bool bySwipe = std::exchange(confirmingBySwipe_, false);
  if (auto cell = cellForRowAtIndexPath(path)) cell->slideToDelete(0, "", nullptr, false);
  if (bySwipe) {
    if (auto d = delegate()) d->didEndEditingRowAtIndexPath(this, path);
    // Rows the swipe left alone show the edit mode the screen is in now.
    setEditing(editing_);
  }
}

void TableView::userMovedRow(IndexPath from, IndexPath to) {
  auto ds = dataSource();
  if (!ds || from == to) return;
  if (from.section < 0 || from.section >= numberOfSections() || from.row < 0 || from.row >= rows_[from.section]) return;
  if (to.section < 0 || to.section >= numberOfSections()) return;
  if (!ds->canMoveRowAtIndexPath(this, from)) return;
  moveRowByUser(from, to);
}

// The data source changes its model first, then the table shifts its own lists to match, so no
// reload is needed. The height, the cells in view and the selection travel with their rows.
void TableView::moveRowByUser(IndexPath from, IndexPath to) {
  auto ds = dataSource();
  if (!ds) return;
  const uint64_t reloads = reloads_;
  ds->moveRowAtIndexPath(this, from, to);
  // A data source that reloaded the table meanwhile has said what the rows are.
  if (reloads_ != reloads || from.section >= numberOfSections() || to.section >= numberOfSections() ||
      from.row >= rows_[from.section])
    return;
  const double h = heights_[from.section][from.row];
  heights_[from.section].erase(heights_[from.section].begin() + from.row);
  --rows_[from.section];
  // Clamped after the row was taken out: moving within a section of 5 leaves 4, so a target of 4
  // puts the row last.
  to.row = std::clamp<int64_t>(to.row, 0, rows_[to.section]);
  heights_[to.section].insert(heights_[to.section].begin() + to.row, h);
  forgetMeasuredBefore();
  ++rows_[to.section];
  invalidateSectionRows(from.section);
  invalidateSectionRows(to.section);
  // The rows keep their cells, as the finger left them: a data source that updates its
  // model later (or reloads once the move is over) is not asked for the moved rows now.
  auto after = [from, to](IndexPath path) {
    // The removal is counted before the insertion. Moving row 1 to 3 turns row 2 into 1 and row 3
    // into 2, while row 4 becomes 3 and then 4 again.
    if (path == from) return to;
    if (path.section == from.section && path.row > from.row) --path.row;
    if (path.section == to.section && path.row >= to.row) ++path.row;
    return path;
  };
  // A second map, because writing new keys into visible_ could overwrite cells not yet moved.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  for (auto& [path, cell] : visible_) moved[after(path)] = cell;
  visible_ = std::move(moved);
  for (IndexPath& path : selected_) path = after(path);
  setNeedsLayout();
}

// Shows a drag in progress by shifting frames alone; rows_, heights_ and the paths stay as they
// are until the row is dropped. It has to follow relayout()'s loop, which puts the cells back in
// their own places.
void TableView::layoutReorder() {
  if (!reorder_) return;
  const IndexPath from = reorder_->from;
  const IndexPath to = reorder_->to;
  const double height = rectForRowAtIndexPath(from).height();
  for (const auto& [path, cell] : visible_) {
    if (path == from) continue;
    if (path.section != from.section || to.section != from.section) continue;
    Rect frame = rectForRowAtIndexPath(path);
    // The rows between the old place and the new one close up behind the dragged row.
    if (to.row > from.row && path.row > from.row && path.row <= to.row) frame.origin.y -= height;
    // Dragging row 4 to 1 moves rows 1 to 3 down by the dragged row's height.
    if (to.row < from.row && path.row >= to.row && path.row < from.row) frame.origin.y += height;
    frame.size.width = cell->frame().width();
    cell->setFrame(frame);
  }
  if (auto cell = cellForRowAtIndexPath(from)) {
    Rect frame = cell->frame();
    frame.origin.y = reorder_->top;
    cell->setFrame(frame);
    bringSubviewToFront(cell.get());
  }
}

// The data source translates a title into a section, since the two need not correspond one to one;
// a section out of range is ignored. Heights are filled in first, as rectForSection() reads them.
void TableView::tapSectionIndexTitle(size_t index) {
  auto ds = dataSource();
  if (!ds || index >= indexTitles_.size()) return;
  const int64_t section = ds->sectionForSectionIndexTitle(this, indexTitles_[index], static_cast<int64_t>(index));
  if (section < 0 || section >= numberOfSections()) return;
  computeHeightsIfNeeded();
  Point offset = contentOffset();
  offset.y = std::clamp(rectForSection(section).minY() - adjustedContentInset().top, minimumContentOffset().y,
                        maximumContentOffset().y);
  setContentOffset(offset);
}

// ---- updates

void TableView::beginUpdates() { ++updateDepth_; }

// The outermost call applies what was gathered; a call without a matching beginUpdates() is
// ignored. The list is moved out first, so updates begun from a callback during applyUpdates()
// start a list of their own.
void TableView::endUpdates() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  auto updates = std::move(pending_);
  pending_.clear();
  applyUpdates(std::move(updates));
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  beginUpdates();
  try {
    if (updates) updates();
  } catch (...) {
    // An exception from the block discards what was gathered and resets the depth, also that of
    // enclosing batches, so that later updates do not wait for an end that will not come.
    pending_.clear();
    updateDepth_ = 0;
    throw;
  }
  endUpdates();
  // Queued on the main queue and not called here. When endUpdates() throws, this is not reached
  // and the completion does not run.
  if (completion) dispatch::async(dispatch::mainQueue(), [completion] { completion(true); });
}

void TableView::record(Update update) {
  beginUpdates();
  pending_.push_back(update);
  endUpdates();
}

// A single call is a batch of its own, applied at endUpdates(); inside another batch it just adds
// to the list. Insertions use row numbers after the batch, deletions and reloads those before it,
// whatever the order of the calls.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  beginUpdates();
  for (const auto& p : paths) pending_.push_back({Update::InsertRow, p, {}, animation});
  endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  beginUpdates();
  for (const auto& p : paths) pending_.push_back({Update::DeleteRow, p, {}, animation});
  endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  beginUpdates();
  for (const auto& p : paths) pending_.push_back({Update::ReloadRow, p, {}, animation});
  endUpdates();
}

void TableView::moveRowAtIndexPath(IndexPath from, IndexPath to) {
  record({Update::MoveRow, from, to, TableViewRowAnimation::None});
}

void TableView::insertSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation) {
  beginUpdates();
  for (int64_t s : sections) pending_.push_back({Update::InsertSection, {s, 0}, {}, animation});
  endUpdates();
}

void TableView::deleteSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation) {
  beginUpdates();
  for (int64_t s : sections) pending_.push_back({Update::DeleteSection, {s, 0}, {}, animation});
  endUpdates();
}

void TableView::reloadSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation) {
  beginUpdates();
  for (int64_t s : sections) pending_.push_back({Update::ReloadSection, {s, 0}, {}, animation});
  endUpdates();
}

// Brings the table from the old counts to the data source's new ones. The checks, which throw
// InconsistencyError, come before the table's lists change; then heights, sums, cells, selection
// and an open delete button are carried over to the rows' new places. Whatever has no new place is
// dropped.
void TableView::applyUpdates(std::vector<Update> updates) {
  if (!loaded_) {
    // Nothing shown yet: the first layout reads everything anyway.
    reloadData();
    return;
  }
  auto ds = dataSource();
  const std::vector<int64_t> oldRows = rows_;
  const int64_t oldSections = numberOfSections();
  std::set<int64_t> deletedSections, insertedSections, reloadedSections;
  for (const auto& u : updates) {
    if (u.kind == Update::DeleteSection || u.kind == Update::ReloadSection) {
      if (u.path.section < 0 || u.path.section >= oldSections) {
        throw InconsistencyError(
            ns::format("attempt to %s section %lld, but there are only %lld sections before the update",
                       u.kind == Update::DeleteSection ? "delete" : "reload", static_cast<long long>(u.path.section),
                       static_cast<long long>(oldSections)));
      }
      (u.kind == Update::DeleteSection ? deletedSections : reloadedSections).insert(u.path.section);
    }
    if (u.kind == Update::InsertSection) insertedSections.insert(u.path.section);
  }
  std::vector<int64_t> newRows;
  int64_t newSections = 0;
  if (ds) {
    newSections = std::max<int64_t>(0, ds->numberOfSectionsInTableView(this));
    for (int64_t s = 0; s < newSections; ++s)
      newRows.push_back(std::max<int64_t>(0, ds->numberOfRowsInSection(this, s)));
  }
  const int64_t expectedSections =
      oldSections - static_cast<int64_t>(deletedSections.size()) + static_cast<int64_t>(insertedSections.size());
  if (newSections != expectedSections) {
    throw InconsistencyError(ns::format(
        "Invalid update: invalid number of sections. The number of sections contained in the table view after the "
        "update (%lld) must be equal to the number of sections contained in the table view before the update (%lld), "
        "plus or minus the number of sections inserted or deleted (%zu inserted, %zu deleted).",
        static_cast<long long>(newSections), static_cast<long long>(oldSections), insertedSections.size(),
        deletedSections.size()));
  }
  for (int64_t s : insertedSections) {
    if (s < 0 || s >= newSections) {
      throw InconsistencyError(
          ns::format("attempt to insert section %lld but there are only %lld sections after the update",
                     static_cast<long long>(s), static_cast<long long>(newSections)));
    }
  }
  // Old surviving sections map in order onto the new sections that were not inserted.
  std::map<int64_t, int64_t> sectionMap;
  {
    // t walks the new numbers and steps over the inserted ones. With 3 old sections, 0 deleted and
    // 1 inserted, old 1 becomes 0 and old 2 stays 2.
    int64_t t = 0;
    for (int64_t s = 0; s < oldSections; ++s) {
      if (deletedSections.count(s)) continue;
      while (insertedSections.count(t)) ++t;
      sectionMap[s] = t++;
    }
  }
  std::map<int64_t, int64_t> newToOld;
  for (const auto& [s, t] : sectionMap) newToOld[t] = s;

  std::vector<std::vector<double>> heights(newSections);
  std::vector<SectionRows> counted(static_cast<size_t>(newSections));
  std::vector<char> asked(static_cast<size_t>(newSections), 0);
  // Where each old section's rows that keep their content went: a section left alone
  // keeps every row in place; a changed one lists its rows' new places (-1: gone).
  struct SectionMove {
    int64_t to = -1;
    bool same = false;
    std::vector<int64_t> rows;
  };
  std::vector<SectionMove> moves(static_cast<size_t>(oldSections));
  // Gives a row's place after the updates, or nothing when the row was deleted or reloaded or its
  // section went.
  auto after = [&moves](IndexPath path) -> std::optional<IndexPath> {
    if (path.section < 0 || size_t(path.section) >= moves.size()) return std::nullopt;
    const SectionMove& move = moves[size_t(path.section)];
    if (move.to < 0) return std::nullopt;
    if (move.same) return IndexPath{move.to, path.row};
    if (path.row < 0 || size_t(path.row) >= move.rows.size() || move.rows[size_t(path.row)] < 0) return std::nullopt;
    return IndexPath{move.to, move.rows[size_t(path.row)]};
  };
  for (int64_t t = 0; t < newSections; ++t) {
    auto found = newToOld.find(t);
    if (found == newToOld.end()) {
      heights[t].assign(newRows[t], kNotAsked);
      continue;
    }
    const int64_t s = found->second;
    // Deleted rows go by old numbers and are looked up under s, inserted ones by new numbers and
    // under t, as the two may differ for the same section.
    std::set<int64_t> deleted, inserted;
    int64_t movedIn = 0, movedOut = 0;
    for (const auto& u : updates) {
      if (u.kind == Update::DeleteRow && u.path.section == s) {
        if (u.path.row < 0 || u.path.row >= oldRows[s]) {
          throw InconsistencyError(ns::format(
              "attempt to delete row %lld from section %lld which only contains %lld rows before the update",
              static_cast<long long>(u.path.row), static_cast<long long>(s), static_cast<long long>(oldRows[s])));
        }
        deleted.insert(u.path.row);
      }
      if (u.kind == Update::ReloadRow && u.path.section == s && (u.path.row < 0 || u.path.row >= oldRows[s])) {
        throw InconsistencyError(ns::format(
            "attempt to reload row %lld from section %lld which only contains %lld rows before the update",
            static_cast<long long>(u.path.row), static_cast<long long>(s), static_cast<long long>(oldRows[s])));
      }
      if (u.kind == Update::InsertRow && u.path.section == t) {
        if (u.path.row < 0 || u.path.row >= newRows[t]) {
          throw InconsistencyError(
              ns::format("attempt to insert row %lld into section %lld, but there are only %lld rows in section %lld "
                         "after the update",
                         static_cast<long long>(u.path.row), static_cast<long long>(t),
                         static_cast<long long>(newRows[t]), static_cast<long long>(t)));
        }
        inserted.insert(u.path.row);
      }
      // A move counts as a deletion in its old section and an insertion in its new one, so one
      // within a section leaves the count unchanged. movedIn and movedOut are kept for the error
      // text.
      if (u.kind == Update::MoveRow) {
        if (u.path.section == s) {
          deleted.insert(u.path.row);
          ++movedOut;
        }
        if (u.to.section == t) {
          inserted.insert(u.to.row);
          ++movedIn;
        }
      }
    }
    const int64_t plainDeleted = static_cast<int64_t>(deleted.size()) - movedOut;
    const int64_t plainInserted = static_cast<int64_t>(inserted.size()) - movedIn;
    // For example, 5 old rows with 2 deleted and 1 inserted must make 4.
    if (newRows[t] != oldRows[s] - static_cast<int64_t>(deleted.size()) + static_cast<int64_t>(inserted.size())) {
      throw InconsistencyError(ns::format(
          "Invalid update: invalid number of rows in section %lld. The number of rows contained in an existing section "
          "after the update (%lld) must be equal to the number of rows contained in that section before the update "
          "(%lld), plus or minus the number of rows inserted or deleted from that section (%lld inserted, %lld "
          "deleted) and plus or minus the number of rows moved into or out of that section (%lld moved in, %lld moved "
          "out).",
          static_cast<long long>(t), static_cast<long long>(newRows[t]), static_cast<long long>(oldRows[s]),
          static_cast<long long>(plainInserted), static_cast<long long>(plainDeleted), static_cast<long long>(movedIn),
          static_cast<long long>(movedOut)));
    }
    // Checked like the others but carried over like a new section: its entry in moves keeps to =
    // -1, so its cells are pooled and its selection is dropped.
    if (reloadedSections.count(s)) {
      heights[t].assign(newRows[t], kNotAsked);
      continue;
    }
    std::set<int64_t> reloaded;
    for (const auto& u : updates) {
      if (u.kind == Update::ReloadRow && u.path.section == s) reloaded.insert(u.path.row);
    }
    if (deleted.empty() && inserted.empty() && reloaded.empty()) {
      // Taken over below, once every section has been checked.
      moves[size_t(s)] = {t, true, {}};
      continue;
    }
    heights[t].assign(newRows[t], kNotAsked);
    SectionMove& move = moves[size_t(s)];
    move.to = t;
    move.rows.assign(size_t(oldRows[s]), -1);
    // Two counters walk the old and the new rows side by side. With 4 old rows, row 1 deleted and
    // row 0 inserted, new row 0 is unknown and old rows 0, 2 and 3 become 1, 2 and 3.
    int64_t oldRow = 0;
    for (int64_t newRow = 0; newRow < newRows[t]; ++newRow) {
      if (inserted.count(newRow)) continue;
      while (deleted.count(oldRow)) ++oldRow;
      // A reloaded row keeps its turn in the count but loses its height and its place in
      // move.rows, so its cell is pooled and the data source is asked for another when the row is
      // in view.
      if (!reloaded.count(oldRow)) {
        heights[t][newRow] = heights_[s][oldRow];
        move.rows[size_t(oldRow)] = newRow;
      }
      ++oldRow;
    }
  }

  // A section the updates leave alone keeps its heights and their sums as they are: a
  // long list beside a short one that changes is not gone through again.
  for (size_t s = 0; s < moves.size(); ++s) {
    if (!moves[s].same) continue;
    const size_t t = size_t(moves[s].to);
    heights[t] = std::move(heights_[s]);
    asked[t] = rowsAsked_[s];
    const bool measuredEarlier = s < measuredBefore_.size() && !measuredBefore_[s].empty();
    // Sums that counted with heights from before the last reload are not taken over, because
    // measuredBefore_ is emptied below and they would no longer agree with it.
    if (!measuredEarlier) counted[t] = std::move(sectionRows_[s]);
  }

  // Cells of rows that keep their content move along; the rest go to the pool.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [path, cell] : cells) {
    if (std::optional<IndexPath> moved = after(path)) {
      visible_[*moved] = cell;
    } else {
      poolCell(cell, path);
    }
  }
  std::vector<IndexPath> selected;
  for (const auto& p : selected_) {
    if (std::optional<IndexPath> moved = after(p)) selected.push_back(*moved);
  }
  selected_ = std::move(selected);
  if (reorder_) {
    // The rows changed under the finger: the drag is off.
    const IndexPath from = reorder_->from;
    reorder_.reset();
    if (auto d = delegate()) d->didCancelReorderingRowAtIndexPath(this, from);
  }
  std::optional<IndexPath> confirmingAfter;
  if (confirming_) {
    confirmingAfter = after(*confirming_);
  }
  for (auto* views : {&headerViews_, &footerViews_}) {
    for (auto& [section, view] : *views) view->removeFromSuperview();
    views->clear();
  }
  rows_ = std::move(newRows);
  heights_ = std::move(heights);
  // The rows moved: what they measured before the last reload no longer lines up.
  measuredBefore_.clear();
  headerHeights_.assign(rows_.size(), kNotAsked);
  footerHeights_.assign(rows_.size(), kNotAsked);
  rowsAsked_ = std::move(asked);
  sectionRows_ = std::move(counted);
  sectionTopsValid_ = false;

  lastUpdates_.clear();
  static const char* const kNames[] = {"insert",        "delete",        "reload",       "move",
                                       "insertSection", "deleteSection", "reloadSection"};
  // The kind is the index into kNames, so the names must keep the order of Update's kinds. Lines
  // read like "insert 0.3 Fade" or "move 0.1 -> 0.4"; a section update has row 0.
  for (const auto& u : updates) {
    std::string line = ns::format("%s %lld.%lld", kNames[u.kind], static_cast<long long>(u.path.section),
                                  static_cast<long long>(u.path.row));
    if (u.kind == Update::MoveRow) {
      line += ns::format(" -> %lld.%lld", static_cast<long long>(u.to.section), static_cast<long long>(u.to.row));
    } else {
      line += std::string(" ") + AnimationName(u.animation);
    }
    lastUpdates_.push_back(std::move(line));
  }
  setNeedsLayout();
  // A delete button stays on its row while the row stays; a row that went takes it along.
  if (confirmingAfter) {
    confirming_ = confirmingAfter;
  } else {
    // confirming_ still holds the old path, so after a swipe the delegate hears the end for the
    // place the row had before. With no button open this returns at once.
    endDeleteConfirmation();
  }
}

// ---- the controller

std::shared_ptr<TableViewController> TableViewController::create(TableViewStyle style) {
  return make<TableViewController>(style);
}

std::shared_ptr<TableView> TableViewController::tableView() { return std::dynamic_pointer_cast<TableView>(view()); }

void TableViewController::setTableView(std::shared_ptr<TableView> tableView) {
  setView(tableView);
  if (!tableView) return;
  // The controller is both data source and delegate. The table takes both as weak pointers, so
  // this makes no ownership cycle; shared_from_this() requires that a shared_ptr already owns the
  // controller.
  auto self = std::dynamic_pointer_cast<TableViewController>(shared_from_this());
  tableView->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
}

void TableViewController::loadView() { setTableView(TableView::create(Screen::mainScreen()->bounds(), style_)); }

void TableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto table = tableView();
  if (table && clearsSelection_) {
    // Clears what was still selected from the last time the screen was shown; the delegate is not
    // told, as deselectRowAtIndexPath() does not call it.
    for (const auto& path : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(path, animated);
  }
}

void TableViewController::setEditing(bool editing, bool animated) {
  ViewController::setEditing(editing, animated);
  if (auto table = tableView()) table->setEditing(editing, animated);
}

}  // namespace ui
