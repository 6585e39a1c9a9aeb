#include "platform/ns/URLSession.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Queue.h"
#include "platform/ns/FileManager.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using ns::URLError;
using ns::URLRequest;
using ns::URLSession;
using ns::URLSessionTaskState;
using testsupport::HttpResponse;
using testsupport::HttpServer;

// What one completion handler received, handed from the delegate queue to the test.
struct Outcome {
  std::mutex mutex;
  std::condition_variable done;
  bool called = false;
  int calls = 0;
  std::optional<std::string> data;
  std::shared_ptr<const ns::HTTPURLResponse> response;
  std::optional<URLError> error;
  std::optional<std::string> fileContents;  // download tasks: the file while the handler ran
  std::string location;
  bool onMainThread = true;

  URLSession::DataTaskCompletionHandler dataHandler() {
    return [this](std::optional<std::string> body, std::shared_ptr<const ns::HTTPURLResponse> r,
                  std::optional<URLError> e) { record(std::move(body), std::move(r), std::move(e), {}); };
  }
  URLSession::DownloadTaskCompletionHandler downloadHandler() {
    return
        [this](std::optional<ns::URL> file, std::shared_ptr<const ns::HTTPURLResponse> r, std::optional<URLError> e) {
          const std::string path = file ? file->path() : std::string();
          std::optional<std::string> contents = file ? ns::FileManager::contentsAtPath(path) : std::nullopt;
          record({}, std::move(r), std::move(e), std::move(contents), path);
        };
  }
  void record(std::optional<std::string> body, std::shared_ptr<const ns::HTTPURLResponse> r, std::optional<URLError> e,
              std::optional<std::string> contents, std::string path = {}) {
    std::lock_guard lock(mutex);
    data = std::move(body);
    response = std::move(r);
    error = std::move(e);
    fileContents = std::move(contents);
    location = std::move(path);
    onMainThread = dispatch::isMainThread();
    called = true;
    ++calls;
    done.notify_all();
  }
  bool wait(double seconds = testsupport::kPatience) {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return called; });
  }
};

URLRequest Request(const std::string& url) { return URLRequest(*ns::URL::URLWithString(url)); }

std::string Gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

class URLSessionTest : public testing::Test {
 protected:
  testsupport::TemporarySandbox sandbox_;
  HttpServer server_;
  std::shared_ptr<URLSession> session_ =
      URLSession::sessionWithConfiguration(ns::URLSessionConfiguration::ephemeralSessionConfiguration());

  // Every block the session queued for its delegate so far has run: a completion
  // handler, and the removal of its download's file right after it.
  static void DrainDelegateQueue(const URLSession& session) {
    dispatch::sync(session.delegateQueue(), [] {});
  }

  size_t TemporaryFiles() const {
    size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator(sandbox_.home() + "/tmp")) {
      (void)entry;
      ++count;
    }
    return count;
  }
};

TEST_F(URLSessionTest, DataTaskSendsTheRequestAndDeliversTheAnswerOnTheDelegateQueue) {
  HttpResponse answer = HttpResponse::json(201, "{\"ok\":true}");
  answer.headers.emplace_back("X-Multi", "a");
  answer.headers.emplace_back("x-multi", "b");
  server_.route("POST", "/api/sync", answer);

  ns::URLSessionConfiguration configuration = ns::URLSessionConfiguration::ephemeralSessionConfiguration();
  configuration.setHTTPAdditionalHeaders({{"Authorization", "Basic c2Vzc2lvbg=="}, {"Accept", "text/plain"}});
  auto session = URLSession::sessionWithConfiguration(configuration);
  URLRequest request = Request(server_.url("/api/sync?x=1"));
  request.setHTTPMethod("POST");
  request.setHTTPBody("{\"a\":1}");
  request.setValueForHTTPHeaderField("application/json", "Content-Type");
  request.setValueForHTTPHeaderField("application/json", "accept");  // overrides the session's
  request.setValueForHTTPHeaderField("x\r\nX-Forged: 1", "X-Bad");

  Outcome outcome;
  auto task = session->dataTaskWithRequestCompletionHandler(request, outcome.dataHandler());
  EXPECT_EQ(task->state(), URLSessionTaskState::Suspended);
  EXPECT_EQ(task->originalRequest().url().absoluteString(), server_.url("/api/sync?x=1"));
  task->resume();
  ASSERT_TRUE(outcome.wait());

  EXPECT_FALSE(outcome.onMainThread);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.data, "{\"ok\":true}");
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode(), 201);
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("content-type"), "application/json");
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("X-MULTI"), "a, b");
  EXPECT_EQ(outcome.response->expectedContentLength(), 11);
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  EXPECT_EQ(task->response(), outcome.response);
  EXPECT_EQ(task->countOfBytesReceived(), 11);

  std::vector<testsupport::HttpRequest> log = server_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].target, "/api/sync?x=1");
  EXPECT_EQ(log[0].body, "{\"a\":1}");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("Accept"), "application/json");
  EXPECT_EQ(log[0].header("Authorization"), "Basic c2Vzc2lvbg==");
  EXPECT_FALSE(log[0].header("X-Bad"));
  EXPECT_FALSE(log[0].header("X-Forged"));
}

