// When a run's picture may be taken (a script's screenshot, the end of a --run-for run
// with --screenshot): once the application's frame is complete, however long the
// machine takes to draw it. The application says what complete means for it (the map:
// every visible tile rendered and its overlays drawn); without its word, a frame drawn
// after the last input is enough.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

namespace ui {

// Installs the application's test of a complete frame (null: none). It is asked once a
// look, a look every kFrameLookInterval seconds while the run loop runs.
void setFrameCompleteCheck(std::function<bool()> check);
bool hasFrameCompleteCheck();

inline constexpr double kFrameLookInterval = 0.05;
// The longest wait for a complete frame before the picture is taken anyway: minutes, for
// a machine with every core busy.
inline constexpr double kFramePatience = 300;

// Calls `then` from the main run loop at the first look at which the frame is complete
// (true), or once `patience` seconds have passed without one (false). The first look
// comes a look's interval from now, so the display link has drawn at least once since.
void whenFrameComplete(std::function<void(bool complete)> then, double patience = kFramePatience);

// The installed test's answer now; true without one.
bool isFrameComplete();

// Calls `then` from the main run loop at the first look (a look's interval apart, the
// first one a look from now) at which `condition` holds (true), or once `patience`
// seconds have passed without (false). Under a virtual clock a look that finds work off
// the main thread under way also waits a look's interval of real time for it.
void whenSatisfied(std::function<bool()> condition, std::function<void(bool satisfied)> then, double patience);

}  // namespace ui
