#include "platform/launcher/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/dispatch/Queue.h"

namespace ui {

namespace {

std::atomic<int> g_received{0};
int g_pipe[2] = {-1, -1};
constexpr char kStopWatching = 0;
// Written by the handler of a second signal: made before the handler is installed.
std::string g_insist;

// The work in progress and its fate. The main thread checks for a signal and begins its
// work under the lock, and the watcher reads the fate under it after the signal came:
// so the announcement says what the work then does.
std::mutex g_workMutex;
std::string g_work;
std::string g_abandoned;

void OnSignal(int number) {
  int none = 0;
  if (!g_received.compare_exchange_strong(none, number)) {
    [[maybe_unused]] const ssize_t said = write(STDERR_FILENO, g_insist.data(), g_insist.size());
    _exit(128 + number);
  }
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int number, const std::string& work)> announce,
                                       std::function<void(int number)> onSignal, std::string insist) {
  g_received = 0;
  g_insist = std::move(insist);
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  watcher_ = std::thread([announce = std::move(announce), onSignal = std::move(onSignal)] {
    for (char byte = 0;;) {
      const ssize_t got = read(g_pipe[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == kStopWatching) return;
      const int number = static_cast<unsigned char>(byte);
      std::string work;
      {
        std::lock_guard lock(g_workMutex);
        work = g_work.empty() ? g_abandoned : g_work;
      }
      if (announce) announce(number, work);
      dispatch::async(dispatch::mainQueue(), [onSignal, number] { onSignal(number); });
    }
  });
  SetHandler(OnSignal);
}

TerminationSignals::~TerminationSignals() {
  if (!watcher_.joinable()) return;
  SetHandler(SIG_DFL);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &kStopWatching, 1);
  watcher_.join();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int TerminationSignals::received() { return g_received; }

bool TerminationSignals::beginWork(const std::string& fate) {
  {
    std::lock_guard lock(g_workMutex);
    if (g_received) return false;
    g_work = fate;
  }
  // A test that signals the run during such work has it stop itself here, so that its
  // signal comes while the work is in progress however fast the machine does the work.
  static const bool holdAtWork = std::getenv("ORVANTA_HOLD_AT_WORK") != nullptr;
  if (holdAtWork) raise(SIGSTOP);
  return true;
}

void TerminationSignals::endWork() {
  std::lock_guard lock(g_workMutex);
  g_work.clear();
}

void TerminationSignals::setAbandonedWork(const std::string& fate) {
  std::lock_guard lock(g_workMutex);
  g_abandoned = fate;
}

}  // namespace ui
