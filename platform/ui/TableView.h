// A scrolling list of rows in sections, with the call order the application's table
// screens rely on:
// - reloadData clears the selection, reads the section and row counts at once and pools
//   the visible cells. The next layout pass (without an estimate) reads every row's
//   height, then for each visible row in order calls cellForRowAtIndexPath, sets its
//   frame and calls willDisplayCell; the visible headers and footers follow.
// - With an estimated row height, rows not yet laid out count at the estimate; a row's
//   height is measured (after its cellForRowAtIndexPath) when it first comes into view and
//   lasts until a reload or an update that touches it. After a reload a row measured
//   before counts at that height until it is measured again, so a list reloaded while
//   scrolled keeps the rows in view where they were rather than jumping by the difference
//   between the estimate and the rows above.
// - Placing rows costs a logarithm of a section's rows: each section keeps the heights
//   its rows count at (measured, or the estimate standing in) with their running sums,
//   made again only for a section whose rows changed, when it is next asked. Finding the
//   rows in view, a row's rect, the row at a point and the content height therefore never
//   walk a long list.
// - Heights come from heightForRowAtIndexPath when the delegate implements it, else from
//   rowHeight; TableViewAutomaticDimension measures the cell.
// - Updates (nested begin/end) name old positions for deletions and new ones for
//   insertions; at the outermost end a section whose new row count is not the old one
//   minus deletions plus insertions (and moves) throws InconsistencyError.
// - Programmatic selection never calls the delegate; a tap highlights, asks willSelect
//   (which may redirect or refuse), deselects the previous row and calls didSelect.
// - cellForRowAtIndexPath answers for visible rows only; indexPathForRowAtPoint is empty
//   below the last row.
// - A finger swiping a row left (outside edit mode, on a row whose editing style is
//   delete) uncovers its delete button, titled by the delegate: willBeginEditingRow as the
//   swipe starts; a press on the button commits the delete through the data source, then
//   didEndEditingRow; any other touch on the table (or a swipe back) closes it with
//   didEndEditingRow alone. The table's own editing state is the delegate's business: a
//   screen that enters edit mode for the swipe leaves the other rows as they were.
// - In edit mode, a row's delete control uncovers the same button and its insert control
//   commits an insert. A finger on a row's reorder control drags the row: willBeginReordering,
//   the delegate's target for each proposed place, then the data source's move and
//   didEndReordering, or didCancelReordering when the row is dropped where it was.
// - The section index stands at the right edge over the rows; a touch or a drag on it
//   scrolls to the section of the title under the finger.
//
// Ownership: the table holds its cells, its pool and its header views; data source and
// delegate are weak.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

struct IndexPath {
  int64_t section = 0;
  int64_t row = 0;
  auto operator<=>(const IndexPath&) const = default;
  static IndexPath forRow(int64_t row, int64_t section) { return {section, row}; }
};

// What the platform raises for an update that does not add up.
class InconsistencyError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline constexpr double TableViewAutomaticDimension = -1;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };

class TableView;
class Label;
class PanGestureRecognizer;

// The index title that the index draws as a magnifying glass (the search field's place).
inline constexpr const char* TableViewIndexSearch = "{search}";

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int64_t numberOfSectionsInTableView(TableView*) { return 1; }
  virtual int64_t numberOfRowsInSection(TableView*, int64_t section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, IndexPath indexPath) = 0;
  virtual std::string titleForHeaderInSection(TableView*, int64_t) { return {}; }
  virtual std::string titleForFooterInSection(TableView*, int64_t) { return {}; }
  virtual bool canEditRowAtIndexPath(TableView*, IndexPath) { return true; }
  virtual void commitEditingStyle(TableView*, TableViewCellEditingStyle, IndexPath) {}
  virtual bool canMoveRowAtIndexPath(TableView*, IndexPath) { return false; }
  virtual void moveRowAtIndexPath(TableView*, IndexPath /*from*/, IndexPath /*to*/) {}
  virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView*) { return {}; }
  virtual int64_t sectionForSectionIndexTitle(TableView*, const std::string&, int64_t index) { return index; }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Answer true from implementsX() to have the X methods used.
  virtual bool implementsHeightForRow() const { return false; }
  virtual double heightForRowAtIndexPath(TableView*, IndexPath) { return 44; }
  virtual bool implementsEstimatedHeightForRow() const { return false; }
  virtual double estimatedHeightForRowAtIndexPath(TableView*, IndexPath) { return 44; }
  virtual bool implementsHeightForHeader() const { return false; }
  virtual double heightForHeaderInSection(TableView*, int64_t) { return 0; }
  virtual bool implementsHeightForFooter() const { return false; }
  virtual double heightForFooterInSection(TableView*, int64_t) { return 0; }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView*, int64_t) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView*, int64_t) { return nullptr; }
  virtual void willDisplayCell(TableView*, TableViewCell*, IndexPath) {}
  virtual void didEndDisplayingCell(TableView*, TableViewCell*, IndexPath) {}
  virtual void willDisplayHeaderView(TableView*, View*, int64_t) {}
  virtual void willDisplayFooterView(TableView*, View*, int64_t) {}
  virtual bool shouldHighlightRowAtIndexPath(TableView*, IndexPath) { return true; }
  // Another path redirects the selection; empty refuses it.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, IndexPath indexPath) { return indexPath; }
  virtual void didSelectRowAtIndexPath(TableView*, IndexPath) {}
  virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView*, IndexPath indexPath) { return indexPath; }
  virtual void didDeselectRowAtIndexPath(TableView*, IndexPath) {}
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView*, IndexPath) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView*, IndexPath) { return "Delete"; }
  virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView*, IndexPath) { return true; }
  // A swipe uncovered the row's delete button, and it went again (pressed or not); the
  // row is empty when it is no longer known.
  virtual void willBeginEditingRowAtIndexPath(TableView*, IndexPath) {}
  virtual void didEndEditingRowAtIndexPath(TableView*, std::optional<IndexPath>) {}
  // Where a dragged row would go when the finger proposes a place.
  virtual IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView*, IndexPath, IndexPath proposed) {
    return proposed;
  }
  virtual void willBeginReorderingRowAtIndexPath(TableView*, IndexPath) {}
  virtual void didEndReorderingRowAtIndexPath(TableView*, IndexPath) {}
  virtual void didCancelReorderingRowAtIndexPath(TableView*, IndexPath) {}
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView*, IndexPath) {}
  virtual int64_t indentationLevelForRowAtIndexPath(TableView*, IndexPath) { return 0; }
};

