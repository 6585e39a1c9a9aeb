/*
 * Prints the state of a long step to a stream, at most once per interval. Start sets the label,
 * total and clock; Update decides whether it is time to draw and Show draws; Line clears a bar
 * left on the terminal before writing its text.
 */
#include "tools/mcts_index/Progress.h"

#include <ostream>
#include <utility>

namespace mcts {

namespace {

// Clears the terminal line the bar is on.
constexpr char kClearLine[] = "\r\033[K";
constexpr int kBarWidth = 30;
constexpr std::chrono::milliseconds kBarInterval(100);
constexpr std::chrono::milliseconds kLineInterval(2000);

}  // namespace

Progress::Progress(std::ostream* out, bool bar, std::optional<std::chrono::milliseconds> interval)
    : out_(out), bar_(bar), interval_(interval.value_or(bar ? kBarInterval : kLineInterval)) {}

void Progress::Line(const std::string& text) {
  if (!out_) return;
  if (bar_ && shown_) *out_ << kClearLine;
  shown_ = false;
  *out_ << text << "\n" << std::flush;
}

void Progress::Start(std::string label, uint64_t total, std::string unit) {
  label_ = std::move(label);
  unit_ = std::move(unit);
  total_ = total;
  // Counting from the start means a step shorter than the interval draws nothing.
  last_ = std::chrono::steady_clock::now();
}

void Progress::Update(uint64_t done) {
  // The finished state is not drawn; the caller's Line closes the step.
  if (!out_ || done >= total_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < interval_) return;
  last_ = now;
  Show(done);
}

void Progress::Show(uint64_t done) {
  const unsigned percent = static_cast<unsigned>(total_ ? done * 100 / total_ : 100);
  if (bar_) {
    // Rounded down: 45 of 60 gives 75% and 22 of the 30 cells.
    const int filled = static_cast<int>(total_ ? done * kBarWidth / total_ : kBarWidth);
    *out_ << kClearLine << label_ << " [" << std::string(static_cast<size_t>(filled), '#')
          << std::string(static_cast<size_t>(kBarWidth - filled), '.') << "] " << percent << "% " << done << "/"
          << total_ << " " << unit_ << std::flush;
    shown_ = true;
  } else {
    *out_ << label_ << ": " << done << " of " << total_ << " " << unit_ << " (" << percent << "%)\n" << std::flush;
  }
}

}  // namespace mcts
