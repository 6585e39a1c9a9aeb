#include "platform/launcher/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/dispatch/Queue.h"

namespace ui {

namespace {

std::atomic<int> g_received{0};
int g_pipe[2] = {-1, -1};
constexpr char kStopWatching = 0;

void OnSignal(int number) {
  int none = 0;
  if (!g_received.compare_exchange_strong(none, number)) _exit(128 + number);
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

TerminationSignals::TerminationSignals(std::function<void(int number)> onSignal) {
  g_received = 0;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  watcher_ = std::thread([onSignal = std::move(onSignal)] {
    for (char byte = 0;;) {
      const ssize_t got = read(g_pipe[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == kStopWatching) return;
      const int number = static_cast<unsigned char>(byte);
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

}  // namespace ui
