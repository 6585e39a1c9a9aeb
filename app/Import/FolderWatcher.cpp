/*
 * Watches a folder tree through inotify and lists the files in one. Each working watcher owns a
 * thread that sleeps in poll until events arrive or the destructor signals an eventfd. The thread
 * itself never calls the callback: it queues a block on the main queue, which first checks a flag
 * shared with the watcher.
 */
#include "app/Import/FolderWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/dispatch/Queue.h"

namespace {

namespace fs = std::filesystem;

// Waiting for the close of a written file gives one event when the writer is done, not one for
// each write.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF;

bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

// "Trip.bundle" counts as a package, and so does "v1.2", whose extension is ".2".
bool IsPackage(const fs::path& path) { return !path.extension().empty() && !IsHidden(path); }

}  // namespace

FolderWatcher::FolderWatcher(const std::string& folder, std::function<void()> changed)
    : alive_(std::make_shared<std::atomic<bool>>(true)), changed_(std::move(changed)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  if (inotify_add_watch(inotify_, folder.c_str(), kEvents) < 0) {
    close(inotify_);
    inotify_ = -1;
    return;
  }
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_directory(error) || it->is_symlink(error)) continue;
    if (IsHidden(it->path()) || IsPackage(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    // An inotify watch covers one directory, not its subfolders, so each needs its own.
    inotify_add_watch(inotify_, it->path().c_str(), kEvents);
  }
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) {
    close(inotify_);
    inotify_ = -1;
    return;
  }
  // Started last, since Run reads both descriptors without a lock.
  thread_ = std::thread([this] { Run(); });
}

FolderWatcher::~FolderWatcher() {
  // Cleared first, so reports already queued do nothing when they run.
  alive_->store(false);
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
    // Joined before the descriptors close, as the thread may still be polling them.
    thread_.join();
  }
  if (stop_ >= 0) close(stop_);
  if (inotify_ >= 0) close(inotify_);
}

void FolderWatcher::Run() {
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    // Reads until the non-blocking descriptor is empty; events left behind would wake poll again
    // at once.
    bool any = false;
    while (read(inotify_, buffer, sizeof buffer) > 0) any = true;
    if (!any) continue;
    // The report checks on the main thread that the watcher still exists.
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    // Copied so that the block touches no member of a watcher that may be gone.
    std::function<void()> changed = changed_;
    dispatch::async(dispatch::mainQueue(), [alive, changed] {
      if (alive->load() && changed) changed();
    });
  }
}

std::vector<std::string> RegularFilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (IsHidden(it->path())) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(error)) {
      if (IsPackage(it->path())) it.disable_recursion_pending();
      continue;
    }
    // Follows symbolic links, so a link to a regular file is listed, while linked folders are not
    // entered.
    if (it->is_regular_file(error)) files.push_back(it->path().string());
  }
  return files;
}
