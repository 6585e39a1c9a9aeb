/*
 * Turns a place record into label and value rows for a detail screen, and into one-line texts of
 * its location and population. GetPlaceInfoItems picks the rows by the place's type, takes each
 * label from the string table and transliterates the finished list as its last step. The cache
 * status text comes from a callback held in one process-wide slot without a lock; while that slot
 * is empty, no status is added.
 */
#include "app/objects/PlaceInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/base/DAVived.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/NameTransliteration.h"
#include "app/search/PDBPlace.h"

namespace {

// Built on first use, so a callback can be installed at any moment of the launch; the returned
// reference is the slot that the setter overwrites and the readers look at.
PlaceCacheStatusLabel& CacheStatusLabel() {
  static PlaceCacheStatusLabel label;
  return label;
}

// The leaf test must precede the downcast: a leaf is no PDBNonLeafPlace and has no code to read,
// so callers get null for it.
const char* Code(const PDBPlace* place) {
  return place->IsLeaf() ? nullptr : static_cast<const PDBNonLeafPlace*>(place)->code();
}

// A key without a localised text still yields a row, with an empty label.
void AppendLabel(std::vector<InfoItem>* items, int type, const char* key, std::string_view value) {
  const std::optional<std::string> label = LocalizedUTF8(key);
  AppendInfoItem(items, type, label ? std::string_view(*label) : std::string_view(), value);
}

void ReplaceByTransliteration(TextBuffer* text) {
  if (text->empty()) return;
  // The result is a string of its own, so clearing the buffer that the view points into does not
  // lose the text.
  const std::string transliterated = TransliterateName(View(*text));
  text->clear();
  Append(*text, transliterated);
}

}  // namespace

void AppendInfoItem(std::vector<InfoItem>* items, int type, std::string_view label, std::string_view value) {
  InfoItem& item = items->emplace_back();
  item.type = type;
  Append(item.label, label);
  Append(item.value, value);
}

void AppendPlaceAddressLine(const PDBPlace* place, TextBuffer* out) {
  out->clear();
  if (!place || !place->name || !*place->name) return;
  Append(*out, place->name);
  const PDBPlace* parent = place->parent;
  // A place that is neither region nor city, such as a country, ends here with its bare name.
  if (!parent || (place->type != PDBPlace::kRegion && place->type != PDBPlace::kCity)) return;
  // A place named as what holds it (the city of Monaco in its region, the region in its
  // country) is said once: "Monaco", not "Monaco, Monaco" or "Monaco, MC".
  if (parent->name && std::strcmp(parent->name, place->name) == 0) return;
  // A city whose grandparent is a country other than "US", or one without a code, takes its
  // region's name. Other cities fall through to the region's code, so Denver in a region coded
  // "CO" reads "Denver, CO".
  if (place->type == PDBPlace::kCity && parent->parent && parent->parent->type == PDBPlace::kCountry) {
    const char* countryCode = Code(parent->parent);
    if (!countryCode || std::strcmp(countryCode, "US") != 0) {
      Append(*out, ", ");
      if (parent->name) Append(*out, parent->name);
      return;
    }
  }
  Append(*out, ", ");
  if (const char* code = Code(parent)) Append(*out, code);
}

int FormatPopulationText(char* buffer, size_t size, unsigned population) {
  if (population <= 1000000) return std::snprintf(buffer, size, "%s", LocalizedCount(population).c_str());
  // Integer division cuts instead of rounding: 1,290,000 gives 12 tenths and "1.2m", while
  // 1,000,001 gives 10 and "1m".
  const unsigned tenths = population / 100000;
  if (tenths % 10 == 0) return std::snprintf(buffer, size, "%um", tenths / 10);
  return std::snprintf(buffer, size, "%1.1fm", tenths / 10.0);
}

std::vector<InfoItem> GetPlaceInfoItems(const PDBPlace* place, TextBuffer* description) {
  std::vector<InfoItem> items;
  if (description) {
    if (const std::optional<std::string> status = PlaceCacheStatusLabelFor(place)) Append(*description, *status);
  }
  if (!place) return items;
  char population[32];
  if (place->type == PDBPlace::kCountry) {
    const auto* country = static_cast<const PDBNonLeafPlace*>(place);
    AppendLabel(&items, kInfoItemPlain, "PlaceInfo.Capital", country->capital ? country->capital : "");
    AppendLabel(&items, kInfoItemPlain, "PlaceInfo.Currency", country->currency ? country->currency : "");
    FormatPopulationText(population, sizeof population, place->population());
    AppendLabel(&items, kInfoItemPlain, "PlaceInfo.Population", population);
  } else if (place->type == PDBPlace::kRegion || place->type == PDBPlace::kCity) {
    if (place->type == PDBPlace::kCity) {
      FormatPopulationText(population, sizeof population, place->population());
      AppendLabel(&items, kInfoItemPlain, "PlaceInfo.Population", population);
      // The places database writes 0 for a height it does not know: a hill town would read
      // as lying at the sea. Such a place's height is asked of the elevation data, and
      // without an answer there no height is shown.
      const double elevation = place->elevation != 0 ? double(place->elevation)
                                                     : DAVived::elevationAtLocAllowApproximationCacheOnly(
                                                           {place->position.x + 0.5, place->position.y + 0.5}, true,
                                                           false);
      if (std::isfinite(elevation))
        AppendLabel(&items, kInfoItemPlain, "PlaceInfo.Elevation",
                    DAVived::stringForAltitude(elevation).value_or(std::string()));
    }
    if (place->parent) {
      TextBuffer line;
      // The line describes the parent, not the place itself: a city in a region shows that region
      // with its own suffix, a region in a country only the country's name.
      AppendPlaceAddressLine(place->parent, &line);
      AppendLabel(&items, kInfoItemPlain, "PlaceInfo.LocationLabel", View(line));
    }
    if (place->type == PDBPlace::kCity) {
      const Vec2Cd centre{place->position.x + 0.5, place->position.y + 0.5};
      if (const std::optional<std::string> coord = DAVived::stringForCoord(centre))
        AppendLabel(&items, kInfoItemCoordinates, "PlaceInfo.CoordinatesLabel", *coord);
    }
  }
  TransliterateInfoItems(&items);
  return items;
}

void SetPlaceCacheStatusLabel(PlaceCacheStatusLabel label) { CacheStatusLabel() = std::move(label); }

bool PlaceCacheStatusLabelInstalled() { return static_cast<bool>(CacheStatusLabel()); }

// Calling an empty std::function would throw, so a missing callback is answered with nothing here,
// as is a null place.
std::optional<std::string> PlaceCacheStatusLabelFor(const PDBPlace* place) {
  const PlaceCacheStatusLabel& label = CacheStatusLabel();
  if (!label || !place) return std::nullopt;
  return label(place);
}

void TransliterateInfoItems(std::vector<InfoItem>* items) {
  for (InfoItem& item : *items) {
    ReplaceByTransliteration(&item.label);
    ReplaceByTransliteration(&item.value);
  }
}
