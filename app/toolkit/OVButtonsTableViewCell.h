// A table row of equally wide buttons, each with its image above its title.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/toolkit/OVTableViewCell.h"
#include "platform/ui/Control.h"

namespace ui {
class Image;
class StackView;
}  // namespace ui

class OVButtonsTableViewCell : public OVTableViewCell {
 public:
  static std::shared_ptr<OVButtonsTableViewCell> create(const std::string& reuseIdentifier);
  std::string className() const override { return "OVButtonsTableViewCell"; }

  size_t buttonCount() const;
  void removeAllButtons();
  void addButton(std::shared_ptr<ui::View> button);
  // The title is a localization key. The block-driven button sits on the lighter dark
  // blue; the target-driven one keeps the bar colour of the product button.
  std::shared_ptr<ui::Button> addButtonWithTitleImageAction(const std::string& title, std::shared_ptr<ui::Image> image,
                                                            std::function<void()> action);
  std::shared_ptr<ui::Button> addButtonWithTitleImageTargetAction(const std::string& title,
                                                                  std::shared_ptr<ui::Image> image, const void* target,
                                                                  ui::Control::Action action);
  std::shared_ptr<ui::StackView> buttonView() const { return buttonView_; }

 protected:
  OVButtonsTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : OVTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::StackView> buttonView_;
};
