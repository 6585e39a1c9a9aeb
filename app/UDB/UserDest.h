// Destinations: places the user chose to go to, equivalent only with the same place.
#pragma once

#include <cstdint>

#include "app/UDB/UserObject.h"

class UserDest : public UserObject {
 public:
  UserDest() : UserObject(UK_DEST) {}

  // Same kind, same uuid and the same placeId.
  bool IsEquivalent(const UserObject* other) const override {
    return UserObject::IsEquivalent(other) && other->placeId == placeId;
  }

  // Carried between the record and memory; nothing else reads or sets it.
  uint8_t value = 0;
};
