#include "tools/osm2mcts/Converter.h"

// GCC 12 at -O2 sees a string read past an empty region in the area builder's inlined
// copy of the relation's user name (a false alarm inside libosmium).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <osmium/area/assembler.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/object_pointer_collection.hpp>
#include <osmium/osm/area.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/object_comparisons.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/visitor.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/Polyline.h"
#include "base/StringUtil.h"
#include "base/WorldCoordinates.h"
#include "data/MBTReader.h"
#include "data/MetadataSet.h"
#include "tools/cli/CommandLine.h"
#include "tools/mbt_writer/MBTWriter.h"
#include "tools/mcts_index/DatasetFolder.h"
#include "tools/mcts_index/MCTSIndexLines.h"
#include "tools/mcts_index/Progress.h"
#include "tools/osm2mcts/Clip.h"
#include "tools/osm2mcts/Coastline.h"
#include "tools/osm2mcts/FeatureStore.h"
#include "tools/osm2mcts/OsmTags.h"
#include "tools/osm2mcts/PackedLocations.h"

namespace osm2mcts {
namespace {

namespace fs = std::filesystem;

// Lines and outlines reach 1/16 tile into the neighbouring tiles.
constexpr uint32_t kMarginShift = 4;

// A relation as the first pass reads it, resolved once every object is known.
struct RelationInput {
  mbt::TagList tags;
  Placement placement;
  struct Member {
    osmium::item_type type;
    int64_t ref;
    uint8_t role;
  };
  std::vector<Member> members;
};

bool ToWorld(const osmium::Location& location, Vec2Ci* out) {
  Vec2Cd p = LonLatToWorldCd(location.lon_without_check(), location.lat_without_check());
  if (std::isnan(p.x) || std::isnan(p.y)) return false;
  *out = {static_cast<unsigned>(p.x), static_cast<unsigned>(p.y)};
  return true;
}

void OrientRing(Points* ring, bool counterClockwise) {
  if (IsCounterClockwise({ring->data(), ring->size()}) != counterClockwise) std::reverse(ring->begin(), ring->end());
}

// Twice the area a ring encloses, exact for any world coordinates.
__int128 DoubleArea(const Points& ring) {
  __int128 sum = 0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum += static_cast<__int128>(ring[j].x) * ring[i].y - static_cast<__int128>(ring[i].x) * ring[j].y;
  }
  return sum < 0 ? -sum : sum;
}

// Whether the holes leave nothing of the outlines: drawn, such an area is no area at all.
bool CoveredByHoles(const std::vector<Points>& outer, const std::vector<Points>& inner) {
  if (inner.empty()) return false;
  __int128 outside = 0, holes = 0;
  for (const Points& ring : outer) outside += DoubleArea(ring);
  for (const Points& ring : inner) holes += DoubleArea(ring);
  return holes >= outside;
}

// Multipolygon relations made into areas; closed ways are the converter's own business.
class MultipolygonAreas : public osmium::relations::RelationsManager<MultipolygonAreas, false, true, false> {
 public:
  explicit MultipolygonAreas(const osmium::area::Assembler::config_type& config) : config_(config) {}

  bool new_relation(const osmium::Relation& relation) const {
    const char* type = relation.tags().get_value_by_key("type");
    if (!type || std::strcmp(type, "multipolygon") != 0) return false;
    return std::any_of(relation.members().cbegin(), relation.members().cend(),
                       [](const osmium::RelationMember& m) { return m.type() == osmium::item_type::way; });
  }

  void complete_relation(const osmium::Relation& relation) {
    std::vector<const osmium::Way*> ways;
    for (const auto& member : relation.members()) {
      if (member.ref() != 0) ways.push_back(this->get_member_way(member.ref()));
    }
    try {
      osmium::area::Assembler assembler{config_};
      if (!assembler(relation, ways, this->buffer())) ++failed_;
    } catch (const osmium::invalid_location&) {
      ++failed_;
    }
  }

  uint64_t failed() const { return failed_; }

 private:
  osmium::area::Assembler::config_type config_;
  uint64_t failed_ = 0;
};

// Objects' indices by their OpenStreetMap ids, for relations' members: appended while the
// input is read (under half the room of a hash map), put in order for the first lookup.
class IdTable {
 public:
  void Add(int64_t id, uint32_t index) {
    entries_.emplace_back(id, index);
    sorted_ = false;
  }

  std::optional<uint32_t> Find(int64_t id) {
    if (!sorted_) {
      std::sort(entries_.begin(), entries_.end());
      sorted_ = true;
    }
    auto found = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(id, uint32_t{0}));
    if (found == entries_.end() || found->first != id) return std::nullopt;
    return found->second;
  }

 private:
  std::vector<std::pair<int64_t, uint32_t>> entries_;
  bool sorted_ = true;
};

