/*
 * Runs HTTP and HTTPS transfers through libcurl's multi interface, on one thread per session, and
 * reports their outcome on a dispatch queue. A caller's resume or cancel changes the task's atomic
 * state, lists the task under the core's mutex and wakes the thread. run() takes those lists,
 * starts transfers within the per-host limit and drives libcurl, whose callbacks fill a Transfer.
 * finish() detaches the transfer, and complete() settles the task once and queues its handler or
 * delegate calls. The core's session field must be set before startThread().
 */
#include "platform/ns/URLSession.h"
#include "platform/ns/URLActivity.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/Queue.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ns/Sandbox.h"

namespace ns {

using SteadyClock = std::chrono::steady_clock;

namespace {

std::atomic<size_t>& TasksInProgress() {
  // One count for the sessions of the whole process. submit() raises it and complete() lowers it;
  // a function-local static exists from its first use, whichever thread comes first.
  static std::atomic<size_t> count{0};
  return count;
}

// Touches A to Z only and ignores the locale, so header names and hosts compare the same
// everywhere.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

std::optional<std::string> FindField(const HTTPHeaderFields& fields, std::string_view name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return it->second;
}

// A failure of task, naming the URL it was made with.
URLError TaskError(const URLSessionTask& task, int64_t code, std::string text) {
  return URLError(code, std::move(text), task.originalRequest().url().absoluteString());
}

URLError Cancelled(const URLSessionTask& task) { return TaskError(task, URLErrorCancelled, "cancelled"); }

}  // namespace

// Orders names by their lower-cased bytes, a shorter name before a longer one that begins with it.
// "Content-Type" and "content-type" are each not less than the other, so an ordered container
// using this order treats them as one key. Bytes compare unsigned, which gives the same order
// whether char is signed or not.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

std::string URLError::description() const {
  std::string text = std::string(URLErrorDomain) + " " + std::to_string(code_) + ": " + localizedDescription_;
  if (!failingURLString_.empty()) text += " (" + failingURLString_ + ")";
  return text;
}

URLRequest::URLRequest(ns::URL url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), timeoutInterval_(timeoutInterval), cachePolicy_(cachePolicy) {}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view field) const {
  return FindField(headers_, field);
}

void URLRequest::setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field) {
  auto it = headers_.find(field);
  // An absent value removes the field; an empty string is a value and is stored.
  if (!value) {
    if (it != headers_.end()) headers_.erase(it);
  } else if (it != headers_.end()) {
    it->second = std::move(*value);
  } else {
    headers_.emplace(field, std::move(*value));
  }
}

void URLRequest::addValueForHTTPHeaderField(const std::string& value, const std::string& field) {
  auto it = headers_.find(field);
  if (it == headers_.end()) {
    headers_.emplace(field, value);
  } else {
    // A repeated field becomes one comma-separated list: adding "a" and then "b" leaves "a, b".
    it->second += ", " + value;
  }
}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view field) const {
  return FindField(headers_, field);
}

URLSessionConfiguration URLSessionConfiguration::defaultSessionConfiguration() { return {}; }
URLSessionConfiguration URLSessionConfiguration::ephemeralSessionConfiguration() { return {}; }

// The delegate methods do nothing by default, so a delegate overrides just the ones it wants.
void URLSessionTaskDelegate::URLSessionTaskDidCompleteWithError(URLSession&, const std::shared_ptr<URLSessionTask>&,
                                                                const std::optional<URLError>&) {}
void URLSessionDownloadDelegate::URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(
    URLSession&, const std::shared_ptr<URLSessionDownloadTask>&, int64_t, int64_t, int64_t) {}
void URLSessionDownloadDelegate::URLSessionDownloadTaskDidFinishDownloadingToURL(
    URLSession&, const std::shared_ptr<URLSessionDownloadTask>&, const URL&) {}

// ---------------------------------------------------------------------------------------
// The session's engine: the multi handle, its thread and the tasks it knows.

class URLSessionCore : public std::enable_shared_from_this<URLSessionCore> {
 public:
  URLSessionCore(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
                 std::shared_ptr<dispatch::Queue> queue);
  ~URLSessionCore();

  void startThread();
  // Ends the thread after cancelling every unfinished task.
  void stop();

  template <class Task, class Handler>
  std::shared_ptr<Task> makeTask(const URLRequest& request, Handler handler);
  void submit(std::shared_ptr<URLSessionTask> task);
  void requestCancel(std::shared_ptr<URLSessionTask> task);

  const URLSessionConfiguration configuration;
  const std::weak_ptr<URLSessionDelegate> delegate;
  const std::shared_ptr<dispatch::Queue> queue;
  // Written once, before the thread starts, and then only copied; that is why it needs no lock.
  // Being weak, it does not keep the session alive from its own engine.
  std::weak_ptr<URLSession> session;

 private:
  struct Transfer;
  struct Handlers {
    URLSession::DataTaskCompletionHandler data;
    URLSession::DownloadTaskCompletionHandler download;
  };

