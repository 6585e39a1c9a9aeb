/*
 * Runs two kinds of screen: a sheet that offers activities for some items, and a chooser that
 * walks folders and hands paths to a document or image picker. The sheet filters the activities by
 * what they can take, dismisses itself once one is chosen and then performs it; finish reports the
 * outcome at most once. The chooser asks its subclass for a Listing, shares it and one Answers
 * struct among its folder lists, and passes a choice back through chooseFiles. The flags chosen_,
 * finished_ and answered_ are set before a dismissal or a callback, so that the disappearance that
 * follows is not taken for a cancel. Folders and pictures are read on a global queue, and their
 * results return to the main queue before a view is touched.
 */
#include "platform/ui/Pickers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/UniformType.h"
#include "platform/ns/UserFolders.h"
#include "platform/photos/FolderAssetSource.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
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
  // Stays false for an empty list or for items that hold nothing, so there must be something to
  // send. One picture or file link rules out the whole list, even beside plain texts.
  bool text = false;
  for (const ActivityItem& item : items) {
    if (item.image || (item.url && item.url->isFileURL())) return false;
    text = text || item.text || item.url;
  }
  return text;
}

// One picture is enough here, whatever stands beside it, whereas TextsOnly refuses a mixed list. A
// text with a picture is therefore offered for saving but not for mail.
bool HasImage(const std::vector<ActivityItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const ActivityItem& item) { return item.image != nullptr; });
}

// The items' texts, a line each: the text, else the link.
std::string Texts(const std::vector<ActivityItem>& items) {
  std::string joined;
  for (const ActivityItem& item : items) {
    // An empty text counts as none, so the link stands in for it; an item with both gives its text
    // alone. Items {"Hi"}, {a link} and {} give "Hi", a line break and the link, with no blank
    // line for the third.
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
  // Read as unsigned: std::isalnum is undefined for negative values, and the shift below needs 0
  // to 255. A character of several UTF-8 bytes is escaped byte by byte, so the bytes C3 A9 become
  // "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      // The high four bits come first, then the low four: a space is 0x20, which gives "2" and "0"
      // and so "%20".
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
      // Filled with the panel's own colour before its outline is stroked. The other order would
      // let the fill cover the inner half of the outline.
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
  // The callback is told of the gesture's state, and acting on Ended alone keeps its other states
  // from running the action.
  view->addGestureRecognizer(TapGestureRecognizer::create(
      view.get(), [tapped = std::move(tapped)](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureRecognizerState::Ended) tapped();
      }));
  return view;
}

// Clipping is what makes the rounded corners cut the rows inside. The flexible left, right and top
// margins keep the panel centred, at a fixed distance from the bottom edge and at its own size
// when the parent view is resized.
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

// The callback is moved into a local before it runs, so it stays whole even if running it replaces
// finished_ or lets go of this activity. What it captured, the sheet among it, is released when
// the local goes. With no callback set the call does nothing.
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

// The result has one entry for each stored item, in the same order. A source is asked afresh for
// the given type, so one item can be a text for mail and a picture for another activity; items
// without a source pass unchanged.
std::vector<ActivityItem> ActivityViewController::itemsForActivityType(const std::string& activityType) const {
  std::vector<ActivityItem> items;
  for (const ActivityItem& item : items_)
    items.push_back(item.source ? item.source->itemForActivityType(activityType) : item);
  return items;
}

// The first source that answers wins, even with an empty string. The "subject" value set on the
// sheet itself counts only when no source has one.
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

// Worked out anew at each call and not stored: loadView asks for the rows and performActivity asks
// again for its check. Sources and canPerformWithActivityItems are therefore called several times
// for one sheet. The device's activities come first, in table order, then the application's in the
// order given.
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
    // type is a bare character pointer here; wrapping it in a std::string compares the characters
    // and not the addresses.
    const bool takes = std::string(type) == ActivityTypeSaveToCameraRoll ? HasImage(items) : TextsOnly(items);
    if (takes) offered.push_back({type, title, DeviceActivityImage(type)});
  }
  for (const std::shared_ptr<Activity>& activity : activities_) {
    const std::string type = activity->activityType();
    // The exclusion is tested first, so neither the sources nor an excluded activity are asked
    // about the items.
    if (excluded(type) || !activity->canPerformWithActivityItems(itemsForActivityType(type))) continue;
    offered.push_back({type, activity->activityTitle(), activity->activityImage()});
  }
  return offered;
}

