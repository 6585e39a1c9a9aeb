/*
 * Shows a table for choosing import files: section 0 holds one row that opens the system document
 * picker, section 1 lists the files below the root folder. reloadData reads the folder into
 * files_, and the table methods answer from that list until the next reload. It runs when the
 * screen appears, when the folder watcher reports a change and after a deletion. Both ways of
 * choosing end in the same delegate call, whose last argument tells picker files from local ones.
 * The delegate is held weakly, so a choice made after it is gone does nothing.
 */
#include "app/Import/screens/FileSelectionViewController.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/Import/FileType.h"
#include "app/Import/FolderWatcher.h"
#include "app/Import/screens/ImportFileText.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr char kCloudCell[] = "iCloudCell";
constexpr char kFilesCell[] = "FilesCell";

}  // namespace

// Built once on first use and shared by later pickers. These types limit what the document picker
// lets the user choose.
const std::vector<std::string>& FileSelectionViewController::pickerDocumentTypes() {
  static const std::vector<std::string> types = {"com.pkware.zip-archive", "public.comma-separated-values-text",
                                                 "com.quenvale.gpx", "com.quenvale.orvanta-archive"};
  return types;
}

// The screen has to be owned by a shared_ptr, because the picker code calls shared_from_this.
std::shared_ptr<FileSelectionViewController> FileSelectionViewController::create() {
  return make<FileSelectionViewController>(ui::TableViewStyle::Grouped);
}

FileSelectionViewController::FileSelectionViewController(ui::TableViewStyle style) : OVTableViewController(style) {}

// The watcher's callback holds a bare this, so the watcher goes first, while the other members
// still exist.
FileSelectionViewController::~FileSelectionViewController() { watcher_.reset(); }

void FileSelectionViewController::setRoot(std::optional<std::string> root) {
  // Setting the same root again keeps the running watcher and the list already read.
  if (root == root_) return;
  root_ = std::move(root);
  // The old watcher stops before anything else changes, and the old list goes with it, so rows
  // can't lead to files of the former root. Without a root, no watcher is made.
  watcher_.reset();
  files_.reset();
  if (!root_) return;
  // The watcher goes with the screen and never reports after it is gone.
  watcher_ = std::make_unique<FolderWatcher>(*root_, [this] { reloadData(); });
}

void FileSelectionViewController::viewDidLoad() {
  OVTableViewController::viewDidLoad();
  setTitle(LocalizedString("ImportChooseFile.Title"));
}

void FileSelectionViewController::viewWillAppear(bool animated) {
  OVTableViewController::viewWillAppear(animated);
  // Watcher reports that come while the screen is away are ignored by reloadData, so the folder is
  // read again on each return.
  reloadData();
}

std::vector<std::string> FileSelectionViewController::contentsOfDirectoryAtPath(const std::string& path) {
  return RegularFilesBelow(path);
}

void FileSelectionViewController::reloadData() {
  // Covers watcher reports that arrive while the screen is not showing; viewWillAppear catches up
  // later.
  if (!onscreen()) return;
  if (root_) {
    std::vector<std::string> files = contentsOfDirectoryAtPath(*root_);
    // The delegate hears of the new list before it is stored, so files_ still holds the previous
    // one during this call.
    if (auto delegate = delegate_.lock()) delegate->fileSelectionViewControllerWillShowResults(*this, files);
    files_ = std::move(files);
  } else {
    files_.reset();
  }
  if (tableView()) tableView()->reloadData();
}

int64_t FileSelectionViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  if (section == 0) return 1;
  // An empty list still takes one row, for the "no files" text. One row can thus mean one file or
  // none, which is why the methods below ask hasFiles before they index files_.
  return hasFiles() ? static_cast<int64_t>(files_->size()) : 1;
}

std::string FileSelectionViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  return section == 1 ? LocalizedString("Import.AppDocuments") : std::string();
}

