#include "app/base/NetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <utility>

#include "platform/dispatch/Queue.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testsupport::HttpResponse;
using testsupport::ReadFile;
using testsupport::waitFor;
using testsupport::WriteFile;

struct JSONResult {
  bool called = false;
  bool onMain = false;
  std::optional<ns::Value> object;
  std::optional<ns::URLError> error;

  NetworkManager::JSONResponseHandler handler() {
    return [this](std::optional<ns::Value> o, std::optional<ns::URLError> e) {
      called = true;
      onMain = dispatch::isMainThread();
      object = std::move(o);
      error = std::move(e);
    };
  }
};

struct DownloadResult {
  std::optional<bool> success;
  bool onMain = false;
  NetworkManager::DownloadResponseHandler handler() {
    return [this](bool ok) {
      success = ok;
      onMain = dispatch::isMainThread();
    };
  }
};

// Counts the copies and the drops of what a handler holds made off the main thread: the
// program's objects count their references on the main thread only. A moved-from probe,
// like a moved-from reference, holds nothing.
struct ThreadProbe {
  std::shared_ptr<std::atomic<int>> offMain = std::make_shared<std::atomic<int>>(0);
  bool live = true;
  ThreadProbe() = default;
  ThreadProbe(const ThreadProbe& other) : offMain(other.offMain), live(other.live) { Note(); }
  ThreadProbe(ThreadProbe&& other) noexcept : offMain(other.offMain), live(std::exchange(other.live, false)) {}
  ThreadProbe& operator=(const ThreadProbe&) = delete;
  ~ThreadProbe() { Note(); }
  void Note() const {
    if (live && !dispatch::isMainThread()) offMain->fetch_add(1);
  }
};

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class NetworkManagerTest : public testing::Test {
 protected:
  testsupport::TemporarySandbox sandbox_;
  testsupport::TempDir folder_;
  testsupport::HttpServer server_;
  std::shared_ptr<NetworkManager> manager_ = NetworkManager::create();

  JSONResult Get(const std::string& path) {
    JSONResult result;
    manager_->sendEndpointURLResponseHandler(server_.url(path), result.handler());
    EXPECT_TRUE(waitFor([&] { return result.called; })) << path;
    return result;
  }
  bool Download(const std::string& path, const std::string& destination, double timeout = 60) {
    DownloadResult result;
    ns::URLRequest request(*ns::URL::URLWithString(server_.url(path)));
    request.setTimeoutInterval(timeout);
    manager_->downloadURLWithRequestToPathPriorityResponseHandler(request, destination, 0.5f, result.handler());
    EXPECT_TRUE(waitFor([&] { return result.success.has_value(); })) << path;
    EXPECT_TRUE(result.onMain);
    return result.success.value_or(false);
  }
};

TEST_F(NetworkManagerTest, AJSONAnswerReachesTheHandlerOnTheMainQueue) {
  server_.route("GET", "/route", HttpResponse::json(200, R"({"paths":[{"distance":1234.5}]})"));
  JSONResult result;
  auto task = manager_->sendEndpointURLResponseHandler(server_.url("/route?point=1%2C2"), result.handler());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->priority(), ns::URLSessionTaskPriorityHigh);
  EXPECT_EQ(task->originalRequest().url().absoluteString(), server_.url("/route?point=1%2C2"));
  ASSERT_TRUE(waitFor([&] { return result.called; }));
  EXPECT_TRUE(result.onMain);
  EXPECT_FALSE(result.error);
  ASSERT_TRUE(result.object);
  EXPECT_EQ((*result.object)["paths"][size_t(0)]["distance"].doubleValue(), 1234.5);

  const testsupport::HttpRequest request = server_.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/route?point=1%2C2");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Accept"), "application/json");
}

TEST_F(NetworkManagerTest, WhatAHandlerHoldsIsCopiedAndDroppedOnTheMainThreadOnly) {
  server_.route("GET", "/ok", HttpResponse::json(200, "{}"));
  server_.route("GET", "/404", HttpResponse::json(404, "{}"));
  server_.route("GET", "/file", HttpResponse::text(200, "data"));
  int calls = 0;
  {
    ThreadProbe probe;
    const std::shared_ptr<std::atomic<int>> offMain = probe.offMain;
    // An answer, an error status, and a download.
    for (const char* path : {"/ok", "/404"})
      manager_->sendEndpointURLResponseHandler(server_.url(path), [probe, &calls](auto, auto) { ++calls; });
    manager_->downloadURLToPathPriorityResponseHandler(*ns::URL::URLWithString(server_.url("/file")),
                                                       folder_.file("file"), 0.5f, [probe, &calls](bool) { ++calls; });
    ASSERT_TRUE(waitFor([&] { return calls == 3; }));
    // Every copy is gone once the session has dropped its handlers.
    ASSERT_TRUE(waitFor([&] { return offMain.use_count() == 2; }));
    EXPECT_EQ(offMain->load(), 0);
  }
}