// True means that the choice was accepted, not that the activity succeeded; that comes later
// through finish. A second choice, or a type that is not offered, gives false and changes nothing,
// so the sheet stays usable after an unknown type.
bool ActivityViewController::performActivity(const std::string& activityType) {
  if (chosen_) return false;
  const std::vector<OfferedActivity> offered = offeredActivities();
  if (std::none_of(offered.begin(), offered.end(),
                   [&activityType](const OfferedActivity& o) { return o.type == activityType; }))
    return false;
  // Set before the dismissal, because viewDidDisappear reads it: were it still false then, the
  // sheet would report a cancel and the real result would be dropped by finish.
  chosen_ = true;
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  std::shared_ptr<Activity> own;
  // An application's activity that has a device activity's type takes its place. The loop runs to
  // the end, so of several with one type the last is used.
  for (const std::shared_ptr<Activity>& activity : activities_)
    if (activity->activityType() == activityType) own = activity;
  // Preparing happens while the sheet is still up and performing after it has gone, so the items
  // are handed over before the dismissal begins.
  if (own) own->prepareWithActivityItems(itemsForActivityType(activityType));
  // The sheet goes first, so what the activity shows (a message, say) comes over the
  // screen the user shared from.
  dismissViewController(true, [self, own, activityType] {
    if (own) {
      // Set before performActivity, which may finish within the call. The sheet owns the activity
      // and this callback owns the sheet, a loop that activityDidFinish opens by taking the
      // callback out. The activity has to call it, on success or not, for the sheet to be released
      // and the handler told.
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

// Answers through done: before returning for the pasteboard, later for an opened link or the photo
// library. The string is the reason for a failure, and finish shows an alert only when it is not
// empty.
void ActivityViewController::performDeviceActivity(const std::string& type,
                                                   std::function<void(bool, std::string)> done) {
  const std::vector<ActivityItem> items = itemsForActivityType(type);
  if (type == ActivityTypeCopyToPasteboard) {
    Pasteboard::generalPasteboard()->setString(Texts(items));
    done(true, {});
  } else if (type == ActivityTypeMail) {
    auto application = Application::sharedApplication();
    if (!application) return done(false, "There is nothing to send mail with.");
    // Both values are escaped, since a bare "&" or "=" in them would be read as part of the query.
    // Subject "A&B" with text "Hi" gives "mailto:?subject=A%26B&body=Hi". No recipient is set, and
    // a missing subject leaves an empty value.
    const std::string link = "mailto:?subject=" + QueryValue(subjectForActivityType(type).value_or("")) +
                             "&body=" + QueryValue(Texts(items));
    application->openURL(link, {}, [done](bool opened) {
      done(opened, opened ? std::string() : "There is nothing to send mail with.");
    });
  } else if (type == ActivityTypeSaveToCameraRoll) {
    photos::AlbumChangeRequest change;
    // Only the first picture is saved; the test on newImage makes the loop pass over later ones.
    for (const ActivityItem& item : items)
      if (item.image && !change.newImage) change.newImage = item.image;
    // The library answers on its own queue; the screen is the main queue's.
    photos::performChanges(std::move(change), [done](const photos::AlbumChangeResult& result) {
      // The result is captured by value, because the reference is good for the library's callback
      // only and the block runs after that may have returned.
      dispatch::async(dispatch::mainQueue(), [done, result] { done(result.success, result.error); });
    });
  } else {
    // A type that is none of the above fails without a reason, so the handler hears of it but no
    // alert is shown.
    done(false, {});
  }
}

// Both the backdrop and the Cancel row lead here. A tap after a choice, or a second tap during the
// dismissal, finds chosen_ set and does nothing. The handler gets an empty type and false.
void ActivityViewController::cancel() {
  if (chosen_) return;
  chosen_ = true;
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  dismissViewController(true, [self] { self->finish("", false); });
}

// This runs after cancel and performActivity too; they have set chosen_ by then and report for
// themselves, so nothing is reported here for them.
void ActivityViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  // Gone without a choice: closed by the back gesture or by the application.
  if (!chosen_) {
    chosen_ = true;
    finish("", false);
  }
}

// The first call decides and later ones are ignored. The alert is presented before the handler
// runs, and the handler is told of a failure whether or not an alert could be shown.
void ActivityViewController::finish(std::string type, bool completed, std::string error) {
  if (finished_) return;
  finished_ = true;
  if (!completed && !error.empty()) {
    // The device says what went wrong, over whatever is on top now.
    auto alert = AlertController::create(type == ActivityTypeSaveToCameraRoll ? kSaveImageTitle : kMailTitle, error,
                                         AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create("OK", AlertActionStyle::Cancel));
    Window* window = Window::keyWindow();
    // Presented from the topmost screen, since the root may already be presenting something else.
    // Without a key window or a root there is nowhere to show the alert, and it is dropped.
    if (auto root = window ? window->rootViewController() : nullptr)
      root->topmostPresentedViewController()->presentViewController(alert, true);
  }
  if (handler_) handler_(type, completed, error);
}

void ActivityViewController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const Rect b = view->bounds();
  // The controller owns its view, the view its recognizers and these their closures. A strong
  // pointer in a closure would close that circle and keep the sheet alive, so each tap locks a
  // weak one instead.
  auto weak = std::weak_ptr<ViewController>(weak_from_this());
  auto sheet = [weak] { return std::static_pointer_cast<ActivityViewController>(weak.lock()); };

  // A tap beside the panels closes the sheet.
  auto backdrop = TappableView(b, [sheet] {
    if (auto self = sheet()) self->cancel();
  });
  backdrop->setBackgroundColor(Color::colorWithWhiteAlpha(0, kSheetDimAlpha));
  backdrop->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Added first, so that the panels added later lie in front of it and take the taps on their own
  // area.
  view->addSubview(backdrop);

  // On a screen 375 wide this is min(400, 375 - 16) = 359 with x = 8; on one 1024 wide the limit
  // of 400 holds and x = 312.
  const double width = std::min(kSheetMaxWidth, b.size.width - 2 * kSheetMargin);
  const double x = (b.size.width - width) / 2;
  Window* window = Window::keyWindow();
  // Placed from the bottom up: with a height of 812 and a safe area of 34, bottom is 812 - 34 - 8
  // = 770, and the Cancel panel starts at 770 - 57 = 713. Without a key window the inset counts as
  // 0.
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
    // Stands one margin above the Cancel panel and grows upwards with the rows: three rows are 171
    // high, so with Cancel at 713 the panel starts at 713 - 8 - 171 = 534.
    auto panel = SheetPanel({{x, cancelPanel->frame().minY() - kSheetMargin - rowsHeight}, {width, rowsHeight}});
    double y = 0;
    for (const OfferedActivity& activity : offered) {
      // The type is copied into the closure, because offered is a local of loadView and is gone by
      // the time of a tap.
      auto row = TappableView({{0, y}, {width, kSheetRowHeight}}, [sheet, type = activity.type] {
        if (auto self = sheet()) self->performActivity(type);
      });
      auto icon = ImageView::create(
          Rect{{kSheetInset, (kSheetRowHeight - kSheetIconSize) / 2}, {kSheetIconSize, kSheetIconSize}});
      icon->setImage(activity.image);
      icon->setContentMode(ViewContentMode::ScaleAspectFit);
      row->addSubview(icon);
      // Inset, icon, inset: 2 * 16 + 29 = 61. In a panel 359 wide that leaves the title 359 - 61 -
      // 16 = 282, and the separators start at the same 61.
      const double textX = 2 * kSheetInset + kSheetIconSize;
      auto title = Label::create({{textX, 0}, {width - textX - kSheetInset, kSheetRowHeight}});
      title->setText(activity.title);
      title->setFont(Font::systemFontOfSize(17));
      row->addSubview(title);
      // The first row has no line above it. The others get one of a single device pixel, which is
      // a third of a point at scale 3.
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

// ---- file chooser

namespace {

namespace fs = std::filesystem;

constexpr double kChooserIconSize = 29;
constexpr double kChooserGreyWhite = 0.56;

// Reuse identifiers are kept apart by the kind of row. The message cell is given grey text, free
// line count and no selection style, and cellForRowAtIndexPath resets none of these, so a shared
// identifier would carry them over to a file's row.
constexpr char kFolderCell[] = "ChooserFolder";
constexpr char kFileCell[] = "ChooserFile";
constexpr char kEmptyCell[] = "ChooserEmpty";

// A text of the platform's own: the bundle's, else the English one.
std::string PlatformText(const std::string& key, const std::string& english) {
  return ns::Bundle::mainBundle()->localizedStringForKeyValueTable(key, english);
}

std::string Lowered(std::string text) {
  // Works byte by byte and serves the sort order alone, never a shown name. The unsigned parameter
  // keeps bytes above 127 from reaching std::tolower as negative values, which is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// A closed outline through the points, on the path being built.
void AddOutline(GraphicsContext& g, std::initializer_list<Point> points) {
  // Neither begins the path nor paints it; the caller does both, and may add more lines before
  // painting.
  bool first = true;
  for (Point point : points) {
    if (first) {
      g.moveToPoint(point);
    } else {
      g.addLineToPoint(point);
    }
    first = false;
  }
  g.closePath();
}

// A folder's tab and body, or a sheet with its corner turned.
std::shared_ptr<Image> ChooserIcon(bool folder) {
  return ImageRenderer({kChooserIconSize, kChooserIconSize}).image([folder](GraphicsContext& g) {
    g.setLineWidth(1.5);
    g.setLineJoin(LineJoin::Round);
    g.beginPath();
    if (folder) {
      g.setFillColor(*SheetBlue());
      AddOutline(g, {{2, 7}, {11, 7}, {13, 9.5}, {27, 9.5}, {27, 25}, {2, 25}});
      g.fillPath();
      return;
    }
    g.setStrokeColor(*Color::colorWithWhiteAlpha(kChooserGreyWhite, 1));
    AddOutline(g, {{6, 2.5}, {17, 2.5}, {23, 8.5}, {23, 26.5}, {6, 26.5}});
    // The fold is a second, open line on the same path, so one strokePath draws it together with
    // the outline. It runs down from (17, 2.5) and across to (23, 8.5), the two ends of the cut
    // corner.
    g.moveToPoint({17, 2.5});
    g.addLineToPoint({17, 8.5});
    g.addLineToPoint({23, 8.5});
    g.strokePath();
  });
}

// The name is shown in the row and becomes the title of the list it opens; for a place it is the
// place's title and need not match the folder. The path is what is opened, handed over and
// compared with the chosen files.
struct ChooserEntry {
  std::string name;
  std::string path;
  bool folder = false;
};

// Why a folder shows no rows.
enum class Nothing { Offered, Missing, Unreadable };

// What one list shows: its rows, or why it has none.
struct FolderContents {
  std::vector<ChooserEntry> entries;
  // Means something only while entries is empty. The default, Offered, also fits a folder that was
  // read well but had nothing to show.
  Nothing nothing = Nothing::Offered;
  // Why a folder cannot be read, as the system says it.
  std::string problem;
};

// The first list: the places, read from no folder.
FolderContents Places(const FileChooserController::Listing& listing) {
  // The places are not looked up on disk. One that does not exist still gets a row, and its own
  // list says that it is missing once it is opened.
  FolderContents contents;
  for (const FileChooserController::Place& place : listing.places)
    contents.entries.push_back({place.title, place.folder, true});
  return contents;
}

// One folder's names, not what lies below them: the cost is the folder's. Off the main
// thread.
FolderContents ReadFolder(const FileChooserController::Listing& listing, const std::string& folder) {
  FolderContents contents;
  std::error_code error;
  // The forms that take an error code are used, so a failure comes back as a value and not as an
  // exception. The not_found type is tested before error, because a missing folder may set error
  // as well and would then be called unreadable.
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found) {
    contents.nothing = Nothing::Missing;
    return contents;
  }
  fs::directory_iterator it;
  if (!error) it = fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
  if (error) {
    contents.nothing = Nothing::Unreadable;
    contents.problem = error.message();
    return contents;
  }
  // An error in mid-folder ends the reading but keeps the names gathered so far. Names that begin
  // with a dot are left out.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A code of its own, so an entry whose kind cannot be found is passed over without ending the
    // whole reading. Links are followed: one to a folder counts as a folder, while a broken link,
    // a socket or a device matches neither test and gets no row.
    std::error_code kind;
    if (it->is_directory(kind)) {
      contents.entries.push_back({name, it->path().string(), true});
    } else if (it->is_regular_file(kind) && (!listing.offers || listing.offers(it->path().string()))) {
      contents.entries.push_back({name, it->path().string(), false});
    }
  }
  // Folders come before files, then names without regard to case. Names equal but for case fall
  // back to the exact bytes, which keeps the order the same at each reading: "b", "a", "A" become
  // "A", "a", "b".
  std::sort(contents.entries.begin(), contents.entries.end(), [](const ChooserEntry& a, const ChooserEntry& b) {
    if (a.folder != b.folder) return a.folder;
    const std::string x = Lowered(a.name), y = Lowered(b.name);
    return x != y ? x < y : a.name < b.name;
  });
  return contents;
}

// One folder of a chooser: its folders, then the files it offers, each by name.
class FolderListController : public TableViewController {
 public:
  // What the lists of one chooser share: how a choice is answered and, when several
  // files may be chosen, those chosen so far (across folders, in the order chosen) and
  // the bar's Open item that hands them over.
  struct Answers {
    std::function<void(const std::string& path)> choose;
    std::function<void()> cancel;
    bool several = false;
    // Holds paths and not rows, so it outlives the list in which a file was checked and still fits
    // after a folder has been read again.
    std::vector<std::string> chosen;
    // Made by FileChooserController::loadView when several is true, and null otherwise.
    std::shared_ptr<BarButtonItem> open;
  };

  static std::shared_ptr<FolderListController> create(std::shared_ptr<const FileChooserController::Listing> listing,
                                                      std::string folder, std::string title,
                                                      std::shared_ptr<Answers> answers) {
    auto list = make<FolderListController>(std::move(listing), std::move(folder), std::move(answers));
    list->setTitle(std::move(title));
    return list;
  }
  std::string className() const override { return "FolderListController"; }

  void viewDidLoad() override {
    TableViewController::viewDidLoad();
    std::weak_ptr<Answers> answers = answers_;
    auto cancel = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Cancel, [answers](BarButtonItem&) {
      if (auto a = answers.lock(); a && a->cancel) a->cancel();
    });
    // A tap on a file checks it or unchecks it; Open, at the right edge, hands over the
    // checked ones.
    if (answers_->several) tableView()->setAllowsMultipleSelection(true);
    if (folder_.empty()) {
      // The first list: Cancel on the left, as the platform's other screens have it.
      navigationItem()->setLeftBarButtonItem(cancel);
      if (answers_->several) navigationItem()->setRightBarButtonItem(answers_->open);
      return;
    }
    // Further down the back button has the left.
    if (answers_->several) {
      navigationItem()->setRightBarButtonItems({answers_->open, cancel});
    } else {
      navigationItem()->setRightBarButtonItem(cancel);
    }
  }

  // Listed anew each time it shows: a folder changed meanwhile (a download, a new album)
  // is seen when the user comes back to it.
  // A folder is read off the main thread (a large one, or one on a slow disk, would hold
  // the screen); what it showed before stays until the new names come.
  void viewWillAppear(bool animated) override {
    TableViewController::viewWillAppear(animated);
    if (folder_.empty()) {
      show(Places(*listing_));
      return;
    }
    // Going away and coming back before a slow reading ends gives two readings, 1 and 2. When the
    // first arrives, generation_ is 2 and it is dropped, so old names cannot replace newer ones.
    const uint64_t generation = ++generation_;
    auto weak = std::weak_ptr<ViewController>(weak_from_this());
    // The reading gets copies of the listing pointer and the folder and does not touch the
    // controller. The weak pointer is locked on the main queue only, so this block can neither
    // keep the list alive nor be the one to destroy it on another thread.
    dispatch::async(dispatch::globalQueue(), [weak, listing = listing_, folder = folder_, generation] {
      FolderContents contents = ReadFolder(*listing, folder);
      dispatch::async(dispatch::mainQueue(), [weak, contents = std::move(contents), generation] {
        auto self = std::static_pointer_cast<FolderListController>(weak.lock());
        if (self && self->generation_ == generation) self->show(contents);
      });
    });
  }

  // There are three cases: no row before the first reading, so no message flashes up; one row for
  // the message when the reading found nothing; otherwise one row for each entry.
  // cellForRowAtIndexPath relies on this, taking a row of an empty list for the message.
  int64_t numberOfRowsInSection(TableView*, int64_t) override {
    if (!read_) return static_cast<int64_t>(contents_.entries.size());
    return contents_.entries.empty() ? 1 : static_cast<int64_t>(contents_.entries.size());
  }

  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, IndexPath indexPath) override {
    if (contents_.entries.empty()) return messageCell(Cell(*table, kEmptyCell));
    const ChooserEntry& entry = contents_.entries[static_cast<size_t>(indexPath.row)];
    auto cell = Cell(*table, entry.folder ? kFolderCell : kFileCell);
    cell->textLabel()->setText(entry.name);
    cell->imageView()->setImage(ChooserIcon(entry.folder));
    cell->setAccessoryType(entry.folder     ? TableViewCellAccessoryType::DisclosureIndicator
                           : isChosen(entry) ? TableViewCellAccessoryType::Checkmark
                                             : TableViewCellAccessoryType::None);
    return cell;
  }

  // The message takes the lines it needs; a folder's rows are the table's height.
  bool implementsHeightForRow() const override { return true; }
  double heightForRowAtIndexPath(TableView* table, IndexPath) override {
    if (!contents_.entries.empty()) return table->rowHeight() > 0 ? table->rowHeight() : 44;
    // Measured on a throwaway cell filled by the same messageCell as the visible one, so text and
    // height agree. Taking a cell from the table's reuse store just to measure it is avoided.
    return messageCell(TableViewCell::create(TableViewCellStyle::Default, kEmptyCell))
        ->fittingHeightForWidth(table->bounds().width());
  }

  std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, IndexPath indexPath) override {
    // Returning no path refuses the selection, so the message row cannot be picked.
    if (contents_.entries.empty()) return std::nullopt;
    return indexPath;
  }

  void didSelectRowAtIndexPath(TableView* table, IndexPath indexPath) override {
    if (contents_.entries.empty() || indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(contents_.entries.size())) return;
    // Copied, so that name and path stay good whatever the calls below do to contents_.
    const ChooserEntry entry = contents_.entries[static_cast<size_t>(indexPath.row)];
    // With several files allowed the row stays selected: the table's selection is what makes the
    // next tap a deselection, which unchecks the file. Folders and single choices are deselected
    // at once below.
    if (!entry.folder && answers_->several) {
      answers_->chosen.push_back(entry.path);
      showChosen(*table, indexPath, entry);
      return;
    }
    table->deselectRowAtIndexPath(indexPath, true);
    if (!entry.folder) {
      if (answers_->choose) answers_->choose(entry.path);
      return;
    }
    // The next list shares the listing and the answers, so files checked in one folder stay
    // counted in another. Without a navigation controller as parent, a tap on a folder does
    // nothing more.
    if (auto stack = navigationController())
      stack->pushViewController(create(listing_, entry.path, entry.name, answers_), true);
  }

  void didDeselectRowAtIndexPath(TableView* table, IndexPath indexPath) override {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(contents_.entries.size())) return;
    const ChooserEntry entry = contents_.entries[static_cast<size_t>(indexPath.row)];
    if (entry.folder) return;
    // Removes every equal path and leaves the order of the rest as it was. Folders return above
    // because they are never put in chosen.
    std::erase(answers_->chosen, entry.path);
    showChosen(*table, indexPath, entry);
  }

 protected:
  FolderListController(std::shared_ptr<const FileChooserController::Listing> listing, std::string folder,
                       std::shared_ptr<Answers> answers)
      : listing_(std::move(listing)), folder_(std::move(folder)), answers_(std::move(answers)) {}
  friend class ViewController;

 private:
  static std::shared_ptr<TableViewCell> Cell(TableView& table, const char* identifier) {
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    return cell ? cell : TableViewCell::create(TableViewCellStyle::Default, identifier);
  }

  std::shared_ptr<NavigationController> navigationController() const {
    return std::dynamic_pointer_cast<NavigationController>(parentViewController());
  }

  bool isChosen(const ChooserEntry& entry) const {
    const auto& chosen = answers_->chosen;
    return !entry.folder && std::find(chosen.begin(), chosen.end(), entry.path) != chosen.end();
  }

  // The row's check, and Open only with something to open.
  void showChosen(TableView& table, IndexPath indexPath, const ChooserEntry& entry) {
    // The table may have no cell for a row out of sight. Nothing is lost then, since
    // cellForRowAtIndexPath sets the mark from chosen when the row is next built.
    if (auto cell = table.cellForRowAtIndexPath(indexPath))
      cell->setAccessoryType(isChosen(entry) ? TableViewCellAccessoryType::Checkmark
                                             : TableViewCellAccessoryType::None);
    answers_->open->setEnabled(!answers_->chosen.empty());
  }

  // The row of a folder without rows: which folder it is, and what to put there or what
  // is wrong with it.
  std::shared_ptr<TableViewCell> messageCell(std::shared_ptr<TableViewCell> cell) const {
    // The title was set by create to the folder's name or the place's title, so the message can
    // give both that and the path.
    const std::string& name = title();
    std::string text;
    switch (contents_.nothing) {
      case Nothing::Missing:
        text = ns::format(PlatformText("FilePicker.Missing",
                                       "There is no folder %@ (%@): make it and put %@ in it to choose them here."),
                          name, folder_, listing_->wanted);
        break;
      case Nothing::Unreadable:
        text = ns::format(PlatformText("FilePicker.Unreadable",
                                       "The folder %@ (%@) cannot be read (%@): let this user read it, or choose "
                                       "another folder."),
                          name, folder_, contents_.problem);
        break;
      case Nothing::Offered:
        // For a folder titled Trips and wanted ".gpx files" the English text reads "Nothing to
        // choose in Trips (/data/Trips): put .gpx files there to choose them here." A translation
        // must keep the three %@ in this order.
        text = ns::format(
            PlatformText("FilePicker.Empty", "Nothing to choose in %@ (%@): put %@ there to choose them here."), name,
            folder_, listing_->wanted);
        break;
    }
    cell->textLabel()->setText(text);
    cell->textLabel()->setNumberOfLines(0);
    cell->textLabel()->setTextColor(Color::colorWithWhiteAlpha(kChooserGreyWhite, 1));
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
  }

  // The names shown, and the checks of the files checked before: they are still checked
  // when the user comes back to their folder.
  void show(FolderContents contents) {
    // Contents and read_ are set before reloadData, since the table then asks for row counts and
    // cells that depend on both.
    contents_ = std::move(contents);
    read_ = true;
    auto table = tableView();
    table->reloadData();
    // The table's selection is brought in line with chosen. A checked row that the table held for
    // unselected would, on a tap, go through didSelectRowAtIndexPath and be added a second time
    // instead of being unchecked. Nothing scrolls or animates.
    for (size_t row = 0; row < contents_.entries.size(); ++row) {
      if (isChosen(contents_.entries[row]))
        table->selectRowAtIndexPath(IndexPath::forRow(static_cast<int64_t>(row), 0), false,
                                    TableViewScrollPosition::None);
    }
  }

  // Constant and shared by all lists of one chooser, because a background reading uses it while
  // the main thread may do so too.
  std::shared_ptr<const FileChooserController::Listing> listing_;
  // Empty for the first list, which shows the places; otherwise the path of the folder to read.
  std::string folder_;
  std::shared_ptr<Answers> answers_;
  FolderContents contents_;
  // Whether the folder has been read once: until then it shows no message.
  bool read_ = false;
  // The latest reading; an older one that comes late is dropped.
  uint64_t generation_ = 0;
};

}  // namespace

