// A button that shows its image above its title, both centred, 5 points in from the top
// and the bottom edge.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"

class VerticalContentButton : public ui::Button {
 public:
  static std::shared_ptr<VerticalContentButton> create(ui::ButtonType type = ui::ButtonType::Custom);
  std::string className() const override { return "VerticalContentButton"; }

  void layoutSubviews() override;

 protected:
  explicit VerticalContentButton(ui::ButtonType type) : ui::Button(type) {}
  friend class ui::View;
};