TEST_F(NetworkManagerTest, AnythingButAJSONObjectWith200GivesNothing) {
  server_.route("GET", "/404", HttpResponse::json(404, R"({"message":"not found"})"));
  server_.route("GET", "/500", HttpResponse::json(500, R"({"status":0})"));
  server_.route("GET", "/html", HttpResponse::text(200, "<html>maintenance</html>"));
  server_.route("GET", "/scalar", HttpResponse::json(200, "5"));
  server_.route("GET", "/empty", HttpResponse::json(200, ""));
  server_.route("GET", "/array", HttpResponse::json(200, "[1,2]"));
  for (const char* path : {"/404", "/500", "/html", "/scalar", "/empty"}) {
    JSONResult result = Get(path);
    EXPECT_TRUE(result.onMain) << path;
    EXPECT_FALSE(result.object) << path;
    EXPECT_FALSE(result.error) << path;
  }
  EXPECT_EQ(Get("/array").object, ns::Value(ns::Value::Array{1, 2}));
}

TEST_F(NetworkManagerTest, TransportFailuresAndCancellingReachTheHandlerAsErrors) {
  HttpResponse slow = HttpResponse::json(200, "{}");
  slow.delay = 5;
  server_.route("GET", "/slow", slow);
  JSONResult cancelled;
  auto task = manager_->sendEndpointURLResponseHandler(server_.url("/slow"), cancelled.handler());
  ASSERT_TRUE(server_.waitForRequests(1));
  task->cancel();
  ASSERT_TRUE(waitFor([&] { return cancelled.called; }));
  EXPECT_TRUE(cancelled.onMain);
  EXPECT_FALSE(cancelled.object);
  ASSERT_TRUE(cancelled.error);
  EXPECT_EQ(cancelled.error->code(), -999);

  JSONResult refused;
  manager_->sendEndpointURLResponseHandler(
      "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort()) + "/x", refused.handler());
  ASSERT_TRUE(waitFor([&] { return refused.called; }));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), ns::URLErrorCannotConnectToHost);

  JSONResult bad;
  EXPECT_FALSE(manager_->sendEndpointURLResponseHandler("http://h/a b", bad.handler()));
  EXPECT_FALSE(bad.called) << "never inside the call";
  ASSERT_TRUE(waitFor([&] { return bad.called; }));
  EXPECT_EQ(bad.error->code(), ns::URLErrorBadURL);
}

TEST_F(NetworkManagerTest, ADownloadReplacesTheFileOnlyWhenItSucceeded) {
  const std::string destination = folder_.file("manifest.json");
  WriteFile(destination, "old manifest");
  server_.route("GET", "/missing", HttpResponse::text(404, "<html>404</html>"));
  HttpResponse cut = HttpResponse::text(200, std::string(20000, 'n'));
  cut.dropAfter = 5000;
  server_.route("GET", "/cut", cut);
  HttpResponse slow = HttpResponse::text(200, "too late");
  slow.delay = 5;
  server_.route("GET", "/slow", slow);
  HttpResponse stalled;
  stalled.chunks = {"first half ", "second half"};
  stalled.chunkDelay = 5;
  server_.route("GET", "/stalled", stalled);
  server_.route("GET", "/new", HttpResponse::text(200, "new manifest"));

  EXPECT_FALSE(Download("/missing", destination));
  EXPECT_EQ(ReadFile(destination), "old manifest");
  EXPECT_FALSE(Download("/cut", destination));
  EXPECT_EQ(ReadFile(destination), "old manifest");
  EXPECT_FALSE(Download("/slow", destination, 0.3));
  EXPECT_EQ(ReadFile(destination), "old manifest");
  EXPECT_FALSE(Download("/stalled", destination, 0.3));
  EXPECT_EQ(ReadFile(destination), "old manifest");

  EXPECT_TRUE(Download("/new", destination));
  EXPECT_EQ(ReadFile(destination), "new manifest");
  EXPECT_EQ(Entries(folder_.path().string()), std::vector<std::string>{"manifest.json"});
  EXPECT_TRUE(Entries(sandbox_.home() + "/tmp").empty());
}

