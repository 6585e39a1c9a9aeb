// The import screen: walks a list of files one after another. Each file is read into a
// fresh import group on a global queue behind the loading box, pins that came with an
// address only are geocoded when the user agrees, and the screen shows what was found
// with the options that fit the file's kind. The import button shapes the group and
// hands it, with a merge mode, to the delegate, which writes it into the user database.
//
// Thread safety: main thread only; the importer runs on a global queue and touches only
// the current group while the loading box blocks the user. The import button's work (the
// shaping and the places; the records of the objects new to the store made and written,
// their sync events and list entries worked out) runs on the serial queue
// "com.quenvale.ImportCommit" while the screen shows how far it has come, with no way to
// leave it; the group is then linked into the user database on the main thread (a merge
// meets the stored twins there), all of it or, when the writing failed (said) or the run
// ended first, none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Import/CSVText.h"
#include "app/Import/FileType.h"
#include "app/Import/GPXImporter.h"
#include "app/Import/ImportShaping.h"
#include "app/UDB/UserObject.h"
#include "app/toolkit/OVTableViewController.h"
#include "app/toolkit/QVTableViewModel.h"

class ImportViewController;
// The import button's work in progress, shared by the screen and its queue.
struct ImportCommit;
class PinIconView;
class SwatchColorPicker;
class UserPin;
namespace ui {
class BarButtonItem;
}

class ImportViewControllerDelegate {
 public:
  virtual ~ImportViewControllerDelegate() = default;
  // Writes the shaped group with the merge mode; the completion moves to the next file.
  virtual void importViewControllerFinalizeImportWithGroupModeCompletion(ImportViewController& screen,
                                                                         RefPtr<UserGroup> group, int mode,
                                                                         std::function<void()> completion) = 0;
  // After the last file, or when the screen was closed before it.
  virtual void importViewControllerDidFinish(ImportViewController& screen) = 0;
};

class ImportViewController : public OVTableViewController {
 public:
  static std::shared_ptr<ImportViewController> create();
  std::string className() const override { return "ImportViewController"; }

  const std::vector<std::string>& filePaths() const { return filePaths_; }
  void setFilePaths(std::vector<std::string> paths) { filePaths_ = std::move(paths); }
  const std::string& path() const { return path_; }
  // -1 before the first file.
  int64_t currentFileIndex() const { return currentFileIndex_; }
  std::shared_ptr<ImportViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ImportViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void viewDidLoad() override;
  // The first file is read once the screen is in front: its loading box blocks every
  // touch, and a screen made ahead of its turn (waiting behind a question) would take
  // the touches meant for that question.
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Moves to the next file, or tells the delegate that the last one is done.
  void prepareNextImport();
  // Starts one file's import; false when its kind is unrecognised.
  bool importFileCompleted(const std::string& path, std::function<void(bool)> completed);
  // Looks up the waiting pins' addresses; pins without an answer leave the group.
  void geocodePinsWithCompletion(std::function<void()> completion);
  void countObjects();
  // Empty when the group holds no pins, tracks, listings or routes.
  std::vector<std::string> infoStrings() const;
  // What the file's import left out or replaced; empty for none.
  std::vector<std::string> skipStrings() const;
  void reloadData() override;
  bool showsTrackColorChooser() const;
  bool showsRouteColorChooser() const;
  bool showsIconChooser() const;
  std::string mergeModeText() const;
  // The import button: shapes the group and hands it over.
  void finishImport();
  void singleTrackSwitchToggled(bool on);
  void lineRouteSwitchToggled(bool on);
  void setMergeMode(int mode);

