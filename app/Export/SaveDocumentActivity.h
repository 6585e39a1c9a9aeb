// The application's own entry in the share sheet of an exported file: it moves the file
// into the user's documents folder under its own name and says how that went.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Pickers.h"

namespace ui {
class Image;
}

class SaveDocumentActivity : public ui::Activity {
 public:
  static constexpr const char* kActivityType = "com.quenvale.export-save-document";

  std::string activityType() const override { return kActivityType; }
  std::string activityTitle() const override;
  std::shared_ptr<ui::Image> activityImage() const override;

  // Whether any item is a file URL.
  bool canPerformWithActivityItems(const std::vector<ui::ActivityItem>& items) const override;
  // Keeps the first file URL among the items.
  void prepareWithActivityItems(const std::vector<ui::ActivityItem>& items) override;
  const std::optional<std::string>& filePath() const { return path_; }

  // Moves the file; a file of that name already in the documents folder, or a missing
  // one, fails with "Export.Failed". Finishes with whether it succeeded.
  void performActivity() override;
  [[nodiscard]] bool moveIntoDocuments();

 private:
  std::optional<std::string> path_;
};
