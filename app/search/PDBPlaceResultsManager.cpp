/*
 * Collects places and guides as search results and supplies what each result row shows and opens.
 * Collecting stores a pointer to the tree node in the payload; title, description, image, user
 * object and info screen are later derived from that pointer. currentPlace_ sets where the search
 * starts, and its world keeps those nodes alive. recursive_ decides both how deep the collection
 * goes and whether rows carry a description. Guides have no node and are identified by their name
 * alone.
 */
#include "app/search/PDBPlaceResultsManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/UDB/TransientUserObjects.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/String+ICU.h"
#include "app/settings/AppServices.h"
#include "platform/ui/Image.h"

void PDBPlaceResultsManager::collectResults() {
  if (!currentPlace_.ref) return;
  Bounds2Ci box = GridCellsInside(currentSearchBounds());
  if (recursive_) {
    addPlaceToResultsRecursiveBounds(currentPlace_.ref, box);
  } else {
    addCurrentPlaceToResultsInBounds(box);
  }
}

void PDBPlaceResultsManager::CollectChildren(const PDBPlace* node, const Bounds2Ci& box) {
  if (!node || node->IsLeaf()) return;
  // A box whose right edge lies left of its left edge means no limit; only x is examined for this.
  bool unlimited = box.b[1].x < box.b[0].x;
  auto* place = static_cast<const PDBNonLeafPlace*>(node);
  for (unsigned i = 0; i < place->childCount; ++i) {
    const PDBPlace* child = place->child(i);
    // Tests the position of the child, not its bounds, so a country whose own position is outside
    // the box is skipped even if part of it lies inside.
    if (!unlimited && !box.Contains(child->position)) continue;
    result_t result;
    result.x = child->position.x;
    result.y = child->position.y;
    result.name = allocateNameUTF8(child->name);
    result.payload.place = child;
    collectResult(&result);
  }
}

void PDBPlaceResultsManager::addCurrentPlaceToResultsInBounds(const Bounds2Ci& box) {
  CollectChildren(currentPlace_.ref, box);
}

void PDBPlaceResultsManager::addPlaceToResultsRecursiveBounds(const PDBPlace* node, const Bounds2Ci& box) {
  // Cancellation is noticed on entry to each node; children of a node already being collected are
  // still added.
  if (!node || node->IsLeaf() || _collectionCanceling.load() != 0) return;
  // Each place is added by its parent, so the starting place itself is never a result.
  CollectChildren(node, box);
  // The children of a region are cities, with nothing below them to visit.
  if (node->type == PDBPlace::kRegion) return;
  auto* place = static_cast<const PDBNonLeafPlace*>(node);
  // The box does not prune the descent: a child outside it can still have places inside.
  for (unsigned i = 0; i < place->childCount; ++i) addPlaceToResultsRecursiveBounds(place->child(i), box);
}

std::optional<std::string> PDBPlaceResultsManager::titleForResult(const result_t* result) const {
  const PDBPlace* place = result ? result->payload.place : nullptr;
  // Without a named place the base class provides the title.
  if (!place || !place->name) return ResultsManager::titleForResult(result);
  std::string title = place->name;
  // A place named as what holds it is said once: "Monaco", not "Monaco, Monaco".
  if (place->parent && place->parent != currentPlace_.ref && place->parent->name &&
      std::strcmp(place->parent->name, place->name) != 0) {
    title += ", ";
    title += place->parent->name;
  }
  return title;
}

std::optional<std::string> PDBPlaceResultsManager::descriptionForResult(const result_t* result) const {
  const PDBPlace* place = result ? result->payload.place : nullptr;
  // The children of one place are all of one kind; a search below it finds places of
  // every kind, some of one name (the city of Monaco in the region of Monaco): each row
  // says which kind of place it is and where.
  if (!recursive_ || !place) return std::nullopt;
  const char* key = nullptr;
  switch (place->type) {
    case PDBPlace::kContinent:
      return LocalizedString("Search.Place.Continent");
    case PDBPlace::kCountry:
      key = "Search.Place.Country";
      break;
    case PDBPlace::kRegion:
      key = "Search.Place.Region";
      break;
    case PDBPlace::kCity:
      key = "Search.Place.City";
      break;
    default:
      return std::nullopt;
  }
  // Up to the country (a country: its continent), each name once.
  std::string where;
  // Holds the name one level below the holder, not that of the place itself: the city of Monaco in
  // the region and country of Monaco yields "Monaco" once, not an empty text.
  const char* previous = nullptr;
  for (const PDBPlace* holder = place->parent; holder && holder->type != PDBPlace::kWorld; holder = holder->parent) {
    if (holder->type == PDBPlace::kContinent && place->type != PDBPlace::kCountry) break;
    if (holder->name && *holder->name && (!previous || std::strcmp(holder->name, previous) != 0)) {
      if (!where.empty()) where += ", ";
      where += holder->name;
    }
    previous = holder->name;
    if (holder->type == PDBPlace::kCountry || holder->type == PDBPlace::kContinent) break;
  }
  // With no holder to name, a separate message is used, such as "Search.Place.City.Alone", that
  // needs no argument.
  if (where.empty()) return LocalizedString(std::string(key) + ".Alone");
  return LocalizedMessage(key, {where});
}

RefPtr<UserObject> PDBPlaceResultsManager::userObjectForResult(const result_t* result) const {
  if (!result || !result->payload.place) return {};
  // The tree goes along with the pointer, because the object may outlive this manager and the node
  // is valid only while its tree is held.
  return RefPtr<UserObject>(new UserPDBPlace(PDBPlaceRef{result->payload.place, currentPlace_.world}));
}

std::shared_ptr<ui::Image> PDBPlaceResultsManager::imageForResult(const result_t* result) const {
  if (!result) return nullptr;
  return sharedAppDelegate().imageForPDBPlace(result->payload.place);
}

std::optional<ResultInfoScreen> PDBPlaceResultsManager::infoViewControllerForResult(const result_t* result) const {
  if (!result || !result->payload.place) return std::nullopt;
  return ResultInfoScreen{"PDBPlaceDetailViewController", {result->payload.place, currentPlace_.world}, {}, {}, {}};
}

GuidesResultsManager::~GuidesResultsManager() {
  if (guides_) guides_->flushCache();
}

void GuidesResultsManager::collectResults() {
  if (!guides_) return;
  for (const std::string& name : guides_->getGuidesList()) {
    result_t result;
    // Only the name is set, so methods that need a place in the payload do not apply to these
    // results.
    result.name = allocateNameUTF8(name.c_str());
    collectResult(&result);
  }
}

double GuidesResultsManager::distanceForResult(const result_t*) const {
  // A guide has no position. NaN compares false with every number, so callers must test for it
  // before ordering by distance.
  return std::numeric_limits<double>::quiet_NaN();
}

std::shared_ptr<ui::Image> GuidesResultsManager::imageForResult(const result_t*) const {
  return ui::Image::named("info-guide");
}

std::optional<ResultInfoScreen> GuidesResultsManager::infoViewControllerForResult(const result_t* result) const {
  // The title is all that tells the screen which guide to open, so without one there is no screen.
  std::optional<std::string> title = titleForResult(result);
  if (!title) return std::nullopt;
  return ResultInfoScreen{"GuideViewController", {}, *title, {}, {}};
}
