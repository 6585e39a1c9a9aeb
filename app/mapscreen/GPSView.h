// The GPS panel over the map: speed, course and altitude of the current location fix,
// either on one line (mode 0) or in three columns (mode 1). The map screen shows and
// hides it, sets its mode from the GPS information setting, feeds it fixes and lays the
// stack out again afterwards; the panel never changes its own alpha after set-up.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace loc {
class Location;
}

class GPSView : public ui::View {
 public:
  static std::shared_ptr<GPSView> create();
  std::string className() const override { return "GPSView"; }

  // A label in the panel's look: white, centred, bold, shrinking to fit its width.
  static std::shared_ptr<ui::Label> newLabel();

  // No intrinsic width; the height of intrinsicHeightFor().
  ui::Size intrinsicContentSize() const override;
  void layoutSubviews() override;

  // Whether the panel takes room in the stack; nothing else changes.
  void show() { visible_ = true; }
  void hide() { visible_ = false; }
  bool visible() const { return visible_; }

  // 0: one line; 1: three columns. Other values keep the labels' texts as they are.
  int32_t mode() const { return mode_; }
  void setMode(int32_t mode);

  // The texts for a fix; null shows that there is no signal.
  void updateLocation(const loc::Location* location);

  // The panel's height for a visibility and mode, so that a layout can be worked out
  // before the panel is told.
  static double intrinsicHeightFor(bool visible, int32_t mode);

  std::shared_ptr<ui::Label> combinedLabel() const { return combinedLabel_; }
  std::shared_ptr<ui::Label> speedLabel() const { return speedLabel_; }
  std::shared_ptr<ui::Label> courseLabel() const { return courseLabel_; }
  std::shared_ptr<ui::Label> altitudeLabel() const { return altitudeLabel_; }

  static constexpr double kColumnsHeight = 34;
  static constexpr double kLineHeight = 16;

 protected:
  GPSView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::Label> combinedLabel_;
  std::shared_ptr<ui::Label> speedLabel_;
  std::shared_ptr<ui::Label> courseLabel_;
  std::shared_ptr<ui::Label> altitudeLabel_;
  bool visible_ = false;
  int32_t mode_ = 0;
};
