// The runtime symbolizers of a stylesheet: fixed-size records, one per drawable symbolizer
// of a style rule, linked into the rule's chain in drawing order. The renderer, the label
// layout, the frame pipeline and the map view read their fields directly, so drawing an
// object needs no allocation and, but for pattern and shield sprites, no lookup.
//
// Records are built by the stylesheet build and fixed afterwards, except the order (set
// once when their style joins its group), the stylesheet link (set once at the end of the
// build), a point symbolizer's sprite (bound when the stylesheet is installed or first
// drawn) and a text record's font size (scaled by the application before installation).
// Installed records are read from several threads without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Color.h"
#include "base/Geometry.h"

struct stylesheet_t;
struct sprite_t;

// Values of symbolizer_t::type. There is no line-pattern record (and no 3 or 6).
enum : int32_t {
  kSymbolizerPoint = 1,
  kSymbolizerLine = 2,
  kSymbolizerPolygon = 4,
  kSymbolizerPolygonPattern = 5,
  kSymbolizerShield = 7,
  kSymbolizerText = 8,
};

// Sprite names are kept inline, NUL-terminated; longer names are refused by the build.
constexpr size_t kSymbolizerSpriteNameSize = 256;

// The head of every record.
struct symbolizer_t {
  int32_t type;
  // Creation number from one process-wide counter: with the order it ranks the records
  // of a group (order first, then serial); meaningful within one stylesheet.
  uint32_t serial;
  symbolizer_t* next;  // the rule's next record, null at the end
  stylesheet_t* stylesheet;
  int16_t order;  // the style's place in its group; -1 until the style joins it
};

struct point_symbolizer_t : symbolizer_t {
  char spriteName[kSymbolizerSpriteNameSize];
  bool flag;
  sprite_t* sprite;  // bound by name when the stylesheet is installed
  float opacity;
};

struct stroke_t {
  Color color;    // always valid
  float width;    // points
  int32_t cap;    // 0 butt, 1 square, 2 round
  int32_t join;   // 0 to 3
  float* dashes;  // owned, points; null without dashes
  uint64_t dashCount;
};

struct line_symbolizer_t : symbolizer_t {
  stroke_t stroke;
};

struct polygon_symbolizer_t : symbolizer_t {
  Color fill;  // always valid
};

struct polygon_pattern_symbolizer_t : symbolizer_t {
  char spriteName[kSymbolizerSpriteNameSize];
};

// A font face by registered name, and its size in points.
struct font_t {
  std::string name;
  int32_t size;

  friend bool operator==(const font_t&, const font_t&) = default;
};

// A label; the fields mean what the style file's text symbolizer says.
struct text_symbolizer_t : symbolizer_t {
  uint8_t textKey;  // the key id of the label text; 0 for none
  font_t font;
  uint32_t wrapRatio;
  uint32_t wrapWidth;          // points
  uint8_t wrapCharacter;       // 0 when the file's character does not fit 8 bits
  uint8_t textCase;            // 0 to 3
  uint32_t lineSpacing;        // pixels
  uint32_t characterSpacing;   // pixels
  uint32_t spacing;            // points
  uint32_t positionTolerance;  // points
  bool oddCount;
  float maxAngleDelta;  // degrees
  // 2 (1 - cos(maxAngleDelta)): the largest squared distance between the unit directions
  // of neighbouring characters; 0 for no limit.
  float maxAngleThreshold;
  Color fill;           // always valid
  Color haloFill;       // always valid
  uint32_t haloRadius;  // points
  uint8_t placement;    // 0 point, 1 line, 2 and 3 carried only
  bool avoidEdges : 1;
  float minimumDistance;  // points
  float minimumPadding;   // points
  bool allowOverlap : 1;
  bool wrapBefore : 1;
  Vec2<float> displacement;     // points
  uint8_t horizontalAlignment;  // 0 to 3
  uint8_t verticalAlignment;    // 0 to 3
  uint8_t justification;        // 0 to 3
};

// A label on an icon.
struct shield_symbolizer_t : text_symbolizer_t {
  // A printf format that receives the label's length in bytes.
  char spriteName[kSymbolizerSpriteNameSize];
  bool unlockImage : 1;
  uint8_t maxTextLength;  // bytes; 0 for no limit
};

// Frees one record and what it owns (a line's dashes, a text's font name).
void DestroySymbolizer(symbolizer_t* symbolizer);
// Frees every record of the chain that starts at head.
void DestroySymbolizerChain(symbolizer_t* head);
