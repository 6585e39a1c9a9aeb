// The thin progress strip the map screen shows while downloads run. It keeps the
// progress of each item (one per download batch label), cycles its label through the
// running items every seventh tick of a 0.5-second timer, and shows the progress of the
// item named. The map screen sets its alpha and orientation and places it among its
// overlays; the strip never touches its own alpha.
//
// The tick counter belongs to the strip, so two strips on screen do not hurry each
// other's label cycle.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ns {
class Timer;
}
namespace ui {
class Label;
class ProgressView;
}  // namespace ui

class DownloadsView : public ui::View {
 public:
  static std::shared_ptr<DownloadsView> create();
  std::string className() const override { return "DownloadsView"; }

  // Records the item's progress (1 and above remove it) and shows or hides the strip;
  // true when the caller must lay its overlays out again.
  bool updateProgressForItem(double progress, const std::string& item);
  void show();
  void hide();
  // One tick of the label cycle; timer is null for a tick out of turn.
  void update(ns::Timer* timer);

  bool visible() const { return visible_; }
  // 0: the label above the bar; otherwise label and bar side by side on one line.
  int orientation() const { return orientation_; }
  void setOrientation(int orientation) { orientation_ = orientation; }

  ui::Size intrinsicContentSize() const override;
  void layoutSubviews() override;

  std::shared_ptr<ui::Label> label() const { return label_; }
  std::shared_ptr<ui::ProgressView> progressBar() const { return progressBar_; }
  const std::map<std::string, double>& progressItems() const { return progressItems_; }

  // The label moves on after this many ticks.
  static constexpr int kTicksPerItem = 7;
  static constexpr double kTickInterval = 0.5;

 protected:
  DownloadsView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::ProgressView> progressBar_;
  std::shared_ptr<ui::Label> label_;
  std::map<std::string, double> progressItems_;
  bool visible_ = false;
  int orientation_ = 0;
  int tickCounter_ = 0;
  // The running timer, kept so that showing again before its next tick reuses it.
  std::weak_ptr<ns::Timer> timer_;
};
