/*
 * Sends JSON calls to a web API and turns each result into either a parsed response or a reason
 * for failure. The send methods all narrow down to one, which checks the configuration, builds the
 * request, classifies the result in the session's completion and passes it to the main queue. The
 * shared instance is built from the settings on first use and kept behind a mutex, so a later
 * change of settings does not reach it. The constructor uses the Base64 encoder for the
 * authorization header.
 */
#include "app/UDB/OVWebServices.h"

#include <mutex>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/URLSession.h"
#include "platform/ns/UserDefaults.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::mutex& SharedMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold SharedMutex() while they read or replace the pointer; this function does not take
// the lock.
std::shared_ptr<OVWebServicesManager>& Shared() {
  static std::shared_ptr<OVWebServicesManager> shared;
  return shared;
}

std::string Setting(const char* key) {
  return ns::UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
}

}  // namespace

// Three bytes make a 24-bit number that is cut into four 6-bit digits, highest first. The reserved
// size counts whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The step through uint8_t matters where char is signed: a byte such as 0xFF would otherwise
    // widen to a negative number and set the bits of its neighbours.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  // One or two bytes left over are filled up with zero bits. The single byte "M" (77) gives v =
  // 0x4D0000, digits 19 and 16, and so "TQ==".
  if (rest) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  size_t padding = 0, digits = 0;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding) return std::nullopt;  // data after padding
    const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
    if (!at) return std::nullopt;
    ++digits;
    // Bits that leave the buffer at the top have been written out already: at most 12 are pending
    // here.
    buffer = (buffer << 6) | uint32_t(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((buffer >> bits) & 0xff);
    }
  }
  // A lone last digit carries 6 bits, too few for a byte. Padding may be left out, but where
  // present it must complete the last group of four: "TQ" and "TQ==" both decode to "M", while
  // "TQ=" is refused.
  if (padding > 2 || digits % 4 == 1 || (padding && (digits + padding) % 4 != 0)) return std::nullopt;
  return out;
}

std::string RedactedIdentifier(std::string_view identifier) {
  if (identifier.empty()) return "(null)";
  return std::string(identifier.substr(0, 4)) + "...";
}

std::shared_ptr<OVWebServicesResponse> OVWebServicesResponse::responseWithData(const std::optional<std::string>& body) {
  if (!body) {
    ns::log("JSON response empty!");
    return nullptr;
  }
  // Answers can hold the user's identifier: the log gets their length, not their text.
  std::optional<ns::Value> parsed = ns::Value::fromJSON(*body);
  if (!parsed) {
    ns::log("JSON response not parsable: (%lu bytes)", (unsigned long)body->size());
    return nullptr;
  }
  const ns::Value* status = parsed->isDictionary() ? parsed->find("status") : nullptr;
  if (!status) {
    ns::log("JSON response doesn't include expected status property! Response text: (%lu bytes)",
            (unsigned long)body->size());
    return nullptr;
  }
  // A status other than zero is logged but still returned as a response, so the caller has to look
  // at statusCode().
  uint32_t code = uint32_t(status->integerValue());
  if (code != 0) {
    const ns::Value* error = parsed->find("error");
    ns::log("JSON response error (%s): (%lu bytes)", status->description(),
            (unsigned long)(error ? error->description().size() : 0));
  }
  // The constructor is private, which rules out make_shared. The status pointer looks into parsed,
  // so its value is copied to code before the move.
  return std::shared_ptr<OVWebServicesResponse>(new OVWebServicesResponse(code, std::move(*parsed)));
}

std::shared_ptr<OVWebServicesManager> OVWebServicesManager::sharedManager() {
  std::lock_guard<std::mutex> lock(SharedMutex());
  if (!Shared()) Shared() = fromSettings();
  return Shared();
}

void OVWebServicesManager::setSharedManagerForTesting(std::shared_ptr<OVWebServicesManager> manager) {
  std::lock_guard<std::mutex> lock(SharedMutex());
  Shared() = std::move(manager);
}

std::shared_ptr<OVWebServicesManager> OVWebServicesManager::fromSettings() {
  return std::make_shared<OVWebServicesManager>(Setting("WebServicesUser"), Setting("WebServicesPassword"),
                                                Setting("WebServicesBaseURL"));
}

