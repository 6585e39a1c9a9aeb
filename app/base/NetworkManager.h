// The small HTTP client the online features share: GET requests to JSON endpoints and
// file downloads, on one URL session with a 60-second time-out that never uses cached
// data. Every handler is called once, on the main queue.
//
// A download replaces the file at its destination only when the server answered with a
// 2xx status and the body arrived whole: the new file is first put beside the
// destination under a temporary name and then renamed over it, so the old file stays
// untouched on any failure (an HTTP error, a broken transfer, a time-out, a failed move).
//
// Answers and downloads longer than kMaximumBodyLength fail (a JSON answer with the
// transport error, a download with false), redirects stay with the server asked (an
// upgrade to https on the same host aside), and a transfer that crawls below the
// session's low-speed limit times out.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ns/URL.h"
#include "platform/ns/URLSession.h"
#include "platform/ns/Value.h"

class NetworkManager : public ns::URLSessionTaskDelegate, public std::enable_shared_from_this<NetworkManager> {
 public:
  // The parsed JSON object (an array or a dictionary) or nothing, and the transport
  // error or nothing. A status other than 200 gives (nothing, nothing).
  using JSONResponseHandler = std::function<void(std::optional<ns::Value> object, std::optional<ns::URLError> error)>;
  using DownloadResponseHandler = std::function<void(bool success)>;

  // Far above any route answer or manifest, far below what would hurt the device.
  static constexpr int64_t kMaximumBodyLength = 32 << 20;

  // The one instance, made on first call and kept until the process ends.
  static std::shared_ptr<NetworkManager> sharedManager();
  // A manager with a session of its own: ephemeral, 60-second request time-out, cache
  // ignored, this manager as its delegate and the session's own delegate queue.
  static std::shared_ptr<NetworkManager> create();

  const std::shared_ptr<ns::URLSession>& session() const { return session_; }

  // GET with "Content-Type" and "Accept" "application/json", at high task priority; the
  // started task, which the caller may cancel (its handler then gets error -999). Text
  // that is no URL gives no task and calls the handler with error URLErrorBadURL.
  std::shared_ptr<ns::URLSessionDataTask> sendEndpointURLResponseHandler(const std::string& url,
                                                                         JSONResponseHandler handler);

  // Downloads to path with the task priority (0 to 1); the handler hears whether the file
  // at path is now the downloaded one.
  void downloadURLWithRequestToPathPriorityResponseHandler(const ns::URLRequest& request, const std::string& path,
                                                           float priority, DownloadResponseHandler handler);
  void downloadURLToPathPriorityResponseHandler(const ns::URL& url, const std::string& path, float priority,
                                                DownloadResponseHandler handler);
  // The request comes from requestWithComponents; components that make no URL fail.
  void downloadURLWithComponentsToPathPriorityResponseHandler(const ns::URLComponents& components,
                                                              const std::string& path, float priority,
                                                              DownloadResponseHandler handler);

  // The request for URL components: without a user and a password, a plain request for
  // their URL; otherwise a request for their URL with user and password removed and the
  // header "Authorization: Basic " + Base64("user:password") (a missing one counts as
  // empty), so the credentials never stand in the URL. Empty when they make no URL.
  static std::optional<ns::URLRequest> requestWithComponents(const ns::URLComponents& components);

 private:
  struct Private {};

 public:
  explicit NetworkManager(Private) {}

 private:
  std::shared_ptr<ns::URLSession> session_;
};
