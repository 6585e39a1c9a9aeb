/*
 * Builds the settings table for position, track recording and routing, with rows that write
 * straight to the shared settings. loadContents() reads the current values once, wraps them in
 * rows through the small helpers at the top and hands over four sections together. Each row gets
 * an action that stores the user's choice, as a segment index, a number, a switch state or a
 * colour text. Whether the device has a compass, whether it is a pad and which distance unit is
 * set decide which rows and choices appear.
 */
#include "app/shell/GPSSettingsViewController.h"

#include <utility>

#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/routing/OVLocationManager.h"
#include "app/shell/SettingsRows.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "base/Color.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// The track-recording thresholds offered. Users of miles and nautical miles get round
// numbers of feet (5, 25, 50, 150 and 300 ft) in metres.
const std::vector<double> kMetricMinAccuracy = {200, 100, 50, 20, 10};
// One foot is 0.3048 m, so 7.62 m is 25 ft and 91.44 m is 300 ft. This list ascends while the
// metric one descends, which is harmless since a choice is stored by its value and not by its
// place.
const std::vector<double> kImperialMinAccuracy = {7.62, 15.24, 45.72, 91.44};
const std::vector<double> kMetricMinDistance = {0, 1, 5, 10, 20, 50, 100};
const std::vector<double> kImperialMinDistance = {0, 1.524, 7.62, 15.24, 45.72, 91.44};
// Whole seconds, so the cast to int32_t when a choice is stored loses nothing.
const std::vector<double> kMinTime = {0, 1, 2, 5};
// Metres per second, rounded from 2, 3, 5 and 10 km/h: 0.56 × 3.6 = 2.016 and 2.78 × 3.6 = 10.008.
const std::vector<double> kMinSpeed = {0, 0.56, 0.83, 1.39, 2.78};

// The one-colour indicator swatches, red, green and blue on 0 to 255.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kIndicatorRgb[] = {{0, 0, 0},     {255, 0, 85},  {255, 128, 0}, {255, 255, 0},  {0, 255, 0},
                                 {0, 255, 255}, {0, 170, 255}, {255, 0, 255}, {255, 255, 255}};

// The row actions call this when they run, so they need not hold on to the reference that
// loadContents() uses.
SettingsManager& Settings() { return *SettingsManager::sharedManager(); }

std::vector<ns::Value> Numbers(const std::vector<double>& values) { return {values.begin(), values.end()}; }

// The way back from TextOfSwatch(), for single colours only; the two-colour indicator has a marker
// text of its own, which indicatorColorObject() sorts out first.
SwatchColorRef SwatchOfText(const std::string& text) {
  Color color;
  color.Parse(text.data(), text.data() + text.size());
  return SwatchColor::swatchWithColor(colorWithColor4f(color));
}

std::string TextOfSwatch(const SwatchColorRef& swatch) {
  // A missing swatch, or one without a colour, gives an empty text.
  if (!swatch || !swatch->color()) return {};
  return Color4f(*swatch->color()).ToHexString();
}

// A row of the default palette; the action gets the chosen colour as colour text.
Info::Ref PaletteRow(const std::string& name, SwatchColorRef selected, std::function<void(const std::string&)> set) {
  // The row's action owns the moved-in setter. When no colour is selected it is not called, and
  // the stored colour stays.
  return Info::infoWithNameSelectedColorAction(name, std::move(selected), [set = std::move(set)](Info& row) {
    if (row.selectedColor()) set(TextOfSwatch(row.selectedColor()));
  });
}

// A segment row whose choices are numbers; the action gets the chosen number.
Info::Ref NumberSegments(const std::string& name, const std::vector<std::string>& titles,
                         const std::vector<double>& values, double selected, const std::string& footer,
                         std::function<void(double)> set) {
  // Titles and values are matched by position and must be equally long. The selection is passed
  // and returned as a number, so the order of the segments can change without touching stored
  // settings.
  return Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SegmentActionTableViewCellType, name, titles, Numbers(values), ns::Value(selected), footer,
      [set = std::move(set)](Info& row) { set(row.selectedValue().doubleValue()); });
}

