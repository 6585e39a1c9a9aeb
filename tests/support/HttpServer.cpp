/*
 * Serves canned or computed answers over real loopback sockets. One thread accepts connections,
 * and each connection gets its own thread that reads a request, logs it, looks up the route and
 * writes the response, over and over until either side ends it. The mutex guards the routes, the
 * log, the open sockets and the stopping flag; the condition variable wakes both tests waiting for
 * requests and delays that stop() must cut short. A response can also be slowed, chunked or broken
 * off after a given number of bytes.
 */
#include "tests/support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

// Upper and lower case ASCII letters differ only in the bit 0x20, so setting it on both sides
// compares them without case: 'C' (0x43) and 'c' (0x63) both become 0x63. A hyphen (0x2D) has the
// bit already.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The first header of that name wins. An empty optional means it was not sent, which differs from
// one sent with an empty value.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return std::nullopt;
}

namespace {

HttpResponse Typed(int status, std::string body, const char* contentType) {
  HttpResponse response;
  response.status = status;
  response.headers = {{"Content-Type", contentType}};
  response.body = std::move(body);
  return response;
}

}  // namespace

HttpResponse HttpResponse::text(int status, std::string body) {
  return Typed(status, std::move(body), "text/plain; charset=utf-8");
}

// The body unpacks to head, then padding times the character '0', then tail. The padding goes
// through the compressor in pieces of at most 1 MiB, so even a huge unpacked size needs little
// memory here.
HttpResponse HttpResponse::gzipped(const std::string& head, size_t padding, const std::string& tail) {
  z_stream stream{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '0');
  HttpResponse response;
  response.headers = {{"Content-Encoding", "gzip"}};
  auto feed = [&](const char* data, size_t length, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    char buffer[1 << 14];
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves room; by then it has taken all the input, and with Z_FINISH has written the trailer.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      response.body.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed(head.data(), head.size(), Z_NO_FLUSH);
  for (size_t left = padding; left > 0;) {
    const size_t piece = std::min(left, zeros.size());
    feed(zeros.data(), piece, Z_NO_FLUSH);
    left -= piece;
  }
  feed(tail.data(), tail.size(), Z_FINISH);
  deflateEnd(&stream);
  return response;
}

HttpResponse HttpResponse::json(int status, std::string body) {
  return Typed(status, std::move(body), "application/json");
}

HttpServer::HttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("HttpServer: no socket");
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname() reads back below, so servers can
  // run side by side.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    // The socket is closed by hand before this because the destructor does not run for an object
    // whose constructor throws.
    throw std::runtime_error("HttpServer: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, as the thread uses listener_ at once. Clients may connect even before it runs,
  // since the socket already listens.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpServer::route(const std::string& method, const std::string& path, HttpResponse response) {
  route(method, path, [response](const HttpRequest&) { return response; });
}

// A second route for the same method and path replaces the first. The method must match exactly,
// so a HEAD request does not find a GET route and gets 404.
void HttpServer::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Counts every request since the server started, not since this call; false when the time runs out
// first.
bool HttpServer::waitForRequests(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return log_.size() >= count; });
}

// The order matters: the flag is set first, so whatever wakes up sees it; then blocked reads,
// delays and the accept call are woken. Once the accept thread has ended no new connection threads
// can appear, and the list can be taken and joined. Later calls return at once.
void HttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // Joined without the lock, because serve() takes it at its end to remove its socket, and holding
  // it here would block both for good.
  for (auto& thread : threads) thread.join();
  ::close(listener_);
}

// Binds a port the system picks and closes it without ever listening, which leaves a number where
// a connection should be refused.
uint16_t HttpServer::closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void HttpServer::acceptLoop() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Taken after accept4() returns, so a connection that arrives while stop() runs is either
    // listed in time to be shut down there or closed here.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) continue;
    connections_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

// True when the whole time has passed, false when stop() cut it short. New requests notify the
// same condition variable, but the predicate sends those wakeups back to waiting.
bool HttpServer::pause(double seconds) {
  if (seconds <= 0) return true;
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_; });
}

