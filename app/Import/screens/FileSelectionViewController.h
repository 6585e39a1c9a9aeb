// The file chooser of an import: every file below a folder (the user's documents folder,
// where other applications and the desktop put them), kept current by a folder watcher,
// with swipe-to-delete; and a row that opens the platform's document picker, where
// several documents can be picked at once. What was chosen goes to the delegate.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit/OVTableViewController.h"
#include "platform/ui/Pickers.h"

class FileSelectionViewController;
class FolderWatcher;

class FileSelectionViewDelegate {
 public:
  virtual ~FileSelectionViewDelegate() = default;
  // isCloud: the paths came from the document picker.
  virtual void fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(FileSelectionViewController& screen,
                                                                         const std::vector<std::string>& paths,
                                                                         bool isCloud) = 0;
  // May replace the list before it is shown.
  virtual void fileSelectionViewControllerWillShowResults(FileSelectionViewController&, std::vector<std::string>&) {}
};

class FileSelectionViewController : public OVTableViewController, public ui::DocumentPickerDelegate {
 public:
  // The document types the picker offers.
  static const std::vector<std::string>& pickerDocumentTypes();

  static std::shared_ptr<FileSelectionViewController> create();
  ~FileSelectionViewController() override;
  std::string className() const override { return "FileSelectionViewController"; }

  std::shared_ptr<FileSelectionViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<FileSelectionViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::optional<std::string>& root() const { return root_; }
  // Starts watching the folder (and stops watching the previous one); none stops watching.
  void setRoot(std::optional<std::string> root);
  // Null until the list was first built with a root.
  const std::optional<std::vector<std::string>>& files() const { return files_; }
  bool isWatching() const { return watcher_ != nullptr; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  static std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path);
  // Rebuilds the list and reloads the table; only on screen.
  void reloadData() override;

  int64_t numberOfSectionsInTableView(ui::TableView*) override { return 2; }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;
  std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  void documentPickerDidPickDocumentsAtURLs(ui::DocumentPickerViewController* picker,
                                            const std::vector<ns::URL>& urls) override;

 protected:
  explicit FileSelectionViewController(ui::TableViewStyle style);
  friend class ui::ViewController;

 private:
  bool hasFiles() const { return files_ && !files_->empty(); }

  std::weak_ptr<FileSelectionViewDelegate> delegate_;
  std::optional<std::string> root_;
  std::optional<std::vector<std::string>> files_;
  std::unique_ptr<FolderWatcher> watcher_;
};
