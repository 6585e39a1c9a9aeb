// The map activity options screen: sections and rows from the active activity's option
// groups, category icons, stored states, the map caches each kind of option throws away,
// and its pictures.
#include "app/shell/ActivityViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/OptionsDataset.h"
#include "platform/ui/Image.h"
#include "style/Stylesheet.h"
#include "tests/app/shell/SettingsScreensTestSupport.h"

namespace {

using settings_screens::SettingsScreenTest;

// An activity whose name has an English text.
constexpr char kActivity[] = "osm.classic";

// Entry and List keep the nested manifest below readable: one wraps a dictionary, the other copies
// its values into an array, and List({}) gives an empty array.
ns::Value Entry(ns::Value::Dictionary entries) { return ns::Value(std::move(entries)); }
ns::Value List(std::vector<ns::Value> entries) { return ns::Value(ns::Value::Array(entries.begin(), entries.end())); }

// The activity kActivity (series 8, so the built-in settings group comes first) with the
// options "opts" and the categories "cats": a group of layers (two styles, one drawn into
// the tiles and one over them, and a tile filter), a group of places (a frame filter
// without a text of its own) and an empty group.
ns::Value ActivityManifest() {
  manifest::Spec plan;
  plan.seriesVersion = 8;
  plan.datasets = {{"base", "mcts", "required", 1, {"en"}, {}},
                   {"opts", "options", "required", 1, {"en"}, {}},
                   {"cats", "categories", "required", 1, {"en"}, {}}};
  ns::Value value = manifest::ManifestValue(plan);
  // A reference into value, so the edits below change the manifest in place, and value must stay
  // put until they are done.
  ns::Value::Dictionary& top = *value.asDictionary();
  // Railways is the one option with a default, true, so it shows as on before anything is stored;
  // the others start off.
  const ns::Value groups =
      List({Entry({{"name", "Layers"},
                   {"options", List({Entry({{"name", "Buildings"}, {"type", "style"}, {"value", "buildings"}}),
                                     Entry({{"name", "Transport"}, {"type", "style"}, {"value", "transport"}}),
                                     Entry({{"name", "Railways"}, {"type", "tf"}, {"default", true}})})}}),
            Entry({{"name", "Places"}, {"options", List({Entry({{"name", "restaurant"}, {"type", "ff"}})})}}),
            Entry({{"name", "Overlays"}, {"options", List({})}})});
  // The groups and the category info are added to the finished dataset entries, which are found by
  // name; "base" stays as it is.
  for (ns::Value& entry : *top["datasets"].asArray()) {
    if (*entry["name"].asString() == "opts") (*entry.asDictionary())["groups"] = groups;
    if (*entry["name"].asString() == "cats") (*entry.asDictionary())["info"] = Entry({{"categories", List({})}});
  }
  // The activity refers to its datasets by name, so "opts", "cats" and "base" must match the names
  // in the plan above.
  top["activities"] = List({Entry(
      {{"name", kActivity}, {"options", "opts"}, {"categories", "cats"}, {"providers", List({ns::Value("base")})}})});
  return value;
}

class ActivityViewControllerTest : public SettingsScreenTest {
 protected:
  ActivityViewControllerTest() {
    // Both dataset kinds are installed before the manifest, so that its entries come out as the
    // OptionsDataset and CategoriesDataset which the casts below ask for.
    InstallOptionsDatasetKind();
    InstallCategoriesDatasetKind();
    auto manifest = installManifest(ActivityManifest());
    manifest->setActiveActivityName(kActivity);
    options_ = std::dynamic_pointer_cast<OptionsDataset>(manifest->datasetWithName("opts"));
    EXPECT_TRUE(options_ && options_->load());
    auto categories = std::dynamic_pointer_cast<CategoriesDataset>(manifest->datasetWithName("cats"));
    EXPECT_TRUE(categories);
    categories->baseFilesInstalled();
    std::filesystem::create_directories(categories->dataFolder());
    // A round orange icon, twice the size it is shown at.
    constexpr int kSide = 64;
    // Filled with zeros, so pixels the loop skips stay fully transparent and the corners round
    // off.
    std::vector<uint8_t> rgba(kSide * kSide * 4, 0);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // The half pixel measures from pixel centres: columns 31 and 32 lie at -0.5 and 0.5, which
        // keeps the disc symmetric. The corner pixel lies at -31.5 both ways, and 1984.5 is more
        // than 32 squared, 1024, so it is skipped.
        const double dx = x - kSide / 2.0 + 0.5, dy = y - kSide / 2.0 + 0.5;
        if (dx * dx + dy * dy > (kSide / 2.0) * (kSide / 2.0)) continue;
        uint8_t* p = &rgba[static_cast<size_t>((y * kSide + x) * 4)];
        p[0] = 240, p[1] = 130, p[2] = 20, p[3] = 255;
      }
    }
    // 64 pixels at scale 2 make an image of 32 points. The file carries the name of the
    // "restaurant" option, which is how that row comes by its icon.
    EXPECT_TRUE(
        ui::Image::imageWithRGBA(kSide, kSide, rgba.data(), 2)->writePNG(categories->dataFolder() + "/restaurant.png"));
  }
  // The factories are set on the class and not on an object, so they would outlast this test and
  // reach the next ones if they were not taken out.
  ~ActivityViewControllerTest() override {
    Dataset::setFactory(DatasetClass::Options, nullptr);
    Dataset::setFactory(DatasetClass::Categories, nullptr);
  }

  std::shared_ptr<ActivityViewController> open() {
    auto screen = ActivityViewController::create();
    show(screen);
    return screen;
  }
  // Reads the settings and not the row, so a test can tell a state that was stored from one that
  // is only shown.
  std::optional<ns::Value> stored(const std::string& option) {
    return settings().optionNamedForActivity(option, kActivity);
  }

  std::shared_ptr<OptionsDataset> options_;
};