  void run();
  void enqueue(const std::shared_ptr<URLSessionTask>& task);
  void cancelOnThread(const std::shared_ptr<URLSessionTask>& task);
  void startWaitingTransfers();
  void begin(const std::shared_ptr<URLSessionTask>& task);
  void finish(Transfer* transfer, std::optional<URLError> error);
  void complete(const std::shared_ptr<URLSessionTask>& task, Transfer* transfer, std::optional<URLError> error);
  void postProgress(Transfer* transfer);
  void checkIdleTransfers();
  int pollTimeoutMs();
  void cancelEverything();
  std::optional<URLError> errorFor(CURLcode code, Transfer* transfer);

  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);

  // Driven by the session thread. The one call other threads make on it while that thread runs is
  // curl_multi_wakeup(), which libcurl allows from any thread.
  CURLM* multi_;
  std::thread thread_;

  std::mutex mutex_;  // guards the members up to the blank line
  std::vector<std::shared_ptr<URLSessionTask>> toStart_;
  std::vector<std::shared_ptr<URLSessionTask>> toCancel_;
  std::set<uint64_t> inProgress_;  // submitted, not completed: counted in TasksInProgress
  bool stopping_ = false;
  uint64_t nextIdentifier_ = 1;
  // Tasks made and not yet completed, resumed or not, so that cancelEverything() can reach those
  // the thread never saw. Weak, so the table does not keep a dropped task alive.
  std::unordered_map<uint64_t, std::weak_ptr<URLSessionTask>> live_;
  // Kept here rather than in the task; complete() moves the entry out, so a handler is called at
  // most once.
  std::unordered_map<uint64_t, Handlers> handlers_;

  // Session thread only.
  std::vector<std::pair<uint64_t, std::shared_ptr<URLSessionTask>>> waiting_;  // creation order, task
  // Keyed by the easy handle, because that is what curl_multi_info_read() reports for a finished
  // transfer. The map owns the transfers.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;
  // Number of running transfers for each HostKey(); begin() adds one, finish() takes one away.
  std::unordered_map<std::string, int64_t> perHost_;
};

struct URLSessionCore::Transfer {
  std::shared_ptr<URLSessionTask> task;
  bool download = false;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // The key begin() counted this transfer under, kept so that finish() lowers the same entry.
  std::string hostKey;
  std::string body;
  FILE* file = nullptr;
  std::string filePath;
  bool writeFailed = false;
  std::vector<std::pair<std::string, std::string>> headerLines;  // of the latest response
  bool responseBuilt = false;
  // Bytes written to the file since the last progress report; postProgress() sends them as one sum
  // and resets it.
  int64_t pendingProgress = 0;
  // Time of the last header, body or progress change. checkIdleTransfers() measures the idle
  // timeout from here, so a slow transfer that keeps moving does not expire.
  SteadyClock::time_point lastActivity;
  double idleTimeout = 0;
  // Last counters seen by OnProgress(), which libcurl also calls when nothing moved; only a change
  // counts as activity.
  curl_off_t lastDown = 0, lastUp = 0;
  char errorText[CURL_ERROR_SIZE] = {};
  // For the checks on what arrives: the address the latest request went to, the latest
  // status, the bound on the body, where redirects may lead, and why the transfer was
  // stopped when a check stopped it.
  std::string currentURL;
  long status = 0;
  int64_t maximumBody = 0;
  bool sendsBody = false;
  const std::vector<std::string>* redirectHosts = nullptr;
  std::optional<URLError> refusal;

  // Whether the redirect to location (resolved against the current address) keeps to
  // the servers the session allows; a refusal is kept for the task's error.
  bool mayRedirectTo(const std::string& location);

  // The easy handle goes first: it still refers to the header list and the error buffer, and
  // libcurl wants both to outlive it. finish() has set file to null by then, so the file is closed
  // here only for a transfer that never got that far.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    if (file) std::fclose(file);
  }

  void touch() { lastActivity = SteadyClock::now(); }

  void buildResponse() {
    // Called from the first body chunk and again from finish(), which covers answers without a
    // body. The first call that finds a status wins.
    if (responseBuilt) return;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // No status means no answer arrived, as after a failed connection; the task's response then
    // stays null.
    if (status == 0) return;
    responseBuilt = true;
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    std::optional<URL> url = effective ? URL::URLWithString(effective) : std::nullopt;
    HTTPHeaderFields fields;
    for (auto& [name, value] : headerLines) {
      // Fields sent several times are joined with ", " in the order they came, as
      // addValueForHTTPHeaderField() does.
      auto it = fields.find(name);
      if (it == fields.end()) {
        fields.emplace(name, value);
      } else {
        it->second += ", " + value;
      }
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    auto encoding = FindField(fields, "Content-Encoding");
    // Content-Length counts the encoded bytes, but bytesReceived_ counts what libcurl delivers
    // after decoding. For a compressed body the two cannot be compared, so the expected size is
    // reported as unknown.
    if (length < 0 || (encoding && *encoding != "identity")) length = URLSessionTransferSizeUnknown;
    auto response = std::make_shared<const HTTPURLResponse>(url.value_or(task->originalRequest().url()), status,
                                                            std::move(fields), length);
    task->bytesExpected_ = length;
    // response() reads under the same mutex from any thread.
    std::lock_guard lock(task->mutex_);
    task->response_ = std::move(response);
  }
};

