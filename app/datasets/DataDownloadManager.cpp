/*
 * Fetches data fragments for named batches and moves each into the data folder once its MD5 digest
 * matches. downloadResources turns fragments into requests that batches share, and
 * dequeueRequestQueue starts as many transfers as the limit allows. The session callbacks compare
 * digests, from a response header or else a ".md5" file, and end in placeVerified or
 * attemptServerFallback. A failure on a mirror moves the running transfers to the main server; a
 * failure there fails the batches that need the fragment. Requests and tasks are handled on the
 * work queue, while mutexes guard what other threads may ask for.
 */
#include "app/datasets/DataDownloadManager.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/datasets/DataManager.h"
#include "base/Files.h"
#include "base/UUID.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/TimeZone.h"
#include "platform/ns/UserDefaults.h"

namespace {

// When a response carries this header, its digest alone decides; without it the ".md5" file is
// fetched.
constexpr const char* kChecksumHeader = "X-QV-Content-MD5";
// A digest file holds one Base64 digest (24 characters) and maybe a line break.
constexpr int64_t kMaximumChecksumFileLength = 1024;

using Digest = std::string;  // 16 raw bytes

// Reads 64 KiB at a time, so a long file never sits in memory whole. Gives none when the file
// cannot be opened or read or the digest fails; an empty file still has a digest.
std::optional<Digest> Md5OfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return std::nullopt;
  bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1;
  char buffer[1 << 16];
  while (ok && file) {
    file.read(buffer, sizeof buffer);
    // The last read usually comes up short and puts the stream in a failed state, but gcount still
    // tells how many bytes arrived, so they are hashed before the loop ends.
    if (file.gcount() > 0) ok = EVP_DigestUpdate(context, buffer, static_cast<size_t>(file.gcount())) == 1;
  }
  // Reaching the end sets only the eof and fail bits; bad() singles out a real read error, which
  // would otherwise give the digest of a partial file.
  ok = ok && !file.bad();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return std::nullopt;
  // Built with an explicit length, because raw digest bytes may include zeros.
  return Digest(reinterpret_cast<const char*>(digest), length);
}

// Gives -1 for anything outside the alphabet, "=" included, which is why DecodeBase64 handles
// padding before asking.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: only the alphabet, then at most two "=" closing a length that is a multiple of
// four. Lenient: characters outside the alphabet (line ends, spaces) are skipped and the
// padding may be missing.
std::optional<std::string> DecodeBase64(std::string_view text, bool strict) {
  std::string symbols;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (Base64Value(c) >= 0) {
      if (padding) return std::nullopt;  // data after padding
      symbols += c;
    } else if (strict) {
      return std::nullopt;
    }
  }
  // A 16-byte digest makes 22 symbols and 2 padding characters, 24 in all, which passes.
  if (strict && (padding > 2 || (symbols.size() + padding) % 4 != 0)) return std::nullopt;
  // One symbol left over after the groups of four carries 6 bits, too few for a byte, so such text
  // is refused in lenient mode too.
  if (symbols.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : symbols) {
    accumulator = (accumulator << 6) | static_cast<uint32_t>(Base64Value(c));
    bits += 6;
    // A byte is taken as soon as 8 bits are waiting. For "TW" the values 19 and 22 give 1238 in 12
    // bits; shifted right by 4 that is 77, "M", and 4 bits stay for the next symbol. Older bits
    // running off the top of the accumulator do not matter because of the mask. Bits left at the
    // end are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  return bytes;
}

// Moves a file without ever replacing one at the destination, also across file systems
// (through a sibling of the destination, so a half-copied file never carries its name).
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so a file that appears at the destination at the
  // last moment is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL) {  // a file system without no-replace renames
    // A hard link also fails when the name is taken, which keeps the promise not to replace. The
    // old name goes only after the new one exists.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
  }
  // Other errors, an existing destination among them, end here with the source untouched; only a
  // move between file systems goes on to copy.
  if (errno != EXDEV) return false;
  // The random suffix keeps two copies for the same destination from sharing a partial file.
  const std::string part = to + ".part-" + UUID::Generate().ToString();
  std::error_code ec;
  if (!std::filesystem::copy_file(from, part, std::filesystem::copy_options::none, ec)) {
    std::filesystem::remove(part, ec);
    return false;
  }
  // Both names are now in one folder, so this inner call settles by rename or link and does not
  // copy again.
  if (!MoveWithoutReplacing(part, to)) {
    std::filesystem::remove(part, ec);
    return false;
  }
  // The destination is complete by now, so a source that cannot be removed does not turn the move
  // into a failure.
  std::filesystem::remove(from, ec);
  return true;
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// An empty setting counts as unset, so it cannot leave a mirror without an address.
std::string SettingOr(const char* key, const std::string& fallback) {
  auto value = ns::UserDefaults::standardUserDefaults()->stringForKey(key);
  return value && !value->empty() ? *value : fallback;
}

}  // namespace

