// The platform log: where the application's "write to the platform log" lines go, apart
// from the engine's own logging. Each write is one entry; by default it goes to the
// standard error stream as "HH:MM:SS.mmm Orvanta[pid:tid] text" with a newline added
// when the text lacks one. A sink can take the entries instead (tests use LogCapture).
//
// Thread safety: writes may come from any thread; each entry reaches the sink whole and
// entries never interleave. The sink runs under the log's lock, so it must not write to
// the log itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/Format.h"

namespace ns {

class Log {
 public:
  // Receives the entry's text without the trailing newline.
  using Sink = std::function<void(std::string_view text)>;

  static void write(std::string_view text);
  // Installs a sink (an empty one restores the standard error stream) and returns the
  // one it replaces.
  static Sink setSink(Sink sink);
};

// ns::log("Sync: Push successful with %lu events", count): format, then Log::write.
template <class... Args>
void log(std::string_view format, const Args&... args) {
  Log::write(ns::format(format, args...));
}

// Collects the entries written while it exists, in order, instead of printing them;
// the previous sink comes back when it goes away.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;

 private:
  struct Lines;
  std::shared_ptr<Lines> lines_;
  Log::Sink previous_;
};

}  // namespace ns
