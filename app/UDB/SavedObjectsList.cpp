#include "app/UDB/SavedObjectsList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/FarmHash.h"
#include "base/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/FileManager.h"

namespace {

constexpr char kFirstMagic[8] = {'O', 'V', 'S', 'A', 'V', 'E', 'D', '1'};
constexpr char kMagic[8] = {'O', 'V', 'S', 'A', 'V', 'E', 'D', '2'};
constexpr char kSummaryMagic[4] = {'O', 'V', 'S', 'S'};
constexpr const char* kBaseFile = "SavedObjects";
constexpr const char* kJournalFile = "SavedObjects.journal";
constexpr size_t kEntryBytes = 16 + 8;
constexpr size_t kJournalEntryBytes = 1 + kEntryBytes;
// A journal is appended to until it would outgrow its base (or this, for a small home).
constexpr uint64_t kSmallestJournalLimit = 64u << 10;

template <class T>
void Append(std::string* bytes, const T& value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool Take(std::string_view* bytes, T* value) {
  if (bytes->size() < sizeof *value) return false;
  std::memcpy(value, bytes->data(), sizeof *value);
  bytes->remove_prefix(sizeof *value);
  return true;
}

bool TakeUUID(std::string_view* bytes, UUID* uuid) {
  if (bytes->size() < uuid->bytes.size()) return false;
  std::memcpy(uuid->bytes.data(), bytes->data(), uuid->bytes.size());
  bytes->remove_prefix(uuid->bytes.size());
  return true;
}

enum class ListFileRead { kMissing, kUnreadable, kRead };

// A regular file only: what stands in its place (a folder, a pipe) is unreadable, never
// read (a folder's read fails, a pipe's may never end).
ListFileRead ReadListFile(const std::string& path, std::string* bytes, std::string* why = nullptr) {
  bytes->clear();
  std::string error;
  if (std::optional<std::string> contents = ns::FileManager::contentsAtPath(path, &error)) {
    *bytes = std::move(*contents);
    return ListFileRead::kRead;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) return ListFileRead::kMissing;
  if (why) *why = error;
  return ListFileRead::kUnreadable;
}

// Moves a file of the list that cannot be read out of the way, so that the list is written
// anew in its place; what stood there is kept beside it.
void SetListFileAside(const std::string& path, const std::string& why) {
  std::string error;
  if (std::optional<std::string> aside = ns::FileManager::moveAsideAtPath(path, ".corrupt", &error))
    LOG(WARNING) << "SavedObjectsList: " << path << " cannot be read (" << why << "); moved it to " << *aside;
  else
    LOG(WARNING) << "SavedObjectsList: " << path << " cannot be read (" << why << ") nor moved aside (" << error << ")";
}

uint64_t Check(std::string_view bytes) { return base::FarmHash64(bytes.data(), bytes.size()); }

// What a base and the journal's records after it say.
struct Folded {
  std::unordered_map<UUID, double> entries;
  uint64_t generation = 0;
  uint64_t digest = 0;
  bool first = false;     // the first version's base: no generation, no journal
  bool cutShort = false;  // a journal record that does not read, or out of turn
};

// False when the base does not read or check.
bool FoldBase(std::string_view rest, Folded* folded) {
  folded->first = rest.size() >= 8 && std::memcmp(rest.data(), kFirstMagic, 8) == 0;
  if (!folded->first) {
    if (rest.size() < 8 + 3 * sizeof(uint64_t) || std::memcmp(rest.data(), kMagic, 8) != 0) return false;
    uint64_t check = 0;
    std::memcpy(&check, rest.data() + rest.size() - sizeof check, sizeof check);
    rest.remove_suffix(sizeof check);
    if (check != Check(rest)) return false;
  }
  rest.remove_prefix(8);
  if (!folded->first && !Take(&rest, &folded->generation)) return false;
  uint64_t count = 0;
  if (!Take(&rest, &count) || count > rest.size() / kEntryBytes) return false;
  folded->entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    UUID uuid;
    double modified = 0;
    if (!TakeUUID(&rest, &uuid) || !Take(&rest, &modified)) return false;
    folded->entries[uuid] = modified;
  }
  if (!folded->first && !rest.empty()) return false;
  for (const auto& [uuid, modified] : folded->entries) folded->digest += SavedObjectsList::EntryDigest(uuid, modified);
  return true;
}

// Applies the journal's records that follow the base's generation, up to the first that
// does not read or does not follow.
void FoldJournal(std::string_view records, Folded* folded) {
  while (!records.empty()) {
    uint32_t length = 0;
    uint64_t check = 0, generation = 0;
    uint32_t changes = 0;
    std::string_view record = records;
    if (!Take(&record, &length) || !Take(&record, &check) || record.size() < length) {
      folded->cutShort = true;
      return;
    }
    std::string_view payload = record.substr(0, length);
    if (check != Check(payload) || !Take(&payload, &generation) || !Take(&payload, &changes) ||
        payload.size() != size_t(changes) * kJournalEntryBytes) {
      folded->cutShort = true;
      return;
    }
    records.remove_prefix(sizeof length + sizeof check + length);
    // What a base written since already holds (the journal outlived the base's rename).
    if (generation <= folded->generation) continue;
    if (generation != folded->generation + 1) {
      folded->cutShort = true;
      return;
    }
    for (uint32_t i = 0; i < changes; ++i) {
      uint8_t op = 0;
      UUID uuid;
      double modified = 0;
      static_cast<void>(Take(&payload, &op) && TakeUUID(&payload, &uuid) && Take(&payload, &modified));
      if (auto at = folded->entries.find(uuid); at != folded->entries.end()) {
        folded->digest -= SavedObjectsList::EntryDigest(uuid, at->second);
        folded->entries.erase(at);
      }
      if (op == 1) {
        folded->entries[uuid] = modified;
        folded->digest += SavedObjectsList::EntryDigest(uuid, modified);
      }
    }
    folded->generation = generation;
  }
}

std::string EncodeBase(const std::unordered_map<UUID, double>& entries, uint64_t generation) {
  std::string bytes(kMagic, sizeof kMagic);
  bytes.reserve(bytes.size() + 3 * sizeof(uint64_t) + entries.size() * kEntryBytes);
  Append(&bytes, generation);
  Append(&bytes, uint64_t(entries.size()));
  for (const auto& [uuid, modified] : entries) {
    bytes.append(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size());
    Append(&bytes, modified);
  }
  Append(&bytes, Check(bytes));
  return bytes;
}

// One queue for every list: new bases are written one at a time. Never released, so
// that a list that goes at the process's end still finds it.
const std::shared_ptr<dispatch::Queue>& RewriteQueue() {
  static const auto* queue = new std::shared_ptr<dispatch::Queue>(dispatch::createSerialQueue("SavedObjects"));
  return *queue;
}

// The tests' hook, never released either: a rewrite may report its last step while the
// process's statics go.
struct RewriteHook {
  std::mutex lock;
  std::function<void(SavedObjectsList::RewriteStep)> hook;
};
RewriteHook& InstalledHook() {
  static auto* installed = new RewriteHook;
  return *installed;
}

void ReportStep(SavedObjectsList::RewriteStep step) {
  std::function<void(SavedObjectsList::RewriteStep)> hook;
  {
    std::lock_guard<std::mutex> guard(InstalledHook().lock);
    hook = InstalledHook().hook;
  }
  if (hook) hook(step);
}

}  // namespace