void FileChooserController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  view->setBackgroundColor(Color::whiteColor());

  // The subclass is asked once, when the view is loaded. Places and wanted files then stay as they
  // are for this view, while the folders themselves are read anew.
  auto listing = std::make_shared<const Listing>(this->listing());
  auto weak = std::weak_ptr<ViewController>(weak_from_this());
  auto chooser = [weak] { return std::static_pointer_cast<FileChooserController>(weak.lock()); };
  auto answers = std::make_shared<FolderListController::Answers>();
  answers->choose = [chooser](const std::string& path) {
    auto self = chooser();
    // Once an answer is given, further taps are ignored: while the screen is being dismissed, or
    // while a picture is still being read, the list can still be touched.
    if (self && !self->answered_) self->chooseFiles({path});
  };
  answers->cancel = [chooser] {
    if (auto self = chooser()) self->cancelChoice();
  };
  answers->several = choosesSeveral();
  if (answers->several) {
    // answers owns the Open item and the item owns this closure, so a strong pointer here would
    // keep all three alive for ever.
    std::weak_ptr<FolderListController::Answers> weakAnswers = answers;
    answers->open = BarButtonItem::createWithTitle(
        PlatformText("FilePicker.Open", "Open"), BarButtonItemStyle::Done, [chooser, weakAnswers](BarButtonItem&) {
          auto self = chooser();
          auto a = weakAnswers.lock();
          if (self && a && !a->chosen.empty() && !self->answered_) self->chooseFiles(a->chosen);
        });
    // Nothing is checked at the start; showChosen enables the item and disables it again as chosen
    // fills and empties.
    answers->open->setEnabled(false);
  }
  // The lists hold the answers; the chooser holds the lists.
  stack_ = NavigationController::create(FolderListController::create(listing, {}, listing->rootTitle, answers));
  addChildViewController(stack_);
  stack_->view()->setFrame(view->bounds());
  stack_->view()->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  view->addSubview(stack_->view());
  // The child is added before its view goes in and is told of its new parent afterwards, the usual
  // order for a controller placed inside another.
  stack_->didMoveToParentViewController(this);
  setView(view);
}

