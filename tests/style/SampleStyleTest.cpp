// The application's standard style as the build compiles it into the bundle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "data/Director.h"
#include "data/MapObjects.h"
#include "mapview/Sprite.h"
#include "style/Stylesheet.h"
#include "tests/style/StyleTestSupport.h"

using namespace styletest;
using testing::HasSubstr;

namespace {

const char kStandardStyle[] = ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz";

class SampleStyleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    sheet_ = Build(kStandardStyle, OsmSchema(), 1, &report_);
    errors_ = testing::internal::GetCapturedStderr();
  }
  static void TearDownTestSuite() {
    Free(sheet_);
    sheet_ = nullptr;
  }

  static stylesheet_t* sheet_;
  static std::string report_, errors_;
};
stylesheet_t* SampleStyleTest::sheet_ = nullptr;
std::string SampleStyleTest::report_, SampleStyleTest::errors_;

TEST_F(SampleStyleTest, BuildsWithEveryFilterAndKeyResolved) {
  ASSERT_NE(sheet_, nullptr) << report_;
  EXPECT_EQ(errors_, "");  // the filter parser reports every expression it cannot compile
  ASSERT_NE(sheet_->tileGroup, nullptr);
  ASSERT_NE(sheet_->overlayGroup, nullptr);
  EXPECT_THAT(report_, HasSubstr("Tile Style Count:        12\n"));
  EXPECT_THAT(report_, HasSubstr("Frame Style Count:       2\n"));
  EXPECT_EQ(sheet_->strings.at("en").at("title"), "Standard");

  for (const style_group_t* group : {sheet_->tileGroup, sheet_->overlayGroup})
    for (const style_t* style : group->styles) {
      SCOPED_TRACE(style->name);
      ASSERT_NE(style->dataSource, nullptr);
      EXPECT_NE(style->filter, nullptr);
      // Overlay styles draw points only.
      if (group->overlay) {
        EXPECT_EQ(style->dataSource->kind, 0);
      }
    }
  for (const symbolizer_t* s : sheet_->symbolizers)
    if (s->type == kSymbolizerText || s->type == kSymbolizerShield) {
      auto* text = static_cast<const text_symbolizer_t*>(s);
      EXPECT_NE(text->textKey, 0);
      EXPECT_THAT(text->font.name, testing::AnyOf("DejaVu Sans Book", "DejaVu Sans Bold"));
      EXPECT_GT(text->font.size, 0);
    }
}

TEST_F(SampleStyleTest, EverySpriteNamedBySymbolizersIsThereAtEveryScale) {
  ASSERT_NE(sheet_, nullptr);
  std::set<std::string> names;
  for (const symbolizer_t* s : sheet_->symbolizers) {
    if (s->type == kSymbolizerPoint) names.insert(static_cast<const point_symbolizer_t*>(s)->spriteName);
    if (s->type == kSymbolizerShield)
      for (int length = 1; length <= 6; ++length) {
        char name[kSymbolizerSpriteNameSize];
        std::snprintf(name, sizeof name, static_cast<const shield_symbolizer_t*>(s)->spriteName, length);
        names.insert(name);
      }
  }
  EXPECT_GT(names.size(), 100u);
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    stylesheet_t* sheet = scale == 1 ? sheet_ : Build(kStandardStyle, OsmSchema(), scale);
    ASSERT_NE(sheet, nullptr);
    for (const std::string& name : names) {
      const sprite_t* sprite = FindStylesheetSprite(sheet, name);
      ASSERT_NE(sprite, nullptr) << name << " at scale " << scale;
      EXPECT_EQ(sprite->scale, scale);
      EXPECT_GE(sprite->size.x, 6.0f) << name;
      EXPECT_LE(sprite->size.x, 48.0f) << name;
    }
    if (sheet != sheet_) Free(sheet);
  }
}

}  // namespace
