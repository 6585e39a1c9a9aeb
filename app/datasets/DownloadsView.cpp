/*
 * Drives the strip from two sides: progress reports fill progressItems_ and decide between show
 * and hide, while a repeating timer calls update to pick the item on display. hide leaves the
 * timer alone; unless the strip is shown again first, the next tick invalidates it. The label's
 * text doubles as the record of which item is current.
 */
#include "app/datasets/DownloadsView.h"

#include <algorithm>
#include <vector>

#include "app/base/DeviceIdiom.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

std::shared_ptr<DownloadsView> DownloadsView::create() { return make<DownloadsView>(); }

void DownloadsView::initialize() {
  ui::View::initialize();
  setAlpha(0);
  // The strip's intrinsic height is 0 while hidden, and clipping keeps the label and bar from
  // drawing outside it.
  setClipsToBounds(true);
  progressBar_ = ui::ProgressView::create();
  makeOVStyle(*progressBar_);
  label_ = ui::Label::create();
  label_->setTextColor(ui::Color::whiteColor());
  addSubview(label_);
  addSubview(progressBar_);
}

bool DownloadsView::updateProgressForItem(double progress, const std::string& item) {
  if (progress < 1) {
    progressItems_[item] = progress;
  } else {
    progressItems_.erase(item);
  }
  // A report of exactly 0 is recorded but does not open a hidden strip.
  if (progress > 0 && !visible_) {
    show();
    return true;
  }
  if (progressItems_.empty()) {
    hide();
    return true;
  }
  return false;
}

void DownloadsView::show() {
  if (visible_) return;
  visible_ = true;
  update(nullptr);
  if (auto timer = timer_.lock(); timer && timer->isValid()) return;
  timer_ = ns::Timer::scheduledTimer(kTickInterval, true, [weak = weak_from_this()](ns::Timer& timer) {
    auto self = std::static_pointer_cast<DownloadsView>(weak.lock());
    if (!self) {
      timer.invalidate();
      return;
    }
    self->update(&timer);
  });
}

void DownloadsView::hide() {
  if (!visible_) return;
  visible_ = false;
  progressItems_.clear();
  progressBar_->setProgress(0);
}

void DownloadsView::update(ns::Timer* timer) {
  if (!progressItems_.empty() && (!timer || visible_)) {
    std::vector<std::pair<std::string, double>> items(progressItems_.begin(), progressItems_.end());
    // Least progress comes first, and equal values keep the map's name order. The order shifts as
    // reports come in, so the current item is found again by its label text; one that has finished
    // falls back to position 0.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string current = label_->text();
    auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == current; });
    size_t position = found == items.end() ? 0 : static_cast<size_t>(found - items.begin());
    // Six calls keep the position and the seventh moves it on, untimed calls included. With three
    // items, position 2 becomes 3 and wraps to 0 below.
    if (tickCounter_++ == kTicksPerItem - 1) {
      tickCounter_ = 0;
      ++position;
    }
    if (position >= items.size()) position = 0;
    label_->setText(items[position].first);
    progressBar_->setProgress(static_cast<float>(items[position].second));
    setNeedsLayout();
  } else if (progressItems_.empty() && !timer) {
    hide();
  } else {
    if (timer) timer->invalidate();
    hide();
  }
}

ui::Size DownloadsView::intrinsicContentSize() const {
  if (!visible_) return {ui::ViewNoIntrinsicMetric, 0};
  if (orientation_ == 0) return {ui::ViewNoIntrinsicMetric, 40};
  return {ui::ViewNoIntrinsicMetric, IsPadDevice() ? 20.0 : 24.0};
}

void DownloadsView::layoutSubviews() {
  ui::View::layoutSubviews();
  const ui::Rect b = bounds();
  const double x = b.origin.x, w = b.width(), h = b.height();
  label_->sizeToFit();
  const double lw = label_->frame().width();
  const double d = (h - 20) * 0.5;
  if (orientation_ == 0) {
    label_->setTextAlignment(ui::TextAlignment::Left);
    label_->setFrame(ui::RectMake(x + 10, 2, w - 20, 22));
    progressBar_->setFrame(ui::RectMake(x + 10, 29, w - 20, 3));
  } else {
    label_->setTextAlignment(ui::TextAlignment::Right);
    label_->setFrame(ui::RectMake(x + 10, d, lw, h - 2 * d));
    progressBar_->setFrame(ui::RectMake(x + 10 + lw + 16, h * 0.5 - 1, w - 20 - lw - 16 - 2 * d, 3));
  }
}