TEST_F(ActivityViewControllerTest, SectionsAndRowsOfTheActiveActivity) {
  auto screen = open();
  EXPECT_EQ(screen->title(), "Classic");
  ASSERT_TRUE(screen->currentActivity());
  EXPECT_EQ(screen->currentActivity()->name(), kActivity);
  // The built-in group and the three of the manifest, the empty one included. The count is
  // asserted because the loop below indexes the sections.
  ASSERT_EQ(screen->sections().size(), 4u);
  struct Expected {
    const char* name;
    int32_t type;
    double value;
    bool icon;
  };
  const std::vector<std::pair<std::string, std::vector<Expected>>> expected = {
      {"OptionGroup.Settings", {{"Option.AutoWaypoint", OnOffSwitchActionTableViewCellType, 0, false}}},
      {"OptionGroup.Layers",
       {{"Option.Buildings", OnOffCheckmarkActionTableViewCellType, 0, false},
        {"Option.Transport", OnOffCheckmarkActionTableViewCellType, 0, false},
        {"Option.Railways", OnOffCheckmarkActionTableViewCellType, 1, false}}},
      // No text for "Option.restaurant": the category's name instead.
      {"OptionGroup.Places", {{"Category.restaurant", OnOffCheckmarkActionTableViewCellType, 0, true}}},
      {"OptionGroup.Overlays", {}},
  };
  for (size_t s = 0; s < expected.size(); ++s) {
    const auto& section = *screen->sections()[s];
    EXPECT_EQ(section.title(), expected[s].first);
    // Asserted, since the loop below uses the same index into the expected rows and would run past
    // their end if the screen had more.
    ASSERT_EQ(section.items().size(), expected[s].second.size()) << expected[s].first;
    for (size_t r = 0; r < section.items().size(); ++r) {
      const auto& item = *section.items()[r];
      const Expected& e = expected[s].second[r];
      EXPECT_EQ(item.name(), e.name);
      EXPECT_EQ(item.type(), e.type) << e.name;
      EXPECT_EQ(item.value(), e.value) << e.name;
      EXPECT_EQ(item.icon() != nullptr, e.icon) << e.name;
    }
  }
  // An empty group keeps its section and simply has no rows.
  EXPECT_EQ(table().numberOfRowsInSection(3), 0);
  auto icon = row("Category.restaurant")->icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->size(), (ui::Size{ActivityViewController::kIconSize, ActivityViewController::kIconSize}));
}

