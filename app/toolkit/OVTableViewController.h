// The base of the application's table screens: automatic row heights with an estimate and
// a cache of displayed heights, an on-screen flag, a reload that keeps the selected row,
// and the application's own section header and footer views.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/TableViewController.h"

class OVTableViewController : public ui::TableViewController {
 public:
  static std::shared_ptr<OVTableViewController> create(ui::TableViewStyle style = ui::TableViewStyle::Plain);
  std::string className() const override { return "OVTableViewController"; }

  ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
  bool shouldAutorotate() const override { return true; }
  uint32_t supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // From viewWillAppear until viewWillDisappear.
  bool onscreen() const { return onscreen_; }
  // Reloads the table keeping its selected row; does nothing off screen.
  virtual void reloadData();
  void scrollToTopAnimated(bool animated);
  void clearTableSelection() { clearTableSelectionAnimated(true); }
  void clearTableSelectionAnimated(bool animated);
  void clearRowHeightCache() { rowHeightCache_.clear(); }
  // The height the row was last displayed with, else the automatic dimension.
  double cachedHeightForRowAtIndexPath(ui::IndexPath indexPath) const;
  const std::map<ui::IndexPath, double>& rowHeightCache() const { return rowHeightCache_; }

  void willDisplayCell(ui::TableView* tableView, ui::TableViewCell* cell, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t) override { return {}; }
  std::string titleForFooterInSection(ui::TableView*, int64_t) override { return {}; }
  bool implementsHeightForHeader() const override { return true; }
  // 26 with a title, else 0.
  double heightForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  bool implementsHeightForFooter() const override { return true; }
  // The footer text's height at the table width less 60, plus 24; 0 without text.
  double heightForFooterInSection(ui::TableView* tableView, int64_t section) override;
  std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView* tableView, int64_t section) override;
  virtual std::shared_ptr<const ui::Font> fontForFooterInSection(ui::TableView* tableView, int64_t section);

 protected:
  explicit OVTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Plain)
      : ui::TableViewController(style) {}
  friend class ui::ViewController;

 private:
  bool onscreen_ = false;
  std::map<ui::IndexPath, double> rowHeightCache_;
};
