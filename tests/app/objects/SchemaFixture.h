// A small "osm" tag schema with the localised strings the place texts read, made once per
// process (the registry keeps it), and map objects tagged on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Director.h"
#include "data/Features.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"

namespace objects_test {

// Tags are matched by these ids, so each one used in a test needs an AddKey call in Schema(). The
// rows expected in PlaceTypesTest stand in ascending order of the ids, whatever order the tags are
// given in, so renumbering a key can reorder them.
enum : uint16_t {
  kName = 7,
  kAmenity = 10,
  kCuisine = 11,
  kPhone = 12,
  kWebsite = 13,
  kOpeningHours = 14,
  kEle = 15,
  kAeroway = 16,
  kIata = 17,
  kType = 18,
  kWheelchair = 21,
  kPublicTransport = 22,
  kHighway = 23,
  kRailway = 24,
  kAerialway = 25,
  kBuilding = 26,
  kOneway = 27,
  kInternetAccess = 28,
  kFee = 29,
  kShelter = 30,
  kTourism = 31,
};

// Builds a key with one name and hands it over to the set, which owns it from then on. Values are
// pairs of code and name. Their codes start at 1 in this schema, because code 0 stands for a value
// the schema does not know.
inline void AddKey(MetadataSet* set, uint16_t id, const char* name, int type, int subtype = kKeySubtypeNone,
                   std::vector<std::pair<uint16_t, const char*>> values = {}) {
  auto key = std::make_unique<MetadataKey>();
  key->id = id;
  key->names = {name};
  key->type = type;
  key->subtype = subtype;
  // Keys without listed values, such as strings and integers, get no value table.
  if (!values.empty()) {
    key->values = std::make_unique<MetadataKeyTable>();
    for (auto [code, valueName] : values) {
      auto value = std::make_unique<MetadataKey>();
      value->id = code;
      value->names = {valueName};
      key->values->Add(std::move(value));
    }
  }
  set->AddKey(std::move(key));
}

// The fixture is registered as "osm"; a test that loads the application's own "osm"
// schema replaces it, so it is made again whenever it is no longer the registered one.
inline MetadataSet* Schema() {
  static MetadataSet* fixture = nullptr;
  // Only the address is compared, so this holds even if the old set is gone after being replaced.
  if (fixture && FindMetadataSet("osm") == fixture) return fixture;
  fixture = [] {
    director_init();
    // The pointer is not owned by the callers, who must not delete it.
    auto* set = new MetadataSet("osm");
    AddKey(set, kName, "name", kKeyTypeString);
    AddKey(set, kAmenity, "amenity", kKeyTypeEnum, kKeySubtypeNone,
           {{1, "restaurant"}, {2, "place_of_worship"}, {3, "fast_food"}, {4, "bus_stop"}, {5, "bus_station"}});
    AddKey(set, kCuisine, "cuisine", kKeyTypeEnum, kKeySubtypeNone, {{1, "italian"}, {2, "pizza"}});
    AddKey(set, kPhone, "phone", kKeyTypeString, kKeySubtypePhone);
    AddKey(set, kWebsite, "website", kKeyTypeString, kKeySubtypeUrl);
    AddKey(set, kOpeningHours, "opening_hours", kKeyTypeString);
    AddKey(set, kEle, "ele", kKeyTypeInteger, kKeySubtypeElevation);
    AddKey(set, kAeroway, "aeroway", kKeyTypeEnum, kKeySubtypeNone, {{1, "aerodrome"}});
    AddKey(set, kIata, "iata", kKeyTypeString);
    AddKey(set, kType, "type", kKeyTypeEnum, kKeySubtypeNone, {{1, "international"}, {2, "regional"}});
    // No strings are set for this key on purpose: its texts come from the raw names, and "été_x"
    // checks that a first letter of two bytes is raised correctly.
    AddKey(set, kWheelchair, "wheelchair", kKeyTypeEnum, kKeySubtypeNone, {{1, "yes"}, {2, "été_x"}});
    AddKey(set, kPublicTransport, "public_transport", kKeyTypeEnum, kKeySubtypeNone, {{1, "platform"}});
    // The transit stop test reads these.
    AddKey(set, kHighway, "highway", kKeyTypeEnum, kKeySubtypeNone, {{1, "bus_stop"}, {2, "residential"}});
    AddKey(set, kRailway, "railway", kKeyTypeEnum, kKeySubtypeNone, {{1, "station"}, {2, "halt"}, {3, "tram_stop"}});
    AddKey(set, kAerialway, "aerialway", kKeyTypeEnum, kKeySubtypeNone, {{1, "station"}});
    // "yes" values, with texts as the sample bundle's table gives them (every value has one).
    AddKey(set, kBuilding, "building", kKeyTypeEnum, kKeySubtypeNone, {{1, "yes"}, {2, "house"}});
    AddKey(set, kOneway, "oneway", kKeyTypeEnum, kKeySubtypeNone, {{1, "yes"}});
    AddKey(set, kInternetAccess, "internet_access", kKeyTypeEnum, kKeySubtypeNone, {{1, "yes"}});  // no texts
    AddKey(set, kFee, "fee", kKeyTypeEnum, kKeySubtypeNone, {{1, "yes"}});
    AddKey(set, kShelter, "shelter", kKeyTypeEnum, kKeySubtypeNone, {{1, "yes"}});
    AddKey(set, kTourism, "tourism", kKeyTypeEnum, kKeySubtypeNone, {{1, "hotel"}});
    // The form of the name decides how a text is shown. "key.value" is a complete text and comes
    // without a label, as "Hotel" does here, while the key alone, as in "building", gives the
    // label.
    set->SetLocalizedString("tourism.hotel", "Hotel");
    set->SetLocalizedString("building", "Building");
    set->SetLocalizedString("building.yes", "Yes");
    set->SetLocalizedString("building.house", "House");
    set->SetLocalizedString("highway.residential", "Residential");
    set->SetLocalizedString("oneway", "One-way");
    set->SetLocalizedString("oneway.yes", "Yes");
    // The "k|" form replaces the label of the key for this one value, so fee=yes reads "Fee
    // charged" and not "Fee".
    set->SetLocalizedString("k|fee.yes", "Fee charged");
    set->SetLocalizedString("shelter.yes", "");  // shown nowhere
    set->SetLocalizedString("amenity.restaurant", "Restaurant");
    set->SetLocalizedString("amenity.fast_food", "Fast Food");
    set->SetLocalizedString("cuisine", "Cuisine");
    // The "v|" form is the text of the value only, so the row keeps the label "Cuisine" next to
    // "Italian".
    set->SetLocalizedString("v|cuisine.italian", "Italian");
    // "$" stands in for the key, so this text serves the value without naming cuisine.
    set->SetLocalizedString("$.pizza", "Pizza");
    set->SetLocalizedString("phone", "Phone");
    set->SetLocalizedString("website", "Website");
    set->SetLocalizedString("opening_hours", "Opening hours");
    set->SetLocalizedString("aeroway.aerodrome", "Airport");
    set->SetLocalizedString("type.international", "");  // shown nowhere
    set->SetLocalizedString("type.regional", "Regional");
    set->SetLocalizedString("iata", "IATA");
    return set;
  }();
  return fixture;
}

// Lets MapObjectPtr free its object with DeleteMapObject; a plain delete would not match the way
// NewMapObject made it.
struct MapObjectDeleter {
  void operator()(map_obj_t* object) const { DeleteMapObject(object, true); }
};
using MapObjectPtr = std::unique_ptr<map_obj_t, MapObjectDeleter>;

// A point of interest with the tags (key, text), in any order.
inline MapObjectPtr Poi(std::vector<std::pair<uint16_t, const char*>> tags) {
  MapObjectPtr poi(NewMapObject(0, Schema()));
  for (auto [key, text] : tags) {
    feature_t tag;
    // The text is turned into a value according to the type of its key, so the key has to be in
    // the schema already.
    MakeFeature(&tag, Schema(), key, text);
    FeatureSet::AddTag(poi->features, tag);
    // The local tag gives up its value only after AddTag has put the tag into the object; released
    // earlier, the value would be gone before it could be added.
    ReleaseFeatureValue(&tag, Schema());
  }
  return poi;
}

}  // namespace objects_test
