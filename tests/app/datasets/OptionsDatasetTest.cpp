/*
 * Tests that an options dataset turns its manifest entry into groups of options, and that applying
 * them changes a map's filters, style flags, settings and optional map data. A fixture writes a
 * manifest, reads it back, picks the activity and loads the dataset; applyOptions then takes
 * stored states from a fake shell and pushes the results back into it for the tests to inspect.
 * Datasets must be enabled before the options load, because loading drops options whose
 * dependencies are unavailable. The later tests follow the same path over sample data, through a
 * tile render and through DataManagement.
 */
#include "app/datasets/OptionsDataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManagement.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/MapDataset.h"
#include "base/Sprite.h"
#include "data/Director.h"
#include "data/Filter.h"
#include "data/FilterParser.h"
#include "data/MapLanguageKeyTable.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "mapview/TileRender.h"
#include "platform/ns/Log.h"
#include "style/Stylesheet.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tests/app/datasets/NullDataManagementShell.h"
#include "tests/mapview/TileOnlyRenderer.h"
#include "tests/support/TestSchema.h"
#include "tools/manifest_writer/ManifestWriter.h"

namespace {

namespace fs = std::filesystem;

// Answers the queries of applyOptions from plain members and records what it pushes back, so a
// test sets states, applies, then compares. The stylesheet is only borrowed here; whoever sets the
// pointer keeps ownership.
class FakeOptionsShell : public OptionsShell {
 public:
  std::string activeActivity() const override { return activity; }
  std::optional<ns::Value> storedOptionState(const std::string& option, const std::string& name) const override {
    // The activity comes first in the key: activity "act" and option "Option.Shops" give
    // "act.Option.Shops". A missing key returns no value, which is different from a stored false:
    // the option then falls back to its default state.
    auto found = states.find(name + "." + option);
    if (found == states.end()) return std::nullopt;
    return ns::Value(found->second);
  }
  void setMapTileFilter(RefPtr<Filter> filter) override { tileFilter = std::move(filter); }
  void setMapFrameFilter(RefPtr<Filter> filter) override { frameFilter = std::move(filter); }
  stylesheet_t* mapStylesheet() const override { return stylesheet; }
  void setShowFavPOI(bool show) override { calls.push_back(std::string("fav ") + (show ? "on" : "off")); }
  void setShowPins(bool show) override { calls.push_back(std::string("pins ") + (show ? "on" : "off")); }
  void setAutoWaypoints(bool on) override { calls.push_back(std::string("waypoints ") + (on ? "on" : "off")); }

  std::string activity = "act";
  std::map<std::string, bool> states;
  // Both filters start out non-null so that a later null proves the setter was called with "no
  // restriction", rather than not called at all.
  RefPtr<Filter> tileFilter{new Filter_and<false, 0>()}, frameFilter{new Filter_and<false, 0>()};
  stylesheet_t* stylesheet = nullptr;
  // One entry per setter call, in call order, so a test can check the sequence as well as the last
  // value. Nothing empties it between applications; a test that applies twice clears it itself.
  std::vector<std::string> calls;
};

class OptionsKindTest : public datasetstest::DataFolderTest {
 protected:
  OptionsKindTest() {
    InstallOptionsDatasetKind();
    // The sink captures this fixture, so it must not stay installed after the fixture is gone. The
    // value returned here is kept for the destructor to put back.
    logSink_ = ns::Log::setSink([this](std::string_view text) { log.emplace_back(text); });
  }
  ~OptionsKindTest() override {
    ns::Log::setSink(logSink_);
    // The factory registration outlives a single test, so it is taken back here to leave later
    // tests without the options kind.
    Dataset::setFactory(DatasetClass::Options, nullptr);
  }

  std::vector<std::string> log;

 private:
  ns::Log::Sink logSink_;
};

ns::Value Dictionary(ns::Value::Dictionary entries) { return ns::Value(std::move(entries)); }
ns::Value Strings(std::vector<std::string> list) { return ns::Value(ns::Value::Array(list.begin(), list.end())); }

class OptionsDatasetTest : public OptionsKindTest {
 protected:
  OptionsDatasetTest() {
    // The numbers are the key ids that the tests pass to TaggedObject: {2, "baker"} makes a shop
    // and {1, "primary"} a road. The set's name is what the "metadata" field of the options entry
    // refers to.
    schema_ = testsupport::MakeSchema("options-test", {{1, "highway", kKeyTypeEnum, {"primary", "footway"}},
                                                       {2, "shop", kKeyTypeString},
                                                       {3, "amenity", kKeyTypeEnum, {"cafe"}}});
  }

