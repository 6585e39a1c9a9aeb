/*
 * Replays the journal file in the data folder and lays the resulting state out as a plain
 * dictionary, so tests can compare it with literal values.
 */
#include "SyncCacheFile.h"

#include "app/UDB/SyncJournal.h"
#include "platform/ns/FileManager.h"

namespace udbtest {

ns::Value SyncCacheFile(const std::string& dataFolder) {
  std::optional<std::string> bytes = ns::FileManager::contentsAtPath(dataFolder + "/syncTracking3");
  std::optional<syncjournal::State> state = bytes ? syncjournal::Replay(*bytes) : std::nullopt;
  if (!state) return {};
  ns::Value::Array events;
  for (const SyncEvent& event : state->events) events.push_back(event.info());
  ns::Value::Dictionary cache{{"SyncRevision", state->revision}, {"PendingEvents", std::move(events)}};
  // Zero counts as no date, so the key is left out.
  if (state->lastSyncDate > 0) cache["LastSyncDate"] = state->lastSyncDate;
  return ns::Value(std::move(cache));
}

}  // namespace udbtest
