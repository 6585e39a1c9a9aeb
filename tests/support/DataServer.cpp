/*
 * Turns a test's description of a fragment into routes on one of three HttpServer objects. serve()
 * builds the whole response when it is called, so a request costs only the counting, the delay and
 * a copy. The handlers run on the servers' connection threads and share two atomics, the number in
 * flight and its peak. The log queries read what the servers recorded and leave those counters
 * alone.
 */
#include "tests/support/DataServer.h"

#include <openssl/evp.h>

#include <chrono>
#include <thread>

namespace testsupport {
namespace {

// Each three bytes become four characters of 6 bits; one or two bytes left over are padded with
// "=" to a full group: "M" (0x4D) gives "TQ==", "Ma" gives "TWE=". The uint8_t casts keep bytes
// from 0x80 up from spreading their sign over the rest of n.
std::string Base64(std::string_view data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const uint32_t n = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == data.size()) {
    const uint32_t n = uint8_t(data[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const uint32_t n = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

std::string DataServer::md5Base64(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return Base64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

DataServer::DataServer() {
  for (auto& server : servers_) server = std::make_unique<HttpServer>();
}

std::string DataServer::base(DataServerRole role) const { return servers_[static_cast<size_t>(role)]->url("/data"); }

void DataServer::serve(DataServerRole role, const std::string& fragment, DataFragment answer) {
  HttpServer& server = *servers_[static_cast<size_t>(role)];
  const std::string path = "/data" + fragment;
  const std::string digest = md5Base64(answer.body);
  // A well-formed digest, but of other bytes, so only comparing it with the body shows that it is
  // wrong.
  const std::string wrong = md5Base64(answer.body + "damaged");

  HttpResponse response;
  response.status = answer.status;
  if (answer.status != 200) {
    response.body = "error " + std::to_string(answer.status);
  } else {
    response.headers = {{"Content-Type", "application/octet-stream"}};
    if (answer.checksum == DataFragment::Checksum::Header) response.headers.emplace_back("X-QV-Content-MD5", digest);
    if (answer.checksum == DataFragment::Checksum::WrongHeader)
      response.headers.emplace_back("X-QV-Content-MD5", wrong);
    if (answer.chunked) {
      // Rounded up to get at most four chunks: 10 bytes give a step of 3 and chunks of 3, 3, 3 and
      // 1. An empty body gives a step of 0, but then the loop does not run and the response goes
      // out unchunked.
      const size_t step = (answer.body.size() + 3) / 4;
      for (size_t at = 0; at < answer.body.size(); at += step) response.chunks.push_back(answer.body.substr(at, step));
      response.chunkDelay = answer.chunkDelay;
    } else {
      response.body = answer.body;
      if (answer.reset) {
        // Past the status line and the headers, about half of the body.
        size_t head = 64;
        // The 4 stands for the ": " and the line break sent with each header; dropAfter counts the
        // head as well as the body.
        for (const auto& [name, value] : response.headers) head += name.size() + value.size() + 4;
        response.dropAfter = head + answer.body.size() / 2;
      }
    }
  }
  // The request counts as in flight while it is held; the body follows at once.
  const double delay = answer.delay;
  auto active = active_;
  server.route("GET", path, [this, response, delay, active](const HttpRequest&) {
    const int now = ++*active;
    int peak = peak_.load();
    // A failed exchange loads the value another thread stored into peak, so the loop ends once the
    // stored peak is at least now.
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    --*active;
    return response;
  });

  if (answer.status == 200 &&
      (answer.checksum == DataFragment::Checksum::File || answer.checksum == DataFragment::Checksum::WrongFile)) {
    const std::string text = (answer.checksum == DataFragment::Checksum::File ? digest : wrong) + "\n";
    server.route("GET", path + ".md5", HttpResponse::text(200, text));
  }
}

void DataServer::serveEverywhere(const std::string& fragment, const DataFragment& answer) {
  for (auto role : {DataServerRole::Main, DataServerRole::FirstMirror, DataServerRole::SecondMirror}) {
    serve(role, fragment, answer);
  }
}

std::vector<std::string> DataServer::requestLog(DataServerRole role) const {
  std::vector<std::string> paths;
  for (const auto& request : servers_[static_cast<size_t>(role)]->requests()) paths.push_back(request.path);
  return paths;
}

size_t DataServer::countRequests(const std::string& path) const {
  size_t count = 0;
  for (const auto& server : servers_) {
    for (const auto& request : server->requests()) count += request.path == path;
  }
  return count;
}

}  // namespace testsupport
