#include "app/datasets/DataManagement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/MapLanguageKeyTable.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"

namespace {

class FakeShell : public DataManagementShell {
 public:
  std::string primaryMapLanguage() const override { return primary; }
  std::string secondaryMapLanguage() const override { return secondary; }
  void redrawMap() override { ++redraws; }

  std::string primary, secondary;
  int redraws = 0;
};

TEST(DataManagementTest, MapLanguagesBuildTheNameEntry) {
  MetadataSet* schema = LoadMetadataSet(std::string(ORVANTA_SOURCE_DIR) + "/resources/metadata/osm.json");
  ASSERT_NE(schema, nullptr);
  auto id = [&](const char* key) { return schema->FindKey(key); };
  ASSERT_NE(id("name:de"), 0);
  struct Case {
    std::string primary, secondary;
    std::vector<const char*> keys;
  };
  const std::vector<Case> cases = {
      {"name:de", "name", {"name:de", "name", "name:en"}},
      {"name:de", "name:fr", {"name:de", "name:fr", "name:en", "name"}},
      {"name:en", "", {"name:en", "int_name", "name"}},
      {"name:xx", "name:de", {"name:de", "name:en", "name"}},
  };
  FakeShell shell;
  DataManagement management(shell);
  MapLanguageKeyTable()[7] = {1};
  management.activateMapLanguages();
  EXPECT_TRUE(MapLanguageKeyTable().empty());  // no schema yet
  management.setOsmMetadata(schema);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.primary + " / " + each.secondary);
    shell.primary = each.primary;
    shell.secondary = each.secondary;
    management.activateMapLanguages();
    std::vector<uint16_t> expected;
    for (const char* key : each.keys) expected.push_back(id(key));
    ASSERT_EQ(MapLanguageKeyTable().size(), 1u);
    EXPECT_EQ(MapLanguageKeyTable()[id("name")], expected);
  }
  EXPECT_EQ(shell.redraws, 1 + static_cast<int>(cases.size()));
  MapLanguageKeyTable().clear();
  EXPECT_FALSE(management.guidesInstalled());
}

}  // namespace
