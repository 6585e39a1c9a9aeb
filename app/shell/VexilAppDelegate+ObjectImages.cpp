/*
 * Finds the icon, the map-cache label and the article text for a user's object or a place. Icons
 * start at imageForObject, which picks by kind and passes listings and places to their own
 * lookups; imageForObjectSize only rescales the result. For cache labels, a place's id path
 * becomes a JSON key, the settings turn the key into a status and the status becomes text, with
 * the same key, prefixed, naming the download group. Articles are looked up by name in the tile at
 * the listing's location. Hooks supply pin images, progress and tiles, and transit badges are kept
 * between calls.
 */
#include "app/shell/VexilAppDelegate+ObjectImages.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <utility>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/base/Uint32ArrayJSON.h"
#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManagement.h"
#include "app/datasets/DataManifest.h"
#include "app/objects/TransitBadges.h"
#include "app/routing/RouteHelper.h"
#include "app/search/PDBPlace.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIImage+Extras.h"
#include "base/Color.h"
#include "base/Logging.h"
#include "data/DataProvider.h"
#include "data/Director.h"
#include "data/MapData.h"
#include "data/PublicTransit.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kBadgeHeight = 32;
// The two small sizes answer size 0 in imageForObjectSize and the large one answers size 1.
constexpr ui::Size kPlaceSmallSize{16, 16};
constexpr ui::Size kListingSmallSize{22, 22};
constexpr ui::Size kLargeSize{32, 32};

std::string Lowered(const char* text) {
  std::string lowered = text ? text : "";
  // The cast matters for bytes above 127: where char is signed they would reach tolower as
  // negative values, for which its behaviour is undefined.
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// The object's colour text as a platform colour; the default tint when it does not read.
std::shared_ptr<const ui::Color> TintOf(const std::string& text) {
  // Both arms give a temporary string, and binding it to the reference keeps it alive to the end
  // of the function.
  const std::string& used = text.empty() ? std::string(object_images::kDefaultTint) : text;
  Color color;
  if (!color.Parse(used.data(), used.data() + used.size())) {
    color.Parse(object_images::kDefaultTint, object_images::kDefaultTint + std::strlen(object_images::kDefaultTint));
  }
  return ui::Color::colorWithRedGreenBlueAlpha(color.r, color.g, color.b, color.a);
}

std::shared_ptr<ui::Image> Tinted(const char* name, const std::string& color) {
  return cacheImageNamedTint(name, *TintOf(color));
}

// The tag of the key in the set, or null.
const feature_t* FindTag(const feature_set_t* features, uint16_t key) {
  // Key 0 stands for a key the schema does not have, so callers can pass the result of FindKey
  // straight in.
  if (!features || key == 0) return nullptr;
  for (uint8_t i = 0; i < features->count; ++i) {
    const feature_t* tag = &features->tags[i];
    if (tag->key == key) return tag;
  }
  return nullptr;
}

// Converts to double before subtracting, so far-apart coordinates cannot overflow an integer. No
// root is taken because the values are only compared: offsets 3 and 4 give 25.
double SquaredDistance(Vec2Ci a, Vec2Ci b) {
  const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
  return dx * dx + dy * dy;
}

}  // namespace

