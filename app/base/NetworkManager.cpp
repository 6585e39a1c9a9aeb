#include "app/base/NetworkManager.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/dispatch/Queue.h"

namespace {

void OnMain(std::function<void()> block) { dispatch::async(dispatch::mainQueue(), std::move(block)); }

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// Puts the file at `from` at `to` in one step that either happens whole or not at all:
// first beside the destination under a temporary name (a copy when the two folders lie on
// different file systems), then renamed over it.
bool ReplaceAtomically(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path destination(to);
  fs::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  std::string staging = (folder / ("." + destination.filename().string() + ".download-XXXXXX")).string();
  const int fd = mkstemp(staging.data());
  if (fd < 0) return false;
  close(fd);
  std::error_code ec;
  if (std::rename(from.c_str(), staging.c_str()) != 0) {
    fs::copy_file(from, staging, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::remove(staging.c_str());
      return false;
    }
  }
  chmod(staging.c_str(), 0600);
  if (std::rename(staging.c_str(), to.c_str()) != 0) {
    std::remove(staging.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<NetworkManager> NetworkManager::sharedManager() {
  static dispatch::OnceFlag flag;
  // Kept for the process's lifetime, never destroyed: its session may still be working
  // while the process exits.
  static std::shared_ptr<NetworkManager>* shared = nullptr;
  dispatch::once(flag, [] { shared = new std::shared_ptr<NetworkManager>(create()); });
  return *shared;
}

std::shared_ptr<NetworkManager> NetworkManager::create() {
  auto manager = std::make_shared<NetworkManager>(Private{});
  ns::URLSessionConfiguration configuration = ns::URLSessionConfiguration::ephemeralSessionConfiguration();
  configuration.setTimeoutIntervalForRequest(60);
  configuration.setRequestCachePolicy(ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  configuration.setMaximumBodyLength(kMaximumBodyLength);
  manager->session_ =
      ns::URLSession::sessionWithConfiguration(configuration, std::weak_ptr<ns::URLSessionDelegate>(manager));
  return manager;
}

std::shared_ptr<ns::URLSessionDataTask> NetworkManager::sendEndpointURLResponseHandler(const std::string& url,
                                                                                       JSONResponseHandler handler) {
  std::optional<ns::URL> address = ns::URL::URLWithString(url);
  if (!address) {
    OnMain([handler = std::move(handler), url] {
      handler(std::nullopt, ns::URLError(ns::URLErrorBadURL, "bad URL", url));
    });
    return nullptr;
  }
  ns::URLRequest request(*address);
  request.setHTTPMethod("GET");
  request.setValueForHTTPHeaderField("application/json", "Content-Type");
  request.setValueForHTTPHeaderField("application/json", "Accept");
  // The session calls its handler on its own queue and drops it there. A response handler
  // holds the program's objects, whose references are counted on the main thread only, so
  // it is moved on to the main queue whole: never copied, nor released, on the session's.
  auto task = session_->dataTaskWithRequestCompletionHandler(
      request, [handler = std::move(handler)](std::optional<std::string> data,
                                              std::shared_ptr<const ns::HTTPURLResponse> response,
                                              std::optional<ns::URLError> error) mutable {
        if (!error && response && response->statusCode() == 200) {
          OnMain([handler = std::move(handler), data = std::move(data)] {
            // Only an array or a dictionary counts as a JSON answer, as without the
            // platform's option for fragments.
            std::optional<ns::Value> object = ns::Value::fromJSON(data.value_or(""));
            if (object && !object->isArray() && !object->isDictionary()) object.reset();
            handler(std::move(object), std::nullopt);
          });
        } else {
          OnMain([handler = std::move(handler), error = std::move(error)] { handler(std::nullopt, error); });
        }
      });
  task->setPriority(ns::URLSessionTaskPriorityHigh);
  task->resume();
  return task;
}

void NetworkManager::downloadURLWithRequestToPathPriorityResponseHandler(const ns::URLRequest& request,
                                                                         const std::string& path, float priority,
                                                                         DownloadResponseHandler handler) {
  auto task = session_->downloadTaskWithRequestCompletionHandler(
      request, [path, handler = std::move(handler)](std::optional<ns::URL> location,
                                                    std::shared_ptr<const ns::HTTPURLResponse> response,
                                                    std::optional<ns::URLError> error) mutable {
        // An error page is no download: only a 2xx answer may take the destination's place.
        const bool answered = response && response->statusCode() >= 200 && response->statusCode() < 300;
        const bool success = !error && location && answered && ReplaceAtomically(location->path(), path);
        // As above: the handler goes to the main queue whole.
        OnMain([handler = std::move(handler), success] { handler(success); });
      });
  task->setPriority(priority);
  task->resume();
}

void NetworkManager::downloadURLToPathPriorityResponseHandler(const ns::URL& url, const std::string& path,
                                                              float priority, DownloadResponseHandler handler) {
  downloadURLWithRequestToPathPriorityResponseHandler(ns::URLRequest(url), path, priority, std::move(handler));
}

void NetworkManager::downloadURLWithComponentsToPathPriorityResponseHandler(const ns::URLComponents& components,
                                                                            const std::string& path, float priority,
                                                                            DownloadResponseHandler handler) {
  std::optional<ns::URLRequest> request = requestWithComponents(components);
  if (!request) {
    OnMain([handler = std::move(handler)] { handler(false); });
    return;
  }
  downloadURLWithRequestToPathPriorityResponseHandler(*request, path, priority, std::move(handler));
}

std::optional<ns::URLRequest> NetworkManager::requestWithComponents(const ns::URLComponents& components) {
  const std::optional<std::string> user = components.user(), password = components.password();
  if (!user && !password) {
    std::optional<ns::URL> url = components.URL();
    if (!url) return std::nullopt;
    return ns::URLRequest(*url);
  }
  ns::URLComponents bare = components;
  bare.setUser(std::nullopt);
  bare.setPassword(std::nullopt);
  std::optional<ns::URL> url = bare.URL();
  if (!url) return std::nullopt;
  ns::URLRequest request(*url);
  request.setValueForHTTPHeaderField("Basic " + Base64(user.value_or("") + ":" + password.value_or("")),
                                     "Authorization");
  return request;
}