// A segment row of titles whose index is the stored mode.
Info::Ref IndexSegments(const std::string& name, const std::vector<std::string>& titles, int32_t selected,
                        std::function<void(int32_t)> set) {
  // The index itself is stored, so the titles must stand in the order of the mode's values. A
  // negative mode shows the first segment; without that check, -1 would turn into
  // 18446744073709551615 in the unsigned cast.
  return Info::infoWithNameSegmentsSelectedSegmentAction(
      name, titles, static_cast<uint64_t>(selected < 0 ? 0 : selected),
      [set = std::move(set)](Info& row) { set(static_cast<int32_t>(row.selectedIndex())); });
}

// The segment a rotation mode shows. Without a compass the heading and hybrid modes have
// no segment of their own: they show as following the course, which is what the map and
// the arrow fall back to, and the stored mode stays until the user picks another.
int32_t RotationSegment(int32_t mode, bool compass) {
  // Relies on the modes that need a compass being numbered above the course mode. The arrow's mode
  // goes through here as well, so it has to share that numbering.
  return !compass && mode > MapRotationModeCourse ? MapRotationModeCourse : mode;
}

}  // namespace

std::shared_ptr<GPSSettingsViewController> GPSSettingsViewController::create() {
  return make<GPSSettingsViewController>();
}

void GPSSettingsViewController::initialize() { ActionTableViewController::initialize(); }

void GPSSettingsViewController::viewDidLoad() {
  ActionTableViewController::viewDidLoad();
  setClearsSelectionOnViewWillAppear(true);
  setTitle(LocalizedString("Sidebar.Settings.GPSCompass"));
  loadContents();
}

// Makes one title per value in the same order, as NumberSegments() needs. The texts come from the
// values, so the two cannot drift apart when a list is edited.
std::vector<std::string> GPSSettingsViewController::distanceUnitTitleArray(const std::vector<double>& metres) {
  std::vector<std::string> titles;
  for (double value : metres) titles.push_back(DAVived::stringForDistanceRoundInt(value, true));
  return titles;
}

std::vector<std::string> GPSSettingsViewController::durationUnitTitleArray(const std::vector<double>& seconds) {
  std::vector<std::string> titles;
  // A value without a text still gets an empty title; leaving it out would shift the later titles
  // against their values.
  for (double value : seconds) titles.push_back(DAVived::stringForDuration(value).value_or(""));
  return titles;
}

std::vector<std::string> GPSSettingsViewController::speedUnitTitleArray(const std::vector<double>& metresPerSecond) {
  std::vector<std::string> titles;
  for (double value : metresPerSecond) titles.push_back(DAVived::stringForSpeedRoundInt(value, true).value_or(""));
  return titles;
}

std::vector<SwatchColorRef> GPSSettingsViewController::indicatorColors() {
  std::vector<SwatchColorRef> colors;
  for (const Rgb& rgb : kIndicatorRgb) {
    // The colour takes shares from 0 to 1, and dividing by 255.0 keeps the fraction: 170 becomes
    // about 0.667, where a whole-number division would give 0.
    colors.push_back(SwatchColor::swatchWithColor(
        ui::Color::colorWithRedGreenBlueAlpha(rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0, 1)));
  }
  // The two-colour swatch comes last, after the nine plain ones.
  colors.push_back(indicatorSplitColor());
  return colors;
}

// Red with green as the secondary colour. Having a secondary colour at all is what tells this
// swatch from the others when the user's choice is stored.
SwatchColorRef GPSSettingsViewController::indicatorSplitColor() {
  return SwatchColor::swatchWithColorSecondaryColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1),
                                                    ui::Color::colorWithRedGreenBlueAlpha(0, 1, 0, 1));
}

SwatchColorRef GPSSettingsViewController::indicatorColorObject() {
  const std::string color = Settings().indicatorColor();
  // The split indicator is stored as a marker and not as a colour, so it is compared before the
  // text is parsed.
  return color == kSplitIndicatorColor ? indicatorSplitColor() : SwatchOfText(color);
}

SwatchColorRef GPSSettingsViewController::routeColorObject() { return SwatchOfText(Settings().routeColor()); }