DataDownloadManager::Configuration DataDownloadManager::Configuration::defaults() {
  Configuration configuration;
  // The digest only detects damage: authenticity comes from the transport, hence https.
  configuration.serverBases = [] {
    return ServerBases{DataManager::mainDataServerBase(),
                       SettingOr("DataMirrorBase1", "https://data-eu.orvanta.app/data"),
                       SettingOr("DataMirrorBase2", "https://data-us.orvanta.app/data")};
  };
  // Read once for the starting addresses; the function itself is kept so that refreshServerBases
  // can ask again between waves.
  const ServerBases bases = configuration.serverBases();
  configuration.mainServerBase = bases.main;
  configuration.firstMirrorBase = bases.firstMirror;
  configuration.secondMirrorBase = bases.secondMirror;
  // Kept as functions rather than values: the zone is read again each time a mirror is chosen, the
  // folders each time a batch or a file needs them.
  configuration.timeZoneIdentifier = [] { return ns::TimeZone::localTimeZoneIdentifier(); };
  configuration.dataFolder = [] { return DataManager::dataFolder(); };
  configuration.temporaryFolder = [] { return DataManager::tempFolder(); };
  return configuration;
}

std::shared_ptr<DataDownloadManager> DataDownloadManager::sharedManager() {
  static std::shared_ptr<DataDownloadManager> shared = create(Configuration::defaults());
  return shared;
}

// Two steps, because start() needs shared_from_this and weak_from_this, which work only once a
// shared pointer owns the object; the constructor could not do this.
std::shared_ptr<DataDownloadManager> DataDownloadManager::create(Configuration configuration) {
  auto manager = std::make_shared<DataDownloadManager>(Private{}, std::move(configuration));
  manager->start();
  return manager;
}

DataDownloadManager::DataDownloadManager(Private, Configuration configuration)
    : configuration_(std::move(configuration)) {}

void DataDownloadManager::start() {
  // The queue comes first: makeSessions hands it to both sessions for their callbacks.
  queue_ = std::make_shared<ns::OperationQueue>("DataDownloadManager");
  makeSessions();
  configureServerAddress();
  // Observers hold the manager weakly; a strong pointer would keep it alive for as long as they
  // are registered, and the destructor that removes them would never run.
  std::weak_ptr<DataDownloadManager> weak = weak_from_this();
  auto& center = ns::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(ui::ApplicationDidEnterBackgroundNotification, {}, [weak](const auto&) {
    if (auto manager = weak.lock()) manager->applicationDidEnterBackground();
  }));
  observers_.push_back(center.addObserver(ui::ApplicationWillEnterForegroundNotification, {}, [weak](const auto&) {
    if (auto manager = weak.lock()) manager->applicationWillEnterForeground();
  }));
}

DataDownloadManager::~DataDownloadManager() {
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  tearDown();
}

void DataDownloadManager::tearDown() {
  // Groups and requests hold each other until a group ends; a manager that goes away
  // with batches still running breaks those cycles without calling anyone.
  std::vector<std::shared_ptr<DataDownloadRequest>> requests;
  // Gathered into a separate list, which keeps the requests alive while the links are cut. A
  // request found in both maps is listed twice, which is harmless: the second time it has no
  // groups and no task.
  for (auto& [fragment, request] : fragmentRequestMap_) requests.push_back(request);
  {
    std::lock_guard lock(groupsMutex_);
    for (auto& [name, group] : groups_) {
      for (auto& request : group->requests()) requests.push_back(request);
    }
    groups_.clear();
  }
  for (auto& request : requests) {
    while (!request->groups().empty()) request->removedFromGroup(request->groups().front().get());
  }
  for (auto& request : requests) {
    if (auto task = request->task()) task->cancel();
    request->setTask(nullptr);
  }
}