class Collector : public osmium::handler::Handler {
 public:
  Collector(const Options& options, const TagMapper& mapper, Report* report)
      : options_(options), mapper_(mapper), report_(report) {}

  FeatureStore features;
  bool auxTags = false;  // whether an object has a tag of the aux form
  IdTable nodeFeatures, wayFeatures, relationFeatures;
  std::vector<CoastlineWay> coastline;
  Bounds2Ci dataBounds = Bounds2Ci::Empty();

  void node(const osmium::Node& node) {
    ++report_->nodesRead;
    const osmium::Location location = node.location();
    Vec2Ci p;
    if (!location.valid() || !ToWorld(location, &p)) {
      ++report_->badNodes;
      return;
    }
    dataBounds.Extend(p);
    if (node.tags().empty()) return;
    std::optional<Feature> made = Start(node.tags(), 0);
    if (!made) return;
    Feature& f = *made;
    f.point = p;
    f.label = p;
    f.bounds.Extend(p);
    nodeFeatures.Add(node.id(), Add(std::move(*made)));
  }

  // A way naming nodes the input lacks (or that lie outside the world) is cut at them: the
  // runs of good nodes stay as its paths, an area loses its ring.
  void way(const osmium::Way& way) {
    ++report_->waysRead;
    std::vector<Points> runs(1);
    std::vector<std::vector<int64_t>> runIds(1);
    bool missing = false, bad = false;
    for (const osmium::NodeRef& ref : way.nodes()) {
      const osmium::Location location = ref.location();
      Vec2Ci p;
      if (!location.is_defined() || !location.valid() || !ToWorld(location, &p)) {
        (location.is_defined() ? bad : missing) = true;
        if (!runs.back().empty()) {
          runs.emplace_back();
          runIds.emplace_back();
        }
        continue;
      }
      if (!runs.back().empty() && runs.back().back() == p) {
        // A repeated position; its node still ends the run for joining coastlines.
        runIds.back().back() = ref.ref();
        continue;
      }
      runs.back().push_back(p);
      runIds.back().push_back(ref.ref());
    }
    report_->waysMissingNodes += missing;
    report_->waysBadNodes += bad;
    for (size_t i = runs.size(); i-- > 0;) {
      if (runs[i].size() < 2) {
        runs.erase(runs.begin() + static_cast<long>(i));
        runIds.erase(runIds.begin() + static_cast<long>(i));
      }
    }
    if (runs.empty()) {
      if (!missing && !bad) ++report_->shortWays;
      return;
    }
    const osmium::TagList& tags = way.tags();
    if (options_.sea && tags.has_tag("natural", "coastline")) {
      for (size_t i = 0; i < runs.size(); ++i) coastline.push_back({runIds[i], runs[i]});
    }
    if (tags.empty()) return;
    std::optional<Feature> made = Start(tags, 1);
    if (!made) return;
    Feature& f = *made;
    const bool whole = !missing && !bad;
    const bool closed = way.nodes().size() >= 4 && way.nodes().front().ref() == way.nodes().back().ref();
    if (closed && IsAreaWay(tags)) {
      if (!whole) return;
      f.area = true;
      runs[0].pop_back();
    }
    f.outer = std::move(runs);
    if (!Finish(&f)) return;
    wayFeatures.Add(way.id(), Add(std::move(*made)));
  }

  // Areas of multipolygon relations.
  void area(const osmium::Area& area) {
    std::optional<Feature> made = Start(area.tags(), 1);
    if (!made) return;
    Feature& f = *made;
    f.area = true;
    for (const osmium::OuterRing& outer : area.outer_rings()) {
      if (auto ring = Ring(outer)) f.outer.push_back(std::move(*ring));
      for (const osmium::InnerRing& inner : area.inner_rings(outer)) {
        if (auto ring = Ring(inner)) f.inner.push_back(std::move(*ring));
      }
    }
    if (!Finish(&f)) return;
    Add(std::move(*made));
  }

  // The sea as one area.
  void AddSea(Sea sea) {
    Feature f;
    f.source = kSourceSea;
    f.tags = mapper_.Map({{"natural", "water"}});
    f.area = true;
    f.outer = std::move(sea.outer);
    f.inner = std::move(sea.inner);
    if (Finish(&f)) Add(std::move(f));
  }

  void AddRelations(std::vector<std::pair<int64_t, RelationInput>>& relations) {
    // Indices first, so that relations can name each other in any order.
    uint32_t next = static_cast<uint32_t>(features.size());
    for (auto& [id, input] : relations) {
      if (input.tags.empty() || !Wanted(input.placement)) continue;
      relationFeatures.Add(id, next++);
    }
    for (auto& [id, input] : relations) {
      if (input.tags.empty() || !Wanted(input.placement)) continue;
      Feature f;
      f.source = input.placement.source;
      f.tags = std::move(input.tags);
      for (const RelationInput::Member& member : input.members) {
        IdTable& table = member.type == osmium::item_type::node  ? nodeFeatures
                         : member.type == osmium::item_type::way ? wayFeatures
                                                                 : relationFeatures;
        if (const std::optional<uint32_t> found = table.Find(member.ref)) f.members.push_back({*found, member.role});
      }
      Add(std::move(f));
    }
  }

