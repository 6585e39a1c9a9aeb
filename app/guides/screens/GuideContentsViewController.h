// The contents of the article the guide viewer shows: one row per entry of its contents
// index, indented and bulleted by heading level; a row jumps the viewer to its section.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/OVTableViewController.h"

class GuideViewController;

class GuideContentsViewController : public OVTableViewController {
 public:
  static std::shared_ptr<GuideContentsViewController> create();
  std::string className() const override { return "GuideContentsViewController"; }

  std::shared_ptr<GuideViewController> guideController() const { return guideController_.lock(); }
  void setGuideController(std::weak_ptr<GuideViewController> controller) { guideController_ = std::move(controller); }

  // On phones pops the screen; on tablets nothing.
  void back();

  void viewWillAppear(bool animated) override;
  int64_t numberOfRowsInSection(ui::TableView* tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  double heightForHeaderInSection(ui::TableView*, int64_t) override { return 0; }
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  int64_t indentationLevelForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // The indentation level and text prefix of a contents entry's level character.
  static int64_t IndentationForLevel(char level);
  static std::string PrefixForLevel(char level);

 protected:
  GuideContentsViewController() : OVTableViewController(ui::TableViewStyle::Plain) {}
  void initialize() override;
  friend class ui::ViewController;

 private:
  // The contents entry of the row; empty outside the index.
  std::string entryAt(ui::IndexPath indexPath) const;

  std::weak_ptr<GuideViewController> guideController_;
};