namespace object_images {

// Several modes share a picture: 1, 8 and 9 all give the bicycle. A mode not listed, such as 5,
// gets the general route marker.
std::string TransportImageName(int32_t mode) {
  switch (mode) {
    case 0:
      return "marker-transport-drive-fastest";
    case 1:
    case 8:
    case 9:
      return "marker-transport-bicycle";
    case 2:
    case 7:
      return "marker-transport-walk";
    case 3:
      return "marker-transport-line";
    case 64:
      return "marker-transport-drive-shortest";
    default:
      return "marker-route";
  }
}

// The order of the two tests lets a city climb twice, to its region and then to the region's
// parent. A city directly under a country stops after the first step. The result is null when a
// parent is missing.
const PDBPlace* ImagePlace(const PDBPlace* place) {
  if (place && place->type == PDBPlace::kCity) place = place->parent;
  if (place && place->type == PDBPlace::kRegion) place = place->parent;
  return place;
}

std::optional<std::string> PlaceImageName(const PDBPlace* place) {
  if (!place) return std::nullopt;
  if (place->type == PDBPlace::kWorld) return std::string(kWorldImage);
  place = ImagePlace(place);
  // Leaves are turned away here because the cast below is only valid for a place that is not a
  // leaf.
  if (!place || place->IsLeaf()) return std::nullopt;
  const char* code = static_cast<const PDBNonLeafPlace*>(place)->code();
  if (!code || !*code) return std::nullopt;
  if (place->type == PDBPlace::kCountry) return Lowered(code);
  // The prefix keeps continents apart from countries with the same letters: "AS" becomes "cas" for
  // a continent and "as" for a country.
  if (place->type == PDBPlace::kContinent) return "c" + Lowered(code);
  return std::nullopt;
}

// Both keys are looked up in the tile's own schema, so the caller passes the name as text and not
// a key number from the listing's schema. Sources are tried in order, and the first whose nearest
// match has an article decides the result.
std::optional<std::string> ArticleInTile(VectorMapData& data, const std::string& name, Vec2Ci near) {
  MetadataSet* schema = data.metadata.get();
  if (!schema) return std::nullopt;
  const uint16_t nameKey = schema->FindKey("name");
  const uint16_t articleKey = schema->FindKey("wiki_text");
  if (nameKey == 0 || articleKey == 0) return std::nullopt;
  bool loadedAux = false;
  for (unsigned ds = 0; ds < ds_count() && ds < MAX_SOURCES; ++ds) {
    const map_obj_list_t* list = data.lists[ds];
    // The cast to poi_t further down relies on this filter.
    if (ds_kind(ds) != 0 || !list) continue;
    // Places can share a name (two "Springfield"s in one tile): the one nearest the
    // listing is the listing's.
    const map_obj_t* chosen = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < list->count; ++i) {
      const map_obj_t* object = list->objects[i];
      const feature_t* tag = FindTag(object->features, nameKey);
      // The key's type is tested before the value is read as a string. The comparison is exact,
      // including case.
      if (!tag || schema->GetKeyType(nameKey) != kKeyTypeString || !tag->value.str || name != tag->value.str) continue;
      const double distance = SquaredDistance(static_cast<const poi_t*>(object)->pt, near);
      // Starting from infinity, the first match is always taken. With matches at squared distances
      // 100 and 25 the second replaces it, and on a tie the earlier one stays.
      if (distance < best) {
        best = distance;
        chosen = object;
      }
    }
    // If the nearest match has no article the search moves on to the next source; it does not try
    // a farther object of the same name.
    const feature_t* article = chosen ? FindTag(chosen->features, articleKey) : nullptr;
    if (!article || schema->GetKeyType(articleKey) != kKeyTypeAux || !article->value.aux) continue;
    const feature_aux_t* value = article->value.aux;
    // An article can be listed before its bytes are loaded. The load covers the tile and is tried
    // at most once per call, whatever the number of sources.
    if ((value->size == 0 || !value->data) && !loadedAux && data.provider) {
      loadedAux = true;
      // The value is tested again through the same pointer, because the load is expected to fill
      // it in place.
      if (data.provider->LoadAux(data) && (value->size == 0 || !value->data)) {
        LOG(INFO) << "Error: Unable to load article for wiki page: " << name;
      }
    }
    if (!value->data) return std::nullopt;
    // The length comes from the stored size, not from a terminator, so zero bytes at the end are
    // part of the text until the loop below drops them.
    std::string text(value->data, value->size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  return std::nullopt;
}

}  // namespace object_images

using namespace object_images;

// Progress and tiles get a default source when the caller gives none. imageForPin gets none, so
// pins have no image unless that hook is set.
ObjectImages::ObjectImages(DataManagement& data, Hooks hooks) : data_(data), hooks_(std::move(hooks)) {
  if (!hooks_.groupProgress) {
    hooks_.groupProgress = [](const std::string& group) {
      return DataDownloadManager::sharedManager()->getGroupProgress(group);
    };
  }
  if (!hooks_.articleTileAt) {
    hooks_.articleTileAt = [this](Vec2Ci point) { return data_.mapDataOfDatasetAt("ov_wiki", point, false); };
  }
}

ObjectImages::~ObjectImages() = default;

std::shared_ptr<ui::Image> ObjectImages::imageForObject(UserObject* object) {
  if (!object) return nullptr;
  // Switching on a plain integer lets kMeasureToolKind stand as a case beside the UK_ values.
  switch (int32_t(object->kind)) {
    case UK_GROUP:
      return ui::Image::named(kGroupImage);
    case UK_LISTING:
      return imageForMapObj(static_cast<UserListing*>(object)->mapObject());
    case UK_PIN:
      return hooks_.imageForPin ? hooks_.imageForPin(static_cast<UserPin*>(object)) : nullptr;
    case UK_ROUTE_SEG:
    case UK_TRACK_SEG:
      return ui::Image::named(kSegmentImage);
    case UK_ROUTE: {
      auto* route = static_cast<UserRoute*>(object);
      return Tinted(TransportImageName(route->EffectiveTransportOptions().mode).c_str(), route->color);
    }
    case UK_TRACK:
      return Tinted(kTrackImage, object->color);
    case UK_ROUTE_INST: {
      auto* instruction = static_cast<UserRouteInstruction*>(object);
      const UserRouteSegment* segment = instruction->segment.get();
      int movement = 0;
      // The sign is tested before the conversion to size_t, which would turn -1 into a huge index.
      // With no segment, or index 3 among three instructions, the movement stays 0 and its image
      // is used.
      if (segment && instruction->index >= 0 && size_t(instruction->index) < segment->instructions.size()) {
        movement = segment->instructions[size_t(instruction->index)].movementType;
      }
      return ui::Image::named(RouteHelper::imageNameForRouteInstructionMovementType(movement) + "-big");
    }
    case UK_PDB_PLACE:
      return imageForPDBPlace(static_cast<UserPDBPlace*>(object)->place.ref);
    case kMeasureToolKind:
      return ui::Image::named(kMeasureToolImage);
    default:
      return ui::Image::named(kDefaultImage);
  }
}

// Size 0 gives places 16 by 16 and listings 22 by 22; size 1 gives listings and route instructions
// 32 by 32. Other combinations return the image unscaled. A null object has already given a null
// image, so its kind is read only when it exists.
std::shared_ptr<ui::Image> ObjectImages::imageForObjectSize(UserObject* object, int64_t size) {
  std::shared_ptr<ui::Image> image = imageForObject(object);
  if (!image) return nullptr;
  std::optional<ui::Size> scaled;
  if (size == 0 && object->kind == UK_PDB_PLACE) scaled = kPlaceSmallSize;
  if (size == 0 && object->kind == UK_LISTING) scaled = kListingSmallSize;
  if (size == 1 && (object->kind == UK_LISTING || object->kind == UK_ROUTE_INST)) scaled = kLargeSize;
  return scaled ? scaleToSize(*image, *scaled) : image;
}

// A transit line gets a drawn badge, and other objects the category picture of the active
// activity. Whatever fails on the way ends in the missing-feature image, so only a null object
// gives null.
std::shared_ptr<ui::Image> ObjectImages::imageForMapObj(const map_obj_t* object) {
  if (!object) return nullptr;
  std::shared_ptr<ui::Image> image;
  if (IsRouteRelationObject(object)) {
    // One label is made on first use and set up again for each line, so its text and colour must
    // be read after ConfigureRouteBadge has run.
    if (!badge_) badge_ = MakeTransitLineBadgeLabel(kBadgeHeight);
    ConfigureRouteBadge(*badge_, object);
    // One image per line: lists compare icons by identity and index them in 16 bits.
    std::string key = badge_->text();
    double rgba[4] = {};
    if (auto colour = badge_->backgroundColor()) colour->getRedGreenBlueAlpha(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    // The key is the text and four colour components: an opaque red "12" becomes
    // "12/1.000000/0.000000/0.000000/1.000000". Lines with the same text but different colours
    // thus get separate images.
    for (double component : rgba) key += "/" + std::to_string(component);
    // The reference is to the slot in the cache, so the assignment below stores the image. If
    // drawing yields null the slot stays empty and the next call tries again.
    std::shared_ptr<ui::Image>& badge = badgeImages_[key];
    if (!badge) badge = imageFromViewSafeAndSlow(*badge_, true);
    image = badge;
  } else if (std::shared_ptr<DataManifest> manifest = data_.manifest()) {
    std::shared_ptr<DataActivity> activity = manifest->activeActivity();
    auto categories = activity ? std::dynamic_pointer_cast<CategoriesDataset>(activity->categoriesDataset()) : nullptr;
    if (categories) image = categories->categoryImageForFeatureSet(object->features);
  }
  return image ? image : ui::Image::named(kMissingFeatureImage);
}

std::shared_ptr<ui::Image> ObjectImages::imageForPDBPlace(const PDBPlace* place) {
  std::optional<std::string> name = PlaceImageName(place);
  // Past this point ImagePlace(place) cannot be null, since a name is only given when it is not;
  // the country test below depends on that.
  if (!name) return nullptr;
  std::shared_ptr<ui::Image> image = ui::Image::named(*name);
  // We ship flags for some countries only; the others show the grey flag rather than none.
  if (!image && ImagePlace(place)->type == PDBPlace::kCountry) image = ui::Image::named(kNoFlagImage);
  return image;
}

// A place whose id path is 4, 17 gets the JSON array of those two numbers as its key. A null place
// gets the key of an empty path.
std::string ObjectImages::mapCacheKeyForPDB(const PDBPlace* place) {
  llvm::SmallVector<uint32_t, 4> path;
  if (place) place->GetIdPath(&path);
  return Uint32ArrayToJSON(path.data(), path.size());
}

// A key of [4,17] gives the group PD_[4,17], the name under which progress is asked for.
std::string ObjectImages::networkGroupKeyForMapCacheKey(const std::string& key) { return "PD_" + key; }

std::string ObjectImages::networkGroupKeyForPDB(const PDBPlace* place) {
  return networkGroupKeyForMapCacheKey(mapCacheKeyForPDB(place));
}

int32_t ObjectImages::cacheStatusForPDB(const PDBPlace* place) const {
  if (!place || place->type == PDBPlace::kWorld) return MapCacheStatusNone;
  return SettingsManager::sharedManager()->mapCacheStatusForKey(mapCacheKeyForPDB(place));
}

// Climbs from the place itself to its ancestors and stops at the first non-zero status, so a city
// with none of its own inside a downloaded country counts as downloaded, and the nearest status
// wins over a farther one.
int32_t ObjectImages::cacheStatusRecursiveForPDB(const PDBPlace* place) const {
  for (; place; place = place->parent) {
    if (int32_t status = cacheStatusForPDB(place)) return status;
  }
  return MapCacheStatusNone;
}

std::optional<std::string> ObjectImages::cacheStatusLabelForPDB(const PDBPlace* place) const {
  return LabelForStatus(place, cacheStatusForPDB(place));
}

std::optional<std::string> ObjectImages::cacheStatusLabelRecursiveForPDB(const PDBPlace* place) const {
  return LabelForStatus(place, cacheStatusRecursiveForPDB(place));
}

std::optional<std::string> ObjectImages::LabelForStatus(const PDBPlace* place, int32_t status) const {
  using namespace std::string_view_literals;
  switch (status) {
    case MapCacheStatusDownloaded:
      return LocalizedString("MapData.Cached");
    case MapCacheStatusToDownload: {
      // Tested before progress is asked for, so without WiFi the label says the place waits for a
      // network even if part of it has arrived.
      if (!sharedAppDelegate().hasNetworkConnectionWiFi()) return LocalizedString("MapData.QueuedNoNetwork");
      const double progress = hooks_.groupProgress(networkGroupKeyForPDB(place));
      if (progress > 0) {
        // The fraction becomes a percentage with one decimal, so 0.425 is shown as 42.5%. A
        // progress of zero falls through to the plain queued label.
        return stringWithArgString(LocalizedString("MapData.DownloadingSublabel"), "%.1f%%"sv, progress * 100);
      }
      return LocalizedString("MapData.Queued");
    }
    case MapCacheStatusNone:
      // A continent without a status gets no label at all, while other places are told they are
      // not cached.
      if (place && place->type == PDBPlace::kContinent) return std::nullopt;
      return LocalizedString("MapData.NotCached");
    default:
      return std::nullopt;
  }
}

// Only tests that the tag is there and loads no tile, so a true answer does not promise that
// wikiTextForListing will find text.
bool ObjectImages::isWikiObject(UserObject* object) const {
  if (!object || object->kind != UK_LISTING) return false;
  const map_obj_t* mapObject = static_cast<UserListing*>(object)->mapObject();
  if (!mapObject) return false;
  MetadataSet* schema = FeatureSetSchema(mapObject->features);
  // Schemas are compared by identity: a listing from another dataset is refused even if its schema
  // also has this key.
  if (!schema || schema != data_.osmMetadata()) return false;
  return FindTag(mapObject->features, schema->FindKey("wiki_text")) != nullptr;
}

std::optional<std::string> ObjectImages::wikiTextForListing(UserListing* listing) {
  if (!listing || !listing->mapObject()) return std::nullopt;
  const feature_set_t* features = listing->mapObject()->features;
  MetadataSet* schema = FeatureSetSchema(features);
  // Tested before the tile is asked for, so a listing without the tag costs no tile lookup.
  if (!schema || !FindTag(features, schema->FindKey("wiki_text"))) return std::nullopt;
  RefPtr<MapData> data = hooks_.articleTileAt(listing->Location());
  // The kind must be checked before the cast to VectorMapData at the end.
  if (!data || data->kind != kMapDataVector) return std::nullopt;
  const uint16_t nameKey = schema->FindKey("name");
  const feature_t* name = FindTag(features, nameKey);
  if (!name || schema->GetKeyType(nameKey) != kKeyTypeString || !name->value.str) return std::nullopt;
  // The tile is held by data during the search and the article comes back as a copy, so the text
  // stays valid after the tile is released.
  return ArticleInTile(static_cast<VectorMapData&>(*data), name->value.str, listing->Location());
}
