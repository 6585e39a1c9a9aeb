// Tells the main thread when the files of a folder change (created, deleted, moved in or
// out, written and closed), at any depth the folder had when watching began, so that the
// file chooser lists what other applications or the desktop put there without a reload.
// Several changes that arrive together give one report.
//
// Thread safety: create and destroy on the main thread; reports run on the main queue,
// never after the watcher is gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FolderWatcher {
 public:
  // Starts watching; a folder that cannot be watched gives a watcher that never reports.
  FolderWatcher(const std::string& folder, std::function<void()> changed);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  bool isWatching() const { return inotify_ >= 0; }

 private:
  void Run();

  int inotify_ = -1;
  int stop_ = -1;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::function<void()> changed_;
  std::thread thread_;
};

// The regular files below the folder, descending into subfolders but not into packages
// (folders whose name has an extension) and skipping hidden files and folders, in
// enumeration order; empty when the folder cannot be read.
std::vector<std::string> RegularFilesBelow(const std::string& folder);