// buffer lives as long as the connection: one recv() may bring the end of this request and the
// start of the next, and what is left over is used by the next call. False when the peer has
// closed, the read fails or the request line is malformed.
bool HttpServer::readRequest(int fd, std::string& buffer, HttpRequest& request) {
  size_t headEnd;
  char chunk[16384];
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  std::string_view head(buffer.data(), headEnd);
  const size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  // "GET /data/a?x=1 HTTP/1.1" splits at its first and last space, giving the target
  // "/data/a?x=1", the path "/data/a" and the query "x=1". With a single space both searches find
  // the same one and the request is refused.
  const size_t space1 = line.find(' '), space2 = line.rfind(' ');
  if (space1 == std::string_view::npos || space2 == space1) return false;
  request.method = std::string(line.substr(0, space1));
  request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
  const size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
  size_t contentLength = 0;
  if (lineEnd != std::string_view::npos) {
    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
      const size_t end = rest.find("\r\n");
      std::string_view field = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
      const size_t colon = field.find(':');
      if (colon == std::string_view::npos) continue;
      request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(Trim(field.substr(colon + 1))));
      if (SameName(request.headers.back().first, "Content-Length")) {
        contentLength = std::stoul(request.headers.back().second);
      }
    }
  }
  // The views head, line and rest point into buffer, so the head is erased only after everything
  // needed has been copied out.
  buffer.erase(0, headEnd + 4);
  while (buffer.size() < contentLength) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  request.body = buffer.substr(0, contentLength);
  buffer.erase(0, contentLength);
  return true;
}

// sent runs on over all calls for one response. With dropAfter 100 and 80 bytes sent, a piece of
// 50 is cut to 20 and the result is false, which makes serve() close the connection. Reaching the
// limit exactly counts as a drop too.
bool HttpServer::send(int fd, std::string_view bytes, size_t& sent, const std::optional<size_t>& dropAfter) {
  bool drop = false;
  if (dropAfter && sent + bytes.size() >= *dropAfter) {
    bytes = bytes.substr(0, *dropAfter - std::min(sent, *dropAfter));
    drop = true;
  }
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns writing to a closed connection into an error; otherwise SIGPIPE would end
    // the test process. A call may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    sent += static_cast<size_t>(n);
  }
  return !drop;
}

HttpResponse HttpServer::answer(const HttpRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = routes_.find({request.method, request.path});
    // Copied out so that it runs without the lock: a handler may sleep, and meanwhile other
    // connections must go on; it may also call route() itself.
    if (it != routes_.end()) handler = it->second;
  }
  return handler ? handler(request) : HttpResponse::text(404, "not found");
}

void HttpServer::serve(int fd) {
  std::string buffer;
  for (;;) {
    HttpRequest request;
    if (!readRequest(fd, buffer, request)) break;
    {
      // Logged before the answer is worked out, so waitForRequests() sees a request whose response
      // is still being held.
      std::lock_guard lock(mutex_);
      log_.push_back(request);
    }
    changed_.notify_all();
    const HttpResponse response = answer(request);
    if (!pause(response.delay)) break;

    const bool chunked = !response.chunks.empty();
    // These have no body whatever the response holds, and a client would take stray bytes for the
    // start of the next response. HEAD still gets the headers, with the length of the body left
    // out.
    const bool noBody = request.method == "HEAD" || response.status == 204 || response.status == 304;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
      head += name + ": " + value + "\r\n";
      hasLength = hasLength || SameName(name, "Content-Length");
    }
    if (chunked) {
      // A chunked body goes without a computed length; its end is marked by the zero chunk
      // instead.
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength && response.status != 204 && response.status != 304) {
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "\r\n";

    size_t sent = 0;
    bool open = send(fd, head, sent, response.dropAfter);
    if (open && !noBody) {
      if (chunked) {
        for (size_t i = 0; open && i < response.chunks.size(); ++i) {
          if (i > 0 && !pause(response.chunkDelay)) open = false;
          char size[32];
          // The size goes out in hexadecimal: 26 bytes are announced as "1a". An empty string
          // among the chunks would be sent as size 0, which the client reads as the end of the
          // body.
          std::snprintf(size, sizeof size, "%zx\r\n", response.chunks[i].size());
          open = open && send(fd, size, sent, response.dropAfter) &&
                 send(fd, response.chunks[i], sent, response.dropAfter) && send(fd, "\r\n", sent, response.dropAfter);
        }
        open = open && send(fd, "0\r\n\r\n", sent, response.dropAfter);
      } else {
        open = send(fd, response.body, sent, response.dropAfter);
      }
    }
    if (!open) break;
    // Otherwise the connection stays open and the loop waits for the next request on it.
    if (auto connection = request.header("Connection"); connection && SameName(*connection, "close")) break;
  }
  {
    std::lock_guard lock(mutex_);
    // Removed before the socket is closed: the system may give the number to a new socket right
    // away, and stop() would then shut down the wrong one.
    std::erase(connections_, fd);
  }
  ::close(fd);
}

}  // namespace testsupport
