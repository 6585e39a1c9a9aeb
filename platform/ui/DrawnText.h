// For tests that check what the screens say: every line of text a TextLayout draws is
// passed to the observer, on the drawing thread, as laid out ("…" where truncated).
// Nothing observes outside tests.
//
// Thread safety: the observer may be set and replaced on any thread.
#pragma once

#include <functional>
#include <string>

namespace ui::testing {

using DrawnTextObserver = std::function<void(const std::string& line)>;

// Replaces the observer; an empty one stops the reports.
void setDrawnTextObserver(DrawnTextObserver observer);

}  // namespace ui::testing
