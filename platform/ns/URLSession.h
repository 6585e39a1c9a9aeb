// HTTP loading in the platform's manner, on libcurl: requests, responses, sessions and
// their data and download tasks.
//
// How a session works. Each session owns one libcurl multi handle driven by one thread
// of its own, so all of a session's transfers share its connection pool (keep-alive,
// HTTP/2 multiplexing). A task is created suspended; resume() hands it to the session
// thread, which starts it as soon as the host has a free connection slot
// (HTTPMaximumConnectionsPerHost, 6 by default): waiting tasks start by priority, the
// highest first, and in creation order among equals. Priority is also sent as the HTTP/2
// stream weight. Changing the priority of a task that has started changes nothing more.
//
// Everything a task reports reaches the caller on the session's delegate queue, a
// serial dispatch queue (the session makes its own when none is given), in order:
//   download tasks: progress (didWriteData), the downloaded file (didFinishDownloading,
//   or the completion handler's location), completion;
//   data tasks: the completion handler with the whole body.
// A task made with a completion handler reports only through it; the delegate hears of
// the other tasks. A downloaded file lives in a temporary folder (the sandbox's tmp/,
// else the system's) only while that callback runs: move it away inside the callback.
//
// HTTP itself: only http and https; redirects are followed (at most 16) within the
// server asked, or over https to a host the configuration names (see
// redirectHosts); compressed bodies (gzip, deflate, brotli, zstd) are asked for and
// inflated as they arrive; certificates are verified. An HTTP error status is no error here: the caller reads the
// response's statusCode. The session keeps no cache, cookies or credentials at all, so every configuration and cache
// policy loads from the origin server.
//
// Time-outs (real time, never a test's virtual clock): a task fails with
// URLErrorTimedOut once nothing has been sent or received for the shorter of the
// request's timeoutInterval and the configuration's timeoutIntervalForRequest (both 60 s
// by default), counting from the start; and once the whole transfer has taken longer
// than timeoutIntervalForResource (7 days); and once the transfer has moved fewer than
// lowSpeedLimit bytes a second for lowSpeedTime seconds (512 bytes over 60 s), so a
// server that drips a byte now and then cannot hold a connection for ever.
//
// Sizes: a body longer than the configuration's maximumBodyLength (when set) fails the
// task with URLErrorDataLengthExceedsMaximum as soon as that shows: from the announced
// Content-Length, or while it arrives, counting inflated bytes, so a small compressed
// body that inflates to a huge one is refused early and never held or written whole.
//
// Cancelling: cancel() on a task that has not completed moves it to the Canceling state
// at once, and the task then completes with URLErrorCancelled (−999), whatever its
// transfer did meanwhile. A session that goes away cancels its unfinished tasks: their
// completion handlers still run (with −999), its delegate hears nothing more.
//
// Thread safety: sessions and tasks may be used from any thread. URLRequest,
// HTTPURLResponse, URLSessionConfiguration and URLError are plain values.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/URL.h"

namespace dispatch {
class Queue;
}

namespace ns {

class OperationQueue;

// Header names compare without regard to ASCII case; the first spelling set is kept.
struct HeaderNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using HTTPHeaderFields = std::map<std::string, std::string, HeaderNameLess>;

inline constexpr const char* URLErrorDomain = "URLErrorDomain";
// The platform's codes in URLErrorDomain.
enum URLErrorCode : int64_t {
  URLErrorUnknown = -1,
  URLErrorCancelled = -999,
  URLErrorBadURL = -1000,
  URLErrorTimedOut = -1001,
  URLErrorUnsupportedURL = -1002,
  URLErrorCannotFindHost = -1003,
  URLErrorCannotConnectToHost = -1004,
  URLErrorNetworkConnectionLost = -1005,
  URLErrorHTTPTooManyRedirects = -1007,
  URLErrorRedirectToNonExistentLocation = -1010,
  URLErrorBadServerResponse = -1011,
  URLErrorCannotDecodeContentData = -1016,
  URLErrorDataLengthExceedsMaximum = -1103,
  URLErrorSecureConnectionFailed = -1200,
  URLErrorServerCertificateUntrusted = -1202,
  URLErrorCannotCreateFile = -3000,
  URLErrorCannotWriteToFile = -3003,
};

// Why a task failed: a code of URLErrorDomain, a description and the URL it failed on.
class URLError {
 public:
  URLError(int64_t code, std::string localizedDescription, std::string failingURLString = {})
      : code_(code),
        localizedDescription_(std::move(localizedDescription)),
        failingURLString_(std::move(failingURLString)) {}

