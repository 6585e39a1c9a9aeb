#include "platform/ui/Pickers.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/dispatch/Queue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

// ---- share sheet

namespace {

constexpr double kSheetMaxWidth = 400;
constexpr double kSheetMargin = 8;
constexpr double kSheetRowHeight = 57;
constexpr double kSheetIconSize = 29;
constexpr double kSheetInset = 16;
constexpr double kSheetCornerRadius = 13;
constexpr double kSheetDimAlpha = 0.2;
constexpr double kSheetPanelWhite = 0.97;
constexpr double kSheetSeparatorWhite = 0.8;

constexpr char kMailTitle[] = "Mail";
constexpr char kCopyTitle[] = "Copy";
constexpr char kSaveImageTitle[] = "Save Image";
constexpr char kCancelTitle[] = "Cancel";

std::shared_ptr<const Color> SheetBlue() { return Color::colorWithRedGreenBlueAlpha(0, 0.48, 1, 1); }

// Whether the items are texts and links only, as a mail's body or the pasteboard take them.
bool TextsOnly(const std::vector<ActivityItem>& items) {
  bool text = false;
  for (const ActivityItem& item : items) {
    if (item.image || (item.url && item.url->isFileURL())) return false;
    text = text || item.text || item.url;
  }
  return text;
}

bool HasImage(const std::vector<ActivityItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const ActivityItem& item) { return item.image != nullptr; });
}

// The items' texts, a line each: the text, else the link.
std::string Texts(const std::vector<ActivityItem>& items) {
  std::string joined;
  for (const ActivityItem& item : items) {
    std::optional<std::string> text = item.text;
    if ((!text || text->empty()) && item.url) text = item.url->absoluteString();
    if (!text || text->empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += *text;
  }
  return joined;
}

// Everything but RFC 3986's unreserved characters escaped, so a text is one value of a
// "mailto:" query.
std::string QueryValue(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return escaped;
}

// The device's own activities draw their pictures: an envelope, two sheets, a framed hill.
std::shared_ptr<Image> DeviceActivityImage(const std::string& type) {
  return ImageRenderer({kSheetIconSize, kSheetIconSize}).image([&type](GraphicsContext& g) {
    g.setStrokeColor(*SheetBlue());
    g.setFillColor(*SheetBlue());
    g.setLineWidth(2);
    g.setLineJoin(LineJoin::Round);
    if (type == ActivityTypeMail) {
      g.strokeRect({{3, 7}, {23, 16}});
      g.beginPath();
      g.moveToPoint({3, 7});
      g.addLineToPoint({14.5, 16});
      g.addLineToPoint({26, 7});
      g.strokePath();
    } else if (type == ActivityTypeCopyToPasteboard) {
      // The front sheet hides the one behind it.
      g.strokeRect({{9, 3}, {15, 18}});
      g.setFillColor(*Color::colorWithWhiteAlpha(kSheetPanelWhite, 1));
      g.fillRect({{5, 8}, {15, 18}});
      g.strokeRect({{5, 8}, {15, 18}});
    } else {
      g.strokeRect({{3, 5}, {23, 19}});
      g.fillEllipseInRect({{18, 8}, {4, 4}});
      g.beginPath();
      g.moveToPoint({4, 23});
      g.addLineToPoint({11, 13});
      g.addLineToPoint({18, 23});
      g.closePath();
      g.fillPath();
    }
  });
}

// A plain view that answers a tap.
std::shared_ptr<View> TappableView(Rect frame, std::function<void()> tapped) {
  auto view = View::create(frame);
  view->addGestureRecognizer(TapGestureRecognizer::create(
      view.get(), [tapped = std::move(tapped)](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureRecognizerState::Ended) tapped();
      }));
  return view;
}

std::shared_ptr<View> SheetPanel(Rect frame) {
  auto panel = View::create(frame);
  panel->setBackgroundColor(Color::colorWithWhiteAlpha(kSheetPanelWhite, 1));
  panel->layer().setCornerRadius(kSheetCornerRadius);
  panel->setClipsToBounds(true);
  panel->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                             ViewAutoresizingFlexibleTopMargin);
  return panel;
}

}  // namespace

