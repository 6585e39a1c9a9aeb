// Drives the map view's three queues and the main queue until nothing is left to run, so
// that a test sees the end state of a content pass, its loads and the tile renders.
#pragma once

#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "tests/support/MainQueuePump.h"

namespace mapviewtest {

// Work hops between the queues (frame -> data -> frame, tile -> main): a round drains each
// queue once and then the main queue; what one queue hands back to an earlier one runs in
// the next round, so a few quiet rounds in a row mean that everything has run.
inline void RunQueuesUntilIdle(MapView& view) {
  int quiet = 0;
  for (int round = 0; round < 100000 && quiet < 3; ++round) {
    dispatch::sync(view.frameQueue(), [] {});
    dispatch::sync(view.dataQueue(), [] {});
    dispatch::sync(view.renderQueue(), [] {});
    quiet = testsupport::runUntilIdle() == 0 ? quiet + 1 : 0;
  }
}

}  // namespace mapviewtest
