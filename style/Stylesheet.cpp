#include "style/Stylesheet.h"

#include <array>
#include <mutex>

#include "base/Logging.h"
#include "base/Sprite.h"
#include "base/System.h"
#include "data/Director.h"
#include "data/FilterParser.h"
#include "gen/style/mbs.pb.h"
#include "style/PNGDecoder.h"
#include "style/StyleLoader.h"

namespace {

// (2^24 >> z) world units per pixel, 0.009330691929342804 m per world unit at the
// equator, 0.00028 m per pixel. A constant, so concurrent first builds never race on it.
constexpr std::array<uint32_t, kStyleZoomLevels> MakeScaleTable() {
  std::array<uint32_t, kStyleZoomLevels> table{};
  for (int z = 0; z < kStyleZoomLevels; ++z)
    table[z] = static_cast<uint32_t>(static_cast<double>(1u << (24 - z)) * 0.009330691929342804 / 0.00028);
  return table;
}
constexpr std::array<uint32_t, kStyleZoomLevels> kScaleTable = MakeScaleTable();
static_assert(kScaleTable[0] == 559082264 && kScaleTable[19] == 1066);

// The symbolizer serials of one stylesheet are consecutive only while builds do not
// interleave.
std::mutex g_buildMutex;

bool Covers(uint32_t minScale, uint32_t maxScale, uint32_t denominator) {
  return minScale <= denominator && denominator < maxScale;
}

// Drops one zoom-list reference; a rule that goes takes its records out of the set first,
// so the set never holds a destroyed record.
void DropRule(style_rule_t* rule, std::set<symbolizer_t*>* symbolizers) {
  if (rule->refCount == 1 && symbolizers)
    for (symbolizer_t* record = rule->symbolizers; record; record = record->next) symbolizers->erase(record);
  ReleaseStyleRule(rule);
}

void DestroyStyle(style_t* style, std::set<symbolizer_t*>* symbolizers) {
  style->filter = nullptr;
  for (std::vector<style_rule_t*>& rules : style->rulesByZoom) {
    for (style_rule_t* rule : rules) DropRule(rule, symbolizers);
    rules.clear();
  }
  delete style;
}

void DestroyGroup(style_group_t* group, std::set<symbolizer_t*>* symbolizers) {
  for (style_t* style : group->styles) DestroyStyle(style, symbolizers);
  delete group;
}

// The director's entry named by the style, registering a new name with the style's kind;
// null when the name is new and cannot be registered.
const data_source_t* FindDataSource(const mbs::Style& style) {
  if (const data_source_t* entry = find_ds(style.source())) return entry;
  int kind = ds_kind_from_name(style.source_kind());
  const data_source_t* entry = kind >= 0 ? find_or_register_ds(style.source(), kind) : nullptr;
  if (!entry)
    LOG(WARNING) << "Style \"" << style.name() << "\" disabled: its data source \"" << style.source() << "\" of kind \""
                 << style.source_kind() << "\" cannot be registered";
  return entry;
}

void BuildSprites(stylesheet_t* sheet, const mbs::MBS& file, float scale) {
  for (const mbs::Sprite& sprite : file.sprites()) {
    if (sprite.scale() != scale) continue;
    r_image* image = DecodePNGImage(sprite.png().data(), sprite.png().size());
    if (!image) continue;
    auto* record = new sprite_t(sprite.name(), image, image->width, image->height, scale);
    auto [it, inserted] = sheet->sprites.try_emplace(sprite.name(), record);
    if (!inserted) {
      delete it->second;
      it->second = record;
    }
  }
}

void BuildStrings(stylesheet_t* sheet, const mbs::MBS& file) {
  for (const mbs::StringMap& table : file.strings()) {
    auto& entries = sheet->strings[table.name()];
    for (const mbs::StringEntry& entry : table.entries()) entries.insert_or_assign(entry.key(), entry.value());
  }
}

// A style whose data source is refused keeps its place (the order numbers of the styles
// after it, its name for the map options) but stays disabled, without rules.
style_t* BuildStyle(StyleLoader* loader, stylesheet_t* sheet, style_group_t* group, const mbs::Style& file) {
  const data_source_t* source = FindDataSource(file);
  if (!source) {
    auto* style = new style_t{};
    style->name = file.name();
    style->opacity = file.opacity();
    style->dataSource = nullptr;
    style->closedOnly = file.closed_only();
    style->disabled = true;
    style->overlay = group->overlay;
    group->styles.push_back(style);
    return style;
  }

  std::vector<style_rule_t*> built;
  built.reserve(static_cast<size_t>(file.rules_size()));
  for (const mbs::Rule& rule : file.rules()) {
    style_rule_t* record = BuildRule(loader, rule, sheet);
    RetainStyleRule(record);
    built.push_back(record);
  }

  auto* style = new style_t{};
  style->name = file.name();
  style->opacity = file.opacity();
  style->dataSource = source;
  style->filter = ParseFeatureFilter(file.filter().c_str(), loader->metadataSet());
  style->closedOnly = file.closed_only();
  style->disabled = false;
  for (int z = 0; z < kStyleZoomLevels; ++z) {
    uint32_t denominator = kScaleTable[z];
    if (!Covers(file.min_scale(), file.max_scale(), denominator)) continue;
    for (int i = 0; i < file.rules_size(); ++i) {
      const mbs::Rule& rule = file.rules(i);
      if (!Covers(rule.min_scale(), rule.max_scale(), denominator)) continue;
      RetainStyleRule(built[i]);
      style->rulesByZoom[z].push_back(built[i]);
    }
  }

  SetStyleOrder(style, static_cast<int16_t>(group->styles.size()));
  style->overlay = group->overlay;
  group->styles.push_back(style);

  for (style_rule_t* rule : built) {
    if (rule->refCount > 1)
      for (symbolizer_t* record = rule->symbolizers; record; record = record->next) sheet->symbolizers.insert(record);
    ReleaseStyleRule(rule);
  }
  return style;
}

void BuildGroups(StyleLoader* loader, stylesheet_t* sheet, const mbs::MBS& file) {
  for (const mbs::StyleGroup& fileGroup : file.groups()) {
    auto* group = new style_group_t{};
    group->name = fileGroup.name();
    const mbs::Color& background = fileGroup.background();
    group->background = Color(background.r(), background.g(), background.b(), background.a());
    group->overlay = group->name == "overlay";
    for (const mbs::Style& style : fileGroup.styles()) BuildStyle(loader, sheet, group, style);

    auto [it, inserted] = sheet->groups.try_emplace(group->name, group);
    if (!inserted) {
      // The displaced group can no longer be reached by name; it goes now, with its
      // records, rather than linger unreachable in the symbolizer set.
      DestroyGroup(it->second, &sheet->symbolizers);
      it->second = group;
    }
    if (group->name == "overlay") sheet->overlayGroup = group;
    if (group->name == "tile") sheet->tileGroup = group;
  }
}

}  // namespace