namespace {

std::once_flag g_curlInit;

std::string TemporaryFolder() {
  // Without a sandbox home the system's temporary folder is used. A failure to create the folder
  // is ignored here; it shows when begin() cannot create its file.
  std::string folder =
      Sandbox::home().empty() ? std::filesystem::temp_directory_path().string() : Sandbox::temporaryDirectory();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// Transfers to one scheme, host and port share the per-host connection limit.
std::string HostKey(const URL& url) {
  return LowerAscii(url.scheme().value_or("") + "://" + url.host().value_or("")) + ":" +
         std::to_string(url.port().value_or(0));
}

// Compares without regard to ASCII case; the length test comes first because std::equal reads as
// many characters of b as a has.
bool EqualsAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The scheme, host and port of an address, lower case, the port filled in from the
// scheme; empty when libcurl cannot read it.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> OriginOf(CURLU* address) {
  Origin origin;
  for (auto [part, text] : {std::pair{CURLUPART_SCHEME, &origin.scheme}, std::pair{CURLUPART_HOST, &origin.host},
                            std::pair{CURLUPART_PORT, &origin.port}}) {
    char* value = nullptr;
    if (curl_url_get(address, part, &value, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) {
      return std::nullopt;
    }
    *text = LowerAscii(value);
    curl_free(value);
  }
  return origin;
}

// The length 3 is needed: without it the view would end before the NUL, and a field holding one
// would pass.
bool SafeHeaderText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }

}  // namespace

// Judges one hop. The same scheme, host and port are accepted; a change needs a request without a
// body, an https target, and a host that is the current one or listed by the session. So a GET may
// go from http to https on one host, while https to http is refused. An address libcurl cannot
// read is refused too. On success currentURL moves on, so the next hop is judged from there.
bool URLSessionCore::Transfer::mayRedirectTo(const std::string& location) {
  std::optional<Origin> from, to;
  std::string target;
  if (CURLU* address = curl_url()) {
    if (curl_url_set(address, CURLUPART_URL, currentURL.c_str(), 0) == CURLUE_OK) from = OriginOf(address);
    // Set on top of the current address, a relative location resolves against it.
    if (from && curl_url_set(address, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
      to = OriginOf(address);
      char* text = nullptr;
      if (curl_url_get(address, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        target = text;
        curl_free(text);
      }
    }
    curl_url_cleanup(address);
  }
  bool allowed = from && to && !target.empty();
  if (allowed && !(*to == *from)) {
    const bool knownHost =
        to->host == from->host || std::any_of(redirectHosts->begin(), redirectHosts->end(),
                                              [&](const std::string& host) { return EqualsAscii(host, to->host); });
    allowed = !sendsBody && to->scheme == "https" && knownHost;
  }
  if (!allowed) {
    // errorFor() returns this in place of libcurl's own code, which would only say that a callback
    // stopped the transfer.
    refusal = TaskError(*task, URLErrorRedirectToNonExistentLocation, "redirect to another server refused");
    return false;
  }
  currentURL = target;
  return true;
}

URLSessionCore::URLSessionCore(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
                               std::shared_ptr<dispatch::Queue> queue)
    : configuration(std::move(configuration)), delegate(std::move(delegate)), queue(std::move(queue)) {
  // curl_global_init() must run before other libcurl use and once is enough, however many sessions
  // there are.
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
}

URLSessionCore::~URLSessionCore() {
  // Transfers hold easy handles that were added to multi_, so they go before it. After a run that
  // was stopped, cancelEverything() has already emptied the map.
  running_.clear();
  curl_multi_cleanup(multi_);
}

void URLSessionCore::startThread() {
  // The thread holds a reference to the core, so the core outlives run() even when the session is
  // gone. This cannot move into the constructor: shared_from_this() needs a shared_ptr that
  // already owns the object.
  thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

void URLSessionCore::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes the thread out of curl_multi_poll(); a wake-up sent before the poll starts makes that
  // poll return at once, so it is not lost.
  curl_multi_wakeup(multi_);
  if (!thread_.joinable()) return;
  // The last reference to a session can go inside one of its own callbacks' captures.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

template <class Task, class Handler>
std::shared_ptr<Task> URLSessionCore::makeTask(const URLRequest& request, Handler handler) {
  std::lock_guard lock(mutex_);
  const uint64_t identifier = nextIdentifier_++;
  // Gives std::make_shared a public constructor to call; the caller receives the object as a plain
  // Task.
  struct Made : Task {
    Made(std::weak_ptr<URLSessionCore> core, uint64_t id, const URLRequest& r) : Task(std::move(core), id, r) {}
  };
  auto task = std::make_shared<Made>(weak_from_this(), identifier, request);
  // Once the session is stopping, the task comes back already completed: its handler is not kept
  // and will not run, and resume() has no effect on it.
  if (stopping_) {
    task->state_ = URLSessionTaskState::Completed;
    return task;
  }
  live_[identifier] = task;
  // An empty handler leaves no entry, and complete() then reports to the delegate instead.
  if (handler) {
    if constexpr (std::is_same_v<Handler, URLSession::DataTaskCompletionHandler>) {
      handlers_[identifier].data = std::move(handler);
    } else {
      handlers_[identifier].download = std::move(handler);
    }
  }
  return task;
}

void URLSessionCore::submit(std::shared_ptr<URLSessionTask> task) {
  {
    std::lock_guard lock(mutex_);
    // Counted only when the identifier is new in the set, and complete() lowers the count only
    // when it finds it there. A task cancelled before it was resumed therefore leaves the count
    // alone.
    if (inProgress_.insert(task->taskIdentifier()).second) TasksInProgress().fetch_add(1);
    toStart_.push_back(std::move(task));
  }
  curl_multi_wakeup(multi_);
}

void URLSessionCore::requestCancel(std::shared_ptr<URLSessionTask> task) {
  {
    std::lock_guard lock(mutex_);
    toCancel_.push_back(std::move(task));
  }
  curl_multi_wakeup(multi_);
}

void URLSessionCore::run() {
  for (;;) {
    std::vector<std::shared_ptr<URLSessionTask>> starts, cancels;
    bool stop;
    {
      std::lock_guard lock(mutex_);
      // Swapping empties the shared lists in one short lock; the work below must run unlocked,
      // since complete() takes the same mutex.
      starts.swap(toStart_);
      cancels.swap(toCancel_);
      stop = stopping_;
    }
    // Starts go before cancels. A task resumed and cancelled between two rounds is in both lists:
    // enqueue() drops it because it is no longer Running, and cancelOnThread() completes it.
    for (auto& task : starts) enqueue(task);
    for (auto& task : cancels) cancelOnThread(task);
    if (stop) {
      cancelEverything();
      return;
    }
    startWaitingTransfers();
    int stillRunning = 0;
    curl_multi_perform(multi_, &stillRunning);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = running_.find(message->easy_handle);
      if (it == running_.end()) continue;
      Transfer* transfer = it->second.get();
      // errorFor() reads the message before finish() runs; removing the easy handle makes the
      // message invalid.
      finish(transfer, errorFor(message->data.result, transfer));
    }
    // Once a round, so the chunks that arrived in one curl_multi_perform() reach the delegate as
    // one report.
    for (auto& [easy, transfer] : running_) postProgress(transfer.get());
    checkIdleTransfers();
    if (!waiting_.empty()) {
      // A finished transfer may have freed a slot: start the next ones before sleeping.
      const size_t before = running_.size();
      startWaitingTransfers();
      // Only a transfer that really started calls for another round at once. Tasks that begin()
      // rejected leave the size unchanged, and the loop goes on to sleep.
      if (running_.size() != before) continue;
    }
    curl_multi_poll(multi_, nullptr, 0, pollTimeoutMs(), nullptr);
  }
}

void URLSessionCore::enqueue(const std::shared_ptr<URLSessionTask>& task) {
  if (task->state() != URLSessionTaskState::Running) return;  // cancelled before it got here
  waiting_.emplace_back(task->taskIdentifier(), task);
}

void URLSessionCore::cancelOnThread(const std::shared_ptr<URLSessionTask>& task) {
  const URLError cancelled = Cancelled(*task);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->second == task) {
      waiting_.erase(it);
      complete(task, nullptr, cancelled);
      return;
    }
  }
  for (auto& [easy, transfer] : running_) {
    if (transfer->task == task) {
      // finish() takes the entry out of the map this loop walks, so the loop must end here.
      finish(transfer.get(), cancelled);
      return;
    }
  }
  // Never resumed, or resumed and not yet seen: nothing runs for it.
  if (task->state() != URLSessionTaskState::Completed) complete(task, nullptr, cancelled);
}

