// The count of requests on the wire that a script's wait-idle reads: a task counts from
// its resume until its completion is on its way, a cancelled one too, one never resumed
// never.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "platform/ns/URL.h"
#include "platform/ns/URLActivity.h"
#include "platform/ns/URLSession.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Patience.h"

namespace {

using ns::URLSession;

// Waits until the count has come down to zero.
bool CountSettles() {
  return testsupport::eventually([] { return ns::urlTasksInProgress() == 0; });
}

TEST(URLActivityTest, ATaskCountsFromItsResumeUntilItsCompletion) {
  testsupport::HttpServer server;
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  server.route("GET", "/held", [released](const testsupport::HttpRequest&) {
    released.wait();
    return testsupport::HttpResponse::text(200, "done");
  });
  auto session = URLSession::sessionWithConfiguration(ns::URLSessionConfiguration::ephemeralSessionConfiguration());
  const ns::URLRequest request(*ns::URL::URLWithString(server.url("/held")));
  ASSERT_EQ(ns::urlTasksInProgress(), 0u);

  std::promise<std::string> body;
  auto task = session->dataTaskWithRequestCompletionHandler(
      request, [&body](std::optional<std::string> data, auto, auto) { body.set_value(data.value_or("none")); });
  auto unstarted = session->dataTaskWithRequestCompletionHandler(request, [](auto, auto, auto) {});
  EXPECT_EQ(ns::urlTasksInProgress(), 0u);
  task->resume();
  EXPECT_EQ(ns::urlTasksInProgress(), 1u);
  release->set_value();
  EXPECT_EQ(body.get_future().get(), "done");
  EXPECT_TRUE(CountSettles());

  // A cancelled task stops counting once its cancellation has completed it.
  std::promise<void> cancelled;
  auto gone =
      session->dataTaskWithRequestCompletionHandler(ns::URLRequest(*ns::URL::URLWithString(server.url("/held"))),
                                                    [&cancelled](auto, auto, auto) { cancelled.set_value(); });
  gone->resume();
  EXPECT_EQ(ns::urlTasksInProgress(), 1u);
  gone->cancel();
  cancelled.get_future().get();
  EXPECT_TRUE(CountSettles());
  unstarted->cancel();
  EXPECT_EQ(ns::urlTasksInProgress(), 0u);
}

}  // namespace
