/*
 * Plays a sync service whose accounts live in memory, each with a revision number that its stored
 * objects are stamped with. A request is checked for its credentials and a JSON dictionary,
 * recorded, given a scripted failure if one is due, and otherwise passed to the method for its
 * endpoint. One mutex guards the accounts, the recorded calls and the failure queues. It is held
 * by handle while mergeUser, addDevice and update run, so these must not lock it themselves.
 */
#include "tests/support/SyncServer.h"

namespace testsupport {
namespace {

// Packs three bytes into 24 bits and writes them as four characters, with "=" for those a short
// last group lacks: "M" gives "TQ==". The casts to uint8_t keep bytes above 127 from being
// sign-extended into the other bits.
std::string Base64(std::string_view bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

HttpResponse Json(const ns::Value& value) { return HttpResponse::json(200, value.toJSON().value_or("{}")); }

HttpResponse Status(int status) { return Json(ns::Value::Dictionary{{"status", status}}); }

// A value that is not a string reads as empty, so callers need only one test.
std::string Text(const ns::Value& body, const char* key) {
  const std::string* text = body[key].asString();
  return text ? *text : std::string();
}

}  // namespace

SyncServer::SyncServer(std::string user, std::string password)
    : authorization_("Basic " + Base64(user + ":" + password)) {
  for (const char* endpoint : {"auth/mergeUser", "auth/addDevice", "sync/update"}) {
    std::string name = endpoint;
    // The name is captured by value because the handler outlives the loop.
    http_.route("POST", "/api/v1/" + name, [this, name](const HttpRequest& request) { return handle(name, request); });
  }
}

std::string SyncServer::baseURL() const { return http_.url("/api/v1/"); }

void SyncServer::failNext(const std::string& endpoint, Failure failure, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Failures queue up for each endpoint and are used in the order they were added, one for each
  // request that gets that far.
  failures_[endpoint].emplace_back(failure, status);
}

std::vector<ns::Value> SyncServer::calls(const std::string& endpoint) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = calls_.find(endpoint);
  return found == calls_.end() ? std::vector<ns::Value>{} : found->second;
}

// Takes no lock of its own: calls() locks the mutex, which is not recursive.
size_t SyncServer::callCount(const std::string& endpoint) const { return calls(endpoint).size(); }

bool SyncServer::hasAccount(const std::string& userId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_.count(userId) != 0;
}

SyncServer::Account SyncServer::account(const std::string& userId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accounts_.find(userId);
  // An unknown user gives a default account; hasAccount tells the two apart.
  return found == accounts_.end() ? Account{} : found->second;
}

void SyncServer::setAccount(const std::string& userId, Account account) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[userId] = std::move(account);
}

void SyncServer::forgetAccount(const std::string& userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_.erase(userId);
}

HttpResponse SyncServer::handle(const std::string& endpoint, const HttpRequest& request) {
  // Requests turned away here or for a bad body are not recorded and use up no scripted failure.
  if (request.header("Authorization").value_or("") != authorization_) return HttpResponse::text(401, "unauthorized");
  std::optional<ns::Value> body = ns::Value::fromJSON(request.body);
  if (!body || !body->isDictionary()) return HttpResponse::json(400, R"({"status":2,"error":"bad request"})");
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before any failure is played, so calls() includes requests that were answered with
  // one.
  calls_[endpoint].push_back(*body);
  auto& queue = failures_[endpoint];
  // A Pass lets one request through ahead of a later failure: with Pass and Http500 queued, the
  // first request is handled normally and the second gets the 500.
  if (!queue.empty() && queue.front().first != Failure::Pass) {
    // Copies the entry, since pop_front destroys the original.
    auto [failure, status] = queue.front();
    queue.pop_front();
    HttpResponse response;
    switch (failure) {
      case Failure::Http500:
        return HttpResponse::json(500, R"({"status":0})");
      case Failure::EmptyBody:
        return HttpResponse::json(200, "");
      case Failure::NotJSON:
        return HttpResponse::text(200, "<html>gateway</html>");
      case Failure::NoStatus:
        return HttpResponse::json(200, R"({"revision":5})");
      case Failure::Status:
        return Json(ns::Value::Dictionary{{"status", status}, {"error", "scripted"}});
      case Failure::NumericStringStatus:
        return Json(ns::Value::Dictionary{{"status", std::to_string(status)}});
      // The late answer reports success, yet the request changes no account.
      case Failure::Hang:
        response = Status(0);
        response.delay = hangSeconds;
        return response;
      case Failure::Drop:
        // Cut inside the body: a connection closed before the answer began is retried
        // by HTTP clients on a fresh connection.
        response = HttpResponse::json(200, R"({"status":0,"pad":")" + std::string(2000, 'x') + "\"}");
        // The body is 2021 bytes long, so what arrives is unfinished JSON.
        response.dropAfter = 1000;
        return response;
      case Failure::UpdatesNotList:
        // The scripted status serves as the revision here, while the answer's own status stays 0.
        return Json(ns::Value::Dictionary{
            {"status", 0}, {"revision", status}, {"updates", ns::Value(ns::Value::Dictionary{})}});
      case Failure::Pass:
        break;
    }
  }
  if (!queue.empty()) queue.pop_front();  // a scripted pass
  if (endpoint == "auth/mergeUser") return mergeUser(*body);
  if (endpoint == "auth/addDevice") return addDevice(*body);
  return update(*body);
}