TEST_F(URLSessionTest, AnHTTPErrorStatusIsAnAnswerNotAnError) {
  server_.route("GET", "/missing", HttpResponse::json(404, "{\"error\":1}"));
  Outcome outcome;
  session_->dataTaskWithRequestCompletionHandler(Request(server_.url("/missing")), outcome.dataHandler())->resume();
  ASSERT_TRUE(outcome.wait());
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.response->statusCode(), 404);
  EXPECT_EQ(outcome.data, "{\"error\":1}");
}

TEST_F(URLSessionTest, ChunkedAndCompressedBodiesArriveWhole) {
  HttpResponse chunked;
  chunked.chunks = {"one,", "two,", "three"};
  chunked.chunkDelay = 0.05;
  server_.route("GET", "/chunked", chunked);
  const std::string text(5000, 'z');
  HttpResponse gzipped;
  gzipped.headers = {{"Content-Encoding", "gzip"}};
  gzipped.body = Gzip(text);
  server_.route("GET", "/gzip", gzipped);

  Outcome a, b;
  session_->dataTaskWithRequestCompletionHandler(Request(server_.url("/chunked")), a.dataHandler())->resume();
  session_->dataTaskWithRequestCompletionHandler(Request(server_.url("/gzip")), b.dataHandler())->resume();
  ASSERT_TRUE(a.wait());
  ASSERT_TRUE(b.wait());
  EXPECT_EQ(a.data, "one,two,three");
  EXPECT_EQ(a.response->expectedContentLength(), ns::URLSessionTransferSizeUnknown);
  EXPECT_EQ(b.data, text);
  EXPECT_EQ(b.response->expectedContentLength(), ns::URLSessionTransferSizeUnknown);
  EXPECT_NE(server_.requests()[1].header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(URLSessionTest, RedirectsAreFollowedToTheFinalResponse) {
  HttpResponse moved;
  moved.status = 302;
  moved.headers = {{"Location", "/new"}};
  server_.route("GET", "/old", moved);
  server_.route("GET", "/new", HttpResponse::text(200, "here"));
  Outcome outcome;
  auto task = session_->dataTaskWithRequestCompletionHandler(Request(server_.url("/old")), outcome.dataHandler());
  task->resume();
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.data, "here");
  EXPECT_EQ(outcome.response->statusCode(), 200);
  EXPECT_EQ(outcome.response->url().absoluteString(), server_.url("/new"));
  EXPECT_EQ(task->originalRequest().url().absoluteString(), server_.url("/old"));
}

TEST_F(URLSessionTest, BodiesLongerThanTheBoundAreRefusedAsTheyShow) {
  constexpr int64_t kBound = 64 * 1024;
  server_.route("GET", "/exact", HttpResponse::text(200, std::string(kBound, 'e')));
  server_.route("GET", "/announced", HttpResponse::text(200, std::string(kBound + 1, 'a')));
  HttpResponse unannounced;
  unannounced.chunks.assign(40, std::string(4096, 'u'));
  server_.route("GET", "/unannounced", unannounced);
  server_.route("GET", "/bomb", HttpResponse::gzipped("", 64 << 20, ""));

  ns::URLSessionConfiguration configuration;
  configuration.setMaximumBodyLength(kBound);
  auto session = URLSession::sessionWithConfiguration(configuration);
  Outcome exact;
  session->dataTaskWithRequestCompletionHandler(Request(server_.url("/exact")), exact.dataHandler())->resume();
  ASSERT_TRUE(exact.wait());
  EXPECT_FALSE(exact.error);
  EXPECT_EQ(exact.data->size(), size_t(kBound));

  for (const char* path : {"/announced", "/unannounced", "/bomb"}) {
    for (bool download : {false, true}) {
      Outcome outcome;
      std::shared_ptr<ns::URLSessionTask> task =
          download ? std::shared_ptr<ns::URLSessionTask>(session->downloadTaskWithRequestCompletionHandler(
                         Request(server_.url(path)), outcome.downloadHandler()))
                   : session->dataTaskWithRequestCompletionHandler(Request(server_.url(path)), outcome.dataHandler());
      task->resume();
      ASSERT_TRUE(outcome.wait()) << path;
      ASSERT_TRUE(outcome.error) << path << " " << download;
      EXPECT_EQ(outcome.error->code(), ns::URLErrorDataLengthExceedsMaximum) << outcome.error->description();
      EXPECT_FALSE(outcome.data) << path;
      EXPECT_TRUE(outcome.location.empty()) << path;
      EXPECT_LE(task->countOfBytesReceived(), kBound) << path;
    }
  }
  DrainDelegateQueue(*session);
  EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(URLSessionTest, ATransferSlowerThanTheLowSpeedLimitTimesOut) {
  // A byte every quarter of a second never leaves the silence time-out a chance.
  HttpResponse drip;
  drip.chunks.assign(120, "x");
  drip.chunkDelay = 0.25;
  server_.route("GET", "/drip", drip);
  ns::URLSessionConfiguration configuration;
  configuration.setLowSpeedLimit(1000);
  configuration.setLowSpeedTime(1);
  auto session = URLSession::sessionWithConfiguration(configuration);
  Outcome outcome;
  session->dataTaskWithRequestCompletionHandler(Request(server_.url("/drip")), outcome.dataHandler())->resume();
  ASSERT_TRUE(outcome.wait());
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), ns::URLErrorTimedOut);

  const ns::URLSessionConfiguration standard;
  EXPECT_GT(standard.lowSpeedLimit(), 0);
  EXPECT_GT(standard.lowSpeedTime(), 0);
}

