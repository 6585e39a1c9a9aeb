// The icon-and-colour chooser for pins: a strip of the pin icons, tinted with the current
// colour, above a grid of the default colour swatches.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/ImagePicker.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class PinIconView;

class PinIconViewDelegate {
 public:
  virtual ~PinIconViewDelegate() = default;
  // After the user changed the icon or the colour.
  virtual void pinIconViewDidChangeSelection(PinIconView& view) = 0;
};

class PinIconView : public ui::View, public ImagePickerDelegate {
 public:
  static std::shared_ptr<PinIconView> create(ui::Rect frame);
  std::string className() const override { return "PinIconView"; }

  // Every pin icon name; the strip offers the first kStripIconCount (the path markers
  // at the end have no slot).
  static const std::vector<std::string>& pinIconNames();
  static constexpr size_t kStripIconCount = 10;

  std::shared_ptr<ImagePicker> iconPicker() const { return iconPicker_; }
  std::shared_ptr<SwatchColorPicker> colorPicker() const { return colorPicker_; }
  std::weak_ptr<PinIconViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<PinIconViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  const std::shared_ptr<const ui::Color>& color() const { return color_; }
  void setColor(std::shared_ptr<const ui::Color> color) { color_ = std::move(color); }

  // Tints the strip with the colour and selects the icon: an empty name is the default
  // "marker-pin", a name without a slot selects none. A null colour changes nothing.
  void setIconColor(const std::string& name, std::shared_ptr<const ui::Color> color);
  void imagePickerPickedImage(ImagePicker& picker, const std::shared_ptr<ui::Image>& image) override;
  void colorChanged();
  void layoutSubviews() override;

 protected:
  PinIconView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ImagePicker> iconPicker_;
  std::shared_ptr<SwatchColorPicker> colorPicker_;
  std::weak_ptr<PinIconViewDelegate> delegate_;
  std::string name_;
  std::shared_ptr<const ui::Color> color_;
};
