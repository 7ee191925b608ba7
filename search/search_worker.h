#pragma once
// One search pass over activeStore, as the search worker runs it. Window-free.
#include <stdint.h>

#include "search/search_query.h"

// Matches query against activeStore in chunks of SEARCH_CHUNK_KEYS keys, each under one
// hold of indexLock, re-reading the store and its key count per chunk. Stops early when
// searchGeneration moves past the query, at MAX_SEARCH_RESULTS matches, or when the match
// array cannot grow. Null when the batch or its first array cannot be allocated, or when
// indexGeneration moved: those matches are entry numbers of an index no longer searched.
SearchResultBatch* runSearchPass(const SearchQuery& query);

#ifdef TAMLO_TEST_HOOKS
// Called on the worker after each chunk, outside indexLock, with the number of the next
// key to examine; null removes it.
void setSearchChunkHook(void (*hook)(uint64_t nextKey));
#endif
