/*
 * Collects the map features around a centre from the tiles of the searchable maps, filters them by
 * the typed words and turns a chosen result back into its map object. collectResults hands tiles
 * to parallel workers, which run CollectTile and append to _allResults and stores_ under lock_. A
 * result carries its position, its name and a packed payload of indexes into those stores.
 * filterResults puts a copy of the stores into the set it fills, and rows are read against that
 * copy. Recovery finds the tile again from the position and the object from its index, so it has
 * to filter the tile as the collection did.
 */
#include "app/search/screens/NearbyResultsManager.h"

#include <algorithm>
#include <cstring>
#include <semaphore>
#include <unordered_map>
#include <unordered_set>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/base/NameTransliteration.h"
#include "app/base/String+NSStringExtras.h"
#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/MapDataset.h"
#include "app/objects/PlaceTypes.h"
#include "app/objects/TextBuffer.h"
#include "app/search/SearchWordList.h"
#include "app/settings/AppServices.h"
#include "data/Director.h"
#include "data/Features.h"
#include "data/LocalizedFeature.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/String.h"

namespace {

// The three parts of a result's 64-bit payload. objectAndSource holds the object's index in its
// upper 24 bits and, in the low 8, an index into NearbyStores::dsds, not the number of the source
// itself.
struct Payload {
  uint32_t objectAndSource;
  uint16_t description;
  uint16_t icon;
};

// Object 5, dsds 2, description 3 and icon 1 give 0x0001000300000502. The object index is shifted
// within 32 bits, so it must stay below 2^24.
uint64_t PackPayload(uint32_t object, uint8_t dsds, uint16_t description, uint16_t icon) {
  return uint64_t((object << 8) | dsds) | uint64_t(description) << 32 | uint64_t(icon) << 48;
}

Payload UnpackPayload(uint64_t value) { return {uint32_t(value), uint16_t(value >> 32), uint16_t(value >> 48)}; }

// Matches the exact name; a source without a name is not skipped.
bool IsSkippedSource(const char* name) {
  static const char* const kSkipped[] = {"osm_address", "osm_symbols", "osm_admin", "osm_transit_stop_areas"};
  return name && std::any_of(std::begin(kSkipped), std::end(kSkipped),
                             [&](const char* skipped) { return std::strcmp(name, skipped) == 0; });
}

// A way category lists a street cut into many ways once: equal by category text, icon
// and name, whatever the position.
struct WayKey {
  uint16_t description;
  uint16_t icon;
  std::u16string name;
  friend bool operator==(const WayKey&, const WayKey&) = default;
};
// Equality decides whether two ways are the same, so a clash of hashes costs time but merges
// nothing. The multiplication spreads the two small indexes over the whole word before they meet
// the name's hash.
struct WayKeyHash {
  size_t operator()(const WayKey& key) const {
    return std::hash<std::u16string>()(key.name) ^ (size_t(key.description) << 16 | key.icon) * 0x9e3779b97f4a7c15ull;
  }
};

// A point or a way as the list shows it: its source, where it is and its tags. Two
// objects alike in all three (the same feature in two searchable maps, or a feature
// the map holds twice) would be two identical rows.
struct PlacedKey {
  // The source's number without its provider: that is what lets the same feature from two maps
  // compare equal.
  uint8_t ds;
  uint32_t x, y;
  uint32_t tags;  // FeatureSet::Hash
  friend bool operator==(const PlacedKey&, const PlacedKey&) = default;
};
struct PlacedKeyHash {
  size_t operator()(const PlacedKey& key) const {
    return (uint64_t(key.x) << 32 | key.y) * 0x9e3779b97f4a7c15ull ^ (uint64_t(key.tags) << 8 | key.ds);
  }
};

// One qualifying object of a tile, found before the lock is taken. A relation carries
// its identity: its pieces in other tiles are the same result.
struct Candidate {
  uint8_t ds;
  // The place in the filtered list of source ds, which goes into the payload for recovery.
  uint32_t index;
  Vec2Ci position;
  std::u16string name;
  std::string description;
  uint32_t tags;
  std::string relation;
};

// Keys that say how the map's data is put together (a relation's kind, a boundary's
// level), not what a place is.
constexpr const char* kStructuralKeys[] = {"type", "admin_level"};

// Whether the type text is one of those keys' texts ("Multilinestring", "Collection",
// "Admin level: 10"), which mean nothing to whoever reads the list.
bool IsStructuralTypeText(const feature_set_t* tags, std::string_view text) {
  const MetadataSet* schema = FeatureSetSchema(tags);
  if (!schema || !tags->tags || text.empty()) return false;
  for (const char* name : kStructuralKeys) {
    // Key 0 means that this map's schema doesn't know the name.
    const uint16_t key = schema->FindKey(name);
    if (!key) continue;
    for (uint8_t i = 0; i < tags->count; ++i) {
      feature_t tag;
      std::memcpy(&tag, &tags->tags[i], sizeof tag);  // packed: read by copy
      if (tag.key != key) continue;
      int itemType;
      TextBuffer label, value;
      if (!GetFeatureDisplayText(schema, tag, &itemType, &label, &value, true)) continue;
      const std::string_view shown(value.data(), value.size());
      // The type text may be the bare value or the value behind its label, so both forms are
      // compared: label "Admin level" with value "10" matches "10" as well as "Admin level: 10".
      const std::string labelled = std::string(label.data(), label.size()) + ": " + std::string(shown);
      if (text == shown || text == labelled) return true;
    }
  }
  return false;
}

// The point inside the box nearest to p.
Vec2Ci Clamped(Vec2Ci p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  // Both corners belong to the box, and the first must not exceed the second on either axis, as
  // std::clamp requires.
  return {std::clamp(p.x, x0, x1), std::clamp(p.y, y0, y1)};
}

}  // namespace