TEST_F(URLSessionTest, RedirectsStayWithTheServerAsked) {
  HttpServer other;
  other.route("GET", "/file", HttpResponse::text(200, "the other server's file"));
  other.route("POST", "/api", HttpResponse::json(200, "{\"status\":0}"));
  auto redirect = [](int status, const std::string& location) {
    HttpResponse moved;
    moved.status = status;
    moved.headers = {{"Location", location}};
    return moved;
  };
  server_.route("GET", "/away", redirect(302, other.url("/file")));
  server_.route("GET", "/away-relative", redirect(301, "//127.0.0.1:" + std::to_string(other.port()) + "/file"));
  server_.route("POST", "/api", redirect(307, other.url("/api")));
  server_.route("POST", "/api-permanent", redirect(308, other.url("/api")));
  server_.route("POST", "/here", redirect(307, "/api-here"));
  server_.route("POST", "/api-here", HttpResponse::json(200, "{\"here\":1}"));

  ns::URLSessionConfiguration configuration;
  configuration.setRedirectHosts({"127.0.0.1"});  // never over plain http all the same
  auto session = URLSession::sessionWithConfiguration(configuration);
  struct Case {
    const char* method;
    const char* path;
    bool download;
  } cases[] = {{"GET", "/away", false},
               {"GET", "/away", true},
               {"GET", "/away-relative", false},
               {"POST", "/api", false},
               {"POST", "/api-permanent", false}};
  for (const Case& c : cases) {
    URLRequest request = Request(server_.url(c.path));
    request.setHTTPMethod(c.method);
    if (std::string(c.method) == "POST") request.setHTTPBody("{\"userId\":\"secret\"}");
    Outcome outcome;
    if (c.download) {
      session->downloadTaskWithRequestCompletionHandler(request, outcome.downloadHandler())->resume();
    } else {
      session->dataTaskWithRequestCompletionHandler(request, outcome.dataHandler())->resume();
    }
    ASSERT_TRUE(outcome.wait()) << c.path;
    ASSERT_TRUE(outcome.error) << c.path;
    EXPECT_EQ(outcome.error->code(), ns::URLErrorRedirectToNonExistentLocation) << c.path;
    EXPECT_FALSE(outcome.data) << c.path;
    EXPECT_FALSE(outcome.fileContents) << c.path;
  }
  EXPECT_TRUE(other.requests().empty());

  // Within the server asked, a 307 repeats the request, body and all.
  URLRequest post = Request(server_.url("/here"));
  post.setHTTPMethod("POST");
  post.setHTTPBody("{\"a\":1}");
  Outcome here;
  session->dataTaskWithRequestCompletionHandler(post, here.dataHandler())->resume();
  ASSERT_TRUE(here.wait());
  EXPECT_FALSE(here.error);
  EXPECT_EQ(here.data, "{\"here\":1}");
  ASSERT_EQ(server_.requests().back().path, "/api-here");
  EXPECT_EQ(server_.requests().back().body, "{\"a\":1}");
}