  const char* domain() const { return URLErrorDomain; }
  int64_t code() const { return code_; }
  const std::string& localizedDescription() const { return localizedDescription_; }
  const std::string& failingURLString() const { return failingURLString_; }
  // For %@: "URLErrorDomain -1001: The request timed out. (http://...)".
  std::string description() const;

 private:
  int64_t code_;
  std::string localizedDescription_;
  std::string failingURLString_;
};

enum class URLRequestCachePolicy {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,
};

// What to load: the URL, the method (GET unless set), header fields, a body and a
// time-out. The platform's mutable request is this same class.
class URLRequest {
 public:
  explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutInterval = 60);

  const ns::URL& url() const { return url_; }
  void setURL(ns::URL url) { url_ = std::move(url); }
  const std::string& HTTPMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = std::move(method); }
  const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
  // Replaces the field; an empty optional removes it.
  void setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field);
  // Adds to the field, joining values with ", ".
  void addValueForHTTPHeaderField(const std::string& value, const std::string& field);
  const std::string& HTTPBody() const { return body_; }
  void setHTTPBody(std::string body) { body_ = std::move(body); }
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
  URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

  std::string description() const { return url_.absoluteString(); }

 private:
  ns::URL url_;
  std::string method_ = "GET";
  HTTPHeaderFields headers_;
  std::string body_;
  double timeoutInterval_;
  URLRequestCachePolicy cachePolicy_;
};

// The final response of a transfer (after redirects).
class HTTPURLResponse {
 public:
  HTTPURLResponse(ns::URL url, int64_t statusCode, HTTPHeaderFields headerFields, int64_t expectedContentLength)
      : url_(std::move(url)),
        statusCode_(statusCode),
        headers_(std::move(headerFields)),
        expectedContentLength_(expectedContentLength) {}

  const ns::URL& url() const { return url_; }
  int64_t statusCode() const { return statusCode_; }
  // Repeated fields are joined with ", ".
  const HTTPHeaderFields& allHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
  // The body's length from Content-Length; URLSessionTransferSizeUnknown when the
  // server sent none or the body comes compressed (it grows when inflated).
  int64_t expectedContentLength() const { return expectedContentLength_; }

 private:
  ns::URL url_;
  int64_t statusCode_;
  HTTPHeaderFields headers_;
  int64_t expectedContentLength_;
};

inline constexpr int64_t URLSessionTransferSizeUnknown = -1;
inline constexpr float URLSessionTaskPriorityLow = 0.25f;
inline constexpr float URLSessionTaskPriorityDefault = 0.5f;
inline constexpr float URLSessionTaskPriorityHigh = 0.75f;

enum class URLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

