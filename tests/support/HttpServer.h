// A small HTTP/1.1 server for tests, on 127.0.0.1 and a free port the system picks.
// Tests script what it answers per method and path and read back what it was asked.
//
// - route(method, path, response) answers every request for that method and path (the
//   query is not part of the match) with the response; route(..., handler) asks the
//   handler each time. A later route for the same method and path replaces the earlier.
//   Anything unrouted gets 404 with the body "not found".
// - A response can wait before it answers (delay), come in chunks with pauses between
//   them (chunks, chunkDelay), or break off: dropAfter closes the connection once that
//   many bytes of the response went out (0: before anything).
// - requests() is the log of every request received, in arrival order.
//
// Connections are kept alive; each has a thread of its own, so slow answers do not hold
// up other requests. The destructor (or stop()) closes everything and joins the
// threads, cutting short any delay.
//
// Thread safety: every member may be called from any thread; handlers run on the
// connection's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/Patience.h"

namespace testsupport {

struct HttpRequest {
  std::string method;
  std::string target;  // as on the request line: path and query
  std::string path;
  std::string query;  // without "?"; empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case).
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  double delay = 0;                 // seconds before the status line goes out
  std::vector<std::string> chunks;  // when set: sent with chunked transfer coding, body unused
  double chunkDelay = 0;            // seconds before each chunk after the first
  std::optional<size_t> dropAfter;  // close the connection after this many bytes

  static HttpResponse text(int status, std::string body);
  static HttpResponse json(int status, std::string body);
  // 200 with "Content-Encoding: gzip" and a body that inflates to head, then padding
  // '0' characters, then tail: a few kilobytes that grow to many megabytes.
  static HttpResponse gzipped(const std::string& head, size_t padding, const std::string& tail);
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string url(std::string_view path) const;

  void route(const std::string& method, const std::string& path, HttpResponse response);
  void route(const std::string& method, const std::string& path, Handler handler);

  std::vector<HttpRequest> requests() const;
  // Waits (real time) until at least count requests have arrived.
  bool waitForRequests(size_t count, double timeoutSeconds = kPatience) const;

  void stop();

  // A port on 127.0.0.1 that nothing listens on (for refused connections).
  static uint16_t closedPort();

 private:
  void acceptLoop();
  void serve(int fd);
  bool readRequest(int fd, std::string& buffer, HttpRequest& request);
  bool send(int fd, std::string_view bytes, size_t& sent, const std::optional<size_t>& dropAfter);
  bool pause(double seconds);  // false when the server stops meanwhile
  HttpResponse answer(const HttpRequest& request);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<HttpRequest> log_;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
};

}  // namespace testsupport