  // A manifest of the given series with the options dataset "opts" (the given groups), the
  // required map "base" of the required package, the optional maps "extra" and "hills",
  // and the activity "act" over all three maps. Optional datasets start disabled.
  std::shared_ptr<DataManifest> Manifest(ns::Value::Array groups, int64_t series = 9) {
    manifest::Spec plan;
    plan.seriesVersion = series;
    plan.datasets = {{"base", "mcts", "required", 1, {"en"}, {}},
                     {"extra", "mcts", "", 1, {"en"}, {}},
                     {"hills", "mcts", "", 1, {"en"}, {}},
                     {"opts", "options", "required", 1, {"en"}, {}}};
    plan.packages = {{"main", "Main", "required", {"base", "opts"}}, {"more", "More", "", {"extra", "hills"}}};
    // The plan describes only datasets and packages, so the metadata name, the groups and the
    // activity are added to the generated value before it is written.
    ns::Value value = manifest::ManifestValue(plan);
    ns::Value::Dictionary& top = *value.asDictionary();
    for (ns::Value& entry : *top["datasets"].asArray()) {
      // Exactly one dataset in the plan is called "opts". That matters because the body moves the
      // groups away, so it may run only once.
      if (*entry["name"].asString() != "opts") continue;
      (*entry.asDictionary())["metadata"] = "options-test";
      (*entry.asDictionary())["groups"] = ns::Value(std::move(groups));
    }
    top["activities"] = ns::Value(ns::Value::Array{Dictionary({{"name", "act"},
                                                               {"requiredPackage", "main"},
                                                               {"options", "opts"},
                                                               {"providers", Strings({"base", "extra", "hills"})}})});
    // Each call overwrites the same file, so a test can call this twice. Whether a dataset was
    // enabled carries over to the next manifest, which the tests rely on when they enable "hills"
    // and then build a second one.
    const std::string path = DataManager::dataFolder() + "/manifest.json";
    EXPECT_TRUE(manifest::Write(path, value));
    manifest_ = DataManifest::manifestWithPath(path);
    // Stored states are looked up by activity name and the options belong to an activity, so one
    // is made active at once. On a failed read the null pointer is returned, and callers assert on
    // it.
    if (manifest_) manifest_->setActiveActivityName("act");
    return manifest_;
  }

  // Loads the dataset from the latest manifest. Availability of dependencies is settled during
  // this load, so enable or disable datasets before calling it. A failure is reported here, and
  // callers still have to check for null before using the result.
  std::shared_ptr<OptionsDataset> Options() {
    auto options = manifest_ ? std::dynamic_pointer_cast<OptionsDataset>(manifest_->datasetWithName("opts")) : nullptr;
    EXPECT_NE(options, nullptr);
    if (options) {
      EXPECT_TRUE(options->load());
    }
    return options;
  }

  // "group: option(type,display,default) ..." for every group.
  static std::string Describe(const OptionsDataset& options) {
    std::string text;
    for (const auto& group : options.groups()) {
      text += group->name + ":";
      for (const auto& option : group->options) {
        text += " " + option->name + "(" + std::to_string(option->type) + "," + std::to_string(option->displayType) +
                "," + (option->defaultState ? "on" : "off") + ")";
      }
      text += "\n";
    }
    return text;
  }

  // Reads the provider's own disabled value, which applyOptions changes, not the dataset setting
  // changed by setDisabled. A dataset can therefore be enabled in the manifest and still count as
  // disabled here. The name must belong to a map of the current manifest, since neither pointer is
  // checked.
  bool Disabled(const std::string& name) const {
    auto dataset = std::dynamic_pointer_cast<ProviderDataset>(manifest_->datasetWithName(name));
    return dataset->provider()->disabled.load() != 0;
  }

