// The list of saved objects kept beside the store: what the user had, by uuid with the
// modified time its record holds. A damaged log or table cannot say what it held; this list
// can, so that a load that met damage counts what did not come back.
//
// It is kept as a base ("SavedObjects", written whole now and then) and a journal of the
// changes made since ("SavedObjects.journal", appended to), so that a change costs what
// changed, not the size of the home. Both carry a check. Each commit has a generation, one
// more than the last; the store keeps a summary of the list (its generation, how many
// objects it names and a digest of them) in the same write as the change, so that a list
// that is behind the store, cut or not the store's is known for what it is.
//
// The base of the first version (magic "OVSAVED1", no check, no generation) still reads.
//
// A new base is written on a serial background queue, so that the commit that finds the
// journal as long as the base (tens of MB in a large home) costs the main thread no more
// than any other: the commit is appended to the journal as always, and the background folds
// the base and the journal's records up to that commit into a new base of that commit's
// generation, from the files. Until the new base is in place the old one and the whole
// journal say everything; once it is, the journal's records up to its generation are passed
// over by their generations, and the next commit (or the list's end) drops them from the
// journal. A kill at any point leaves files that read whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/UUID.h"

class SavedObjectsList {
 public:
  struct Summary {
    uint64_t generation = 0;
    uint64_t count = 0;
    uint64_t digest = 0;
    bool operator==(const Summary&) const = default;
  };
  static std::string EncodeSummary(const Summary& summary);
  static std::optional<Summary> DecodeSummary(std::string_view bytes);
  // The digest of one entry; a list's digest is the sum of its entries' (in any order).
  static uint64_t EntryDigest(const UUID& uuid, double modified);

  enum class ReadState {
    kMissing,  // no base
    kDamaged,  // a base that does not read or check
    kRead,     // the base and every journal record up to the first that does not read
  };

  explicit SavedObjectsList(std::string folder);
  // Settles a new base being written (see Settle).
  ~SavedObjectsList();
  SavedObjectsList(const SavedObjectsList&) = delete;
  SavedObjectsList& operator=(const SavedObjectsList&) = delete;

  // Reads the list from its files, replacing what is held; nothing pending afterwards.
  ReadState Read();
  // Whether the last Read met a journal record that did not read (the list ends before it).
  bool cutShort() const { return cutShort_; }
  // Whether the list read has generations and checks (not the first version's base).
  bool checked() const { return checked_; }
  uint64_t generation() const { return generation_; }
  const std::unordered_map<UUID, double>& entries() const { return entries_; }

  // Changes held in memory until Commit; entries compare by record time.
  void Put(const UUID& uuid, double modified);
  void Remove(const UUID& uuid);
  // Entries of objects that were not listed, gathered beside the main thread: taken whole
  // when nothing else is pending, as Put of each otherwise.
  using NewEntries = std::unordered_map<UUID, std::optional<double>>;
  void PutNew(NewEntries entries);
  bool pending() const { return !pending_.empty(); }
  // Whether the list names the object, its pending changes taken in.
  bool Names(const UUID& uuid) const;
  // What the list says once the pending changes are committed.
  Summary NextSummary() const;
  // Writes the pending changes as generation()+1, appended to the journal; once the
  // journal would outgrow the base, a new base is written in the background. (A list that
  // the journal cannot follow, the first version's or one cut short, writes its new base
  // here.) False, with the reason, when that failed: the changes stay pending.
  [[nodiscard]] bool Commit(std::string* error);
  // Replaces every entry and writes a new base of the generation given (at least one more
  // than the list's own).
  [[nodiscard]] bool Reset(std::unordered_map<UUID, double> entries, uint64_t generation, std::string* error);

  // Whether a new base is being written in the background.
  bool rewriting() const { return rewrite_ != nullptr; }
  // Gives up a new base whose writing has not begun (the journal holds what it would), waits
  // for one being written, and drops from the journal what a new base holds.
  void Settle();

  // The steps of writing a new base in the background, each reported on the writing thread
  // to a hook that tests install to hold or watch it: before the files are read, and once
  // the new base is in place (the journal not yet shortened).
  enum class RewriteStep { kBegun, kInstalled };
  static void SetRewriteHookForTesting(std::function<void(RewriteStep)> hook);

 private:
  struct Rewrite;
  bool WriteBase(uint64_t generation, std::string* error);
  bool AppendJournal(uint64_t generation, std::string* error);
  void ScheduleRewrite();
  // Takes the result of a rewrite that has ended: the base's size, the journal shortened.
  void TakeRewrite();
  void ShortenJournal(uint64_t through);

  std::string folder_;
  std::unordered_map<UUID, double> entries_;
  // By uuid: the new modified time, or nothing for a removal.
  std::unordered_map<UUID, std::optional<double>> pending_;
  uint64_t generation_ = 0;
  uint64_t digest_ = 0;
  uint64_t baseBytes_ = 0;
  uint64_t journalBytes_ = 0;
  bool checked_ = false;
  bool cutShort_ = false;
  // The rewrite under way, with the generation it writes and the journal's bytes through
  // that generation's record; after a failed one, the journal's size that tries again.
  std::shared_ptr<Rewrite> rewrite_;
  uint64_t rewriteGeneration_ = 0;
  uint64_t rewriteJournalEnd_ = 0;
  uint64_t retryAtJournalBytes_ = 0;
};
