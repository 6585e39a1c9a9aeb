// The rows of information that the detail screens show under a name (InfoItem), and the
// texts of places of the places database: the one-line location of a place, its
// population and its own rows.
//
// Thread safety: main thread (the texts follow the settings and the string table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/objects/TextBuffer.h"

struct PDBPlace;

enum InfoItemType : int {
  kInfoItemPlain = 0,
  kInfoItemMeasure = 1,  // elevation, distance, direction, statistics
  kInfoItemWebAddress = 2,
  kInfoItemMail = 3,
  kInfoItemPhone = 4,
  kInfoItemCoordinates = 5,
  kInfoItemPostalAddress = 6,
};

struct InfoItem {
  int type = kInfoItemPlain;
  TextBuffer label;
  TextBuffer value;
};

void AppendInfoItem(std::vector<InfoItem>* items, int type, std::string_view label, std::string_view value);

// Clears out and writes the place's name and, for a region, its country's code; for a
// city outside the "US", its region's name; for a city in the "US" or without a country,
// its region's code. A place whose parent bears its name reads its name alone. Empty for a
// null or unnamed place.
void AppendPlaceAddressLine(const PDBPlace* place, TextBuffer* out);

// The population with snprintf semantics: up to 1,000,000 all digits, grouped as counts
// are everywhere (LocalizedCount), above it millions with one decimal unless that decimal
// is 0 ("1.2m", "25m").
int FormatPopulationText(char* buffer, size_t size, unsigned population);

// The rows of a continent, country, region or city; with a description, the map-cache
// status of the place (and what lies below it) is appended to it.
std::vector<InfoItem> GetPlaceInfoItems(const PDBPlace* place, TextBuffer* description);

// The map-cache status text of a place and its descendants, or nothing: the application
// delegate, which knows the downloads, installs it at launch. Without one there is none.
using PlaceCacheStatusLabel = std::function<std::optional<std::string>(const PDBPlace* place)>;
void SetPlaceCacheStatusLabel(PlaceCacheStatusLabel label);
bool PlaceCacheStatusLabelInstalled();
std::optional<std::string> PlaceCacheStatusLabelFor(const PDBPlace* place);

// Every non-empty label and value in the user's transliteration.
void TransliterateInfoItems(std::vector<InfoItem>* items);
