#pragma once
// The matching core of a search pass: one prepared query against a range of a store's
// keys. Runs on the search worker (and in the benchmark); the caller holds indexLock.
#include <stdint.h>

#include "index/index_store.h"
#include "search/search_query.h"

constexpr uint64_t SEARCH_CHUNK_KEYS = 4096;  // keys examined per hold of indexLock
constexpr uint64_t MAX_SEARCH_RESULTS = 500000;
constexpr uint64_t FIRST_MATCH_CAPACITY = 2048;

// The query as the matcher compares it.
struct MatchQuery {
  wchar_t units[QUERY_UNITS];  // folded; in path mode a '/' stands for the '\' of paths
  int32_t length;              // 0 matches nothing
  int32_t pathMode;
  int32_t driveFilter;
  uint8_t driveMask[26];
};

void prepareMatchQuery(const SearchQuery& query, MatchQuery* prepared);

// Entry numbers matched so far in one pass, in key order; a heap array.
struct MatchList {
  uint32_t* entries;
  uint64_t count;
  uint64_t capacity;
};

// Appends to list the entry of every key from first up to end whose name (or, in path
// mode, full path) contains the query and whose drive is selected, in key order. A key
// whose entry does not exist, or whose name or path lies outside its pool, is skipped.
// Returns false when the list stopped taking matches: it holds MAX_SEARCH_RESULTS, or
// could not grow. Keys stored back to back are scanned through the pool; any other range
// is tested key by key with the same result.
bool matchKeys(const IndexStore* store, const MatchQuery& query, uint64_t first, uint64_t end,
               MatchList* list);
// The same, always key by key and position by position.
bool matchKeysOneByOne(const IndexStore* store, const MatchQuery& query, uint64_t first,
                       uint64_t end, MatchList* list);
