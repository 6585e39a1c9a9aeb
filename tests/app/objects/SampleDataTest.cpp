// The type texts of the points of interest of the sample city dataset, made from the
// Monaco extract in resources/sample-data (see its README for source and licence).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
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

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Every map object of the sample city dataset's tiles, with the tags the schema read.
void ForEachSampleObject(MetadataSet* schema, const std::function<void(int kind, const feature_set_t*)>& visit) {
  const fs::path folder = fs::path(ORVANTA_BUNDLE_DIR) / "sample-data/monaco/ov_city";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    unsigned z, x, y;
    if (entry.path().extension() != ".mbt" || std::sscanf(entry.path().filename().c_str(), "%u_%u_%u", &z, &x, &y) != 3)
      continue;
    tile_descriptor_t tile{z, static_cast<int32_t>(x), static_cast<int32_t>(y)};
    RefPtr<VectorMapData> data = LoadMBTTile(entry.path().string(), schema, tile);
    ASSERT_NE(data, nullptr) << entry.path();
    for (map_obj_list_t* list : data->lists) {
      if (!list) continue;
      const int kind = ds_kind(static_cast<unsigned>(list->ds));
      for (uint32_t i = 0; i < list->count; ++i) visit(kind, list->objects[i]->features);
    }
  }
  EXPECT_FALSE(error) << error.message();
}

class SampleDataTest : public testing::Test {
 protected:
  SampleDataTest() {
    director_init();
    schema_ = RefPtr<MetadataSet>(LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json"));
    RegisterPlaceTypeRules();
  }
  ~SampleDataTest() override { SetPlaceTypeRules("osm", {}); }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  RefPtr<MetadataSet> schema_;
};

TEST_F(SampleDataTest, EveryPointOfInterestHasATypeText) {
  ASSERT_NE(schema_, nullptr);
  static const char* const kKeys[] = {"amenity", "shop", "tourism", "leisure", "historic"};
  std::vector<uint16_t> typeKeys;
  for (const char* key : kKeys) typeKeys.push_back(schema_->FindKey(key));

  size_t checked = 0;
  ForEachSampleObject(schema_.get(), [&](int kind, const feature_set_t* tags) {
    if (kind != 0) return;
    // Only tags the schema can name: a value it does not know is stored as code 0.
    bool typed = false;
    for (uint8_t t = 0; t < tags->count; ++t) {
      const feature_t tag = tags->tags[t];
      for (uint16_t key : typeKeys)
        typed |= key && tag.key == key && schema_->GetKeyType(key) == kKeyTypeEnum && tag.value.code != 0;
    }
    if (!typed) return;
    ++checked;
    TextBuffer text;
    GetPlaceTypeText(tags, &text);
    if (text.empty()) {
      std::string keys;
      for (uint8_t t = 0; t < tags->count; ++t) {
        const uint16_t key = tags->tags[t].key;
        keys += std::string(schema_->GetName(key, 0).data(), schema_->GetName(key, 0).length()) + " ";
      }
      ADD_FAILURE() << "no type text: " << keys;
    }
    EnumeratePlaceTypes(tags, false, [&](int, std::string_view label, std::string_view value) {
      EXPECT_FALSE(AllDigits(label)) << label;
      if (label.empty()) {
        EXPECT_FALSE(AllDigits(value)) << value;
      }
    });
  });
  EXPECT_GT(checked, 50u);
}

// Regression: nearby rows read "Yes" and "Residential: Yes" for buildings and one-way
// streets; a tag whose value is "yes" is named by its key's text.
TEST_F(SampleDataTest, NoTypeTextSaysOnlyYes) {
  ASSERT_NE(schema_, nullptr);
  size_t withYes = 0;
  ForEachSampleObject(schema_.get(), [&](int, const feature_set_t* tags) {
    for (uint8_t t = 0; t < tags->count; ++t) {
      const feature_t tag = tags->tags[t];
      const base::StringPiece value = schema_->GetKeyType(tag.key) == kKeyTypeEnum && tag.value.code <= 0xFFFF
                                          ? schema_->GetName(uint16_t(tag.value.code), tag.key)
                                          : base::StringPiece();
      if (std::string_view(value.data(), value.length()) == "yes") ++withYes;
    }
    TextBuffer text;
    GetPlaceTypeText(tags, &text);
    const std::string_view type = View(text);
    EXPECT_NE(type, "Yes");
    EXPECT_FALSE(type.ends_with(": Yes")) << type;
    EXPECT_FALSE(type.ends_with(", Yes")) << type;
  });
  EXPECT_GT(withYes, 10u);
}

}  // namespace