class TableView : public ScrollView {
 public:
  static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
  std::string className() const override { return "TableView"; }
  TableViewStyle style() const { return style_; }

  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  // Heights; rowHeight may be TableViewAutomaticDimension. An estimate of 0 means none.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }
  std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  // Behind every row, over the visible bounds.
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  std::shared_ptr<const Color> separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::shared_ptr<const Color> color) { separatorColor_ = std::move(color); }

  void reloadData();
  int64_t numberOfSections() const { return static_cast<int64_t>(rows_.size()); }
  int64_t numberOfRowsInSection(int64_t section) const;

  // Updates.
  void beginUpdates();
  void endUpdates();
  // begin, updates, end; completion(true) comes on the next turn.
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void moveRowAtIndexPath(IndexPath from, IndexPath to);
  void insertSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation);
  // The updates applied last, as recorded animations ("insert 0.2 Fade").
  const std::vector<std::string>& lastUpdates() const { return lastUpdates_; }

  // Cells.
  using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
  void registerCellForReuseIdentifier(const std::string& identifier, CellFactory factory);
  // A pooled cell or null.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The registered form: always a cell (a new one from the registered factory, or a
  // default cell).
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier, IndexPath indexPath);
  // Visible rows only.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  // In the table's content coordinates; empty outside every row.
  std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
  Rect rectForRowAtIndexPath(IndexPath indexPath) const;
  Rect rectForSection(int64_t section) const;
  Rect rectForHeaderInSection(int64_t section) const;
  Rect rectForFooterInSection(int64_t section) const;
  std::shared_ptr<View> headerViewForSection(int64_t section) const;
  std::shared_ptr<View> footerViewForSection(int64_t section) const;
  void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

  // Selection.
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const { return selected_; }
  void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

  // Editing.
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);
  // What the row's delete (or insert) control does: asks the data source to commit.
  void commitEditingForRowAtIndexPath(IndexPath indexPath);
  // What a user's drag of a row does: the data source moves it, the table follows
  // without asking for counts.
  void userMovedRow(IndexPath from, IndexPath to);
  // The row whose delete button shows, if any.
  std::optional<IndexPath> rowShowingDeleteConfirmation() const { return confirming_; }
  // The row a finger is dragging by its reorder control, if any.
  std::optional<IndexPath> rowBeingReordered() const;

  // The section index on the right edge.
  const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
  void tapSectionIndexTitle(size_t index);
  // The view that draws the index and takes its touches; null without titles.
  std::shared_ptr<View> sectionIndexView() const;

  void layoutSubviews() override;
  void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
  void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
  void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
  void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;

 protected:
  TableView() = default;
  friend class View;
  void initialize() override;
  void setBounds(Rect bounds) override;
  bool panShouldBegin() override;

 private:
  enum class RowGesture { None, Swipe, Reorder, Index };
  struct Reorder {
    IndexPath from;
    IndexPath to;
    double grab = 0;  // the finger's distance below the row's top when it took hold
    double top = 0;   // where the row's top follows the finger, in content coordinates
  };
  struct Update {
    enum Kind { InsertRow, DeleteRow, ReloadRow, MoveRow, InsertSection, DeleteSection, ReloadSection } kind;
    IndexPath path;
    IndexPath to;
    TableViewRowAnimation animation = TableViewRowAnimation::None;
  };
  // The heights one section's rows count at for placing them, with their running sums
  // (a Fenwick tree), so that a row's top and the row at a height cost a logarithm of
  // the rows.
  struct SectionRows {
    std::vector<double> height;
    std::vector<double> tree;  // 1-based partial sums of height
    double total = 0;
    bool valid = false;
    void build();
    void set(size_t row, double h);
    // The sum of the heights of the rows above this one.
    double before(size_t row) const;
    // How many rows end at or above y (from the section's first row's top).
    size_t rowsAbove(double y) const;
  };
  // The section's rows as they count now, made again when they were invalidated.
  SectionRows& sectionRows(int64_t section) const;
  // The top of the section's header below the table header view.
  double sectionTop(int64_t section) const;
  // The first section that ends below y (below the table header view); the count when none.
  int64_t sectionEndingBelow(double y) const;
  double tableHeaderHeight() const;
  // The height the row counts at: its own when known, else its estimate.
  double countedHeight(IndexPath path) const;
  void invalidateSectionRows(int64_t section);
  void invalidateAllRows();
  // A row's height became known (or was forgotten): the sums follow.
  void setKnownHeight(IndexPath path, double height);
  // Forgets the heights measured before the last reload; only the sections that had any
  // are placed again.
  void forgetMeasuredBefore();
  void readCounts();
  void poolCell(const std::shared_ptr<TableViewCell>& cell, IndexPath path);
  void poolAllCells();
  double rowHeightFor(IndexPath path, TableViewCell* cell);
  double estimateFor(IndexPath path);
  double headerHeight(int64_t section);
  double footerHeight(int64_t section);
  void computeHeightsIfNeeded();
  void relayout();
  void layoutSectionViews(Rect visible);
  void applyUpdates(std::vector<Update> updates);
  void record(Update update);
  std::optional<IndexPath> rowAtTouch(const Touch* touch) const;
  void tapRow(IndexPath path);
  // What the section index covers of each row's right end.
  double indexInset() const;
  // The editing state a row shows, asked of the data source and the delegate only while
  // the table edits.
  void configureEditing(IndexPath path, TableViewCell& cell);
  // What a finger that came down at `start` (content coordinates) and has moved by
  // `translation` is doing.
  RowGesture classify(Point start, Point translation) const;
  void rowPanned();
  void showDeleteConfirmation(IndexPath path, bool bySwipe, double offset, bool sliding);
  void deletePressed(IndexPath path);
  // Closes the delete button; a swipe's closing tells the delegate.
  void endDeleteConfirmation();
  void moveRowByUser(IndexPath from, IndexPath to);
  // Rows make room for the one being dragged, which follows the finger above them.
  void layoutReorder();
  void layoutSectionIndex(Rect visible);
  void setCellSelected(IndexPath path, bool selected);
  bool hasEstimate() const;

  TableViewStyle style_ = TableViewStyle::Plain;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = 44;
  double estimatedRowHeight_ = 0;
  double sectionHeaderHeight_ = TableViewAutomaticDimension;
  double sectionFooterHeight_ = TableViewAutomaticDimension;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> tableHeaderView_, tableFooterView_;
  std::shared_ptr<const Color> separatorColor_;

  bool loaded_ = false;  // counts read
  bool heightsKnown_ = false;
  std::vector<int64_t> rows_;                 // per section
  std::vector<std::vector<double>> heights_;  // per row; < 0 when not measured
  // Per row, the height it was measured at before the last reload (< 0: never), its
  // estimate until it is measured again; forgotten when the rows' heights change. Empty
  // for a section that had none measured.
  std::vector<std::vector<double>> measuredBefore_;
  std::vector<double> headerHeights_, footerHeights_;
  // Per section, whether every row's height was asked (lists without an estimate ask all).
  std::vector<char> rowsAsked_;
  mutable std::vector<SectionRows> sectionRows_;
  mutable std::vector<double> sectionTops_;  // the tops of the sections' headers, and the end
  mutable bool sectionTopsValid_ = false;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
  std::map<std::string, CellFactory> registered_;
  std::map<int64_t, std::shared_ptr<View>> headerViews_, footerViews_;
  std::vector<IndexPath> selected_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  bool editing_ = false;
  std::vector<std::string> indexTitles_;

  int updateDepth_ = 0;
  std::vector<Update> pending_;
  std::vector<std::string> lastUpdates_;

  std::optional<IndexPath> touchedRow_;
  bool closeOnLift_ = false;  // the touch came down while a delete button showed
  std::shared_ptr<PanGestureRecognizer> rowPan_;
  RowGesture rowGesture_ = RowGesture::None;
  std::optional<IndexPath> confirming_;  // the row whose delete button shows
  bool confirmingBySwipe_ = false;
  double swipeStart_ = 0;                // the row's slide when the finger took hold
  std::optional<Reorder> reorder_;
  std::shared_ptr<View> indexView_;
  uint64_t reloads_ = 0;  // counts reloads, so a move knows whether the data source reloaded
};

}  // namespace ui
