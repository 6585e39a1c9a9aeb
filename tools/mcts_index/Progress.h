// Progress of the dataset writers' long steps for whoever watches them: on a terminal a
// bar redrawn in place, elsewhere (a log, a pipe) a plain line now and then.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace mcts {

class Progress {
 public:
  // Silent without a stream. interval: the least time between two redraws of the bar
  // (a tenth of a second unless given) or two plain lines (two seconds unless given).
  Progress(std::ostream* out, bool bar, std::optional<std::chrono::milliseconds> interval = std::nullopt);

  // A line of its own (the summary of a step ends the step).
  void Line(const std::string& text);
  // A step of total units ("tiles"), named by label ("zoom 14").
  void Start(std::string label, uint64_t total, std::string unit);
  // done of the step's units are through; cheap enough to call for every unit.
  void Update(uint64_t done);

 private:
  void Show(uint64_t done);

  std::ostream* out_;
  bool bar_;
  std::chrono::milliseconds interval_;
  std::string label_, unit_;
  uint64_t total_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace mcts