// The lookup side of the collection, used under lock_. It holds positions in stores_ and
// _allResults, so it is thrown away whenever they are.
struct NearbyResultsManager::Index {
  std::unordered_map<std::string, uint16_t> descriptions;
  std::unordered_set<WayKey, WayKeyHash> ways;
  // The points and ways taken, and each relation's result by the relation's text
  // identity.
  std::unordered_set<PlacedKey, PlacedKeyHash> placed;
  // A position in _allResults and not a pointer, because the vector moves its elements as it
  // grows.
  std::unordered_map<std::string, size_t> relations;
};

// The query as it stood when the collection began, shared read-only by the workers. A radius of 0
// leaves the area as the limit, and a negative type means objects of every kind.
struct NearbyResultsManager::Search {
  double radius = 0;
  Bounds2Cd area;
  Vec2Cd center;
  DistanceFilter drop;
  int8_t type = -1;
  const Filter* filter = nullptr;
  bool poiOnly = false;
};

NearbyResultsManager::NearbyResultsManager()
    : ResultsManager("NearbyResultsManager"), index_(std::make_unique<Index>()) {}

// Defined here because unique_ptr can delete an Index only where its full definition is known.
NearbyResultsManager::~NearbyResultsManager() = default;

// Stores and index are replaced in one locked step: an old index entry would point a new result at
// a description that is no longer there.
void NearbyResultsManager::clearResults() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stores_ = {};
    index_ = std::make_unique<Index>();
  }
  ResultsManager::clearResults();
}

size_t NearbyResultsManager::collectedResultCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return _allResults.size();
}

// Returns a copy, so the caller can read it without the lock while workers go on adding.
NearbyStores NearbyResultsManager::collectedStores() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stores_;
}

// Reads the copy that belongs to the displayed set, not stores_, which a newer collection may have
// emptied or refilled with other indexes. A set without stores gives an empty one, so the lookups
// below find nothing.
const NearbyStores& NearbyResultsManager::displayStores() const {
  static const NearbyStores kNone;
  const auto& stores = displaySet().payloadStores;
  return stores ? *static_cast<const NearbyStores*>(stores.get()) : kNone;
}

// The providers are taken before the base class reloads, as collectResults works from the list
// stored here.
void NearbyResultsManager::reloadData() {
  takeProviders();
  ResultsManager::reloadData();
}

