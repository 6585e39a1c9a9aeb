#include "app/shell/VexilAppDelegate+Import.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "app/Import/FileType.h"
#include "app/Import/ImportCollection.h"
#include "app/Import/ZipImport.h"
#include "app/Import/screens/ImportFileText.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObjectTree.h"
#include "app/base/DeviceIdiom.h"
#include "app/datasets/DataManager.h"
#include "app/search/PDBHelper.h"
#include "app/settings/AppServices.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/toolkit/DismissibleNavigationController.h"
#include "base/System.h"
#include "platform/ns/Log.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"

std::optional<std::vector<std::string>> ImportFlow::unzip(const std::string& zipPath) {
  return UnzipForImport(zipPath);
}

std::vector<std::string> ImportFlow::filterFilesSupportingImport(const std::vector<std::string>& paths) {
  return FilterFilesSupportingImport(paths);
}

namespace {

// The messages of the files an import refuses before its screen opens.
constexpr const char* kFileMissingMessage = "Import.Error.FileMissing";
constexpr const char* kNothingImportableMessage = "Import.Error";

const char* ZipRefusalMessage(ZipRefusal refusal) {
  switch (refusal) {
    case ZipRefusal::kUnsafeEntry:
      return "Import.Error.ZipUnsafe";
    case ZipRefusal::kEncrypted:
      return "Import.Error.ZipEncrypted";
    case ZipRefusal::kTooLarge:
      return "Import.Error.ZipTooLarge";
    case ZipRefusal::kTooCompressed:
      return "Import.Error.ZipTooCompressed";
    case ZipRefusal::kNoSpace:
      return "Import.Error.ZipNoSpace";
    case ZipRefusal::kUnpackFailed:
      return "Import.Error.ZipUnpackFailed";
    case ZipRefusal::kUnreadable:
      break;
  }
  return "Import.Error.ZipUnreadable";
}

// The place each imported object is listed with, as a saved one gets it: looked up before
// the import is stored, so that the stored records carry it. Files name no places, and an
// object that already has one (from an archive) keeps it. A group lies where its members
// do: groups are placed after everything in them, the innermost first.
void LookUpImportedPlaces(UserGroup* group) {
  std::vector<UserObject*> groups;
  VisitUserObjects(group, [&groups](UserObject* object) {
    if (object->kind == UK_GROUP) {
      groups.push_back(object);
      return true;
    }
    if (object->placeId == -1) PDBHelper::sharedHelper()->updateAssociatedPDBForObjectAndParents(object, false);
    return false;
  });
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    if ((*it)->placeId == -1) PDBHelper::sharedHelper()->updateAssociatedPDBForObjectAndParents(*it, false);
}

// Why the file cannot be imported before anything is read of it; none when it can be.
std::optional<std::string> RefusalBeforeReading(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return kFileMissingMessage;
  if (!std::filesystem::is_regular_file(path, error)) return kNothingImportableMessage;
  return std::nullopt;
}

}  // namespace

std::shared_ptr<ImportViewController> ImportFlow::importViewControllerForPath(const std::string& path,
                                                                              std::string* refusal) {
  auto refuse = [refusal](std::string message) -> std::shared_ptr<ImportViewController> {
    if (refusal) *refusal = std::move(message);
    return nullptr;
  };
  if (std::optional<std::string> before = RefusalBeforeReading(path)) return refuse(*before);
  auto screen = ImportViewController::create();
  screen->setDelegate(weak_from_this());
  if (IsZipPath(path)) {
    ZipRefusal why = ZipRefusal::kUnreadable;
    std::optional<std::vector<std::string>> unpacked = UnzipForImport(path, &why);
    if (!unpacked) return refuse(ZipRefusalMessage(why));
    std::vector<std::string> files = filterFilesSupportingImport(*unpacked);
    if (files.empty()) {
      // Nothing of it is read: what it unpacked goes now, not at the next zip.
      ClearZipImportFolder();
      return refuse("Import.Error.ZipNothingImportable");
    }
    screen->setFilePaths(std::move(files));
  } else {
    screen->setFilePaths({path});
  }
  return screen;
}

void ImportFlow::makeZipGroup(const std::string& zipPath) {
  zipGroup_ = RefPtr<UserGroup>(new UserGroup());
  zipGroup_->InitIdentity(true);
  zipGroup_->name = std::filesystem::path(zipPath).stem().string();
  zipGroupStored_ = false;
}