Window* FileChooserController::responderWindow() const {
  // Asks for the view only if it is loaded, so a question about the window does not itself build
  // the whole chooser.
  auto view = viewIfLoaded();
  return view ? view->window() : nullptr;
}

void FileChooserController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Each appearance starts unanswered, so a chooser shown a second time can answer again.
  answered_ = false;
}

FileChooserController::~FileChooserController() {
  // The window keeps its first responder by plain pointer.
  if (isFirstResponder()) resignFirstResponder();
}

void FileChooserController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  Window* window = responderWindow();
  // Read before becomeFirstResponder, which replaces it. The chooser takes the first responder's
  // place so that key presses, Escape among them, reach pressesBegan. If it holds the place
  // already, the early return keeps the one remembered before.
  Responder* previous = window ? window->firstResponder() : nullptr;
  if (previous == this || !becomeFirstResponder()) return;
  previousView_.reset();
  previousScreen_.reset();
  // A responder may be a view or a controller, and each is remembered by a weak pointer of its own
  // type, so that one destroyed while the chooser is up is not called later.
  if (auto* view = dynamic_cast<View*>(previous)) previousView_ = view->weak_from_this();
  if (auto* screen = dynamic_cast<ViewController*>(previous)) previousScreen_ = screen->weak_from_this();
}