void URLSessionCore::startWaitingTransfers() {
  if (waiting_.empty()) return;
  // Highest priority first, creation order among equals.
  std::stable_sort(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
    const float pa = a.second->priority(), pb = b.second->priority();
    return pa != pb ? pa > pb : a.first < b.first;
  });
  // At least one, so a limit of zero or less in the configuration cannot leave tasks waiting
  // forever.
  const int64_t limit = std::max<int64_t>(1, configuration.HTTPMaximumConnectionsPerHost());
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    auto count = perHost_.find(HostKey(it->second->originalRequest().url()));
    // A full host is passed over, not waited for: with a limit of 2 and two transfers to one host,
    // a third stays in the list while a later task for another host starts.
    if (count != perHost_.end() && count->second >= limit) {
      ++it;
      continue;
    }
    std::shared_ptr<URLSessionTask> task = it->second;
    // Taken off the list before begin(), which either makes it a running transfer or completes it
    // with an error.
    it = waiting_.erase(it);
    begin(task);
  }
}

// Turns a waiting task into a running transfer: rejects what cannot be sent, opens the download
// file, sets up the easy handle and adds it to multi_. The early returns complete the task before
// perHost_ is raised, so they have nothing to undo there.
void URLSessionCore::begin(const std::shared_ptr<URLSessionTask>& task) {
  const URLRequest& request = task->originalRequest();
  const URL& url = request.url();
  const std::string scheme = LowerAscii(url.scheme().value_or(""));
  if (scheme != "http" && scheme != "https") {
    complete(task, nullptr, TaskError(*task, URLErrorUnsupportedURL, "unsupported URL"));
    return;
  }
  if (url.host().value_or("").empty()) {
    complete(task, nullptr, TaskError(*task, URLErrorBadURL, "bad URL"));
    return;
  }

  auto transfer = std::make_unique<Transfer>();
  transfer->task = task;
  // The type of the task decides where the body goes: to a file for a download, to memory
  // otherwise.
  transfer->download = dynamic_cast<URLSessionDownloadTask*>(task.get()) != nullptr;
  if (transfer->download) {
    std::string path = TemporaryFolder() + "/URLSessionDownload-XXXXXX";
    // mkstemp() replaces the X's in place and creates the file, so path holds the real name
    // afterwards and no two transfers share one.
    const int fd = mkstemp(path.data());
    if (fd >= 0) transfer->file = fdopen(fd, "wb");
    if (!transfer->file) {
      // The file exists although no stream could be opened on it, so both the descriptor and the
      // file are given up here.
      if (fd >= 0) {
        close(fd);
        std::remove(path.c_str());
      }
      complete(task, nullptr, TaskError(*task, URLErrorCannotCreateFile, "cannot create the download file"));
      return;
    }
    transfer->filePath = path;
  }

  CURL* easy = curl_easy_init();
  transfer->easy = easy;
  transfer->currentURL = url.absoluteString();
  transfer->maximumBody = configuration.maximumBodyLength();
  transfer->redirectHosts = &configuration.redirectHosts();
  curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str());
  // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // The check above covers the first address only; this holds redirects to the same two schemes.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // A seventeenth redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which errorFor()
  // translates.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // Maps a priority of 0 to 1 onto HTTP/2's weights of 1 to 256: 0 gives 1, 0.5 gives 128 and 1
  // gives 256. setPriority() keeps the value within that range.
  curl_easy_setopt(easy, CURLOPT_STREAM_WEIGHT, static_cast<long>(1 + task->priority() * 255));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLSessionCore::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLSessionCore::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  // libcurl calls the progress function only when this is off.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLSessionCore::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
  const double resource = configuration.timeoutIntervalForResource();
  // Limits the whole transfer, however lively it is, unlike the idle timeout kept in the Transfer.
  // The interval is in seconds: 1.5 becomes 1500 ms.
  if (resource > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(resource * 1000));
  if (configuration.lowSpeedLimit() > 0 && configuration.lowSpeedTime() > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(configuration.lowSpeedLimit()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(configuration.lowSpeedTime()));
  }
  // Lets libcurl refuse early a body whose announced length is too large. OnBody() counts as well,
  // for bodies that announce none or grow when decoded.
  if (configuration.maximumBodyLength() > 0) {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(configuration.maximumBodyLength()));
  }

  const std::string& method = request.HTTPMethod();
  const std::string& body = request.HTTPBody();
  if (method == "HEAD") {
    // Without this libcurl would wait for a body that an answer to HEAD does not have.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || (method != "GET" && !body.empty())) {
    transfer->sendsBody = true;
    // The size must be set before the copy is made: otherwise libcurl measures the body as a C
    // string and stops at its first zero byte.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // The POST options supply the body; this replaces just the method's name, for instance with
    // PUT.
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  HTTPHeaderFields fields = configuration.HTTPAdditionalHeaders();
  // The session's fields come first and the request's replace those of the same name.
  for (const auto& [name, value] : request.allHTTPHeaderFields()) fields.insert_or_assign(name, value);
  transfer->headers = curl_slist_append(transfer->headers, "Expect:");  // no 100-continue round trip
  for (const auto& [name, value] : fields) {
    // A line break in a field would let its text forge further fields or requests.
    if (name.empty() || !SafeHeaderText(name) || !SafeHeaderText(value)) continue;
    // For libcurl "Name:" with nothing after it removes a header; "Name;" is its way to send one
    // with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer->headers = curl_slist_append(transfer->headers, line.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

  double idle = request.timeoutInterval();
  const double configured = configuration.timeoutIntervalForRequest();
  // The shorter of the two timeouts applies, and zero or less means unset: request 60 and session
  // 10 give 10, request 0 and session 10 give 10, request 30 and session 0 give 30. If both are
  // unset, the transfer has no idle timeout.
  if (idle <= 0 || (configured > 0 && configured < idle)) idle = configured;
  transfer->idleTimeout = idle;
  transfer->touch();

  transfer->hostKey = HostKey(url);
  // From here on finish() must run for this transfer, as it alone gives the slot back.
  ++perHost_[transfer->hostKey];
  curl_multi_add_handle(multi_, easy);
  // Moving the unique_ptr leaves the Transfer at its address, so the raw pointers handed to
  // libcurl above stay valid.
  running_.emplace(easy, std::move(transfer));
}

// libcurl calls this once for each header line, the status line included, on the session thread.
// Returning anything but the full length stops the transfer.
size_t URLSessionCore::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->touch();
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->headerLines.clear();  // a new response: an interim one or a redirect came before
    const size_t space = line.find(' ');
    // Takes the three characters after the first space: "HTTP/1.1 302 Found" gives 302, and
    // "HTTP/2 200" gives 200.
    transfer->status = space == line.npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !transfer->headerLines.empty()) {
    transfer->headerLines.back().second += " ";
    transfer->headerLines.back().second += std::string(line.substr(line.find_first_not_of(" \t")));
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    transfer->headerLines.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    // libcurl follows the address once the header block has ended: judged here, before.
    if (transfer->status >= 300 && transfer->status < 400 && EqualsAscii(line.substr(0, colon), "location") &&
        !transfer->mayRedirectTo(std::string(value))) {
      return 0;
    }
  }
  return length;
}