bool ImportFlow::importShowing() const {
  auto screen = showing_.lock();
  return screen && !screen->didFinish();
}

bool ImportFlow::presentImportViewController(const std::string& path) {
  // A second screen over the first would close it, and the zip's group belongs to the
  // screen that imports now: the file waits its turn.
  if (importShowing()) {
    std::optional<std::string> refusal = RefusalBeforeReading(path);
    if (!refusal && !IsZipPath(path) && FileTypeForExtension(ImportFileExtension(path)) == kFileTypeUnknown)
      refusal = kNothingImportableMessage;
    if (refusal) {
      sharedAppDelegate().presentLocalizedErrorMessage(*refusal);
      return false;
    }
    waiting_.push_back(path);
    return true;
  }
  std::string refusal;
  auto screen = importViewControllerForPath(path, &refusal);
  if (!screen) {
    sharedAppDelegate().presentLocalizedErrorMessage(refusal);
    return false;
  }
  if (IsZipPath(path)) {
    makeZipGroup(path);
  } else {
    // A single file is never collected into the group of an earlier zip.
    zipGroup_ = nullptr;
  }
  screen->navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithSystemItem(
      ui::BarButtonSystemItem::Cancel, [](ui::BarButtonItem&) { sharedAppDelegate().closeModalViewController(); }));
  auto stack = DismissibleNavigationController::create(screen);
  stack->setModalPresentationStyle(IsPadDevice() ? ui::ModalPresentationStyle::PageSheet
                                                 : ui::ModalPresentationStyle::FullScreen);
  showing_ = screen;
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(stack, true, nullptr);
  return true;
}

void ImportFlow::presentWaitingFile() {
  if (offers_ > 0 || importShowing()) return;
  while (!waiting_.empty()) {
    const std::string path = std::move(waiting_.front());
    waiting_.pop_front();
    // A refused file has had its message.
    if (presentImportViewController(path)) return;
  }
}

void ImportFlow::presentImportFileSelectionViewController() {
  auto chooser = FileSelectionViewController::create();
  chooser->setDelegate(weak_from_this());
  chooser->setRoot(DataManager::userDocumentsFolder());
  sharedAppDelegate().presentViewControllerFromMenu(chooser);
}

void ImportFlow::fileSelectionViewControllerWillShowResults(FileSelectionViewController&,
                                                            std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (IsZipPath(path) || FileTypeForExtension(ImportFileExtension(path)) != kFileTypeUnknown) kept.push_back(path);
  }
  paths = std::move(kept);
}

void ImportFlow::fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(FileSelectionViewController& chooser,
                                                                           const std::vector<std::string>& paths,
                                                                           bool) {
  std::shared_ptr<ImportViewController> screen;
  std::string refusal = kNothingImportableMessage;
  if (paths.size() == 1) {
    screen = importViewControllerForPath(paths.front(), &refusal);
    if (screen) {
      if (IsZipPath(paths.front()))
        makeZipGroup(paths.front());
      else
        zipGroup_ = nullptr;
    }
  } else {
    std::vector<std::string> files = filterFilesSupportingImport(paths);
    if (!files.empty()) {
      screen = ImportViewController::create();
      screen->setDelegate(weak_from_this());
      screen->setFilePaths(std::move(files));
      zipGroup_ = nullptr;
    }
  }
  if (!screen) {
    sharedAppDelegate().presentLocalizedErrorMessage(refusal);
    return;
  }
  showing_ = screen;
  if (auto* navigation = chooser.navigationController()) navigation->pushViewController(screen, true);
}

void ImportFlow::offerToView(RefPtr<UserObject> object) {
  ++offers_;
  std::weak_ptr<ImportFlow> weak = weak_from_this();
  // A waiting file's screen comes once the answer is in (and, for "View", once the
  // screens are closed), so that closing them does not close it.
  auto next = [weak] {
    if (auto self = weak.lock()) {
      --self->offers_;
      self->presentWaitingFile();
    }
  };
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      "Import.SuccessAndOpen", std::nullopt, "Close", "View", [object, next](int64_t button) {
        if (button != 1) {
          next();
          return;
        }
        sharedAppDelegate().selectObjectDismissModalCompletion(object.get(), false, [next](bool) {
          if (IsPadDevice())
            sharedAppDelegate().showInfoViewController();
          else
            sharedAppDelegate().closeModalViewController();
          next();
        });
      });
}

