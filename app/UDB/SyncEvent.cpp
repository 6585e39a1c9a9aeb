/*
 * Builds sync events and turns them into and out of a four-member array. info() writes an empty
 * string where there is no parent, and fromInfo() reads an empty string back as no parent, so a
 * parent given as empty text does not survive the round trip.
 */
#include "app/UDB/SyncEvent.h"

#include <cstdio>

#include "platform/ns/ReferenceTime.h"

SyncEvent::SyncEvent(int32_t action, std::string_view uuid, std::optional<std::string_view> parent)
    : SyncEvent(action, uuid, parent, CurrentReferenceTime()) {}

// parent_ is empty both for no parent and for an empty one; only hasParent_ tells them apart.
SyncEvent::SyncEvent(int32_t action, std::string_view uuid, std::optional<std::string_view> parent, double timestamp)
    : timestamp_(timestamp),
      uuid_(uuid),
      parent_(parent.value_or(std::string_view())),
      action_(action),
      hasParent_(parent.has_value()) {}

std::optional<SyncEvent> SyncEvent::fromInfo(const ns::Value& info) {
  if (!info.isArray() || info.size() != 4) return std::nullopt;
  const std::string* uuid = info[2].asString();
  const std::string* parent = info[3].asString();
  std::optional<std::string> parentUuid;
  if (parent && !parent->empty()) parentUuid = *parent;
  // Only the array's shape is checked: a uuid entry that is not a string gives an event with an
  // empty uuid.
  return SyncEvent(int32_t(info[0].integerValue()), uuid ? *uuid : std::string(), parentUuid, info[1].doubleValue());
}

ns::Value SyncEvent::info() const {
  return ns::Value(ns::Value::Array{action_, timestamp_, uuid(), std::string(parent_.view())});
}

const char* SyncEvent::actionName(int32_t action) {
  switch (action) {
    case UpdateObject:
      return "UpdateObject";
    case UpdateAux:
      return "UpdateAux";
    case GroupAdd:
      return "GroupAdd";
    case GroupRemove:
      return "GroupRemove";
    default:
      return "Unknown";
  }
}

std::string SyncEvent::description() const {
  char timestamp[64];
  std::snprintf(timestamp, sizeof timestamp, "%f", timestamp_);
  return std::string("(\n\tAction: ") + actionName(action_) + "\n\tTimestamp: " + timestamp + "\n\tUUID: " + uuid() +
         "\n\tParent UUID: " + (hasParent_ ? std::string(parent_.view()) : "(null)") + "\n)";
}
