// The settings of following the location: map rotation, the location arrow and its
// colour, the GPS panel and accuracy, the filters and colour of track recording, route
// guidance and the compass. An action table whose rows call the settings' setters; rows
// that need a compass show only on a device that has one, and the track-recording
// thresholds are offered in the user's distance unit.
//
// The sections are built once, when the view loads, from the settings and the device as
// they are then.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/ActionTableViewController.h"

class GPSSettingsViewController : public ActionTableViewController {
 public:
  // The location service's accuracy requests, in metres or as these markers.
  static constexpr double kAccuracyBestForNavigation = -2;
  static constexpr double kAccuracyBest = -1;
  static constexpr double kAccuracyNearestTenMeters = 10;
  static constexpr double kAccuracyHundredMeters = 100;
  // The indicator colour setting that stands for the two-colour (split) indicator.
  static constexpr char kSplitIndicatorColor[] = "!xcolor";

  static std::shared_ptr<GPSSettingsViewController> create();
  std::string className() const override { return "GPSSettingsViewController"; }

  void viewDidLoad() override;
  void loadContents();

  // The titles of a choice list: each number written as a distance, a duration or a speed
  // in the user's unit.
  static std::vector<std::string> distanceUnitTitleArray(const std::vector<double>& metres);
  static std::vector<std::string> durationUnitTitleArray(const std::vector<double>& seconds);
  static std::vector<std::string> speedUnitTitleArray(const std::vector<double>& metresPerSecond);

  // The ten swatches of the location indicator, the split one last.
  static std::vector<SwatchColorRef> indicatorColors();
  static SwatchColorRef indicatorSplitColor();
  // The swatches of the current settings.
  static SwatchColorRef indicatorColorObject();
  static SwatchColorRef routeColorObject();
  static SwatchColorRef trackColorObject();

 protected:
  GPSSettingsViewController() = default;
  void initialize() override;
  friend class ui::ViewController;
};