size_t URLSessionCore::OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->touch();
  // The headers are complete once body data arrives, so the response can be read from the task
  // while the body is still coming in.
  transfer->buildResponse();
  const int64_t received = transfer->task->bytesReceived_.load();
  // Written as a subtraction so that the sum cannot overflow. With a limit of 1000 and 900
  // received, a chunk of 100 passes and one of 101 is refused. A limit of zero or less means none.
  if (transfer->maximumBody > 0 && static_cast<int64_t>(length) > transfer->maximumBody - received) {
    transfer->refusal = TaskError(*transfer->task, URLErrorDataLengthExceedsMaximum, "the body is too long");
    return 0;
  }
  if (transfer->download) {
    if (std::fwrite(data, 1, length, transfer->file) != length) {
      // libcurl reports just a write error when a callback returns short; this flag lets
      // errorFor() tell a file failure from other causes.
      transfer->writeFailed = true;
      return 0;
    }
    transfer->pendingProgress += static_cast<int64_t>(length);
  } else {
    transfer->body.append(data, length);
  }
  transfer->task->bytesReceived_ += static_cast<int64_t>(length);
  return length;
}

int URLSessionCore::OnProgress(void* user, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
  auto* transfer = static_cast<Transfer*>(user);
  // Uploads count as activity too, so a long request body does not run into the idle timeout while
  // it is being sent.
  if (dlNow != transfer->lastDown || ulNow != transfer->lastUp) {
    transfer->lastDown = dlNow;
    transfer->lastUp = ulNow;
    transfer->touch();
  }
  return 0;
}

