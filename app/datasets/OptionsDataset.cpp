/*
 * Turns the option groups of a manifest entry into switches on the map and the application. `load`
 * builds the groups from JSON; `applyOptions` starts with `loadOptionsForActivity`, which fills in
 * the option states and the dependency list, and then derives filters, style flags, settings and
 * optional providers from those two. `groups_` and `dependencies_` are the shared state, so
 * reading them without that first step gives the defaults or the values of the activity applied
 * before. Nothing is changed in increments: an application recomputes the whole result from the
 * stored states.
 */
#include "app/datasets/OptionsDataset.h"

#include <algorithm>
#include <set>

#include "app/datasets/DataManifest.h"
#include "app/datasets/MapDataset.h"
#include "data/Filter.h"
#include "data/FilterParser.h"
#include "data/MetadataSet.h"
#include "platform/ns/Log.h"
#include "style/Stylesheet.h"

namespace {

// The match is exact and case-sensitive: "tf" gives a tile filter, while "TF" gives none and makes
// `load` leave the entry out.
std::optional<int> OptionType(const std::string& type) {
  if (type == "style") return Option::kStyle;
  if (type == "setting") return Option::kSetting;
  if (type == "uo") return Option::kUserObjects;
  if (type == "tf") return Option::kTileFilter;
  if (type == "ff") return Option::kFrameFilter;
  return std::nullopt;
}

// The one option that does not come from JSON. Its value is the word `applyOptions` looks for
// among the settings. The default stays off, and the metadata stays null until `load` fills it in.
std::shared_ptr<Option> AutoWaypointOption() {
  auto option = std::make_shared<Option>();
  option->type = Option::kSetting;
  option->displayType = Option::kAutoWaypoint;
  option->baseName = "AutoWaypoint";
  option->name = "Option.AutoWaypoint";
  option->value = {"auto-waypoint"};
  return option;
}

// A list's one entry is the filter itself; an empty list restricts nothing.
RefPtr<Filter> AllOf(std::vector<RefPtr<Filter>> filters) {
  if (filters.empty()) return nullptr;
  if (filters.size() == 1) return filters.front();
  // Joined with "and", an object has to pass every filter, so with two options off, what either of
  // them shows is kept out.
  return RefPtr<Filter>(new Filter_and<false, -1>(std::move(filters)));
}

}  // namespace

// None and an empty list mean different things: a missing key or a number gives none, an empty
// array gives an empty list. Entries that are not text are dropped, so ["a", 3, "b"] gives "a" and
// "b".
std::optional<std::vector<std::string>> OptionsDataset::arrayForObject(const ns::Value* object) {
  if (!object) return std::nullopt;
  if (const std::string* text = object->asString()) return std::vector<std::string>{*text};
  const ns::Value::Array* array = object->asArray();
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  for (const ns::Value& each : *array) {
    // The values end up in name comparisons and the filter parser, which take text only.
    if (const std::string* text = each.asString()) strings.push_back(*text);
  }
  return strings;
}