  RefPtr<MetadataSet> schema_;
  std::shared_ptr<DataManifest> manifest_;
};

// The type and name are written last, so they replace entries with the same keys in extra.
ns::Value OptionEntry(const std::string& type, const std::string& name, ns::Value::Dictionary extra = {}) {
  extra["type"] = type;
  extra["name"] = name;
  return ns::Value(std::move(extra));
}

TEST_F(OptionsDatasetTest, GroupsFromTheManifestEntry) {
  // The entries cover the ways a default is found: "Shops" has only "on" and ends up on, "Cafes"
  // has both and "default" wins over "on", and "Hillshade" has neither and is off. The second
  // group lists its options under "layers" instead of "options", and the third has no list.
  ns::Value::Array groups{
      Dictionary({{"name", "Map"},
                  {"options", ns::Value(ns::Value::Array{
                                  OptionEntry("style", "Hillshade", {{"value", Strings({"hills", "shade"})}}),
                                  OptionEntry("tf", "Shops", {{"value", "not [shop]"}, {"on", true}}),
                                  OptionEntry("ff", "Cafes", {{"default", false}, {"on", true}}),
                                  OptionEntry("overlay", "Strange", {{"default", true}}),
                                  OptionEntry("setting", "Waypoints", {{"value", "auto-waypoint"}}),
                                  OptionEntry("uo", "Favourites", {{"value", int64_t{3}}}),
                                  // Needs a dataset the manifest lacks: left out.
                                  OptionEntry("tf", "Gone", {{"dependencies", "missing"}}),
                              })}}),
      Dictionary({{"name", "Layers"},
                  {"layers", ns::Value(ns::Value::Array{OptionEntry("tf", "Hills", {{"dependencies", "hills"}})})}}),
      Dictionary({{"name", "Empty"}})};
  ASSERT_TRUE(Manifest(groups, 9));
  std::shared_ptr<OptionsDataset> options = Options();
  ASSERT_TRUE(options);
  // "hills" is optional and new, so disabled: the option that needs it is left out too.
  EXPECT_EQ(Describe(*options),
            "OptionGroup.Map: Option.Hillshade(2,0,off) Option.Shops(0,0,on) Option.Cafes(1,0,off) "
            "Option.Waypoints(4,1,off) Option.Favourites(3,0,off)\n"
            "OptionGroup.Layers:\n"
            "OptionGroup.Empty:\n");
  // Comparing the whole log also shows that leaving out an option for a missing or disabled
  // dependency is silent; only the unknown type is reported.
  EXPECT_EQ(log, (std::vector<std::string>{"Warning: Unknown activity option type: overlay"}));
  const Option& hillshade = *options->groups()[0]->options[0];
  EXPECT_EQ(hillshade.value, (std::vector<std::string>{"hills", "shade"}));
  EXPECT_EQ(hillshade.metadata, schema_.get());
  // Index 4 is "Favourites" because the dropped "Strange" entry leaves no gap: Hillshade 0, Shops
  // 1, Cafes 2, Waypoints 3, Favourites 4.
  EXPECT_TRUE(options->groups()[0]->options[4]->value.empty());  // a number is no value

  // Enabled, the dataset lets its option in; series 8 brings the built-in group first.
  manifest_->datasetWithName("hills")->setDisabled(false);
  ASSERT_TRUE(Manifest(groups, 8));
  options = Options();
  ASSERT_TRUE(options);
  ASSERT_EQ(options->groups().size(), 4u);
  EXPECT_EQ(Describe(*options).substr(0, Describe(*options).find('\n')),
            "OptionGroup.Settings: Option.AutoWaypoint(4,1,off)");
  // The built-in group takes index 0 and shifts the others by one, so "Layers" is now at 2 rather
  // than 1. Its dependency was given as a plain string and comes out as a list of one.
  ASSERT_EQ(options->groups()[2]->options.size(), 1u);
  EXPECT_EQ(options->groups()[2]->options[0]->dependencies, (std::vector<std::string>{"hills"}));
}

TEST_F(OptionsDatasetTest, OffFilterOptionsRestrictTheMapAndBadValuesRestrictNothing) {
  // A filter value states what may still be drawn while the option is off: with "Shops" off, "not
  // [shop]" applies and shops are rejected. Every option defaults to on, so only the ones a case
  // stores as off can restrict anything.
  ns::Value::Array list{OptionEntry("tf", "Shops", {{"value", "not [shop]"}, {"default", true}}),
                        OptionEntry("tf", "Roads", {{"value", "not [highway]"}, {"default", true}}),
                        OptionEntry("tf", "NoValue", {{"default", true}}),
                        OptionEntry("tf", "Broken", {{"value", "[highway] = = 'x'"}, {"default", true}}),
                        OptionEntry("ff", "Cafes", {{"value", "not [amenity]"}, {"default", true}})};
  ASSERT_TRUE(Manifest({Dictionary({{"name", "Map"}, {"options", ns::Value(list)}})}));
  std::shared_ptr<OptionsDataset> options = Options();
  ASSERT_TRUE(options);
  FakeOptionsShell shell;

  using testsupport::TaggedObject;
  const testsupport::MapObjectPtr shop = TaggedObject(0, schema_.get(), {{2, "baker"}});
  const testsupport::MapObjectPtr road = TaggedObject(0, schema_.get(), {{1, "primary"}});
  const testsupport::MapObjectPtr cafe = TaggedObject(0, schema_.get(), {{3, "cafe"}});
  // No filter means no restriction, so a null filter passes every object.
  auto passes = [](const RefPtr<Filter>& filter, const testsupport::MapObjectPtr& object) {
    return !filter || filter->Match(object.get(), 0);
  };

  // Every option on: no restriction at all.
  options->applyOptions(shell);
  EXPECT_FALSE(shell.tileFilter);
  EXPECT_FALSE(shell.frameFilter);

  struct Case {
    std::vector<std::string> off;
    bool shop, road;
  };
  // Options without a usable value add nothing, alone or beside others; a single filter
  // is used as it is.
  const std::vector<Case> cases = {{{"Shops"}, false, true},
                                   {{"Shops", "Roads"}, false, false},
                                   {{"NoValue", "Broken"}, true, true},
                                   {{"NoValue", "Roads", "Broken"}, true, false}};
  for (const Case& each : cases) {
    shell.states.clear();
    for (const std::string& name : each.off) shell.states["act.Option." + name] = false;
    // Both streams are captured around the call alone. Each capture has to be fetched before the
    // next round, because GoogleTest allows one active capture per stream.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    options->applyOptions(shell);
    testing::internal::GetCapturedStdout();
    // Only a value that does not parse is said, naming the filter.
    const std::string said = testing::internal::GetCapturedStderr();
    const bool broken = std::find(each.off.begin(), each.off.end(), "Broken") != each.off.end();
    if (broken)
      EXPECT_NE(said.find("note: filter string: \"[highway] = = 'x'\""), std::string::npos) << said;
    else
      EXPECT_EQ(said, "");
    EXPECT_EQ(passes(shell.tileFilter, shop), each.shop) << each.off.size();
    EXPECT_EQ(passes(shell.tileFilter, road), each.road) << each.off.size();
    // "Cafes" is a frame filter option, so it can never affect the tile filter, and as it stays on
    // in these cases the frame filter remains null.
    EXPECT_TRUE(passes(shell.tileFilter, cafe));
    EXPECT_FALSE(shell.frameFilter);
    // No usable entry: no filter; one: that filter itself; two: their combination.
    const int usable = !each.shop + !each.road;
    EXPECT_EQ(shell.tileFilter ? shell.tileFilter->Type() == kFilterAnd ? 2 : 1 : 0, usable);
  }
  // The last case left a road filter in the shell. With only "Cafes" off, the tile filter must go
  // back to null, so each application replaces the earlier result instead of adding to it.
  shell.states = {{"act.Option.Cafes", false}};
  options->applyOptions(shell);
  EXPECT_FALSE(shell.tileFilter);
  ASSERT_TRUE(shell.frameFilter);
  EXPECT_FALSE(shell.frameFilter->Match(cafe.get(), 0));
}

TEST_F(OptionsDatasetTest, StylesSettingsUserObjectsAndOptionalDatasets) {
  ns::Value::Array map{OptionEntry("style", "Hills", {{"value", Strings({"hillshade", "peaks"})}, {"default", true}}),
                       OptionEntry("style", "Peaks", {{"value", "peaks"}, {"default", false}}),
                       OptionEntry("tf", "Relief", {{"dependencies", Strings({"hills"})}, {"default", false}})};
  // "Mine" is the first user-objects option and is off, so it switches off both favourites and
  // pins, after "Pins" has switched pins on. "Ignored" comes second and changes nothing, and the
  // unknown setting makes no call.
  ns::Value::Array mine{OptionEntry("setting", "Pins", {{"value", "show-pins"}, {"default", true}}),
                        OptionEntry("uo", "Mine", {{"default", false}}),
                        OptionEntry("uo", "Ignored", {{"default", true}}),
                        OptionEntry("setting", "Other", {{"value", "unknown-setting"}})};
  ASSERT_TRUE(Manifest({Dictionary({{"name", "Map"}, {"options", ns::Value(map)}}),
                        Dictionary({{"name", "Mine"}, {"options", ns::Value(mine)}})},
                       8));
  // Without this, loading would drop "Relief", whose dependency would be unavailable. Enabling
  // "extra" as well gives a map that no option needs, which applyOptions must switch off by
  // itself.
  manifest_->datasetWithName("hills")->setDisabled(false);
  manifest_->datasetWithName("extra")->setDisabled(false);
  std::shared_ptr<OptionsDataset> options = Options();
  ASSERT_TRUE(options);

  style_t hillshade{}, peaks{}, roads{};
  hillshade.name = "hillshade";
  peaks.name = "peaks";
  roads.name = "roads";
  // Starting disabled shows that a style no option names is left alone, not reset to enabled.
  roads.disabled = true;
  style_group_t tile, overlay;
  tile.styles = {&hillshade, &roads};
  overlay.styles = {&peaks};
  stylesheet_t stylesheet{};
  stylesheet.tileGroup = &tile;
  stylesheet.overlayGroup = &overlay;
  FakeOptionsShell shell;
  shell.stylesheet = &stylesheet;

  options->applyOptions(shell);
  EXPECT_FALSE(hillshade.disabled);
  EXPECT_TRUE(peaks.disabled);  // the later option naming it wins
  EXPECT_TRUE(roads.disabled);  // no option names it
  // The built-in waypoint setting, the pins setting, then the first user-objects option.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"waypoints off", "pins on", "fav off", "pins off"}));
  // Optional maps nobody needs are switched off; the required one never is.
  EXPECT_FALSE(Disabled("base"));
  EXPECT_TRUE(Disabled("extra"));
  EXPECT_TRUE(Disabled("hills"));
  // Only options that are on contribute dependencies; "Relief" is off by default, so "hills" is
  // not listed until it is stored as on.
  EXPECT_TRUE(options->dependencies().empty());

  // Options are applied in list order: "Hills" off disables both hillshade and peaks, then "Peaks"
  // on enables peaks again.
  shell.states = {{"act.Option.Relief", true}, {"act.Option.Peaks", true}, {"act.Option.Hills", false}};
  shell.calls.clear();
  options->applyOptions(shell);
  EXPECT_TRUE(hillshade.disabled);
  EXPECT_FALSE(peaks.disabled);
  EXPECT_FALSE(Disabled("hills"));
  EXPECT_TRUE(Disabled("extra"));
  EXPECT_EQ(options->dependencies(), (std::vector<std::string>{"hills"}));

  // Another activity's states are its own.
  shell.activity = "other";
  options->applyOptions(shell);
  EXPECT_FALSE(hillshade.disabled);
}

// A single string becomes a list of one, so manifest fields may hold either form. A null pointer
// or a number gives no value, which is not the same as an empty list.
TEST(OptionsDatasetValues, ArrayForObject) {
  EXPECT_EQ(OptionsDataset::arrayForObject(nullptr), std::nullopt);
  const ns::Value text("a"), list(ns::Value::Array{"a", "b"}), number(int64_t{1});
  EXPECT_EQ(OptionsDataset::arrayForObject(&text), (std::vector<std::string>{"a"}));
  EXPECT_EQ(OptionsDataset::arrayForObject(&list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(OptionsDataset::arrayForObject(&number), std::nullopt);
}

// Records which map objects a tile render draws.
class DrawnObjects final : public mapviewtest::TileOnlyRenderer {
 public:
  bool beginTileOptionsBounds(tile_t*, RenderOptions, const Bounds2Cd&) override { return true; }
  void setClipBox(const Bounds2Ci&) override {}
  void unsetClipBox() override {}
  void symbolizerChangedWithStyle(const symbolizer_t*, const style_t*) override {}
  void renderMapElementWithSymbolizer(const map_obj_t* element, const symbolizer_t*) override {
    // Adds one entry per draw call, so an object drawn with several symbolizers appears several
    // times. The pointers are borrowed, and the map data has to outlive their use.
    elements.push_back(element);
  }
  void endTile(tile_t*) override {}
  void cancelTile(tile_t*) override {}
  void finishTiles() override {}

  std::vector<const map_obj_t*> elements;
};

// No renderer took the sprites of a stylesheet the test built, so they are its to destroy.
void FreeBuiltStylesheet(stylesheet_t* stylesheet) {
  if (!stylesheet) return;
  for (auto& [name, sprite] : stylesheet->sprites) delete sprite;
  // The sprites were just deleted, so the entries are removed before FreeStylesheet can see the
  // stale pointers.
  stylesheet->sprites.clear();
  FreeStylesheet(stylesheet);
}

// The built sample data folder with a roads option in the standard activity.
class SampleOptionsTest : public datasetstest::ContentKindsTest {
 protected:
  SampleOptionsTest() {
    InstallOptionsDatasetKind();
    // Works on a copy in the test's data folder, so the manifest can be rewritten below without
    // changing the sample data.
    fs::copy(SAMPLE_DATA_FOLDER, DataManager::dataFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ifstream in(DataManager::localManifest());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<ns::Value> json = ns::Value::fromJSON(text);
    EXPECT_TRUE(json);
    ns::Value::Dictionary& top = *json->asDictionary();
    // Off by default, so roads are filtered out unless a test stores a state for the option.
    ns::Value::Array options{OptionEntry("tf", "Roads", {{"value", "not [highway]"}, {"default", false}})};
    top["datasets"].asArray()->push_back(Dictionary(
        {{"name", "osm.options"},
         {"type", "options"},
         {"kind", "required"},
         {"version", int64_t{1}},
         {"langs", Strings({"en"})},
         {"metadata", "osm"},
         {"groups",
          ns::Value(ns::Value::Array{Dictionary({{"name", "Map"}, {"options", ns::Value(std::move(options))}})})}}));
    (*top["activities"].asArray()->front().asDictionary())["options"] = "osm.options";
    EXPECT_TRUE(manifest::Write(DataManager::localManifest(), *json));
    manifest_ = DataManifest::manifestWithPath(DataManager::localManifest());
    EXPECT_TRUE(manifest_);
    // Optional datasets can start disabled, so each is enabled, and the check on its files makes a
    // gap in the sample data show up here and not as an empty render.
    for (const std::shared_ptr<Dataset>& dataset : manifest_->datasets()) {
      dataset->setDisabled(false);
      EXPECT_TRUE(dataset->baseFilesInstalled()) << dataset->name();
    }
    manifest_->setActiveActivityName(manifest_->availableActivities().front());
  }
  ~SampleOptionsTest() override {
    FreeBuiltStylesheet(stylesheet_);
    Dataset::setFactory(DatasetClass::Options, nullptr);
  }

  std::shared_ptr<DataManifest> manifest_;
  // Owned by the fixture, so it is freed even when an assertion ends the test early. Null is fine
  // for tests that build none.
  stylesheet_t* stylesheet_ = nullptr;
};

TEST_F(SampleOptionsTest, TileFilterOptionOffRemovesItsObjectsFromRenderedTiles) {
  // The metadata comes first because both the lookup of "osm" and the options dataset refer to it
  // by name.
  for (const std::shared_ptr<Dataset>& dataset : manifest_->datasets())
    if (dataset->datasetClass() == DatasetClass::Metadata) {
      ASSERT_TRUE(dataset->load());
    }
  MetadataSet* osm = FindMetadataSet("osm");
  ASSERT_TRUE(osm);
  std::shared_ptr<DataActivity> activity = manifest_->activeActivity();
  ASSERT_TRUE(activity);
  auto style = std::dynamic_pointer_cast<StyleDataset>(activity->styleDataset());
  ASSERT_TRUE(style);
  stylesheet_ = style->loadStylesheetWithScale(1);
  ASSERT_TRUE(stylesheet_);
  auto options = std::dynamic_pointer_cast<OptionsDataset>(activity->optionsDataset());
  ASSERT_TRUE(options);
  ASSERT_TRUE(options->load());

  auto city = std::dynamic_pointer_cast<MapDataset>(manifest_->datasetWithName("ov_city"));
  ASSERT_TRUE(city && city->load());
  const Bounds2Cd bounds = manifest_->packageWithName("monaco")->bounds();
  // The midpoint of the package's bounds picks a tile well inside the covered area: an extent from
  // 100 to 300 gives 200.
  const Vec2Cd centre = (bounds.min() + bounds.max()) * 0.5;
  RefPtr<DataProvider> provider = city->provider();
  RefPtr<MapData> data = provider->LoadVectorTile(provider->TileAtPoint({uint32_t(centre.x), uint32_t(centre.y)}));
  ASSERT_TRUE(data);
  // Parsed separately from the option's filter, so objects are sorted into roads and others
  // independently of what is being tested.
  const RefPtr<Filter> roads = ParseFilter("[highway]", osm);

  FakeOptionsShell shell;
  shell.activity = activity->name();
  shell.stylesheet = stylesheet_;
  // How many roads and other objects a render of the tile draws with the map's filter.
  auto render = [&] {
    // Must run before the settings are filled in, because it puts the tile filter for the current
    // states into the shell.
    options->applyOptions(shell);
    DrawnObjects renderer;
    TileLabelFilters labels;
    TileRenderSettings settings;
    settings.stylesheet = stylesheet_;
    settings.tileFilter = shell.tileFilter;
    tile_t tile;
    tile.descriptor = data->tile;
    tile.bounds = TileWorldBounds(data->tile);
    tile.data.push_back(data);
    RenderMapForTile(renderer, &tile, settings, labels);
    std::pair<int, int> counts{0, 0};
    for (const map_obj_t* element : renderer.elements)
      ++(roads->Match(element, static_cast<uint8_t>(MapObjectKind(element))) ? counts.first : counts.second);
    return counts;
  };

  const auto [offRoads, offOthers] = render();
  EXPECT_EQ(offRoads, 0);
  // Guards against an empty tile, where finding no roads would prove nothing. The equal count of
  // others further down shows that the filter removes roads alone.
  EXPECT_GT(offOthers, 0);
  shell.states[activity->name() + ".Option.Roads"] = true;
  const auto [onRoads, onOthers] = render();
  EXPECT_GT(onRoads, 0);
  EXPECT_EQ(onOthers, offOthers);
  shell.states.clear();
  EXPECT_EQ(render(), std::make_pair(0, offOthers));
}

// The map view and settings of a data management run, the options going to the same map.
class MapShell final : public testsupport::NullDataManagementShell, public FakeOptionsShell {
 public:
  ~MapShell() override { setMapStylesheet(nullptr); }
  std::string activeActivity() const override { return activity; }
  void setActiveActivity(const std::string& name) override { activity = name; }
  void setMapStylesheet(stylesheet_t* next) override {
    FreeBuiltStylesheet(stylesheet);
    stylesheet = next;
  }
};

TEST_F(SampleOptionsTest, EveryStylesheetLoadAppliesTheActivitysOptions) {
  MapShell shell;
  // The fake's default "act" does not exist in the sample manifest, so the shell starts without an
  // activity.
  shell.activity.clear();
  DataManagement management(shell);
  ASSERT_TRUE(management.loadDatasets());
  EXPECT_TRUE(shell.tileFilter);  // left by the fake: nobody applied the options
  // Cleared so that a filter found after the second load must have come from that load.
  shell.tileFilter = nullptr;

  management.setOptionsShell(&shell);
  ASSERT_TRUE(management.loadDatasets());
  ASSERT_TRUE(shell.stylesheet);
  // "Roads" is off by default: the map keeps roads out.
  ASSERT_TRUE(shell.tileFilter);
  MetadataSet* osm = FindMetadataSet("osm");
  // The key id is looked up by name because the sample schema does its own numbering. The kind 1
  // given here matches the one passed to Match.
  testsupport::MapObjectPtr road = testsupport::TaggedObject(1, osm, {{osm->FindKey("highway"), "primary"}});
  EXPECT_FALSE(shell.tileFilter->Match(road.get(), 1));
  // The language key table is not part of the shell or the fixture, so the test empties it itself.
  SetMapLanguageKeyTable({});
}

}  // namespace