 private:
  bool Wanted(const Placement& placement) const { return options_.detail < 0 || placement.minZoom <= options_.detail; }

  // An object of the kind with its data source and the tags the schema keeps; none when
  // the detail leaves it out or no tag is kept.
  std::optional<Feature> Start(const osmium::TagList& tags, int kind) const {
    const Placement placement = Classify(tags, kind);
    if (!Wanted(placement)) return std::nullopt;
    Feature f;
    f.tags = mapper_.Map(tags);
    if (f.tags.empty()) return std::nullopt;
    f.source = placement.source;
    return f;
  }

  template <typename TRing>
  std::optional<Points> Ring(const TRing& ring) const {
    Points points;
    for (const osmium::NodeRef& ref : ring) {
      Vec2Ci p;
      if (!ref.location().valid() || !ToWorld(ref.location(), &p)) return std::nullopt;
      if (points.empty() || !(points.back() == p)) points.push_back(p);
    }
    while (points.size() > 1 && points.front() == points.back()) points.pop_back();
    if (points.size() < 3) return std::nullopt;
    return points;
  }

  // Simplifies for the detail zoom, orients rings, sets bounds and label point; false
  // when nothing drawable is left.
  bool Finish(Feature* f) const {
    auto simplify = [&](std::vector<Points>* paths, size_t minimum, bool counterClockwise) {
      std::vector<Points> kept;
      for (Points& path : *paths) {
        if (options_.detail >= 0) {
          Path<unsigned int> p{path.data(), path.size()};
          SimplifyPolylineInPlace(&p, static_cast<unsigned>(options_.detail));
          path.resize(p.count);
        }
        if (path.size() < minimum) continue;
        if (f->area) OrientRing(&path, counterClockwise);
        kept.push_back(std::move(path));
      }
      *paths = std::move(kept);
    };
    simplify(&f->outer, f->area ? 3 : 2, true);
    simplify(&f->inner, 3, false);
    if (f->outer.empty()) return false;
    if (f->area && CoveredByHoles(f->outer, f->inner)) {
      ++report_->areasInHoles;
      return false;
    }
    for (const Points& path : f->outer) {
      for (Vec2Ci p : path) f->bounds.Extend(p);
    }
    // On the object, so inside a tile that holds it, and the same in every tile the
    // object is cut into.
    f->label = mbt::LabelPoint(f->outer);
    return true;
  }

  uint32_t Add(const Feature& f) {
    if (std::any_of(f.tags.begin(), f.tags.end(), [](const mbt::Tag& t) { return t.form == mbt::ValueForm::kAux; }))
      auxTags = true;
    return features.Add(f);
  }

  const Options& options_;
  const TagMapper& mapper_;
  Report* report_;
};

// One object cut for one tile.
struct Placed {
  uint32_t feature;
  std::vector<Points> outer;
  std::vector<Points> inner;
};

