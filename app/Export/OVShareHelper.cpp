/*
 * Runs one share from the choice of what to share to the caller's completion. Images and single
 * places go straight to a share sheet; groups, routes, tracks and the full data set pass through a
 * format sheet, then an export that yields a path, then a file share sheet. Each step starts from
 * the callback of the step before, and those lambdas capture a shared pointer to the helper, so it
 * must be owned by a shared_ptr, as the create functions arrange. The completion is handed along
 * this chain and called at its end.
 */
#include "app/Export/OVShareHelper.h"

#include <utility>

#include "app/Export/ExportHelper.h"
#include "app/Export/SaveDocumentActivity.h"
#include "app/Export/UserObjectLocationActivityItemProvider.h"
#include "app/Import/FileType.h"
#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/settings/AppServices.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/URL.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pickers.h"

namespace {

void Present(std::shared_ptr<ui::ViewController> controller) {
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(std::move(controller), true, nullptr);
}

// Lets callers pass no completion: calling an empty std::function would throw.
void Finish(const OVShareHelper::Completion& completion) {
  if (completion) completion();
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. Shared ownership has to exist before
// a sheet is presented, because shared_from_this throws without it.
std::shared_ptr<OVShareHelper> OVShareHelper::create() { return std::shared_ptr<OVShareHelper>(new OVShareHelper()); }

std::shared_ptr<OVShareHelper> OVShareHelper::createWithObject(UserObject* object) {
  auto helper = create();
  // object_ is a RefPtr, so the object is held through the sheets and the export that follow.
  helper->object_ = object;
  return helper;
}

std::shared_ptr<OVShareHelper> OVShareHelper::createWithImage(std::shared_ptr<ui::Image> image) {
  auto helper = create();
  helper->image_ = std::move(image);
  return helper;
}

const std::vector<std::string>& OVShareHelper::excludedImageActivityTypes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // good.
  static const std::vector<std::string> types{ui::ActivityTypePrint, ui::ActivityTypeAssignToContact,
                                              ui::ActivityTypeAddToReadingList, ui::ActivityTypePostToVimeo,
                                              ui::ActivityTypePostToTencentWeibo};
  return types;
}

const std::vector<std::string>& OVShareHelper::excludedLinkActivityTypes() {
  static const std::vector<std::string> types{ui::ActivityTypePrint,
                                              ui::ActivityTypeAssignToContact,
                                              ui::ActivityTypeSaveToCameraRoll,
                                              ui::ActivityTypeAddToReadingList,
                                              ui::ActivityTypePostToFlickr,
                                              ui::ActivityTypePostToVimeo,
                                              ui::ActivityTypePostToTencentWeibo,
                                              ui::ActivityTypeAirDrop};
  return types;
}

const std::vector<std::string>& OVShareHelper::excludedFileActivityTypes() {
  // AirDrop is absent from this list, unlike the link list, so an exported file can still be sent
  // that way.
  static const std::vector<std::string> types{ui::ActivityTypePostToTwitter,
                                              ui::ActivityTypePostToFacebook,
                                              ui::ActivityTypePostToWeibo,
                                              ui::ActivityTypeMessage,
                                              ui::ActivityTypePrint,
                                              ui::ActivityTypeCopyToPasteboard,
                                              ui::ActivityTypeAssignToContact,
                                              ui::ActivityTypeSaveToCameraRoll,
                                              ui::ActivityTypeAddToReadingList,
                                              ui::ActivityTypePostToFlickr,
                                              ui::ActivityTypePostToVimeo,
                                              ui::ActivityTypePostToTencentWeibo,
                                              ui::ActivityTypeOpenInIBooks,
                                              ui::ActivityTypeMarkupAsPDF};
  return types;
}

void OVShareHelper::presentWithCompletion(Completion completion) {
  if (image_) {
    presentShareImageWithCompletion(std::move(completion));
  } else if (object_) {
    presentShareObjectWithCompletion(std::move(completion));
  } else {
    presentShareAllDataWithCompletion(std::move(completion));
  }
}

void OVShareHelper::presentShareImageWithCompletion(Completion completion) {
  ui::ActivityItem item;
  // image_ is not checked here: presentWithCompletion comes this way only with an image set, and a
  // direct caller must see to the same.
  item.image = image_;
  auto sheet = ui::ActivityViewController::create({item});
  sheet->setExcludedActivityTypes(excludedImageActivityTypes());
  // The handler ignores which activity ran and whether it succeeded, so closing the sheet without
  // sharing ends the flow too. Capturing self keeps the helper alive while the sheet holds the
  // handler.
  sheet->setCompletionWithItemsHandler(
      [self = shared_from_this(), completion](const std::string&, bool, const std::string&) { Finish(completion); });
  Present(sheet);
}

// Each action holds its own copy of run and of the completion. Choosing a format passes the
// completion to run, which takes over the duty of calling it; Cancel calls it at once.
void OVShareHelper::presentFormatSheet(const std::vector<std::pair<std::string, int>>& formats,
                                       std::function<void(int format, Completion completion)> run,
                                       Completion completion) {
  auto sheet =
      ui::AlertController::create(LocalizedString("ExportFormatMenu.Title"), "", ui::AlertControllerStyle::ActionSheet);
  for (const auto& [title, format] : formats) {
    // title is a localization key, looked up here. format is captured with an initializer because
    // a structured binding cannot be captured by name before C++20.
    sheet->addAction(ui::AlertAction::create(
        LocalizedString(title), ui::AlertActionStyle::Default,
        [self = shared_from_this(), run, format = format, completion](ui::AlertAction&) { run(format, completion); }));
  }
  sheet->addAction(
      ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel,
                              [self = shared_from_this(), completion](ui::AlertAction&) { Finish(completion); }));
  Present(sheet);
}