// The list is built before the lock is taken, which keeps the locked part down to a move.
void NearbyResultsManager::takeProviders() {
  const NearbyCategory* category = currentCategory_;
  std::vector<RefPtr<DataProvider>> providers = searchableProviders(category ? category->tag : std::string());
  std::lock_guard<std::mutex> guard(lock_);
  providers_ = std::move(providers);
}

// An empty tag accepts any searchable dataset; otherwise the dataset must carry the tag as well.
// Without a manifest or an active activity the list is empty and a collection finds no tiles.
std::vector<RefPtr<DataProvider>> NearbyResultsManager::searchableProviders(const std::string& tag) const {
  std::vector<RefPtr<DataProvider>> providers;
  std::shared_ptr<DataManifest> manifest = sharedAppDelegate().manifest();
  std::shared_ptr<DataActivity> activity = manifest ? manifest->activeActivity() : nullptr;
  if (!activity) return providers;
  for (const std::shared_ptr<Dataset>& dataset : activity->providerDatasets()) {
    if (!dataset->isAvailable() || !dataset->hasTag("searchable")) continue;
    if (!tag.empty() && !dataset->hasTag(tag)) continue;
    auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
    if (map && map->provider()) providers.push_back(map->provider());
  }
  return providers;
}

RefPtr<MapData> NearbyResultsManager::cachedDataForTile(const TileID& tile) const {
  MapView* map = sharedAppDelegate().mapView();
  return map ? map->getCachedDataForTileID(tile) : nullptr;
}

// Returns one entry per object in the same order, null ones included, so the caller can pair them
// by index. Off the main thread it blocks until the main queue has answered, so it must not be
// called with lock_ held: the main thread may be waiting for that lock.
std::vector<std::shared_ptr<ui::Image>> NearbyResultsManager::imagesForObjects(
    const std::vector<const map_obj_t*>& objects) const {
  std::vector<std::shared_ptr<ui::Image>> images;
  auto ask = [&] {
    images.reserve(objects.size());
    for (const map_obj_t* object : objects) images.push_back(sharedAppDelegate().imageForMapObj(object));
  };
  // A synchronous dispatch from the main thread to its own queue would never return, so the images
  // are asked for directly there.
  if (dispatch::isMainThread()) {
    ask();
  } else {
    dispatch::sync(dispatch::mainQueue(), ask);
  }
  return images;
}

// Must run off the main thread: it waits for workers that themselves wait on the main queue for
// their icons.
void NearbyResultsManager::collectResults() {
  Search search;
  search.radius = searchRadius();
  search.area = currentSearchBounds();
  search.center = mapCenter();
  search.drop = distanceFilterBlock();
  search.poiOnly = poiOnly_;
  if (const NearbyCategory* category = currentCategory_) {
    search.type = category->type;
    search.filter = category->filter.get();
  }
  std::vector<RefPtr<DataProvider>> providers;
  {
    // Works on a copy, so a later takeProviders can't change the list under the loop.
    std::lock_guard<std::mutex> guard(lock_);
    providers = providers_;
  }

  std::vector<TileID> tiles;
  for (const RefPtr<DataProvider>& provider : providers) {
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t tile) {
          tiles.emplace_back(tile, provider.get());
          return false;
        },
        search.area);
  }
  // Measures from the middle of the tile in world units. At zoom 10 a tile is 4194304 wide, so
  // column 3 has its middle at 14680064.5. The square of the distance is enough for sorting.
  auto centreDistance = [&](const TileID& id) {
    const uint32_t s = uint32_t(uint64_t(1) << (32 - id.tile.zoom));
    const double x = double(uint32_t(uint32_t(id.tile.x) * s + s / 2)) + 0.5 - search.center.x;
    const double y = double(uint32_t(uint32_t(id.tile.y) * s + s / 2)) + 0.5 - search.center.y;
    return x * x + y * y;
  };
  // Nearest tiles go first, so when the loop stops at kMaxResults it is mostly the far ones that
  // are left out.
  std::sort(tiles.begin(), tiles.end(),
            [&](const TileID& a, const TileID& b) { return centreDistance(a) < centreDistance(b); });

  auto self = std::static_pointer_cast<NearbyResultsManager>(shared_from_this());
  auto group = std::make_shared<dispatch::Group>();
  // Keeps at most kMaxWorkers tiles in progress. Waiting for a slot also paces the loop, so its
  // checks for cancelling and for the result count see what finished tiles have added instead of
  // queueing everything at once.
  auto slots = std::make_shared<std::counting_semaphore<kMaxWorkers>>(kMaxWorkers);
  for (const TileID& tile : tiles) {
    if (_collectionCanceling.load() != 0 || collectedResultCount() >= kMaxResults) break;
    slots->acquire();
    dispatch::async(group, dispatch::globalQueue(), [self, tile, &search, slots] {
      self->CollectTile(tile, search);
      slots->release();
    });
  }
  // Reached after a cancel too. The workers hold a reference to the local search, so this function
  // can't return before they are done.
  group->wait();
  std::lock_guard<std::mutex> guard(lock_);
  // CollectTile checks the limit once per source and several workers add in turn, so the list can
  // run past it and is cut here.
  if (_allResults.size() > kMaxResults) _allResults.resize(kMaxResults);
}

