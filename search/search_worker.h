#pragma once
// One search pass over activeStore, as the search worker runs it. Window-free.
#include <stdint.h>

#include "search/search_query.h"

// Matches query against activeStore in chunks of SEARCH_CHUNK_KEYS keys, each under one
// shared hold of indexLock, re-reading the store and its key count per chunk, the keys
// shared out to searchThreadCount() threads (search/search_slices.h) and then gone over
// again for the keys flushed meanwhile, until the pass has caught up. Stops early when
// searchGeneration moves past the query, at MAX_SEARCH_RESULTS matches, or when the match
// array cannot grow. Fills the batch kept by an earlier pass (spareMatches) where there
// is one, else a new batch with room for FIRST_MATCH_CAPACITY numbers. Null when a new
// batch or its first array cannot be allocated, or when indexGeneration moved: those
// matches are entry numbers of an index no longer searched, and the batch is kept.
SearchResultBatch* runSearchPass(const SearchQuery& query);

// The worker's thread body: runs a pass for each new query until quitEvent is set.
unsigned __stdcall searchWorkerThread(void* unused);
