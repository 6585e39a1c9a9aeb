// The map options switch styles of an installed stylesheet on the main thread while the
// tile and frame queues read the same flags.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

#include "style/Stylesheet.h"

namespace {

// A plain bool here was a data race with the queues' reads: the flag must stay an atomic
// that reads and writes without a lock.
static_assert(std::is_same_v<decltype(style_t::disabled), std::atomic<bool>>);
static_assert(std::atomic<bool>::is_always_lock_free);

TEST(StyleSwitch, DisabledFlagsSwitchWhileAQueueReadsThem) {
  style_t style{};
  EXPECT_FALSE(style.disabled);
  // Under a thread sanitizer this is where a plain flag is reported.
  std::atomic<bool> done{false};
  std::thread queue([&] {
    while (!done.load()) (void)style.disabled.load(std::memory_order_relaxed);
  });
  for (int i = 0; i < 20000; ++i) style.disabled = !style.disabled;
  done = true;
  queue.join();
  EXPECT_FALSE(style.disabled);
}

}  // namespace
