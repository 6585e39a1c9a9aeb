// The one client of the vendor web API: every call is a JSON POST to the API base
// address followed by the endpoint, carrying the application's basic-authentication
// credential, and its answer reaches the caller parsed, on the main queue.
//
// The credential and the base address are settings ("WebServicesUser",
// "WebServicesPassword", "WebServicesBaseURL"); while any of them is empty the client is
// not configured and sends nothing (the caller gets nil). Log lines carry an answer's
// status and length, never its body: answers may hold the user's identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Value.h"

namespace ns {
class URLSession;
}

// Standard alphabet with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Empty optional for text that is not Base64 (line breaks and blanks are skipped).
std::optional<std::string> Base64Decode(std::string_view text);

// At most the first four characters and "...": for identifiers in log lines.
std::string RedactedIdentifier(std::string_view identifier);

class OVWebServicesResponse {
 public:
  // Null for an unusable body (none, not JSON, not an object, no "status").
  static std::shared_ptr<OVWebServicesResponse> responseWithData(const std::optional<std::string>& body);

  uint32_t statusCode() const { return statusCode_; }
  const ns::Value& data() const { return data_; }

 private:
  OVWebServicesResponse(uint32_t status, ns::Value&& data) : statusCode_(status), data_(std::move(data)) {}
  uint32_t statusCode_;
  ns::Value data_;
};

// Why a call brought no usable answer: what the user is told of a sync that failed.
enum class OVWebServicesFailure {
  None,           // an answer came (its status may still be an endpoint's error)
  NotConfigured,  // no credential or no base address: nothing was sent
  Unreachable,    // no answer: no connection, a time-out, a name not found
  Refused,        // HTTP 401 or 403: the credential is not the service's
  Service,        // another HTTP status, or a body that is no answer
};

struct OVWebServicesOutcome {
  OVWebServicesFailure failure = OVWebServicesFailure::None;
  // The transport's words or the HTTP status ("HTTP 500"); empty when there is none.
  std::string reason;
};

class OVWebServicesManager {
 public:
  using ResponseHandler = std::function<void(std::shared_ptr<OVWebServicesResponse>)>;
  using OutcomeHandler =
      std::function<void(std::shared_ptr<OVWebServicesResponse>, const OVWebServicesOutcome& outcome)>;

  static std::shared_ptr<OVWebServicesManager> sharedManager();
  // Test hook: installs the instance sharedManager() answers (null: made anew on next use).
  static void setSharedManagerForTesting(std::shared_ptr<OVWebServicesManager> manager);

  // The credential's two halves and the base address ("…/api/v1/", trailing slash).
  OVWebServicesManager(std::string user, std::string password, std::string baseURL, double timeout = 60);
  // From the settings.
  static std::shared_ptr<OVWebServicesManager> fromSettings();

  // The longest answer taken, inflated: far above any real round trip's, far below
  // what would hurt the device.
  static constexpr int64_t kMaximumAnswerLength = 64 << 20;

  bool isConfigured() const { return configured_; }
  // Returns at once; the handler runs exactly once, on the main queue, never inside
  // this call.
  void sendEndpoint(const std::string& endpoint, const ns::Value& params, ResponseHandler handler);
  // The same, the handler told why there is no response.
  void sendEndpointWithOutcome(const std::string& endpoint, const ns::Value& params, OutcomeHandler handler);
  // The same with the parameters already written as JSON (null: they could not be), so
  // that a body of many megabytes is written beside the main thread.
  void sendBodyWithOutcome(const std::string& endpoint, std::optional<std::string> body, OutcomeHandler handler);

 private:
  std::string baseURL_;
  bool configured_;
  double timeout_;
  std::shared_ptr<ns::URLSession> session_;
};