std::optional<URLError> URLSessionCore::errorFor(CURLcode code, Transfer* transfer) {
  // Only the transfer is judged here: an answer such as 404 is no error, and the caller finds the
  // status in the response.
  if (code == CURLE_OK) return std::nullopt;
  // A refusal comes first, because the callback that set it made libcurl fail with a general write
  // error.
  if (transfer->refusal) return transfer->refusal;
  int64_t urlCode = URLErrorUnknown;
  switch (code) {
    case CURLE_FILESIZE_EXCEEDED:
      urlCode = URLErrorDataLengthExceedsMaximum;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      urlCode = URLErrorTimedOut;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      urlCode = URLErrorCannotFindHost;
      break;
    case CURLE_COULDNT_CONNECT:
      urlCode = URLErrorCannotConnectToHost;
      break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      urlCode = URLErrorNetworkConnectionLost;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      urlCode = URLErrorHTTPTooManyRedirects;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      urlCode = URLErrorUnsupportedURL;
      break;
    case CURLE_URL_MALFORMAT:
      urlCode = URLErrorBadURL;
      break;
    case CURLE_WEIRD_SERVER_REPLY:
      urlCode = URLErrorBadServerResponse;
      break;
    case CURLE_BAD_CONTENT_ENCODING:
      urlCode = URLErrorCannotDecodeContentData;
      break;
    case CURLE_SSL_CONNECT_ERROR:
      urlCode = URLErrorSecureConnectionFailed;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      urlCode = URLErrorServerCertificateUntrusted;
      break;
    case CURLE_WRITE_ERROR:
      urlCode = transfer->writeFailed ? URLErrorCannotWriteToFile : URLErrorUnknown;
      break;
    default:
      break;
  }
  // The buffer holds the details of this transfer when libcurl wrote any; otherwise the general
  // text for the code is used.
  std::string text = transfer->errorText[0] ? transfer->errorText : curl_easy_strerror(code);
  return TaskError(*transfer->task, urlCode, std::move(text));
}

// Ends a running transfer, whether it succeeded, failed, expired or was cancelled. It removes the
// entry from running_, so a caller that walks the map must stop at once or collect the transfers
// first.
void URLSessionCore::finish(Transfer* transfer, std::optional<URLError> error) {
  // libcurl wants an easy handle taken off the multi handle before it is cleaned up, which happens
  // when node goes out of scope.
  curl_multi_remove_handle(multi_, transfer->easy);
  // The entry is erased at zero, so the map holds only hosts with running transfers.
  if (--perHost_[transfer->hostKey] <= 0) perHost_.erase(transfer->hostKey);
  transfer->buildResponse();
  if (transfer->file) {
    // Closing writes out what stdio still buffers, so a full disk may show only here. An earlier
    // error is kept, as it is the cause.
    if (std::fclose(transfer->file) != 0 && !error) {
      error = TaskError(*transfer->task, URLErrorCannotWriteToFile, "cannot write the download file");
    }
    transfer->file = nullptr;
  }
  // The last bytes are reported before complete() queues the end, so progress is queued ahead of
  // it.
  postProgress(transfer);
  // The extracted node keeps the transfer alive while complete() takes the body and file path from
  // it; it is destroyed on return.
  auto node = running_.extract(transfer->easy);
  complete(transfer->task, transfer, std::move(error));
}

void URLSessionCore::postProgress(Transfer* transfer) {
  if (!transfer->download || transfer->pendingProgress == 0) return;
  // written is the share since the last report and total the sum so far: two chunks of 4096 bytes
  // in one round give one call with 8192.
  const int64_t written = transfer->pendingProgress;
  transfer->pendingProgress = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(transfer->task->taskIdentifier());
    if (it != handlers_.end() && it->second.download) return;  // a handler task tells no delegate
  }
  auto task = std::static_pointer_cast<URLSessionDownloadTask>(transfer->task);
  const int64_t total = task->countOfBytesReceived();
  const int64_t expected = task->countOfBytesExpectedToReceive();
  dispatch::async(queue, [weakSession = session, weakDelegate = delegate, task, written, total, expected] {
    auto session = weakSession.lock();
    auto target = std::dynamic_pointer_cast<URLSessionDownloadDelegate>(weakDelegate.lock());
    if (session && target) {
      target->URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(*session, task, written,
                                                                                           total, expected);
    }
  });
}