// Looks at the region before the last slash, in lower case: "America/New_York" gives "america" and
// so the second mirror, "Europe/Paris" the first. An identifier without a slash, such as "UTC",
// also gets the first.
bool DataDownloadManager::usesSecondMirror(const std::string& identifier) {
  const size_t slash = identifier.rfind('/');
  if (slash == std::string::npos) return false;
  std::string rest = identifier.substr(0, slash);
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rest == "america" || rest == "australia" || rest == "pacific";
}

// Redirects are followed only to the hosts of the servers in use, so the sessions are
// made again when the servers change.
void DataDownloadManager::makeSessions() {
  auto sessionConfiguration = ns::URLSessionConfiguration::defaultSessionConfiguration();
  sessionConfiguration.setRequestCachePolicy(ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  sessionConfiguration.setHTTPShouldUsePipelining(true);
  std::vector<std::string> hosts;
  for (const std::string* base :
       {&configuration_.mainServerBase, &configuration_.firstMirrorBase, &configuration_.secondMirrorBase}) {
    // A base that does not parse as an address simply adds no host.
    if (auto url = ns::URL::URLWithString(*base); url && url->host()) hosts.push_back(*url->host());
  }
  sessionConfiguration.setRedirectHosts(hosts);
  std::weak_ptr<ns::URLSessionDelegate> self =
      std::static_pointer_cast<ns::URLSessionDownloadDelegate>(shared_from_this());
  sessionConfiguration.setMaximumBodyLength(configuration_.maximumFileLength);
  foregroundSession_ = ns::URLSession::sessionWithConfiguration(sessionConfiguration, self, queue_);
  // The limit changes between the two sessions: a fragment may be as long as the configuration
  // allows, a checksum file only 1024 bytes. The second session has no delegate because its tasks
  // bring their own completion handler.
  sessionConfiguration.setMaximumBodyLength(kMaximumChecksumFileLength);
  md5Session_ = ns::URLSession::sessionWithConfiguration(sessionConfiguration, {}, queue_);
}

DataDownloadManager::Configuration::ServerBases DataDownloadManager::basesInUse() const {
  return {configuration_.mainServerBase, configuration_.firstMirrorBase, configuration_.secondMirrorBase};
}

// Only between waves: with nothing in transfer, no task of the old sessions is still
// wanted (a late checksum answer finds no request and is dropped).
void DataDownloadManager::refreshServerBases() {
  if (!configuration_.serverBases || !taskRequestMap_.empty() || !requestQueue_.empty()) return;
  Configuration::ServerBases bases = configuration_.serverBases();
  // Unchanged addresses keep the sessions as they are.
  if (bases == basesInUse()) return;
  configuration_.mainServerBase = std::move(bases.main);
  configuration_.firstMirrorBase = std::move(bases.firstMirror);
  configuration_.secondMirrorBase = std::move(bases.secondMirror);
  makeSessions();
  // serverBase_ is a copy of one of the bases, so it must be chosen again after they change.
  configureServerAddress();
}

// Also ends a fallback, since it puts a mirror back in place of the main server. With no zone
// known, the first mirror is used.
void DataDownloadManager::configureServerAddress() {
  const std::string zone = configuration_.timeZoneIdentifier ? configuration_.timeZoneIdentifier() : "";
  serverBase_ = usesSecondMirror(zone) ? configuration_.secondMirrorBase : configuration_.firstMirrorBase;
}

std::string DataDownloadManager::serverBase() const {
  std::string base;
  // serverBase_ changes on the work queue, so it is read there too; the caller waits for its turn.
  dispatch::sync(queue_->underlyingQueue(), [&] { base = serverBase_; });
  return base;
}

void DataDownloadManager::performOnWorkQueue(std::function<void()> block) {
  queue_->addOperationWithBlock(std::move(block));
}

// A fragment is appended both to the data folder's path and to the server address, so it has to
// mean the same in both. Characters that would start a query or an anchor, or be read as an
// escape, are refused along with control characters and backslashes.
bool DataDownloadManager::isValidFragment(const std::string& fragment) {
  if (fragment.size() < 2 || fragment[0] != '/') return false;
  for (char c : fragment) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == '?' || c == '#' || c == '%') return false;
  }
  size_t start = 1;
  // The "<=" lets a trailing slash be seen: in "/a/" the second round starts at 3, the length,
  // finds an empty component and refuses it. "/a/../b" is refused for its "..", while "/..a"
  // passes.
  while (start <= fragment.size()) {
    size_t end = fragment.find('/', start);
    if (end == std::string::npos) end = fragment.size();
    const std::string_view component(fragment.data() + start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Batches

void DataDownloadManager::downloadResources(const std::vector<std::string>& fragments, const std::string& label,
                                            const std::string& name, int32_t priority,
                                            std::function<void(int)> handler) {
  auto self = shared_from_this();
  queue_->addOperationWithBlock([self, fragments, label, name, priority, handler = std::move(handler)] {
    auto callHandler = [handler](int status) {
      if (handler) dispatch::async(dispatch::mainQueue(), [handler, status] { handler(status); });
    };
    // The whole list is checked before any request is made, so a refused batch leaves nothing
    // queued.
    for (const auto& fragment : fragments) {
      if (!isValidFragment(fragment)) {
        ns::log("DataDownloadManager: Refused fragment: %@", fragment);
        callHandler(DataDownloadStatusFailed);
        return;
      }
    }
    // Has to come before the loop below, because it does nothing once requests are queued.
    self->refreshServerBases();
    const std::string folder = self->configuration_.dataFolder();
    std::vector<std::shared_ptr<DataDownloadRequest>> collected;
    for (const auto& fragment : fragments) {
      std::shared_ptr<DataDownloadRequest> request;
      if (auto it = self->fragmentRequestMap_.find(fragment); it != self->fragmentRequestMap_.end()) {
        request = it->second;
        // A fragment that another batch already wants shares its request. The priority is only
        // ever raised, so joining with a lower one does not slow the earlier batch.
        if (priority > request->priority()) request->setPriority(priority);
      } else {
        request = std::make_shared<DataDownloadRequest>(fragment, priority);
        self->fragmentRequestMap_[fragment] = request;
        if (base::FileExists((folder + fragment).c_str())) {
          request->exists();
        } else {
          self->requestQueue_.push_back(request);
          // This set mirrors, under its own lock, what the request map knows on the work queue, so
          // that isFragmentDownloading can answer on other threads.
          std::lock_guard lock(self->downloadingMutex_);
          self->downloadingFragments_.insert(fragment);
        }
      }
      collected.push_back(request);
    }
    const bool allCompleted = std::all_of(collected.begin(), collected.end(), [](auto& r) { return r->completed(); });
    if (allCompleted) {
      bool registered;
      {
        std::lock_guard lock(self->groupsMutex_);
        registered = self->groups_.count(name) != 0;
      }
      // When a batch of this name is still registered, nothing is posted for this call.
      if (!registered) callHandler(DataDownloadStatusNothingToDo);
      return;
    }
    std::shared_ptr<DataDownloadGroup> group;
    {
      std::lock_guard lock(self->groupsMutex_);
      if (auto it = self->groups_.find(name); it != self->groups_.end()) {
        // A registered name is joined: the fragments are added, while the label and handler of the
        // earlier call stay in force.
        group = it->second;
      } else {
        // The wrapper unregisters only this group: after a cancellation a new batch may
        // already have registered the same name.
        auto holder = std::make_shared<std::weak_ptr<DataDownloadGroup>>();
        // The manager holds the group and the group holds the wrapper, so a strong pointer to the
        // manager would close a cycle. The holder is filled in afterwards, because the group it
        // refers to does not exist yet while its handler is being written.
        std::weak_ptr<DataDownloadManager> weak = self;
        group = std::make_shared<DataDownloadGroup>(
            name, label,
            [weak, holder, name, callHandler](int status) {
              auto manager = weak.lock();
              if (manager) {
                std::lock_guard lock(manager->groupsMutex_);
                auto it = manager->groups_.find(name);
                if (it != manager->groups_.end() && it->second == holder->lock()) manager->groups_.erase(it);
              }
              callHandler(status);
              // Runs after the erase, so this batch no longer counts as active, and outside the
              // lock, which hasDownloads takes itself.
              if (manager) manager->postActiveStateChange();
            },
            self);
        *holder = group;
        self->groups_[name] = group;
      }
    }
    // Linked before anything starts: a request that fails straight away must already know its
    // groups, or attemptServerFallback would find none to fail.
    group->addRequests(collected);
    self->sortRequestQueue();
    self->dequeueRequestQueue();
    self->postActiveStateChange();
  });
}

// The name is free as soon as this returns, and isGroupQueued answers no, though the cancellation
// itself runs later on the work queue. Moving the pointer out first keeps the group alive until
// then. An unknown name is ignored.
void DataDownloadManager::cancelGroup(const std::string& name) {
  std::shared_ptr<DataDownloadGroup> group;
  {
    std::lock_guard lock(groupsMutex_);
    auto it = groups_.find(name);
    if (it == groups_.end()) return;
    group = std::move(it->second);
    groups_.erase(it);
  }
  queue_->addOperationWithBlock([group] { group->cancel(); });
}

void DataDownloadManager::cancelAllDownloads() {
  std::map<std::string, std::shared_ptr<DataDownloadGroup>> groups;
  {
    std::lock_guard lock(groupsMutex_);
    // Swapping empties the registry in one step under the lock; batches registered after it are
    // not cancelled.
    groups.swap(groups_);
  }
  if (groups.empty()) return;
  queue_->addOperationWithBlock([groups] {
    for (auto& [name, group] : groups) group->cancel();
  });
}

bool DataDownloadManager::isGroupQueued(const std::string& name) const {
  std::lock_guard lock(groupsMutex_);
  return groups_.count(name) != 0;
}

// An unknown name gives 0, and so does a batch that has ended, since it is no longer registered.
double DataDownloadManager::getGroupProgress(const std::string& name) const {
  std::lock_guard lock(groupsMutex_);
  auto it = groups_.find(name);
  return it == groups_.end() ? 0.0 : static_cast<double>(it->second->progress());
}

bool DataDownloadManager::hasDownloads() const {
  std::lock_guard lock(groupsMutex_);
  return !groups_.empty();
}

// True from the moment a fragment is queued, not only during its transfer, until it is completed
// or delisted.
bool DataDownloadManager::isFragmentDownloading(const std::string& fragment) const {
  std::lock_guard lock(downloadingMutex_);
  return downloadingFragments_.count(fragment) != 0;
}

std::shared_ptr<DataDownloadManagerDelegate> DataDownloadManager::delegate() const {
  std::lock_guard lock(delegateMutex_);
  // Returns a strong pointer, so the delegate cannot disappear in the middle of a call; null when
  // it is already gone.
  return delegate_.lock();
}

void DataDownloadManager::setDelegate(std::weak_ptr<DataDownloadManagerDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

// ---------------------------------------------------------------------------------------
// The request queue and transfers (work queue)

void DataDownloadManager::sortRequestQueue() {
  // Only priority 1 goes ahead; all other values count as equal and keep their order. Priorities
  // 0, 1, 2, 1 become 1, 1, 0, 2.
  std::stable_sort(requestQueue_.begin(), requestQueue_.end(),
                   [](const auto& a, const auto& b) { return a->priority() == 1 && b->priority() != 1; });
}

void DataDownloadManager::dequeueRequestQueue() {
  // A transfer counts until its map entry is removed, so a fragment waiting for its checksum file
  // still takes a slot.
  while (taskRequestMap_.size() < static_cast<size_t>(kMaximumTransfers) && !requestQueue_.empty()) {
    auto request = requestQueue_.front();
    requestQueue_.erase(requestQueue_.begin());
    auto url = ns::URL::URLWithString(serverBase_ + request->fragment());
    if (!url) {
      ns::log("DataDownloadManager: Completed fragment: %@", request->fragment());
      ns::log("\t with error: %@", "bad server address " + serverBase_);
      attemptServerFallback(request);
      continue;
    }
    auto task = foregroundSession_->downloadTaskWithRequest(
        ns::URLRequest(*url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData));
    request->setTask(task);
    // Entered before the task is resumed, so that its first callback can find the request.
    taskRequestMap_[task.get()] = request;
    task->resume();
  }
}

// Null means the task is no longer wanted, because it was cancelled, replaced or already settled;
// the session callbacks then drop what they were told.
std::shared_ptr<DataDownloadRequest> DataDownloadManager::requestForTask(const ns::URLSessionTask* task) const {
  auto it = taskRequestMap_.find(task);
  return it == taskRequestMap_.end() ? nullptr : it->second;
}

void DataDownloadManager::delistRequests(const std::vector<std::shared_ptr<DataDownloadRequest>>& requests) {
  for (const auto& request : requests) {
    requestQueue_.erase(std::remove(requestQueue_.begin(), requestQueue_.end(), request), requestQueue_.end());
    // Compared by identity as well as by name, so that delisting an old request cannot remove a
    // newer one for the same fragment.
    if (auto it = fragmentRequestMap_.find(request->fragment());
        it != fragmentRequestMap_.end() && it->second == request) {
      fragmentRequestMap_.erase(it);
      std::lock_guard lock(downloadingMutex_);
      downloadingFragments_.erase(request->fragment());
    }
    if (auto task = request->task()) {
      // Unlinked before the cancel, so the callback that follows finds no request and starts no
      // fallback.
      request->setTask(nullptr);
      taskRequestMap_.erase(task.get());
      const auto state = task->state();
      if (state == ns::URLSessionTaskState::Running || state == ns::URLSessionTaskState::Suspended) task->cancel();
    }
  }
  // The slots just freed go to the requests still waiting.
  dequeueRequestQueue();
}

void DataDownloadManager::requestTaskCompleted(const std::shared_ptr<DataDownloadRequest>& request) {
  auto task = request->task();
  // Without a task the request has been settled or delisted already, and completing it again is
  // pointless.
  if (!task) return;
  // If this ends the last batch holding the request, delistRequests has already done the clean-up
  // below. Repeating it changes nothing, and the local `task` still gives the key to erase.
  request->completedTask();
  request->setTask(nullptr);
  taskRequestMap_.erase(task.get());
  {
    std::lock_guard lock(downloadingMutex_);
    downloadingFragments_.erase(request->fragment());
  }
  dequeueRequestQueue();
}

void DataDownloadManager::logFragment(const std::shared_ptr<DataDownloadRequest>& request, const std::string& reason) {
  ns::log("DataDownloadManager: Completed fragment: %@", request->fragment());
  // Written as plain text rather than as a format, since a reason may quote an address or an error
  // containing percent signs.
  ns::Log::write("\t" + reason);
}

void DataDownloadManager::checksumFailure(const std::shared_ptr<DataDownloadRequest>& request) {
  logFragment(request, " with MD5 mismatch or inaccessibility!");
  attemptServerFallback(request);
}

void DataDownloadManager::placeVerified(const std::shared_ptr<DataDownloadRequest>& request, const std::string& file) {
  // Completion is reported only once the file stands under its final name, so whoever hears of it
  // can open it. If the move fails, the file is deleted, because a retry downloads it afresh.
  if (MoveWithoutReplacing(file, configuration_.dataFolder() + request->fragment())) {
    requestTaskCompleted(request);
    return;
  }
  RemoveFile(file);
  logFragment(request, " with file move failure!");
  attemptServerFallback(request);
}

void DataDownloadManager::attemptServerFallback(const std::shared_ptr<DataDownloadRequest>& request) {
  // One failure on a mirror moves the whole wave, not just this request. The main server then
  // stays in use until configureServerAddress runs again.
  if (serverBase_ != configuration_.mainServerBase) {
    ns::Log::write("DataDownloadManager: Switching to fallback server.");
    serverBase_ = configuration_.mainServerBase;
    // Emptied first, so the cancelled transfers' callbacks find nothing to fall back for.
    taskRequestMap_.clear();
    // Requests with a task are put back in the queue, the failed one included; those without are
    // either waiting there already or completed. A finished download still waiting for its
    // checksum is fetched again, and its late answer finds no request.
    for (auto& [fragment, known] : fragmentRequestMap_) {
      auto task = known->task();
      if (!task) continue;
      const auto state = task->state();
      if (state == ns::URLSessionTaskState::Running || state == ns::URLSessionTaskState::Suspended) task->cancel();
      known->setTask(nullptr);
      requestQueue_.push_back(known);
    }
    // The restarted requests were added at the end, so priority 1 has to be brought forward again.
    sortRequestQueue();
    dequeueRequestQueue();
    return;
  }
  ns::Log::write("DataDownloadManager: Downloads are failing.");
  // Only the batches that need this fragment fail; the others go on.
  std::vector<std::shared_ptr<DataDownloadGroup>> failing;
  {
    std::lock_guard lock(groupsMutex_);
    for (const auto& group : request->groups()) {
      auto it = groups_.find(group->name());
      // A batch that is no longer registered is being cancelled already and must not be reported
      // as failed.
      if (it != groups_.end() && it->second == group) {
        groups_.erase(it);
        failing.push_back(group);
      }
    }
  }
  // Outside the lock, because the handler wrapper takes groupsMutex_ itself. The separate list
  // matters too: failing a batch changes the request's own list of groups, which the loop above
  // walks.
  for (auto& group : failing) group->fail();
  // A request no registered group holds any more (its groups' cancellations are on the
  // way) must not keep a transfer slot meanwhile.
  if (auto task = request->task()) {
    request->setTask(nullptr);
    taskRequestMap_.erase(task.get());
    if (task->state() == ns::URLSessionTaskState::Running) task->cancel();
    if (!request->groups().empty()) requestQueue_.push_back(request);
    dequeueRequestQueue();
  }
}

void DataDownloadManager::postProgress(double progress, const std::string& label, const std::string& groupName) {
  auto self = shared_from_this();
  dispatch::async(dispatch::mainQueue(), [self, progress, label, groupName] {
    if (auto delegate = self->delegate()) {
      delegate->dataDownloadManagerAdvancedProgressWithLabelAndGroupName(progress, label, groupName);
    }
  });
}

// The delegate sees progress 1 before the end, also for a failed or cancelled batch, so a progress
// display can close. The group calls this before its handler, so the delegate's calls are queued
// ahead of the caller's.
void DataDownloadManager::postGroupFinished(const std::string& label, const std::string& groupName, int status) {
  auto self = shared_from_this();
  dispatch::async(dispatch::mainQueue(), [self, label, groupName, status] {
    if (auto delegate = self->delegate()) {
      delegate->dataDownloadManagerAdvancedProgressWithLabelAndGroupName(1.0, label, groupName);
      delegate->dataDownloadManagerFinishedGroup(groupName, status);
    }
  });
}

void DataDownloadManager::postActiveStateChange() {
  // Asks under groupsMutex_, so this must not be called with that lock held. Only a change is
  // posted: a second batch starting beside a first one says nothing.
  const bool active = hasDownloads();
  if (active == lastPostedActiveStatus_) return;
  lastPostedActiveStatus_ = active;
  // Back on the regional mirror once every batch has ended.
  if (!active) configureServerAddress();
  auto self = shared_from_this();
  dispatch::async(dispatch::mainQueue(), [self, active] {
    auto delegate = self->delegate();
    if (active) {
      ns::Log::write("DataDownloadManager: Toggling to Active");
      if (delegate) delegate->dataDownloadManagerBecameActive();
    } else {
      ns::Log::write("DataDownloadManager: Toggling to Inactive");
      if (delegate) delegate->dataDownloadManagerBecameInactive();
    }
  });
}

// ---------------------------------------------------------------------------------------
// Session callbacks (work queue)

void DataDownloadManager::URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(
    ns::URLSession&, const std::shared_ptr<ns::URLSessionDownloadTask>& task, int64_t bytesWritten,
    int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
  auto request = requestForTask(task.get());
  if (!request) return;
  if (totalBytesExpectedToWrite == ns::URLSessionTransferSizeUnknown || totalBytesExpectedToWrite <= 0) {
    // With no length known, progress goes to one half and stays there. The two counts are equal
    // only at the first write, so it is set once.
    if (bytesWritten == totalBytesWritten) request->setProgress(0.5f);
  } else {
    // 250 bytes of 1000 give 0.25; a length of zero took the branch above, so there is no division
    // by it.
    request->setProgress(static_cast<float>(totalBytesWritten) / static_cast<float>(totalBytesExpectedToWrite));
  }
}

void DataDownloadManager::URLSessionDownloadTaskDidFinishDownloadingToURL(
    ns::URLSession&, const std::shared_ptr<ns::URLSessionDownloadTask>& task, const ns::URL& location) {
  auto request = requestForTask(task.get());
  if (!request) return;
  auto response = task->response();
  // An error page is never a fragment: the completion reports the status.
  if (response && response->statusCode() >= 400) return;
  const std::string downloaded = location.path();
  const std::optional<Digest> digest = Md5OfFile(downloaded);
  // A header that is present but cannot be decoded counts as a mismatch; the ".md5" file is not
  // tried instead.
  if (auto header = response ? response->valueForHTTPHeaderField(kChecksumHeader) : std::nullopt) {
    auto expected = DecodeBase64(*header, true);
    if (digest && expected && *expected == *digest) {
      placeVerified(request, downloaded);
    } else {
      checksumFailure(request);
    }
    return;
  }
  // The session removes the download when this returns: keep it until the checksum file
  // has answered.
  const std::string folder = configuration_.temporaryFolder();
  std::error_code ec;
  // An error here is not checked, because the move into the folder then fails and is handled
  // below.
  std::filesystem::create_directories(folder, ec);
  const std::string held = folder + "/" + UUID::Generate().ToString();
  if (!digest || !MoveWithoutReplacing(downloaded, held)) {
    checksumFailure(request);
    return;
  }
  // Uses the address first asked for, not one it was redirected to: ".../a.bin" becomes
  // ".../a.bin.md5" on the same server.
  auto md5URL = ns::URL::URLWithString(task->originalRequest().url().absoluteString() + ".md5");
  if (!md5URL) {
    RemoveFile(held);
    checksumFailure(request);
    return;
  }
  std::weak_ptr<DataDownloadManager> weak = weak_from_this();
  auto md5Task = md5Session_->downloadTaskWithRequestCompletionHandler(
      ns::URLRequest(*md5URL, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData),
      [weak, task, held, digest](std::optional<ns::URL> file, std::shared_ptr<const ns::HTTPURLResponse>,
                                 std::optional<ns::URLError> error) {
        auto self = weak.lock();
        // The captured task is the key: if a fallback or a cancellation has dropped it meanwhile,
        // no request is found, even when the same fragment is being fetched again by a new task.
        // The held file then goes, since nothing else would remove it.
        auto request = self ? self->requestForTask(task.get()) : nullptr;
        if (!request) {
          RemoveFile(held);
          return;
        }
        std::optional<std::string> expected;
        if (file && !error) {
          std::ifstream in(file->path(), std::ios::binary);
          if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Lenient, because a checksum file commonly ends in a line break. A failed read or
            // decode leaves no expected digest and counts as a mismatch.
            if (!in.bad()) expected = DecodeBase64(text, false);
          }
        }
        if (expected && *expected == *digest) {
          self->placeVerified(request, held);
        } else {
          RemoveFile(held);
          self->checksumFailure(request);
        }
      });
  // The fragment occupies its transfer slot until this answer comes, so the small file goes first.
  md5Task->setPriority(ns::URLSessionTaskPriorityHigh);
  md5Task->resume();
}

void DataDownloadManager::URLSessionTaskDidCompleteWithError(ns::URLSession&,
                                                             const std::shared_ptr<ns::URLSessionTask>& task,
                                                             const std::optional<ns::URLError>& error) {
  auto request = requestForTask(task.get());
  if (!request) return;
  auto response = task->response();
  // Tested before the error, since an HTTP error page arrives without a transport error and would
  // otherwise pass for a success.
  if (response && response->statusCode() >= 400) {
    logFragment(request, ns::format(" with HTTP error code %li: %s", response->statusCode(),
                                    task->originalRequest().url().absoluteString().c_str()));
    attemptServerFallback(request);
  } else if (!error) {
    // Success was handled when the file arrived.
  } else if (error->code() == ns::URLErrorCancelled) {
    logFragment(request, " with cancellation");
  } else {
    // Lost connections, timeouts and other transport errors come here and are retried like a bad
    // status.
    logFragment(request, ns::format(" with error: %@", error->description()));
    attemptServerFallback(request);
  }
}

// ---------------------------------------------------------------------------------------
// Background execution (main thread)

void DataDownloadManager::applicationDidEnterBackground() {
  // Time is requested only while batches are registered, and not twice, so a single background
  // task is open at once.
  if (!hasDownloads() || bgTaskId_ != ui::BackgroundTaskInvalid) return;
  auto application = ui::Application::sharedApplication();
  if (!application) return;
  std::weak_ptr<DataDownloadManager> weak = weak_from_this();
  // Runs when the system's allowance is nearly used up: the downloads are cancelled and the task
  // is handed back.
  bgTaskId_ = application->beginBackgroundTaskWithExpirationHandler([weak] {
    if (auto manager = weak.lock()) manager->endBackgroundTaskCancellingDownloads(true);
  });
}

// Back in the foreground the extra time is no longer needed; the task ends and the downloads carry
// on.
void DataDownloadManager::applicationWillEnterForeground() { endBackgroundTaskCancellingDownloads(false); }

void DataDownloadManager::endBackgroundTaskCancellingDownloads(bool cancel) {
  if (bgTaskId_ == ui::BackgroundTaskInvalid) return;
  if (cancel) cancelAllDownloads();
  if (auto application = ui::Application::sharedApplication()) application->endBackgroundTask(bgTaskId_);
  // Clearing the identifier makes a second call do nothing, so a task is not ended twice when
  // expiry and the return to the foreground both happen.
  bgTaskId_ = ui::BackgroundTaskInvalid;
}
