// The writing side of MBT vector tiles: a tile as plain values, laid out the way the file
// stores it, and the encoder that turns it into the tile file, its aux geometry file and
// its aux features file. It is the exact inverse of data/MBTReader: whatever the model
// says is written, even what the reader refuses (too many tags, a member of an unread
// section), so tests can make damaged tiles with it; only what the format cannot carry
// at all makes encoding fail.
//
// A tag's value form is part of the model because the file does not store it: the reader
// takes it from the schema's key type. MakeTag builds tags that agree with a schema.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "data/TileGrid.h"

class MetadataSet;

namespace mbt {

enum class ValueForm : uint8_t {
  kNumber,  // enum codes and integers: a zigzag varint
  kString,  // the next string of the section's string block; no bytes in the tag
  kAux,     // offset and size into the aux features file
};

struct Tag {
  uint16_t key = 0;
  ValueForm form = ValueForm::kString;
  int32_t number = 0;
  std::string text;  // a string's text, or an aux value's bytes (stored with a NUL after)
  // An aux value written at this (offset, size) instead of being placed in the aux file.
  std::optional<std::pair<uint32_t, uint32_t>> auxPosition;
};
using TagList = std::vector<Tag>;

// The form a schema reads a key's value in: numbers for enum and integer keys, aux for
// aux keys, strings for string keys and keys the schema does not know.
ValueForm FormForKey(const MetadataSet* schema, uint16_t key);
// A tag from text by the key's type: an enum value's code (0 for an unknown name), a
// decimal integer (0 for text that is not one), a string or aux bytes.
Tag MakeTag(const MetadataSet* schema, uint16_t key, std::string_view text);

struct Member {
  uint8_t role = 0;
  uint8_t section = 0;  // numbered from 1 in file order; 0 writes an entry the reader drops
  uint32_t index = 0;   // the object's position in that section
};

struct Object {
  TagList tags;         // version 0; the input of ShareTagSets
  uint32_t tagSet = 0;  // version 6: the section's tag set
  Vec2Ci point{};       // points of interest
  // Ways: one outer path and no inner path is a single-path way; anything else is
  // written as path lists.
  std::vector<std::vector<Vec2Ci>> outer;
  std::vector<std::vector<Vec2Ci>> inner;
  bool zeroOuterCount = false;       // a single path written with an outer count of 0
  std::optional<uint64_t> bounds;    // stored with kMBTFlagWarpedBounds; else from the points
  std::optional<Vec2Ci> labelPoint;  // written with kMBTFlagAuxGeometry; else LabelPoint()
  std::vector<Member> members;       // relations
};

struct TagSet {
  uint32_t styleClass = 0;
  TagList tags;
};

struct Section {
  uint32_t kind = 0;  // 0 points of interest, 1 ways, 2 relations
  std::string name;   // the data source
  uint8_t shift = 0;  // way coordinates are stored in steps of 2^(shift & 31)
  std::vector<Object> objects;
  std::vector<TagSet> tagSets;  // version 6
  uint32_t styleClasses = 0;    // version 6
};

struct Tile {
  int32_t version = 6;
  uint32_t flags = 0;  // version 6 only: kMBTFlag... of data/MBTReader.h
  tile_descriptor_t tile{};
  std::vector<Section> sections;
};

// Gives the section one tag set per distinct tag list of its objects (in order of first
// use), each its own style class, and points every object at its set.
void ShareTagSets(Section* section);

// Where a search finds a way without its geometry: the middle point of its longest outer
// path, a point that lies on the way and so in a tile that holds it. (0, 0) without points.
Vec2Ci LabelPoint(const std::vector<std::vector<Vec2Ci>>& outer);

// The point a stored coordinate stands for once the shift has dropped its low bits.
Vec2Ci QuantizePoint(Vec2Ci point, uint8_t shift);

struct EncodedTile {
  std::string main;
  std::string geometry;  // with kMBTFlagAuxGeometry
  std::string aux;       // the aux values placed by the writer
};

// False only for what the format cannot hold: a version other than 0 or 6, flags on a
// version-0 tile, a string with a NUL inside, more than 255 sections, a zoom above 255.
bool EncodeTile(const Tile& tile, EncodedTile* out);

// Encodes the tile and writes it to the path (gzip when the path ends in ".gz"), its
// geometry to the aux geometry file the reader derives from the path (when the flags ask
// for one), and its aux values to auxFeaturesPath (gzip by extension) when that is not
// empty.
bool WriteTileFiles(const Tile& tile, const std::string& path, const std::string& auxFeaturesPath);

// Writes bytes to a file, compressed by the path's extension.
bool WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace mbt
