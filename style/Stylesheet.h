// The runtime stylesheet: a style file built for one screen scale into style groups,
// styles with their rules sorted by zoom level, the symbolizer records of those rules,
// the sprites of that scale and the style's string tables.
//
// A stylesheet is built by BuildStylesheet on one thread (builds are serialised), may be
// adjusted by its owner (text sizes) and is then installed in the map view, which owns
// it. Installed, it is read without locks by the main thread, the frame queue and the
// tile queue; the only later writes are the styles' disabled flags (main thread), which
// are atomics so that a queue reading one while the map options switch it sees either
// state, never a torn one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/RefCounted.h"
#include "data/Filter.h"
#include "style/StyleRules.h"
#include "style/Symbolizers.h"

class StyleLoader;
struct data_source_t;
struct sprite_t;

namespace mbs {
class MBS;
}

// Zoom levels 0 to 19.
constexpr int kStyleZoomLevels = 20;

// The map scale denominator of a zoom level (one pixel = 0.28 mm at the equator):
// 559082264 at level 0, halved per level, 1066 at level 19; 0 outside 0..19.
uint32_t StyleScaleDenominator(int zoom);

// One layer of the map: the objects of one data source that pass the style's filter,
// drawn by its rules.
struct style_t {
  std::string name;  // map options switch styles by name
  float opacity;     // multiplies line, fill and text alpha
  // Per zoom level, the rules whose range and the style's both cover it, in file order.
  std::vector<style_rule_t*> rulesByZoom[kStyleZoomLevels];
  const data_source_t* dataSource;  // the director's entry; null when refused (then disabled)
  RefPtr<FeatureFilter> filter;     // null: every object of the source
  bool closedOnly;                  // only closed ways: 4 points or more, the first equal to the last
  bool overlay;                     // matched into slot 1 rather than 0
  std::atomic<bool> disabled;       // switched off by the map options, read by the queues
};

struct style_group_t {
  std::string name;
  Color background;              // always valid; opaque black when the file has none
  std::vector<style_t*> styles;  // owned; drawing order, which is each style's order
  bool overlay;                  // the name is exactly "overlay"
};

struct stylesheet_t {
  std::string directory;                                      // the style file's folder
  style_group_t* tileGroup;                                   // the group named "tile", or null
  style_group_t* overlayGroup;                                // the group named "overlay", or null
  std::map<std::string, style_group_t*, std::less<>> groups;  // owned
  // Decoded for the stylesheet's screen scale. The stylesheet owns them, but whoever
  // loads them into the renderer destroys them (with their textures) before
  // FreeStylesheet, which only empties the table.
  std::map<std::string, sprite_t*, std::less<>> sprites;
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> strings;
  mbs::MBS* message;  // the parsed file between load and build
  // Every symbolizer record of every rule the stylesheet keeps, once each; the records
  // belong to their rules.
  std::set<symbolizer_t*> symbolizers;
};

// Loads the loader's style file and builds it for the screen scale; prints the build
// report (or "Failed to load stylesheet: <path>") on the standard output. Null for a null
// loader or a file that cannot be read or parsed. A style whose data source is unknown
// and cannot be registered (a kind other than "poi", "way" or "rel", or a full director)
// stays in its group, disabled and without rules, with a warning. Builds on several threads wait for each other.
stylesheet_t* BuildStylesheet(StyleLoader* loader, float scale);

// Destroys a built stylesheet and everything it owns except its sprites, which the caller
// has destroyed before; their table is only emptied.
void FreeStylesheet(stylesheet_t* stylesheet);

// Null for an unknown name.
style_group_t* FindStyleGroup(const stylesheet_t* stylesheet, std::string_view name);
sprite_t* FindStylesheetSprite(const stylesheet_t* stylesheet, std::string_view name);
