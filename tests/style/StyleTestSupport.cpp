/*
 * Builds style messages for the tests, turns them into stylesheets and prints the result as text
 * that can be compared. The Add functions append to a message and, except for sprites, return the
 * new element so that the caller can change it further. WriteStyle puts a message on disk and
 * Build loads it from there with the log captured, so tests go through the file format itself.
 * What Build returns is given back through Free.
 */
#include "tests/style/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "base/Logging.h"
#include "base/Sprite.h"
#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace styletest {

// The schema is loaded on the first call, after director_init, and the same pointer is handed to
// every caller from then on. It is not freed, and a change made by one test would be seen by the
// next.
MetadataSet* OsmSchema() {
  static MetadataSet* schema = [] {
    director_init();
    return LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json");
  }();
  return schema;
}

// Fills the image with one colour, red in the highest byte: 0x11223344 gives the pixel bytes 11 22
// 33 44.
std::string PngBytes(int width, int height, uint32_t rgba) {
  testsupport::TempDir dir;
  testsupport::RgbaImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.at(x, y);
      p[0] = rgba >> 24;
      p[1] = (rgba >> 16) & 0xff;
      p[2] = (rgba >> 8) & 0xff;
      p[3] = rgba & 0xff;
    }
  std::string path = dir.file("image.png");
  EXPECT_TRUE(testsupport::WritePng(path, image));
  // The directory object is still alive while the file is read, since locals are destroyed after
  // the return value is made.
  return testsupport::ReadFile(path);
}

// Returns the path it was given, so that the call can be nested in Build.
std::string WriteStyle(const std::string& path, const mbs::MBS& style) {
  testsupport::WriteFile(path, style.SerializeAsString());
  return path;
}

stylesheet_t* Build(const std::string& path, MetadataSet* schema, float scale, std::string* report) {
  std::unique_ptr<StyleLoader> loader = StyleLoader::Create(path, schema);
  EXPECT_NE(loader, nullptr) << path;
  // The build reports to the log, a line an entry: what it made as debug details, and
  // a style file it cannot load as a warning.
  static std::string* lines = nullptr;
  std::string output;
  // The handler captures nothing and reaches the local string through this static pointer. It has
  // to be set before the handler is installed and cleared after it is removed, and two builds at
  // the same time would mix their lines.
  lines = &output;
  const int threshold = logging::LogThreshold();
  // Lets the debug entries at level -2 through to the handler; the old threshold is put back after
  // the build.
  logging::SetLogThreshold(-2);
  logging::SetLogHandler([](const logging::LogEntry& entry) {
    // Lowering the threshold also admits everything above it, so other entries are dropped here to
    // keep reports exact.
    if (entry.level() == -2 || entry.text().starts_with("Failed to load stylesheet")) *lines += entry.text() + "\n";
  });
  stylesheet_t* sheet = BuildStylesheet(loader.get(), scale);
  // Must come before output goes out of scope, or a later log entry would be written to a dead
  // string.
  logging::SetLogHandler(nullptr);
  logging::SetLogThreshold(threshold);
  lines = nullptr;
  if (report) *report = output;
  return sheet;
}

// Accepts null, so the result of a failed build can be passed on. The sprite map is emptied after
// the deletes so that FreeStylesheet finds no pointers to deleted sprites.
void Free(stylesheet_t* stylesheet) {
  if (!stylesheet) return;
  for (auto& [name, sprite] : stylesheet->sprites) delete sprite;
  stylesheet->sprites.clear();
  FreeStylesheet(stylesheet);
}