void FileChooserController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // If something else has become first responder meanwhile, it keeps the place. Otherwise it is
  // given back: to a view only while that is still in a window, since one taken off the screen has
  // no use for it.
  if (!isFirstResponder()) return;
  resignFirstResponder();
  if (auto view = previousView_.lock(); view && view->window()) view->becomeFirstResponder();
  if (auto screen = previousScreen_.lock()) screen->becomeFirstResponder();
  previousView_.reset();
  previousScreen_.reset();
}

void FileChooserController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  if (!answered_) {
    // Set before goneUnanswered, so that a delegate calling back into the chooser finds it
    // answered.
    answered_ = true;
    goneUnanswered();
  }
}

void FileChooserController::pressesBegan(const std::vector<Press>& presses, const Event& event) {
  // One Escape among the presses cancels and ends the handling, so the rest of the batch is not
  // passed on. Without one, all go to the base class.
  for (const Press& press : presses) {
    if (press.key != "Escape") continue;
    cancelChoice();
    return;
  }
  ViewController::pressesBegan(presses, event);
}

namespace {

// The places of a chooser: the given ones first, then the user's that are not among them.
std::vector<FileChooserController::Place> WithUserPlaces(std::vector<FileChooserController::Place> first) {
  for (FileChooserController::Place& place : FileChooserController::userPlaces()) {
    // Places are compared by the folder's exact text, and the given ones keep their order and
    // titles. A Pictures folder already in first is thus not listed again.
    const bool there = std::any_of(first.begin(), first.end(), [&place](const FileChooserController::Place& p) {
      return p.folder == place.folder;
    });
    if (!there) first.push_back(std::move(place));
  }
  return first;
}

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& words) {
  std::string joined;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last word is joined with "or", the ones before it with commas: ".gpx", then ".gpx,
    // .csv", then ".gpx, .csv or .zip". One word stays as it is, two give ".gpx or .csv", and an
    // empty list gives an empty string.
    if (i + 1 == words.size() && i > 0) {
      joined = ns::format(PlatformText("FilePicker.Or", "%@ or %@"), joined, words[i]);
    } else {
      joined += (i > 0 ? ", " : "") + words[i];
    }
  }
  return joined;
}

}  // namespace

