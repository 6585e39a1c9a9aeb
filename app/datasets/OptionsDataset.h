// The map options of a map activity: groups of options the user switches on and off. An
// option hides styles of the stylesheet, keeps map objects out of the tiles ("tf") or the
// frame ("ff") through a filter, shows or hides the user's favourites and pins, sets an
// application setting, and may need optional datasets, which are enabled only while some
// option that needs them is on. The options dataset reads its groups from its manifest
// entry ("groups", each with "options" or "layers") and applies the stored states of the
// active activity to the map through `OptionsShell`.
//
// An off filter option's value describes the map without what the option shows; values
// that are missing or do not parse restrict nothing.
//
// Thread safety: main thread only. The styles' disabled flags it writes are atomics that
// the map view's queues read while it does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/Dataset.h"
#include "base/RefCounted.h"
#include "platform/ns/Value.h"

class Filter;
class MetadataSet;
struct stylesheet_t;
struct style_group_t;

struct Option {
  enum Type : int { kTileFilter = 0, kFrameFilter = 1, kStyle = 2, kUserObjects = 3, kSetting = 4 };
  enum DisplayType : int { kOrdinary = 0, kAutoWaypoint = 1 };

  int type = kTileFilter;
  int displayType = kOrdinary;
  std::string baseName;
  // "Option." and the base name: the key its state is stored under.
  std::string name;
  // Style names, one filter expression or one setting name.
  std::vector<std::string> value;
  // Registered for the process; parses the filter values.
  MetadataSet* metadata = nullptr;
  bool defaultState = false;
  bool state = false;
  // Names of datasets; none when the entry lists none.
  std::optional<std::vector<std::string>> dependencies;
};

struct OptionGroup {
  // "OptionGroup." and the group's name.
  std::string name;
  std::vector<std::shared_ptr<Option>> options;
};

// What applying the options needs of the rest of the shell.
class OptionsShell {
 public:
  virtual ~OptionsShell() = default;
  // The active activity setting.
  virtual std::string activeActivity() const = 0;
  // The state stored for the option under the activity; none when never set.
  virtual std::optional<ns::Value> storedOptionState(const std::string& option, const std::string& activity) const = 0;
  // The map view; null filters restrict nothing.
  virtual void setMapTileFilter(RefPtr<Filter> filter) = 0;
  virtual void setMapFrameFilter(RefPtr<Filter> filter) = 0;
  virtual stylesheet_t* mapStylesheet() const = 0;
  // The application and the settings.
  virtual void setShowFavPOI(bool show) = 0;
  virtual void setShowPins(bool show) = 0;
  virtual void setAutoWaypoints(bool on) = 0;
};

class OptionsDataset : public Dataset {
 public:
  OptionsDataset() : Dataset(DatasetClass::Options) {}

  // Builds the groups; a manifest of series 8 or less gets the built-in settings group
  // first. Options of an unknown type are logged and left out, as are those that need a
  // dataset the manifest lacks or has disabled.
  bool load() override;
  const std::vector<std::shared_ptr<OptionGroup>>& groups() const { return groups_; }

  // A string as a one-element list, a list of strings as it is; none otherwise.
  static std::optional<std::vector<std::string>> arrayForObject(const ns::Value* object);
  // Every option's state from the stored states of the activity, else its default; the
  // datasets the options that are on need.
  void loadOptionsForActivity(const std::string& activity, const OptionsShell& shell);
  // Style options switch the group's styles of their names (the last option naming a
  // style wins). Nothing for a null group.
  void applySettingsForStyleGroup(style_group_t* group) const;
  // Recomputes the map's filters, style switches, user-object visibility, settings and
  // optional datasets from the stored states of the active activity.
  void applyOptions(OptionsShell& shell);

  // Names of the datasets the options that are on need, in no particular order.
  const std::vector<std::string>& dependencies() const { return dependencies_; }

 private:
  std::vector<std::shared_ptr<OptionGroup>> groups_;
  std::vector<std::string> dependencies_;
};

// Makes the manifest build options datasets.
void InstallOptionsDatasetKind();