struct SavedObjectsList::Rewrite {
  std::mutex lock;
  std::condition_variable changed;
  bool abandoned = false;
  // Set by the job under the lock once it goes on past the check of abandoned: one given
  // up before then is ended by the list itself, which then never waits on the queue.
  bool begun = false;
  bool ended = false;
  bool installed = false;
  uint64_t baseBytes = 0;
  std::string error;

  void End(bool isInstalled, uint64_t bytes, std::string why) {
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    installed = isInstalled;
    baseBytes = bytes;
    error = std::move(why);
    changed.notify_all();
  }
};

void SavedObjectsList::SetRewriteHookForTesting(std::function<void(RewriteStep)> hook) {
  std::lock_guard<std::mutex> guard(InstalledHook().lock);
  InstalledHook().hook = std::move(hook);
}

std::string SavedObjectsList::EncodeSummary(const Summary& summary) {
  std::string bytes(kSummaryMagic, sizeof kSummaryMagic);
  Append(&bytes, summary.generation);
  Append(&bytes, summary.count);
  Append(&bytes, summary.digest);
  Append(&bytes, Check(bytes));
  return bytes;
}

std::optional<SavedObjectsList::Summary> SavedObjectsList::DecodeSummary(std::string_view bytes) {
  if (bytes.size() != sizeof kSummaryMagic + 4 * sizeof(uint64_t) ||
      std::memcmp(bytes.data(), kSummaryMagic, sizeof kSummaryMagic) != 0)
    return std::nullopt;
  const std::string_view checked = bytes.substr(0, bytes.size() - sizeof(uint64_t));
  std::string_view rest = bytes.substr(sizeof kSummaryMagic);
  Summary summary;
  uint64_t check = 0;
  if (!Take(&rest, &summary.generation) || !Take(&rest, &summary.count) || !Take(&rest, &summary.digest) ||
      !Take(&rest, &check) || check != Check(checked))
    return std::nullopt;
  return summary;
}

