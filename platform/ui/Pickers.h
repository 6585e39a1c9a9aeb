// The system's share sheet, document picker and image picker. Each is a controller that
// the application presents; it keeps what it was given, and the user (or a test) answers
// it, which calls the application's handler or delegate.
//
// The share sheet is a screen of its own: over the dimmed screen, a panel with a row per
// activity it offers (its image and title) and a Cancel button below it; a tap beside the
// panels cancels too. It offers the device's own activities that can take its items and
// are not excluded (Mail hands a "mailto:" link to the device, Copy puts the text on the
// general pasteboard, Save Image adds a picture to the photo library), then the
// application's own that can perform with them.
//
// The document picker and the image picker are file choosers of our own: a stack of
// folder lists with the folder's name as title. They start from the user's own places
// (ns::UserFolders): the document picker from the user's Documents, Downloads and
// Pictures, the home and the computer's top folder, from which every folder above them
// is reached; the image picker from the same places with Pictures first and the photo
// library's own folder after it (when there is one). The first list has Cancel on the
// left, as the platform's other screens do, and Open at the right when several files may
// be chosen; a folder further down has the back button on the left and Cancel (and Open)
// at the right. A folder row opens the folder, a file row chooses the file; a document
// picker that allows multiple selection checks and unchecks the file instead, and its
// Open button, enabled once a file is checked, picks the checked files of every folder
// at once, in the order they were checked. The document picker lists the files of the
// types it was asked for, the image picker PNG and JPEG pictures only. A folder that
// offers nothing, is missing or cannot be read says so: which folder it is (its name and
// path), and what to put there or what is wrong. Escape cancels, and a picker that goes
// without an answer (the back gesture, the application closing it) counts as cancelled,
// so its delegate always hears.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/URL.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Image;

// ---- share sheet

inline constexpr char ActivityTypeMail[] = "com.apple.UIKit.activity.Mail";
inline constexpr char ActivityTypeMessage[] = "com.apple.UIKit.activity.Message";
inline constexpr char ActivityTypeCopyToPasteboard[] = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr char ActivityTypeAirDrop[] = "com.apple.UIKit.activity.AirDrop";
inline constexpr char ActivityTypePrint[] = "com.apple.UIKit.activity.Print";
inline constexpr char ActivityTypePostToTwitter[] = "com.apple.UIKit.activity.PostToTwitter";
inline constexpr char ActivityTypePostToFacebook[] = "com.apple.UIKit.activity.PostToFacebook";
inline constexpr char ActivityTypePostToWeibo[] = "com.apple.UIKit.activity.PostToWeibo";
inline constexpr char ActivityTypePostToFlickr[] = "com.apple.UIKit.activity.PostToFlickr";
inline constexpr char ActivityTypePostToVimeo[] = "com.apple.UIKit.activity.PostToVimeo";
inline constexpr char ActivityTypePostToTencentWeibo[] = "com.apple.UIKit.activity.TencentWeibo";
inline constexpr char ActivityTypeAssignToContact[] = "com.apple.UIKit.activity.AssignToContact";
inline constexpr char ActivityTypeSaveToCameraRoll[] = "com.apple.UIKit.activity.SaveToCameraRoll";
inline constexpr char ActivityTypeAddToReadingList[] = "com.apple.UIKit.activity.AddToReadingList";
inline constexpr char ActivityTypeOpenInIBooks[] = "com.apple.UIKit.activity.OpenInIBooks";
inline constexpr char ActivityTypeMarkupAsPDF[] = "com.apple.UIKit.activity.MarkupAsPDF";

class ActivityItemSource;

// What can be shared: a text, a URL or an image, or a source that gives the item once an
// activity is chosen (the text then holds its placeholder).
struct ActivityItem {
  std::optional<std::string> text;
  std::optional<ns::URL> url;
  std::shared_ptr<Image> image;
  std::shared_ptr<ActivityItemSource> source;
};

class ActivityItemSource {
 public:
  virtual ~ActivityItemSource() = default;
  virtual ActivityItem placeholderItem() const = 0;
  virtual ActivityItem itemForActivityType(const std::string& activityType) const = 0;
  virtual std::optional<std::string> subjectForActivityType(const std::string&) const { return std::nullopt; }
};

// An activity the application adds to the sheet beside the platform's own.
class Activity {
 public:
  virtual ~Activity() = default;
  virtual std::string activityType() const = 0;
  virtual std::string activityTitle() const = 0;
  virtual std::shared_ptr<Image> activityImage() const { return nullptr; }
  virtual bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const = 0;
  virtual void prepareWithActivityItems(const std::vector<ActivityItem>&) {}
  // Does the work, then calls activityDidFinish.
  virtual void performActivity() = 0;
  // Ends the sheet that runs the activity.
  void activityDidFinish(bool completed);