// The tiles of one zoom an object may touch: a box of columns and rows.
struct TileBox {
  uint32_t x0, y0, x1, y1;
  uint64_t count() const { return uint64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

class TileWriter {
 public:
  TileWriter(const Options& options, const FeatureStore& features, bool auxTags, fs::path folder,
             mcts::Progress* progress, Report* report)
      : options_(options), features_(features), report_(report), folder_(std::move(folder)), progress_(progress) {
    // A part no tile needs is left out of the dataset rather than written empty for
    // every tile (the index asks every tile for every part it names).
    for (uint32_t i = 0; i < features.size(); ++i) {
      const int kind = features.head(i).kind();
      if (kind == 1) ways_ = true;
      if (kind == 2) {
        relations_.push_back(i);
        relationMembers_.push_back(features.Members(i));
      }
    }
    auxFeatures_ = auxTags;
    auxGeometry_ = options.auxGeometry && ways_;
  }

  const std::vector<std::string>& indexLines() const { return indexLines_; }
  bool auxFeatures() const { return auxFeatures_; }
  bool auxGeometry() const { return auxGeometry_; }

  // How many tiles the objects touch at the zoom: the sum over the objects, or the box
  // round them all when that is less. The tiles written are no more.
  static uint64_t EstimateTiles(uint32_t zoom, const FeatureStore& features) {
    uint64_t sum = 0;
    std::optional<TileBox> all;
    for (uint32_t i = 0; i < features.size(); ++i) {
      const FeatureStore::Head& f = features.head(i);
      if (f.kind() == 2) continue;
      const TileBox box = Box(zoom, f);
      sum = box.count() > UINT64_MAX - sum ? UINT64_MAX : sum + box.count();
      if (!all) all = box;
      all = TileBox{std::min(all->x0, box.x0), std::min(all->y0, box.y0), std::max(all->x1, box.x1),
                    std::max(all->y1, box.y1)};
    }
    return all ? std::min(sum, all->count()) : 0;
  }

  bool Run(std::string* error) {
    // Every point and way looks for the tiles it touches at the data zoom.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> level;
    for (uint32_t i = 0; i < features_.size(); ++i) {
      const FeatureStore::Head& f = features_.head(i);
      if (f.kind() == 2) continue;
      ForEachTile(options_.zoom, f, [&](uint32_t x, uint32_t y) { level[{y, x}].push_back(i); });
    }
    // The index cuts the world down to the data zoom only where there is data.
    std::vector<tile_descriptor_t> dataTiles;
    for (const auto& entry : level)
      dataTiles.push_back(
          {options_.zoom, static_cast<int32_t>(entry.first.second), static_cast<int32_t>(entry.first.first)});
    indexLines_ = mcts::PyramidLines(options_.zoom, dataTiles);
    for (uint32_t zoom = options_.zoom; !level.empty(); ++zoom) {
      std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> next;
      uint32_t written = 0, cut = 0;
      uint64_t objects = 0, done = 0;
      // Dense tiles are cut into children that may be as dense (many large areas over
      // one spot), and so on down to the deepest zoom allowed.
      if (report_->tiles.size() + level.size() > options_.maxTiles) {
        *error = "cutting dense tiles down to zoom " + std::to_string(zoom) + " makes more than the limit of " +
                 std::to_string(options_.maxTiles) +
                 " tiles; choose a lower --max-zoom or a higher --max-objects, "
                 "or raise the limit with --max-tiles";
        return false;
      }
      progress_->Start("zoom " + std::to_string(zoom), level.size(), "tiles");
      for (auto& [key, candidates] : level) {
        progress_->Update(done++);
        const auto [y, x] = key;
        std::vector<std::vector<Placed>> sections(kSourceCount);
        const uint32_t count = Place(zoom, x, y, candidates, &sections);
        if (count == 0) {
          indexLines_.push_back(Line(zoom, x, y, -1));
          continue;
        }
        if (count > options_.maxObjects && zoom < options_.maxZoom) {
          indexLines_.push_back(Line(zoom, x, y, static_cast<int>(zoom) + 1));
          ++cut;
          ++report_->subdivided;
          tile_descriptor_t children[4];
          GetChildTiles({zoom, static_cast<int32_t>(x), static_cast<int32_t>(y)}, children);
          for (const tile_descriptor_t& child : children) {
            auto& list = next[{static_cast<uint32_t>(child.y), static_cast<uint32_t>(child.x)}];
            for (uint32_t f : candidates) {
              if (Touches(child.zoom, static_cast<uint32_t>(child.x), static_cast<uint32_t>(child.y),
                          features_.head(f)))
                list.push_back(f);
            }
          }
          continue;
        }
        if (!Write(zoom, x, y, &sections, error)) return false;
        ++written;
        objects += report_->tiles.back().pois + report_->tiles.back().ways + report_->tiles.back().relations;
      }
      std::string line = "zoom " + std::to_string(zoom) + ": " + std::to_string(written) + " tiles, " +
                         std::to_string(objects) + " objects";
      if (cut) line += ", " + std::to_string(cut) + " tiles cut into zoom " + std::to_string(zoom + 1);
      progress_->Line(line);
      level = std::move(next);
    }
    return true;
  }

 private:
  static std::string Line(uint32_t zoom, uint32_t x, uint32_t y, int next) {
    return mcts::TileLine({zoom, static_cast<int32_t>(x), static_cast<int32_t>(y)}, next);
  }

  static bool HoldsPoint(uint32_t zoom, uint32_t x, uint32_t y, Vec2Ci p) {
    tile_descriptor_t t = TileAtWorldPoint(zoom, p);
    return static_cast<uint32_t>(t.x) == x && static_cast<uint32_t>(t.y) == y;
  }

  static bool Touches(uint32_t zoom, uint32_t x, uint32_t y, const FeatureStore::Head& f) {
    if (f.kind() == 0) return HoldsPoint(zoom, x, y, f.point);
    return TileClipBox(zoom, x, y, kMarginShift).Intersects(f.bounds);
  }

  static TileBox Box(uint32_t zoom, const FeatureStore::Head& f) {
    if (f.kind() == 0) {
      tile_descriptor_t t = TileAtWorldPoint(zoom, f.point);
      return {static_cast<uint32_t>(t.x), static_cast<uint32_t>(t.y), static_cast<uint32_t>(t.x),
              static_cast<uint32_t>(t.y)};
    }
    const unsigned shift = 32 - zoom;
    const uint64_t margin = (uint64_t{1} << shift) >> kMarginShift;
    auto low = [&](unsigned c) { return static_cast<uint32_t>((c > margin ? c - margin : 0) >> shift); };
    auto high = [&](unsigned c) { return static_cast<uint32_t>(std::min<uint64_t>(c + margin, 0xffffffffu) >> shift); };
    return {low(f.bounds.b[0].x), low(f.bounds.b[0].y), high(f.bounds.b[1].x), high(f.bounds.b[1].y)};
  }

  template <typename Fn>
  static void ForEachTile(uint32_t zoom, const FeatureStore::Head& f, Fn fn) {
    const TileBox box = Box(zoom, f);
    for (uint32_t y = box.y0; y <= box.y1; ++y) {
      for (uint32_t x = box.x0; x <= box.x1; ++x) fn(x, y);
    }
  }

  // Cuts the candidates to the tile into their sections; the number of points and ways.
  uint32_t Place(uint32_t zoom, uint32_t x, uint32_t y, const std::vector<uint32_t>& candidates,
                 std::vector<std::vector<Placed>>* sections) const {
    const Bounds2Ci box = TileClipBox(zoom, x, y, kMarginShift);
    const Vec2Ci lo = box.b[0], hi = box.b[1];
    uint32_t count = 0;
    std::vector<Points> outer, inner;  // an object's whole geometry, to be cut
    for (uint32_t index : candidates) {
      const FeatureStore::Head& f = features_.head(index);
      Placed placed{index, {}, {}};
      if (f.kind() == 0) {
        if (!HoldsPoint(zoom, x, y, f.point)) continue;
      } else if (!box.Intersects(f.bounds)) {
        continue;
      } else if (box.Contains(f.bounds.b[0]) && box.Contains(f.bounds.b[1])) {
        features_.Geometry(index, &placed.outer, &placed.inner);
      } else if (f.area) {
        features_.Geometry(index, &outer, &inner);
        for (const Points& ring : outer) {
          Points clipped = ClipRing(ring, lo, hi);
          if (!clipped.empty()) placed.outer.push_back(std::move(clipped));
        }
        if (placed.outer.empty()) continue;
        for (const Points& ring : inner) {
          Points clipped = ClipRing(ring, lo, hi);
          if (!clipped.empty()) placed.inner.push_back(std::move(clipped));
        }
        // The tile lies in one of the area's holes.
        if (CoveredByHoles(placed.outer, placed.inner)) continue;
      } else {
        features_.Geometry(index, &outer, &inner);
        for (const Points& line : outer) {
          for (Points& piece : ClipPolyline(line, lo, hi)) placed.outer.push_back(std::move(piece));
        }
        if (placed.outer.empty()) continue;
      }
      (*sections)[f.source].push_back(std::move(placed));
      ++count;
    }
    return count;
  }

  bool Write(uint32_t zoom, uint32_t x, uint32_t y, std::vector<std::vector<Placed>>* sections, std::string* error) {
    mbt::Tile tile;
    tile.version = 6;
    tile.flags = (auxGeometry_ ? kMBTFlagAuxGeometry : 0) | (auxFeatures_ ? kMBTFlagAuxFeatures : 0);
    tile.tile = {zoom, static_cast<int32_t>(x), static_cast<int32_t>(y)};
    const uint8_t shift = static_cast<uint8_t>(zoom < 16 ? 16 - zoom : 0);
    TileCount count;
    count.tile = tile.tile;
    // Where each placed object ended up, for the members of relations.
    std::unordered_map<uint32_t, std::pair<uint8_t, uint32_t>> where;
    for (int s = 0; s < kSourceCount; ++s) {
      auto& placed = (*sections)[s];
      if (placed.empty()) continue;
      mbt::Section section;
      section.kind = static_cast<uint32_t>(SourceKind(static_cast<Source>(s)));
      section.name = SourceName(static_cast<Source>(s));
      section.shift = shift;
      const uint8_t number = static_cast<uint8_t>(tile.sections.size() + 1);
      for (Placed& p : placed) {
        const FeatureStore::Head& f = features_.head(p.feature);
        mbt::Object obj;
        obj.tags = features_.Tags(p.feature);
        obj.point = f.point;
        // The cut geometry belongs to this tile alone.
        obj.outer = std::move(p.outer);
        obj.inner = std::move(p.inner);
        obj.labelPoint = f.label;
        where[p.feature] = {number, static_cast<uint32_t>(section.objects.size())};
        section.objects.push_back(std::move(obj));
      }
      (section.kind == 0 ? count.pois : count.ways) += static_cast<uint32_t>(placed.size());
      tile.sections.push_back(std::move(section));
    }
    AddRelations(&tile, where, &count);
    for (mbt::Section& section : tile.sections) mbt::ShareTagSets(&section);

    char key[kTileKeyBufferSize];
    FormatTileKey(tile.tile, key, sizeof key);
    const fs::path stem = folder_ / key;
    const std::string path = stem.string() + ".mbt";
    const std::string aux = auxFeatures_ ? stem.string() + ".mat.gz" : std::string();
    if (!mbt::WriteTileFiles(tile, path, aux)) {
      *error = "cannot write " + path;
      return false;
    }
    mcts::DiskUse use;
    use.Add(path);
    if (auxGeometry_) use.Add(stem.string() + ".mgt.gz");
    if (auxFeatures_) use.Add(aux);
    count.bytes = use.bytes;
    report_->pois += count.pois;
    report_->ways += count.ways;
    report_->relations += count.relations;
    report_->bytes += use.bytes;
    report_->files += use.files;
    report_->allocated += use.allocated;
    report_->tiles.push_back(count);
    return true;
  }

  // The relations with a member in the tile, in one section after the others; a relation
  // that is a member of another counts once it is in the tile itself.
  void AddRelations(mbt::Tile* tile, std::unordered_map<uint32_t, std::pair<uint8_t, uint32_t>>& where,
                    TileCount* count) {
    std::vector<uint32_t> included;
    std::vector<bool> in(features_.size());
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t r = 0; r < relations_.size(); ++r) {
        const uint32_t i = relations_[r];
        const std::vector<MemberRef>& members = relationMembers_[r];
        if (in[i]) continue;
        bool any = std::any_of(members.begin(), members.end(),
                               [&](const MemberRef& m) { return where.count(m.feature) || in[m.feature]; });
        if (!any) continue;
        in[i] = true;
        included.push_back(i);
        changed = true;
      }
    }
    if (included.empty()) return;
    std::sort(included.begin(), included.end());
    const uint8_t number = static_cast<uint8_t>(tile->sections.size() + 1);
    for (uint32_t i = 0; i < included.size(); ++i) where[included[i]] = {number, i};
    mbt::Section section;
    section.kind = 2;
    section.name = SourceName(kSourceRelation);
    for (uint32_t index : included) {
      mbt::Object obj;
      obj.tags = features_.Tags(index);
      const size_t r =
          static_cast<size_t>(std::lower_bound(relations_.begin(), relations_.end(), index) - relations_.begin());
      for (const MemberRef& m : relationMembers_[r]) {
        auto found = where.find(m.feature);
        if (found == where.end()) continue;
        obj.members.push_back({m.role, found->second.first, found->second.second});
      }
      section.objects.push_back(std::move(obj));
    }
    count->relations = static_cast<uint32_t>(included.size());
    tile->sections.push_back(std::move(section));
  }

