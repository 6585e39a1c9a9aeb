/*
 * Renders a tile as text from two sides, the written model and the container filled by loading, so
 * that a test can compare two strings. DumpData prints what it finds, while DumpModel has to
 * predict what loading does to tags, coordinates, bounds and members. Points, paths and bounds go
 * through the same formatters on both sides. Tags have a formatter per side, and the two must
 * agree character for character, so a change of format in one needs the same change in the other.
 * SourceNames supplies the list order that makes both texts line up.
 */
#include "tests/data/TileTestSupport.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "data/Director.h"
#include "data/MBTReader.h"

namespace tiletest {
namespace {

void AddKey(MetadataSet* set, uint16_t id, const char* name, int type,
            std::vector<std::pair<uint16_t, const char*>> values = {}) {
  auto key = std::make_unique<MetadataKey>();
  key->id = id;
  key->names = {name};
  key->type = type;
  // A key given no values is left without a table rather than with an empty one.
  if (!values.empty()) {
    key->values = std::make_unique<MetadataKeyTable>();
    for (auto [code, value] : values) {
      auto v = std::make_unique<MetadataKey>();
      v->id = code;
      v->names = {value};
      key->values->Add(std::move(v));
    }
  }
  set->AddKey(std::move(key));
}

std::string Point(Vec2Ci p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// A count of 0 gives "[]" and reads no point, so the pointer may be null then.
std::string PathText(const Vec2Ci* points, uint64_t count) {
  std::string text = "[";
  for (uint64_t i = 0; i < count; ++i) text += Point(points[i]);
  return text + "]";
}

// Splits the word into four 16-bit fields, lowest first: 0x0004000300020001 gives "b1,2,3,4". The
// last field needs no mask because the shift fills with zeros.
std::string Bounds(uint64_t packed) {
  std::ostringstream out;
  out << "b" << (packed & 0xffff) << "," << (packed >> 16 & 0xffff) << "," << (packed >> 32 & 0xffff) << ","
      << (packed >> 48);
  return out.str();
}

std::string LoadedTags(const feature_set_t* set, const MetadataSet* schema) {
  std::string text = "{";
  for (unsigned i = 0; i < set->count; ++i) {
    const feature_t tag = set->tags[i];
    if (i) text += " ";
    text += std::to_string(tag.key) + "=";
    // The tag does not tell which member of its value is set, so the key's type in the schema
    // decides. Without a schema, or with a type not tested below, the value is read as a string
    // pointer.
    int type = schema ? schema->GetKeyType(tag.key) : kKeyTypeNone;
    if (type == kKeyTypeEnum || type == kKeyTypeInteger) {
      text += std::to_string(tag.value.i);
    } else if (type == kKeyTypeAux) {
      const feature_aux_t* aux = tag.value.aux;
      // Three states are kept apart in the text: no aux record, a record whose bytes are not there
      // yet, and a record with data.
      if (!aux) {
        text += "aux(null)";
      } else if (!aux->data) {
        text += "aux(unloaded)";
      } else {
        // The last byte counted in size is left out, so a size of 4 prints three characters. Size
        // 0 is caught first, since 0 - 1 would turn into a huge length.
        text += "aux'" + std::string(aux->data, aux->size ? aux->size - 1 : 0) + "'";
      }
    } else {
      text += tag.value.str ? "'" + std::string(tag.value.str) + "'" : "(null)";
    }
  }
  return text + "}";
}

std::string ModelTags(mbt::TagList tags, bool sorted, int version) {
  // The list was passed by value, so sorting leaves the model untouched. A stable sort keeps tags
  // with equal keys in written order: keys 7, 3, 7 become 3, 7, 7 with the same 7 still ahead.
  if (sorted) std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  std::string text = "{";
  for (size_t i = 0; i < tags.size(); ++i) {
    const mbt::Tag& tag = tags[i];
    if (i) text += " ";
    text += std::to_string(tag.key) + "=";
    switch (tag.form) {
      case mbt::ValueForm::kNumber:
        text += std::to_string(tag.number);
        break;
      case mbt::ValueForm::kString:
        text += "'" + tag.text + "'";
        break;
      case mbt::ValueForm::kAux:
        text += version == 0 ? "aux(null)" : "aux'" + tag.text + "'";
        break;
    }
  }
  return text + "}";
}

}  // namespace

MetadataSet* Schema() {
  auto* set = new MetadataSet("mbt_test");
  AddKey(set, kHighway, "highway", kKeyTypeEnum, {{2, "primary"}, {5, "residential"}});
  AddKey(set, kLevel, "level", kKeyTypeInteger);
  AddKey(set, kName, "name", kKeyTypeString);
  AddKey(set, kNameEn, "name:en", kKeyTypeString);
  AddKey(set, kArticle, "article", kKeyTypeAux);
  AddKey(set, kRole, "role", kKeyTypeEnum, {{1, "outer"}, {2, "inner"}, {3, "platform"}});
  return set;
}

std::vector<std::string> SourceNames(const mbt::Tile& tile) {
  std::vector<std::string> names;
  for (const mbt::Section& section : tile.sections) names.push_back(section.name);
  return names;
}

std::string DumpData(const VectorMapData& data, const std::vector<std::string>& sources) {
  // Where each object sits, to name relation members.
  std::map<const map_obj_t*, std::string> where;
  // This pass over the lists must finish before printing starts, because a relation may refer to
  // an object in a list that is printed later.
  for (const std::string& name : sources) {
    const data_source_t* source = find_ds(name);
    const map_obj_list_t* list = source ? data.lists[source->id] : nullptr;
    for (uint32_t i = 0; list && i < list->count; ++i) where[list->objects[i]] = name + "#" + std::to_string(i);
  }
  std::ostringstream out;
  for (const std::string& name : sources) {
    const data_source_t* source = find_ds(name);
    const map_obj_list_t* list = source ? data.lists[source->id] : nullptr;
    // An unknown source or an absent list prints "missing", which differs from an empty list with
    // its count of 0. DumpModel has no such text, so an absent list makes the comparison fail.
    if (!list) {
      out << name << " missing\n";
      continue;
    }
    out << name << " " << list->count << "\n";
    for (uint32_t i = 0; i < list->count; ++i) {
      const map_obj_t* obj = list->objects[i];
      out << "  " << LoadedTags(obj->features, data.metadata.get());
      // The kind decides which struct the object is cast to, so a cast is valid only inside its
      // own case.
      switch (MapObjectKind(obj)) {
        case 0:
          out << " " << Point(static_cast<const poi_t*>(obj)->pt);
          break;
        case 1: {
          auto* way = static_cast<const way_t*>(obj);
          out << " " << Bounds(way->bounds);
          // A way holds either one path in place or separate outer and inner lists; the path
          // member is read only in the first case.
          if (!WayHasPathLists(way)) {
            out << " single" << PathText(way->path.points, way->path.count);
          } else {
            out << " outer";
            for (unsigned p = 0; p < WayOuterPathCount(way); ++p)
              out << PathText(WayOuterPaths(way)[p].points, WayOuterPaths(way)[p].count);
            out << " inner";
            for (unsigned p = 0; p < WayInnerPathCount(way); ++p)
              out << PathText(WayInnerPaths(way)[p].points, WayInnerPaths(way)[p].count);
          }
          break;
        }
        case 2: {
          auto* rel = static_cast<const rel_t*>(obj);
          out << " members";
          for (uint32_t m = 0; m < rel->count; ++m) {
            const rel_member_t member = rel->members[m];
            auto it = where.find(member.obj);
            // A member that is in none of the named lists prints as "?", so pass the sources that
            // hold the members as well.
            out << " " << (it == where.end() ? "?" : it->second) << "/" << member.role;
          }
          break;
        }
        default:
          out << " no-kind";
      }
      out << "\n";
    }
  }
  return out.str();
}

std::string DumpModel(const mbt::Tile& tile, const tile_descriptor_t& requested) {
  std::ostringstream out;
  for (const mbt::Section& section : tile.sections) {
    out << section.name << " " << section.objects.size() << "\n";
    for (const mbt::Object& obj : section.objects) {
      // Version 0 objects carry their own tags; otherwise the object holds an index into the tag
      // sets of its section. The 6 passed below just means "not version 0" to ModelTags.
      if (tile.version == 0) {
        out << "  " << ModelTags(obj.tags, true, 0);
      } else {
        out << "  " << ModelTags(section.tagSets.at(obj.tagSet).tags, false, 6);
      }
      if (section.kind == 0) {
        out << " " << Point(obj.point);
      } else if (section.kind == 1) {
        // Snaps a copy of the path to the section's grid. Points of kind 0 are printed above
        // without this step.
        auto quantized = [&](const std::vector<Vec2Ci>& path) {
          std::vector<Vec2Ci> q;
          for (Vec2Ci p : path) q.push_back(mbt::QuantizePoint(p, section.shift));
          return q;
        };
        Bounds2Ci box = Bounds2Ci::Empty();
        for (const auto& path : obj.outer)
          for (Vec2Ci p : quantized(path)) box.Extend(p);
        // Bounds from the model count only in version 6 with the flag set. In that case an object
        // without bounds of its own gets them packed against the tile's own descriptor; otherwise
        // they are packed against the requested tile. The box covers the snapped outer paths, not
        // the inner ones.
        const bool stored = tile.version == 6 && (tile.flags & kMBTFlagWarpedBounds);
        uint64_t bounds = stored && obj.bounds ? *obj.bounds : PackTileBounds(stored ? tile.tile : requested, box);
        out << " " << Bounds(bounds);
        // Has to match the choice WayHasPathLists reports: one outer path, or none, prints as
        // "single", while a single outer path with an inner one prints as lists.
        if (obj.inner.empty() && obj.outer.size() <= 1) {
          auto q = obj.outer.empty() ? std::vector<Vec2Ci>{} : quantized(obj.outer[0]);
          out << " single" << PathText(q.data(), q.size());
        } else {
          out << " outer";
          for (const auto& path : obj.outer) {
            auto q = quantized(path);
            out << PathText(q.data(), q.size());
          }
          out << " inner";
          for (const auto& path : obj.inner) {
            auto q = quantized(path);
            out << PathText(q.data(), q.size());
          }
        }
      } else {
        out << " members";
        for (const mbt::Member& member : obj.members) {
          // Section numbers start at 1 and 0 marks a dropped member, which leaves no trace in the
          // text. Section 2 with index 3 prints the name of sections[1] followed by "#3".
          if (member.section == 0) continue;
          out << " " << tile.sections.at(member.section - 1).name << "#" << member.index << "/"
              << unsigned{member.role};
        }
      }
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace tiletest