// Settles a task and queues its report. transfer is null for a task that never ran. The atomic
// exchange lets the first call through and makes later ones return, so a task reports once even if
// several paths try to end it.
void URLSessionCore::complete(const std::shared_ptr<URLSessionTask>& task, Transfer* transfer,
                              std::optional<URLError> error) {
  auto state = URLSessionTaskState::Running;
  if (!task->state_.compare_exchange_strong(state, URLSessionTaskState::Completed)) {
    if (state == URLSessionTaskState::Completed) return;
    // Canceling (or never started): whatever the transfer did, the caller asked to stop.
    error = Cancelled(*task);
    task->state_ = URLSessionTaskState::Completed;
  }
  std::shared_ptr<const HTTPURLResponse> response;
  {
    std::lock_guard lock(task->mutex_);
    task->error_ = error;
    response = task->response_;
  }
  Handlers handlers;
  bool counted = false;
  {
    std::lock_guard lock(mutex_);
    live_.erase(task->taskIdentifier());
    // Remembers whether submit() counted this task; the count itself is lowered at the end.
    counted = inProgress_.erase(task->taskIdentifier()) > 0;
    if (auto it = handlers_.find(task->taskIdentifier()); it != handlers_.end()) {
      handlers = std::move(it->second);
      handlers_.erase(it);
    }
  }

  std::optional<std::string> body;
  std::string file;
  if (transfer) {
    if (!error) body = std::move(transfer->body);
    file = transfer->filePath;
    // A failed or cancelled download leaves no partial file behind. This also covers one that
    // arrived in full but was cancelled before it got here.
    if (error && !file.empty()) {
      std::remove(file.c_str());
      file.clear();
    }
  }
  const bool download = dynamic_cast<URLSessionDownloadTask*>(task.get()) != nullptr;
  // The session and the delegate are held weakly, so a queued report keeps neither alive, while
  // the task and the results are owned by the block. It is mutable because the body is moved out
  // to the handler.
  dispatch::async(queue, [weakSession = session, weakDelegate = delegate, task, download,
                          handlers = std::move(handlers), body = std::move(body), file, response, error]() mutable {
    std::shared_ptr<URLSession> session = weakSession.lock();
    // The delegate is looked up only while the session lives, so wherever target is set below,
    // session may be dereferenced. Completion handlers run even after the session is gone.
    std::shared_ptr<URLSessionDelegate> target = session ? weakDelegate.lock() : nullptr;
    if (!download) {
      if (handlers.data) handlers.data(std::move(body), response, error);
    } else {
      std::optional<URL> location;
      if (!file.empty()) location = URL::fileURLWithPath(file);
      if (handlers.download) {
        // Called on failure as well, with an absent location and the error.
        handlers.download(location, response, error);
      } else if (auto downloads = std::dynamic_pointer_cast<URLSessionDownloadDelegate>(target);
                 downloads && location) {
        downloads->URLSessionDownloadTaskDidFinishDownloadingToURL(
            *session, std::static_pointer_cast<URLSessionDownloadTask>(task), *location);
      }
      // The file lives only as long as the callback: whoever wants to keep it must move or copy it
      // before returning. If it was moved, this call fails without effect.
      if (!file.empty()) std::remove(file.c_str());
      if (handlers.download) return;
    }
    // A task with a completion handler does not tell the delegate about its end. For a download
    // without one, this follows the call that delivered the file.
    if (handlers.data) return;
    if (auto tasks = std::dynamic_pointer_cast<URLSessionTaskDelegate>(target)) {
      tasks->URLSessionTaskDidCompleteWithError(*session, task, error);
    }
  });
  // After the report is queued, so the count never shows a gap before it runs.
  if (counted) TasksInProgress().fetch_sub(1);
}

void URLSessionCore::checkIdleTransfers() {
  const auto now = SteadyClock::now();
  // Collected first, since finish() erases from running_ and would upset the loop over it.
  std::vector<Transfer*> expired;
  for (auto& [easy, transfer] : running_) {
    if (transfer->idleTimeout > 0 &&
        std::chrono::duration<double>(now - transfer->lastActivity).count() >= transfer->idleTimeout) {
      expired.push_back(transfer.get());
    }
  }
  for (Transfer* transfer : expired) {
    finish(transfer, TaskError(*transfer->task, URLErrorTimedOut, "The request timed out."));
  }
}

int URLSessionCore::pollTimeoutMs() {
  // Sleeps a second at most, less when an idle timeout is due sooner; curl_multi_poll() also
  // returns for socket activity and wake-ups.
  double wait = 1.0;
  const auto now = SteadyClock::now();
  for (auto& [easy, transfer] : running_) {
    if (transfer->idleTimeout <= 0) continue;
    const double left = transfer->idleTimeout - std::chrono::duration<double>(now - transfer->lastActivity).count();
    wait = std::min(wait, left);
  }
  // The extra millisecond rounds up, so the thread does not wake just short of the deadline:
  // 0.2504 s left gives 251 ms. A deadline already past gives a negative number, which becomes 0.
  return std::max(0, static_cast<int>(wait * 1000) + 1);
}