uint64_t SavedObjectsList::EntryDigest(const UUID& uuid, double modified) {
  char bytes[kEntryBytes];
  std::memcpy(bytes, uuid.bytes.data(), 16);
  std::memcpy(bytes + 16, &modified, 8);
  return base::FarmHash64WithSeed(bytes, sizeof bytes, 0x5A7ED0B1u);
}

SavedObjectsList::SavedObjectsList(std::string folder) : folder_(std::move(folder)) {}

SavedObjectsList::~SavedObjectsList() { Settle(); }

SavedObjectsList::ReadState SavedObjectsList::Read() {
  Settle();
  entries_.clear();
  pending_.clear();
  generation_ = digest_ = baseBytes_ = journalBytes_ = retryAtJournalBytes_ = 0;
  checked_ = cutShort_ = false;
  // What a write killed half-way left (".SavedObjects.XXXXXX"): nothing reads it.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code removeError;
    if (name.rfind(std::string(".") + kBaseFile + ".", 0) == 0) std::filesystem::remove(it->path(), removeError);
  }
  std::string base, why;
  switch (ReadListFile(folder_ + "/" + kBaseFile, &base, &why)) {
    case ListFileRead::kMissing:
      return ReadState::kMissing;
    case ListFileRead::kUnreadable:
      SetListFileAside(folder_ + "/" + kBaseFile, why);
      return ReadState::kDamaged;
    case ListFileRead::kRead:
      break;
  }
  baseBytes_ = base.size();
  Folded folded;
  if (!FoldBase(base, &folded)) {
    // Nothing of it is taken.
    return ReadState::kDamaged;
  }
  if (!folded.first) {
    std::string journal;
    if (ReadListFile(folder_ + "/" + kJournalFile, &journal, &why) == ListFileRead::kUnreadable) {
      // What it held is not known: the list ends at its base, and the next commit writes a
      // new base rather than append behind it.
      SetListFileAside(folder_ + "/" + kJournalFile, why);
      folded.cutShort = true;
    }
    journalBytes_ = journal.size();
    FoldJournal(journal, &folded);
  }
  entries_ = std::move(folded.entries);
  generation_ = folded.generation;
  digest_ = folded.digest;
  checked_ = !folded.first;
  cutShort_ = folded.cutShort;
  return ReadState::kRead;
}

void SavedObjectsList::Put(const UUID& uuid, double modified) {
  auto waiting = pending_.find(uuid);
  const auto listed = entries_.find(uuid);
  const bool same = listed != entries_.end() && listed->second == modified;
  if (waiting != pending_.end()) {
    if (same)
      pending_.erase(waiting);
    else
      waiting->second = modified;
  } else if (!same) {
    pending_[uuid] = modified;
  }
}

void SavedObjectsList::PutNew(NewEntries entries) {
  if (pending_.empty()) {
    pending_ = std::move(entries);
    return;
  }
  for (const auto& [uuid, modified] : entries)
    if (modified) Put(uuid, *modified);
}

void SavedObjectsList::Remove(const UUID& uuid) {
  const bool listed = entries_.count(uuid) > 0;
  if (listed)
    pending_[uuid] = std::nullopt;
  else
    pending_.erase(uuid);
}

bool SavedObjectsList::Names(const UUID& uuid) const {
  if (auto waiting = pending_.find(uuid); waiting != pending_.end()) return waiting->second.has_value();
  return entries_.count(uuid) > 0;
}

SavedObjectsList::Summary SavedObjectsList::NextSummary() const {
  Summary next{generation_ + (pending_.empty() ? 0 : 1), entries_.size(), digest_};
  for (const auto& [uuid, modified] : pending_) {
    if (auto listed = entries_.find(uuid); listed != entries_.end()) {
      next.digest -= EntryDigest(uuid, listed->second);
      --next.count;
    }
    if (modified) {
      next.digest += EntryDigest(uuid, *modified);
      ++next.count;
    }
  }
  return next;
}

