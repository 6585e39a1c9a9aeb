// A timer that fires with the display's refresh on the main run loop, by the current
// clock, so a virtual clock drives frames in tests. It calls its target each frame with
// the timestamp of that frame; paused, it skips frames; invalidated, it never fires again
// and lets its target go.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ns {
class Timer;
}

namespace ui {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
 public:
  using Target = std::function<void(DisplayLink& link)>;

  static std::shared_ptr<DisplayLink> create(Target target);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Starts firing on the main run loop; the run loop holds the link until it is removed
  // or invalidated.
  void addToMainRunLoop();
  void removeFromMainRunLoop();
  void invalidate();
  bool isValid() const { return valid_; }

  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  // 0 means the display's rate, 60 frames a second.
  int preferredFramesPerSecond() const { return preferredFramesPerSecond_; }
  void setPreferredFramesPerSecond(int fps);
  // Fires every frameInterval display refreshes (1 or more) when no rate is preferred.
  int frameInterval() const { return frameInterval_; }
  void setFrameInterval(int interval);
  // The clock time of the frame being delivered, and of the one the link fires next.
  double timestamp() const { return timestamp_; }
  double targetTimestamp() const { return timestamp_ + interval(); }
  // The display's refresh interval in seconds (1/60).
  double duration() const { return 1.0 / 60; }

 private:
  explicit DisplayLink(Target target) : target_(std::move(target)) {}
  void schedule();
  void fire();
  double interval() const;

  Target target_;
  std::shared_ptr<ns::Timer> timer_;
  std::shared_ptr<DisplayLink> retainedByRunLoop_;
  bool valid_ = true;
  bool paused_ = false;
  int preferredFramesPerSecond_ = 0;
  int frameInterval_ = 1;
  double timestamp_ = 0;
};

}  // namespace ui