// Works in two steps: it reads the tile and gathers candidates without the lock, then merges them
// into the shared results under it. Slow loading and text work thus don't hold up the other
// workers.
void NearbyResultsManager::CollectTile(const TileID& id, const Search& search) {
  const tile_descriptor_t& t = id.tile;
  // The label points, even of a tile the map view holds: its ways are each tile's cut of
  // the way, while the label point is the whole way's, the same in every tile it crosses.
  MBTLoadContext context;
  context.tile = t;
  context.labelPointsOnly = true;
  RefPtr<VectorMapData> data = id.provider->LoadTile(context);
  if (!data) return;
  // A file without them gives whole paths (and clears the flag).
  const bool labelPoints = context.labelPointsOnly;
  const uint16_t nameKey = data->metadata ? data->metadata->FindKey("name") : 0;
  // Candidate indexes count in this filtered view. recoverObjectForResultUsingDSDSStore has to
  // apply the same filter and type, with 255 again standing for a negative type.
  RefPtr<VectorMapData> view =
      VectorMapData::CreateFiltered(data.get(), search.filter, search.type < 0 ? 255 : uint8_t(search.type));

  // Whether the tile reaches outside the search area, so its objects must pass the
  // distance test one by one.
  const double s = std::ldexp(1.0, 32 - t.zoom);
  const double x0 = t.x * s, y0 = t.y * s, x1 = (t.x + 1) * s - 1, y1 = (t.y + 1) * s - 1;
  bool partly;
  // A circle is convex, so four corners inside it prove the whole tile inside, and the test of
  // each object can be skipped.
  if (search.radius != 0) {
    auto outside = [&](double x, double y) {
      const double dx = x - search.center.x, dy = y - search.center.y;
      return dx * dx + dy * dy > search.radius * search.radius;
    };
    partly = outside(x0, y0) || outside(x1, y0) || outside(x0, y1) || outside(x1, y1);
  } else {
    const Bounds2Cd& b = search.area;
    partly = !(x0 >= b.b[0].x && y0 >= b.b[0].y && x1 <= b.b[1].x && y1 <= b.b[1].y);
  }
  // At zoom 0 the size 2^32 wraps to 0, and ux0 + size - 1 wraps to 4294967295, which is still the
  // right last unit.
  const uint32_t size = uint32_t(uint64_t(1) << (32 - t.zoom));
  const uint32_t ux0 = uint32_t(t.x) * size, uy0 = uint32_t(t.y) * size;
  const uint32_t ux1 = ux0 + size - 1, uy1 = uy0 + size - 1;

  // Everything that needs no shared store, outside the lock.
  std::vector<Candidate> candidates;
  std::vector<const map_obj_t*> objects;
  for (unsigned i = 0, count = std::min(ds_count(), MAX_SOURCES); i < count; ++i) {
    const data_source_t* source = ds_entry(i);
    if (!source || (search.poiOnly && source->kind != 0) || IsSkippedSource(source->name)) continue;
    const map_obj_list_t* list = view->lists[i];
    if (!list) continue;
    for (uint32_t j = 0; j < list->count; ++j) {
      const map_obj_t* object = list->objects[j];
      if (!object) continue;
      // Each feature is taken once, however many tiles it crosses: a point lies in one
      // tile, a way is taken in the tile that holds its label point, and the pieces of a
      // relation (which has no point of its own) are one result by identity, at the piece
      // nearest the map centre. A relation's piece is placed inside its tile, where the
      // recovery looks for it. Points and ways alike in source, place and tags are one
      // row (the same feature in two maps).
      Vec2Ci position{0, 0};
      std::string relation;
      if (source->kind == 0) {
        position = static_cast<const poi_t*>(object)->pt;
      } else if (source->kind == 1) {
        const auto* way = static_cast<const way_t*>(object);
        // With label points loaded, a single path's first point is the label point. A way made of
        // path lists, an empty path or a file without label points falls back to the computed
        // centre.
        position = labelPoints && !WayHasPathLists(way) && way->path.count > 0 ? way->path.points[0]
                                                                                : GetMapObjectCenter(object, &t);
      } else if (source->kind == 2) {
        position = Clamped(GetMapObjectCenter(object, &t), ux0, uy0, ux1, uy1);
      }
      if (partly && search.drop(position.x, position.y)) continue;
      // A position in a neighbouring tile is left for that tile to list. A relation passes, having
      // been clamped to this box.
      if (position.x < ux0 || position.x > ux1 || position.y < uy0 || position.y > uy1) continue;
      // A relation without an identity couldn't be joined with its other pieces, so it is left
      // out. This also means that an empty relation text marks a point or a way further down.
      if (source->kind == 2 && !FormatMapObjectId(object, &relation)) continue;
      std::string name = nameKey ? GetLocalizedFeatureText(object, nameKey) : "";
      if (!name.empty()) name = TransliterateName(name);
      TextBuffer type;
      GetPlaceTypeText(object->features, &type);
      std::string description(type.data(), type.size());
      if (IsStructuralTypeText(object->features, description)) description.clear();
      // An object without a name is listed under its type text; with neither there is nothing to
      // show. The structural texts were cleared above, so they can't become names here.
      if (name.empty()) {
        if (description.empty()) continue;
        name = description;
      }
      candidates.push_back({uint8_t(i), j, position, ns::toUTF16(name), std::move(description),
                            FeatureSet::Hash(object->features), std::move(relation)});
      // Kept in step with candidates, so that images[at] below belongs to candidates[at].
      objects.push_back(object);
    }
  }
  if (candidates.empty()) return;
  // Asked for before the lock is taken, as this call may wait for the main thread.
  std::vector<std::shared_ptr<ui::Image>> images = imagesForObjects(objects);

  std::lock_guard<std::mutex> guard(lock_);
  // Merging ways by name applies only to a category of ways; in a mixed list they stay apart
  // unless they are alike in place and tags.
  const bool ways = search.type == 1;
  size_t at = 0;
  while (at < candidates.size()) {
    const uint8_t ds = candidates[at].ds;
    // The candidates were gathered source by source, so equal ds values are adjacent and one
    // lookup of the provider and source serves the whole run.
    size_t end = at;
    while (end < candidates.size() && candidates[end].ds == ds) ++end;
    if (_allResults.size() >= kMaxResults) return;
    auto pair = std::find_if(stores_.dsds.begin(), stores_.dsds.end(), [&](const NearbyStores::DSDS& each) {
      return each.first == id.provider && each.second == ds;
    });
    // For a new pair this is the index it will get if it is added at the end of the run. It goes
    // into 8 bits of the payload, hence the kMaxDSDS limit.
    const size_t d = size_t(pair - stores_.dsds.begin());
    const bool newPair = pair == stores_.dsds.end();
    if (newPair && d >= kMaxDSDS) return;
    // Whether a result now uses d. A new pair is stored only in that case, so a run of nothing but
    // duplicates takes no entry.
    bool appended = false;
    for (; at < end; ++at) {
      Candidate& candidate = candidates[at];
      uint16_t description;
      auto known = index_->descriptions.find(candidate.description);
      if (known != index_->descriptions.end()) {
        description = known->second;
      } else {
        // Descriptions are stored once and referred to by a 16-bit index. When the store is full,
        // a candidate with a new text is dropped, while known texts still go through.
        if (stores_.descriptions.size() >= kMaxStoreEntries) continue;
        description = uint16_t(stores_.descriptions.size());
        index_->descriptions.emplace(candidate.description, description);
        std::u16string text = ns::toUTF16(candidate.description);
        stores_.descriptions.emplace_back(allocateName(text.data(), text.size()), text.size());
      }
      const std::shared_ptr<ui::Image>& image = images[at];
      // Compares image pointers, not pixels: two images that look alike but are separate objects
      // take two entries.
      auto found = std::find(stores_.icons.begin(), stores_.icons.end(), image);
      if (found == stores_.icons.end()) {
        // Icons that are new images every time would run the 16-bit index over.
        if (stores_.icons.size() >= kMaxStoreEntries) continue;
        stores_.icons.push_back(image);
        found = stores_.icons.end() - 1;
      }
      const uint16_t icon = uint16_t(found - stores_.icons.begin());
      // Relations skip this test, since their pieces are joined by identity below wherever they
      // lie.
      if (candidate.relation.empty() &&
          !index_->placed
               .insert({candidate.ds, uint32_t(candidate.position.x), uint32_t(candidate.position.y), candidate.tags})
               .second)
        continue;
      if (ways && !index_->ways.insert({description, icon, candidate.name}).second) continue;
      const uint64_t payload = PackPayload(candidate.index, uint8_t(d), description, icon);
      if (!candidate.relation.empty()) {
        // The stored position is that of the result pushed below, so nothing may be added to
        // _allResults in between.
        auto [taken, added] = index_->relations.emplace(std::move(candidate.relation), _allResults.size());
        if (!added) {
          result_t& kept = _allResults[taken->second];
          auto distance = [&](uint32_t x, uint32_t y) {
            const double dx = double(x) - search.center.x, dy = double(y) - search.center.y;
            return dx * dx + dy * dy;
          };
          if (distance(uint32_t(candidate.position.x), uint32_t(candidate.position.y)) < distance(kept.x, kept.y)) {
            // The nearer piece takes over position and payload together: recovery picks the tile
            // by the position and looks up the payload's index in that tile, so a mix of two
            // pieces would fetch a different object.
            kept.x = uint32_t(candidate.position.x);
            kept.y = uint32_t(candidate.position.y);
            kept.payload.value = payload;
            appended = true;
          }
          continue;
        }
      }
      result_t result;
      result.x = uint32_t(candidate.position.x);
      result.y = uint32_t(candidate.position.y);
      result.name = allocateName(candidate.name.data(), candidate.name.size());
      result.payload.value = payload;
      _allResults.push_back(result);
      appended = true;
    }
    // The payloads above already carry d. The lock has been held throughout, so no other worker
    // can have taken that place in the meantime.
    if (appended && newPair) stores_.dsds.emplace_back(id.provider, ds);
  }
}

