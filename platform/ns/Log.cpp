/*
 * Sends each entry to the installed sink or else to standard error. One mutex covers both
 * replacing the sink and calling it, so setSink returns only once no write is still inside the old
 * sink. LogCapture swaps its own sink in and out through setSink.
 */
#include "platform/ns/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace ns {
namespace {

std::mutex g_sinkMutex;
Log::Sink g_sink;

void WriteToStandardError(std::string_view text) {
  using namespace std::chrono;
  auto now = system_clock::now();
  time_t seconds = system_clock::to_time_t(now);
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char prefix[96];
  int n = std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d Orvanta[%d:%ld] ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                        int(millis), int(getpid()), long(syscall(SYS_gettid)));
  std::string line(prefix, size_t(n > 0 ? n : 0));
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void Log::write(std::string_view text) {
  // Only one newline goes: "a\n\n" is passed on as "a\n".
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::lock_guard lock(g_sinkMutex);
  if (g_sink)
    g_sink(text);
  else
    WriteToStandardError(text);
}

Log::Sink Log::setSink(Sink sink) {
  std::lock_guard lock(g_sinkMutex);
  Sink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

struct LogCapture::Lines {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
  // The sink shares ownership of Lines, which has its own mutex because lines() may read while
  // another thread writes.
  previous_ = Log::setSink([lines = lines_](std::string_view text) {
    std::lock_guard lock(lines->mutex);
    lines->lines.emplace_back(text);
  });
}

// Captures must end in reverse order of creation: an older one ending first would cut off the
// newer, whose end would then bring back the older's sink.
LogCapture::~LogCapture() { Log::setSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(lines_->mutex);
  return lines_->lines;
}

}  // namespace ns
