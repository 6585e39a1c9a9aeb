// The application delegate's answers about how objects look and what they carry: the icon
// of a user object, a map feature or a place; the offline-map state of a place with its
// display text and download group; whether a listing has an encyclopedia article, and the
// article's text.
//
// Main thread only; every answer is synchronous.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Geometry.h"
#include "base/RefCounted.h"

class DataManagement;
class MapData;
class UserListing;
class UserObject;
class UserPin;
class VectorMapData;
struct PDBPlace;
struct map_obj_t;

namespace ui {
class Image;
class Label;
}  // namespace ui

// The images the icons are made of (the application's named images).
namespace object_images {
inline constexpr const char* kGroupImage = "info-group";
inline constexpr const char* kSegmentImage = "info-segment";
inline constexpr const char* kTrackImage = "marker-track";
inline constexpr const char* kWorldImage = "info-dest";
// The grey flag, for a country whose own flag is not among the resources.
inline constexpr const char* kNoFlagImage = "xx";
inline constexpr const char* kMeasureToolImage = "info-wayline";
inline constexpr const char* kDefaultImage = "route-sign-default";
inline constexpr const char* kMissingFeatureImage = "warning";
// Objects without a colour of their own are tinted with it.
inline constexpr const char* kDefaultTint = "#001aff";

// The image of a route's transport mode.
std::string TransportImageName(int32_t mode);
// The image named for a place: the world's, a country's flag (its code in lower case) or
// a continent's ("c" and its code in lower case); a city or region takes its country's.
// None for null, for a place without code or of another type.
std::optional<std::string> PlaceImageName(const PDBPlace* place);
// The place whose image stands for the place: a city's or region's country, else itself.
const PDBPlace* ImagePlace(const PDBPlace* place);
// The name a listing looks for in a tile's points of interest, the article of a source
// being decided by the nearest point named so (a name can be shared by several places).
// The bytes of the "wiki_text" value, or none when no source has an article; aux values
// without bytes are loaded through the tile's provider once.
std::optional<std::string> ArticleInTile(VectorMapData& data, const std::string& name, Vec2Ci near);
}  // namespace object_images

class ObjectImages {
 public:
  // What the component needs of the rest of the application; each has a default that
  // asks the shared instance, so the delegate sets only what it provides itself.
  struct Hooks {
    // The map screen's image of a pin. None until the map screen is there.
    std::function<std::shared_ptr<ui::Image>(UserPin* pin)> imageForPin;
    // The download manager's progress (0 to 1) of a download group.
    std::function<double(const std::string& group)> groupProgress;
    // The data of the encyclopedia dataset's tile at the point; by default the map
    // view's tile of the "ov_wiki" dataset.
    std::function<RefPtr<MapData>(Vec2Ci point)> articleTileAt;
  };

  // data is the delegate's data management and must outlive the component.
  ObjectImages(DataManagement& data, Hooks hooks = {});
  ~ObjectImages();
  ObjectImages(const ObjectImages&) = delete;
  ObjectImages& operator=(const ObjectImages&) = delete;

  std::shared_ptr<ui::Image> imageForObject(UserObject* object);
  // Size code 0: places 16 x 16, listings 22 x 22; code 1: listings and route
  // instructions 32 x 32; anything else as it is.
  std::shared_ptr<ui::Image> imageForObjectSize(UserObject* object, int64_t size);
  std::shared_ptr<ui::Image> imageForMapObj(const map_obj_t* object);
  std::shared_ptr<ui::Image> imageForPDBPlace(const PDBPlace* place);

  int32_t cacheStatusForPDB(const PDBPlace* place) const;
  // The place's own status, else its nearest ancestor's that has one.
  int32_t cacheStatusRecursiveForPDB(const PDBPlace* place) const;
  std::optional<std::string> cacheStatusLabelForPDB(const PDBPlace* place) const;
  std::optional<std::string> cacheStatusLabelRecursiveForPDB(const PDBPlace* place) const;

  // The place's id path as a JSON array: "[3,17]".
  static std::string mapCacheKeyForPDB(const PDBPlace* place);
  // "PD_" and the key.
  static std::string networkGroupKeyForMapCacheKey(const std::string& key);
  static std::string networkGroupKeyForPDB(const PDBPlace* place);

  const Hooks& hooks() const { return hooks_; }

  bool isWikiObject(UserObject* object) const;
  std::optional<std::string> wikiTextForListing(UserListing* listing);

 private:
  std::optional<std::string> LabelForStatus(const PDBPlace* place, int32_t status) const;

  DataManagement& data_;
  Hooks hooks_;
  std::shared_ptr<ui::Label> badge_;  // made on the first transit line asked for
  // The transit lines' badge images by line text and colour.
  std::map<std::string, std::shared_ptr<ui::Image>> badgeImages_;
};