uint32_t StyleScaleDenominator(int zoom) { return zoom >= 0 && zoom < kStyleZoomLevels ? kScaleTable[zoom] : 0; }

stylesheet_t* BuildStylesheet(StyleLoader* loader, float scale) {
  if (!loader) return nullptr;
  std::lock_guard<std::mutex> lock(g_buildMutex);

  uint64_t t0 = base::MonotonicNanoseconds();
  stylesheet_t* sheet = loader->load();
  uint64_t t1 = base::MonotonicNanoseconds();
  if (!sheet || !sheet->message) {
    if (sheet) FreeStylesheet(sheet);
    LOG(WARNING) << "Failed to load stylesheet: " << loader->path();
    return nullptr;
  }

  const mbs::MBS& file = *sheet->message;
  BuildSprites(sheet, file, scale);
  BuildStrings(sheet, file);
  BuildGroups(loader, sheet, file);
  delete sheet->message;
  sheet->message = nullptr;
  for (symbolizer_t* record : sheet->symbolizers) record->stylesheet = sheet;
  uint64_t t2 = base::MonotonicNanoseconds();

  // What loading took and made: a detail for whoever tunes styles, below the program's
  // usual debug output.
  constexpr int kReportLevel = -2;
  LOG_LEVEL(kReportLevel) << "Load Stylesheet  (" << loader->path() << ")";
  LOG_LEVEL(kReportLevel) << base::Format("  Parse:                  [%f ms]", static_cast<double>(t1 - t0) * 1e-6);
  LOG_LEVEL(kReportLevel) << base::Format("  Optimize:               [%f ms]", static_cast<double>(t2 - t1) * 1e-6);
  if (sheet->tileGroup) LOG_LEVEL(kReportLevel) << "  Tile Style Count:        " << sheet->tileGroup->styles.size();
  if (sheet->overlayGroup)
    LOG_LEVEL(kReportLevel) << "  Frame Style Count:       " << sheet->overlayGroup->styles.size();
  return sheet;
}

void FreeStylesheet(stylesheet_t* stylesheet) {
  if (!stylesheet) return;
  stylesheet->symbolizers.clear();
  stylesheet->sprites.clear();
  for (auto& [name, group] : stylesheet->groups) DestroyGroup(group, nullptr);
  stylesheet->groups.clear();
  stylesheet->tileGroup = nullptr;
  stylesheet->overlayGroup = nullptr;
  stylesheet->strings.clear();
  delete stylesheet->message;  // only a stylesheet that was loaded but never built has one
  delete stylesheet;
}

style_group_t* FindStyleGroup(const stylesheet_t* stylesheet, std::string_view name) {
  if (!stylesheet) return nullptr;
  auto it = stylesheet->groups.find(name);
  return it != stylesheet->groups.end() ? it->second : nullptr;
}

sprite_t* FindStylesheetSprite(const stylesheet_t* stylesheet, std::string_view name) {
  if (!stylesheet) return nullptr;
  auto it = stylesheet->sprites.find(name);
  return it != stylesheet->sprites.end() ? it->second : nullptr;
}
