#pragma once
// The matching core of a search pass: one prepared query against a range of a store's
// keys. Runs on the search worker (and in the benchmark); the caller holds indexLock.
#include <stdint.h>

#include "index/index_store.h"
#include "search/search_limits.h"
#include "search/search_query.h"
#include "search/store_summary.h"


// The query as the matcher compares it.
struct MatchQuery {
  // Folded; in path mode a '/' stands for the '\' of paths. Zero after the query, and
  // eight units longer than a query can be, so that eight units can be read anywhere in it.
  wchar_t units[QUERY_UNITS + 8];
  int32_t length;  // 0 matches nothing
  int32_t pathMode;
  int32_t driveFilter;
  uint32_t driveBits;  // bit k: drive 'A' + k is ticked, as in StoreDrives
  // The units the scan of a chunk looks for at every start, chosen once for the query:
  // how many, and their offsets in it, rising (both the same for one unit).
  int32_t anchorUnits;
  int32_t anchorAt[MAX_ANCHOR_UNITS];
};

void prepareMatchQuery(const SearchQuery& query, MatchQuery* prepared);

// Entry numbers matched so far in one pass, in key order; a heap array.
struct MatchList {
  uint32_t* entries;
  uint64_t count;
  uint64_t capacity;
};

// Doubles the list's room, up to MAX_SEARCH_RESULTS; false when it cannot grow.
bool growMatchList(MatchList* list);

// Appends to list the entry of every key from first up to end whose name (or, in path
// mode, full path) contains the query and whose drive is selected, in key order. A key
// whose entry does not exist is skipped, and so is one whose name or path lies outside
// its pool where it is read (the path only in path mode or to test the drive). Returns
// false when the list stopped taking matches: it holds MAX_SEARCH_RESULTS, or a full
// list could not grow. Where the names of a chunk of the range (or, in path mode, the
// paths of entries numbered like the keys) lie back to back in their pool, as the flush
// stores them, that part of the pool is scanned once, with SSE2 (AVX2 where the processor
// has it), for the query's rarest units; any other chunk is tested key by key, with the
// same result. Where the store's
// summary (storeRangeFirstUnits) shows every entry of a chunk on a ticked drive, no match
// reads its path for the drive test; where it shows none, the chunk is passed over.
bool matchKeys(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end, MatchList* list);
// The same, always key by key and position by position.
bool matchKeysOneByOne(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
                       MatchList* list);

// Whether the AVX2 kernels run: wherever the processor has them, unless a test refuses
// them (app/test_hooks.h).
bool wideKernels();