TEST_F(URLSessionTest, TransportFailuresCarryThePlatformsCodes) {
  HttpResponse cut = HttpResponse::text(200, std::string(10000, 'x'));
  cut.dropAfter = 3000;
  server_.route("GET", "/cut", cut);
  HttpResponse silent;
  silent.dropAfter = 0;
  server_.route("GET", "/silent", silent);

  struct Case {
    std::string url;
    int64_t code;
  } cases[] = {
      {server_.url("/cut"), ns::URLErrorNetworkConnectionLost},
      {server_.url("/silent"), ns::URLErrorNetworkConnectionLost},
      {"http://127.0.0.1:" + std::to_string(HttpServer::closedPort()) + "/", ns::URLErrorCannotConnectToHost},
      {"ftp://127.0.0.1/file", ns::URLErrorUnsupportedURL},
      {"relative/path", ns::URLErrorUnsupportedURL},
  };
  for (const Case& c : cases) {
    Outcome outcome;
    auto task = session_->dataTaskWithRequestCompletionHandler(Request(c.url), outcome.dataHandler());
    task->resume();
    ASSERT_TRUE(outcome.wait()) << c.url;
    ASSERT_TRUE(outcome.error) << c.url;
    EXPECT_EQ(outcome.error->code(), c.code) << c.url << ": " << outcome.error->description();
    EXPECT_STREQ(outcome.error->domain(), ns::URLErrorDomain);
    EXPECT_EQ(outcome.error->failingURLString(), c.url);
    EXPECT_FALSE(outcome.data) << c.url;
    EXPECT_EQ(task->error()->code(), c.code);
  }
}

TEST_F(URLSessionTest, TheTimeOutCountsSilenceNotTheWholeTransfer) {
  HttpResponse slow = HttpResponse::text(200, "late");
  slow.delay = 5;
  server_.route("GET", "/slow", slow);
  HttpResponse trickle;
  trickle.chunks = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  trickle.chunkDelay = 0.15;
  server_.route("GET", "/trickle", trickle);

  URLRequest request = Request(server_.url("/slow"));
  request.setTimeoutInterval(0.3);
  Outcome timedOut;
  session_->dataTaskWithRequestCompletionHandler(request, timedOut.dataHandler())->resume();
  ASSERT_TRUE(timedOut.wait());
  // The server would have answered after 5 s: the error, without the answer, is the
  // time-out's, however long the machine took to get there.
  ASSERT_TRUE(timedOut.error);
  EXPECT_EQ(timedOut.error->code(), ns::URLErrorTimedOut);
  EXPECT_NE(timedOut.data, std::optional<std::string>("late"));

  // Longer in all than the time-out, but never long without a byte.
  URLRequest steady = Request(server_.url("/trickle"));
  steady.setTimeoutInterval(1);
  Outcome arrived;
  session_->dataTaskWithRequestCompletionHandler(steady, arrived.dataHandler())->resume();
  ASSERT_TRUE(arrived.wait());
  EXPECT_FALSE(arrived.error);
  EXPECT_EQ(arrived.data, "abcdefghij");
}

