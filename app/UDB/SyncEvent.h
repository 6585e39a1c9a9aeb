// One recorded change of the synced tree, kept until the sync service has accepted it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ns/Value.h"

class SyncEvent {
 public:
  enum Action : int32_t { UpdateObject = 0, UpdateAux = 1, GroupAdd = 2, GroupRemove = 3 };

  // Stamped now.
  SyncEvent(int32_t action, std::string uuid, std::optional<std::string> parent = std::nullopt);
  SyncEvent(int32_t action, std::string uuid, std::optional<std::string> parent, double timestamp);
  // From the plain form [action, timestamp, uuid, parent or ""]; none when the value is
  // not a four-member array.
  static std::optional<SyncEvent> fromInfo(const ns::Value& info);

  // The plain form the cache file keeps.
  ns::Value info() const;
  std::string description() const;
  // "UpdateObject", "UpdateAux", "GroupAdd", "GroupRemove", else "Unknown".
  static const char* actionName(int32_t action);

  int32_t action() const { return action_; }
  double timestamp() const { return timestamp_; }
  const std::string& uuid() const { return uuid_; }
  const std::optional<std::string>& parent_uuid() const { return parent_; }

 private:
  int32_t action_;
  double timestamp_;
  std::string uuid_;
  std::optional<std::string> parent_;
};