// Fills the set with pointers into _allResults, so that vector must not grow or be cleared while
// the set is in use. The stores are copied so that the set's indexes keep their meaning after
// clearResults.
void NearbyResultsManager::filterResults(std::unique_ptr<ResultsSet> set) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    set->payloadStores = std::make_shared<const NearbyStores>(stores_);
  }
  const auto& stores = *static_cast<const NearbyStores*>(set->payloadStores.get());
  const std::string& words = preparedSearchString();
  if (words.empty()) {
    for (const result_t& r : _allResults) set->results.push_back(&r);
  } else {
    SearchWordList list(words.c_str());
    // Each description is matched once, not once per result: if it holds all the words, every
    // result with that description passes without a look at its name. The words must all be found
    // in one of the two texts, not spread over both.
    std::vector<bool> marked(stores.descriptions.size());
    bool anyMarked = false;
    for (size_t i = 0; i < marked.size(); ++i) {
      const std::u16string_view text = stores.descriptions[i];
      marked[i] = list.MatchesAll(text.data(), text.size());
      anyMarked |= marked[i];
    }
    for (const result_t& r : _allResults) {
      // A cancelled pass stops early but still hands over what it has, as filterResultsFinished is
      // called either way.
      if (_searchCanceling.load() != 0) break;
      const uint16_t description = UnpackPayload(r.payload.value).description;
      if (anyMarked && description < marked.size() && marked[description]) {
        set->results.push_back(&r);
        continue;
      }
      const char16_t* name = r.name ? r.name : u"";
      if (list.MatchesAll(name, std::char_traits<char16_t>::length(name))) set->results.push_back(&r);
    }
  }
  filterResultsFinished(std::move(set));
}

