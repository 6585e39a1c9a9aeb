// The import flow of the application delegate: files handed over by other applications,
// the menu's file chooser and the files chosen in it reach the import screen; zip files
// are unpacked first and collected into one group named after the zip. As the import
// screen's delegate it writes each finished import group into the user database,
// reports the result and offers to show what was imported.
//
// Thread safety: main thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/Import/screens/FileSelectionViewController.h"
#include "app/Import/screens/ImportViewController.h"
#include "app/UDB/UserObject.h"

class ImportFlow : public ImportViewControllerDelegate,
                   public FileSelectionViewDelegate,
                   public std::enable_shared_from_this<ImportFlow> {
 public:
  static std::shared_ptr<ImportFlow> create() { return std::make_shared<ImportFlow>(); }

  // The importable files a zip holds, unpacked; nothing when it cannot be unpacked.
  static std::optional<std::vector<std::string>> unzip(const std::string& zipPath);
  static std::vector<std::string> filterFilesSupportingImport(const std::vector<std::string>& paths);
  // The import screen for a file, or for the importable files of a zip; null when there
  // is nothing to import, with the message that says why in `refusal` when given.
  std::shared_ptr<ImportViewController> importViewControllerForPath(const std::string& path,
                                                                    std::string* refusal = nullptr);
  // A file handed over by another application: whether a screen was shown; a file that
  // is refused gets one message with the reason. A file that comes while an import
  // screen is up waits for that screen to end, then has its own.
  bool presentImportViewController(const std::string& path);
  // The menu's import entry: the file chooser over the documents folder.
  void presentImportFileSelectionViewController();

  void fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(FileSelectionViewController& screen,
                                                                 const std::vector<std::string>& paths,
                                                                 bool isCloud) override;
  void fileSelectionViewControllerWillShowResults(FileSelectionViewController& screen,
                                                  std::vector<std::string>& paths) override;
  void importViewControllerFinalizeImportWithGroupModeCompletion(ImportViewController& screen, RefPtr<UserGroup> group,
                                                                 int mode, std::function<void()> completion) override;
  void importViewControllerDidFinish(ImportViewController& screen) override;

  // The group collecting a zip's imports; null outside a zip import.
  const RefPtr<UserGroup>& zipGroup() const { return zipGroup_; }

 private:
  void makeZipGroup(const std::string& zipPath);
  bool importShowing() const;
  // The next waiting file's screen, once the one before it has ended and its offer to
  // view is answered.
  void presentWaitingFile();
  // "View" selects the object and closes what covers it. The alert's handler holds the
  // object until the answer.
  void offerToView(RefPtr<UserObject> object);

  RefPtr<UserGroup> zipGroup_;
  // Whether the zip group is stored in Favorites already.
  bool zipGroupStored_ = false;
  // The import screen up now, and the files handed over while it is.
  std::weak_ptr<ImportViewController> showing_;
  std::deque<std::string> waiting_;
  // Offers to view still waiting for their answer.
  int offers_ = 0;
};