std::vector<FileChooserController::Place> FileChooserController::userPlaces() {
  std::vector<Place> places;
  auto add = [&places](std::string title, std::string folder) {
    // Folders that are unset are left out, and of two with the same path the first keeps its row.
    // With "/" as home, for instance, the Home row stays and Computer is not added.
    if (folder.empty()) return;
    const bool there =
        std::any_of(places.begin(), places.end(), [&folder](const Place& place) { return place.folder == folder; });
    if (!there) places.push_back({std::move(title), std::move(folder)});
  };
  const std::string home = ns::UserFolders::home();
  for (ns::UserFolder which : {ns::UserFolder::Documents, ns::UserFolder::Downloads, ns::UserFolder::Pictures}) {
    const std::string folder = ns::UserFolders::folder(which);
    // A folder switched off is the home, which has its own row below.
    if (folder == home) continue;
    // The row takes the folder's own last name, so "/data/me/Papers" is shown as Papers whichever
    // kind of folder it is.
    add(fs::path(folder).filename().string(), folder);
  }
  add(PlatformText("FilePicker.Home", "Home"), home);
  add(PlatformText("FilePicker.Computer", "Computer"), "/");
  return places;
}

// ---- document picker

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::create(
    std::vector<std::string> documentTypes, DocumentPickerMode mode) {
  return make<DocumentPickerViewController>(std::move(documentTypes), mode);
}

