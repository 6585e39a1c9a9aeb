// SIGTERM and SIGINT end a run the way the user's quit does: the application hears that it
// terminates (and saves), then the main run loop stops. The signal handler only writes a
// byte to a pipe; a watcher thread says at once that the run ends (and what becomes of
// the work in progress, see beginWork) and turns the byte into a block on the main
// queue, so the application ends between two of its blocks, however busy its threads
// are. A second signal while the first is being handled ends the process at once, with
// a line that says so: the user insists.
//
// Thread safety: made and destroyed on the main thread; one at a time. beginWork,
// endWork and setAbandonedWork may be called from any thread (a queue begins the writing
// it does beside the main thread), one piece of work at a time.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace ui {

class TerminationSignals {
 public:
  // Catches both signals while it lives. announce hears each at once on the watcher
  // thread, with the fate of the work in progress ("" for none); onSignal then runs on
  // the main queue. insist is the line (newline included) written when a second signal
  // ends the process at once.
  TerminationSignals(std::function<void(int number, const std::string& work)> announce,
                     std::function<void(int number)> onSignal, std::string insist);
  // Gives both signals their default actions back.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The signal that came, or 0.
  static int received();

  // Long work that a signal has to wait for, such as writing an import into storage
  // (its owner sees to the waiting): what becomes of it when a signal comes meanwhile
  // ("fate", as the announcement says it). False, setting nothing, when a signal has
  // already come: the work is then not to be done, as was announced. Either way the
  // announcement and the work agree. endWork ends it. With ORVANTA_HOLD_AT_WORK set in the
  // environment the process stops itself (SIGSTOP) once the work has begun, for a test to
  // signal it.
  static bool beginWork(const std::string& fate);
  static void endWork();
  // Work off the main thread that a signal abandons, said in the announcement the same
  // way; the caller checks received() before it keeps the work's result.
  static void setAbandonedWork(const std::string& fate);

 private:
  std::thread watcher_;
};

}  // namespace ui