bool SavedObjectsList::Commit(std::string* error) {
  if (pending_.empty()) return true;
  TakeRewrite();
  const uint64_t generation = generation_ + 1;
  // A journal the list cannot follow (the first version's base, or cut short before its
  // end, where an appended record would not be read) gives way to a new base at once.
  const bool appended = checked_ && !cutShort_ && AppendJournal(generation, error);
  if (!appended) {
    Settle();
    // The changes in memory first: the base is written from them.
    const Summary next = NextSummary();
    std::unordered_map<UUID, double> saved = entries_;
    for (const auto& [uuid, modified] : pending_) {
      if (modified)
        entries_[uuid] = *modified;
      else
        entries_.erase(uuid);
    }
    if (!WriteBase(generation, error)) {
      entries_ = std::move(saved);
      return false;
    }
    digest_ = next.digest;
    pending_.clear();
    generation_ = generation;
    return true;
  }
  for (const auto& [uuid, modified] : pending_) {
    if (auto listed = entries_.find(uuid); listed != entries_.end()) {
      digest_ -= EntryDigest(uuid, listed->second);
      entries_.erase(listed);
    }
    if (modified) {
      entries_[uuid] = *modified;
      digest_ += EntryDigest(uuid, *modified);
    }
  }
  pending_.clear();
  generation_ = generation;
  const uint64_t limit = std::max<uint64_t>(baseBytes_, kSmallestJournalLimit);
  if (!rewrite_ && journalBytes_ > limit && journalBytes_ >= retryAtJournalBytes_) ScheduleRewrite();
  return true;
}

void SavedObjectsList::ScheduleRewrite() {
  auto rewrite = std::make_shared<Rewrite>();
  rewrite_ = rewrite;
  rewriteGeneration_ = generation_;
  rewriteJournalEnd_ = journalBytes_;
  const Summary expected{generation_, entries_.size(), digest_};
  // From the files, not from the entries in memory, which the main thread goes on
  // changing: the base and the journal up to this commit's record, which is what
  // generation expected.generation holds, and nothing newer.
  dispatch::async(RewriteQueue(), [folder = folder_, rewrite, expected, journalEnd = journalBytes_] {
    {
      // Given up before it began: the list ended it then.
      std::lock_guard<std::mutex> guard(rewrite->lock);
      if (rewrite->abandoned) return;
      rewrite->begun = true;
    }
    ReportStep(RewriteStep::kBegun);
    // A launched test holds the rewrite here to kill the process while it is under way;
    // the list's end gives it up.
    static const bool hold = std::getenv("ORVANTA_HOLD_LIST_REWRITE") != nullptr;
    if (hold) {
      std::unique_lock<std::mutex> guard(rewrite->lock);
      rewrite->changed.wait(guard, [&] { return rewrite->abandoned; });
      guard.unlock();
      return rewrite->End(false, 0, {});
    }
    Folded folded;
    {
      std::string base;
      if (ReadListFile(folder + "/" + kBaseFile, &base) != ListFileRead::kRead || !FoldBase(base, &folded) ||
          folded.first)
        return rewrite->End(false, 0, "the base " + folder + "/" + kBaseFile + " does not read");
    }
    {
      std::string journal;
      if (ReadListFile(folder + "/" + kJournalFile, &journal) == ListFileRead::kUnreadable ||
          journal.size() < journalEnd)
        return rewrite->End(false, 0, "the journal " + folder + "/" + kJournalFile + " is shorter than written");
      FoldJournal(std::string_view(journal).substr(0, journalEnd), &folded);
    }
    // A base is never written for a generation it does not hold.
    if (folded.cutShort || folded.generation != expected.generation || folded.entries.size() != expected.count ||
        folded.digest != expected.digest)
      return rewrite->End(
          false, 0,
          "the files in " + folder + " do not hold generation " + std::to_string(expected.generation) + " of the list");
    const std::string bytes = EncodeBase(folded.entries, expected.generation);
    folded.entries = {};
    std::string error;
    if (!ns::FileManager::writeFileAtomically(folder + "/" + kBaseFile, bytes, &error))
      return rewrite->End(false, 0, error);
    ReportStep(RewriteStep::kInstalled);
    rewrite->End(true, bytes.size(), {});
  });
}