bool OptionsDataset::load() {
  if (!Dataset::load()) return false;
  MetadataSet* metadataSet = FindMetadataSet(metadata().c_str());
  std::shared_ptr<DataManifest> owner = manifest();

  // Built aside and moved into `groups_` at the end, so a failing base load leaves the earlier
  // groups as they were.
  std::vector<std::shared_ptr<OptionGroup>> groups;
  // A dataset without a manifest is treated like one of an old series and gets the built-in group
  // too.
  if (!owner || owner->series() <= 8) {
    auto settings = std::make_shared<OptionGroup>();
    settings->name = "OptionGroup.Settings";
    settings->options.push_back(AutoWaypointOption());
    settings->options.back()->metadata = metadataSet;
    groups.push_back(std::move(settings));
  }

  const ns::Value* entries = infoForKey("groups");
  // A missing "groups" or one that is not an array is no failure: the load succeeds with at most
  // the built-in group.
  if (entries && entries->asArray()) {
    for (const ns::Value& entry : *entries->asArray()) {
      auto group = std::make_shared<OptionGroup>();
      const std::string* groupName = entry["name"].asString();
      group->name = "OptionGroup." + (groupName ? *groupName : std::string());
      const ns::Value* list = entry.find("options");
      // "layers" is consulted where "options" is absent. An "options" of the wrong shape still
      // wins and gives a group without options.
      if (!list) list = entry.find("layers");
      const ns::Value::Array* options = list ? list->asArray() : nullptr;
      for (const ns::Value& info : options ? *options : ns::Value::Array()) {
        const std::string* typeName = info["type"].asString();
        std::optional<int> type = typeName ? OptionType(*typeName) : std::nullopt;
        // A missing type takes this path as well. The entry alone is dropped; the rest of its
        // group is still read.
        if (!type) {
          ns::log("Warning: Unknown activity option type: %@", info["type"]);
          continue;
        }
        std::optional<std::vector<std::string>> dependencies = arrayForObject(info.find("dependencies"));
        // One unusable name is enough to drop the option: with "a" present and "b" disabled it is
        // left out. Without a manifest no name can be found, so an option that lists dependencies
        // is left out then.
        if (dependencies && !dependencies->empty()) {
          const bool usable = std::all_of(dependencies->begin(), dependencies->end(), [&](const std::string& name) {
            std::shared_ptr<Dataset> dataset = owner ? owner->datasetWithName(name) : nullptr;
            return dataset && !dataset->disabled();
          });
          if (!usable) continue;
        }
        auto option = std::make_shared<Option>();
        option->metadata = metadataSet;
        option->type = *type;
        const std::string* baseName = info["name"].asString();
        option->baseName = baseName ? *baseName : std::string();
        option->name = "Option." + option->baseName;
        option->value = arrayForObject(info.find("value")).value_or(std::vector<std::string>());
        const ns::Value* initial = info.find("default");
        // "on" counts where "default" is absent, so "default": false beside "on": true starts off.
        // With neither key the option starts off.
        if (!initial) initial = info.find("on");
        option->defaultState = initial && initial->boolValue();
        option->state = option->defaultState;
        option->dependencies = std::move(dependencies);
        if (option->type == Option::kSetting && !option->value.empty() && option->value.front() == "auto-waypoint")
          option->displayType = Option::kAutoWaypoint;
        group->options.push_back(std::move(option));
      }
      // The group is kept even when all its options were dropped.
      groups.push_back(std::move(group));
    }
  }
  groups_ = std::move(groups);
  return true;
}

void OptionsDataset::loadOptionsForActivity(const std::string& activity, const OptionsShell& shell) {
  std::set<std::string> needed;
  for (const std::shared_ptr<OptionGroup>& group : groups_) {
    for (const std::shared_ptr<Option>& option : group->options) {
      std::optional<ns::Value> stored = shell.storedOptionState(option->name, activity);
      // A stored false beats a default of true; the default counts when nothing is stored.
      option->state = stored ? stored->boolValue() : option->defaultState;
      if (option->state && option->dependencies)
        needed.insert(option->dependencies->begin(), option->dependencies->end());
    }
  }
  // The set has merged names needed by several options. Replacing the whole list forgets what
  // options that are now off had asked for.
  dependencies_.assign(needed.begin(), needed.end());
}

// Names match exactly, and a style that no option names keeps the flag it has.
void OptionsDataset::applySettingsForStyleGroup(style_group_t* group) const {
  if (!group) return;
  for (style_t* style : group->styles) {
    for (const std::shared_ptr<OptionGroup>& options : groups_) {
      for (const std::shared_ptr<Option>& option : options->options) {
        if (option->type != Option::kStyle) continue;
        for (const std::string& name : option->value) {
          // Written at each match: with "roads" named by an option that is on and by a later one
          // that is off, the flag goes to enabled and then to disabled.
          if (style->name == name) style->disabled = !option->state;
        }
      }
    }
  }
}

