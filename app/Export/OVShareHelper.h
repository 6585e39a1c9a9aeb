// The share flow for one user object, one image or all of the user's data: the choice of
// export format where a file is shared, the export, and the share sheet. Places go out as
// a link (UserObjectLocationActivityItemProvider), files with the application's own save
// activity beside the platform's.
//
// A helper lives for one flow: the handlers of its sheets hold it and the completion
// until the flow ends. The completion runs once: when the sheet finishes, when the format
// choice is cancelled, or after a failed export.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/RefCounted.h"

class UserObject;

namespace ui {
class Image;
}

class OVShareHelper : public std::enable_shared_from_this<OVShareHelper> {
 public:
  using Completion = std::function<void()>;

  // All data.
  static std::shared_ptr<OVShareHelper> create();
  static std::shared_ptr<OVShareHelper> createWithObject(UserObject* object);
  static std::shared_ptr<OVShareHelper> createWithImage(std::shared_ptr<ui::Image> image);

  // Activity types each sheet leaves out.
  static const std::vector<std::string>& excludedImageActivityTypes();
  static const std::vector<std::string>& excludedLinkActivityTypes();
  static const std::vector<std::string>& excludedFileActivityTypes();

  // The image share with an image, else the object share with an object, else all data.
  void presentWithCompletion(Completion completion);
  void presentShareImageWithCompletion(Completion completion);
  void presentShareAllDataWithCompletion(Completion completion);
  void presentShareObjectWithCompletion(Completion completion);
  void exportObjectFormatCompletion(UserObject* object, int format, Completion completion);
  // Shows the loading box, exports on the next turn of the main queue.
  void exportDataCompletion(int format, Completion completion);
  void shareExportedFileCompletion(const std::string& path, Completion completion);

 private:
  OVShareHelper() = default;
  // The format sheet: one action per (title, format), then Cancel.
  void presentFormatSheet(const std::vector<std::pair<std::string, int>>& formats,
                          std::function<void(int format, Completion completion)> run, Completion completion);
  void shareExportedPath(const std::optional<std::string>& path, Completion completion);

  RefPtr<UserObject> object_;
  std::shared_ptr<ui::Image> image_;
};
