/*
 * Makes pins and decides which objects stand on their own rather than belong to a route, a track
 * or the measuring tool.
 */
#include "app/UDB/UserPin.h"

UserPin* CreateUserPin(int32_t pinType, Vec2Ci location, std::string_view name) {
  auto* pin = new UserPin;
  pin->InitIdentity(true);
  pin->pinType = pinType;
  pin->location = location;
  if (!name.empty()) pin->name = name;
  return pin;
}

bool IsStandalonePin(const UserPin* pin) {
  if (!pin) return false;
  int32_t type = pin->pinType;
  // Leaves out exactly -1, a pin whose type was never set, and 4 to 9.
  return type < -1 || (type >= 0 && type <= 3) || type >= 10;
}

bool IsStandaloneObject(const UserObject* object) {
  if (!object) return false;
  switch (object->kind) {
    case UK_GROUP:
    case UK_DEST:
    case UK_LISTING:
    case UK_ROUTE:
    case UK_TRACK:
      return true;
    case UK_PIN:
      return IsStandalonePin(static_cast<const UserPin*>(object));
    case UK_ROUTE_SEG:
    case UK_TRACK_SEG:
    case UK_ROUTE_INST:
    case UK_PDB_PLACE:
      return false;
    default:
      // Kinds without a case above count as standalone only beyond kMeasureToolKind.
      return object->kind > kMeasureToolKind;
  }
}