// Reads the index against the displayed stores, so the result has to come from the displayed set.
// An index outside the store counts as no text.
std::optional<std::string> NearbyResultsManager::descriptionForResult(const result_t* result) const {
  if (!result) return std::nullopt;
  const NearbyStores& stores = displayStores();
  const uint16_t index = UnpackPayload(result->payload.value).description;
  std::string text = index < stores.descriptions.size() ? ns::toUTF8(stores.descriptions[index]) : std::string();
  if (!text.empty()) return text;
  // A kind without a readable name: the category it is listed under names it, if any;
  // otherwise the row has no type line.
  std::string category = categoryTitle();
  if (category.empty()) return std::nullopt;
  return category;
}

// An "all" category goes by its parent's name. Without a category, a parent or a name the title is
// empty, and callers treat that as none.
std::string NearbyResultsManager::categoryTitle() const {
  const NearbyCategory* category = currentCategory_;
  if (category && category->isAll) category = category->parent;
  return category && !category->name.empty() ? LocalizedString("Category." + category->name) : std::string();
}

std::shared_ptr<ui::Image> NearbyResultsManager::imageForResult(const result_t* result) const {
  if (!result) return nullptr;
  const NearbyStores& stores = displayStores();
  const uint16_t index = UnpackPayload(result->payload.value).icon;
  return index < stores.icons.size() ? stores.icons[index] : nullptr;
}

