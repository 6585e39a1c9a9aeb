// The type texts of the points of interest of the sample city dataset, made from the
// Monaco extract in resources/sample-data (see its README for source and licence).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/objects/PlaceTypes.h"
#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "tests/support/TemporarySandbox.h"

namespace {

namespace fs = std::filesystem;

// Tells a bare number from a name. Empty text is not a number, so an empty label passes the checks
// below. The cast is needed because isdigit is undefined for negative char values, which the bytes
// of UTF-8 text can be.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

TEST(SampleDataTest, EveryPointOfInterestHasATypeText) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  director_init();
  // Loading this schema puts it in the place of the test fixture's "osm", which is why Schema()
  // looks up the registered set on each call.
  RefPtr<MetadataSet> schema(LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json"));
  ASSERT_NE(schema, nullptr);
  RegisterPlaceTypeRules();
  static const char* const kKeys[] = {"amenity", "shop", "tourism", "leisure", "historic"};
  std::vector<uint16_t> typeKeys;
  // A key the schema lacks is expected as id 0, which the test on key further down leaves out.
  for (const char* key : kKeys) typeKeys.push_back(schema->FindKey(key));

  size_t checked = 0;
  const fs::path folder = fs::path(ORVANTA_BUNDLE_DIR) / "sample-data/monaco/ov_city";
  std::error_code error;
  // With the error code given, a missing folder does not throw but yields no entries; the count at
  // the end then fails the test.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    unsigned z, x, y;
    // Tiles are named zoom_x_y.mbt, and the numbers in the name place the tile. Files named
    // otherwise are passed over.
    if (entry.path().extension() != ".mbt" || std::sscanf(entry.path().filename().c_str(), "%u_%u_%u", &z, &x, &y) != 3)
      continue;
    tile_descriptor_t tile{z, static_cast<int32_t>(x), static_cast<int32_t>(y)};
    RefPtr<VectorMapData> data = LoadMBTTile(entry.path().string(), schema.get(), tile);
    ASSERT_NE(data, nullptr) << entry.path();
    for (map_obj_list_t* list : data->lists) {
      if (!list || ds_kind(static_cast<unsigned>(list->ds)) != 0) continue;
      for (uint32_t i = 0; i < list->count; ++i) {
        const feature_set_t* tags = list->objects[i]->features;
        // Only tags the schema can name: a value it does not know is stored as code 0.
        bool typed = false;
        for (uint8_t t = 0; t < tags->count; ++t) {
          const feature_t tag = tags->tags[t];
          for (uint16_t key : typeKeys)
            typed |= key && tag.key == key && schema->GetKeyType(key) == kKeyTypeEnum && tag.value.code != 0;
        }
        if (!typed) continue;
        ++checked;
        TextBuffer text;
        GetPlaceTypeText(tags, &text);
        if (text.empty()) {
          std::string keys;
          for (uint8_t t = 0; t < tags->count; ++t) {
            const uint16_t key = tags->tags[t].key;
            keys += std::string(schema->GetName(key, 0).data(), schema->GetName(key, 0).length()) + " ";
          }
          // Records the failure and goes on, so that one run names the keys of every object
          // without a text.
          ADD_FAILURE() << "no type text: " << keys;
        }
        EnumeratePlaceTypes(tags, false, [&](int, std::string_view label, std::string_view value) {
          EXPECT_FALSE(AllDigits(label)) << label;
          // A value without a label stands alone and has to be a name. Next to a label a plain
          // number is fine.
          if (label.empty()) {
            EXPECT_FALSE(AllDigits(value)) << value;
          }
        });
      }
    }
  }
  // Keeps the test from passing when no tiles, or hardly any typed objects, were read.
  EXPECT_GT(checked, 50u);
  SetPlaceTypeRules("osm", {});
}

}  // namespace
