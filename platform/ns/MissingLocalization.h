// For tests that check what the screens say: every key a bundle's strings lookup could
// not find, and so gave back as the text, is passed to the observer, on the looking-up
// thread. Nothing observes outside tests.
//
// Thread safety: the observer may be set and replaced on any thread.
#pragma once

#include <functional>
#include <string>

namespace ns::testing {

using MissingLocalizationObserver = std::function<void(const std::string& key)>;

// Replaces the observer; an empty one stops the reports.
void setMissingLocalizationObserver(MissingLocalizationObserver observer);

}  // namespace ns::testing
