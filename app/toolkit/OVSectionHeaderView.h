// The application's section header: the title upper-cased in white on the section colour,
// optionally with a text button at the trailing edge. A title whose letters are units
// ("< 100m", where "M" would read as a million) is shown as written.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class OVSectionHeaderView : public ui::View {
 public:
  static std::shared_ptr<OVSectionHeaderView> create(ui::Rect frame);
  std::string className() const override { return "OVSectionHeaderView"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  // The title as it is written, not upper-cased.
  void setTextAsWritten(const std::string& text);
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  // The button made by setEditOptionWithTitleAndAction, if any.
  std::shared_ptr<ui::Button> editButton() const { return editButton_; }

  // Adds a text button that calls `action` when tapped.
  void setEditOptionWithTitleAndAction(const std::string& title, std::function<void()> action);

 protected:
  OVSectionHeaderView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  std::string text_;
  bool asWritten_ = false;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> editButton_;
};
