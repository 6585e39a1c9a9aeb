/*
 * Exercises the log through its replaceable sink, first on one thread, then under contention, and
 * last with the default sink. A sink gets each entry's text, and replacing it hands back the
 * earlier one, which the caller keeps in order to restore it. The capture object swaps in its own
 * sink for its lifetime, so its scope decides where entries land.
 */
#include "platform/ns/Log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(LogTest, CaptureCollectsWholeEntriesAndRestoresTheSink) {
  std::vector<std::string> outer;
  auto previous = ns::Log::setSink([&](std::string_view text) { outer.emplace_back(text); });
  {
    ns::LogCapture capture;
    ns::Log::write("Unable to load datasets, invoking setup actions!\n");
    ns::log("Sync: Push successful with %lu events, %lu still pending.", 3UL, 0UL);
    ns::Log::write("two\nlines");
    // The trailing newline of the first entry is gone, while the one inside "two\nlines" stays:
    // one write is one entry, however many lines it spans.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"Unable to load datasets, invoking setup actions!",
                                        "Sync: Push successful with 3 events, 0 still pending.", "two\nlines"}));
  }
  ns::Log::write("after");
  ns::Log::setSink(std::move(previous));
  // Only "after" is here, so nothing written during the capture leaked to the outer sink, and the
  // capture put that sink back.
  EXPECT_EQ(outer, (std::vector<std::string>{"after"}));
}

TEST(LogTest, EntriesFromManyThreadsArriveWhole) {
  ns::LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) ns::log("thread %i entry %i", t, i);
    });
  for (auto& thread : threads) thread.join();
  auto lines = capture.lines();
  // Four threads with 100 entries each. A split entry would raise the count, a merged one lower
  // it.
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}

TEST(LogTest, DefaultSinkWritesAPrefixedLineToStandardError) {
  testing::internal::CaptureStderr();
  ns::Log::write("to the console");
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find(" Orvanta["), std::string::npos) << written;
  // The message and its newline are 15 characters, so this compares exactly the end of the output.
  EXPECT_EQ(written.substr(written.size() - 15), "to the console\n");
}

}  // namespace
