/*
 * Keeps a process-wide, append-only table of named sources, each with a kind and an id equal to
 * its position. director_init opens the table and seeds the three basic names; after that
 * register_ds and find_or_register_ds add entries through RegisterLocked under one mutex. Lookups
 * such as find_ds and ds_entry take no lock: they load the count and read just the entries below
 * it.
 */
#include "data/Director.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <strings.h>

namespace {

struct Director {
  // A fixed array, because callers keep pointers to entries; a container that moved its elements
  // would leave those pointers dangling.
  data_source_t entries[MAX_SOURCES];
  std::atomic<unsigned> count{0};
  std::atomic<bool> initialised{false};
  std::mutex registering;
};

Director& TheDirector() {
  static Director director;
  return director;
}

// With the registration lock held.
const data_source_t* FindLocked(const Director& d, std::string_view name, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (name == d.entries[i].name) return &d.entries[i];
  }
  return nullptr;
}

// Registering before the director exists is a programming error at start-up.
void RequireInitialised(const Director& d) {
  if (d.initialised.load(std::memory_order_acquire)) return;
  std::fputs("ERROR: Must call director_init() or director_load() before calling register_ds()!\n", stdout);
  std::fflush(stdout);
  std::exit(1);
}

// Every visible entry sits at its own id with a valid kind and a name, and no name is held
// with two kinds. Checked with the registration lock held in debug and test builds after
// every registration; release builds compile the check out.
void AssertTableInStep([[maybe_unused]] const Director& d) {
#ifndef NDEBUG
  const unsigned count = d.count.load(std::memory_order_relaxed);
  assert(count <= MAX_SOURCES);
  for (unsigned i = 0; i < count; ++i) {
    const data_source_t& entry = d.entries[i];
    assert(entry.id == i && entry.kind >= 0 && entry.kind <= 2 && entry.name &&
           "a data source entry is not at its id or has no valid kind and name");
    for (unsigned j = 0; j < i; ++j) {
      assert((std::strcmp(entry.name, d.entries[j].name) != 0 || entry.kind == d.entries[j].kind) &&
             "a data source name is held with two kinds");
    }
  }
#endif
}

// With the registration lock held.
const data_source_t* RegisterLocked(Director& d, std::string_view name, int kind) {
  RequireInitialised(d);
  unsigned count = d.count.load(std::memory_order_relaxed);
  // With at most 128 entries the ids run from 0 to 127, which the cast to uint8_t below keeps
  // intact.
  if (count >= MAX_SOURCES) {
    std::printf("ERROR: %s: MAX_SOURCES limit exceeded!\n", "register_ds");
    return nullptr;
  }
  if (kind < 0 || kind > 2) {
    std::printf("ERROR: %s: Invalid type!\n", "register_ds");
    return nullptr;
  }
  for (unsigned i = 0; i < count; ++i) {
    if (name == d.entries[i].name && d.entries[i].kind != kind) return nullptr;
  }
  // The view need not end in a NUL, so the copy adds one for the later comparisons; "poi" takes 4
  // bytes.
  char* copy = static_cast<char*>(std::malloc(name.size() + 1));
  std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  data_source_t& entry = d.entries[count];
  entry.kind = static_cast<int8_t>(kind);
  entry.name = copy;
  entry.id = static_cast<uint8_t>(count);
  // This release store pairs with the acquire loads in the lock-free lookups. Raised before the
  // fields were written, the count would expose a half-filled entry.
  d.count.store(count + 1, std::memory_order_release);
  AssertTableInStep(d);
  return &entry;
}

}  // namespace

void director_init() {
  Director& d = TheDirector();
  std::lock_guard<std::mutex> lock(d.registering);
  if (d.initialised.load(std::memory_order_relaxed)) return;
  // The flag must be set before the first RegisterLocked call, which ends the process when it is
  // still false.
  d.initialised.store(true, std::memory_order_release);
  RegisterLocked(d, "poi", 0);
  RegisterLocked(d, "way", 1);
  RegisterLocked(d, "rel", 2);
}

const data_source_t* register_ds(const char* name, int kind) {
  Director& d = TheDirector();
  std::lock_guard<std::mutex> lock(d.registering);
  RequireInitialised(d);
  return name ? RegisterLocked(d, name, kind) : nullptr;
}

const data_source_t* find_ds(std::string_view name) {
  Director& d = TheDirector();
  return FindLocked(d, name, d.count.load(std::memory_order_acquire));
}

const data_source_t* find_or_register_ds(std::string_view name, int kind) {
  Director& d = TheDirector();
  std::lock_guard<std::mutex> lock(d.registering);
  if (const data_source_t* found = FindLocked(d, name, d.count.load(std::memory_order_relaxed)))
    return found->kind == kind ? found : nullptr;
  // Calls RegisterLocked, not register_ds, since the mutex is already held and one thread cannot
  // lock a std::mutex twice.
  return RegisterLocked(d, name, kind);
}

unsigned ds_count() { return TheDirector().count.load(std::memory_order_acquire); }

const data_source_t* ds_entry(unsigned id) {
  Director& d = TheDirector();
  return id < d.count.load(std::memory_order_acquire) ? &d.entries[id] : nullptr;
}

int ds_kind(unsigned id) {
  const data_source_t* entry = ds_entry(id);
  return entry ? entry->kind : -1;
}

int ds_kind_from_name(std::string_view name) {
  static const char* const kNames[] = {"poi", "way", "rel"};
  // The length test comes first because strncasecmp could otherwise read past a shorter view; it
  // also turns away longer words such as "ways".
  if (name.size() != 3) return -1;
  for (int kind = 0; kind < 3; ++kind) {
    if (strncasecmp(name.data(), kNames[kind], 3) == 0) return kind;
  }
  return -1;
}

const char* ds_kind_name(int kind) {
  switch (kind) {
    case 0:
      return "poi";
    case 1:
      return "way";
    case 2:
      return "rel";
    default:
      return "all";
  }
}
