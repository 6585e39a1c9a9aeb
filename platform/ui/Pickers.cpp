#include "platform/ui/Pickers.h"

#include <algorithm>

namespace ui {

// ---- share sheet

void Activity::activityDidFinish(bool completed) {
  if (auto finished = std::move(finished_)) finished(completed);
}

std::shared_ptr<ActivityViewController> ActivityViewController::create(
    std::vector<ActivityItem> items, std::vector<std::shared_ptr<Activity>> applicationActivities) {
  return make<ActivityViewController>(std::move(items), std::move(applicationActivities));
}

std::vector<ActivityItem> ActivityViewController::itemsForActivityType(const std::string& activityType) const {
  std::vector<ActivityItem> items;
  for (const ActivityItem& item : items_)
    items.push_back(item.source ? item.source->itemForActivityType(activityType) : item);
  return items;
}

std::optional<std::string> ActivityViewController::subjectForActivityType(const std::string& activityType) const {
  for (const ActivityItem& item : items_) {
    if (!item.source) continue;
    if (std::optional<std::string> subject = item.source->subjectForActivityType(activityType)) return subject;
  }
  return valueForKey("subject");
}

std::optional<std::string> ActivityViewController::valueForKey(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool ActivityViewController::performActivity(const std::string& activityType, bool completed) {
  if (std::find(excluded_.begin(), excluded_.end(), activityType) != excluded_.end()) return false;
  for (const std::shared_ptr<Activity>& activity : activities_) {
    if (activity->activityType() != activityType) continue;
    const std::vector<ActivityItem> items = itemsForActivityType(activityType);
    if (!activity->canPerformWithActivityItems(items)) return false;
    activity->prepareWithActivityItems(items);
    auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    activity->finished_ = [self, activityType](bool done) { self->finish(activityType, done); };
    activity->performActivity();
    return true;
  }
  finish(activityType, completed);
  return true;
}

void ActivityViewController::cancel() { finish("", false); }

void ActivityViewController::finish(std::string type, bool completed) {
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  dismissViewController(true, [self, type, completed] {
    if (self->handler_) self->handler_(type, completed, "");
  });
}

// ---- document picker

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::create(
    std::vector<std::string> documentTypes, DocumentPickerMode mode) {
  return make<DocumentPickerViewController>(std::move(documentTypes), mode);
}

void DocumentPickerViewController::pickDocuments(std::vector<ns::URL> urls) {
  if (!multiple_ && urls.size() > 1) urls.resize(1);
  auto self = std::static_pointer_cast<DocumentPickerViewController>(shared_from_this());
  dismissViewController(true, [self, urls] {
    if (auto d = self->delegate()) {
      if (urls.empty()) {
        d->documentPickerWasCancelled(self.get());
      } else {
        d->documentPickerDidPickDocumentsAtURLs(self.get(), urls);
      }
    }
  });
}

void DocumentPickerViewController::cancel() { pickDocuments({}); }

// ---- image picker

namespace {
bool& CameraAvailable() {
  static bool available = false;
  return available;
}
}  // namespace

std::shared_ptr<ImagePickerController> ImagePickerController::create() { return make<ImagePickerController>(); }

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  return type != ImagePickerSourceType::Camera || CameraAvailable();
}

void ImagePickerController::setCameraAvailable(bool available) { CameraAvailable() = available; }

void ImagePickerController::finishPicking(ImagePickerInfo info) {
  auto keep = shared_from_this();
  if (!allowsEditing_) info.editedImage = nullptr;
  if (auto d = delegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
}

void ImagePickerController::cancel() {
  auto keep = shared_from_this();
  if (auto d = delegate()) d->imagePickerControllerDidCancel(this);
}

}  // namespace ui