// Members are initialized in declaration order, so baseURL_ is filled before configured_ reads it;
// the parameter baseURL has been moved from by then.
OVWebServicesManager::OVWebServicesManager(std::string user, std::string password, std::string baseURL, double timeout)
    : baseURL_(std::move(baseURL)),
      configured_(!user.empty() && !password.empty() && !baseURL_.empty()),
      timeout_(timeout) {
  ns::URLSessionConfiguration configuration = ns::URLSessionConfiguration::ephemeralSessionConfiguration();
  configuration.setHTTPAdditionalHeaders({{"Authorization", "Basic " + Base64Encode(user + ":" + password)}});
  configuration.setTimeoutIntervalForRequest(timeout_);
  configuration.setRequestCachePolicy(ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  configuration.setHTTPShouldUsePipelining(true);
  configuration.setMaximumBodyLength(kMaximumAnswerLength);
  session_ = ns::URLSession::sessionWithConfiguration(configuration);
}

void OVWebServicesManager::sendEndpoint(const std::string& endpoint, const ns::Value& params, ResponseHandler handler) {
  sendEndpointWithOutcome(endpoint, params,
                          [handler](std::shared_ptr<OVWebServicesResponse> response, const OVWebServicesOutcome&) {
                            handler(std::move(response));
                          });
}

void OVWebServicesManager::sendEndpointWithOutcome(const std::string& endpoint, const ns::Value& params,
                                                   OutcomeHandler handler) {
  sendBodyWithOutcome(endpoint, params.toJSON(), std::move(handler));
}

void OVWebServicesManager::sendBodyWithOutcome(const std::string& endpoint, std::optional<std::string> body,
                                               OutcomeHandler handler) {
  // Without a configuration no address is built, so the branch below takes three cases: not
  // configured, an address that does not parse, and parameters that could not be written as JSON.
  // The first wins when several apply.
  std::optional<ns::URL> url = configured_ ? ns::URL::URLWithString(baseURL_ + endpoint) : std::nullopt;
  if (!body || !url) {
    OVWebServicesOutcome outcome{OVWebServicesFailure::NotConfigured, {}};
    if (!configured_) {
      ns::log(
          "Sync Error: web services not configured (sync-url, sync-user and sync-password in services.conf of the "
          "configuration folder), nothing sent.");
    } else {
      outcome = {OVWebServicesFailure::Service, !url ? "not an address: " + baseURL_ + endpoint : "no JSON body"};
    }
    // A call that sends nothing also answers through the queue, so the handler cannot run while
    // its caller is still inside this method.
    dispatch::async(dispatch::mainQueue(), [handler, outcome] { handler(nullptr, outcome); });
    return;
  }
  ns::URLRequest request(*url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeout_);
  request.addValueForHTTPHeaderField("application/json", "Content-Type");
  request.addValueForHTTPHeaderField("application/json", "Accept");
  request.setHTTPMethod("POST");
  request.setHTTPBody(std::move(*body));
  auto task = session_->dataTaskWithRequestCompletionHandler(
      request, [handler](std::optional<std::string> data, std::shared_ptr<const ns::HTTPURLResponse> response,
                         std::optional<ns::URLError> error) {
        std::shared_ptr<OVWebServicesResponse> parsed = OVWebServicesResponse::responseWithData(data);
        OVWebServicesOutcome outcome;
        // The order decides the reason given: a transport error first, then the HTTP status, and
        // the state of the body only for a 200.
        if (error || !response) {
          outcome = {OVWebServicesFailure::Unreachable, error ? error->localizedDescription() : std::string()};
        } else if (response->statusCode() == 401 || response->statusCode() == 403) {
          outcome = {OVWebServicesFailure::Refused, "HTTP " + std::to_string(response->statusCode())};
        } else if (response->statusCode() != 200) {
          outcome = {OVWebServicesFailure::Service, "HTTP " + std::to_string(response->statusCode())};
        } else if (!parsed) {
          outcome = {OVWebServicesFailure::Service, "an answer that is no JSON object with a status"};
        }
        if (outcome.failure != OVWebServicesFailure::None) {
          // Without this line a refused password only showed as an answer not parsable.
          ns::log("Web services: the call failed (%s)", outcome.reason);
          // The answer to a refused or failed call may itself be JSON with a status; dropping it
          // keeps the rule that a failure comes with a null response.
          parsed = nullptr;
        }
        dispatch::async(dispatch::mainQueue(), [handler, parsed, outcome] { handler(parsed, outcome); });
      });
  task->setPriority(ns::URLSessionTaskPriorityHigh);
  // A task is created suspended; without this call nothing is sent.
  task->resume();
}