// Recovers a single object, so the cached tile is dropped at once.
RefPtr<UserObject> NearbyResultsManager::userObjectForResult(const result_t* result) const {
  RefPtr<UserListing> listing = recoverObjectForResult(result);
  finalizeRecovery();
  return RefPtr<UserObject>(listing.get());
}

RefPtr<UserListing> NearbyResultsManager::recoverObjectForResult(const result_t* result) const {
  return recoverObjectForResultUsingDSDSStore(result, displayStores().dsds);
}

// Takes the store as an argument because the indexes may refer to the displayed set or to a
// collection that was never displayed. Returns null when the provider, the tile or the object
// can't be found.
RefPtr<UserListing> NearbyResultsManager::recoverObjectForResultUsingDSDSStore(
    const result_t* result, const std::vector<NearbyStores::DSDS>& store) const {
  if (!result) return nullptr;
  const Payload payload = UnpackPayload(result->payload.value);
  const size_t d = payload.objectAndSource & 0xff;
  if (d >= store.size() || !store[d].first) return nullptr;
  const RefPtr<DataProvider>& provider = store[d].first;
  const uint8_t ds = store[d].second;
  const Vec2Ci position{result->x, result->y};
  // The position alone leads back to the tile, which is why CollectTile lists an object only in
  // the tile that holds its position. A zoom of -1 means that the provider has no tile there.
  const tile_descriptor_t tile = provider->TileAtPoint(position);
  if (tile.zoom == uint32_t(-1)) return nullptr;

  const TileID id(tile, provider.get());
  RefPtr<VectorMapData> data;
  // The cache holds tiles already filtered for the current category, so results from one tile
  // share a single load and filtering. It must be cleared before another category's objects are
  // recovered.
  if (RefPtr<MapData> found = dataCache_.Find(id); found && found->kind == kMapDataVector) {
    data = RefPtr<VectorMapData>(static_cast<VectorMapData*>(found.get()));
  } else {
    RefPtr<VectorMapData> full;
    // A tile that the map view still holds saves a load; it is unfiltered, so it goes through the
    // same filter as a loaded one.
    if (RefPtr<MapData> cached = cachedDataForTile(id); cached && cached->kind == kMapDataVector) {
      full = RefPtr<VectorMapData>(static_cast<VectorMapData*>(cached.get()));
    } else {
      full = provider->LoadVectorTile(tile);
    }
    if (!full) return nullptr;
    const NearbyCategory* category = currentCategory_;
    const int8_t type = category ? category->type : -1;
    data = VectorMapData::CreateFiltered(full.get(), category ? category->filter.get() : nullptr,
                                         type < 0 ? 255 : uint8_t(type));
    dataCache_.Add(RefPtr<MapData>(data.get()));
  }
  const map_obj_list_t* list = ds < MAX_SOURCES ? data->lists[ds] : nullptr;
  const uint32_t index = payload.objectAndSource >> 8;
  if (!list || index >= list->count || !list->objects[index]) return nullptr;

  RefPtr<UserListing> listing(new UserListing);
  listing->InitIdentity(true);
  listing->location = position;
  listing->SetMapObject(list->objects[index]);
  return listing;
}