namespace {

// A free function, so that the listing can call it off the main thread with a copy of the types
// and no picker. An empty list of types offers everything.
bool OffersFile(const std::vector<std::string>& types, const std::string& path) {
  if (types.empty()) return true;
  const std::string extension = fs::path(path).extension().string();
  // The extension comes with its dot, which substr(1) drops; a name ending in a bare dot gives "."
  // and so no type. A file without a known type matches only the two general types in the loop.
  std::optional<std::string> type =
      extension.size() > 1 ? ns::UniformType::preferredIdentifierForExtension(extension.substr(1)) : std::nullopt;
  for (const std::string& wanted : types) {
    // Any file at all is data, whatever its name says.
    if (wanted == "public.item" || wanted == "public.data") return true;
    if (type && ns::UniformType::conformsTo(*type, wanted)) return true;
  }
  return false;
}

}  // namespace

bool DocumentPickerViewController::offersFile(const std::string& path) const { return OffersFile(types_, path); }

FileChooserController::Listing DocumentPickerViewController::listing() const {
  Listing listing;
  listing.rootTitle = PlatformText("DocumentPicker.Title", "Choose a File");
  listing.places = userPlaces();
  // Asked off the main thread, where the picker itself is not to be touched.
  listing.offers = [types = types_](const std::string& path) { return OffersFile(types, path); };
  // The files it offers, by their extensions: ".gpx, .csv or .zip files".
  std::vector<std::string> extensions;
  // The list of extensions is for the message alone; offers does the real filtering. If any file
  // is taken, or the types have no known extensions, the message just says "files".
  bool any = types_.empty();
  for (const std::string& type : types_) {
    any = any || type == "public.item" || type == "public.data";
    for (const std::string& extension : ns::UniformType::preferredExtensionsConformingTo(type)) {
      if (std::find(extensions.begin(), extensions.end(), "." + extension) == extensions.end())
        extensions.push_back("." + extension);
    }
  }
  listing.wanted = any || extensions.empty()
                       ? PlatformText("DocumentPicker.AnyFiles", "files")
                       : ns::format(PlatformText("DocumentPicker.Files", "%@ files"), Alternatives(extensions));
  return listing;
}

void DocumentPickerViewController::chooseFiles(const std::vector<std::string>& paths) {
  std::vector<ns::URL> urls;
  for (const std::string& path : paths) urls.push_back(ns::URL::fileURLWithPath(path));
  pickDocuments(std::move(urls));
}

// Choice and cancel share this road: an empty list means cancelled. When only one file is allowed,
// the ones after the first are cut off.
void DocumentPickerViewController::pickDocuments(std::vector<ns::URL> urls) {
  if (!multiple_ && urls.size() > 1) urls.resize(1);
  answered_ = true;
  // Captured by the closure, the pointer keeps the picker alive until the delegate has been told,
  // even if the dismissal drops the last other owner.
  auto self = std::static_pointer_cast<DocumentPickerViewController>(shared_from_this());
  auto tell = [self, urls] {
    if (auto d = self->delegate()) {
      if (urls.empty()) {
        d->documentPickerWasCancelled(self.get());
      } else {
        d->documentPickerDidPickDocumentsAtURLs(self.get(), urls);
      }
    }
  };
  // A picker no screen presents (gone already, or never shown) has nothing to dismiss.
  if (!presentingViewController() || isBeingDismissed()) {
    // Sent through the queue and not called directly, so here too the delegate hears only after
    // this call has returned. In the other case it hears once the dismissal has ended and can
    // present a screen of its own.
    dispatch::async(dispatch::mainQueue(), tell);
    return;
  }
  dismissViewController(true, tell);
}

void DocumentPickerViewController::cancel() { pickDocuments({}); }

void DocumentPickerViewController::goneUnanswered() {
  // Called from viewDidDisappear, when the picker has already left the screen, so there is nothing
  // to dismiss.
  if (auto d = delegate()) d->documentPickerWasCancelled(this);
}

// ---- image picker