  const Options& options_;
  const FeatureStore& features_;
  Report* report_;
  fs::path folder_;
  mcts::Progress* progress_;
  bool ways_ = false, auxFeatures_ = false, auxGeometry_ = false;
  std::vector<uint32_t> relations_;
  std::vector<std::vector<MemberRef>> relationMembers_;  // of each of relations_
  std::vector<std::string> indexLines_;
};

// What reading the input makes.
struct Reading {
  Reading(const Options& options, const TagMapper& mapper, Report* report)
      : collector(options, mapper, report), multipolygons(AssemblerConfig()) {}

  static osmium::area::Assembler::config_type AssemblerConfig() {
    osmium::area::Assembler::config_type config;
    config.create_empty_areas = false;
    return config;
  }

  Collector collector;
  MultipolygonAreas multipolygons;
  std::vector<std::pair<int64_t, RelationInput>> relations;
  std::optional<Bounds2Cd> headerBox;
};

// Thrown when streamed input turns out not to be in order.
struct OutOfOrder {};

// Lets through objects in the order they are sorted in (nodes, ways, relations, each by
// id as libosmium orders them); throws OutOfOrder at the first that is not. An id twice
// counts as out of order: the sorted reading reports it.
class InOrder : public osmium::handler::Handler {
 public:
  void osm_object(const osmium::OSMObject& object) {
    const Key key{object.type(), object.id() > 0, object.positive_id()};
    if (last_ && !(*last_ < key)) throw OutOfOrder{};
    last_ = key;
  }

