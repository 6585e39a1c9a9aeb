/*
 * Keeps a listing's owned map object in step with its elementId. Setting an object stores a copy
 * and writes its text; restoring goes the other way, so elementId and the location must be in
 * place before RestoreMapObject. The held copy is freed whenever it is replaced and in the
 * destructor.
 */
#include "app/UDB/UserListing.h"

#include "app/UDB/ListingMapObject.h"

UserListing::~UserListing() { listing_map_object::Free(mapObject_); }

UserListing& UserListing::operator=(const UserListing& other) {
  // The held object is freed before the other's is copied, so copying from itself would read freed
  // memory.
  if (this == &other) return *this;
  UserObject::operator=(other);
  listing_map_object::Free(mapObject_);
  mapObject_ = other.mapObject_ ? listing_map_object::Copy(other.mapObject_) : nullptr;
  elementId = other.elementId;
  return *this;
}

Bounds2Ci UserListing::Bounds() const {
  if (mapObject_) return listing_map_object::Bounds(mapObject_);
  return UserObject::Bounds();
}

bool UserListing::IsEquivalent(const UserObject* other) const {
  if (!other || other->kind != UK_LISTING) return false;
  auto* listing = static_cast<const UserListing*>(other);
  return listing->Location() == Location() && listing->elementId == elementId;
}

void UserListing::SetMapObject(const map_obj_t* object) {
  // Copy first: the object may be the one held now.
  map_obj_t* copy = object ? listing_map_object::Copy(object) : nullptr;
  listing_map_object::Free(mapObject_);
  mapObject_ = copy;
  elementId = copy ? listing_map_object::FormatId(copy) : std::string();
}

void UserListing::RestoreMapObject() {
  listing_map_object::Free(mapObject_);
  mapObject_ = listing_map_object::Parse(elementId, Location());
}