  // What the screen shows, for its owner and tests.
  const RefPtr<UserGroup>& group() const { return group_; }
  FileType type() const { return type_; }
  bool singleTrack() const { return singleTrack_; }
  bool lineRoute() const { return lineRoute_; }
  bool canLineRoute() const { return canLineRoute_; }
  int mergeMode() const { return mergeMode_; }
  bool didFinish() const { return didFinish_; }
  // Whether the import button's work is under way: the screen shows its progress.
  bool committing() const { return commit_ != nullptr; }
  // Of the objects whose records a commit makes, how many are made and how many there
  // are; zero of zero before the count.
  std::pair<uint64_t, uint64_t> commitProgress() const;
  // Of several files, the one shown (unless its commit runs, which ends whether the screen
  // is closed or not) and those after it: what closing the screen now leaves unimported.
  // None for a single file, whose screen the user sees.
  std::vector<std::string> filesLeft() const;
  const ImportCounts& counts() const { return counts_; }
  const std::shared_ptr<QVTableViewModel>& model() const { return model_; }
  const std::shared_ptr<PinIconView>& iconChooser() const { return iconChooser_; }
  const std::shared_ptr<SwatchColorPicker>& trackColorPicker() const { return trackColorPicker_; }
  const std::shared_ptr<SwatchColorPicker>& routeColorPicker() const { return routeColorPicker_; }

  // Table data source and delegate.
  int64_t numberOfSectionsInTableView(ui::TableView*) override;
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView*, int64_t section) override;
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  bool implementsHeightForRow() const override { return true; }
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  explicit ImportViewController(ui::TableViewStyle style) : OVTableViewController(style) {}
  friend class ui::ViewController;

 private:
  std::shared_ptr<QVTableViewModel> buildModel() const;
  // Reads the current file into the group on a global queue, behind the loading box.
  // With countFirst a file whose objects can be counted before they are made, and are
  // many, is asked about before it is read. The readings of a CSV that its count found
  // spare the import deciding them again.
  void readFileIntoGroup(bool countFirst, std::function<void(bool)> completed, std::optional<CSVReadings> csvReadings);
  // Asks whether to import so many objects; declining moves on to the next file.
  void askAboutManyObjects(uint64_t objects, std::function<void(ImportViewController&)> importAnyway);
  void afterImport(bool imported, std::function<void(bool)> completed);
  void afterCountQuestion(bool imported, std::function<void(bool)> completed);
  // Puts a question about the current group (Cancel or otherButton) to the user; the
  // answer comes only while the group is still the screen's.
  void askAboutGroup(const std::string& message, const std::string& otherButton,
                     std::function<void(ImportViewController&, bool other)> answered);
  void settleAfterGeocoding(bool imported, std::function<void(bool)> completed);
  // Stores the group as the screen shapes it, once finishImport found room for it.
  void storeImport();
  // The commit's end on the main thread, once: the group linked and handed over, or the
  // screen back to its summary.
  void finishCommit(const std::shared_ptr<ImportCommit>& commit);
  // The screen while a commit runs: its progress instead of the import button, and no
  // bar button that leaves or skips.
  void showCommitting(bool on);
  void pushMergeModeList();
  ImportShapeOptions shapeOptions() const;

  std::vector<std::string> filePaths_;
  std::string path_;
  int64_t currentFileIndex_ = -1;
  std::weak_ptr<ImportViewControllerDelegate> delegate_;
  std::shared_ptr<QVTableViewModel> model_;
  RefPtr<UserGroup> group_;
  std::vector<UserPin*> pinsNeedingGeocode_;
  bool singleTrack_ = false;
  bool lineRoute_ = false;
  bool canLineRoute_ = false;
  int mergeMode_ = 3;
  FileType type_ = kFileTypeUnknown;
  std::shared_ptr<PinIconView> iconChooser_;
  std::shared_ptr<SwatchColorPicker> trackColorPicker_;
  std::shared_ptr<SwatchColorPicker> routeColorPicker_;
  bool didFinish_ = false;
  bool pushedOver_ = false;
  bool started_ = false;
  GPXImportSkips skips_;
  // The encoding a CSV's text was read in; empty for other kinds.
  std::string textEncoding_;
  // Why the file's import failed, when it says more than the generic error; empty otherwise.
  std::string failureKey_;
  ImportCounts counts_;
  std::shared_ptr<ImportCommit> commit_;
  // What the bar held before a commit hid it.
  std::vector<std::shared_ptr<ui::BarButtonItem>> hiddenLeft_, hiddenRight_;
  bool hidBackButton_ = false;
  uint64_t terminateObserver_ = 0;
};
