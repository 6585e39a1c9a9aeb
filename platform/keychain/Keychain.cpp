/*
 * Keeps string items in a binary property list and holds no copy in memory between calls. A read
 * parses the whole file and then looks up one key. A write loads the dictionary, changes one entry
 * and puts everything into a temporary file, which is then renamed over the old one.
 */
#include "platform/keychain/Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/ns/FileManager.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/Value.h"

namespace keychain {
namespace {

// write() may take only part of the bytes, so the loop goes on from `done`: with 4 of 10 taken,
// the next call offers 6 from offset 4.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

Store::Store(std::string service, std::string accessGroup)
    : Store(std::move(service), std::move(accessGroup), ns::Sandbox::libraryDirectory() + "/Keychains") {}

Store::Store(std::string service, std::string accessGroup, std::string folder)
    : service_(std::move(service)), accessGroup_(std::move(accessGroup)), folder_(std::move(folder)) {}

std::string Store::path() const { return folder_ + "/" + service_ + ".keychain"; }

std::optional<std::string> Store::stringForKey(const std::string& key) const {
  std::optional<std::string> bytes = ns::FileManager::contentsAtPath(path());
  std::optional<ns::Value> items = bytes ? ns::Value::fromPropertyList(*bytes) : std::nullopt;
  if (!items || !items->isDictionary()) return std::nullopt;
  const ns::Value* value = items->find(key);
  if (!value || !value->asString()) return std::nullopt;
  return *value->asString();
}

bool Store::setStringForKey(const std::string& value, const std::string& key) {
  // The service becomes part of the file name in path(), where a slash would lead into another
  // folder.
  if (service_.empty() || service_.find('/') != std::string::npos || service_ == "." || service_ == "..") return false;
  ::mkdir(folder_.c_str(), 0700);
  ns::Value::Dictionary items;
  std::optional<std::string> bytes = ns::FileManager::contentsAtPath(path());
  std::optional<ns::Value> old = bytes ? ns::Value::fromPropertyList(*bytes) : std::nullopt;
  if (old && old->asDictionary()) items = *old->asDictionary();
  items[key] = ns::Value(value);
  std::optional<std::string> out = ns::Value(std::move(items)).toPropertyList(ns::Value::PlistFormat::Binary);
  if (!out) return false;
  // Created 0600 before anything is written, so the secret is never readable by others.
  std::string temporary = path() + ".tmp";
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Flushed before the rename, so the final name is not given to contents that failed to reach the
  // disk.
  bool ok = WriteAll(fd, *out) && ::fsync(fd) == 0;
  // close() stands first so that it runs even after a failed write; its own error counts too.
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path().c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace keychain