class URLSessionCore;

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  virtual ~URLSessionTask() = default;
  URLSessionTask(const URLSessionTask&) = delete;
  URLSessionTask& operator=(const URLSessionTask&) = delete;

  // Unique within the session, from 1 on.
  uint64_t taskIdentifier() const { return identifier_; }
  const URLRequest& originalRequest() const { return request_; }
  // Null until the final response's header fields have arrived.
  std::shared_ptr<const HTTPURLResponse> response() const;
  // Set when the task completed with an error.
  std::optional<URLError> error() const;
  URLSessionTaskState state() const { return state_.load(); }
  // 0 to 1 (values outside are clamped); URLSessionTaskPriorityDefault at first.
  float priority() const { return priority_.load(); }
  void setPriority(float priority);
  int64_t countOfBytesReceived() const { return bytesReceived_.load(); }
  int64_t countOfBytesExpectedToReceive() const { return bytesExpected_.load(); }

  // Starts a suspended task; does nothing in any other state.
  void resume();
  // See the file comment; does nothing once the task is canceling or completed.
  void cancel();

  std::string description() const;

 protected:
  URLSessionTask(std::weak_ptr<URLSessionCore> core, uint64_t identifier, URLRequest request);

 private:
  friend class URLSessionCore;

  const std::weak_ptr<URLSessionCore> core_;
  const uint64_t identifier_;
  const URLRequest request_;
  std::atomic<URLSessionTaskState> state_{URLSessionTaskState::Suspended};
  std::atomic<float> priority_{URLSessionTaskPriorityDefault};
  std::atomic<int64_t> bytesReceived_{0};
  std::atomic<int64_t> bytesExpected_{URLSessionTransferSizeUnknown};
  mutable std::mutex mutex_;
  std::shared_ptr<const HTTPURLResponse> response_;
  std::optional<URLError> error_;
};

class URLSessionDataTask : public URLSessionTask {
 public:
  using URLSessionTask::URLSessionTask;
};

class URLSessionDownloadTask : public URLSessionTask {
 public:
  using URLSessionTask::URLSessionTask;
};

class URLSession;

// What a session's delegate may hear; every message is optional and arrives on the
// session's delegate queue.
class URLSessionDelegate {
 public:
  virtual ~URLSessionDelegate() = default;
};

class URLSessionTaskDelegate : public URLSessionDelegate {
 public:
  virtual void URLSessionTaskDidCompleteWithError(URLSession& session, const std::shared_ptr<URLSessionTask>& task,
                                                  const std::optional<URLError>& error);
};

class URLSessionDownloadDelegate : public URLSessionTaskDelegate {
 public:
  // After every piece of the body written to the file; the expected total is
  // URLSessionTransferSizeUnknown when the server did not say.
  virtual void URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(
      URLSession& session, const std::shared_ptr<URLSessionDownloadTask>& task, int64_t bytesWritten,
      int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
  // The body is in the file at location, which is removed when this returns. Sent for
  // every transfer that ended without error, whatever the HTTP status.
  virtual void URLSessionDownloadTaskDidFinishDownloadingToURL(URLSession& session,
                                                               const std::shared_ptr<URLSessionDownloadTask>& task,
                                                               const URL& location);
};

class URLSessionConfiguration {
 public:
  static URLSessionConfiguration defaultSessionConfiguration();
  // The same as the default one here: no session stores anything.
  static URLSessionConfiguration ephemeralSessionConfiguration();

