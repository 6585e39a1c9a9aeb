/*
 * Lets the user pick a transport mode and roads to avoid, and sends each tap on to the options_
 * copy held here, the shared settings and the caller's block. loadContents turns options_ into
 * rows, a row's action changes options_ and the settings, and optionChangedAndReload then runs the
 * block and, after a change of mode, builds the rows again. The caller hands over options and
 * block before the screen appears, since viewWillAppear builds the rows from those options.
 */
#include "app/objects/screens/RouteOptionsViewController.h"

#include <optional>
#include <vector>

#include "app/base/Localization.h"
#include "app/settings/SettingsManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

namespace {

// Besides being the mode of the line row, this value makes loadContents leave out the avoidance
// section.
constexpr int32_t kStraightLineRouteMode = 3;

// The name doubles as the stem of the detail text's key, and mode is the value written to the
// options and compared with them for the checkmark.
struct ModeRow {
  const char* name;
  const char* icon;
  int32_t mode;
};

// The order here is the order on screen. The mode numbers go to the settings and to the caller, so
// rows may be moved but not renumbered.
constexpr ModeRow kRoadModes[] = {
    {"Route.Options.TransportMode.DrivingFastest", "info-transport-drive-fastest", 0},
    {"Route.Options.TransportMode.DrivingShortest", "info-transport-drive-shortest", 64},
    {"Route.Options.TransportMode.Cycling", "info-transport-bicycle", 1},
    {"Route.Options.TransportMode.RacingBike", "info-transport-bicycle", 9},
    {"Route.Options.TransportMode.MTB", "info-transport-bicycle", 8},
    {"Route.Options.TransportMode.Walking", "info-transport-walk", 2},
    {"Route.Options.TransportMode.Hiking", "info-transport-walk", 7},
};
constexpr ModeRow kLineMode{"Route.Options.TransportMode.Line", "info-transport-line", kStraightLineRouteMode};

// Toll roads matter to the motor vehicle modes only.
bool ModeAvoidsTollways(int32_t mode) { return mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 64; }

}  // namespace

std::shared_ptr<RouteOptionsViewController> RouteOptionsViewController::create() {
  return make<RouteOptionsViewController>();
}

void RouteOptionsViewController::viewDidLoad() {
  ActionTableViewController::viewDidLoad();
  setTitle(LocalizedString("Route.Options.Title"));
}

void RouteOptionsViewController::viewWillAppear(bool animated) {
  ActionTableViewController::viewWillAppear(animated);
  if (auto table = tableView()) {
    if (std::optional<ui::IndexPath> selected = table->indexPathForSelectedRow())
      table->deselectRowAtIndexPath(*selected, false);
  }
  // Rebuilding at each appearance picks up options the caller set while the screen was away.
  loadContents();
}

void RouteOptionsViewController::viewDidDisappear(bool animated) {
  ActionTableViewController::viewDidDisappear(animated);
  // Lets go of whatever the block captured. A caller that shows the same screen again has to set
  // the block again.
  optionChangedAction_ = nullptr;
}

void RouteOptionsViewController::loadContents() {
  // The row actions are kept by the table's own rows, so a strong reference in them would keep the
  // screen alive in a cycle.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto modeRow = [&](const ModeRow& row) {
    // For the Cycling row this gives "Route.Options.TransportMode.Cycling.Detail". The key is
    // passed on only when LocalizedStringOrNil finds a text for it; otherwise the row gets an
    // empty detail.
    const std::string detailKey = std::string(row.name) + ".Detail";
    auto info = ActionTableViewCellInfo::infoWithTypeNameActionValueDetail(
        OnOffCheckmarkActionTableViewCellType, row.name,
        [weak, mode = row.mode](ActionTableViewCellInfo&) {
          if (auto alive = std::static_pointer_cast<RouteOptionsViewController>(weak.lock())) alive->chooseMode(mode);
        },
        options_.mode == row.mode ? 1 : 0, LocalizedStringOrNil(detailKey) ? detailKey : std::string());
    info->setIcon(ui::Image::named(row.icon));
    return info;
  };
  using Flag = bool TransportOptions::*;
  using Store = void (SettingsManager::*)(bool);
  // Member pointers let one lambda serve all the avoidances. The flag and the setter passed
  // together must belong to the same avoidance, or the screen and the saved default drift apart.
  auto avoidRow = [&](const char* name, const char* icon, Flag flag, Store store) {
    auto info = ActionTableViewCellInfo::infoWithTypeNameIconActionValue(
        OnOffCheckmarkActionTableViewCellType, name, ui::Image::named(icon),
        [weak, flag, store](ActionTableViewCellInfo& row) {
          auto alive = std::static_pointer_cast<RouteOptionsViewController>(weak.lock());
          if (!alive) return;
          const bool on = row.value() != 0;
          alive->options_.*flag = on;
          (SettingsManager::sharedManager().get()->*store)(on);
          // No reload: an avoidance changes neither the set of rows nor any other row's mark.
          alive->optionChangedAndReload(false);
        },
        options_.*flag ? 1 : 0);
    return info;
  };

  std::vector<ActionTableViewCellInfo::Ref> modes;
  for (const ModeRow& row : kRoadModes) modes.push_back(modeRow(row));
  std::vector<ActionTableViewSectionInfo::Ref> sections{
      ActionTableViewSectionInfo::infoWithTitleAndItems("Route.Options.TransportMode.Title", modes),
      ActionTableViewSectionInfo::infoWithTitleAndItems("Route.Options.OfflineMode.Title", {modeRow(kLineMode)}),
  };
  // Avoidances mean nothing on a straight line. Mode 3 therefore gives two sections, mode 1 a
  // third with two rows, and mode 64 a third with three; hidden flags keep their values in
  // options_.
  if (options_.mode != kStraightLineRouteMode) {
    std::vector<ActionTableViewCellInfo::Ref> avoid{
        avoidRow("Route.Options.Avoidances.Ferries", "info-avoid-ferry", &TransportOptions::avoidFerries,
                 &SettingsManager::setAvoidsFerries),
        avoidRow("Route.Options.Avoidances.Unpaved", "info-avoid-unpaved", &TransportOptions::avoidUnpaved,
                 &SettingsManager::setAvoidsUnpaved),
    };
    if (ModeAvoidsTollways(options_.mode)) {
      avoid.push_back(avoidRow("Route.Options.Avoidances.Tollways", "info-avoid-tollway",
                               &TransportOptions::avoidTollways, &SettingsManager::setAvoidsTollways));
    }
    sections.push_back(ActionTableViewSectionInfo::infoWithTitleAndItems("Route.Options.Avoidances.Title", avoid));
  }
  setSections(sections);
}

void RouteOptionsViewController::optionChangedAndReload(bool reload) {
  if (optionChangedAction_) {
    // The block may replace itself; the running copy stays alive through the call.
    std::function<void()> action = optionChangedAction_;
    action();
  }
  // Reloading after the block means that options the block itself sets are the ones shown.
  if (reload) loadContents();
}

void RouteOptionsViewController::chooseMode(int32_t mode) {
  // Set before the block runs, because the caller reads the new mode through options().
  options_.mode = mode;
  SettingsManager::sharedManager()->setTransportMode(mode);
  optionChangedAndReload(true);
}
