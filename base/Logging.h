// The engine's and the application's diagnostic log.
//
// A call site tests the process-wide threshold first and only then builds a LogEntry,
// streams text into it and lets it go out of scope; the finished entry goes to the one
// installed handler. Levels: negative values are debug levels (-1 the first), 0 INFO,
// 1 WARNING, 2 ERROR, 3 FATAL. FATAL is only a level: nothing here ends the program.
//
// Thread safety: entries are built and finished on whatever thread logs. The threshold
// and the handler are set at start-up and only read afterwards.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "base/FormatObject.h"

namespace logging {

enum : int { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2, LOG_FATAL = 3 };

void SetLogThreshold(int level);
int LogThreshold();

class LogEntry {
 public:
  LogEntry(const char* file, int line, int level);
  ~LogEntry();
  LogEntry(const LogEntry&) = delete;
  LogEntry& operator=(const LogEntry&) = delete;

  std::ostream& stream() { return stream_; }
  int level() const { return level_; }
  const char* file() const { return file_; }
  int line() const { return line_; }
  // Empty until the entry is finished.
  const std::string& text() const { return text_; }

 private:
  friend class ErrnoLogEntry;
  void Finish();

  int level_;
  std::ostringstream stream_;
  const char* file_;
  int line_;
  std::string text_;
  bool finished_ = false;
};

class ErrnoLogEntry {
 public:
  ErrnoLogEntry(const char* file, int line, int level, int err);
  ~ErrnoLogEntry();
  std::ostream& stream() { return entry_.stream(); }

 private:
  int err_;
  LogEntry entry_;
};

using LogHandler = void (*)(const LogEntry& entry);
void SetLogHandler(LogHandler handler);

int CurrentErrno();
// The text of an errno value; leaves errno unchanged.
std::string ErrnoText(int err);
// "INFO", "WARNING", "ERROR", "FATAL" for 0..3, "DEBUG" for any other level.
const char* LogLevelName(int level);

class LogWriter {
 public:
  virtual ~LogWriter() = default;
  virtual bool Write(const LogEntry& entry) = 0;
};

// Writes each entry as one line: "[pid:tid:MMDD/HHMMSS:ticks:LEVEL] text\n", the
// optional fields as the flags say. A new writer writes to descriptor 2 and shows the
// process id, the thread id and the date.
class FDLogWriter final : public LogWriter {
 public:
  explicit FDLogWriter(int fd = 2) : fd_(fd) {}
  bool Write(const LogEntry& entry) override;

  void setShowPid(bool on) { showPid_ = on; }
  void setShowThreadId(bool on) { showThreadId_ = on; }
  void setShowDate(bool on) { showDate_ = on; }
  void setShowTicks(bool on) { showTicks_ = on; }
  bool showPid() const { return showPid_; }
  bool showThreadId() const { return showThreadId_; }
  bool showDate() const { return showDate_; }
  bool showTicks() const { return showTicks_; }
  int fd() const { return fd_; }

  // The line Write would send for an entry at this moment, without the write.
  std::string FormatLine(const LogEntry& entry) const;

 private:
  bool showPid_ = true;
  bool showThreadId_ = true;
  bool showDate_ = true;
  bool showTicks_ = false;
  int fd_;
};

// Used by the LOG macros to turn a streamed expression into a statement.
struct Voidify {
  void operator&(std::ostream&) {}
};

}  // namespace logging

// Streams the description of a platform object: any object with a description()
// member, held by shared_ptr; "<nil>" for null or an empty description.
template <class T>
requires requires(const T& t) { t.description(); }
std::ostream& operator<<(std::ostream& stream, const std::shared_ptr<T>& object) {
  std::string text = object ? std::string(object->description()) : std::string();
  return stream << (text.empty() ? "<nil>" : text);
}

// LOG(INFO) << "text";  LOG_LEVEL(-2) << "debug";  PLOG(ERROR) << "open " << path;
// The streamed arguments are evaluated only when the entry will be built.
#define LOG_LEVEL(level)                  \
  !(::logging::LogThreshold() <= (level)) \
      ? (void)0                           \
      : ::logging::Voidify() & ::logging::LogEntry(__FILE__, __LINE__, (level)).stream()
#define LOG(severity) LOG_LEVEL(::logging::LOG_##severity)
#define PLOG_LEVEL(level)                 \
  !(::logging::LogThreshold() <= (level)) \
      ? (void)0                           \
      : ::logging::Voidify() &            \
            ::logging::ErrnoLogEntry(__FILE__, __LINE__, (level), ::logging::CurrentErrno()).stream()
#define PLOG(severity) PLOG_LEVEL(::logging::LOG_##severity)
