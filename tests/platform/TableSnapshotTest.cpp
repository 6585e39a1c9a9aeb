// The default cell layout and the grouped look, pinned by golden pictures of a
// settings-like screen on a phone and on a tablet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/MainQueuePump.h"

namespace ui {
namespace {

// One line of the settings screen; indentation has a default so that rows at the margin can leave
// it out.
struct Row {
  TableViewCellStyle style;
  std::string title, detail;
  TableViewCellAccessoryType accessory;
  int64_t indentation = 0;
};

// Answers the table's questions about counts, titles, cells and indentation, with rows and counts
// read from the one constant list, so they cannot disagree. The default layout is left to do the
// rest, as that is what the pictures pin.
class Settings : public TableViewController {
 public:
  static std::shared_ptr<Settings> create() { return make<Settings>(TableViewStyle::Grouped); }
  explicit Settings(TableViewStyle style) : TableViewController(style) {}

  // Mixes the cell styles and accessories in three groups. The test reaches rows by position, {0,
  // 0}, {1, 0} and {1, 2}, and the golden pictures show them all, so moving or rewording a row
  // means changing both.
  const std::vector<std::vector<Row>> sections{
      {{TableViewCellStyle::Value1, "Units", "Metric", TableViewCellAccessoryType::DisclosureIndicator},
       {TableViewCellStyle::Value1, "Language", "English", TableViewCellAccessoryType::DisclosureIndicator},
       {TableViewCellStyle::Default, "Show scale bar", "", TableViewCellAccessoryType::Checkmark}},
      {{TableViewCellStyle::Subtitle, "Night mode", "Follows sunrise and sunset", TableViewCellAccessoryType::None},
       {TableViewCellStyle::Subtitle, "Map labels", "Local names first", TableViewCellAccessoryType::DetailButton},
       {TableViewCellStyle::Default, "Indented row", "", TableViewCellAccessoryType::None, 2}},
      {{TableViewCellStyle::Default, "About", "", TableViewCellAccessoryType::DisclosureIndicator}},
  };

  int64_t numberOfSectionsInTableView(TableView*) override { return static_cast<int64_t>(sections.size()); }
  int64_t numberOfRowsInSection(TableView*, int64_t s) override { return static_cast<int64_t>(sections[s].size()); }
  std::string titleForHeaderInSection(TableView*, int64_t s) override {
    // The last group has neither header nor footer, so the pictures also show a group without
    // titles.
    return s == 0 ? "GENERAL" : s == 1 ? "DISPLAY" : "";
  }
  std::string titleForFooterInSection(TableView*, int64_t s) override {
    return s == 1 ? "Changes apply to the map at once and are kept across launches." : "";
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, IndexPath path) override {
    const Row& row = sections[path.section][path.row];
    // Makes a new cell at each call, so nothing set for one row can linger in another.
    auto cell = TableViewCell::create(row.style, "");
    cell->textLabel()->setText(row.title);
    // A style may come without a second label, so the pointer is tested before use.
    if (cell->detailTextLabel()) cell->detailTextLabel()->setText(row.detail);
    cell->setAccessoryType(row.accessory);
    return cell;
  }
  bool implementsHeightForRow() const override { return true; }
  // Leaves the height to the content of the cell, which is how a Subtitle row can grow beyond 44
  // points.
  double heightForRowAtIndexPath(TableView*, IndexPath) override { return TableViewAutomaticDimension; }
  int64_t indentationLevelForRowAtIndexPath(TableView*, IndexPath path) override {
    return sections[path.section][path.row].indentation;
  }
};

TEST(TableSnapshotTest, GroupedSettingsOnPhoneAndTablet) {
  // The options are global to the process; the copy taken here is put back after both devices have
  // been drawn.
  const DeviceOptions saved = DeviceOptions::current();
  for (const auto& [idiom, name] : {std::pair{UserInterfaceIdiom::Phone, "settings_table_phone"},
                                    std::pair{UserInterfaceIdiom::Tablet, "settings_table_tablet"}}) {
    SCOPED_TRACE(name);
    // Set before the window and the table are made, so that they are laid out for this device from
    // the start.
    DeviceOptions::setCurrent(DeviceOptions::forIdiom(idiom));
    const Size size = idiom == UserInterfaceIdiom::Phone ? Size{390, 600} : Size{820, 640};
    auto window = Window::create(RectMake(0, 0, size.width, size.height));
    auto settings = Settings::create();
    window->setRootViewController(settings);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
    testing::settle();
    auto table = settings->tableView();
    // The three groups hold 3, 3 and 1 rows. All seven being visible means the picture shows the
    // whole table, and the rows asked for below have cells.
    ASSERT_EQ(table->visibleCells().size(), 7u);
    // Margins of the default layout.
    const double margin = idiom == UserInterfaceIdiom::Phone ? 16 : 20;
    auto first = table->cellForRowAtIndexPath({0, 0});
    EXPECT_DOUBLE_EQ(first->textLabel()->frame().origin.x, margin);
    // On the phone 390 - 16 - 20 - 8 = 346, on the tablet 820 - 20 - 20 - 8 = 772. The detail text
    // ends flush with that edge.
    EXPECT_DOUBLE_EQ(first->contentView()->frame().maxX(), size.width - margin - 20 - 8);
    EXPECT_DOUBLE_EQ(first->detailTextLabel()->frame().maxX(), first->contentView()->frame().maxX());
    // Level 2 moves the title by 20 points, 10 for each level: to 36 on the phone and 40 on the
    // tablet.
    EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath({1, 2})->textLabel()->frame().origin.x, margin + 20);
    EXPECT_GT(table->rectForRowAtIndexPath({1, 0}).height(), 44);  // two lines of text
    // Drawn after the queue has run and the views have settled, so no half-finished layout gets
    // into the picture. The ASSERT guards the dereference below.
    auto image = renderView(*window, 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(testing::MatchesGolden(*image, name));
  }
  DeviceOptions::setCurrent(saved);
}

}  // namespace
}  // namespace ui
