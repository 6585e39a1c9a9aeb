// How much work is still under way off the main thread, for a caller that waits for the
// application to settle (a script's wait-idle) rather than for a guessed time.
//
// Thread safety: any thread; the answer may be stale as soon as it is given.
#pragma once

#include <cstddef>

namespace dispatch {

// Blocks handed to serial and global queues with async() that have not finished yet.
size_t backgroundBlocks();

}  // namespace dispatch
