#pragma once
// What the search keeps beside each of the two index stores to go faster, and what the
// store tells it. The store knows only that it appended a batch, was trimmed or was
// released; a summary describes its store while the version it recorded is the store's,
// which every writer of a store bumps, so a store changed by any other means is searched
// without it, with the same result.
#include <stdint.h>

#include "index/index_state.h"

// What the paths of a store's entries begin with, so that a search can tell without
// reading any path that the entries of a range lie on ticked drives. The builder walks
// one drive after another, so the entries come in runs that begin alike; up to
// MAX_DRIVE_RUNS runs are kept, and past that only the units of the whole store.
constexpr uint32_t MAX_DRIVE_RUNS = 64;
struct StoreDrives {
  uint32_t firstUnits;  // bit k: a path begins with 'a' + k or 'A' + k; OTHER_FIRST_UNIT
  uint32_t runCount;    // MAX_DRIVE_RUNS + 1: more runs than are kept
  uint64_t runStarts[MAX_DRIVE_RUNS];  // the first entry of each run, rising
  uint32_t runUnits[MAX_DRIVE_RUNS];   // the bit its paths begin with
  uint64_t entryCount;                 // the entries described
  uint64_t version;                    // of the store they were described at
};

// A path that begins with no ASCII letter, is empty, or lies outside the path pool.
constexpr uint32_t OTHER_FIRST_UNIT = 1u << 26;
constexpr uint32_t ANY_FIRST_UNIT = (OTHER_FIRST_UNIT << 1) - 1;

// Where the names of a store's keys end in its key pool, so that a search can tell the
// name of a place in the pool without reading the key array: bit p % 64 of endBits[p / 64]
// is set where a name's last unit lies at p. Kept while every appended name has a unit at
// least and starts where the one before ended, and key k names entry k, as the flush
// makes them; dropped for good once a batch's names do not, or their bits cannot grow.
struct StoreNames {
  uint64_t* endBits;  // the words that hold a unit of the used pool; their bits past it are 0
  uint64_t wordCapacity;
  uint64_t keyCount;     // the keys described
  uint64_t keyPoolUsed;  // the units of the pool they take
  uint64_t version;      // of the store they were described at
};

// storeDrives[n] and storeNames[n] describe indexStores[n]. Written by the builder thread
// alone; a new version is recorded under indexLock, and readers hold it.
extern StoreDrives storeDrives[2];
extern StoreNames storeNames[2];

// Puts both summaries back to their state before start-up, freeing nothing.
void resetStoreSummaries();

// The store's side, on the builder thread, holding no lock. store, one of indexStores or
// another, which is not summarised, has just appended one batch, bumping its version
// once: a summary that described it before goes on to describe the batch too.
void summariseAppendedBatch(const IndexStore* store);
// store's arrays were trimmed: the end bits of its names are trimmed to match. A copy
// that cannot be allocated keeps its size.
void summariseTrimmedStore(const IndexStore* store);
// store was released, and is empty: its summaries are freed and describe it.
void summariseReleasedStore(const IndexStore* store);

// The readers', holding indexLock. The first units of the paths of store's entries as
// StoreDrives bits, when its summary describes it; ANY_FIRST_UNIT otherwise.
uint32_t storeFirstUnits(const IndexStore* store);
// The same for the entries first to last, both included (first <= last).
uint32_t storeRangeFirstUnits(const IndexStore* store, uint64_t first, uint64_t last);
// The end bits of store's names, when its summary describes it; null otherwise.
const uint64_t* storeNameEnds(const IndexStore* store);