TEST_F(URLSessionTest, ACancelledTaskCompletesWithMinus999Once) {
  HttpResponse slow = HttpResponse::text(200, "late");
  slow.delay = 5;
  server_.route("GET", "/slow", slow);
  Outcome running, neverStarted;
  auto task = session_->dataTaskWithRequestCompletionHandler(Request(server_.url("/slow")), running.dataHandler());
  task->resume();
  ASSERT_TRUE(server_.waitForRequests(1));
  task->cancel();
  // Canceling at once; the session thread may already have completed it.
  EXPECT_NE(task->state(), URLSessionTaskState::Running);
  ASSERT_TRUE(running.wait());
  ASSERT_TRUE(running.error);
  EXPECT_EQ(running.error->code(), ns::URLErrorCancelled);
  EXPECT_EQ(running.error->code(), -999);
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  task->cancel();
  task->resume();

  auto idle = session_->dataTaskWithRequestCompletionHandler(Request(server_.url("/slow")), neverStarted.dataHandler());
  idle->cancel();
  ASSERT_TRUE(neverStarted.wait());
  EXPECT_EQ(neverStarted.error->code(), -999);
  // Whatever the session queued for its delegate has run: a second report of either task
  // would be counted now.
  DrainDelegateQueue(*session_);
  EXPECT_EQ(running.calls, 1);
  EXPECT_EQ(neverStarted.calls, 1);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(URLSessionTest, WaitingTasksStartByPriority) {
  ns::URLSessionConfiguration configuration;
  configuration.setHTTPMaximumConnectionsPerHost(1);
  auto session = URLSession::sessionWithConfiguration(configuration);
  HttpResponse slow = HttpResponse::text(200, "first");
  slow.delay = 0.5;
  server_.route("GET", "/first", slow);

  Outcome first, low, high, normal;
  auto a = session->dataTaskWithRequestCompletionHandler(Request(server_.url("/first")), first.dataHandler());
  a->resume();
  ASSERT_TRUE(server_.waitForRequests(1));
  auto b = session->dataTaskWithRequestCompletionHandler(Request(server_.url("/low")), low.dataHandler());
  auto c = session->dataTaskWithRequestCompletionHandler(Request(server_.url("/high")), high.dataHandler());
  auto d = session->dataTaskWithRequestCompletionHandler(Request(server_.url("/normal")), normal.dataHandler());
  b->setPriority(ns::URLSessionTaskPriorityLow);
  c->setPriority(ns::URLSessionTaskPriorityHigh);
  EXPECT_EQ(d->priority(), ns::URLSessionTaskPriorityDefault);
  d->setPriority(7);
  EXPECT_EQ(d->priority(), 1.0f);
  d->setPriority(ns::URLSessionTaskPriorityDefault);
  b->resume();
  c->resume();
  d->resume();
  ASSERT_TRUE(low.wait() && high.wait() && normal.wait());
  std::vector<std::string> order;
  for (auto& request : server_.requests()) order.push_back(request.path);
  EXPECT_EQ(order, (std::vector<std::string>{"/first", "/high", "/normal", "/low"}));
  EXPECT_LT(a->taskIdentifier(), b->taskIdentifier());
  EXPECT_LT(c->taskIdentifier(), d->taskIdentifier());
}

// Records what a download delegate hears, in order.
class DownloadRecorder : public ns::URLSessionDownloadDelegate {
 public:
  void URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(
      URLSession&, const std::shared_ptr<ns::URLSessionDownloadTask>&, int64_t written, int64_t total,
      int64_t expected) override {
    std::lock_guard lock(mutex_);
    written_ += written;
    lastTotal_ = total;
    expected_ = expected;
    events_ += "w";
  }
  void URLSessionDownloadTaskDidFinishDownloadingToURL(URLSession&,
                                                       const std::shared_ptr<ns::URLSessionDownloadTask>& task,
                                                       const ns::URL& location) override {
    std::lock_guard lock(mutex_);
    events_ += "f";
    status_ = task->response() ? task->response()->statusCode() : 0;
    std::error_code ec;
    const std::string path = location.path();
    file_ = std::filesystem::exists(path, ec) ? std::filesystem::file_size(path) : 0;
    location_ = path;
  }
  void URLSessionTaskDidCompleteWithError(URLSession&, const std::shared_ptr<ns::URLSessionTask>&,
                                          const std::optional<URLError>& error) override {
    std::lock_guard lock(mutex_);
    events_ += error ? "E" : "c";
    done_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, std::chrono::duration<double>(testsupport::kPatience),
                          [&] { return !events_.empty() && (events_.back() == 'c' || events_.back() == 'E'); });
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::string events_;
  int64_t written_ = 0, lastTotal_ = 0, expected_ = 0, status_ = 0;
  uintmax_t file_ = 0;
  std::string location_;
};

TEST_F(URLSessionTest, DownloadDelegateHearsProgressThenTheFileThenCompletion) {
  const std::string body(300000, 'd');
  server_.route("GET", "/big.bin", HttpResponse::text(200, body));
  auto recorder = std::make_shared<DownloadRecorder>();
  auto queue = dispatch::createSerialQueue("test.downloads");
  auto session =
      URLSession::sessionWithConfiguration(ns::URLSessionConfiguration::defaultSessionConfiguration(), recorder, queue);
  EXPECT_EQ(session->delegateQueue(), queue);
  EXPECT_EQ(session->delegate(), recorder);
  auto task = session->downloadTaskWithURL(*ns::URL::URLWithString(server_.url("/big.bin")));
  task->resume();
  ASSERT_TRUE(recorder->wait());

  std::lock_guard lock(recorder->mutex_);
  EXPECT_EQ(recorder->events_.find_first_not_of('w'), recorder->events_.size() - 2) << recorder->events_;
  EXPECT_EQ(recorder->events_.substr(recorder->events_.size() - 2), "fc");
  EXPECT_EQ(recorder->written_, 300000);
  EXPECT_EQ(recorder->lastTotal_, 300000);
  EXPECT_EQ(recorder->expected_, 300000);
  EXPECT_EQ(recorder->file_, 300000u);
  EXPECT_EQ(recorder->status_, 200);
  EXPECT_FALSE(std::filesystem::exists(recorder->location_));
  EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(URLSessionTest, DownloadHandlerSeesTheFileOnlyWhileItRuns) {
  server_.route("GET", "/page", HttpResponse::text(200, "page body"));
  server_.route("GET", "/gone", HttpResponse::text(404, "no such page"));
  HttpResponse cut = HttpResponse::text(200, std::string(10000, 'x'));
  cut.dropAfter = 500;
  server_.route("GET", "/cut", cut);

  Outcome ok, missing, broken;
  session_->downloadTaskWithURLCompletionHandler(*ns::URL::URLWithString(server_.url("/page")), ok.downloadHandler())
      ->resume();
  session_->downloadTaskWithRequestCompletionHandler(Request(server_.url("/gone")), missing.downloadHandler())
      ->resume();
  session_->downloadTaskWithRequestCompletionHandler(Request(server_.url("/cut")), broken.downloadHandler())->resume();
  ASSERT_TRUE(ok.wait() && missing.wait() && broken.wait());

  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.fileContents, "page body");
  EXPECT_EQ(ok.location.rfind(sandbox_.home() + "/tmp/", 0), 0u) << ok.location;
  // The platform hands over an error page as a file too; the status tells it apart.
  EXPECT_FALSE(missing.error);
  EXPECT_EQ(missing.response->statusCode(), 404);
  EXPECT_EQ(missing.fileContents, "no such page");
  ASSERT_TRUE(broken.error);
  EXPECT_EQ(broken.error->code(), ns::URLErrorNetworkConnectionLost);
  EXPECT_TRUE(broken.location.empty());
  DrainDelegateQueue(*session_);
  EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(URLSessionTest, ASessionThatGoesAwayCancelsWhatItStillRuns) {
  HttpResponse slow = HttpResponse::text(200, "late");
  slow.delay = 5;
  server_.route("GET", "/slow", slow);
  Outcome running, suspended;
  std::shared_ptr<ns::URLSessionDataTask> task, idle;
  {
    auto session = URLSession::sessionWithConfiguration(ns::URLSessionConfiguration::defaultSessionConfiguration());
    task = session->dataTaskWithRequestCompletionHandler(Request(server_.url("/slow")), running.dataHandler());
    idle = session->dataTaskWithRequestCompletionHandler(Request(server_.url("/slow")), suspended.dataHandler());
    task->resume();
    ASSERT_TRUE(server_.waitForRequests(1));
  }
  ASSERT_TRUE(running.wait());
  ASSERT_TRUE(suspended.wait());
  EXPECT_EQ(running.error->code(), -999);
  EXPECT_EQ(suspended.error->code(), -999);
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  idle->resume();
  EXPECT_EQ(idle->state(), URLSessionTaskState::Completed);
}

}  // namespace