void SavedObjectsList::TakeRewrite() {
  if (!rewrite_) return;
  bool installed = false;
  uint64_t bytes = 0;
  std::string error;
  {
    std::lock_guard<std::mutex> guard(rewrite_->lock);
    if (!rewrite_->ended) return;
    installed = rewrite_->installed;
    bytes = rewrite_->baseBytes;
    error = rewrite_->error;
  }
  rewrite_.reset();
  if (installed) {
    baseBytes_ = bytes;
    ShortenJournal(rewriteJournalEnd_);
  } else if (!error.empty()) {
    // The journal still says everything; a new base is tried again once it has grown more.
    LOG(WARNING) << "SavedObjectsList: a new base of generation " << rewriteGeneration_
                 << " could not be written: " << error;
    retryAtJournalBytes_ = journalBytes_ + kSmallestJournalLimit;
  }
}

void SavedObjectsList::Settle() {
  if (!rewrite_) return;
  {
    std::unique_lock<std::mutex> guard(rewrite_->lock);
    rewrite_->abandoned = true;
    // Not yet taken by the queue (which may be busy with another list's base): the job
    // will find it given up and do nothing, so nothing is waited for.
    if (!rewrite_->begun) rewrite_->ended = true;
    rewrite_->changed.notify_all();
    rewrite_->changed.wait(guard, [&] { return rewrite_->ended; });
  }
  TakeRewrite();
}

void SavedObjectsList::ShortenJournal(uint64_t through) {
  // The new base holds every record up to `through`; those after it were appended while
  // it was written, and stay. Until the journal is replaced the base's generation passes
  // over what it holds.
  const std::string path = folder_ + "/" + kJournalFile;
  if (journalBytes_ <= through) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) journalBytes_ = 0;
    return;
  }
  // Only what follows: the records before it are as long as the base.
  std::string after(journalBytes_ - through, '\0');
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    size_t done = 0;
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      while (done < after.size()) {
        const ssize_t n = ::pread(fd, after.data() + done, after.size() - done, off_t(through + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
      }
    }
    if (fd >= 0) ::close(fd);
    if (done < after.size()) return;
  }
  std::string error;
  if (ns::FileManager::writeFileAtomically(path, after, &error, 0600))
    journalBytes_ = after.size();
  else
    LOG(WARNING) << "SavedObjectsList: the journal could not be shortened: " << error;
}

bool SavedObjectsList::Reset(std::unordered_map<UUID, double> entries, uint64_t generation, std::string* error) {
  Settle();
  pending_.clear();
  entries_ = std::move(entries);
  digest_ = 0;
  for (const auto& [uuid, modified] : entries_) digest_ += EntryDigest(uuid, modified);
  generation = std::max(generation, generation_ + 1);
  if (!WriteBase(generation, error)) return false;
  generation_ = generation;
  return true;
}

bool SavedObjectsList::WriteBase(uint64_t generation, std::string* error) {
  const std::string bytes = EncodeBase(entries_, generation);
  if (!ns::FileManager::writeFileAtomically(folder_ + "/" + kBaseFile, bytes, error)) return false;
  baseBytes_ = bytes.size();
  checked_ = true;
  cutShort_ = false;
  // The base holds what the journal said; a journal left behind is passed over by its
  // generations.
  if (::unlink((folder_ + "/" + kJournalFile).c_str()) == 0 || errno == ENOENT) journalBytes_ = 0;
  retryAtJournalBytes_ = 0;
  return true;
}

bool SavedObjectsList::AppendJournal(uint64_t generation, std::string* error) {
  std::string payload;
  payload.reserve(sizeof generation + sizeof(uint32_t) + pending_.size() * kJournalEntryBytes);
  Append(&payload, generation);
  Append(&payload, uint32_t(pending_.size()));
  for (const auto& [uuid, modified] : pending_) {
    Append(&payload, uint8_t(modified ? 1 : 0));
    payload.append(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size());
    Append(&payload, modified.value_or(0.0));
  }
  std::string record;
  Append(&record, uint32_t(payload.size()));
  Append(&record, Check(payload));
  record += payload;
  const std::string path = folder_ + "/" + kJournalFile;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return false;
  };
  if (fd < 0) return fail("could not open");
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      // A record written in part would end the journal there: it is taken back.
      if (::ftruncate(fd, off_t(journalBytes_)) != 0) cutShort_ = true;
      ::close(fd);
      errno = saved;
      return fail("could not write");
    }
    done += size_t(n);
  }
  if (::fdatasync(fd) != 0) {
    const int saved = errno;
    if (::ftruncate(fd, off_t(journalBytes_)) != 0) cutShort_ = true;
    ::close(fd);
    errno = saved;
    return fail("could not sync");
  }
  ::close(fd);
  journalBytes_ += record.size();
  return true;
}