void OVShareHelper::presentShareAllDataWithCompletion(Completion completion) {
  presentFormatSheet(
      {{"FileType.ORVANTA_ARCHIVE", kFileTypeOVArchive},
       {"FileType.GPX", kFileTypeGPX},
       {"FileType.CSV", kFileTypeCSV}},
      [self = shared_from_this()](int format, Completion done) { self->exportDataCompletion(format, std::move(done)); },
      std::move(completion));
}

void OVShareHelper::presentShareObjectWithCompletion(Completion completion) {
  // presentWithCompletion never gets here without an object, but a direct call can; the completion
  // still runs so that the caller is not left waiting.
  if (!object_) {
    Finish(completion);
    return;
  }
  // Groups, routes and tracks are exported to a file; a pin, like every other kind, falls through
  // to the link share below.
  const int32_t kind = object_->kind;
  if (kind == UK_GROUP || kind == UK_ROUTE || kind == UK_TRACK) {
    presentFormatSheet(
        {{"FileType.ORVANTA_ARCHIVE", kFileTypeOVArchive}, {"FileType.GPX", kFileTypeGPX}},
        [self = shared_from_this()](int format, Completion done) {
          self->exportObjectFormatCompletion(self->object_.get(), format, std::move(done));
        },
        std::move(completion));
    return;
  }
  auto provider = std::make_shared<UserObjectLocationActivityItemProvider>(object_.get());
  // The item carries the placeholder's values together with the provider as its source. The
  // provider is given a raw pointer; the handler below holds self, and with it object_, while the
  // sheet keeps the handler.
  ui::ActivityItem item = provider->placeholderItem();
  item.source = provider;
  auto sheet = ui::ActivityViewController::create({item});
  sheet->setExcludedActivityTypes(excludedLinkActivityTypes());
  sheet->setCompletionWithItemsHandler(
      [self = shared_from_this(), completion](const std::string&, bool, const std::string&) { Finish(completion); });
  Present(sheet);
}

// Exports in the same turn, with no loading box, unlike exportDataCompletion.
void OVShareHelper::exportObjectFormatCompletion(UserObject* object, int format, Completion completion) {
  shareExportedPath(ExportHelper::exportObject(object, format), std::move(completion));
}

void OVShareHelper::exportDataCompletion(int format, Completion completion) {
  sharedAppDelegate().presentLoadingIndicatorImmediate(true);
  // One turn later, so that the loading box is on screen while the export blocks.
  dispatch::async(dispatch::mainQueue(), [self = shared_from_this(), format, completion] {
    std::optional<std::string> path = ExportHelper::exportData(format);
    // The box goes away before the result is looked at, so neither the error message nor the share
    // sheet is presented over it.
    sharedAppDelegate().dismissLoadingIndicator();
    // completion is copied, not moved: the captures of a non-mutable lambda are const.
    self->shareExportedPath(path, completion);
  });
}

// Both export paths meet here. No path means that the export failed, and the message is requested
// before the completion runs.
void OVShareHelper::shareExportedPath(const std::optional<std::string>& path, Completion completion) {
  if (!path) {
    sharedAppDelegate().presentLocalizedErrorMessage("Export.Failed");
    Finish(completion);
    return;
  }
  shareExportedFileCompletion(*path, std::move(completion));
}

void OVShareHelper::shareExportedFileCompletion(const std::string& path, Completion completion) {
  ui::ActivityItem item;
  item.url = ns::URL::fileURLWithPath(path);
  // SaveDocumentActivity takes the file URL from the item. It moves the file rather than copying
  // it, so the path may no longer exist when the completion runs.
  auto sheet = ui::ActivityViewController::create({item}, {std::make_shared<SaveDocumentActivity>()});
  // Mail activities use this value as the subject line.
  sheet->setValueForKey(LocalizedString("Export.Email.DefaultSubject"), "subject");
  sheet->setExcludedActivityTypes(excludedFileActivityTypes());
  sheet->setCompletionWithItemsHandler(
      [self = shared_from_this(), completion](const std::string&, bool, const std::string&) { Finish(completion); });
  Present(sheet);
}
