/*
 * Offers a share sheet action that moves a shared file into the user's documents folder. The sheet
 * asks whether an item is a file URL, passes the items in so that the path is stored, then
 * performs the move; path_ carries the choice from the second call to the third.
 */
#include "app/Export/SaveDocumentActivity.h"

#include <filesystem>
#include <string_view>

#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/datasets/DataManager.h"
#include "app/settings/AppServices.h"
#include "platform/ns/FileManager.h"
#include "platform/ui/Image.h"

std::string SaveDocumentActivity::activityTitle() const { return LocalizedString("Export.SaveDocument"); }

std::shared_ptr<ui::Image> SaveDocumentActivity::activityImage() const {
  return ui::Image::named("export-save-document");
}

bool SaveDocumentActivity::canPerformWithActivityItems(const std::vector<ui::ActivityItem>& items) const {
  for (const ui::ActivityItem& item : items) {
    if (item.url && item.url->isFileURL()) return true;
  }
  return false;
}

void SaveDocumentActivity::prepareWithActivityItems(const std::vector<ui::ActivityItem>& items) {
  for (const ui::ActivityItem& item : items) {
    // The first file URL is taken and later ones are ignored; with none, path_ is left as it was.
    if (item.url && item.url->isFileURL()) {
      path_ = item.url->path();
      return;
    }
  }
}

void SaveDocumentActivity::performActivity() { activityDidFinish(moveIntoDocuments()); }

bool SaveDocumentActivity::moveIntoDocuments() {
  AppServices& app = sharedAppDelegate();
  if (!path_) {
    app.presentLocalizedErrorMessage("Export.Failed");
    return false;
  }
  const std::string folder = DataManager::userDocumentsFolder();
  const std::string fileName = std::filesystem::path(*path_).filename().string();
  // The folder must exist before the move, and && skips the move if it cannot be created. The file
  // keeps its name.
  const bool moved = ns::FileManager::createDirectoryAtPath(folder, true) &&
                     ns::FileManager::moveItemAtPath(*path_, (std::filesystem::path(folder) / fileName).string());
  if (!moved) {
    app.presentLocalizedErrorMessage("Export.Failed");
    return false;
  }
  using namespace std::string_view_literals;
  app.presentLocalizedMessage(stringWithArgString(LocalizedString("Export.Success"), "%s"sv, fileName.c_str()));
  return true;
}
