// Listings: a saved map element (a shop, a station, a road) with the user's own texts.
//
// A listing owns a copy of its map object, so that it outlives the map data it was
// picked from; records keep only the element's text identity (elementId), from which
// RestoreMapObject makes the object again.
#pragma once

#include <string>

#include "app/UDB/UserObject.h"

struct map_obj_t;

class UserListing : public UserObject {
 public:
  UserListing() : UserObject(UK_LISTING) {}
  ~UserListing() override;

  // The object part, a copy of the other listing's map object (none when it has none)
  // and its elementId; the address stays.
  UserListing& operator=(const UserListing& other);

  // The map object's bounds while one is held, else the box of the location.
  Bounds2Ci Bounds() const override;
  // Another listing at the same Location with a byte-equal elementId; uuids are not
  // compared.
  bool IsEquivalent(const UserObject* other) const override;

  // Keeps a copy of the object (relation members included) and rewrites elementId from
  // it; null leaves no object and an empty elementId.
  void SetMapObject(const map_obj_t* object);
  // Makes the map object again from elementId; a point object is placed at the
  // listing's Location. No object when elementId does not parse.
  void RestoreMapObject();
  const map_obj_t* mapObject() const { return mapObject_; }

  std::string elementId;  // the map object's text identity
  std::string address;

 private:
  map_obj_t* mapObject_ = nullptr;
};
