// The product's text field: white with rounded grey edges and bold text, the text inset
// 10 points on the left and 30 on the right (room for the clear button).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/TextField.h"

class OVTextField : public ui::TextField {
 public:
  static std::shared_ptr<OVTextField> create(ui::Rect frame = {});
  std::string className() const override { return "OVTextField"; }

  ui::Rect textRectForBounds(ui::Rect bounds) const override;
  ui::Rect editingRectForBounds(ui::Rect bounds) const override { return textRectForBounds(bounds); }
  ui::Rect placeholderRectForBounds(ui::Rect bounds) const override { return textRectForBounds(bounds); }

 protected:
  OVTextField() = default;
  friend class ui::View;
  void initialize() override;
};
