// SIGTERM and SIGINT end a run the way the user's quit does: the application hears that it
// terminates (and saves), then the main run loop stops. The signal handler only writes a
// byte to a pipe; a watcher thread turns it into a block on the main queue, so the
// application ends between two of its blocks, however busy its other threads are. A
// second signal while the first is being handled ends the process at once: the user
// insists.
//
// Thread safety: made and destroyed on the main thread; one at a time.
#pragma once

#include <functional>
#include <thread>

namespace ui {

class TerminationSignals {
 public:
  // Catches both signals while it lives; each is handed to onSignal on the main queue.
  explicit TerminationSignals(std::function<void(int number)> onSignal);
  // Gives both signals their default actions back.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The signal that came, or 0.
  static int received();

 private:
  std::thread watcher_;
};

}  // namespace ui
