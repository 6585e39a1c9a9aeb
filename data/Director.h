// The data-source director: the one process-wide table of named data sources.
//
// Every map object belongs to a data source ("poi", "way", "rel", and names such as
// "osm_street" that datasets, styles and tiles bring), and the source decides the
// object's kind: 0 point of interest, 1 way, 2 relation. Tag sets store a source's id
// in 8 bits and tile containers index their object lists by it. Entries are only ever
// added; an entry never changes once it is visible.
//
// Thread safety: readers (ds_count, ds_entry, ds_kind, find_ds) take no lock and may run
// on any thread; an entry is completely written before the count that shows it is
// raised. Registration is serialised, and find_or_register_ds looks a name up and adds
// it in one step, so the main thread and a tile-loading queue can both meet a new name.
#pragma once

#include <cstdint>
#include <string_view>

struct data_source_t {
  int8_t kind;       // 0 point of interest, 1 way, 2 relation
  const char* name;  // the director's own copy, kept for the life of the process
  uint8_t id;        // the entry's position in the table
};

constexpr unsigned MAX_SOURCES = 128;

// Registers "poi", "way" and "rel" as ids 0, 1 and 2; later calls do nothing.
void director_init();

// Appends a source and returns its entry. Null, with the table unchanged, when the table
// is full, the kind is not 0, 1 or 2, the name is null, or the name is already held with
// another kind. A name already held with the same kind gets a second id (callers look
// names up first). Calling it before director_init is a start-up error that ends the
// process with status 1.
const data_source_t* register_ds(const char* name, int kind);

// The first entry of that exact (case-sensitive) name, or null.
const data_source_t* find_ds(std::string_view name);

// The entry of that name, registering it with the kind when it is new. Null when the
// name is held with another kind or register_ds refuses it.
const data_source_t* find_or_register_ds(std::string_view name, int kind);

unsigned ds_count();
// The entry of an id, null beyond the registered ones.
const data_source_t* ds_entry(unsigned id);
// The kind of an id's source, -1 for an id that is not registered.
int ds_kind(unsigned id);

// "poi" 0, "way" 1, "rel" 2, compared without case; -1 for anything else.
int ds_kind_from_name(std::string_view name);
// "poi", "way", "rel"; "all" for any other kind.
const char* ds_kind_name(int kind);
