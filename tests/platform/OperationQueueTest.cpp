/*
 * Checks that an operation queue runs its blocks singly and in order, that a URL session delivers
 * its completion on the queue it was given, and how the local time zone identifier is read from
 * the environment. Blocks and handlers run on other threads, so the tests wait for the queue or
 * poll under a mutex before reading results. The time zone test changes the TZ variable of the
 * whole process and puts it back at the end.
 */
#include "platform/ns/OperationQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ns/TimeZone.h"
#include "platform/ns/URLSession.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Patience.h"
#include "tests/support/TemporarySandbox.h"

namespace {

TEST(OperationQueueTest, OperationsRunOneAtATimeInOrder) {
  ns::OperationQueue queue("test.operations");
  EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
  std::mutex mutex;
  std::vector<int> order;
  // inside counts the operations now running and most keeps its peak. Both change only under the
  // mutex.
  int inside = 0, most = 0;
  for (int i = 0; i < 20; ++i) {
    // i is captured by value, as the loop has moved on by the time the block runs.
    queue.addOperationWithBlock([&, i] {
      {
        // The lock ends before the sleep. Held throughout, it would itself keep operations apart,
        // and most would be 1 even on a concurrent queue.
        std::lock_guard lock(mutex);
        most = std::max(most, ++inside);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard lock(mutex);
      --inside;
      order.push_back(i);
    });
  }
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue.operationCount(), 0u);
  EXPECT_EQ(most, 1);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);

  // Waiting from inside an operation returns instead of waiting for itself.
  bool returned = false;
  queue.addOperationWithBlock([&] {
    queue.waitUntilAllOperationsAreFinished();
    returned = true;
  });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(returned);
}

TEST(OperationQueueTest, SessionCallbacksRunOnTheQueue) {
  testsupport::TemporarySandbox sandbox;
  testsupport::HttpServer server;
  server.route("GET", "/file", testsupport::HttpResponse::text(200, "body"));
  auto queue = std::make_shared<ns::OperationQueue>("test.session");
  std::thread::id queueThread;
  // The queue's thread can only be learned from inside a block, so one is run first to note the
  // id.
  queue->addOperationWithBlock([&] { queueThread = std::this_thread::get_id(); });
  queue->waitUntilAllOperationsAreFinished();

  auto session =
      ns::URLSession::sessionWithConfiguration(ns::URLSessionConfiguration::defaultSessionConfiguration(), {}, queue);
  std::mutex mutex;
  std::optional<std::thread::id> handlerThread;
  std::string body;
  auto task = session->downloadTaskWithURLCompletionHandler(
      *ns::URL::URLWithString(server.url("/file")),
      [&](std::optional<ns::URL> location, std::shared_ptr<const ns::HTTPURLResponse> response,
          std::optional<ns::URLError>) {
        // Held while both results are written, so the poll below cannot see the thread id set with
        // the body still missing.
        std::lock_guard lock(mutex);
        handlerThread = std::this_thread::get_id();
        if (location && response && response->statusCode() == 200) body = "arrived";
      });
  task->resume();
  // The lock is taken anew for each check, which leaves the handler room to get in.
  testsupport::eventually([&] {
    std::lock_guard lock(mutex);
    return handlerThread.has_value();
  });
  std::lock_guard lock(mutex);
  ASSERT_TRUE(handlerThread);
  EXPECT_EQ(*handlerThread, queueThread);
  EXPECT_EQ(body, "arrived");
}

TEST(TimeZoneTest, IdentifierFromTheEnvironment) {
  const char* previous = std::getenv("TZ");
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  struct Case {
    const char* tz;
    const char* identifier;
  } cases[] = {{"Europe/Berlin", "Europe/Berlin"},
               {":America/Argentina/Salta", "America/Argentina/Salta"},
               {"/usr/share/zoneinfo/Pacific/Auckland", "Pacific/Auckland"},
               {"GMT", "GMT"}};
  // A leading colon and the path of the zoneinfo folder are dropped:
  // "/usr/share/zoneinfo/Pacific/Auckland" gives "Pacific/Auckland".
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(ns::TimeZone::localTimeZoneIdentifier(), c.identifier) << c.tz;
  }
  // With TZ unset an identifier must still be found. If the variable was unset to begin with, this
  // also leaves it as it was.
  unsetenv("TZ");
  EXPECT_FALSE(ns::TimeZone::localTimeZoneIdentifier().empty());
  if (saved) setenv("TZ", saved->c_str(), 1);
}

}  // namespace