void ImportFlow::importViewControllerFinalizeImportWithGroupModeCompletion(ImportViewController& screen,
                                                                           RefPtr<UserGroup> group, int mode,
                                                                           std::function<void()> completion) {
  const uint64_t start = base::MonotonicNanoseconds();
  UDBHelper& helper = UDBHelper::sharedHelper();
  UserGroup* favorites = helper.favorites();
  if (!group || !favorites) {
    if (completion) completion();
    return;
  }
  LookUpImportedPlaces(group.get());
  if (zipGroup_ && mode == UDBHelper::kMergeNewGroup) {
    // A file of a zip keeps its objects in its own group inside the zip's group, and
    // nowhere else: the zip's group goes into Favorites first so that every write below
    // lands in the stored tree.
    // Nothing is said to be imported that did not reach storage (the facade has said why).
    if (!zipGroupStored_) {
      if (!helper.addObjectToGroup(zipGroup_.get(), favorites)) {
        if (completion) completion();
        return;
      }
      zipGroupStored_ = true;
    }
    std::vector<RefPtr<UserObject>> members;
    for (const RefPtr<UserObject>& member : group->children())
      if (member->kind != UK_DEST) members.push_back(member);
    group->Clear();
    UDBHelper::Batch batch(helper);
    // In the batch: its commit below answers for both.
    static_cast<void>(helper.addObjectToGroup(group.get(), zipGroup_.get()));
    static_cast<void>(helper.addObjectsToGroup(members, group.get()));
    // A full disk that fails the store's tables is said now, not after the import is.
    if (!batch.commit() || !helper.persist()) {
      if (completion) completion();
      return;
    }
  } else if (!helper.importGroup(group.get(), mode)) {
    if (completion) completion();
    return;
  } else if (zipGroup_) {
    if (zipGroupStored_)
      // The import is stored; a failure to file it under the zip is said by the facade.
      static_cast<void>(helper.addObjectsToGroup(ImportedObjectsKept(favorites, group.get()), zipGroup_.get()));
    else
      CollectImportedObjects(zipGroup_.get(), favorites, group.get());
  }
  ns::log("Import: Completed in %.1fms.", static_cast<double>(base::MonotonicNanoseconds() - start) / 1e6);

  RefPtr<UserObject> offered;
  if (mode == 5 && !group->children().empty())
    offered = group->children().front();
  else if (mode == UDBHelper::kMergeNewGroup)
    offered = group;
  const bool single = screen.filePaths().size() < 2;
  // A zip's imports are reported once, for the zip's group, when its screen ends.
  const bool report = single && !zipGroup_;
  // The screen ends inside the completion, before the offer below is made: a waiting
  // file's screen must not come in between.
  const bool offers = report && offered;
  if (offers) ++offers_;
  if (completion) completion();
  if (offers) --offers_;
  if (!report) return;
  if (!offered)
    sharedAppDelegate().presentLocalizedMessage("Import.Success");
  else
    offerToView(offered);
}

void ImportFlow::importViewControllerDidFinish(ImportViewController& screen) {
  auto* navigation = screen.navigationController();
  // A screen the user took back from is off the stack already: the screen under it (the
  // file chooser) stays.
  const bool onTop =
      navigation && !navigation->viewControllers().empty() && navigation->viewControllers().back().get() == &screen;
  if (onTop) {
    if (navigation->viewControllers().size() > 1) {
      navigation->popViewController(true);
    } else if (screen.view()->window()) {
      if (auto presenting = navigation->presentingViewController()) presenting->dismissViewController(true);
    }
  }
  showing_.reset();
  // The files a zip unpacked have been read (or were skipped): they go with the import.
  ClearZipImportFolder();
  RefPtr<UserGroup> zip = std::move(zipGroup_);
  const bool stored = zipGroupStored_;
  zipGroup_ = nullptr;
  zipGroupStored_ = false;
  if (zip && !zip->children().empty()) {
    UDBHelper& helper = UDBHelper::sharedHelper();
    // A zip's group that did not reach storage is not offered as imported.
    if (stored || helper.addObjectToGroup(zip.get(), helper.favorites())) offerToView(zip);
  }
  presentWaitingFile();
}

const std::shared_ptr<ImportFlow>& VexilAppDelegate::importFlow() {
  if (!importFlow_) importFlow_ = ImportFlow::create();
  return importFlow_;
}

bool VexilAppDelegate::presentImportViewController(const std::string& path) {
  return importFlow()->presentImportViewController(path);
}

void VexilAppDelegate::presentImportFileSelectionViewController() {
  importFlow()->presentImportFileSelectionViewController();
}
