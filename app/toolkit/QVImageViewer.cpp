/*
 * Lays the photos out side by side in a paging scroll view and switches pages on and off as they
 * enter and leave its bounds. Loading the view builds a cell for each asset, so the assets and the
 * starting index have to be in place by then. The opening page is switched on when the view is
 * about to appear, later ones by the scroll callback. A size change suspends that callback until
 * the pages have been laid out at the new width.
 */
#include "app/toolkit/QVImageViewer.h"

#include <cmath>

#include "platform/dispatch/Queue.h"
#include "platform/ui/Action.h"
#include "platform/ui/Image.h"

namespace {
// Pages that only touch the visible area at an edge are not in view.
bool Overlaps(ui::Rect a, ui::Rect b) {
  // With pages 320 wide and the scroll at 0, page 1 starts exactly at 320, so the overlap has no
  // width and the page does not count as visible.
  const ui::Rect overlap = ui::RectIntersection(a, b);
  return !overlap.isNull() && overlap.size.width > 0 && overlap.size.height > 0;
}
}  // namespace

std::shared_ptr<QVImageViewer> QVImageViewer::create() { return make<QVImageViewer>(); }

void QVImageViewer::viewDidLoad() {
  DismissibleViewController::viewDidLoad();
  const uint32_t flexible = ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;
  std::shared_ptr<ui::View> root = view();
  root->setAutoresizingMask(flexible);
  const ui::Rect bounds = root->bounds();
  const double width = bounds.width();

  auto background = ui::View::create(bounds);
  background->setBackgroundColor(ui::Color::blackColor());
  background->setAutoresizingMask(flexible);
  root->addSubview(background);

  scrollView_ = ui::ScrollView::create(bounds);
  scrollView_->setAutoresizingMask(flexible);
  scrollView_->setPagingEnabled(true);
  scrollView_->setScrollDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
  scrollView_->setBackgroundColor(ui::Color::clearColor());
  // Three photos on a 320-wide view give a content width of 960. The height of 0 leaves no room
  // for vertical scrolling, so sideways paging is all this view does.
  scrollView_->setContentSize({width * static_cast<double>(imageAssets_.size()), 0});
  // An index past the last photo opens on the last one.
  if (!imageAssets_.empty() && initialIndex_ >= imageAssets_.size()) initialIndex_ = imageAssets_.size() - 1;
  scrollView_->setContentOffset({width * static_cast<double>(initialIndex_), 0});
  root->addSubview(scrollView_);

  closeButton_ = ui::Button::create(ui::ButtonType::Custom);
  closeButton_->setFrame({{width - 55, 5}, {50, 50}});
  closeButton_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleBottomMargin);
  closeButton_->setImage(ui::Image::named("overlay-close"), ui::ControlStateNormal);
  // The viewer owns the button and the button owns this closure, so a strong capture would keep
  // both alive for good.
  closeButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak = weak_from_this()](ui::Control&) {
    if (auto self = std::static_pointer_cast<QVImageViewer>(weak.lock())) {
      self->closeButtonPressed();
    }
  });
  root->addSubview(closeButton_);

  for (size_t i = 0; i < imageAssets_.size(); ++i) {
    ui::Rect frame = bounds;
    frame.origin.x += width * static_cast<double>(i);
    auto cell = QVImageViewerCell::create(frame);
    cell->setImageAsset(imageAssets_[i]);
    scrollView_->addSubview(cell);
    imageCells_.push_back(cell);
  }

  // Taps and pinches must still reach the pages.
  gestureRecognizer()->setCancelsTouchesInView(false);
}

void QVImageViewer::viewWillAppear(bool animated) {
  DismissibleViewController::viewWillAppear(animated);
  // The starting offset was set before any cell existed, so a scroll callback at that time had no
  // page to switch on; the opening page is switched on here.
  const uint64_t index = currentCellIndex();
  // The check also covers an empty list, where the index is 0 and there is no cell.
  if (index < imageCells_.size()) imageCells_[index]->setVisible(true);
}

uint64_t QVImageViewer::currentCellIndex() const {
  if (!scrollView_) return 0;
  const double width = scrollView_->bounds().width();
  if (width <= 0) return 0;
  // Adding a half before rounding down picks the nearest page: at width 320, an offset of 500
  // gives 1.56 + 0.5 and so page 2, while 470 gives page 1.
  const double page = std::floor(scrollView_->contentOffset().x / width + 0.5);
  // Pulling past the first page makes the offset negative, which would not convert to an unsigned
  // index. There is no upper limit here, so callers check the index against the cells.
  return page > 0 ? static_cast<uint64_t>(page) : 0;
}

void QVImageViewer::viewWillTransitionToSize(ui::Size size) {
  DismissibleViewController::viewWillTransitionToSize(size);
  // Set before anything moves, because the new content size and offset can trigger scroll
  // callbacks that would compare pages and bounds halfway through the change.
  isRotating_ = true;
  // The index is read while offset and width still belong together; after the resize the old
  // offset would point at a different page.
  const uint64_t index = currentCellIndex();
  if (index < imageCells_.size()) imageCells_[index]->resetFrame();
  // The view takes its new size after this call; the pages follow it then.
  dispatch::async(dispatch::mainQueue(), [weak = weak_from_this(), index] {
    auto self = std::static_pointer_cast<QVImageViewer>(weak.lock());
    if (!self) return;
    self->doOrientationChangeWithCurrentCellIndex(index);
    self->isRotating_ = false;
  });
}

void QVImageViewer::doOrientationChangeWithCurrentCellIndex(uint64_t index) {
  const ui::Rect bounds = view()->bounds();
  const double width = bounds.width();
  // The offset is a multiple of the page width, so it is recomputed from the index: page 2 moves
  // from 640 at width 320 to 960 at width 480.
  scrollView_->setContentSize({width * static_cast<double>(imageAssets_.size()), 0});
  scrollView_->setContentOffset({width * static_cast<double>(index), 0});
  for (size_t i = 0; i < imageCells_.size(); ++i) {
    imageCells_[i]->setFrame({{width * static_cast<double>(i), 0}, bounds.size});
    // The zoom range and the fitted rectangle depend on the page size, so they are worked out
    // again after the frame changes.
    imageCells_[i]->resetFrame();
  }
}

void QVImageViewer::closeButtonPressed() {
  if (auto presenting = presentingViewController()) presenting->dismissViewController(true);
}

void QVImageViewer::scrollViewDidScroll(ui::ScrollView* scrollView) {
  if (isRotating_ || !scrollView) return;
  // The bounds of a scroll view start at its content offset, so they can be compared directly with
  // the cell frames. At offset 100 and width 320, pages 0 and 1 are both visible.
  const ui::Rect visible = scrollView->bounds();
  for (const auto& cell : imageCells_) cell->setVisible(Overlaps(cell->frame(), visible));
}