void Activity::activityDidFinish(bool completed) {
  if (auto finished = std::move(finished_)) finished(completed);
}

std::shared_ptr<ActivityViewController> ActivityViewController::create(
    std::vector<ActivityItem> items, std::vector<std::shared_ptr<Activity>> applicationActivities) {
  auto sheet = make<ActivityViewController>(std::move(items), std::move(applicationActivities));
  // The screen it is shared from stays in sight behind the dimmed panel.
  sheet->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  return sheet;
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

std::vector<OfferedActivity> ActivityViewController::offeredActivities() const {
  std::vector<OfferedActivity> offered;
  auto excluded = [this](const std::string& type) {
    return std::find(excluded_.begin(), excluded_.end(), type) != excluded_.end();
  };
  const std::pair<const char*, const char*> device[] = {
      {ActivityTypeMail, kMailTitle}, {ActivityTypeCopyToPasteboard, kCopyTitle}, {ActivityTypeSaveToCameraRoll, kSaveImageTitle}};
  for (const auto& [type, title] : device) {
    if (excluded(type)) continue;
    const std::vector<ActivityItem> items = itemsForActivityType(type);
    const bool takes = std::string(type) == ActivityTypeSaveToCameraRoll ? HasImage(items) : TextsOnly(items);
    if (takes) offered.push_back({type, title, DeviceActivityImage(type)});
  }
  for (const std::shared_ptr<Activity>& activity : activities_) {
    const std::string type = activity->activityType();
    if (excluded(type) || !activity->canPerformWithActivityItems(itemsForActivityType(type))) continue;
    offered.push_back({type, activity->activityTitle(), activity->activityImage()});
  }
  return offered;
}

bool ActivityViewController::performActivity(const std::string& activityType) {
  if (chosen_) return false;
  const std::vector<OfferedActivity> offered = offeredActivities();
  if (std::none_of(offered.begin(), offered.end(),
                   [&activityType](const OfferedActivity& o) { return o.type == activityType; }))
    return false;
  chosen_ = true;
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  std::shared_ptr<Activity> own;
  for (const std::shared_ptr<Activity>& activity : activities_)
    if (activity->activityType() == activityType) own = activity;
  if (own) own->prepareWithActivityItems(itemsForActivityType(activityType));
  // The sheet goes first, so what the activity shows (a message, say) comes over the
  // screen the user shared from.
  dismissViewController(true, [self, own, activityType] {
    if (own) {
      own->finished_ = [self, activityType](bool done) { self->finish(activityType, done); };
      own->performActivity();
      return;
    }
    self->performDeviceActivity(activityType, [self, activityType](bool done, std::string error) {
      self->finish(activityType, done, std::move(error));
    });
  });
  return true;
}

void ActivityViewController::performDeviceActivity(const std::string& type,
                                                   std::function<void(bool, std::string)> done) {
  const std::vector<ActivityItem> items = itemsForActivityType(type);
  if (type == ActivityTypeCopyToPasteboard) {
    Pasteboard::generalPasteboard()->setString(Texts(items));
    done(true, {});
  } else if (type == ActivityTypeMail) {
    auto application = Application::sharedApplication();
    if (!application) return done(false, "There is nothing to send mail with.");
    const std::string link = "mailto:?subject=" + QueryValue(subjectForActivityType(type).value_or("")) +
                             "&body=" + QueryValue(Texts(items));
    application->openURL(link, {}, [done](bool opened) {
      done(opened, opened ? std::string() : "There is nothing to send mail with.");
    });
  } else if (type == ActivityTypeSaveToCameraRoll) {
    photos::AlbumChangeRequest change;
    for (const ActivityItem& item : items)
      if (item.image && !change.newImage) change.newImage = item.image;
    // The library answers on its own queue; the screen is the main queue's.
    photos::performChanges(std::move(change), [done](const photos::AlbumChangeResult& result) {
      dispatch::async(dispatch::mainQueue(), [done, result] { done(result.success, result.error); });
    });
  } else {
    done(false, {});
  }
}

void ActivityViewController::cancel() {
  if (chosen_) return;
  chosen_ = true;
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  dismissViewController(true, [self] { self->finish("", false); });
}

void ActivityViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  // Gone without a choice: closed by the back gesture or by the application.
  if (!chosen_) {
    chosen_ = true;
    finish("", false);
  }
}

