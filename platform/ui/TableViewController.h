// A controller whose view is a table and which is the table's data source and delegate.
// The table loads at its first layout; with clearsSelectionOnViewWillAppear the
// selection is cleared each time the controller appears.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  static std::shared_ptr<TableViewController> create(TableViewStyle style = TableViewStyle::Plain);
  std::string className() const override { return "TableViewController"; }

  std::shared_ptr<TableView> tableView();
  void setTableView(std::shared_ptr<TableView> tableView);
  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void setEditing(bool editing, bool animated) override;

  int64_t numberOfRowsInSection(TableView*, int64_t) override { return 0; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, IndexPath) override { return nullptr; }

 protected:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}
  friend class ViewController;

 private:
  TableViewStyle style_;
  bool clearsSelection_ = true;
};

}  // namespace ui
