// Whether the process has something on the wire, for a caller that waits for the
// application to settle (a script's wait-idle) rather than for a guessed time.
//
// Thread safety: any thread; the answer may be stale as soon as it is given.
#pragma once

#include <cstddef>

namespace ns {

// Tasks of every URL session that were resumed and have not completed yet (their
// completion may still be on its way to the delegate queue).
size_t urlTasksInProgress();

}  // namespace ns