  double timeoutIntervalForRequest() const { return timeoutForRequest_; }
  void setTimeoutIntervalForRequest(double seconds) { timeoutForRequest_ = seconds; }
  double timeoutIntervalForResource() const { return timeoutForResource_; }
  void setTimeoutIntervalForResource(double seconds) { timeoutForResource_ = seconds; }
  URLRequestCachePolicy requestCachePolicy() const { return cachePolicy_; }
  void setRequestCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }
  // Sent with every request that does not set the same field itself.
  const HTTPHeaderFields& HTTPAdditionalHeaders() const { return additionalHeaders_; }
  void setHTTPAdditionalHeaders(HTTPHeaderFields headers) { additionalHeaders_ = std::move(headers); }
  // A hint only: libcurl no longer pipelines HTTP/1.1 and always multiplexes HTTP/2.
  bool HTTPShouldUsePipelining() const { return pipelining_; }
  void setHTTPShouldUsePipelining(bool pipelining) { pipelining_ = pipelining; }
  int64_t HTTPMaximumConnectionsPerHost() const { return maxConnectionsPerHost_; }
  void setHTTPMaximumConnectionsPerHost(int64_t count) { maxConnectionsPerHost_ = count; }
  // The longest body a task accepts, in bytes after inflating; 0: no bound.
  int64_t maximumBodyLength() const { return maximumBodyLength_; }
  void setMaximumBodyLength(int64_t bytes) { maximumBodyLength_ = bytes; }
  // A transfer slower than the limit (bytes a second) for the time (whole seconds) times
  // out; 0 for either switches the check off.
  int64_t lowSpeedLimit() const { return lowSpeedLimit_; }
  void setLowSpeedLimit(int64_t bytesPerSecond) { lowSpeedLimit_ = bytesPerSecond; }
  int64_t lowSpeedTime() const { return lowSpeedTime_; }
  void setLowSpeedTime(int64_t seconds) { lowSpeedTime_ = seconds; }
  // Where a redirect may lead besides the server asked (same scheme, host and port):
  // https addresses on the asked host or on one of these hosts. A request with a body
  // (a POST) is never redirected away from the server asked, so what it carries goes
  // nowhere else. Any other redirect fails the task with
  // URLErrorRedirectToNonExistentLocation before anything is sent to its target.
  const std::vector<std::string>& redirectHosts() const { return redirectHosts_; }
  void setRedirectHosts(std::vector<std::string> hosts) { redirectHosts_ = std::move(hosts); }

 private:
  double timeoutForRequest_ = 60;
  double timeoutForResource_ = 7 * 24 * 3600;
  URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
  HTTPHeaderFields additionalHeaders_;
  bool pipelining_ = false;
  int64_t maxConnectionsPerHost_ = 6;
  int64_t maximumBodyLength_ = 0;
  int64_t lowSpeedLimit_ = 512;
  int64_t lowSpeedTime_ = 60;
  std::vector<std::string> redirectHosts_;
};

class URLSession {
 public:
  // The body (empty optional on error), the response (null when none arrived) and the error.
  using DataTaskCompletionHandler = std::function<void(
      std::optional<std::string> data, std::shared_ptr<const HTTPURLResponse> response, std::optional<URLError> error)>;
  // The downloaded file (empty optional on error; removed when the handler returns), the
  // response and the error.
  using DownloadTaskCompletionHandler = std::function<void(
      std::optional<URL> location, std::shared_ptr<const HTTPURLResponse> response, std::optional<URLError> error)>;

  // The delegate is held weakly; without a delegate queue the session makes its own
  // serial queue.
  static std::shared_ptr<URLSession> sessionWithConfiguration(const URLSessionConfiguration& configuration,
                                                              std::weak_ptr<URLSessionDelegate> delegate = {},
                                                              std::shared_ptr<dispatch::Queue> delegateQueue = nullptr);
  // The same with an operation queue: the delegate's messages and the completion
  // handlers run as operations of its underlying queue, one at a time.
  static std::shared_ptr<URLSession> sessionWithConfiguration(const URLSessionConfiguration& configuration,
                                                              std::weak_ptr<URLSessionDelegate> delegate,
                                                              const std::shared_ptr<OperationQueue>& delegateQueue);
  ~URLSession();
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

  const URLSessionConfiguration& configuration() const;
  std::shared_ptr<URLSessionDelegate> delegate() const;
  const std::shared_ptr<dispatch::Queue>& delegateQueue() const;

  std::shared_ptr<URLSessionDataTask> dataTaskWithRequestCompletionHandler(const URLRequest& request,
                                                                           DataTaskCompletionHandler handler);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithRequest(const URLRequest& request);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithURL(const URL& url);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithRequestCompletionHandler(
      const URLRequest& request, DownloadTaskCompletionHandler handler);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithURLCompletionHandler(const URL& url,
                                                                               DownloadTaskCompletionHandler handler);

 private:
  struct Private {};

 public:
  explicit URLSession(Private);

 private:
  std::shared_ptr<URLSessionCore> core_;
};

}  // namespace ns
