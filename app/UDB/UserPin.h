// Pins: points the user places, imports or finds, and the points that routes, tracks and
// the measuring tool are built from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/UDB/UserObject.h"

class UserPin : public UserObject {
 public:
  // What a pin is for.
  enum : int32_t {
    kNewPin = 0,           // placed by the user, a URL command or a remote marker
    kGeocodedContact = 1,  // a geocoded contact or address
    kAddressResult = 2,    // an address search result
    kCoordinate = 3,       // a coordinate entered, found or pasted
    kRouteControlPoint = 4,
    kMovablePoint = 5,  // a point being dragged
    kTrackWaypoint = 6,
    kTrackMarker = 7,      // a track segment's start, intermediate and end markers
    kCurrentLocation = 8,  // the current location as a route's first point
    kMeasureEnd = 9,       // one end of the measuring tool
  };

  UserPin() : UserObject(UK_PIN) {}

  int32_t pinType = -1;  // -1 while being built
  std::string address;
  std::string icon;  // the name of the pin's icon image
  // An address without a known position yet (set by the CSV import until it geocodes).
  bool needsGeocode = false;
};

// A new pin of the type at the location, with a new uuid, created and modified set to
// now and, when not empty, the name. Nobody holds it yet: its count is 0.
UserPin* CreateUserPin(int32_t pinType, Vec2Ci location, std::string_view name);

// Whether the pin is one the user owns by itself (types 0 to 3, 10 and above, and any
// value below -1) rather than part of a route, a track or the measuring tool. False for
// null.
bool IsStandalonePin(const UserPin* pin);
// Groups, destinations, listings, routes, tracks and standalone pins; not segments nor
// the transient kinds. False for null.
bool IsStandaloneObject(const UserObject* object);
