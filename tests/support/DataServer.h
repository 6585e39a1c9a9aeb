// Three loopback HTTP servers playing the data servers: the main one and two regional
// mirrors, each serving fragments below "/data". A test says per server how each
// fragment is served: its checksum as the "X-QV-Content-MD5" header or as a ".md5" file
// (Base64 with a trailing newline), a wrong one or none; an HTTP error status; a
// connection reset halfway through the body; a chunked body without a length; a slow
// start or slow chunks. Unknown paths get 404.
//
// The request log of each server and the largest number of fragment requests (not
// ".md5") being served at once across all three are kept for the test to check.
//
// Thread safety: as HttpServer.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/HttpServer.h"

namespace testsupport {

enum class DataServerRole { Main = 0, FirstMirror = 1, SecondMirror = 2 };

struct DataFragment {
  enum class Checksum { Header, File, WrongHeader, WrongFile, Missing };

  std::string body;
  Checksum checksum = Checksum::Header;
  int status = 200;       // any other value: an error page with no checksum
  bool reset = false;     // the connection breaks after half the body
  bool chunked = false;   // four chunks, no Content-Length
  double delay = 0;       // seconds held before the answer starts
  double chunkDelay = 0;  // with chunked: seconds before each later chunk
};

class DataServer {
 public:
  DataServer();

  // "http://127.0.0.1:<port>/data".
  std::string base(DataServerRole role) const;
  void serve(DataServerRole role, const std::string& fragment, DataFragment fragmentAnswer);
  void serveEverywhere(const std::string& fragment, const DataFragment& fragmentAnswer);

  // Paths asked of one server, in arrival order.
  std::vector<std::string> requestLog(DataServerRole role) const;
  // How often path was asked of any server.
  size_t countRequests(const std::string& path) const;
  int maximumConcurrentFragments() const { return peak_.load(); }
  HttpServer& server(DataServerRole role) { return *servers_[static_cast<size_t>(role)]; }

  // The MD5 digest of data in Base64, as the servers publish it.
  static std::string md5Base64(std::string_view data);

 private:
  std::array<std::unique_ptr<HttpServer>, 3> servers_;
  std::shared_ptr<std::atomic<int>> active_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> peak_{0};
};

}  // namespace testsupport
