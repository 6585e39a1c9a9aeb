/*
 * Exercises the dispatch queues, groups, delays and once flags by queueing small blocks and
 * checking their order, thread and count. Most blocks write to locals of the test by reference, so
 * a test waits for them before it reads the results or returns. Work bound for the main queue
 * needs the test's own thread to pump it, through waitFor, runUntilIdle or runFor.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

using testsupport::runUntilIdle;
using testsupport::waitFor;

TEST(DispatchTest, SerialQueueRunsBlocksInOrderOffTheMainThreadAndReportsOnTheMainQueue) {
  auto queue = dispatch::createSerialQueue("com.orvanta.test.serial");
  std::vector<int> order;  // touched only by the queue's blocks, then handed to main
  bool anyOnMain = false;
  std::vector<int> delivered;
  bool deliveredOnMain = false;
  for (int i = 0; i < 200; ++i) {
    dispatch::async(queue, [&, i] {
      order.push_back(i);
      anyOnMain = anyOnMain || dispatch::isMainThread();
    });
  }
  // Queued last on the same serial queue, so it sees all 200 entries. It passes main a copy, which
  // leaves order to the queue's blocks alone.
  dispatch::async(queue, [&] {
    std::vector<int> result = order;
    dispatch::async(dispatch::mainQueue(), [&, result] {
      delivered = result;
      deliveredOnMain = dispatch::isMainThread();
    });
  });
  ASSERT_TRUE(waitFor([&] { return delivered.size() == 200; }));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(delivered[i], i);
  EXPECT_FALSE(anyOnMain);
  EXPECT_TRUE(deliveredOnMain);
  EXPECT_EQ(queue->label(), "com.orvanta.test.serial");
}

TEST(DispatchTest, SyncWaitsForEarlierBlocksAndRunsInlineOnTheQueueItHolds) {
  auto a = dispatch::createSerialQueue("a");
  auto b = dispatch::createSerialQueue("b");
  // A plain string is enough although several threads may append: each sync returns only after its
  // block has run, so no two appends overlap.
  std::string trace;
  dispatch::async(a, [&] { trace += "1"; });
  dispatch::async(a, [&] { trace += "2"; });
  dispatch::sync(a, [&] {
    trace += "3";
    // Onto the queue this block runs on, and back through another queue: no deadlock.
    dispatch::sync(a, [&] { trace += "4"; });
    // Here b's block asks for a while the outer block still holds it and waits. The inner sync has
    // to recognise that its own chain of callers holds a, or both would wait forever.
    dispatch::sync(b, [&] { dispatch::sync(a, [&] { trace += "5"; }); });
    // The sync block runs on the calling thread, here the main thread.
    dispatch::sync(dispatch::mainQueue(), [&] { trace += dispatch::isMainThread() ? "6" : "x"; });
  });
  dispatch::sync(dispatch::mainQueue(), [&] { trace += "7"; });
  EXPECT_EQ(trace, "1234567");
}

TEST(DispatchTest, SyncOntoTheMainQueueFromABackgroundQueueRunsOnTheMainThread) {
  auto queue = dispatch::createSerialQueue("worker");
  bool ranOnMain = false;
  std::atomic<bool> done = false;
  dispatch::async(queue, [&] {
    // This blocks the worker until the main thread runs the block, which happens while waitFor
    // below pumps the main queue. Setting done afterwards means ranOnMain is already written when
    // the wait ends.
    dispatch::sync(dispatch::mainQueue(), [&] { ranOnMain = dispatch::isMainThread(); });
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  EXPECT_TRUE(ranOnMain);
}

// Counts the process's threads from the entries of /proc/self/task, one per thread, skipping "."
// and "..". If the directory can't be opened the result is 0.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

TEST(DispatchTest, QueueThreadEndsAfterDrainingOnceTheLastReferenceIsGone) {
  const int before = ThreadCount();
  std::atomic<int> ran = 0;
  {
    auto queue = dispatch::createSerialQueue("draining");
    // The only handle outside the queue goes at the end of this scope, possibly with blocks still
    // pending; they must all run anyway.
    for (int i = 0; i < 100; ++i) dispatch::async(queue, [&] { ++ran; });
  }
  // A block may hold the last reference to its own queue.
  {
    auto queue = dispatch::createSerialQueue("self-owned");
    dispatch::async(queue, [&ran, queue] { ++ran; });
  }
  {
    auto idle = dispatch::createSerialQueue("idle");
    dispatch::sync(idle, [&] { ++ran; });
  }
  // 100 drained blocks, one self-owned and one sync make 102. The thread count is compared with <=
  // because a thread left from earlier work may also end meanwhile.
  EXPECT_TRUE(waitFor([&] { return ran == 102 && ThreadCount() <= before; }));
  EXPECT_EQ(ran, 102);
}

TEST(DispatchTest, GlobalQueueRunsBlocksConcurrently) {
  // Each block waits for the other: this finishes only when both run at once.
  std::latch bothRunning(2);
  std::atomic<int> finished = 0;
  for (int i = 0; i < 2; ++i) {
    dispatch::async(dispatch::globalQueue(i == 0 ? dispatch::Priority::Default : dispatch::Priority::Background), [&] {
      // Run one after the other, the first block would wait here for good and finished would stay
      // 0.
      bothRunning.arrive_and_wait();
      ++finished;
    });
  }
  EXPECT_TRUE(waitFor([&] { return finished == 2; }));
}

TEST(DispatchTest, AfterReachesABackgroundQueueUnderTheRealClock) {
  auto queue = dispatch::createSerialQueue("delayed");
  std::atomic<bool> fired = false;
  dispatch::after(0.01, queue, [&] { fired = true; });
  // No pumping: the delayed block must not depend on the main thread.
  EXPECT_TRUE(testsupport::eventually([&] { return fired.load(); }));
}

TEST(DispatchTest, AfterWaitsForVirtualTime) {
  // The virtual clock is in place before after() is called, so the ten seconds are measured on it
  // and pass only through runFor.
  testsupport::VirtualClock clock;
  auto queue = dispatch::createSerialQueue("virtual");
  std::atomic<bool> background = false;
  bool main = false;
  dispatch::after(10, queue, [&] { background = true; });
  dispatch::after(10, dispatch::mainQueue(), [&] { main = true; });
  testsupport::runFor(9.5);
  EXPECT_FALSE(main);
  EXPECT_FALSE(background);
  // 9.5 + 0.5 reaches exactly the 10 second deadline. The main block has run when runFor returns,
  // but the other runs on its queue's own thread and still has to be waited for.
  testsupport::runFor(0.5);
  EXPECT_TRUE(main);
  EXPECT_TRUE(waitFor([&] { return background.load(); }));
}

TEST(DispatchTest, GroupNotifiesOnceAllEnteredWorkLeft) {
  auto group = std::make_shared<dispatch::Group>();
  std::atomic<int> done = 0;
  int notified = 0;
  // -1 tells a notify block that never ran from one that ran before any work was done.
  int doneWhenNotified = -1;
  for (int i = 0; i < 10; ++i) dispatch::async(group, dispatch::globalQueue(), [&] { ++done; });
  group->enter();  // work the group cannot see finishing on its own
  group->notify(dispatch::mainQueue(), [&] {
    ++notified;
    doneWhenNotified = done;
  });
  ASSERT_TRUE(waitFor([&] { return done == 10; }));
  runUntilIdle();
  EXPECT_EQ(notified, 0);
  // All ten blocks are done, yet the extra enter() keeps the group busy, so the timed wait gives
  // up and returns false.
  EXPECT_FALSE(group->wait(0.01));

  group->leave();
  EXPECT_TRUE(group->wait());
  EXPECT_EQ(notified, 0) << "notify blocks run on their queue, not inside leave()";
  runUntilIdle();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(doneWhenNotified, 10);

  // An unbalanced leave changes nothing; a notify on an empty group runs on the next turn.
  group->leave();
  group->notify(dispatch::mainQueue(), [&] { ++notified; });
  EXPECT_EQ(notified, 1);
  runUntilIdle();
  EXPECT_EQ(notified, 2);
}

TEST(DispatchTest, OnceRunsItsBlockOnceAcrossThreads) {
  dispatch::OnceFlag flag;
  std::atomic<int> runs = 0;
  std::atomic<int> callers = 0;
  for (int i = 0; i < 8; ++i) {
    dispatch::async(dispatch::globalQueue(), [&] {
      dispatch::once(flag, [&] { ++runs; });
      // Counted after once() returns, so with 8 callers through, no run of the block can still be
      // under way when runs is read.
      ++callers;
    });
  }
  ASSERT_TRUE(waitFor([&] { return callers == 8; }));
  EXPECT_EQ(runs, 1);
}

TEST(DispatchTest, NullQueuesAndBlocksDoNothing) {
  int ran = 0;
  dispatch::async(nullptr, [&] { ++ran; });
  dispatch::sync(nullptr, [&] { ++ran; });
  dispatch::after(0, nullptr, [&] { ++ran; });
  dispatch::async(dispatch::mainQueue(), nullptr);
  // Gives anything queued by mistake the chance to run before the count is checked.
  runUntilIdle();
  EXPECT_EQ(ran, 0);
}

}  // namespace