HttpResponse SyncServer::mergeUser(const ns::Value& body) {
  std::string newId = Text(body, "newUserId"), oldId = Text(body, "oldUserId");
  if (newId.empty()) return Json(ns::Value::Dictionary{{"status", 2}, {"error", "newUserId missing"}});
  // Creates the account when the new identifier is unknown, even if there is nothing to merge.
  Account& target = accounts_[newId];
  auto old = accounts_.find(oldId);
  // Merging an account into itself is ruled out, as the erase below would delete it.
  if (!oldId.empty() && oldId != newId && old != accounts_.end()) {
    // The older identifier's objects join the account as changes of a new revision.
    ++target.revision;
    for (const auto& [uuid, entry] : old->second.objects) {
      // On a shared uuid the target's own object wins. The rest get the raised revision, so a
      // device that had synced the target up to its old one receives them.
      if (!target.objects.count(uuid)) target.objects[uuid] = Entry{entry.data, entry.aux, target.revision};
    }
    accounts_.erase(old);
  }
  return Status(0);
}

HttpResponse SyncServer::addDevice(const ns::Value& body) {
  auto found = accounts_.find(Text(body, "userId"));
  if (found == accounts_.end()) return Json(ns::Value::Dictionary{{"status", 1}, {"error", "unknown user"}});
  // Tokens are appended without a check for duplicates, so a device added twice is listed twice.
  found->second.deviceTokens.push_back(Text(body, "deviceToken"));
  return Status(0);
}

HttpResponse SyncServer::update(const ns::Value& body) {
  auto found = accounts_.find(Text(body, "userId"));
  if (found == accounts_.end()) return Json(ns::Value::Dictionary{{"status", 1}, {"error", "unknown user"}});
  Account& account = found->second;
  int64_t asked = body["revision"].integerValue();
  // With the account at revision 5, asking from 6 gives status 13, and pushing from 3 gives status
  // 11. Asking from 3 without updates returns the objects stamped 4 and 5.
  if (asked > account.revision) return Json(ns::Value::Dictionary{{"status", 13}, {"error", "revision mismatch"}});
  const ns::Value::Array* pushed = body["updates"].asArray();
  if (pushed && asked < account.revision)
    return Json(ns::Value::Dictionary{{"status", 11}, {"error", "remote is newer"}});
  ns::Value::Array changes;
  // No entry is newer than the account: a device in step (each page of a push) is
  // answered without a look at the whole store.
  for (const auto& [uuid, entry] : account.objects) {
    if (asked >= account.revision) break;
    if (entry.revision <= asked) continue;
    ns::Value::Dictionary change{{"uuid", uuid}, {"data", entry.data}};
    // An entry without data always carries its aux, even an empty one.
    if (!entry.aux.empty() || entry.data.empty()) change["aux"] = entry.aux;
    changes.emplace_back(std::move(change));
  }
  // A push gets here only when its revision equals the account's, so changes is empty and the
  // device is not sent objects back. The whole push shares one new revision: from 5, all its
  // objects are stamped 6.
  if (pushed && !pushed->empty()) {
    ++account.revision;
    for (const ns::Value& update : *pushed) {
      std::string uuid = Text(update, "uuid");
      Entry& entry = account.objects[uuid];
      entry.data = Text(update, "data");
      // An update that leaves out aux keeps the stored one, unless its data is empty; then aux is
      // cleared.
      if (update.find("aux") || entry.data.empty()) entry.aux = Text(update, "aux");
      entry.revision = account.revision;
    }
  }
  // Built after the push, so the device learns the revision to ask from next time.
  ns::Value::Dictionary answer{{"status", 0}, {"revision", account.revision}};
  if (!changes.empty()) answer["updates"] = std::move(changes);
  return Json(answer);
}

}  // namespace testsupport
