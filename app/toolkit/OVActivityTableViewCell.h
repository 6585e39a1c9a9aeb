// The menu row of the active map activity: arrows that step to the previous or next
// activity of the manifest, and in the middle the activity's name, which opens its
// options.
//
// The manifest, the data loading and the options screen belong to the application
// delegate, which installs them with SetActivityRowServices at launch; without them the
// arrows and the middle button do nothing.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/OVTableViewCell.h"

namespace ui {
class Button;
class StackView;
}  // namespace ui

struct ActivityRowServices {
  // The names of the manifest's activities, in manifest order.
  std::function<std::vector<std::string>()> availableActivities;
  // Rebuilds the map's datasets for the active activity.
  std::function<void()> loadDatasets;
  std::function<void()> presentActivityViewController;
  // Whether the active activity has options a user can set; without any the row offers
  // no screen to configure them.
  std::function<bool()> activityHasOptions;
};
// Empty members uninstall.
void SetActivityRowServices(ActivityRowServices services);
const ActivityRowServices& InstalledActivityRowServices();

class OVActivityTableViewCell : public OVTableViewCell {
 public:
  static std::shared_ptr<OVActivityTableViewCell> create(const std::string& reuseIdentifier);
  std::string className() const override { return "OVActivityTableViewCell"; }

  // The localized name, over the localized "Activities.ConfigureHint" when the activity
  // has options: only then does a tap on the name open them.
  void updateActivity(const std::string& name);
  // Shows the active activity anew, after its datasets were loaded again.
  void refresh();
  void addButton(std::shared_ptr<ui::View> button);

  // The arrows' actions. An active activity the manifest does not list counts as its
  // first; without activities nothing happens.
  void selectPreviousActivity();
  void selectNextActivity();

  std::shared_ptr<ui::StackView> buttonView() const { return buttonView_; }
  std::shared_ptr<ui::Button> activityButton() const { return activityButton_; }
  std::shared_ptr<ui::Button> leftButton() const { return leftButton_; }
  std::shared_ptr<ui::Button> rightButton() const { return rightButton_; }

  static constexpr double kRowHeight = 58;

 protected:
  OVActivityTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : OVTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  void step(int direction);

  std::shared_ptr<ui::StackView> buttonView_;
  std::shared_ptr<ui::Button> leftButton_, activityButton_, rightButton_;
};
