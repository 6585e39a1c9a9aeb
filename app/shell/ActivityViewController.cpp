/*
 * Turns the options of the active map activity into table rows and carries each change back to the
 * settings and the map. loadContents() builds the rows from the activity's datasets; a row's
 * action writes the new state into the shared Option and then calls valueChangedForOption(), which
 * saves it and clears the caches that depend on it. currentActivity_ links the two halves: it
 * supplies the rows, and its name is part of what a state is saved under, so it must be set before
 * a change is handled.
 */
#include "app/shell/ActivityViewController.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/base/Localization.h"
#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/OptionsDataset.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIImage+Extras.h"
#include "mapview/MapView.h"
#include "style/Stylesheet.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// Options of this display type are switches; the others are check marks.
constexpr int kSwitchDisplayType = 1;

}  // namespace

std::shared_ptr<ActivityViewController> ActivityViewController::create() { return make<ActivityViewController>(); }

void ActivityViewController::initialize() {
  ActionTableViewController::initialize();
  setTitle(LocalizedString("Activities.Title"));
}

void ActivityViewController::viewDidLoad() {
  ActionTableViewController::viewDidLoad();
  loadContents();
}

void ActivityViewController::loadContents() {
  auto manifest = sharedAppDelegate().manifest();
  currentActivity_ = manifest ? manifest->activeActivity() : nullptr;
  // Without a manifest or an active activity the table is emptied and the title stays as it was.
  if (!currentActivity_) {
    setSections({});
    return;
  }
  setTitle(LocalizedString(currentActivity_->name()));

  // A dataset that is absent or of another class gives null here: without options the table ends
  // up empty, without categories the rows have no icons.
  auto options = std::dynamic_pointer_cast<OptionsDataset>(currentActivity_->optionsDataset());
  auto categories = std::dynamic_pointer_cast<CategoriesDataset>(currentActivity_->categoriesDataset());
  auto weakSelf =
      std::weak_ptr<ActivityViewController>(std::static_pointer_cast<ActivityViewController>(shared_from_this()));
  std::vector<Section::Ref> sections;
  if (options) {
    for (const auto& group : options->groups()) {
      if (!group) continue;
      std::vector<Info::Ref> rows;
      for (const std::shared_ptr<Option>& option : group->options) {
        if (!option) continue;
        const int32_t type = option->displayType == kSwitchDisplayType ? OnOffSwitchActionTableViewCellType
                                                                       : OnOffCheckmarkActionTableViewCellType;
        // Options without a text of their own take their category's name.
        const std::string name = LocalizedStringOrNil(option->name) ? option->name : "Category." + option->baseName;
        std::shared_ptr<ui::Image> icon;
        if (categories) {
          if (auto image = categories->categoryImageForName(option->baseName))
            icon = scaleToSize(*image, {kIconSize, kIconSize});
        }
        // The row holds its option weakly, so a row that outlives the option ignores the change.
        std::weak_ptr<Option> weakOption = option;
        rows.push_back(Info::infoWithTypeNameIconActionValue(
            type, name, icon,
            [weakSelf, weakOption](Info& row) {
              auto self = weakSelf.lock();
              auto option = weakOption.lock();
              if (!self || !option) return;
              // The option is changed first, because valueChangedForOption() reads the state to be
              // saved from it.
              option->state = row.value() > 0;
              self->valueChangedForOption(*option);
            },
            option->state ? 1 : 0));
      }
      sections.push_back(Section::infoWithTitleAndItems(group->name, rows));
    }
  }
  setSections(sections);
}

bool ActivityViewController::styleOptionChangesTiles(const Option& option, const stylesheet_t* stylesheet) {
  if (!stylesheet || !stylesheet->tileGroup) return false;
  const auto& styles = stylesheet->tileGroup->styles;
  // One match is enough: an option naming "a" and "b" counts as soon as the tile group holds a
  // style called "b". Null entries in the group are passed over.
  return std::any_of(option.value.begin(), option.value.end(), [&](const std::string& name) {
    return std::any_of(styles.begin(), styles.end(),
                       [&](const style_t* style) { return style && style->name == name; });
  });
}

void ActivityViewController::valueChangedForOption(const Option& option) {
  if (!currentActivity_) return;
  SettingsManager::sharedManager()->setOptionNamedForActivityToState(option.name, currentActivity_->name(),
                                                                     ns::Value(option.state));
  AppServices& app = sharedAppDelegate();
  // What the option changes decides what the map must draw anew: a setting nothing, a
  // frame filter or user objects the data only, a tile filter the tiles as well, and a
  // style the tiles when it draws into them.
  if (option.type != Option::kSetting) {
    app.mapViewClearDataCache();
    bool tiles = option.type == Option::kTileFilter;
    if (option.type == Option::kStyle) {
      MapView* map = app.mapView();
      // Without a map view there is no stylesheet to search, so the answer is false and the tile
      // cache is kept.
      tiles = styleOptionChangesTiles(option, map ? map->stylesheet() : nullptr);
    }
    if (tiles) app.mapViewClearTileCacheAndQueue();
  }
  // Runs for settings too, and after the clearing above, so that the update does not start from
  // stale caches.
  app.mapViewUpdateContent();
  app.mapViewSetNeedsDisplay();
}