SwatchColorRef GPSSettingsViewController::trackColorObject() { return SwatchOfText(Settings().trackColor()); }

// The rows are a snapshot of the settings at this moment. None of the actions captures the
// controller, so the rows cannot keep it alive and need no weak pointer to it.
void GPSSettingsViewController::loadContents() {
  SettingsManager& settings = Settings();
  const bool compass = OVLocationManager::headingAvailable();
  // Any unit other than 0 counts as imperial here, so miles and nautical miles share the lists in
  // feet.
  const bool imperial = settings.distanceUnit() != 0;

  std::vector<std::string> mapRotation = {"Sidebar.Settings.MapRotation.None", "Sidebar.Settings.MapRotation.Course"};
  std::vector<std::string> arrow = {"Sidebar.Settings.GPSArrow.None", "Sidebar.Settings.GPSArrow.Course"};
  if (compass) {
    // The compass modes are added at the end, so that the first two segments keep the indexes 0
    // and 1 with or without a compass.
    mapRotation.insert(mapRotation.end(), {"Sidebar.Settings.MapRotation.Heading", "Sidebar.Settings.GPSArrow.Hybrid"});
    arrow.insert(arrow.end(), {"Sidebar.Settings.GPSArrow.Heading", "Sidebar.Settings.GPSArrow.Hybrid"});
  }

  std::vector<Info::Ref> following = {
      IndexSegments("Sidebar.Settings.MapRotation", mapRotation, RotationSegment(settings.mapRotationMode(), compass),
                    [](int32_t mode) { Settings().setMapRotationMode(mode); }),
      IndexSegments("Sidebar.Settings.GPSArrow", arrow, RotationSegment(settings.gpsRotationMode(), compass),
                    [](int32_t mode) { Settings().setGpsRotationMode(mode); }),
      IndexSegments("Sidebar.Settings.GPSArrowOffset",
                    {"Sidebar.Settings.GPSArrowOffset.None", "Sidebar.Settings.GPSArrowOffset.LookAhead"},
                    settings.gpsOffsetMode(), [](int32_t mode) { Settings().setGpsOffsetMode(mode); }),
  };
  // On a pad the row for the info display is left out, and its stored mode is not touched from
  // here.
  if (!IsPadDevice()) {
    following.push_back(
        IndexSegments("Sidebar.Settings.GPSInfoDisplay",
                      {"Sidebar.Settings.GPSInfoDisplay.None", "Sidebar.Settings.GPSInfoDisplay.Small",
                       "Sidebar.Settings.GPSInfoDisplay.Large", "Sidebar.Settings.GPSInfoDisplay.Hybrid"},
                      settings.gpsInfoDisplayMode(), [](int32_t mode) { Settings().setGpsInfoDisplayMode(mode); }));
  }
  following.push_back(
      NumberSegments("Settings.GPSAccuracy",
                     {"Settings.GPSAccuracy.Highest", "Settings.GPSAccuracy.High", "Settings.GPSAccuracy.Medium",
                      "Settings.GPSAccuracy.Low"},
                     {kAccuracyBestForNavigation, kAccuracyBest, kAccuracyNearestTenMeters, kAccuracyHundredMeters},
                     settings.gpsAccuracy(), "Settings.GPSAccuracy.Footer",
                     [](double accuracy) { Settings().setGpsAccuracy(accuracy); }));
  following.push_back(Info::infoWithNameColorsSelectedColorAction(
      "Settings.GPSIndicatorColor", indicatorColors(), indicatorColorObject(), [](Info& row) {
        // A null choice leaves the setting alone. Otherwise a swatch with a secondary colour is
        // stored as the split marker and any other as its hex text, the two forms that
        // indicatorColorObject() reads back.
        const SwatchColorRef& chosen = row.selectedColor();
        if (!chosen) return;
        Settings().setIndicatorColor(chosen->secondaryColor() ? std::string(kSplitIndicatorColor)
                                                              : TextOfSwatch(chosen));
      }));

  // The same list supplies titles and values. It is picked once per call, so a change of the
  // distance unit reaches these rows with the next loadContents(). The stored number is not
  // converted: 200 m chosen from the metric list is not among the values in feet.
  const std::vector<double>& minAccuracy = imperial ? kImperialMinAccuracy : kMetricMinAccuracy;
  const std::vector<double>& minDistance = imperial ? kImperialMinDistance : kMetricMinDistance;
  std::vector<Info::Ref> tracks = {
      NumberSegments("Sidebar.Settings.GPSTrackMinAccuracy", distanceUnitTitleArray(minAccuracy), minAccuracy,
                     settings.gpsTrackMinAccuracy(), "",
                     [](double metres) { Settings().setGpsTrackMinAccuracy(metres); }),
      NumberSegments("Sidebar.Settings.GPSTrackMinDistance", distanceUnitTitleArray(minDistance), minDistance,
                     settings.gpsTrackMinDistance(), "",
                     [](double metres) { Settings().setGpsTrackMinDistance(metres); }),
      NumberSegments("Sidebar.Settings.GPSTrackMinTime", durationUnitTitleArray(kMinTime), kMinTime,
                     settings.gpsTrackMinTime(), "",
                     [](double seconds) { Settings().setGpsTrackMinTime(static_cast<int32_t>(seconds)); }),
      NumberSegments("Sidebar.Settings.GPSTrackMinSpeed", speedUnitTitleArray(kMinSpeed), kMinSpeed,
                     settings.gpsTrackMinSpeed(), "", [](double speed) { Settings().setGpsTrackMinSpeed(speed); }),
      SettingSwitchRow("Settings.TrackAutoHidden", settings.trackAutoHidden(),
                       [](bool on) { Settings().setTrackAutoHidden(on); }),
      PaletteRow("Settings.NewTrackColor", trackColorObject(),
                 [](const std::string& color) { Settings().setTrackColor(color); }),
  };

  // The new route colour goes through the same kind of palette row as the track colour, but each
  // has its own setting.
  std::vector<Info::Ref> routing = {
      SettingSwitchRow("Settings.VoiceNavigation", settings.voiceNav(), [](bool on) { Settings().setVoiceNav(on); }),
      SettingSwitchRow("Settings.NavigationAutoCorrect", settings.navCorrectionAutoFetch(),
                       [](bool on) { Settings().setNavCorrectionAutoFetch(on); }),
      SettingSwitchRow("Settings.RouteAutoSave", settings.routeAutoSave(),
                       [](bool on) { Settings().setRouteAutoSave(on); }),
      SettingSwitchRow("Settings.RouteAutoHidden", settings.routeAutoHidden(),
                       [](bool on) { Settings().setRouteAutoHidden(on); }),
      PaletteRow("Settings.NewRouteColor", routeColorObject(),
                 [](const std::string& color) { Settings().setRouteColor(color); }),
  };

  std::vector<Info::Ref> advanced;
  // Without a compass these three rows are missing. The location circle is added either way, so
  // the section is never empty.
  if (compass) {
    advanced.push_back(SettingSwitchRow("Settings.Compass", settings.onscreenCompassEnabled(),
                                        [](bool on) { Settings().setOnscreenCompassEnabled(on); }));
    advanced.push_back(SettingSwitchRow("Settings.CompassCalibration", settings.showsCompassCalibration(),
                                        [](bool on) { Settings().setShowsCompassCalibration(on); }));
    // The index is stored as the mode: 0 for true north, 1 for magnetic north.
    advanced.push_back(IndexSegments(
        "Settings.CompassNorthMode", {"Settings.CompassNorthMode.True", "Settings.CompassNorthMode.Magnetic"},
        settings.compassNorthMode(), [](int32_t mode) { Settings().setCompassNorthMode(mode); }));
  }
  advanced.push_back(SettingSwitchRow("Settings.LocationCircle", settings.locationCircle(),
                                      [](bool on) { Settings().setLocationCircle(on); }));

  // The first section has no title. The sections are set together at the end, so the table never
  // gets a half-built list.
  setSections({Section::infoWithTitleAndItems(std::nullopt, following),
               Section::infoWithTitleAndItems("Settings.GPSTrackRecording", tracks),
               Section::infoWithTitleAndItems("Settings.Routing", routing),
               Section::infoWithTitleAndItems("Settings.AdvancedSettings", advanced)});
}
