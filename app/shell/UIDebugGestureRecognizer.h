// A pan recogniser for development that prints every touch it sees, and every question
// about which recogniser may prevent which, to the standard output. Attach it to a view
// to follow what the touch handling does; no screen uses it.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"

class UIDebugGestureRecognizer : public ui::PanGestureRecognizer {
 public:
  static std::shared_ptr<UIDebugGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "UIDebugGestureRecognizer"; }

  // Whether this recogniser may prevent the other one, and the reverse: always, as for
  // any recogniser; the questions are printed.
  bool canPreventGestureRecognizer(const ui::GestureRecognizer& other) const;
  bool canBePreventedByGestureRecognizer(const ui::GestureRecognizer& other) const;

  void touchesBegan(const std::vector<ui::Touch*>& touches) override;
  void touchesMoved(const std::vector<ui::Touch*>& touches) override;
  void touchesEnded(const std::vector<ui::Touch*>& touches) override;
  void touchesCancelled(const std::vector<ui::Touch*>& touches) override;
  void reset() override;

  // One line per touch: its index, phase and current and previous locations in the
  // recogniser's view.
  void printTouches(const std::vector<ui::Touch*>& touches) const;

 protected:
  UIDebugGestureRecognizer() = default;
  friend class ui::GestureRecognizer;
};
