// A view behind which content is blurred. Blur is drawn as a translucent fill of the
// effect's tint; subviews go into contentView, which fills the view.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace ui {

enum class BlurEffectStyle { ExtraLight, Light, Dark, Regular, Prominent };

class VisualEffectView : public View {
 public:
  // No effect draws nothing.
  static std::shared_ptr<VisualEffectView> create(std::optional<BlurEffectStyle> effect);
  std::string className() const override { return "VisualEffectView"; }

  std::optional<BlurEffectStyle> effect() const { return effect_; }
  void setEffect(std::optional<BlurEffectStyle> effect);
  std::shared_ptr<View> contentView() const { return contentView_; }

  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  VisualEffectView() = default;
  void initialize() override;

 private:
  friend class View;
  std::optional<BlurEffectStyle> effect_;
  std::shared_ptr<View> contentView_;
};

}  // namespace ui