std::shared_ptr<ui::TableViewCell> FileSelectionViewController::cellForRowAtIndexPath(ui::TableView*,
                                                                                      ui::IndexPath indexPath) {
  if (indexPath.section == 0) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kCloudCell);
    cell->textLabel()->setText(LocalizedString("Import.iCloudDrive"));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, kFilesCell);
  if (!hasFiles()) {
    cell->textLabel()->setText(LocalizedString("Import.NoFiles"));
    // The placeholder can't be highlighted here, and willSelectRowAtIndexPath refuses its
    // selection as well.
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
  }
  const std::string& path = (*files_)[indexPath.row];
  // The stem drops the extension: "Ridge.gpx" shows as "Ridge".
  cell->textLabel()->setText(std::filesystem::path(path).stem().string());
  cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
  // A long name shrinks to no less than 60 percent of its font size.
  cell->textLabel()->setMinimumScaleFactor(0.6);
  cell->detailTextLabel()->setText(ImportFileDetail(path));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

// Must agree with editingStyleForRowAtIndexPath: file rows can be deleted, while the cloud row and
// the placeholder can't.
bool FileSelectionViewController::canEditRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  return indexPath.section == 1 && hasFiles();
}

ui::TableViewCellEditingStyle FileSelectionViewController::editingStyleForRowAtIndexPath(ui::TableView*,
                                                                                         ui::IndexPath indexPath) {
  return indexPath.section == 1 && hasFiles() ? ui::TableViewCellEditingStyle::Delete
                                              : ui::TableViewCellEditingStyle::None;
}

void FileSelectionViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                                     ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != 1 || !hasFiles()) return;
  // The list may have been read again since the row was drawn, so the index is checked against the
  // current one.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(files_->size())) return;
  // A failed removal is not reported; the reload reads the folder again, so a file that is still
  // there shows up again.
  std::error_code ignored;
  std::filesystem::remove((*files_)[indexPath.row], ignored);
  reloadData();
}

std::optional<ui::IndexPath> FileSelectionViewController::willSelectRowAtIndexPath(ui::TableView*,
                                                                                   ui::IndexPath indexPath) {
  // Returning nothing cancels the selection, so a tap on the placeholder never reaches
  // didSelectRowAtIndexPath.
  if (indexPath.section == 1 && !hasFiles()) return std::nullopt;
  return indexPath;
}

void FileSelectionViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (indexPath.section == 0) {
    // The row opens another screen and stands for no lasting choice, so its highlight is taken
    // away at once.
    tableView->deselectRowAtIndexPath(indexPath, true);
    auto picker = ui::DocumentPickerViewController::create(pickerDocumentTypes(), ui::DocumentPickerMode::Import);
    picker->setAllowsMultipleSelection(true);
    picker->setModalPresentationStyle(IsPadDevice() ? ui::ModalPresentationStyle::FormSheet
                                                    : ui::ModalPresentationStyle::FullScreen);
    picker->setDelegate(std::static_pointer_cast<FileSelectionViewController>(shared_from_this()));
    presentViewController(picker, true, nullptr);
    return;
  }
  // Guards the index below in case the list shrank after the row was shown.
  if (!hasFiles() || indexPath.row >= static_cast<int64_t>(files_->size())) return;
  if (auto delegate = delegate_.lock())
    delegate->fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(*this, {(*files_)[indexPath.row]}, false);
}

void FileSelectionViewController::documentPickerDidPickDocumentsAtURLs(ui::DocumentPickerViewController* picker,
                                                                       const std::vector<ns::URL>& urls) {
  // Picks from a picker in another mode are ignored; the one made above uses Import.
  if (!picker || picker->documentPickerMode() != ui::DocumentPickerMode::Import) return;
  std::vector<std::string> paths;
  for (const ns::URL& url : urls) paths.push_back(url.path());
  // A weak reference, so that the queued block doesn't keep a dismissed screen alive.
  std::weak_ptr<FileSelectionViewController> weak =
      std::static_pointer_cast<FileSelectionViewController>(shared_from_this());
  // Queued rather than called directly, so the delegate runs after this picker callback has
  // returned. The paths are copied into the block because urls belongs to the caller.
  dispatch::async(dispatch::mainQueue(), [weak, paths] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock())
      delegate->fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(*self, paths, true);
  });
}
