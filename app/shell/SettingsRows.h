// What the settings screens build their rows from: fixed choices that pair a localization
// key with the number stored for it, and switch rows that hand a setter the new state.
//
// Thread safety: main thread only, as the screens.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/toolkit/ActionTableViewCellInfo.h"

struct KeyedChoice {
  const char* key;
  int32_t value;
};

// The key of the first choice with the value; nothing when no choice has it.
inline std::optional<std::string> KeyOfValue(std::span<const KeyedChoice> choices, int32_t value) {
  for (const KeyedChoice& choice : choices) {
    if (choice.value == value) return choice.key;
  }
  return std::nullopt;
}

// The value of the choice with the key; nothing when no choice has it.
inline std::optional<int32_t> ValueOfKey(std::span<const KeyedChoice> choices, const std::string& key) {
  for (const KeyedChoice& choice : choices) {
    if (key == choice.key) return choice.value;
  }
  return std::nullopt;
}

// A switch row showing `on` that calls `set` with the state the user gave it.
inline ActionTableViewCellInfo::Ref SettingSwitchRow(const std::string& name, bool on, std::function<void(bool)> set) {
  return ActionTableViewCellInfo::infoWithTypeNameActionValue(
      OnOffSwitchActionTableViewCellType, name,
      [set = std::move(set)](ActionTableViewCellInfo& row) { set(row.value() != 0); }, on ? 1 : 0);
}