 private:
  friend class ActivityViewController;
  std::function<void(bool)> finished_;
};

// An activity as the sheet shows it.
struct OfferedActivity {
  std::string type;
  std::string title;
  std::shared_ptr<Image> image;
};

class ActivityViewController : public ViewController {
 public:
  // activityType is empty when the sheet was dismissed without choosing.
  using CompletionHandler =
      std::function<void(const std::string& activityType, bool completed, const std::string& error)>;
  static std::shared_ptr<ActivityViewController> create(
      std::vector<ActivityItem> items, std::vector<std::shared_ptr<Activity>> applicationActivities = {});
  std::string className() const override { return "ActivityViewController"; }

  const std::vector<ActivityItem>& activityItems() const { return items_; }
  const std::vector<std::shared_ptr<Activity>>& applicationActivities() const { return activities_; }
  // The items as the activity receives them: sources asked for theirs.
  std::vector<ActivityItem> itemsForActivityType(const std::string& activityType) const;
  // A source's subject, else the sheet's "subject" value.
  std::optional<std::string> subjectForActivityType(const std::string& activityType) const;
  std::optional<std::string> valueForKey(const std::string& key) const;
  void setValueForKey(const std::string& value, const std::string& key) { values_[key] = value; }
  std::vector<std::string> excludedActivityTypes() const { return excluded_; }
  void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
  void setCompletionWithItemsHandler(CompletionHandler handler) { handler_ = std::move(handler); }

  // The rows of the sheet, in their order.
  std::vector<OfferedActivity> offeredActivities() const;

  // The user picks an activity (false when the sheet does not offer it) or closes the
  // sheet. The sheet is dismissed; then the activity is performed (an application
  // activity is prepared first) and the handler runs once it has finished. A sheet that
  // goes any other way (the back gesture) counts as cancelled.
  bool performActivity(const std::string& activityType);
  void cancel();

  void loadView() override;
  void viewDidDisappear(bool animated) override;

 protected:
  ActivityViewController(std::vector<ActivityItem> items, std::vector<std::shared_ptr<Activity>> activities)
      : items_(std::move(items)), activities_(std::move(activities)) {}
  friend class ViewController;

 private:
  // Runs the device's own activity, then calls done with whether it was done and why not.
  void performDeviceActivity(const std::string& type, std::function<void(bool, std::string)> done);
  void finish(std::string type, bool completed, std::string error = {});
  std::vector<ActivityItem> items_;
  std::vector<std::shared_ptr<Activity>> activities_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> excluded_;
  CompletionHandler handler_;
  bool chosen_ = false;    // an activity was picked or the sheet was cancelled
  bool finished_ = false;  // the handler has run
};

// ---- file chooser: what both pickers show

class NavigationController;

// A picker whose screen is a file chooser; it takes the keys while it is on top.
class FileChooserController : public ViewController {
 public:
  // The stack of folder lists, the chooser's child; null before the view loads.
  std::shared_ptr<NavigationController> folderStack() const { return stack_; }

  ~FileChooserController() override;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool canBecomeFirstResponder() const override { return true; }
  void pressesBegan(const std::vector<Press>& presses, const Event& event) override;

  // A place the chooser starts from: a folder and what its row says.
  struct Place {
    std::string title;
    std::string folder;
  };

  // What the chooser lists.
  struct Listing {
    // The first list's title; that list holds the places.
    std::string rootTitle;
    std::vector<Place> places;
    // Whether a file (by its path) is offered.
    std::function<bool(const std::string& path)> offers;
    // What the chooser offers, as a folder without any names it: "PNG or JPEG pictures".
    std::string wanted;
  };

  // The user's own places, in this order, each folder once: the user's Documents,
  // Downloads and Pictures folders, titled by their names, the home ("Home") and the
  // computer's top folder ("Computer"). A folder that is the home (switched off) is the
  // Home row only. Whether a folder exists is not checked: a missing one says so when
  // it is opened.
  static std::vector<Place> userPlaces();

 protected:
  FileChooserController() = default;
  virtual Listing listing() const = 0;
  // Whether the lists check files for choosing several at once rather than choosing the
  // file tapped.
  virtual bool choosesSeveral() const { return false; }
  // A file row was tapped, or the checked files were opened.
  virtual void chooseFiles(const std::vector<std::string>& paths) = 0;
  // Cancel or Escape.
  virtual void cancelChoice() = 0;
  // Gone from the screen without an answer.
  virtual void goneUnanswered() = 0;
  Window* responderWindow() const override;