 private:
  using Key = std::tuple<osmium::item_type, bool, osmium::unsigned_object_id_type>;
  std::optional<Key> last_;
};

// What is left of a reader read whole, put in order (nodes, ways, relations, each by id).
struct SortedObjects {
  SortedObjects(osmium::io::Reader* reader, mcts::Progress* progress) {
    while (osmium::memory::Buffer buffer = reader->read()) {
      osmium::apply(buffer, objects);
      buffers.push_back(std::move(buffer));
      progress->Update(reader->offset());
    }
    reader->close();
    objects.sort(osmium::object_order_type_id_version());
  }

  std::vector<osmium::memory::Buffer> buffers;  // holding the objects
  osmium::ObjectPointerCollection objects;
};

osmium::io::File InputFile(const Options& options, const std::optional<std::string>& patched) {
  return patched ? osmium::io::File(patched->data(), patched->size(), "osm") : osmium::io::File(options.input);
}

// Reads the input into *reading: its relations first (kept, and put in order), then its
// nodes and ways, streamed past the handlers unless sortInMemory, in which case they are
// read whole and put in order first. False when streamed input is found out of order;
// *reading is then unusable.
bool ReadInput(const Options& options, const std::optional<std::string>& patched, bool sortInMemory,
               const TagMapper& mapper, Reading* reading, Report* report, mcts::Progress* progress) {
  // Multipolygons need their member ways listed before the ways come, and relations may
  // name each other in any order: the relations are few, and read first.
  {
    osmium::io::Reader reader(InputFile(options, patched), osmium::osm_entity_bits::relation,
                              osmium::io::read_meta::no);
    const osmium::Box box = reader.header().box();
    if (box.valid()) {
      reading->headerBox = Bounds2Cd{
          {{box.bottom_left().lon(), box.bottom_left().lat()}, {box.top_right().lon(), box.top_right().lat()}}};
    }
    progress->Start("reading relations", reader.file_size(), "bytes");
    SortedObjects relations(&reader, progress);
    for (const osmium::OSMObject& object : relations.objects) {
      ++report->relationsRead;
      const auto& relation = static_cast<const osmium::Relation&>(object);
      reading->multipolygons.relation(relation);
      if (relation.tags().has_tag("type", "multipolygon")) continue;
      RelationInput input;
      input.tags = mapper.Map(relation.tags());
      input.placement = Classify(relation.tags(), 2);
      for (const osmium::RelationMember& member : relation.members())
        input.members.push_back({member.type(), member.ref(), mapper.Role(member.role())});
      reading->relations.emplace_back(relation.id(), std::move(input));
    }
    reading->multipolygons.prepare_for_lookup();
  }

  PackedLocations positive, negative;
  osmium::handler::NodeLocationsForWays<PackedLocations, PackedLocations> locations(positive, negative);
  locations.ignore_errors();
  Collector& collector = reading->collector;
  auto& areas =
      reading->multipolygons.handler([&collector](osmium::memory::Buffer&& made) { osmium::apply(made, collector); });
  // Without versions, times and users, which nothing here reads.
  osmium::io::Reader reader(InputFile(options, patched), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way,
                            osmium::io::read_meta::no);
  progress->Start("reading", reader.file_size(), "bytes");
  if (sortInMemory) {
    SortedObjects sorted(&reader, progress);
    osmium::apply(sorted.objects.begin(), sorted.objects.end(), locations, collector, areas);
    return true;
  }
  // Item by item: applying a whole buffer would flush the areas made so far into the
  // objects at every buffer, where they come once at the end (or when many are waiting).
  InOrder inOrder;
  try {
    while (osmium::memory::Buffer buffer = reader.read()) {
      for (osmium::memory::Item& item : buffer) osmium::apply_item(item, inOrder, locations, collector, areas);
      progress->Update(reader.offset());
    }
  } catch (const OutOfOrder&) {
    return false;
  }
  reader.close();
  areas.flush();
  return true;
}

