// The navigation overlay at the top of the map screen while a route is navigated: the
// sign and distance of the upcoming turn, its instruction text, the distance to the end
// of the segment and a close button; when a second turn follows closely, a smaller
// panel below for that turn. It is the navigator's delegate and carries two behaviours
// of navigation:
//
// - route correction: 10 s after the navigator first reports the user off course (when
//   the "NavigationCorrectionAutoFetch" setting is on), or at once when the user taps
//   the main row while off course, a movable control point is inserted into the current
//   segment at the user's position and the segment is fetched again; a failed fetch
//   takes the point out again and leaves the segment as it was;
// - the background shut-off: in the background with nothing left to guide (off course,
//   or at the segment's last instruction) location updates stop after 150 s. The view
//   remembers that it stopped them, and turns them on again when the application comes
//   back to the foreground while it is still shown, so navigation goes on.
//
// The map screen creates it, shows it with a navigator when navigation starts, hides it
// when navigation stops and sets its orientation (1: the two-row layout of a phone in
// portrait, 0: one row) when it lays out its overlays.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/routing/RouteNavigator.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ns {
class Timer;
}
class UserPin;
class UserRouteSegment;

// Where a control point at world position (x, y) belongs among the segment's
// intermediate control points, with the squared world distance from the position to
// the segment's line. The index is the count of control points when the position lies
// beyond all of them along the line, and -1 (distance NaN) when the segment has no line.
struct RouteSegmentIndex {
  int64_t index;
  double distanceSquared;
};
RouteSegmentIndex FindRouteSegmentIndexAtPoint(const UserRouteSegment* segment, double x, double y);

class RoutePlayView : public ui::View, public RouteNavigatorDelgate {
 public:
  static std::shared_ptr<RoutePlayView> create();
  ~RoutePlayView() override;
  std::string className() const override { return "RoutePlayView"; }

  // Heights of the main row in the two orientations and of the next-turn panel.
  static constexpr double kRowHeight = 44;
  static constexpr double kTallRowHeight = 90;
  static constexpr double kNextTurnHeight = 44;
  // Seconds off course before the automatic correction, and in the background before
  // location updates stop.
  static constexpr double kCorrectionDelay = 10;
  static constexpr double kAutoShutoffDelay = 150;
  // The next-turn panel shows when the turn after the upcoming one is this close to it.
  static constexpr double kNextTurnMetres = 120;

  void showWithNavigator(std::shared_ptr<RouteNavigator> navigator);
  void hide();
  void navigatorUpdated() override;

  void correctionTimerFired();
  void mainButtonPressed();
  void closeButtonPressed();
  void correctRoute(double x, double y, bool showPopup);
  bool shouldAutoShutoff() const;
  void autoShutoffTimerFired();
  // Brings location back after the shut-off when the application returns while the
  // view is still shown.
  void applicationWillEnterForeground();
  void refresh();

  ui::Size intrinsicContentSize() const override;
  // The height the view would take in the orientation, as it stands otherwise.
  double intrinsicHeightForOrientation(int orientation) const;
  void layoutSubviews() override;

  int orientation() const { return orientation_; }
  void setOrientation(int orientation);
  bool visible() const { return visible_; }
  const std::shared_ptr<RouteNavigator>& navigator() const { return navigator_; }

  // The pending corrective control point, the timers and what the shut-off did.
  UserPin* correctionPoint() const { return correctionPoint_; }
  bool hasCorrectionTimer() const { return correctionTimer_ != nullptr; }
  bool hasAutoShutoffTimer() const { return autoShutoffTimer_ != nullptr; }
  bool locationShutOff() const { return locationShutOff_; }
  bool nextTurnContentViewVisible() const { return nextTurnContentViewVisible_; }

  const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
  const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
  const std::shared_ptr<ui::Label>& turnDistanceLabel() const { return turnDistanceLabel_; }
  const std::shared_ptr<ui::Label>& descriptionLabel() const { return descriptionLabel_; }
  const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<ui::Label>& endDistanceLabel() const { return endDistanceLabel_; }
  const std::shared_ptr<ui::Button>& mainButton() const { return mainButton_; }
  const std::shared_ptr<ui::View>& nextTurnContentView() const { return nextTurnContentView_; }
  const std::shared_ptr<ui::ImageView>& nextTurnIconImageView() const { return nextTurnIconImageView_; }
  const std::shared_ptr<ui::Label>& nextTurnDistanceLabel() const { return nextTurnDistanceLabel_; }
  const std::shared_ptr<ui::Label>& nextTurnDescriptionLabel() const { return nextTurnDescriptionLabel_; }

 protected:
  RoutePlayView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  std::weak_ptr<RoutePlayView> weakSelf();
  void stopObserving();
  void clearCorrectionTimer();
  void clearAutoShutoffTimer();
  void layOut();

  // The segment's intermediate control point being fetched; the segment owns it.
  UserPin* correctionPoint_ = nullptr;
  std::shared_ptr<ns::Timer> correctionTimer_;
  std::shared_ptr<ns::Timer> autoShutoffTimer_;
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::ImageView> iconImageView_;
  std::shared_ptr<ui::Label> turnDistanceLabel_;
  std::shared_ptr<ui::Label> descriptionLabel_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::Label> endDistanceLabel_;
  std::shared_ptr<ui::Button> mainButton_;
  bool nextTurnContentViewVisible_ = false;
  std::shared_ptr<ui::View> separatorView_;
  std::shared_ptr<ui::View> nextTurnContentView_;
  std::shared_ptr<ui::ImageView> nextTurnIconImageView_;
  std::shared_ptr<ui::Label> nextTurnDistanceLabel_;
  std::shared_ptr<ui::Label> nextTurnDescriptionLabel_;
  bool visible_ = false;
  int orientation_ = 0;
  std::shared_ptr<RouteNavigator> navigator_;
  // Location updates were stopped by the shut-off and are owed back on return.
  bool locationShutOff_ = false;
  std::vector<ns::NotificationCenter::Token> observers_;
  ns::NotificationCenter::Token foregroundObserver_ = 0;
};
