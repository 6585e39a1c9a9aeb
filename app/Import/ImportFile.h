// The worker half of importing one file on the import screen: running the importer of
// the file's kind into a fresh import group, and settling the pins that came with an
// address only once the geocoder answered (or the user declined).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Import/CSVText.h"
#include "app/Import/FileType.h"
#include "app/Import/GPXImporter.h"
#include "base/Geometry.h"

class UserGroup;
class UserPin;

// A new empty import group named after the file without its extension.
UserGroup* CreateImportGroup(const std::string& path);

// Runs the importer of the kind into the group. A GPX file that brought a track with at
// least one segment sets *singleTrack (never clears it); what a GPX or CSV import left
// out goes to *skips. False for an unknown kind and for a failed import; *failureKey (when
// given) then receives the localized message that says why, when the file's own refusal
// says more than that it holds nothing readable. The readings a count of the same CSV
// found (when given) spare its import the pass that decides them; the encoding a CSV's
// text was read in goes to *textEncoding.
[[nodiscard]] bool ImportFileIntoGroup(const std::string& path, FileType type, UserGroup* group, bool* singleTrack,
                                       GPXImportSkips* skips = nullptr, std::string* failureKey = nullptr,
                                       const CSVReadings* csvReadings = nullptr, std::string* textEncoding = nullptr);

// The objects the file's import will make, counted without making them, for a kind that
// can be counted so (CSV) and a file large enough to hold more than `above` of them;
// nothing for the others (the kinds counted once imported, and files too small for the
// count to matter, which are then read once, not twice). 0 for a file that will not import.
// The count reads a CSV's text once, deciding meanwhile how its text reads: *csvReadings
// (when given) receives that for the import to use.
std::optional<uint64_t> CountObjectsBeforeImport(const std::string& path, FileType type, uint64_t above,
                                                 std::optional<CSVReadings>* csvReadings = nullptr);

// The encoding a file's text was read in, as its standard spells its name.
std::string ImportEncodingName(const std::string& encoding);

// The localized lines that say what the import left out; none when it left out nothing.
std::vector<std::string> ImportSkipLines(const GPXImportSkips& skips);

// The group's direct member pins waiting for a position, in member order.
std::vector<UserPin*> PinsNeedingGeocode(const UserGroup* group);

// For each waiting pin: the position locate gives for its address, or the pin leaves
// the group. Empties the list.
void SettleGeocodedPins(UserGroup* group, std::vector<UserPin*>& waiting,
                        const std::function<std::optional<Vec2Ci>(const std::string& address)>& locate);
