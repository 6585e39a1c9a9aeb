// A loopback server speaking the sync web API ("auth/mergeUser", "auth/addDevice",
// "sync/update" under "/api/v1/") over plain HTTP on 127.0.0.1, for tests of the account
// manager and the sync round trip.
//
// It checks the Basic credential (401 when wrong) and keeps per user identifier a
// revision and uuid -> {data, aux} (deletions are entries with empty data). A pull
// answers every entry changed after the asked revision; a revision ahead of the
// server's answers status 13; a push from behind the server's revision answers 11 and
// changes nothing; an unknown user answers 1. Tests script failures for the next calls
// of an endpoint (failNext) and read what was sent.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/support/HttpServer.h"

namespace testsupport {

class SyncServer {
 public:
  enum class Failure {
    Http500,              // HTTP 500 with the body {"status":0}
    EmptyBody,            // HTTP 200, no body
    NotJSON,              // HTTP 200, a body that is not JSON
    NoStatus,             // HTTP 200, a JSON object without "status"
    Status,               // HTTP 200, {"status": status, "error": "scripted"}
    NumericStringStatus,  // HTTP 200, {"status": "<status>"}
    Hang,                 // answers after hangSeconds
    Drop,                 // closes the connection in the middle of the status line
    UpdatesNotList,       // HTTP 200, {"status":0, "revision": status, "updates": {}}
    Pass,                 // answered as usual (to script the call after it)
  };

  struct Entry {
    std::string data;
    std::string aux;
    int64_t revision = 0;
  };
  struct Account {
    int64_t revision = 0;
    std::map<std::string, Entry> objects;
    std::vector<std::string> deviceTokens;
  };

  SyncServer(std::string user, std::string password);

  // "http://127.0.0.1:<port>/api/v1/"
  std::string baseURL() const;
  HttpServer& http() { return http_; }

  // The next call of the endpoint ("sync/update", ...) fails so, once per failNext.
  void failNext(const std::string& endpoint, Failure failure, int status = 0);
  double hangSeconds = 3;

  // Calls of the endpoint that passed the credential check, their bodies parsed.
  std::vector<ns::Value> calls(const std::string& endpoint) const;
  size_t callCount(const std::string& endpoint) const;
  bool hasAccount(const std::string& userId) const;
  Account account(const std::string& userId) const;
  void setAccount(const std::string& userId, Account account);
  void forgetAccount(const std::string& userId);

 private:
  HttpResponse handle(const std::string& endpoint, const HttpRequest& request);
  HttpResponse mergeUser(const ns::Value& body);
  HttpResponse addDevice(const ns::Value& body);
  HttpResponse update(const ns::Value& body);

  HttpServer http_;
  std::string authorization_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<std::pair<Failure, int>>> failures_;
  std::map<std::string, std::vector<ns::Value>> calls_;
  std::map<std::string, Account> accounts_;
};

}  // namespace testsupport