TEST_F(ActivityViewControllerTest, EachKindOfOptionClearsWhatItMadeStale) {
  open();
  // row is the name the row shows and option is the key its state is stored under. They differ for
  // the restaurant, whose row borrows the category's name while the state stays under
  // "Option.restaurant".
  struct Case {
    const char* row;
    const char* option;
    bool isSwitch;
    bool stateAfter;
    std::vector<std::string> calls;
  };
  // A tile filter clears data and tiles, a frame filter and a style outside the tiles only the
  // data, and the built-in switch neither. All four apply the options first and end with a content
  // update and a redraw. Railways goes to false because it starts on by default; the others go to
  // true.
  const std::vector<Case> cases = {
      {"Option.Railways",
       "Option.Railways",
       false,
       false,
       {"applyActiveActivityOptions", "mapViewClearDataCache", "mapViewClearTileCacheAndQueue", "mapViewUpdateContent",
        "mapViewSetNeedsDisplay"}},
      {"Category.restaurant",
       "Option.restaurant",
       false,
       true,
       {"applyActiveActivityOptions", "mapViewClearDataCache", "mapViewUpdateContent", "mapViewSetNeedsDisplay"}},
      // Without a map view there is no stylesheet whose tiles the style could be in.
      {"Option.Buildings",
       "Option.Buildings",
       false,
       true,
       {"applyActiveActivityOptions", "mapViewClearDataCache", "mapViewUpdateContent", "mapViewSetNeedsDisplay"}},
      {"Option.AutoWaypoint",
       "Option.AutoWaypoint",
       true,
       true,
       {"applyActiveActivityOptions", "mapViewUpdateContent", "mapViewSetNeedsDisplay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Throws away what opening the screen or the case before recorded, so that the list compared
    // below belongs to this tap alone.
    app_->takeCalls();
    if (c.isSwitch) {
      tapSwitch(c.row);
    } else {
      tapRow(c.row);
    }
    // The whole list is compared, so an extra call or another order fails as well as a missing
    // one.
    EXPECT_EQ(app_->takeCalls(), c.calls);
    EXPECT_EQ(stored(c.option), std::optional<ns::Value>(ns::Value(c.stateAfter)));
    EXPECT_EQ(row(c.row)->value(), c.stateAfter ? 1 : 0);
  }
  // Once more: the check mark goes off again.
  tapRow("Category.restaurant");
  // Switching off stores false and does not remove the entry: an empty optional would fail here.
  EXPECT_EQ(stored("Option.restaurant"), std::optional<ns::Value>(ns::Value(false)));
}

// Calls the decision directly with a hand-made stylesheet, since the test above has no map view
// and so cannot reach the case where tiles are cleared.
TEST_F(ActivityViewControllerTest, StyleOptionsClearTilesOnlyForTileStyles) {
  style_group_t tile{};
  style_group_t overlay{};
  style_t buildings{};
  buildings.name = "buildings";
  style_t transport{};
  transport.name = "transport";
  // The groups hold plain pointers to styles on this stack frame, and the sheet to the groups; all
  // of them live until the test ends.
  tile.styles = {&buildings};
  overlay.styles = {&transport};
  stylesheet_t sheet{};
  sheet.tileGroup = &tile;
  sheet.overlayGroup = &overlay;

  Option option;
  option.type = Option::kStyle;
  struct Case {
    std::vector<std::string> values;
    bool tiles;
  };
  // One style of the tile group is enough, wherever it stands in the list: {"transport",
  // "buildings"} gives true although the first is an overlay. An option with no values, or with a
  // name that no group has, gives false.
  for (const Case& c : {Case{{"buildings"}, true}, Case{{"transport"}, false}, Case{{"transport", "buildings"}, true},
                        Case{{}, false}, Case{{"nothing"}, false}}) {
    option.value = c.values;
    // The message names the last value; the check for empty is needed because back() on an empty
    // vector is undefined.
    EXPECT_EQ(ActivityViewController::styleOptionChangesTiles(option, &sheet), c.tiles)
        << (c.values.empty() ? "" : c.values.back());
  }
  option.value = {"buildings"};
  // Without a stylesheet the answer is false even for a style that is drawn into tiles, and the
  // same holds for a sheet without a tile group.
  EXPECT_FALSE(ActivityViewController::styleOptionChangesTiles(option, nullptr));
  sheet.tileGroup = nullptr;
  EXPECT_FALSE(ActivityViewController::styleOptionChangesTiles(option, &sheet));
}

TEST_F(ActivityViewControllerTest, GoldenOnPhoneAndTablet) {
  // Opening is handed over as a callback, so the helper decides when the screen is made for each
  // device.
  expectGoldensOnPhoneAndTablet("activity_options", [&] { open(); });
}

}  // namespace