void ActivityViewController::finish(std::string type, bool completed, std::string error) {
  if (finished_) return;
  finished_ = true;
  if (!completed && !error.empty()) {
    // The device says what went wrong, over whatever is on top now.
    auto alert = AlertController::create(type == ActivityTypeSaveToCameraRoll ? kSaveImageTitle : kMailTitle, error,
                                         AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create("OK", AlertActionStyle::Cancel));
    Window* window = Window::keyWindow();
    if (auto root = window ? window->rootViewController() : nullptr)
      root->topmostPresentedViewController()->presentViewController(alert, true);
  }
  if (handler_) handler_(type, completed, error);
}

void ActivityViewController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const Rect b = view->bounds();
  auto weak = std::weak_ptr<ViewController>(weak_from_this());
  auto sheet = [weak] { return std::static_pointer_cast<ActivityViewController>(weak.lock()); };

  // A tap beside the panels closes the sheet.
  auto backdrop = TappableView(b, [sheet] {
    if (auto self = sheet()) self->cancel();
  });
  backdrop->setBackgroundColor(Color::colorWithWhiteAlpha(0, kSheetDimAlpha));
  backdrop->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  view->addSubview(backdrop);

  const double width = std::min(kSheetMaxWidth, b.size.width - 2 * kSheetMargin);
  const double x = (b.size.width - width) / 2;
  Window* window = Window::keyWindow();
  const double bottom = b.size.height - (window ? window->windowSafeAreaInsets().bottom : 0) - kSheetMargin;

  auto cancelPanel = SheetPanel({{x, bottom - kSheetRowHeight}, {width, kSheetRowHeight}});
  auto cancelRow = TappableView(cancelPanel->bounds(), [sheet] {
    if (auto self = sheet()) self->cancel();
  });
  auto cancelLabel = Label::create(cancelRow->bounds());
  cancelLabel->setText(kCancelTitle);
  cancelLabel->setFont(Font::boldSystemFontOfSize(17));
  cancelLabel->setTextColor(SheetBlue());
  cancelLabel->setTextAlignment(TextAlignment::Center);
  cancelRow->addSubview(cancelLabel);
  cancelPanel->addSubview(cancelRow);

  const std::vector<OfferedActivity> offered = offeredActivities();
  const double rowsHeight = kSheetRowHeight * static_cast<double>(offered.size());
  if (!offered.empty()) {
    auto panel = SheetPanel({{x, cancelPanel->frame().minY() - kSheetMargin - rowsHeight}, {width, rowsHeight}});
    double y = 0;
    for (const OfferedActivity& activity : offered) {
      auto row = TappableView({{0, y}, {width, kSheetRowHeight}}, [sheet, type = activity.type] {
        if (auto self = sheet()) self->performActivity(type);
      });
      auto icon = ImageView::create(
          Rect{{kSheetInset, (kSheetRowHeight - kSheetIconSize) / 2}, {kSheetIconSize, kSheetIconSize}});
      icon->setImage(activity.image);
      icon->setContentMode(ViewContentMode::ScaleAspectFit);
      row->addSubview(icon);
      const double textX = 2 * kSheetInset + kSheetIconSize;
      auto title = Label::create({{textX, 0}, {width - textX - kSheetInset, kSheetRowHeight}});
      title->setText(activity.title);
      title->setFont(Font::systemFontOfSize(17));
      row->addSubview(title);
      if (y > 0) {
        auto separator = View::create({{textX, 0}, {width - textX, 1.0 / Screen::mainScreen()->scale()}});
        separator->setBackgroundColor(Color::colorWithWhiteAlpha(kSheetSeparatorWhite, 1));
        row->addSubview(separator);
      }
      panel->addSubview(row);
      y += kSheetRowHeight;
    }
    view->addSubview(panel);
  }
  view->addSubview(cancelPanel);
  setView(view);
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