  // An answer was given (or is on its way) since the picker last appeared.
  bool answered_ = false;

 private:
  std::shared_ptr<NavigationController> stack_;
  // Who had the keys before the chooser took them; they get them back when it goes.
  std::weak_ptr<View> previousView_;
  std::weak_ptr<ViewController> previousScreen_;
};

// ---- document picker

enum class DocumentPickerMode { Import = 0, Open = 1, ExportToService = 2, MoveToService = 3 };

class DocumentPickerViewController;

class DocumentPickerDelegate {
 public:
  virtual ~DocumentPickerDelegate() = default;
  virtual void documentPickerDidPickDocumentsAtURLs(DocumentPickerViewController*, const std::vector<ns::URL>&) {}
  virtual void documentPickerWasCancelled(DocumentPickerViewController*) {}
};

class DocumentPickerViewController : public FileChooserController {
 public:
  // Picking files of these types (uniform type identifiers) in a mode.
  static std::shared_ptr<DocumentPickerViewController> create(std::vector<std::string> documentTypes,
                                                              DocumentPickerMode mode);
  std::string className() const override { return "DocumentPickerViewController"; }

  const std::vector<std::string>& documentTypes() const { return types_; }
  DocumentPickerMode documentPickerMode() const { return mode_; }
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool allows) { multiple_ = allows; }
  std::shared_ptr<DocumentPickerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The user picks files (only the first without multiple selection) or cancels; the
  // picker is dismissed, then the delegate hears.
  void pickDocuments(std::vector<ns::URL> urls);
  void cancel();

  // Whether the picker lists a file: its extension's type conforms to one asked for.
  bool offersFile(const std::string& path) const;

 protected:
  DocumentPickerViewController(std::vector<std::string> types, DocumentPickerMode mode)
      : types_(std::move(types)), mode_(mode) {}
  friend class ViewController;
  Listing listing() const override;
  bool choosesSeveral() const override { return multiple_; }
  void chooseFiles(const std::vector<std::string>& paths) override;
  // A file chosen already stands: the picker is on its way out.
  void cancelChoice() override {
    if (!answered_) cancel();
  }
  void goneUnanswered() override;

 private:
  std::vector<std::string> types_;
  DocumentPickerMode mode_;
  bool multiple_ = false;
  std::weak_ptr<DocumentPickerDelegate> delegate_;
};

// ---- image picker

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct ImagePickerInfo {
  // The library's asset of a picture chosen from the library; null for a new camera picture.
  std::shared_ptr<photos::Asset> asset;
  std::shared_ptr<Image> originalImage;
  std::shared_ptr<Image> editedImage;
  std::optional<ns::URL> imageURL;
  std::string mediaType = "public.image";
};

class ImagePickerController;

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController*, const ImagePickerInfo&) {}
  virtual void imagePickerControllerDidCancel(ImagePickerController*) {}
};

class ImagePickerController : public FileChooserController {
 public:
  static std::shared_ptr<ImagePickerController> create();
  std::string className() const override { return "ImagePickerController"; }

  // The library is always there; the camera only when a test says so.
  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  static void setCameraAvailable(bool available);

  ImagePickerSourceType sourceType() const { return sourceType_; }
  void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
  std::vector<std::string> mediaTypes() const { return mediaTypes_; }
  void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
  std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The user takes or chooses a picture, or cancels. Unlike the other two, the image
  // picker leaves dismissing to its delegate, as the platform does; without a delegate
  // it goes by itself.
  void finishPicking(ImagePickerInfo info);
  void cancel();

 protected:
  ImagePickerController() = default;
  friend class ViewController;
  // The camera is no device here: either source lists the user's places and the library.
  Listing listing() const override;
  // Reads the (one) picture off the main thread, then finishes with its asset: a picture
  // of the library is that asset, and one from outside is added to the library first (a
  // copy, as it is), so that it stays when its file goes. When the library takes no
  // picture, the picture alone is handed over, as a new camera picture is. A picture
  // that cannot be read is said in an alert and the chooser stays.
  void chooseFiles(const std::vector<std::string>& paths) override;
  void cancelChoice() override { cancel(); }
  void goneUnanswered() override;

 private:
  ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  std::vector<std::string> mediaTypes_{"public.image"};
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace ui
