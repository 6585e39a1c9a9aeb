// Reading the platform's keyed archives: a property list whose "$objects" array holds
// every archived object once, linked by UIDs, with the root under "$top". Objects of the
// property-list classes (dictionaries, arrays, sets, strings, numbers, data, dates)
// come back as those values; an object of any other class comes back as a dictionary
// of its coded keys, with its class name under "$class".
#pragma once

#include <optional>
#include <string_view>

#include "platform/ns/Value.h"

namespace ns {

// The root object of the archive; empty optional when the bytes are not a keyed
// archive, a link points nowhere, or the objects nest deeper than any archive of
// settings does.
std::optional<Value> unarchiveKeyedArchive(std::string_view bytes);

}  // namespace ns
