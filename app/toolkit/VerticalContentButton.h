// A button that lays out its image above its title, for rows of equally wide buttons.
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

  // After the platform's layout: the image keeps its size, 5 points from the top and
  // centred; the title spans the width 5 points above the bottom, centred.
  void layoutSubviews() override;

 protected:
  explicit VerticalContentButton(ui::ButtonType type) : ui::Button(type) {}
  friend class ui::View;
};