// Runs last on the session thread: ends running transfers, then waiting tasks, then those that
// were made but are in neither list. Each is completed with the cancelled error.
void URLSessionCore::cancelEverything() {
  std::vector<Transfer*> transfers;
  for (auto& [easy, transfer] : running_) transfers.push_back(transfer.get());
  for (Transfer* transfer : transfers) finish(transfer, Cancelled(*transfer->task));
  for (auto& [order, task] : waiting_) complete(task, nullptr, Cancelled(*task));
  waiting_.clear();
  std::vector<std::shared_ptr<URLSessionTask>> rest;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, weak] : live_) {
      // Strong references are taken under the lock and completed after it, because complete()
      // locks the same mutex. A task nobody holds any more is skipped, and its handler is dropped
      // below without being called.
      if (auto task = weak.lock()) rest.push_back(std::move(task));
    }
  }
  for (auto& task : rest) complete(task, nullptr, Cancelled(*task));
  std::lock_guard lock(mutex_);
  live_.clear();
  handlers_.clear();
}

// ---------------------------------------------------------------------------------------

URLSessionTask::URLSessionTask(std::weak_ptr<URLSessionCore> core, uint64_t identifier, URLRequest request)
    : core_(std::move(core)), identifier_(identifier), request_(std::move(request)) {}

std::shared_ptr<const HTTPURLResponse> URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<URLError> URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionTask::setPriority(float priority) {
  if (!(priority >= 0)) priority = 0;  // NaN too
  // Takes effect when the task starts: startWaitingTransfers() sorts by it and begin() derives the
  // stream weight. A transfer already running is not changed.
  priority_ = std::min(priority, 1.0f);
}

void URLSessionTask::resume() {
  auto expected = URLSessionTaskState::Suspended;
  // Only a suspended task can start, so a second resume() or one after cancel() does nothing and
  // the task is submitted once.
  if (!state_.compare_exchange_strong(expected, URLSessionTaskState::Running)) return;
  if (auto core = core_.lock()) core->submit(shared_from_this());
}

void URLSessionTask::cancel() {
  auto state = state_.load();
  // A failed exchange reloads state, and the weak form may fail for no reason, hence the loop. It
  // ends without effect once the task is being cancelled or has completed.
  while (state == URLSessionTaskState::Running || state == URLSessionTaskState::Suspended) {
    if (state_.compare_exchange_weak(state, URLSessionTaskState::Canceling)) {
      // The task is not finished yet: the session thread completes it and queues the report.
      if (auto core = core_.lock()) core->requestCancel(shared_from_this());
      return;
    }
  }
}

std::string URLSessionTask::description() const {
  return "<task " + std::to_string(identifier_) + "> " + request_.url().absoluteString();
}

// ---------------------------------------------------------------------------------------

URLSession::URLSession(Private) {}

size_t urlTasksInProgress() { return TasksInProgress().load(); }

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(const URLSessionConfiguration& configuration,
                                                                 std::weak_ptr<URLSessionDelegate> delegate,
                                                                 std::shared_ptr<dispatch::Queue> delegateQueue) {
  // A serial queue keeps the reports in the order they were queued; a caller who passes a queue
  // decides that order himself.
  if (!delegateQueue) delegateQueue = dispatch::createSerialQueue("ns.URLSession.delegate");
  auto session = std::make_shared<URLSession>(Private{});
  session->core_ = std::make_shared<URLSessionCore>(configuration, std::move(delegate), std::move(delegateQueue));
  // Must come before startThread(), as the thread copies this field without a lock.
  session->core_->session = session;
  session->core_->startThread();
  return session;
}

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(const URLSessionConfiguration& configuration,
                                                                 std::weak_ptr<URLSessionDelegate> delegate,
                                                                 const std::shared_ptr<OperationQueue>& delegateQueue) {
  return sessionWithConfiguration(configuration, std::move(delegate),
                                  delegateQueue ? delegateQueue->underlyingQueue() : nullptr);
}

// Cancels what is unfinished and waits for the thread, unless it runs on that thread itself. By
// now weak references to the session have expired, so the delegate hears nothing of these
// cancellations, while completion handlers still receive the error.
URLSession::~URLSession() { core_->stop(); }

const URLSessionConfiguration& URLSession::configuration() const { return core_->configuration; }
std::shared_ptr<URLSessionDelegate> URLSession::delegate() const { return core_->delegate.lock(); }
const std::shared_ptr<dispatch::Queue>& URLSession::delegateQueue() const { return core_->queue; }

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithRequestCompletionHandler(
    const URLRequest& request, DataTaskCompletionHandler handler) {
  return core_->makeTask<URLSessionDataTask>(request, std::move(handler));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithRequest(const URLRequest& request) {
  // The empty handler sends the result to the delegate.
  return core_->makeTask<URLSessionDownloadTask>(request, DownloadTaskCompletionHandler());
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithURL(const URL& url) {
  return downloadTaskWithRequest(URLRequest(url));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithRequestCompletionHandler(
    const URLRequest& request, DownloadTaskCompletionHandler handler) {
  return core_->makeTask<URLSessionDownloadTask>(request, std::move(handler));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithURLCompletionHandler(
    const URL& url, DownloadTaskCompletionHandler handler) {
  return downloadTaskWithRequestCompletionHandler(URLRequest(url), std::move(handler));
}

}  // namespace ns