void OptionsDataset::applyOptions(OptionsShell& shell) {
  const std::string activityName = shell.activeActivity();
  // Has to come first: all steps below read the states and `dependencies_` this fills in.
  loadOptionsForActivity(activityName, shell);

  std::vector<RefPtr<Filter>> tile, frame;
  for (const std::shared_ptr<OptionGroup>& group : groups_) {
    for (const std::shared_ptr<Option>& option : group->options) {
      // An option that is on adds no filter, since its objects are to be seen; other types have
      // nothing to filter with.
      if (option->state || (option->type != Option::kTileFilter && option->type != Option::kFrameFilter)) continue;
      // Without a value that parses there is nothing to keep out; a null child would be
      // matched all the same.
      RefPtr<Filter> filter =
          option->value.empty() ? nullptr : ParseFilter(option->value.front().c_str(), option->metadata);
      if (!filter) continue;
      (option->type == Option::kTileFilter ? tile : frame).push_back(std::move(filter));
    }
  }
  // Set even when the result is null, which clears the filter of an earlier application.
  shell.setMapTileFilter(AllOf(std::move(tile)));
  shell.setMapFrameFilter(AllOf(std::move(frame)));

  // Without a stylesheet the style switches are skipped, and the remaining steps still run.
  if (stylesheet_t* stylesheet = shell.mapStylesheet()) {
    applySettingsForStyleGroup(stylesheet->tileGroup);
    applySettingsForStyleGroup(stylesheet->overlayGroup);
  }

  for (const std::shared_ptr<OptionGroup>& group : groups_) {
    for (const std::shared_ptr<Option>& option : group->options) {
      // Setting names other than the three below are passed over without a message.
      if (option->type != Option::kSetting || option->value.empty()) continue;
      const std::string& setting = option->value.front();
      if (setting == "show-fav-poi")
        shell.setShowFavPOI(option->state);
      else if (setting == "show-pins")
        shell.setShowPins(option->state);
      else if (setting == "auto-waypoint")
        shell.setAutoWaypoints(option->state);
    }
  }
  // After the settings, so that a user-objects option wins over them.
  for (const std::shared_ptr<OptionGroup>& group : groups_) {
    // The first user-objects option of a group decides for favourites and pins together; with
    // several such groups, the last one wins.
    auto first = std::find_if(group->options.begin(), group->options.end(), [](const std::shared_ptr<Option>& option) {
      return option->type == Option::kUserObjects;
    });
    if (first == group->options.end()) continue;
    shell.setShowFavPOI((*first)->state);
    shell.setShowPins((*first)->state);
  }

  std::shared_ptr<DataManifest> owner = manifest();
  std::shared_ptr<DataActivity> activity = owner ? owner->activityWithName(activityName) : nullptr;
  // For an unknown activity the providers keep their flags, though filters, styles and settings
  // have been applied by now.
  if (!activity) return;
  const std::shared_ptr<DataPackage>& required = activity->requiredPackage();
  for (const std::shared_ptr<Dataset>& dataset : activity->providerDatasets()) {
    auto providerDataset = std::dynamic_pointer_cast<ProviderDataset>(dataset);
    if (!providerDataset || !providerDataset->provider()) continue;
    const bool needed = std::find(dependencies_.begin(), dependencies_.end(), dataset->name()) != dependencies_.end();
    const bool inRequired = required && std::find(required->datasets().begin(), required->datasets().end(), dataset) !=
                                            required->datasets().end();
    // Any one of the three reasons enables the provider. An optional dataset that no active option
    // needs is still enabled when it belongs to the activity's required package; outside that
    // package it is disabled.
    const bool enabled = dataset->kind() != Dataset::kOptional || needed || inRequired;
    providerDataset->provider()->disabled = enabled ? 0 : 1;
  }
}

void InstallOptionsDatasetKind() {
  // The factory hands out an empty dataset; its groups appear when `load` runs.
  Dataset::setFactory(DatasetClass::Options, [] { return std::make_shared<OptionsDataset>(); });
}