TEST_F(NetworkManagerTest, AnOverlongOrRedirectedAnswerChangesNothing) {
  const std::string destination = folder_.file("manifest.json");
  WriteFile(destination, "old manifest");
  testsupport::HttpServer elsewhere;
  elsewhere.route("GET", "/manifest.json", HttpResponse::text(200, "{\"planted\":true}"));
  server_.route("GET", "/bomb", HttpResponse::gzipped("{\"a\":\"", NetworkManager::kMaximumBodyLength, "\"}"));
  HttpResponse moved;
  moved.status = 302;
  moved.headers = {{"Location", elsewhere.url("/manifest.json")}};
  server_.route("GET", "/moved", moved);

  for (const char* path : {"/bomb", "/moved"}) {
    EXPECT_FALSE(Download(path, destination)) << path;
    EXPECT_EQ(ReadFile(destination), "old manifest") << path;
    JSONResult answer = Get(path);
    EXPECT_FALSE(answer.object) << path;
    EXPECT_TRUE(answer.error) << path;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(NetworkManagerTest, AFailedMoveKeepsWhatWasThere) {
  server_.route("GET", "/new", HttpResponse::text(200, "new"));
  const std::string folderInTheWay = folder_.file("maps");
  std::filesystem::create_directory(folderInTheWay);
  WriteFile(folderInTheWay + "/keep.txt", "kept");
  EXPECT_FALSE(Download("/new", folderInTheWay));
  EXPECT_EQ(ReadFile(folderInTheWay + "/keep.txt"), "kept");
  EXPECT_FALSE(Download("/new", folder_.file("no-such-folder/file")));
  EXPECT_EQ(Entries(folder_.path().string()), std::vector<std::string>{"maps"});

  DownloadResult plain;
  manager_->downloadURLToPathPriorityResponseHandler(*ns::URL::URLWithString(server_.url("/new")),
                                                     folder_.file("fresh"), 1.0f, plain.handler());
  ASSERT_TRUE(waitFor([&] { return plain.success.has_value(); }));
  EXPECT_TRUE(*plain.success);
  EXPECT_EQ(ReadFile(folder_.file("fresh")), "new");
}

TEST_F(NetworkManagerTest, CredentialsGoIntoTheHeaderNotTheURL) {
  server_.route("GET", "/private/data.bin", HttpResponse::text(200, "secret data"));
  ns::URLComponents components = *ns::URLComponents::componentsWithString(server_.url("/private/data.bin?v=2"));
  components.setUser("user name");
  components.setPassword("p@ss:word");

  std::optional<ns::URLRequest> request = NetworkManager::requestWithComponents(components);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url().absoluteString(), server_.url("/private/data.bin?v=2"));
  EXPECT_FALSE(request->url().user());
  EXPECT_FALSE(request->url().password());
  // Base64 of "user name:p@ss:word".
  EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Basic dXNlciBuYW1lOnBAc3M6d29yZA==");

  DownloadResult result;
  manager_->downloadURLWithComponentsToPathPriorityResponseHandler(components, folder_.file("data.bin"), 0.5f,
                                                                   result.handler());
  ASSERT_TRUE(waitFor([&] { return result.success.has_value(); }));
  EXPECT_TRUE(*result.success);
  EXPECT_EQ(ReadFile(folder_.file("data.bin")), "secret data");
  EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Basic dXNlciBuYW1lOnBAc3M6d29yZA==");

  ns::URLComponents userOnly = *ns::URLComponents::componentsWithString("https://example.org/a");
  userOnly.setUser("alice");
  EXPECT_EQ(NetworkManager::requestWithComponents(userOnly)->valueForHTTPHeaderField("Authorization"),
            "Basic YWxpY2U6");  // "alice:"
  ns::URLComponents none = *ns::URLComponents::componentsWithString("https://example.org/a");
  EXPECT_FALSE(NetworkManager::requestWithComponents(none)->valueForHTTPHeaderField("Authorization"));
}

TEST_F(NetworkManagerTest, OneSharedManagerWithTheFixedSession) {
  auto shared = NetworkManager::sharedManager();
  EXPECT_EQ(shared, NetworkManager::sharedManager());
  const ns::URLSessionConfiguration& configuration = shared->session()->configuration();
  EXPECT_EQ(configuration.timeoutIntervalForRequest(), 60);
  EXPECT_EQ(configuration.requestCachePolicy(), ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_EQ(shared->session()->delegate(), shared);
}

}  // namespace