namespace {

// Joins runs of consecutive zooms: {3, 4, 5, 9} becomes "3-5,9". The input has to be ascending,
// which Dump ensures by walking the levels upward. A repeated zoom is no run, so {3, 3} prints
// "3,3" and a rule entered twice in a level shows up.
std::string ZoomRanges(const std::vector<int>& zooms) {
  std::string text;
  for (size_t i = 0; i < zooms.size();) {
    size_t j = i;
    while (j + 1 < zooms.size() && zooms[j + 1] == zooms[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(zooms[i]);
    if (j > i) text += "-" + std::to_string(zooms[j]);
    i = j + 1;
  }
  return text;
}

std::string Hex(const Color& color) {
  char text[32];
  std::snprintf(text, sizeof text, "%s/%g", color.ToHexString().c_str(), color.a);
  return text;
}

std::string DumpSymbolizer(const symbolizer_t* s) {
  std::ostringstream out;
  switch (s->type) {
    case kSymbolizerPoint:
      out << "point(" << static_cast<const point_symbolizer_t*>(s)->spriteName << ")";
      break;
    case kSymbolizerLine: {
      const stroke_t& stroke = static_cast<const line_symbolizer_t*>(s)->stroke;
      out << "line(" << stroke.width << " " << Hex(stroke.color) << " cap" << stroke.cap << " join" << stroke.join;
      // The first dash carries the label and the rest a comma, so 4 and 2.5 print as " dash
      // 4,2.5"; without dashes nothing is added.
      for (uint64_t i = 0; i < stroke.dashCount; ++i) out << (i ? "," : " dash ") << stroke.dashes[i];
      out << ")";
      break;
    }
    case kSymbolizerPolygon:
      out << "polygon(" << Hex(static_cast<const polygon_symbolizer_t*>(s)->fill) << ")";
      break;
    case kSymbolizerPolygonPattern:
      out << "pattern(" << static_cast<const polygon_pattern_symbolizer_t*>(s)->spriteName << ")";
      break;
    case kSymbolizerText: {
      auto* text = static_cast<const text_symbolizer_t*>(s);
      // The cast makes the key print as a number; a byte-sized type would go to the stream as a
      // character.
      out << "text(key" << int(text->textKey) << " " << text->font.name << " " << text->font.size << ")";
      break;
    }
    case kSymbolizerShield: {
      auto* shield = static_cast<const shield_symbolizer_t*>(s);
      out << "shield(" << shield->spriteName << " key" << int(shield->textKey) << ")";
      break;
    }
    default:
      // A type without a case is printed by its number, so an unexpected record shows in the
      // comparison.
      out << "type" << s->type;
  }
  return out.str();
}

}  // namespace

// group <name>[ overlay] <background>
//   style <name> <source> order<n>[ filter][ closed][ disabled][ opacity x]
//     rule <first-seen index> z<zoom ranges> count<n>[ filter]: <chain>
std::string Dump(const stylesheet_t* stylesheet) {
  std::ostringstream out;
  for (const auto& [name, group] : stylesheet->groups) {
    out << "group " << name << (group->overlay ? " overlay " : " ") << Hex(group->background) << "\n";
    for (const style_t* style : group->styles) {
      // Stays -1 when no rule has a chain. Otherwise the head of the last chain seen gives it, as
      // SetStyleOrder writes the same number to all records.
      int order = -1;
      std::map<const style_rule_t*, std::vector<int>> zooms;
      // Keeps the rules in the order they are first met. The map is sorted by address, which can
      // differ from run to run and would make the text unstable.
      std::vector<const style_rule_t*> rules;
      for (int z = 0; z < kStyleZoomLevels; ++z)
        for (const style_rule_t* rule : style->rulesByZoom[z]) {
          // Has to come before the next line, whose lookup inserts the rule.
          if (!zooms.count(rule)) rules.push_back(rule);
          zooms[rule].push_back(z);
          if (rule->symbolizers) order = rule->symbolizers->order;
        }
      out << "  style " << style->name << " " << (style->dataSource ? style->dataSource->name : "-") << " order"
          << order << (style->filter ? " filter" : "") << (style->closedOnly ? " closed" : "")
          << (style->disabled ? " disabled" : "");
      if (style->opacity != 1) out << " opacity " << style->opacity;
      out << "\n";
      for (size_t i = 0; i < rules.size(); ++i) {
        const style_rule_t* rule = rules[i];
        // The count is printed beside the zooms so that the two can be compared: a rule retained
        // once for each of zooms 10 and 11 reads z10-11 count2.
        out << "    rule " << i << " z" << ZoomRanges(zooms[rule]) << " count" << rule->refCount
            << (rule->filter ? " filter" : "") << ":" << (rule->symbolizers ? " " : "") << DumpChain(rule->symbolizers)
            << "\n";
      }
    }
  }
  return out.str();
}

// Returns an empty string for a null head; Dump adds the space before the chain itself, so a rule
// without one ends at its colon.
std::string DumpChain(const symbolizer_t* head) {
  std::string text;
  for (const symbolizer_t* s = head; s; s = s->next) text += (text.empty() ? "" : " ") + DumpSymbolizer(s);
  return text;
}

// An empty filter leaves the field absent instead of setting it to an empty text. The scales are
// written even when 0, so these styles do not use the message's defaults.
mbs::Style* AddStyle(mbs::StyleGroup* group, const std::string& name, const std::string& source, uint32_t minScale,
                     uint32_t maxScale, const std::string& filter) {
  mbs::Style* style = group->add_styles();
  style->set_name(name);
  style->set_source(source);
  style->set_min_scale(minScale);
  style->set_max_scale(maxScale);
  if (!filter.empty()) style->set_filter(filter);
  return style;
}

mbs::Rule* AddRule(mbs::Style* style, uint32_t minScale, uint32_t maxScale, const std::string& filter) {
  mbs::Rule* rule = style->add_rules();
  rule->set_min_scale(minScale);
  rule->set_max_scale(maxScale);
  if (!filter.empty()) rule->set_filter(filter);
  return rule;
}

mbs::Symbolizer* AddPoint(mbs::Rule* rule, const std::string& sprite) {
  mbs::Symbolizer* s = rule->add_symbolizers();
  // The type and the sub-message are separate fields, and filling one does not set the other, so
  // these functions write both.
  s->set_type(mbs::Symbolizer::POINT);
  s->mutable_point()->set_sprite(sprite);
  return s;
}

mbs::Symbolizer* AddLine(mbs::Rule* rule, float width, float r, float g, float b) {
  mbs::Symbolizer* s = rule->add_symbolizers();
  s->set_type(mbs::Symbolizer::LINE);
  mbs::Stroke* stroke = s->mutable_line()->mutable_stroke();
  // Alpha is left unset and reads as its default of 1, so lines from here are opaque.
  stroke->set_width(width);
  stroke->mutable_color()->set_r(r);
  stroke->mutable_color()->set_g(g);
  stroke->mutable_color()->set_b(b);
  return s;
}

mbs::Symbolizer* AddPolygon(mbs::Rule* rule, float r, float g, float b) {
  mbs::Symbolizer* s = rule->add_symbolizers();
  s->set_type(mbs::Symbolizer::POLYGON);
  mbs::Color* fill = s->mutable_polygon()->mutable_fill();
  fill->set_r(r);
  fill->set_g(g);
  fill->set_b(b);
  return s;
}

mbs::Symbolizer* AddText(mbs::Rule* rule, const std::string& key, unsigned size) {
  mbs::Symbolizer* s = rule->add_symbolizers();
  s->set_type(mbs::Symbolizer::TEXT);
  s->mutable_text()->set_text_key(key);
  s->mutable_text()->mutable_font()->set_face("DejaVu Sans");
  s->mutable_text()->mutable_font()->set_size(size);
  return s;
}

mbs::Symbolizer* AddLinePattern(mbs::Rule* rule, const std::string& sprite) {
  mbs::Symbolizer* s = rule->add_symbolizers();
  s->set_type(mbs::Symbolizer::LINE_PATTERN);
  s->mutable_line_pattern()->set_sprite(sprite);
  return s;
}

void AddSprite(mbs::MBS* file, const std::string& name, float scale, int width, int height) {
  mbs::Sprite* sprite = file->add_sprites();
  sprite->set_name(name);
  sprite->set_scale(scale);
  // The scale is just stored in the message; width and height are the pixels of the image as
  // drawn.
  sprite->set_png(PngBytes(width, height));
}

}  // namespace styletest
