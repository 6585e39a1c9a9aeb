// How long the main thread is held at a stretch, for the benchmarks that measure it beside
// the time an action takes.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/System.h"
#include "platform/dispatch/Queue.h"

namespace benchprobe {

// A probe posted to the main queue every few milliseconds from another thread, and the
// longest wait for it to run.
class MainThreadProbe {
 public:
  MainThreadProbe()
      : thread_([this] {
          while (!stop_) {
            auto ran = std::make_shared<std::atomic<bool>>(false);
            const uint64_t posted = base::MonotonicNanoseconds();
            dispatch::async(dispatch::mainQueue(), [ran] { *ran = true; });
            while (!*ran && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (*ran) longest_ = std::max<uint64_t>(longest_, base::MonotonicNanoseconds() - posted);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~MainThreadProbe() { stop(); }
  MainThreadProbe(const MainThreadProbe&) = delete;
  MainThreadProbe& operator=(const MainThreadProbe&) = delete;
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double longestMilliseconds() const { return double(longest_.load()) / 1e6; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> longest_{0};
  std::thread thread_;
};

}  // namespace benchprobe