void NearbyResultsManager::finalizeRecovery() const { dataCache_.Clear(); }

// With the title "Cafes" and the search text "blue" the name is "Cafes: 'blue'"; without a
// category a general prefix takes the title's place. With neither it is empty, and the group is
// left unnamed.
std::string NearbyResultsManager::showAllGroupName() const {
  const std::optional<std::string>& text = searchText();
  const bool searching = text && !text->empty();
  std::string name = categoryTitle();
  if (name.empty() && searching) {
    name = LocalizedString("Search.Local.ShowAllSearchPrefix");
  }
  if (!name.empty() && searching) name += ": '" + *text + "'";
  return name;
}

// Uses the displayed results if there are any and otherwise runs a collection of its own first.
// Both ways end in finish on the main thread.
void NearbyResultsManager::recoverAllObjectsWithCompletion(std::function<void(RefPtr<UserGroup>)> completion) {
  // A group counts its references without atomics: the work queue's closure holds the
  // recovery, never the group, which is taken and let go on the main thread alone.
  struct Recovery {
    RefPtr<UserGroup> group;
    std::function<void(RefPtr<UserGroup>)> completion;
  };
  auto recovery = std::make_shared<Recovery>();
  recovery->group = RefPtr<UserGroup>(new UserGroup);
  recovery->group->InitIdentity(true);
  const std::string name = showAllGroupName();
  if (!name.empty()) recovery->group->setName(name.c_str());
  recovery->completion = std::move(completion);

  auto self = std::static_pointer_cast<NearbyResultsManager>(shared_from_this());
  // On the main thread: fills the group with what each result recovers and hands it on.
  auto finish = [self, recovery](const std::vector<NearbyStores::DSDS>& store,
                                  const std::vector<const result_t*>& results) {
    // Moved out so that the group ends its life on this thread, even if the last closure holding
    // the recovery is destroyed on the work queue. It also means that finish can run only once.
    RefPtr<UserGroup> group = std::move(recovery->group);
    const auto done = std::move(recovery->completion);
    // A result whose object isn't found is passed over, so the group can hold fewer entries than
    // the list.
    for (const result_t* result : results) {
      if (RefPtr<UserListing> listing = self->recoverObjectForResultUsingDSDSStore(result, store))
        group->AddChild(listing.get());
    }
    self->finalizeRecovery();
    if (done) done(group);
  };
  if (hasDisplayResults()) {
    cancelSearchWithCompletion([self, finish] {
      // Displayed results are read with the displayed stores, since their payloads index that
      // copy.
      RunOnMain([&] { finish(self->displayStores().dsds, self->getDisplayResults()); });
    });
    return;
  }
  takeProviders();
  cancelCollectionWithCompletion([self, finish] {
    RunOnMain([&] { self->discardResults(); });
    // Stays outside RunOnMain: the workers need the main queue free to fetch their icons.
    self->collectResults();
    RunOnMain([&] {
      // The collection is over, so the vector no longer moves and pointers to its elements hold.
      // No set has been displayed, so the stores come from the collection; that temporary copy
      // lives until finish returns.
      std::vector<const result_t*> collected;
      for (const result_t& result : self->_allResults) collected.push_back(&result);
      finish(self->collectedStores().dsds, collected);
    });
  });
}
