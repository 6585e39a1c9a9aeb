/*
 * Collects the text of a log entry while it is being streamed and delivers it to the installed
 * handler when the entry is destroyed. The threshold and the handler are process-wide atomics; the
 * rest of the state belongs to the entry or the writer. FDLogWriter turns a finished entry into
 * one prefixed line and writes it to a descriptor, and the stream operator at the end lets
 * printf-style objects be part of the text.
 */
#include "base/Logging.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace logging {
namespace {

// Relaxed atomics: the values are set at start-up, but tests change them while the
// platform's queues are running, and a plain int would be a data race there.
std::atomic<int> g_threshold{0};
// The release store and acquire load make whatever a thread set up before installing a handler
// visible to the thread that calls it.
std::atomic<LogHandler> g_handler{nullptr};

const char* const kLevelNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

// strerror_r comes in two flavours; each overload takes the result of one.
[[maybe_unused]] const char* StrerrorResult(int result, char* buffer, int err) {
  // This form returns 0, an error number, or -1 with the number in errno. The 256 below must match
  // the buffer in ErrnoText.
  if (result == 0) return buffer;
  int reported = result == -1 ? errno : result;
  std::snprintf(buffer, 256, "Error %d while retrieving error %d", reported, err);
  return buffer;
}
// The pointer form may return a text outside the buffer, so the result is used and the buffer
// ignored.
[[maybe_unused]] const char* StrerrorResult(const char* result, char*, int) { return result; }

}  // namespace

// Levels above 3 are stored as 3, the index of "FATAL".
void SetLogThreshold(int level) { g_threshold.store(level < 3 ? level : 3, std::memory_order_relaxed); }

int LogThreshold() { return g_threshold.load(std::memory_order_relaxed); }

void SetLogHandler(LogHandler handler) { g_handler.store(handler, std::memory_order_release); }

LogEntry::LogEntry(const char* file, int line, int level) : level_(level), file_(file), line_(line) {}

LogEntry::~LogEntry() { Finish(); }

void LogEntry::Finish() {
  // ErrnoLogEntry finishes its entry explicitly and the entry's own destructor calls this again;
  // the flag keeps the handler to one call.
  if (finished_) return;
  finished_ = true;
  text_ = stream_.str();
  if (LogHandler handler = g_handler.load(std::memory_order_acquire)) handler(*this);
}

ErrnoLogEntry::ErrnoLogEntry(const char* file, int line, int level, int err) : err_(err), entry_(file, line, level) {}

// This body runs before the member entry_ is destroyed, so the error text can still be appended.
ErrnoLogEntry::~ErrnoLogEntry() {
  entry_.stream() << ": " << ErrnoText(err_);
  entry_.Finish();
}

int CurrentErrno() { return errno; }

std::string ErrnoText(int err) {
  // strerror_r may change errno, so it is put back and describing an error does not disturb the
  // caller's.
  const int saved = errno;
  char buffer[256];
  buffer[0] = '\0';
  std::string text = StrerrorResult(strerror_r(err, buffer, sizeof buffer), buffer, err);
  errno = saved;
  return text;
}

// The cast turns negative levels into large numbers, so one comparison covers both ends.
const char* LogLevelName(int level) { return static_cast<unsigned>(level) < 4 ? kLevelNames[level] : "DEBUG"; }

// With only the date shown, a warning on 14 March at 09:15:02 starts "[0314/091502:WARNING] ".
// Negative levels carry their magnitude: -2 gives "DEBUG2".
std::string FDLogWriter::FormatLine(const LogEntry& entry) const {
  std::string line = "[";
  char field[64];
  if (showPid_) line += std::to_string(getpid()) + ":";
  if (showThreadId_) line += std::to_string(static_cast<long>(syscall(SYS_gettid))) + ":";
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  if (showDate_) {
    std::snprintf(field, sizeof field, "%02d%02d/", local.tm_mon + 1, local.tm_mday);
    line += field;
  }
  std::snprintf(field, sizeof field, "%02d%02d%02d:", local.tm_hour, local.tm_min, local.tm_sec);
  line += field;
  if (showTicks_) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    line += std::to_string(static_cast<unsigned long long>(ts.tv_sec) * 1000000000ull + ts.tv_nsec) + ":";
  }
  line += LogLevelName(entry.level());
  if (entry.level() < 0) line += std::to_string(-static_cast<long long>(entry.level()));
  line += "] ";
  line += entry.text();
  line += "\n";
  return line;
}

bool FDLogWriter::Write(const LogEntry& entry) {
  const std::string line = FormatLine(entry);
  const char* data = line.data();
  size_t left = line.size();
  // write may accept only part of the line, so the loop goes on from where it stopped and repeats
  // a call interrupted by a signal.
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace logging

namespace base {

// Up to 127 characters fit the stack buffer. A 200-character text makes the first pass return 200,
// and the second prints into 201 bytes. A negative result doubles the size instead, and past 1 MiB
// nothing is written.
std::ostream& operator<<(std::ostream& stream, const FormatObjectBase& object) {
  char small[128];
  std::vector<char> large;
  char* buffer = small;
  size_t size = sizeof small;
  for (;;) {
    int n = object.Print(buffer, size);
    if (n >= 0 && static_cast<size_t>(n) < size) {
      stream.write(buffer, n);
      return stream;
    }
    size = n < 0 ? size * 2 : static_cast<size_t>(n) + 1;
    // An encoding error does not go away with more room; stop before the buffer grows without end.
    if (n < 0 && size > (1u << 20)) return stream;
    large.resize(size);
    buffer = large.data();
  }
}

}  // namespace base
