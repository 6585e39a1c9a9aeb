// The map view's one recogniser for moving the map: it follows one or two fingers and
// reports translation, pinch scale and rotation together, so that one two-finger
// movement can pan, zoom and rotate at once. It begins once a finger has moved 10
// points on either axis; the distance covered before that is not counted.
//
// Locations, translation and velocity are kept in window coordinates and converted into
// a view on request (only the linear part of the conversion counts for translation and
// velocity). A third finger is ignored. Lifting or adding a finger restarts scale and
// rotation from the new pair and pairs previous with current positions, so nothing jumps.
//
// The didPan/didScale/didRotate flags belong to the map view: it sets them when it tells
// its delegate a movement began and clears them when it tells the end; a reset of the
// recogniser leaves them alone.
//
// Thread safety: main thread only, like every recogniser.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"

class TrackGestureRecognizer : public ui::GestureRecognizer {
 public:
  static std::shared_ptr<TrackGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "TrackGestureRecognizer"; }

  void touchesBegan(const std::vector<ui::Touch*>& touches) override;
  void touchesMoved(const std::vector<ui::Touch*>& touches) override;
  void touchesEnded(const std::vector<ui::Touch*>& touches) override;
  void touchesCancelled(const std::vector<ui::Touch*>& touches) override;
  void reset() override;

  // Touch 0, or the midpoint of the two tracked touches.
  ui::Point locationInView(const ui::View* view) const;
  ui::Point translationInView(const ui::View* view) const;
  void setTranslationInView(ui::Point translation, const ui::View* view);
  // Points per second: the mean of the last two samples.
  ui::Point velocityInView(const ui::View* view) const;
  // Radians per second: the mean of the last two samples.
  double angularVelocity() const { return (previousAngularVelocitySample_ + angularVelocitySample_) / 2; }

  // Radians, counter-clockwise on screen from where the two fingers started.
  double rotation() const { return rotation_; }
  void setRotation(double rotation);
  double scale() const { return scale_; }
  void setScale(double scale);

  bool didPan() const { return didPan_; }
  void setDidPan(bool value) { didPan_ = value; }
  bool didScale() const { return didScale_; }
  void setDidScale(bool value) { didScale_ = value; }
  bool didRotate() const { return didRotate_; }
  void setDidRotate(bool value) { didRotate_ = value; }

  // The tracked touches (0, 1 or 2).
  size_t trackedTouchCount() const { return (touches_[0] ? 1 : 0) + (touches_[1] ? 1 : 0); }
  ui::Point trackedTouchLocationInView(size_t index, const ui::View* view) const;

  static constexpr double kHysteresis = 10;

  // Began or changed: the fingers are moving the map.
  bool active() const;

 private:
  void updateState(bool restart);
  void removeTouches(const std::vector<ui::Touch*>& touches);

  ui::Point initialScreenLocations_[2];
  double initialTouchAngle_ = 0;
  double initialTouchDistanceInverse_ = 0;
  double currentTouchAngle_ = 0;
  double currentTouchDistance_ = 0;
  double lastTouchTime_ = 0;
  double angularVelocitySample_ = 0, previousAngularVelocitySample_ = 0;
  ui::Point velocitySample_, previousVelocitySample_;
  ui::Point location_;
  ui::Point translation_;
  // The platform keeps the touches alive while they are down; these are dropped when
  // they end, at the latest when the recogniser resets.
  ui::Touch* touches_[2] = {nullptr, nullptr};
  double hysteresis_ = kHysteresis;
  bool didPan_ = false, didScale_ = false, didRotate_ = false;
  double rotation_ = 0;
  double scale_ = 1;
  // Set while the movement that begins the gesture is taken in, before the state says so.
  bool beginning_ = false;
  // Window locations of the tracked touches when this recogniser last took them in.
  ui::Point lastSeen_[2];
};