// Some tools write OpenStreetMap XML without the version on its <osm> element, which the
// reader insists on; such a file is read from memory with the version added.
std::optional<std::string> XmlWithVersion(const std::string& path) {
  if (!base::HasSuffix(path, ".osm", base::kIgnoreAsciiCase)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string head(65536, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  size_t open = head.find("<osm");
  while (open != std::string::npos && open + 4 < head.size() && head[open + 4] != '>' && head[open + 4] != '/' &&
         !std::isspace(static_cast<unsigned char>(head[open + 4])))
    open = head.find("<osm", open + 4);
  if (open == std::string::npos) return std::nullopt;
  size_t close = head.find('>', open);
  if (close == std::string::npos || head.substr(open, close - open).find("version") != std::string::npos)
    return std::nullopt;
  std::string whole = head;
  whole.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  whole.insert(open + 4, " version=\"0.6\"");
  return whole;
}

Bounds2Ci WorldBox(const Bounds2Cd& lonLat) {
  Vec2Ci lo = LonLatToWorldCi(lonLat.b[0].x, lonLat.b[0].y);
  Vec2Ci hi = LonLatToWorldCi(lonLat.b[1].x, lonLat.b[1].y);
  return {{lo, hi}};
}

// Why a conversion kept nothing, for the person who ran it.
std::string NothingKept(const Options& options, const Report& report) {
  if (report.nodesRead + report.waysRead + report.relationsRead == 0)
    return options.input +
           " holds no OpenStreetMap objects; nothing to convert (give --allow-empty for an empty dataset)";
  std::string why = "the tag schema keeps nothing of " + options.input + ": none of its " +
                    std::to_string(report.nodesRead) + " nodes, " + std::to_string(report.waysRead) + " ways and " +
                    std::to_string(report.relationsRead) + " relations has a tag the schema knows";
  if (options.detail >= 0) why += " and shows from view zoom " + std::to_string(options.detail) + " (--detail)";
  return why + " (give --allow-empty for an empty dataset)";
}

}  // namespace

bool Convert(const Options& options, Report* report, std::string* error) {
  *report = {};
  if (!options.schema) {
    *error = "no tag schema";
    return false;
  }
  if (options.zoom > kMaxTileZoom || options.maxZoom > kMaxTileZoom) {
    *error = "zoom levels run from 0 to 31";
    return false;
  }
  // Refused before the input is read: reading a large input takes a while.
  mcts::DatasetFolder output(options.outputDir, options.name, "osm2mcts");
  if (!output.Check(options.force, error)) return false;
  mcts::Progress progress(options.progress, options.progressBar);
  progress.Line("reading " + options.input);
  const TagMapper mapper(options.schema);
  const std::optional<std::string> patched = XmlWithVersion(options.input);
  // Streamed when the input is in order, as extracts nearly always are; read whole and put
  // in order when it is not, from the start again.
  std::unique_ptr<Reading> reading;
  try {
    for (const bool sortInMemory : {false, true}) {
      *report = {};
      reading = std::make_unique<Reading>(options, mapper, report);
      if (ReadInput(options, patched, sortInMemory, mapper, reading.get(), report, &progress)) break;
    }
  } catch (const std::exception& e) {
    *error = options.input + ": " + e.what();
    return false;
  }
  Collector& collector = reading->collector;
  MultipolygonAreas& multipolygons = reading->multipolygons;
  std::vector<std::pair<int64_t, RelationInput>>& relations = reading->relations;
  const std::optional<Bounds2Cd>& headerBox = reading->headerBox;
  multipolygons.for_each_incomplete_relation(
      [&](const osmium::relations::RelationHandle&) { ++report->brokenRelations; });
  report->brokenRelations += multipolygons.failed();

  if (options.sea && !collector.coastline.empty()) {
    Bounds2Ci box = options.box ? WorldBox(*options.box) : headerBox ? WorldBox(*headerBox) : collector.dataBounds;
    Sea sea = MakeSea(collector.coastline, box);
    report->coastlineGaps = sea.gaps;
    if (!sea.outer.empty()) collector.AddSea(std::move(sea));
  }
  collector.AddRelations(relations);
  progress.Line("read " + std::to_string(report->nodesRead) + " nodes, " + std::to_string(report->waysRead) +
                " ways, " + std::to_string(report->relationsRead) + " relations; " +
                std::to_string(collector.features.size()) + " objects kept");

  if (collector.features.empty() && !options.allowEmpty) {
    *error = NothingKept(options, *report);
    return false;
  }
  report->estimatedTiles = TileWriter::EstimateTiles(options.zoom, collector.features);
  if (report->estimatedTiles > options.maxTiles) {
    *error =
        cli::TooManyTiles("about " + std::to_string(report->estimatedTiles) + " tiles", options.zoom, options.maxTiles);
    return false;
  }
  if (!output.Begin(options.force, error)) return false;
  TileWriter writer(options, collector.features, collector.auxTags, output.tileFolder(), &progress, report);
  if (!writer.Run(error)) return false;
  if (report->tiles.empty() && !options.allowEmpty) {
    *error = "no tile holds anything of " + options.input + " (give --allow-empty for an empty dataset)";
    return false;
  }

  std::string versionLine = "4 mbt .mbt";
  if (writer.auxFeatures()) versionLine += " mbt_aux .mat.gz";
  if (writer.auxGeometry()) versionLine += " mbt_geom .mgt.gz";
  if (!mcts::WriteIndexFile(output.indexPath().string(), versionLine, writer.indexLines(), error)) return false;
  mcts::DiskUse rest;
  rest.Add(output.indexPath());
  rest.Add(output.tileFolder() / mcts::kDatasetMarker);
  report->files += rest.files;
  report->allocated += rest.allocated;
  return output.Commit(error);
}

void PrintSummary(const Report& report, std::ostream& out) {
  out << report.tiles.size() << " tiles, " << report.pois + report.ways + report.relations << " objects ("
      << report.pois << " points of interest, " << report.ways << " ways, " << report.relations << " relations)\n";
  out << report.files << " files, " << report.bytes << " bytes of tiles, " << mcts::FormatBytes(report.allocated)
      << " on disk\n";
  out << "skipped: " << report.badNodes << " nodes with bad coordinates, " << report.waysMissingNodes
      << " ways cut at missing nodes, " << report.waysBadNodes << " ways cut at bad nodes, " << report.shortWays
      << " ways of fewer than two points, " << report.brokenRelations << " broken relations, " << report.coastlineGaps
      << " coastline gaps, " << report.areasInHoles << " areas covered by their holes\n";
}

}  // namespace osm2mcts