namespace {
// False until setCameraAvailable is called, and one value for the whole process. Other source
// types count as available regardless.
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

namespace {

// The library's own folder, when the library is kept in one.
std::string LibraryFolder() {
  // Empty when the photo source is of another kind or there is none; the callers take that as
  // having no library folder.
  auto folder = std::dynamic_pointer_cast<photos::FolderAssetSource>(photos::assetSource());
  return folder ? folder->root() : std::string();
}

// The library's identifier of a picture in its folder; empty for one outside.
std::string LibraryIdentifier(const std::string& library, const std::string& path) {
  if (library.empty()) return {};
  // Compares the paths as text, without looking at the disk or following links. With the library
  // at "/p/Lib", "/p/Lib/a/b.png" gives "a/b.png", while "/p/x.png" gives "../x.png", which the
  // prefix test below turns into an empty string.
  const std::string identifier = fs::path(path).lexically_normal().lexically_relative(library).string();
  if (identifier.empty() || identifier == "." || identifier.rfind("..", 0) == 0) return {};
  return identifier;
}

// The picture of an asset, as large as it is.
std::shared_ptr<Image> AssetPicture(const std::shared_ptr<photos::Asset>& asset) {
  std::shared_ptr<Image> picture;
  photos::ImageRequestOptions options;
  // The callback writes to a local by reference, so it has to run before the request returns;
  // synchronous asks for that. The call blocks meanwhile, which is why chooseFiles makes it from a
  // global queue.
  options.synchronous = true;
  options.deliveryMode = photos::ImageRequestOptionsDeliveryMode::HighQualityFormat;
  photos::CachingImageManager::create()->requestImageForAsset(
      asset, photos::ImageManagerMaximumSize, photos::ImageContentMode::AspectFit, options,
      [&picture](std::shared_ptr<Image> image, const photos::ImageResultInfo&) { picture = std::move(image); });
  return picture;
}

}  // namespace

FileChooserController::Listing ImagePickerController::listing() const {
  Listing listing;
  listing.rootTitle = PlatformText("ImagePicker.Title", "Photos");
  std::vector<Place> first;
  const std::string pictures = ns::UserFolders::folder(ns::UserFolder::Pictures);
  // As in userPlaces, a Pictures folder equal to the home is skipped, or the home would head the
  // list as the pictures' place.
  if (!pictures.empty() && pictures != ns::UserFolders::home())
    first.push_back({fs::path(pictures).filename().string(), pictures});
  // The library's own folder once it is there: the pictures added before are in it.
  std::error_code error;
  if (const std::string library = LibraryFolder(); !library.empty() && fs::is_directory(library, error))
    first.push_back({PlatformText("ImagePicker.Library", "Photo Library"), library});
  // If all folders differ, the order is Pictures, Photo Library, Documents, Downloads, Home,
  // Computer: the second Pictures from userPlaces is dropped as already there.
  listing.places = WithUserPlaces(std::move(first));
  listing.offers = [](const std::string& path) { return photos::FolderAssetSource::isPicture(path); };
  listing.wanted = PlatformText("ImagePicker.Wanted", "PNG or JPEG pictures");
  return listing;
}

void ImagePickerController::chooseFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // An asset or picture is handed over singly, so paths after the first are not used.
  const std::string path = paths.front();
  const std::string library = LibraryFolder();
  const std::string identifier = LibraryIdentifier(library, path);
  // Taken until the picture is read: a second tap meanwhile chooses nothing more.
  answered_ = true;
  // Weak, so that reading a large picture does not keep a closed picker alive. It is locked again
  // on the main queue, and the answer is dropped if the picker is gone or going.
  auto weak = std::weak_ptr<ViewController>(shared_from_this());
  // Back on the main queue: the picture is handed over, or said to be unreadable.
  auto answer = [weak](ImagePickerInfo info) {
    dispatch::async(dispatch::mainQueue(), [weak, info = std::move(info)] {
      auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
      // Cancelled or closed while the picture was read.
      if (!self || !self->presentingViewController() || self->isBeingDismissed()) return;
      // Either one is enough: an asset whose picture could not be loaded still counts as picked,
      // and so does a picture the library did not store.
      if (info.asset || info.originalImage) {
        self->finishPicking(info);
        return;
      }
      // Opened again before the alert is shown, so the user can choose another picture once it is
      // closed.
      self->answered_ = false;
      auto alert = AlertController::create(PlatformText("ImagePicker.Title", "Photos"),
                                           PlatformText("ImagePicker.Unreadable", "This picture cannot be read."),
                                           AlertControllerStyle::Alert);
      alert->addAction(AlertAction::create(PlatformText("OK", "OK"), AlertActionStyle::Cancel));
      self->presentViewController(alert, true);
    });
  };
  dispatch::async(dispatch::globalQueue(), [answer, path, identifier, library] {
    ImagePickerInfo info;
    // Already in the library, so no copy is made. If the library knows no asset by this
    // identifier, info stays empty and the answer is the alert.
    if (!identifier.empty()) {
      // A picture of the library is its asset.
      std::vector<std::shared_ptr<photos::Asset>> assets = photos::fetchAssetsWithLocalIdentifiers({identifier});
      if (!assets.empty()) {
        info.asset = assets.front();
        info.imageURL = ns::URL::fileURLWithPath(path);
        info.originalImage = AssetPicture(info.asset);
      }
      answer(std::move(info));
      return;
    }
    // A picture from outside: the library keeps a copy of it, which stays when the file goes.
    info.originalImage = photos::FolderAssetSource::readPicture(path);
    // Reading the picture first keeps an unreadable file from being given to the library at all.
    if (!info.originalImage) {
      answer(std::move(info));
      return;
    }
    photos::AlbumChangeRequest change;
    // The library is given the file's path and not the decoded picture.
    change.newImageFile = path;
    photos::performChanges(std::move(change), [answer, info, path, library](const photos::AlbumChangeResult& result) {
      // A copy, because what the closure captured is constant and the asset and link still have to
      // be filled in. Success without an identifier is treated as not taken, since the asset could
      // not be found.
      ImagePickerInfo taken = info;
      std::vector<std::shared_ptr<photos::Asset>> assets;
      if (result.success && !result.createdAssetIdentifier.empty())
        assets = photos::fetchAssetsWithLocalIdentifiers({result.createdAssetIdentifier});
      if (!assets.empty()) {
        taken.asset = assets.front();
        // The link points to the library's copy: folder "/p/Lib" and identifier "a.png" give
        // "/p/Lib/a.png". For a library not kept in a folder it stays the file that was chosen.
        taken.imageURL = ns::URL::fileURLWithPath(
            library.empty() ? path : (fs::path(library) / result.createdAssetIdentifier).string());
      } else {
        // Handed over as a new picture is: whoever takes it stores it.
        taken.imageURL = ns::URL::fileURLWithPath(path);
        ns::log("The photo library did not take %@: %@", path, result.error);
      }
      answer(std::move(taken));
    });
  });
}

void ImagePickerController::finishPicking(ImagePickerInfo info) {
  answered_ = true;
  // The delegate may drop the last owner of the picker during its call; this pointer keeps it
  // alive until the method returns.
  auto keep = shared_from_this();
  if (!allowsEditing_) info.editedImage = nullptr;
  if (auto d = delegate()) {
    // The picker stays on the screen here and the delegate has to dismiss it, unlike the document
    // picker, which leaves first. Only without a delegate does it dismiss itself, and cancel does
    // the same.
    d->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
  } else {
    dismissViewController(true);
  }
}

void ImagePickerController::cancel() {
  answered_ = true;
  auto keep = shared_from_this();
  if (auto d = delegate()) {
    d->imagePickerControllerDidCancel(this);
  } else {
    dismissViewController(true);
  }
}

void ImagePickerController::goneUnanswered() {
  auto keep = shared_from_this();
  // The screen is already gone, so this tells the delegate without the dismissal that cancel may
  // need.
  if (auto d = delegate()) d->imagePickerControllerDidCancel(this);
}

}  // namespace ui
