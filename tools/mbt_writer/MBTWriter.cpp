/*
 * Serialises a tile description into the binary MBT layout of version 0 or 6 and writes the bytes
 * to files. Encoder walks the sections in order and appends to three shared buffers: the main
 * tile, the aux strings and, for some version 6 tiles, separate way geometry. Strings and counts
 * come before the data they belong to, so bodies are first built in temporary strings. Version 0
 * stores tags with every object; version 6 stores indices into the section's tag sets, which
 * ShareTagSets can fill in and which must be set before encoding.
 */
#include "tools/mbt_writer/MBTWriter.h"

#include <tuple>
#include <unordered_map>

#include "base/FileStream.h"
#include "data/Features.h"
#include "data/MBTReader.h"
#include "data/MetadataSet.h"

namespace mbt {
namespace {

void PutU8(std::string* out, uint8_t v) { out->push_back(static_cast<char>(v)); }
// Low byte first, whatever the byte order of the host; PutU32 does the same.
void PutU16(std::string* out, uint16_t v) {
  PutU8(out, static_cast<uint8_t>(v));
  PutU8(out, static_cast<uint8_t>(v >> 8));
}
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) PutU8(out, static_cast<uint8_t>(v >> (8 * i)));
}
// Seven bits per byte, lowest first, with the top bit set on all but the last byte: 300 becomes AC
// 02.
void PutVarint(std::string* out, uint32_t v) {
  while (v >= 0x80) {
    PutU8(out, static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  PutU8(out, static_cast<uint8_t>(v));
}
// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
void PutZigzag(std::string* out, int32_t v) {
  PutVarint(out, (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
}
void PutCString(std::string* out, const std::string& text) {
  out->append(text);
  PutU8(out, 0);
}

// Strings are stored NUL-terminated, so an embedded NUL would end one early and shift the strings
// after it.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// One section's string block and aux values, gathered in the order the reader uses them.
struct SectionState {
  std::string strings;
  // Written only by Section6, and only with kMBTFlagAuxFeatures set.
  uint32_t auxValues = 0;
};

// Keeps a reference to the tile and a pointer to the output, so both must outlive it. It only
// appends, so the output has to start empty. After a false return the buffers may hold part of a
// tile.
class Encoder {
 public:
  explicit Encoder(const Tile& tile, EncodedTile* out) : tile_(tile), out_(out) {}

  bool Encode() {
    if (tile_.version != 0 && tile_.version != 6) return false;
    // The version 0 layout has no flags word, so set flags could not be recorded. This also keeps
    // WayGeometry from writing bounds into such a tile.
    if (tile_.version == 0 && tile_.flags != 0) return false;
    // The zoom is written as a single byte, and so is the section of a member.
    if (tile_.sections.size() > 255 || tile_.tile.zoom > 255) return false;
    std::string& m = out_->main;
    m.append("MBT", 4);  // with its NUL
    PutU32(&m, static_cast<uint32_t>(tile_.version));
    m.append(8, '\0');
    if (tile_.version == 6) PutU32(&m, tile_.flags);
    PutU32(&m, static_cast<uint32_t>(tile_.tile.x));
    PutU32(&m, static_cast<uint32_t>(tile_.tile.y));
    PutU8(&m, static_cast<uint8_t>(tile_.tile.zoom));
    for (const Section& section : tile_.sections) {
      if (HasNul(section.name)) return false;
      if (!(tile_.version == 0 ? Section0(section) : Section6(section))) return false;
    }
    return true;
  }

 private:
  // Writes a count, then key and value per tag. A string tag puts just its key here; its text goes
  // to the section's string block with no offset, so tags and strings must be written in the same
  // order.
  bool Tags(const TagList& tags, std::string* out, SectionState* state) {
    PutVarint(out, static_cast<uint32_t>(tags.size()));
    for (const Tag& tag : tags) {
      PutVarint(out, tag.key);
      switch (tag.form) {
        case ValueForm::kNumber:
          PutZigzag(out, tag.number);
          break;
        case ValueForm::kString:
          if (HasNul(tag.text)) return false;
          PutCString(&state->strings, tag.text);
          break;
        case ValueForm::kAux: {
          uint32_t offset, size;
          // A given position is written as it stands and the text is not stored. Otherwise the
          // text goes at the end of the aux buffer shared by all sections, and the size includes
          // the NUL: "abc" at offset 10 gives 10 and 4, and the next text starts at 14.
          if (tag.auxPosition) {
            std::tie(offset, size) = *tag.auxPosition;
          } else {
            offset = static_cast<uint32_t>(out_->aux.size());
            size = static_cast<uint32_t>(tag.text.size() + 1);
            PutCString(&out_->aux, tag.text);
          }
          PutU32(out, offset);
          PutU32(out, size);
          ++state->auxValues;
          break;
        }
      }
    }
    return true;
  }

  // Also true for a way with no path at all.
  static bool IsSinglePath(const Object& way) { return way.inner.empty() && way.outer.size() <= 1; }

  static uint32_t PathListCount(const Section& section) {
    uint32_t paths = 0;
    for (const Object& way : section.objects) {
      if (!IsSinglePath(way)) paths += static_cast<uint32_t>(way.outer.size() + way.inner.size());
    }
    return paths;
  }

  // Unlike PathListCount, this includes the points of single paths.
  static uint32_t PointCount(const Section& section) {
    uint64_t points = 0;
    for (const Object& way : section.objects) {
      for (const auto& path : way.outer) points += path.size();
      for (const auto& path : way.inner) points += path.size();
    }
    return static_cast<uint32_t>(points);
  }

  // Members with section 0 are left out of this total, although Members still writes them.
  static uint32_t MemberCount(const Section& section) {
    uint32_t members = 0;
    for (const Object& rel : section.objects) {
      for (const Member& member : rel.members) members += member.section != 0;
    }
    return members;
  }

  // The first point is stored whole, later ones as differences between shifted coordinates, so
  // rounding does not add up along the path. With shift 4, x values 160 and 192 become 10 and 12:
  // 10 is written, then a difference of 2. An empty path is just a count of 0.
  static void Path(const std::vector<Vec2Ci>& points, uint8_t shift, std::string* out) {
    // Shifting a 32-bit value by 32 or more is undefined, so the shift is kept within 0 to 31.
    const unsigned s = shift & 31u;
    PutVarint(out, static_cast<uint32_t>(points.size()));
    uint32_t px = 0, py = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      uint32_t qx = points[i].x >> s, qy = points[i].y >> s;
      if (i == 0) {
        PutU32(out, qx);
        PutU32(out, qy);
      } else {
        // The unsigned subtraction wraps when a coordinate falls, and the cast turns the result
        // into a negative difference.
        PutZigzag(out, static_cast<int32_t>(qx - px));
        PutZigzag(out, static_cast<int32_t>(qy - py));
      }
      px = qx;
      py = qy;
    }
  }

  bool WayGeometry(const Object& way, uint8_t shift, std::string* out) {
    if (tile_.flags & kMBTFlagWarpedBounds) {
      uint64_t bounds = way.bounds ? *way.bounds : ComputedBounds(way, shift);
      // Four 16-bit words, the lowest first.
      for (int i = 0; i < 4; ++i) PutU16(out, static_cast<uint16_t>(bounds >> (16 * i)));
    }
    if (IsSinglePath(way)) {
      // A single path has two spellings: a 0 followed directly by the path, or outline count 1 and
      // hole count 0 before it. A way without a path uses the first and adds an empty path.
      if (way.outer.empty() || way.zeroOuterCount) {
        PutVarint(out, 0);
      } else {
        PutVarint(out, 1);
        PutVarint(out, 0);
      }
      Path(way.outer.empty() ? std::vector<Vec2Ci>{} : way.outer[0], shift, out);
      return true;
    }
    // Holes without an outline cannot be told from a single path.
    if (way.outer.empty()) return false;
    PutVarint(out, static_cast<uint32_t>(way.outer.size()));
    PutVarint(out, static_cast<uint32_t>(way.inner.size()));
    for (const auto& path : way.outer) Path(path, shift, out);
    for (const auto& path : way.inner) Path(path, shift, out);
    return true;
  }

  // Covers the outlines only. Points are quantised with the section's shift first, so the box fits
  // the coordinates a reader can restore and not the exact input.
  uint64_t ComputedBounds(const Object& way, uint8_t shift) const {
    Bounds2Ci box = Bounds2Ci::Empty();
    for (const auto& path : way.outer) {
      for (Vec2Ci p : path) box.Extend(QuantizePoint(p, shift));
    }
    return PackTileBounds(tile_.tile, box);
  }

  void Members(const Object& rel, std::string* out) {
    PutVarint(out, static_cast<uint32_t>(rel.members.size()));
    for (const Member& member : rel.members) {
      PutU8(out, member.role);
      PutU8(out, member.section);
      PutVarint(out, member.index);
    }
  }

  static uint32_t TagCount(const std::vector<const TagList*>& lists) {
    uint32_t count = 0;
    for (const TagList* tags : lists) count += static_cast<uint32_t>(tags->size());
    return count;
  }

  // The body is built first because writing its tags fills the string block, which has to precede
  // it in the file.
  bool Section0(const Section& section) {
    SectionState state;
    std::string body;
    std::vector<const TagList*> lists;
    for (const Object& obj : section.objects) lists.push_back(&obj.tags);
    const uint32_t tags = TagCount(lists);
    for (const Object& obj : section.objects) {
      if (section.kind == 0) {
        PutU32(&body, obj.point.x);
        PutU32(&body, obj.point.y);
      }
      // When no object in the section has a tag, the lists are left out entirely, zero counts
      // included. As soon as one has, untagged objects write a count of 0.
      if (tags != 0 && !Tags(obj.tags, &body, &state)) return false;
      if (section.kind == 1 && !WayGeometry(obj, section.shift, &body)) return false;
      if (section.kind == 2) Members(obj, &body);
    }
    std::string& m = out_->main;
    PutU32(&m, section.kind);
    PutCString(&m, section.name);
    if (section.kind <= 1) PutU8(&m, section.shift);
    PutVarint(&m, static_cast<uint32_t>(section.objects.size()));
    PutVarint(&m, tags);
    if (section.kind == 2) PutVarint(&m, MemberCount(section));
    if (section.kind == 1) {
      PutVarint(&m, PathListCount(section));
      PutVarint(&m, PointCount(section));
    }
    StringBlock(state);
    m.append(body);
    return true;
  }

  void StringBlock(const SectionState& state) {
    PutU32(&out_->main, static_cast<uint32_t>(state.strings.size()));
    out_->main.append(state.strings);
  }

  // The tag sets are encoded into a side buffer first, since the string block they fill comes
  // before them.
  bool Section6(const Section& section) {
    SectionState state;
    std::string sets;
    std::vector<const TagList*> lists;
    for (const TagSet& set : section.tagSets) {
      PutVarint(&sets, set.styleClass);
      if (!Tags(set.tags, &sets, &state)) return false;
      lists.push_back(&set.tags);
    }
    std::string& m = out_->main;
    PutU32(&m, section.kind);
    PutU32(&m, static_cast<uint32_t>(section.objects.size()));
    PutCString(&m, section.name);
    StringBlock(state);
    PutU32(&m, section.styleClasses);
    PutU32(&m, static_cast<uint32_t>(section.tagSets.size()));
    PutU32(&m, TagCount(lists));
    if (tile_.flags & kMBTFlagAuxFeatures) PutU32(&m, state.auxValues);
    m.append(sets);
    // The index is written unchecked, so it must already point into this section's tag sets. All
    // indices come before the first object's geometry.
    for (const Object& obj : section.objects) PutVarint(&m, obj.tagSet);
    switch (section.kind) {
      case 0:
        for (const Object& obj : section.objects) {
          PutU32(&m, obj.point.x);
          PutU32(&m, obj.point.y);
        }
        return true;
      case 1:
        return Ways6(section);
      default:
        PutVarint(&m, MemberCount(section));
        for (const Object& obj : section.objects) Members(obj, &m);
        return true;
    }
  }

  // With kMBTFlagAuxGeometry the label points stay in the main buffer, and the shift, counts and
  // paths go to the geometry buffer. Without it there are no label points and everything goes to
  // main.
  bool Ways6(const Section& section) {
    const bool auxGeometry = tile_.flags & kMBTFlagAuxGeometry;
    if (auxGeometry) {
      for (const Object& way : section.objects) {
        Vec2Ci label = way.labelPoint ? *way.labelPoint : LabelPoint(way.outer);
        PutU32(&out_->main, label.x);
        PutU32(&out_->main, label.y);
      }
    }
    // Buffered because its byte size is written ahead of it.
    std::string geometry;
    for (const Object& way : section.objects) {
      if (!WayGeometry(way, section.shift, &geometry)) return false;
    }
    std::string& g = auxGeometry ? out_->geometry : out_->main;
    PutU8(&g, section.shift);
    PutU32(&g, PathListCount(section));
    PutU32(&g, PointCount(section));
    // Readers skip this word; it tells how far the section's geometry reaches.
    PutU32(&g, static_cast<uint32_t>(geometry.size()));
    g.append(geometry);
    return true;
  }

  const Tile& tile_;
  EncodedTile* out_;
};

// The tag list as text that equal lists share: the key of a list in a hash map.
std::string TagListKey(const TagList& tags) {
  std::string key;
  for (const Tag& tag : tags) {
    PutU32(&key, tag.key);
    PutU8(&key, static_cast<uint8_t>(tag.form));
    PutU32(&key, static_cast<uint32_t>(tag.number));
    // The length in front of the text keeps different lists from producing the same key, whatever
    // bytes the text holds.
    PutU32(&key, static_cast<uint32_t>(tag.text.size()));
    key.append(tag.text);
    PutU8(&key, tag.auxPosition.has_value());
    if (tag.auxPosition) {
      PutU32(&key, tag.auxPosition->first);
      PutU32(&key, tag.auxPosition->second);
    }
  }
  return key;
}

}  // namespace

// Without a schema, or for a key type not listed here, the value is a string.
ValueForm FormForKey(const MetadataSet* schema, uint16_t key) {
  switch (schema ? schema->GetKeyType(key) : kKeyTypeNone) {
    case kKeyTypeEnum:
    case kKeyTypeInteger:
      return ValueForm::kNumber;
    case kKeyTypeAux:
      return ValueForm::kAux;
    default:
      return ValueForm::kString;
  }
}

// Fills number or text depending on the form, and leaves the other at its default.
Tag MakeTag(const MetadataSet* schema, uint16_t key, std::string_view text) {
  Tag tag;
  tag.key = key;
  tag.form = FormForKey(schema, key);
  if (tag.form == ValueForm::kNumber) {
    // Read as the data layer reads text for a tag; numbers allocate nothing to give back.
    feature_t feature;
    MakeFeature(&feature, schema, key, std::string(text).c_str());
    tag.number = feature.value.i;
  } else {
    tag.text = std::string(text);
  }
  return tag;
}

// Gives equal tag lists one shared set, numbered by first appearance: lists A, B, A yield two sets
// and indices 0, 1, 0. The order of tags counts, so the same tags in another order make a separate
// set. Existing sets are replaced; call it again after changing tags.
void ShareTagSets(Section* section) {
  section->tagSets.clear();
  std::unordered_map<std::string, uint32_t> index;
  for (Object& obj : section->objects) {
    // For a known key emplace keeps the stored index, so the second field is right whether or not
    // a set was added.
    auto [it, added] = index.emplace(TagListKey(obj.tags), static_cast<uint32_t>(section->tagSets.size()));
    if (added) section->tagSets.push_back({it->second, obj.tags});
    obj.tagSet = it->second;
  }
  // Every set got its own index as style class, so the number of classes equals the number of
  // sets.
  section->styleClasses = static_cast<uint32_t>(section->tagSets.size());
}

// Takes the middle point, by index, of the path with the most points; on a tie the first path
// wins. Five points give index 2, four also give 2. With no points the result is 0, 0.
Vec2Ci LabelPoint(const std::vector<std::vector<Vec2Ci>>& outer) {
  const std::vector<Vec2Ci>* longest = nullptr;
  for (const auto& path : outer) {
    if (!longest || path.size() > longest->size()) longest = &path;
  }
  if (!longest || longest->empty()) return {0, 0};
  return (*longest)[longest->size() / 2];
}

// Moves a point to the centre of its grid cell: with shift 4, 37 drops to 32 and gains 8, giving
// 40. With shift 0 the half is 0 and the point is unchanged.
Vec2Ci QuantizePoint(Vec2Ci point, uint8_t shift) {
  const unsigned s = shift & 31u;
  const uint32_t half = (1u << s) >> 1;
  return {((point.x >> s) << s) + half, ((point.y >> s) << s) + half};
}

// Clears the output first, so one EncodedTile can be reused for several tiles.
bool EncodeTile(const Tile& tile, EncodedTile* out) {
  *out = {};
  return Encoder(tile, out).Encode();
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  base::FileStream* stream = base::OpenFileStream(path.c_str(), "wb");
  if (!stream) return false;
  bool ok = bytes.empty() || stream->write(stream, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close comes first in the condition so that the stream is closed even after a failed write.
  ok = stream->close(stream) == 0 && ok;
  return ok;
}

bool WriteTileFiles(const Tile& tile, const std::string& path, const std::string& auxFeaturesPath) {
  EncodedTile encoded;
  // Encoding finishes before a file is opened, so a tile that cannot be encoded creates none. A
  // later write failure leaves the files already written.
  if (!EncodeTile(tile, &encoded) || !WriteBytes(path, encoded.main)) return false;
  if (tile.version == 6 && (tile.flags & kMBTFlagAuxGeometry)) {
    std::string geometryPath;
    if (!MBTAuxGeometryPath(path, &geometryPath) || !WriteBytes(geometryPath, encoded.geometry)) return false;
  }
  // With an empty path the gathered aux strings are dropped, though the tile still holds their
  // offsets.
  if (!auxFeaturesPath.empty() && !WriteBytes(auxFeaturesPath, encoded.aux)) return false;
  return true;
}

}  // namespace mbt
