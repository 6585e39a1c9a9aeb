// The single-choice list pushed for a row whose value is one of a fixed set: one section
// of entries, a checkmark on the chosen one, an optional second line and image per entry
// and an optional footer. Choosing moves the checkmark and calls onChange; the list stays
// on screen, and the caller reads the choice from the list in its callback.
//
// Entries, title and footer are localization keys.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/OVTableViewController.h"
#include "platform/ui/Image.h"

class SelectionTableViewController : public OVTableViewController {
 public:
  // No entry chosen.
  static constexpr int64_t kNoSelection = std::numeric_limits<int64_t>::max();

  static std::shared_ptr<SelectionTableViewController> create();
  std::string className() const override { return "SelectionTableViewController"; }

  // Both forms clear the images; set them afterwards. A chosen entry that is not among
  // the entries chooses none.
  void configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      const std::string& title, std::optional<std::string> footer, const std::vector<std::string>& items,
      std::optional<std::vector<std::string>> detailItems, std::optional<std::string> selectedItem,
      std::function<void()> onChange);
  // An index outside the entries chooses none.
  void configureTableWithTitleFooterItemsDetailItemsSelectedIndexOnChange(
      const std::string& title, std::optional<std::string> footer, const std::vector<std::string>& items,
      std::optional<std::vector<std::string>> detailItems, int64_t selectedIndex, std::function<void()> onChange);

  const std::vector<std::string>& items() const { return items_; }
  void setItems(const std::vector<std::string>& items) { items_ = items; }
  const std::optional<std::vector<std::string>>& detailItems() const { return detailItems_; }
  void setDetailItems(std::optional<std::vector<std::string>> items) { detailItems_ = std::move(items); }
  const std::optional<std::vector<std::shared_ptr<ui::Image>>>& images() const { return images_; }
  void setImages(std::optional<std::vector<std::shared_ptr<ui::Image>>> images) { images_ = std::move(images); }
  const std::string& titleText() const { return titleText_; }
  void setTitleText(const std::string& text) { titleText_ = text; }
  const std::optional<std::string>& footerText() const { return footerText_; }
  void setFooterText(std::optional<std::string> text) { footerText_ = std::move(text); }
  const std::string& selected() const { return selected_; }
  void setSelected(const std::string& selected) { selected_ = selected; }
  int64_t selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
  const std::function<void()>& onChange() const { return onChange_; }
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  void viewWillAppear(bool animated) override;
  // Reloads on screen or not.
  void reloadData() override;

  int64_t numberOfSectionsInTableView(ui::TableView*) override { return 1; }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t) override { return static_cast<int64_t>(items_.size()); }
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  // The translated footer; none for a key without a translation.
  std::string titleForFooterInSection(ui::TableView*, int64_t) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  SelectionTableViewController() = default;
  friend class ui::ViewController;

 private:
  void configure(const std::string& title, std::optional<std::string> footer, const std::vector<std::string>& items,
                 std::optional<std::vector<std::string>> detailItems, std::function<void()> onChange);

  std::vector<std::string> items_;
  std::optional<std::vector<std::string>> detailItems_;
  std::optional<std::vector<std::shared_ptr<ui::Image>>> images_;
  std::string titleText_;
  std::optional<std::string> footerText_;
  std::string selected_;
  int64_t selectedIndex_ = kNoSelection;
  std::function<void()> onChange_;
};
